/*
 * Recounts from a cache's own strokes what the cache has stored about them, and reports the first
 * difference as a failed assertion with both values. The per-stroke facts are compared first, then
 * the recounted memory figure against the one the cache reports. Nothing is changed, so the check
 * can follow any finished render.
 */
#pragma once

// What a valid raster cache remembers of its strokes, checked against the
// strokes themselves: their visibility at the cached time, their point
// counts, and the memory figure counted by its rule, capacity by capacity.
#include <gtest/gtest.h>

#include "core/raster.h"

namespace brenvallis {

// Capacities count, not sizes. topReach and visible are added as one byte per element, and tiles
// are taken from cachedTileCount without counting the pointers that are set.
inline std::uint64_t memoryByTheRule(const RasterCache& c) {
    std::uint64_t bytes = (c.planeA.capacity() + c.planeB.capacity()) * sizeof(float) +
                          c.strokes.capacity() * sizeof(Stroke) +
                          (c.tiles.capacity() + c.sampleCaches.capacity()) * sizeof(void*) +
                          c.cachedTileCount * sizeof(RasterTile) + c.topReach.capacity() +
                          c.visible.capacity() + c.footprints.capacity() * sizeof(StrokeFootprint);
    // Each stroke's buffer is counted in full, even if another stroke shares it.
    for (const Stroke& s : c.strokes) {
        bytes += s.points.capacity() * sizeof(Point);
    }
    for (const auto& r : c.sampleCaches) {
        // An empty slot costs only its pointer, already counted above.
        if (r) {
            bytes +=
                sizeof(StrokeSampleCache) +
                (r->cumulativeDistance.capacity() + r->cumulativeDabs.capacity()) * sizeof(double);
        }
    }
    return bytes;
}

// The holder must not be null, since it is dereferenced before the first check.
inline ::testing::AssertionResult cacheFactsHold(const std::unique_ptr<RasterCache>& holder) {
    const RasterCache& c = *holder;
    if (!c.valid) {
        return ::testing::AssertionFailure() << "cache invalid";
    }
    const std::size_t n = c.strokes.size();
    // Equal lengths are settled first because the loop indexes all three vectors with one i.
    if (c.visible.size() != n || c.footprints.size() != n) {
        return ::testing::AssertionFailure()
               << n << " strokes, " << c.visible.size() << " visibility flags, "
               << c.footprints.size() << " footprints";
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Stroke& s = c.strokes[i];
        if ((c.visible[i] != 0) != s.isVisibleAt(c.geometry.timeValue, c.geometry.timeScale)) {
            return ::testing::AssertionFailure() << "stale visibility of stroke " << i;
        }
        if (c.footprints[i].pointCount != s.points.size()) {
            return ::testing::AssertionFailure()
                   << "stroke " << i << " has " << s.points.size() << " points, remembered "
                   << c.footprints[i].pointCount;
        }
    }
    const std::uint64_t want = memoryByTheRule(c);
    const std::uint64_t got = rasterCacheMemoryBytes(holder);
    if (got != want) {
        return ::testing::AssertionFailure() << "memory figure " << got << ", by the rule " << want;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace brenvallis
