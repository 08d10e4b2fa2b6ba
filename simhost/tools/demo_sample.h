// The built-in sample of `simhost demo`: a generated layer and a stroke stack
// with erase and restore strokes, a grey-level stroke, pen pressure, a
// Single-frame stroke and an Invert. Only integer and basic float arithmetic,
// so every build makes the same bytes.
#pragma once

#include <vector>

#include "simhost/host/mask_bytes.h"
#include "simhost/host/pixel_world.h"

namespace brenvallis::simhost {

inline constexpr int kDemoWidth = 320;
inline constexpr int kDemoHeight = 200;
inline constexpr A_long kDemoTime = 0;
inline constexpr A_u_long kDemoTimeScale = 24;

std::vector<MaskStrokeRecord> demoStrokes();
// The layer, premultiplied, in the world's depth (kDemoWidth x kDemoHeight).
void fillDemoLayer(PixelWorld& world);

}  // namespace brenvallis::simhost
