// Draws what the recording DRAWBOT kept of one draw into an image with Cairo,
// so a person can look at a panel or an overlay. Linux builds only; the
// Windows simhost records without drawing.
#pragma once

#include <string>

#include "sdk/drawbot.h"
#include "simhost/host/drawbot_record.h"
#include "simhost/images/png_image.h"

namespace brenvallis::simhost {

// The surface's operations replayed in order over `background`: states,
// clips and transforms as recorded, text in DejaVu Sans at the font's size
// with its baseline at the origin.
RgbaImage paintDrawbotSurface(const DrawbotSurfaceRecord& surface,
                              const DRAWBOT_ColorRGBA& background = {0.0f, 0.0f, 0.0f, 0.0f});

bool writeDrawbotPng(const DrawbotSurfaceRecord& surface, const std::string& path,
                     const DRAWBOT_ColorRGBA& background = {0.0f, 0.0f, 0.0f, 0.0f});

}  // namespace brenvallis::simhost
