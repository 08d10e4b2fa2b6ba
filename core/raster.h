#pragma once

// The tiled, incremental CPU rasteriser: turns a stroke stack into the two
// coverage planes of one raster. Plane A is the mask for an incoming alpha of
// 0, plane B the mask for an incoming alpha of 1; both float, width x height,
// row-major. A RasterCache keeps the previous call's planes, strokes and
// geometry, and the next call redraws only the 64 x 64 tiles that the
// difference between the two stroke lists can touch.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/dab_sampling.h"
#include "core/mask_format.h"
#include "core/raster_geometry.h"
#include "core/raster_tile.h"
#include "core/render_abort.h"
#include "core/stroke.h"

namespace brenvallis {

// Limits of one raster call: two float planes of 256 MiB, and no more
// strokes, or stroke data, than one mask can hold.
inline constexpr std::int64_t kMaxRasterPixels = 33'554'432;
inline constexpr std::uint64_t kMaxRasterStrokes = kMaskMaxStrokes;

// What a raster cache remembers of one of its strokes, so that a call whose
// strokes are the cached ones reads none of their point storage.
struct StrokeFootprint {
    std::uint64_t pointCount = 0;
    std::uint64_t pointsThrough = 0;  // the point counts of the strokes up to this one
    std::uint64_t heldBytes = 0;      // its points' capacity and its sampling record
};

// The persistent raster state of one render stream; one holder at a time.
struct RasterCache {
    bool valid = false;  // planes, tiles and records match strokes and geometry
    RasterGeometry geometry;
    std::vector<Stroke> strokes;  // shares point storage with the caller's unless marked
    std::vector<float> planeA;
    std::vector<float> planeB;
    std::vector<std::unique_ptr<RasterTile>> tiles;                // one slot per tile of the grid
    std::vector<std::unique_ptr<StrokeSampleCache>> sampleCaches;  // one slot per stroke
    std::uint64_t cachedTileCount = 0;
    std::uint64_t lruCounter = 0;
    // Per tile of the grid: 0 when the top stroke of `strokes` covers no pixel
    // of the tile, so that the planes there show exactly the strokes below
    // it. Trusted only while topReachKnown holds (1 = may cover).
    std::vector<std::uint8_t> topReach;
    bool topReachKnown = false;
    // One entry per stroke of `strokes`, trusted only while `valid` holds:
    // whether it is visible at the time of `geometry`, and its footprint;
    // heldBytes is the sum of the footprints' heldBytes. Shared point
    // storage never changes while the cache holds it, and the cache's own
    // copies and records change only in a call, which updates these.
    std::vector<char> visible;
    std::vector<StrokeFootprint> footprints;
    std::uint64_t heldBytes = 0;
    // The lineage of the Document the last call drew (none for a bare
    // stroke list), trusted only while `valid` holds: `strokes` are that
    // Document's strokes, so a Document of the same lineage tells which
    // leading strokes need not be read.
    DocumentLineage drawnLineage;
};

std::unique_ptr<RasterCache> makeRasterCache();

// Both planes of a render; valid until the next call on the same cache.
struct RasterPlanes {
    const std::vector<float>& planeA;
    const std::vector<float>& planeB;
};

// Renders `strokes` (bottom first) at `geometry` into the holder's cache (made
// when the holder is empty). Throws std::invalid_argument, std::length_error,
// RenderAborted or std::bad_alloc; after any exception the cache is invalid
// but still usable.
RasterPlanes renderMaskRaster(std::unique_ptr<RasterCache>& holder,
                              const std::vector<Stroke>& strokes, const RasterGeometry& geometry,
                              const AbortCheck& abortCheck);

// The same for a Document's strokes. Strokes that its lineage says are
// those of the Document the cache drew last are not read at all.
RasterPlanes renderDocumentRaster(std::unique_ptr<RasterCache>& holder, const Document& document,
                                  const RasterGeometry& geometry, const AbortCheck& abortCheck);

// The same calls, returning plane B alone.
const std::vector<float>& renderMaskPlaneB(std::unique_ptr<RasterCache>& holder,
                                           const std::vector<Stroke>& strokes,
                                           const RasterGeometry& geometry,
                                           const AbortCheck& abortCheck);
const std::vector<float>& renderDocumentPlaneB(std::unique_ptr<RasterCache>& holder,
                                               const Document& document,
                                               const RasterGeometry& geometry,
                                               const AbortCheck& abortCheck);

// The memory the cache holds, in bytes (0 for an empty holder).
std::uint64_t rasterCacheMemoryBytes(const std::unique_ptr<RasterCache>& holder);

// Per-tile state within one call.
enum class TileJobState : std::uint8_t { Clean = 0, Pending = 1, Done = 2 };

// The tiles marked dirty in one call, in marking order.
struct TileMarks {
    std::vector<TileJobState> states;
    std::vector<std::uint64_t> dirty;
    std::int32_t tilesAcross = 0;
    std::int32_t tilesDown = 0;

    void markTileOnce(std::uint64_t index) {
        if (states[index] == TileJobState::Clean) {
            states[index] = TileJobState::Pending;
            dirty.push_back(index);
        }
    }
};

// Marks the tiles that the stroke's dabs from point fromIndex on can touch,
// when the stroke is visible at the time of `visibilityTime` (pixel positions
// use `geometry`). An Invert stroke marks every tile.
void markStrokeTiles(const Stroke& stroke, std::uint64_t fromIndex, const RasterGeometry& geometry,
                     const RasterGeometry& visibilityTime, TileMarks& marks,
                     const AbortCheck& abortCheck);

}  // namespace brenvallis
