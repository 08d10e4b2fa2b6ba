#include "core/tile_job.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace brenvallis {

namespace {

struct TileRect {
    std::int32_t x0, y0, cols, rows;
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
            if (t == nullptr || t->busy)
                continue;
            if (pass == 0 && ctx.states[i] == TileJobState::Pending)
                continue;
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
    for (std::int32_t r = 0; r < rows; ++r)
        std::memcpy(dst + std::size_t(r) * dstStride, src + std::size_t(r) * srcStride,
                    std::size_t(cols) * sizeof(float));
}

// Copies the tile's region of both planes into its saved planes, once.
void saveTilePlanes(const TileJobContext& ctx, RasterTile* tile, bool& newEntry,
                    const TileRect& rc) {
    if (tile == nullptr || !newEntry)
        return;
    const std::size_t stride = std::size_t(ctx.geometry.width);
    const std::size_t at = std::size_t(rc.y0) * stride + std::size_t(rc.x0);
    copyRegion(tile->baseA, kTileSize, ctx.cache.planeA.data() + at, stride, rc.cols, rc.rows);
    copyRegion(tile->baseB, kTileSize, ctx.cache.planeB.data() + at, stride, rc.cols, rc.rows);
    newEntry = false;
}

void restoreTilePlanes(const TileJobContext& ctx, const RasterTile& tile, const TileRect& rc) {
    const std::size_t stride = std::size_t(ctx.geometry.width);
    const std::size_t at = std::size_t(rc.y0) * stride + std::size_t(rc.x0);
    copyRegion(ctx.cache.planeA.data() + at, stride, tile.baseA, kTileSize, rc.cols, rc.rows);
    copyRegion(ctx.cache.planeB.data() + at, stride, tile.baseB, kTileSize, rc.cols, rc.rows);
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
        for (std::int32_t c = 0; c < rc.cols; ++c)
            row[c] = 1.0f - row[c];
    }
}

// Releases the tile and marks the job Done on every exit of the job.
struct FinishGuard {
    const TileJobContext& ctx;
    std::uint64_t tileIndex;
    RasterTile* taken = nullptr;
    ~FinishGuard() { finishTileUnderLock(ctx, tileIndex, taken); }
};

}  // namespace

void finishTileUnderLock(const TileJobContext& context, std::uint64_t tileIndex,
                         RasterTile* taken) {
    std::lock_guard<std::mutex> lock(context.jobMutex);
    if (taken != nullptr)
        taken->busy = false;
    context.states[tileIndex] = TileJobState::Done;
}

void renderTileJob(const TileJobContext& ctx, std::uint64_t jobIndex,
                   const AbortCheck& abortCheck) {
    checkAbort(abortCheck);  // an abort here leaves the tile Pending and nothing taken

    const RasterGeometry& g = ctx.geometry;
    const std::uint64_t t = ctx.dirty[jobIndex];
    const std::uint64_t across = std::uint64_t(ctx.tilesAcross);
    TileRect rc;
    rc.x0 = std::int32_t(t % across) * kTileSize;
    rc.y0 = std::int32_t(t / across) * kTileSize;
    rc.cols = std::min(kTileSize, g.width - rc.x0);
    rc.rows = std::min(kTileSize, g.height - rc.y0);
    const Bounds box{g.originX + (double(rc.x0) + 0.5) * g.pixelWidth,
                     g.originY + (double(rc.y0) + 0.5) * g.pixelHeight,
                     g.originX + (double(rc.x0 + rc.cols) - 0.5) * g.pixelWidth,
                     g.originY + (double(rc.y0 + rc.rows) - 0.5) * g.pixelHeight};

    const std::size_t n = ctx.strokes.size();
    const std::size_t top = n - 1;  // unused when n is 0
    auto recordOf = [&](std::size_t i) -> const StrokeSampleCache& {
        const StrokeSampleCache* r = ctx.sampleCaches[i].get();
        return r != nullptr ? *r : ctx.emptyCache;
    };
    const bool topTouches =
        n > 0 && ctx.visible[top] &&
        (ctx.strokes[top].mode == PaintMode::Invert || recordOf(top).bounds.intersects(box));

    FinishGuard finish{ctx, t};
    bool newEntry = false;
    {
        std::lock_guard<std::mutex> lock(ctx.jobMutex);
        RasterCache& cache = ctx.cache;
        std::unique_ptr<RasterTile>& slot = cache.tiles[t];
        if (!slot && topTouches) {
            if (cache.cachedTileCount >= kMaxCachedTiles)
                evictOneTile(ctx);
            if (cache.cachedTileCount < kMaxCachedTiles) {
                slot.reset(new RasterTile);  // saved planes are written before they are read
                ++cache.cachedTileCount;
                newEntry = true;
            }
        }
        if (slot) {
            slot->busy = true;
            slot->lruStamp = ++cache.lruCounter;
            finish.taken = slot.get();
        }
    }
    RasterTile* const tile = finish.taken;
    const bool createdHere = newEntry;  // no saved planes yet

    // The old top's box is coarse for a long, winding stroke; where the old
    // top is known to have covered no pixel of this tile, the planes show
    // the strokes below it all the same.
    const bool oldTopMissed = ctx.oldTopReachKnown && ctx.cache.topReach[t] == 0;
    const bool drawTopOnly =
        ctx.appendedOne || (ctx.onlyLastDiffers && !ctx.oldTopWasInvert &&
                            (!ctx.oldTopBounds.intersects(box) || oldTopMissed));
    if (drawTopOnly && topTouches && newEntry)
        saveTilePlanes(ctx, tile, newEntry, rc);

    const std::size_t stride = std::size_t(g.width);
    float* const planeA = ctx.cache.planeA.data();
    float* const planeB = ctx.cache.planeB.data();
    std::size_t start;
    if (ctx.onlyLastDiffers && tile != nullptr && !createdHere) {
        restoreTilePlanes(ctx, *tile, rc);
        start = top;
    } else if (drawTopOnly) {
        start = top;
    } else {
        if (ctx.geometrySame) {  // otherwise the whole planes were reset already
            fillRegion(planeA, stride, rc, 0.0f);
            fillRegion(planeB, stride, rc, 1.0f);
        }
        start = 0;
    }

    bool topCovers = false;
    for (std::size_t i = start; i < n; ++i) {
        checkAbort(abortCheck);
        if (i == top && topTouches && tile != nullptr && newEntry)
            saveTilePlanes(ctx, tile, newEntry, rc);
        if (!ctx.visible[i])
            continue;
        const Stroke& s = ctx.strokes[i];
        if (s.mode == PaintMode::Invert) {
            invertRegion(planeA, stride, rc);
            invertRegion(planeB, stride, rc);
            topCovers = i == top;
            continue;
        }
        const bool covers =
            rasteriseStrokeInTile(s, recordOf(i), g, rc.x0, rc.y0, rc.cols, rc.rows, planeA, planeB,
                                  abortCheck, i == top ? tile : nullptr);
        if (i == top)
            topCovers = covers;
    }
    ctx.cache.topReach[t] = topCovers ? 1 : 0;  // this job's own tile only
}

}  // namespace brenvallis
