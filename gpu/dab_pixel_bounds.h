#pragma once

#include "core/dab_walk.h"
#include "core/raster_geometry.h"
#include "gpu/kernels/kernel_params.h"

namespace brenvallis::gpu {

// The raster pixels whose centres lie within a dab's box (x +- radius /
// pixelAspect, y +- radius), edges included; empty for a radius of 0 or
// less, or a box between two pixel centres.
inline PixelRect dabPixelBounds(const Dab& dab, double pixelAspect, const RasterGeometry& g) {
    if (!(dab.radius > 0.0))
        return PixelRect{};
    const double rx = dab.radius / pixelAspect;
    const std::int32_t x0 = firstPixelIndex(dab.x - rx, g.originX, g.pixelWidth, g.width);
    const std::int32_t y0 = firstPixelIndex(dab.y - dab.radius, g.originY, g.pixelHeight, g.height);
    const std::int32_t x1 = endPixelIndex(dab.x + rx, g.originX, g.pixelWidth, g.width);
    const std::int32_t y1 = endPixelIndex(dab.y + dab.radius, g.originY, g.pixelHeight, g.height);
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace brenvallis::gpu
