#pragma once

// The work on one dirty tile of a raster call: take or create the tile's
// cached RasterTile (least recently used out beyond the limit), restore the
// planes saved under the top stroke when only the top changed, draw what must
// be drawn, and save the planes under the top stroke for later calls.

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/dab_sampling.h"
#include "core/raster.h"

namespace brenvallis {

// What changed since the call that left the cache as it is, as far as a
// tile job must know it.
struct TileJobChange {
    bool appendedOne = false;       // one stroke was put on top of the cached stack
    bool onlyLastDiffers = false;   // the cached stack but for its top stroke
    bool oldTopWasInvert = false;   // the old top stroke was a visible Invert
    Bounds oldTopBounds;            // the old top's box; empty when it was not visible
    bool geometrySame = false;      // the same raster (otherwise the planes were reset)
    bool oldTopReachKnown = false;  // the cache's topReach describes the old top stroke
};

// What every tile job of one call receives; read-only while the jobs run,
// except the cache's tile slots and counters and the tile states, which change
// only under jobMutex.
struct TileJobContext {
    const std::vector<std::uint64_t>& dirty;
    std::int32_t tilesAcross;
    const RasterGeometry& geometry;
    const std::vector<Stroke>& strokes;
    const std::vector<char>& visible;
    const std::vector<std::unique_ptr<StrokeSampleCache>>& sampleCaches;
    const StrokeSampleCache& emptyCache;
    std::mutex& jobMutex;
    RasterCache& cache;
    std::vector<TileJobState>& states;
    TileJobChange change;
};

// Updates both planes in the tile at position jobIndex of the dirty list.
void renderTileJob(const TileJobContext& context, std::uint64_t jobIndex,
                   const AbortCheck& abortCheck);

// Under the job mutex: releases the taken tile (may be null) and marks the
// tile at `tileIndex` Done.
void finishTileUnderLock(const TileJobContext& context, std::uint64_t tileIndex, RasterTile* taken);

}  // namespace brenvallis
