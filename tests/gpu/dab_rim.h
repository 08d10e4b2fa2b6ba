#pragma once

// Where the GPU path may differ from the CPU engine by more than a rounding
// of the falloff: at a pixel whose centre lies on a dab's rim. The kernels
// test "inside the ellipse" in double, the CPU engine in float, so a centre
// whose distance from the dab's centre is the radius to within a float's
// rounding is taken in by one and left out by the other. A difference
// anywhere else is a fault (a dab stamped where it should not be, or a part
// of a stroke never committed).

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/raster_geometry.h"
#include "core/stroke.h"
#include "gpu/stroke_preparation.h"

namespace brenvallis::gpu::testing {

struct RimDab {
    Dab dab;
    double pixelAspect;
};

// Every dab the strokes visible at the raster's time stamp, end dabs
// included, as the GPU preparation places them.
inline std::vector<RimDab> dabsOfStrokes(const std::vector<Stroke>& strokes,
                                         const RasterGeometry& g) {
    std::vector<RimDab> out;
    for (const Stroke& s : strokes) {
        StrokeCache cache;
        const PreparedStroke p = prepareStroke(cache, s, g, {});
        if (!p.visible || s.mode == PaintMode::Invert) {
            continue;
        }
        for (const Dab& d : p.dabs) {
            out.push_back({d, s.pixelAspect});
        }
        if (p.hasEndDab) {
            out.push_back({p.endDab, s.pixelAspect});
        }
    }
    return out;
}

// Whether raster pixel (x, y)'s centre lies on the rim of one of the dabs:
// its distance from the dab's centre (x scaled by the pixel aspect) is the
// radius within FLT_EPSILON of it.
inline bool onADabRim(const std::vector<RimDab>& dabs, const RasterGeometry& g, std::int32_t x,
                      std::int32_t y) {
    const double cx = g.originX + g.pixelWidth * (double(x) + 0.5);
    const double cy = g.originY + g.pixelHeight * (double(y) + 0.5);
    for (const RimDab& d : dabs) {
        const double distance =
            std::hypot(d.pixelAspect * (cx - d.dab.x), cy - d.dab.y) / d.dab.radius;
        if (std::fabs(distance - 1.0) <= double(FLT_EPSILON)) {
            return true;
        }
    }
    return false;
}

}  // namespace brenvallis::gpu::testing
