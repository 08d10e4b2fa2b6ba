#include "panel/toolbar_canvas.h"

#include <array>
#include <cmath>
#include <numbers>

namespace brenvallis {

namespace {

constexpr std::array<BandFont, ToolbarCanvas::kFontCount> kToolbarFonts{{
    {1.0f, 0.0f},
    {1.0f, 9.0f},
    {1.25f, 0.0f},
    {1.4f, 0.0f},
    {1.1f, 0.0f},
}};

DRAWBOT_Rect32 wholeArea(const PF_EventExtra* event) {
    if (event == nullptr) {
        return {};
    }
    const PF_UnionableRect& f = event->effect_win.current_frame;
    return {f.left, f.top, f.right - f.left, f.bottom - f.top};
}

}  // namespace

ToolbarCanvas::ToolbarCanvas(const PF_InData* in, const PF_EventExtra* event)
    : BandCanvas(in, event, wholeArea(event), kToolbarFonts) {}

void ToolbarCanvas::drawCapsule(float cx, float cy, const DRAWBOT_ColorRGBA& colour) {
    // Half-circles of 21 points in 9-degree steps: the right one from -90 to
    // +90 degrees around cx + 12, the left one from +90 to +270 around cx -
    // 12; the outer edge (6.5) forward, the inner edge (5.5) back. The ring
    // is open along the top, which a rectangle closes.
    constexpr int kArcPoints = 21;
    std::array<DRAWBOT_PointF32, 4 * kArcPoints> points{};
    const auto at = [&](int k, float radius) {
        const bool right = k < kArcPoints;
        const double degrees = right ? -90.0 + 9.0 * k : 90.0 + 9.0 * (k - kArcPoints);
        const double a = degrees * std::numbers::pi / 180.0;
        const float centre = right ? cx + 12.0f : cx - 12.0f;
        return DRAWBOT_PointF32{centre + radius * static_cast<float>(std::cos(a)),
                                cy + radius * static_cast<float>(std::sin(a))};
    };
    for (int k = 0; k < 2 * kArcPoints; ++k) {
        points[k] = at(k, 6.5f);
        points[4 * kArcPoints - 1 - k] = at(k, 5.5f);
    }
    fillPolygon(std::span<const DRAWBOT_PointF32>(points), colour);
    fillRect(cx - 12.0f, cy - 6.5f, 24.0f, 1.0f, colour);
}

}  // namespace brenvallis
