/*
 * Works out where the Stroke Stack lies and what a point in it hits. stackBandOf cuts the band out
 * of a control area, and StackAreaRedirect makes an event on that area look like one for the stack
 * parameter until it is destroyed. The hit tests take panel positions and must agree with the
 * rectangles the drawing uses.
 */
#include "panel/stroke_stack_geometry.h"

#include <algorithm>
#include <cstdint>

#include "host/params.h"
#include "panel/panel_event.h"

namespace brenvallis {

PF_Rect stackBandOf(const PF_Rect& area) noexcept {
    // 64 bits: the host's rectangle may lie anywhere in 32-bit space.
    const auto clamp32 = [](std::int64_t v) {
        return static_cast<A_long>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // Right and bottom stop at the area's edges but top does not, so an area too short for the
    // band gives an empty rectangle, which callers must test for.
    return PF_Rect{
        area.left,
        clamp32(std::int64_t{area.top} + kStackBandTop),
        clamp32(std::min<std::int64_t>(std::int64_t{area.left} + kStackBandWidth, area.right)),
        clamp32(std::min<std::int64_t>(std::int64_t{area.top} + kStackBandBottom, area.bottom)),
    };
}

bool rectIsEmpty(const PF_Rect& r) noexcept {
    return r.left >= r.right || r.top >= r.bottom;
}

StackButtonId hitTestStackButton(std::int32_t x, std::int32_t y) noexcept {
    // Both ends are inclusive, matching the toggle drawn at 440, 4 with size 30 by 26.
    if (x >= 440 && x <= 469 && y >= 4 && y <= 29) {
        return StackButtonId::FrameFilter;
    }
    for (const StackButtonRect& b : kStackButtons) {
        // Right and bottom edges are excluded, so buttons that touch never share a point.
        if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) {
            return b.id;
        }
    }
    return StackButtonId::None;
}

ScrubKind scrubKindAtX(std::int32_t x) noexcept {
    if (x >= kColourColumnLeft && x < kOpacityColumnLeft) {
        return ScrubKind::Colour;
    }
    if (x >= kOpacityColumnLeft && x < kHardnessColumnLeft) {
        return ScrubKind::Opacity;
    }
    if (x >= kHardnessColumnLeft && x < kLifetimeColumnLeft) {
        return ScrubKind::Hardness;
    }
    // Positions in the Lifetime column fall between this test and the one before and end as None,
    // since that cell is not scrubbed.
    if (x >= kStartColumnLeft && x < kEndColumnLeft) {
        return ScrubKind::StartFrame;
    }
    if (x >= kEndColumnLeft && x <= kStackListRight) {
        return ScrubKind::EndFrame;
    }
    return ScrubKind::None;
}

std::int32_t stackRowAt(std::int32_t x, std::int32_t y) noexcept {
    // Must precede the division, which truncates towards zero and would turn a point just above
    // the list into row 0.
    if (x < kStackListLeft || x > kStackListRight || y < kStackListTop || y > kStackListBottom) {
        return -1;
    }
    return (y - kStackListTop) / kStackRowHeight;
}

StackAreaRedirect::StackAreaRedirect(PF_EventExtra& event, bool isDraw) noexcept
    : event_(event), saved_(event.effect_win) {
    if (!isParam2ControlArea(event)) {
        return;
    }
    const PF_Rect band = stackBandOf(saved_.current_frame);
    if (rectIsEmpty(band)) {
        return;
    }
    // A draw has no pointer position to test, so only other events must lie inside the band.
    if (!isDraw) {
        if (!pointInRect(band, eventPoint(event))) {
            return;
        }
    }
    event_.effect_win.index = ae::kParamStrokeStack;
    event_.effect_win.current_frame = band;
    redirected_ = true;
}

StackAreaRedirect::~StackAreaRedirect() {
    if (redirected_) {
        // Puts back the whole saved window, so changes made to effect_win during the redirect are
        // dropped.
        event_.effect_win = saved_;
    }
}

bool StackAreaRedirect::isStrokeStackEvent() const noexcept {
    // True for a redirected event and also for one the host sent to this parameter's control area
    // directly.
    return event_.effect_win.index == ae::kParamStrokeStack &&
           event_.effect_win.area == PF_EA_CONTROL;
}

}  // namespace brenvallis
