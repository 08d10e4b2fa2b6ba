#pragma once

#include <cstdint>

#include "core/mask_format.h"
#include "core/raster_geometry.h"
#include "core/stroke.h"

namespace brenvallis::gpu {

// What a render state remembers of the stroke being drawn, so that the next
// preparation of the same, grown stroke produces only the dabs of its new
// segments.
struct StrokeCache {
    std::int64_t dabWorkLimit = 1'000'000;
    std::int64_t pointLimit = static_cast<std::int64_t>(kMaskMaxStrokePoints);
    Stroke stroke;  // settings of the stroke last prepared; its points: those processed
    RasterGeometry geometry;
    double cumulativeDistance = 0.0;     // x distances scaled by the pixel aspect
    double cumulativeDabPosition = 0.0;  // dab index at the last point (pressure spacing)
    bool valid = false;
    bool visible = false;
    bool constantSpacing = true;
    bool anyPressure = false;  // some processed point has a pressure above 0

    // Drops the processed points (emptied in place when the storage is a
    // marked one that only the cache holds, so its memory is reused) and
    // the running values; the next preparation restarts. Allocates nothing.
    void reset() noexcept;
};

inline void StrokeCache::reset() noexcept {
    auto& points = stroke.points;
    if (points.mutableMarked() && points.useCount() == 1) {
        points.mutablePoints(false).clear();
    } else {
        points = SharedPointBuffer<Point>();
    }
    valid = false;
    visible = false;
    constantSpacing = true;
    anyPressure = false;
    cumulativeDistance = 0.0;
    cumulativeDabPosition = 0.0;
}

}  // namespace brenvallis::gpu
