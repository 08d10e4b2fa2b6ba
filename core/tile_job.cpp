#include "core/tile_job.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/dab_coverage.h"

namespace brenvallis {

namespace {

struct TileRect {
    std::int32_t x0, y0, cols, rows;
};

// One job's tile: where it lies and what the job holds of it.
struct JobTile {
    std::uint64_t index = 0;  // in the grid
    TileRect rect{};
    Bounds box;                    // its pixel centres in layer pixels
    bool topTouches = false;       // the top stroke is visible and may reach it
    RasterTile* cached = nullptr;  // the cached tile taken by the job, or none
    bool createdHere = false;      // made by this job: it has no saved planes
    bool unsaved = false;          // the planes under the top are not saved yet
};

// Frees the idle tile with the smallest lruStamp (the first slot on a tie).
// The first pass spares tiles this call still has to draw; only when every
// idle tile is Pending does the second pass take one of them.
bool evictOneTile(const TileJobContext& ctx) {
    RasterCache& cache = ctx.cache;
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t best = cache.tiles.size();
        std::uint64_t bestStamp = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t i = 0; i < cache.tiles.size(); ++i) {
            const RasterTile* t = cache.tiles[i].get();
            if (t == nullptr || t->busy) {
                continue;
            }
            if (pass == 0 && ctx.states[i] == TileJobState::Pending) {
                continue;
            }
            if (best == cache.tiles.size() || t->lruStamp < bestStamp) {
                best = i;
                bestStamp = t->lruStamp;
            }
        }
        if (best != cache.tiles.size()) {
            cache.tiles[best].reset();
            --cache.cachedTileCount;
            return true;
        }
    }
    return false;
}

void copyRegion(float* dst, std::size_t dstStride, const float* src, std::size_t srcStride,
                std::int32_t cols, std::int32_t rows) {
    for (std::int32_t r = 0; r < rows; ++r) {
        std::memcpy(dst + std::size_t(r) * dstStride, src + std::size_t(r) * srcStride,
                    std::size_t(cols) * sizeof(float));
    }
}

// Copies the tile's region of both planes into its saved planes, once.
void saveTilePlanes(const TileJobContext& ctx, JobTile& tile) {
    if (tile.cached == nullptr || !tile.unsaved) {
        return;
    }
    const TileRect& rc = tile.rect;
    const std::size_t stride = std::size_t(ctx.geometry.width);
    const std::size_t at = std::size_t(rc.y0) * stride + std::size_t(rc.x0);
    copyRegion(tile.cached->baseA, kTileSize, ctx.cache.planeA.data() + at, stride, rc.cols,
               rc.rows);
    copyRegion(tile.cached->baseB, kTileSize, ctx.cache.planeB.data() + at, stride, rc.cols,
               rc.rows);
    tile.unsaved = false;
}

void restoreTilePlanes(const TileJobContext& ctx, const JobTile& tile) {
    const TileRect& rc = tile.rect;
    const std::size_t stride = std::size_t(ctx.geometry.width);
    const std::size_t at = std::size_t(rc.y0) * stride + std::size_t(rc.x0);
    copyRegion(ctx.cache.planeA.data() + at, stride, tile.cached->baseA, kTileSize, rc.cols,
               rc.rows);
    copyRegion(ctx.cache.planeB.data() + at, stride, tile.cached->baseB, kTileSize, rc.cols,
               rc.rows);
}

void fillRegion(float* plane, std::size_t stride, const TileRect& rc, float value) {
    for (std::int32_t r = 0; r < rc.rows; ++r) {
        float* row = plane + std::size_t(rc.y0 + r) * stride + std::size_t(rc.x0);
        std::fill(row, row + rc.cols, value);
    }
}

void invertRegion(float* plane, std::size_t stride, const TileRect& rc) {
    for (std::int32_t r = 0; r < rc.rows; ++r) {
        float* row = plane + std::size_t(rc.y0 + r) * stride + std::size_t(rc.x0);
        for (std::int32_t c = 0; c < rc.cols; ++c) {
            row[c] = invertCoverage(row[c]);
        }
    }
}

// Releases the tile and marks the job Done on every exit of the job.
struct FinishGuard {
    const TileJobContext& ctx;
    std::uint64_t tileIndex;
    RasterTile* taken = nullptr;
    ~FinishGuard() { finishTileUnderLock(ctx, tileIndex, taken); }
};

const StrokeSampleCache& recordOf(const TileJobContext& ctx, std::size_t i) {
    const StrokeSampleCache* r = ctx.sampleCaches[i].get();
    return r != nullptr ? *r : ctx.emptyCache;
}

// The tile at position `index` of the grid, cut by the raster's right and
// bottom edges, and whether the top stroke may touch it.
JobTile locateTile(const TileJobContext& ctx, std::uint64_t index) {
    const RasterGeometry& g = ctx.geometry;
    const std::uint64_t across = std::uint64_t(ctx.tilesAcross);
    JobTile tile;
    tile.index = index;
    TileRect& rc = tile.rect;
    rc.x0 = std::int32_t(index % across) * kTileSize;
    rc.y0 = std::int32_t(index / across) * kTileSize;
    rc.cols = std::min(kTileSize, g.width - rc.x0);
    rc.rows = std::min(kTileSize, g.height - rc.y0);
    tile.box = Bounds{g.originX + (double(rc.x0) + 0.5) * g.pixelWidth,
                      g.originY + (double(rc.y0) + 0.5) * g.pixelHeight,
                      g.originX + (double(rc.x0 + rc.cols) - 0.5) * g.pixelWidth,
                      g.originY + (double(rc.y0 + rc.rows) - 0.5) * g.pixelHeight};
    const std::size_t n = ctx.strokes.size();
    tile.topTouches = n > 0 && ctx.visible[n - 1] &&
                      (ctx.strokes[n - 1].mode == PaintMode::Invert ||
                       recordOf(ctx, n - 1).bounds.intersects(tile.box));
    return tile;
}

