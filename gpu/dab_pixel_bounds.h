#pragma once

#include "core/dab_pixel_box.h"
#include "core/raster_geometry.h"
#include "gpu/kernels/kernel_params.h"

namespace brenvallis::gpu {

// A dab with the raster pixels it touches (dabPixelBox, the CPU engine's
// rule).
inline PlacedDab placeDab(const Dab& dab, double pixelAspect, const RasterGeometry& g) {
    return PlacedDab{dab, dabPixelBox(g, dab.x, dab.y, dab.radius, pixelAspect)};
}

// The box as a rectangle: empty for a dab of radius 0 or less, or one whose
// box lies between two pixel centres.
inline PixelRect boxRect(const DabPixelBox& box) {
    return PixelRect{box.c0, box.r0, box.c1 - box.c0, box.r1 - box.r0};
}

inline PixelRect dabPixelBounds(const Dab& dab, double pixelAspect, const RasterGeometry& g) {
    return boxRect(placeDab(dab, pixelAspect, g).box);
}

}  // namespace brenvallis::gpu
