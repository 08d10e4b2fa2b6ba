#include "gpu/pending_stroke.h"

#include "gpu/dab_pixel_bounds.h"
#include "gpu/kernels/pixel_rules.h"

namespace brenvallis::gpu {

// The block carries the mode and the pressure target as their numbers; the
// kernels, which cannot see the stroke model, compare them with their own
// copies of those numbers.
static_assert(kModeInvert == static_cast<std::int32_t>(PaintMode::Invert));
static_assert(kPressureHardness == static_cast<std::int32_t>(PressureTarget::Hardness));
static_assert(kPressureOpacity == static_cast<std::int32_t>(PressureTarget::Opacity));
static_assert(kPressureFlow == static_cast<std::int32_t>(PressureTarget::Flow));

StrokeParams pendingStrokeParams(const Stroke& stroke, const PreparedStroke& prepared,
                                 const RasterGeometry& geometry) {
    StrokeParams p;
    p.pixelAspect = stroke.pixelAspect;
    p.hardness = stroke.hardness;
    p.flow = stroke.flow;
    p.opacity = stroke.opacity;
    p.pressureTarget = static_cast<std::int32_t>(stroke.pressureTarget);
    p.mode = static_cast<std::int32_t>(stroke.mode);
    p.targetLevel = stroke.targetLevel();
    p.active = prepared.visible ? 1 : 0;
    if (prepared.hasEndDab) {
        p.endX = prepared.endDab.x;
        p.endY = prepared.endDab.y;
        p.endRadius = prepared.endDab.radius;
        p.endPressure = prepared.endDab.pressure;
        p.hasEndDab = 1;
        const PixelRect r = dabPixelBounds(prepared.endDab, p.pixelAspect, geometry);
        p.endX0 = r.x;
        p.endY0 = r.y;
        p.endX1 = r.x + r.width;
        p.endY1 = r.y + r.height;
    }
    return p;
}

}  // namespace brenvallis::gpu