// Under the job mutex: the tile's cached RasterTile, created when the slot is
// empty and the top stroke touches the tile (evicting one at the limit; none
// when nothing can go), and taken for this job.
void takeTileUnderLock(const TileJobContext& ctx, JobTile& tile, FinishGuard& finish) {
    std::lock_guard<std::mutex> lock(ctx.jobMutex);
    RasterCache& cache = ctx.cache;
    std::unique_ptr<RasterTile>& slot = cache.tiles[tile.index];
    if (!slot && tile.topTouches) {
        if (cache.cachedTileCount >= kMaxCachedTiles) {
            evictOneTile(ctx);
        }
        if (cache.cachedTileCount < kMaxCachedTiles) {
            slot.reset(new RasterTile);  // saved planes are written before they are read
            ++cache.cachedTileCount;
            tile.createdHere = true;
            tile.unsaved = true;
        }
    }
    if (slot) {
        slot->busy = true;
        slot->lruStamp = ++cache.lruCounter;
        finish.taken = slot.get();
        tile.cached = slot.get();
    }
}

// The stroke from which the tile must be drawn, with its planes made ready:
// the saved planes under the top restored when only the top changed and the
// tile has them; the planes as they are when they already show every stroke
// below the top; else reset to an empty stack, drawn from stroke 0.
std::size_t prepareTileForDrawing(const TileJobContext& ctx, JobTile& tile) {
    const TileJobChange& change = ctx.change;
    const std::size_t top = ctx.strokes.size() - 1;  // unused when there are no strokes
    // The old top's box is coarse for a long, winding stroke; where the old
    // top is known to have covered no pixel of this tile, the planes show
    // the strokes below it all the same.
    const bool oldTopMissed = change.oldTopReachKnown && ctx.cache.topReach[tile.index] == 0;
    const bool drawTopOnly =
        change.appendedOne || (change.onlyLastDiffers && !change.oldTopWasInvert &&
                               (!change.oldTopBounds.intersects(tile.box) || oldTopMissed));
    if (drawTopOnly && tile.topTouches) {
        saveTilePlanes(ctx, tile);
    }

    if (change.onlyLastDiffers && tile.cached != nullptr && !tile.createdHere) {
        restoreTilePlanes(ctx, tile);
        return top;
    }
    if (drawTopOnly) {
        return top;
    }
    if (change.geometrySame) {  // otherwise the whole planes were reset already
        const std::size_t stride = std::size_t(ctx.geometry.width);
        fillRegion(ctx.cache.planeA.data(), stride, tile.rect, 0.0f);
        fillRegion(ctx.cache.planeB.data(), stride, tile.rect, 1.0f);
    }
    return 0;
}

// Draws the visible strokes from `start` to the top into the tile, saving the
// planes under the top first when they are not saved yet. Returns whether the
// top stroke covers any pixel of the tile.
bool drawTileStrokes(const TileJobContext& ctx, JobTile& tile, std::size_t start,
                     const AbortCheck& abortCheck) {
    const std::size_t n = ctx.strokes.size();
    const std::size_t top = n - 1;
    const TileRect& rc = tile.rect;
    const std::size_t stride = std::size_t(ctx.geometry.width);
    float* const planeA = ctx.cache.planeA.data();
    float* const planeB = ctx.cache.planeB.data();
    bool topCovers = false;
    for (std::size_t i = start; i < n; ++i) {
        checkAbort(abortCheck);
        if (i == top && tile.topTouches) {
            saveTilePlanes(ctx, tile);
        }
        if (!ctx.visible[i]) {
            continue;
        }
        const Stroke& s = ctx.strokes[i];
        if (s.mode == PaintMode::Invert) {
            invertRegion(planeA, stride, rc);
            invertRegion(planeB, stride, rc);
            topCovers = i == top;
            continue;
        }
        const bool covers =
            rasteriseStrokeInTile(s, recordOf(ctx, i), ctx.geometry, rc.x0, rc.y0, rc.cols, rc.rows,
                                  planeA, planeB, abortCheck, i == top ? tile.cached : nullptr);
        if (i == top) {
            topCovers = covers;
        }
    }
    return topCovers;
}

}  // namespace

void finishTileUnderLock(const TileJobContext& context, std::uint64_t tileIndex,
                         RasterTile* taken) {
    std::lock_guard<std::mutex> lock(context.jobMutex);
    if (taken != nullptr) {
        taken->busy = false;
    }
    context.states[tileIndex] = TileJobState::Done;
}

void renderTileJob(const TileJobContext& ctx, std::uint64_t jobIndex,
                   const AbortCheck& abortCheck) {
    checkAbort(abortCheck);  // an abort here leaves the tile Pending and nothing taken
    JobTile tile = locateTile(ctx, ctx.dirty[jobIndex]);
    FinishGuard finish{ctx, tile.index};
    takeTileUnderLock(ctx, tile, finish);
    const std::size_t start = prepareTileForDrawing(ctx, tile);
    const bool topCovers = drawTileStrokes(ctx, tile, start, abortCheck);
    ctx.cache.topReach[tile.index] = topCovers ? 1 : 0;  // this job's own tile only
}

}  // namespace brenvallis
