/*
 * Builds the strip's band canvas by working out its clip rectangle first.
 */
#include "panel/alpha_mode_canvas.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace brenvallis {

namespace {

constexpr std::array<BandFont, 1> kStripFont{{{1.0f, 0.0f}}};

DRAWBOT_Rect32 stripBand(const PF_EventExtra* event) {
    // Runs as a base-constructor argument, before that constructor sees the event.
    if (event == nullptr) {
        return {};
    }
    const PF_UnionableRect& f = event->effect_win.current_frame;
    const std::int64_t top = std::int64_t{f.top} + kAlphaStripTop;
    // A frame from 10 to 160 clips to rows 122 up to 160, height 38.
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{f.top} + kAlphaStripBottom, f.bottom);
    return {f.left, static_cast<A_long>(top), f.right - f.left, static_cast<A_long>(bottom - top)};
}

}  // namespace

AlphaModeCanvas::AlphaModeCanvas(const PF_InData* in, const PF_EventExtra* event)
    : BandCanvas(in, event, stripBand(event), kStripFont) {}

}  // namespace brenvallis
