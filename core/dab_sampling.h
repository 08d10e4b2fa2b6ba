#pragma once

// A stroke paints by stamping dabs, elliptical brush footprints, at a fixed
// spacing along its polyline. This is the CPU engine's side of it: the
// per-stroke sampling record and the drawing of one stroke into one tile.
// Where the dabs lie (core/dab_walk.h) and what a dab does to a pixel
// (core/dab_coverage.h) are shared with the GPU renderer.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/dab_coverage.h"
#include "core/dab_walk.h"
#include "core/raster_geometry.h"
#include "core/stroke.h"

namespace brenvallis {

struct RasterTile;

// An axis-aligned box in layer pixels; (0, 0, -1, -1) is the empty box.
struct Bounds {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = -1.0;
    double maxY = -1.0;

    bool isEmpty() const { return minX > maxX || minY > maxY; }
    // Closed edges: touching boxes meet.
    bool intersects(const Bounds& o) const {
        return !isEmpty() && !o.isEmpty() && minX <= o.maxX && o.minX <= maxX && minY <= o.maxY &&
               o.minY <= maxY;
    }
};

// What the dab walk needs of one stroke: built once per stroke, then read by
// every tile job of a render.
struct StrokeSampleCache {
    Bounds bounds;                           // every dab lies in it; empty = paints nothing
    std::vector<double> cumulativeDistance;  // along the stroke, x scaled by the pixel aspect
    std::vector<double> cumulativeDabs;  // dab index at each point; only without constant spacing
    double spacing = 1.0;                // 0.25 x size
    bool constantSpacing = true;
};

// The shared record handed to strokes that have none.
const StrokeSampleCache& emptyStrokeSampleCache();

// The stroke and its record as the dab walk reads them; valid while both
// live and the record has entries (its bounds are not empty).
DabPath strokeDabPath(const Stroke& stroke, const StrokeSampleCache& cache);

// Builds the record (fromIndex 0) or extends one that covers the first
// fromIndex points. Throws std::length_error when the dab index leaves the
// range that doubles hold exactly enough.
void buildStrokeSampleCache(const Stroke& stroke, StrokeSampleCache& cache,
                            const std::function<bool()>& abortCheck, std::uint64_t fromIndex);

// What one dab of pressure p paints (pressure scales the stroke's target
// setting): radius in layer pixels (x radius radius / pixelAspect), hardness,
// flow, and the level the stroke buffer rises toward.
struct DabSettings {
    double radius = 0.0;
    float hardness = 0.0f;
    float flow = 0.0f;
    float level = 1.0f;
};
DabSettings dabSettings(const Stroke& stroke, double pressure);

// Every dab of the stroke that paints (pressure > 0), in stamping order and
// with no tile: the dab at point 0, the dabs along each segment, and the
// closing dab at the last point. dab(x, y, pressure) in layer pixels.
//
// A dab at (x, y) covers the pixel with centre (cx, cy) when, with u = (cx -
// x) * pixelAspect / radius and w = (cy - y) / radius in double, d2 =
// float(u * u) + float(w * w) <= 1; there the stroke buffer b becomes b +
// max(0, level - b) * (k * flow), k = 1 when d2 <= hardness^2 and otherwise
// t^2 (3 - 2t) with t = (1 - sqrt(d2)) / (1 - hardness), all in float.
void forEachStrokeDab(const Stroke& stroke, const StrokeSampleCache& cache,
                      const AbortCheck& abortCheck,
                      const std::function<void(double, double, double)>& dab);

// Draws one stroke into one tile of both planes (the whole planes, row-major,
// geometry.width wide). `tile` is the tile's cached state when the stroke is
// the top stroke of the stack and the tile has one: the walk then resumes
// after the points walked by earlier calls. Returns whether the stroke covers
// any pixel of the tile (a stroke that covers none leaves the planes as they
// were).
bool rasteriseStrokeInTile(const Stroke& stroke, const StrokeSampleCache& cache,
                           const RasterGeometry& geometry, std::int32_t x0, std::int32_t y0,
                           std::int32_t cols, std::int32_t rows, float* planeA, float* planeB,
                           const std::function<bool()>& abortCheck, RasterTile* tile);

}  // namespace brenvallis
