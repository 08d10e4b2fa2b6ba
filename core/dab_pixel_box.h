#pragma once

// Which raster pixels a dab touches, one rule for the CPU engine and the GPU
// path: the pixels whose centres lie within the dab's box.

#include <cstdint>

#include "core/host_device.h"

namespace brenvallis {

// First raster index whose pixel centre is at or beyond v, and one past the
// last whose centre is at or before v; both clamped to 0 .. count (in double,
// so a far-away coordinate never overflows the conversion).
BV_HOST_DEVICE inline std::int32_t firstPixelIndex(double v, double origin, double pixel,
                                                   std::int32_t count) {
    const double i = hd::ceil((v - origin) / pixel - 0.5);
    if (!(i > 0.0)) {
        return 0;
    }
    if (i >= double(count)) {
        return count;
    }
    return std::int32_t(i);
}

BV_HOST_DEVICE inline std::int32_t endPixelIndex(double v, double origin, double pixel,
                                                 std::int32_t count) {
    const double i = hd::floor((v - origin) / pixel - 0.5) + 1.0;
    if (!(i > 0.0)) {
        return 0;
    }
    if (i >= double(count)) {
        return count;
    }
    return std::int32_t(i);
}

// The raster pixels a dab touches: columns c0 <= c < c1 and rows r0 <= r < r1,
// those whose centres lie within its box (x +- radius / aspect, y +- radius),
// edges included, clamped to the raster; empty for a radius of 0 or less.
// The CPU engine stamps a dab into these pixels only; on the GPU path the
// same box goes with each dab to the accumulate kernel, which stamps only
// inside it, and the commit rectangle is the union of the boxes, so no
// stroke value is raised where a commit does not reach.
struct DabPixelBox {
    std::int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;

    BV_HOST_DEVICE bool empty() const { return c0 >= c1 || r0 >= r1; }
    BV_HOST_DEVICE bool contains(std::int32_t c, std::int32_t r) const {
        return c0 <= c && c < c1 && r0 <= r && r < r1;
    }
};

// Grid: a raster's width, height, originX, originY, pixelWidth and
// pixelHeight (RasterGeometry, or the kernels' copy of it).
template <typename Grid>
BV_HOST_DEVICE inline DabPixelBox dabPixelBox(const Grid& g, double x, double y, double radius,
                                              double aspect) {
    if (!(radius > 0.0)) {
        return DabPixelBox{};
    }
    const double rx = radius / aspect;
    return {firstPixelIndex(x - rx, g.originX, g.pixelWidth, g.width),
            endPixelIndex(x + rx, g.originX, g.pixelWidth, g.width),
            firstPixelIndex(y - radius, g.originY, g.pixelHeight, g.height),
            endPixelIndex(y + radius, g.originY, g.pixelHeight, g.height)};
}

}  // namespace brenvallis
