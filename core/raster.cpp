#include "core/raster.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "core/tile_job.h"
#include "core/worker_pool.h"

namespace brenvallis {

namespace {

constexpr std::uint64_t kParallelTileThreshold = 8;
constexpr std::uint64_t kMaskHeaderBytes = 16;
constexpr std::uint64_t kStrokeRecordBytes = 68;
constexpr std::uint64_t kPointRecordBytes = 12;

bool visibleAt(const Stroke& s, const RasterGeometry& g) {
    return s.isVisibleAt(g.timeValue, g.timeScale);
}

void validateGeometry(const RasterGeometry& g) {
    const bool ok = g.width >= 0 && g.height >= 0 && std::isfinite(g.originX) &&
                    std::isfinite(g.originY) && std::isfinite(g.pixelWidth) &&
                    std::isfinite(g.pixelHeight) && g.pixelWidth > 0.0 && g.pixelHeight > 0.0 &&
                    g.timeScale != 0 && std::isfinite(g.originX + double(g.width) * g.pixelWidth) &&
                    std::isfinite(g.originY + double(g.height) * g.pixelHeight);
    if (!ok)
        throw std::invalid_argument("Invalid mask raster geometry");
}

void freeTiles(RasterCache& cache, std::size_t slots) {
    cache.tiles.clear();
    cache.tiles.resize(slots);
    cache.cachedTileCount = 0;
}

// What the comparison of the old and the new top stroke decides.
struct TopChange {
    bool oldTopWasInvert = false;
    Bounds oldTopBounds;
    std::uint64_t commonPrefix = 0;
    bool spacingSame = false;
    bool appendContinuation = false;
};

TopChange compareTopStrokes(const RasterCache& cache, const Stroke& oldTop, const Stroke& newTop,
                            const AbortCheck& check) {
    TopChange c;
    const std::size_t oldN = cache.strokes.size();
    const StrokeSampleCache* oldRecord =
        cache.sampleCaches.size() == oldN ? cache.sampleCaches[oldN - 1].get() : nullptr;
    if (visibleAt(oldTop, cache.geometry)) {
        c.oldTopWasInvert = oldTop.mode == PaintMode::Invert;
        c.oldTopBounds = oldRecord != nullptr ? oldRecord->bounds : oldTop.boundsFrom(0, check);
    }

    const auto& tp = oldTop.points.points();
    const auto& np = newTop.points.points();
    if (oldTop.points.sharesStorageWith(newTop.points)) {
        c.commonPrefix = tp.size();
    } else {
        const std::size_t limit = std::min(tp.size(), np.size());
        std::size_t i = 0;
        for (; i < limit; ++i) {
            if (tp[i].x != np[i].x || tp[i].y != np[i].y || tp[i].pressure != np[i].pressure)
                break;
            if (i % 1024 == 0)
                checkAbort(check);
        }
        c.commonPrefix = i;
    }

    const bool oldConstant = oldRecord != nullptr && !oldRecord->cumulativeDistance.empty()
                                 ? oldRecord->constantSpacing
                                 : oldTop.hasConstantSpacing();
    bool newConstant;
    if (c.commonPrefix == tp.size()) {
        bool rest = newTop.pressureTarget != PressureTarget::Size;
        if (oldConstant && !rest) {
            rest = true;
            for (std::size_t i = c.commonPrefix; i < np.size(); ++i) {
                if (np[i].pressure != 1.0f) {
                    rest = false;
                    break;
                }
            }
        }
        newConstant = oldConstant && rest;
    } else {
        newConstant = newTop.hasConstantSpacing();
    }
    c.spacingSame = oldConstant == newConstant;
    c.appendContinuation =
        oldTop.sameSettings(newTop) && c.commonPrefix == tp.size() && c.spacingSame;
    return c;
}

void resetWalkedTopStroke(RasterCache& cache) {
    for (auto& tile : cache.tiles) {
        if (!tile)
            continue;
        std::fill(std::begin(tile->topStrokeBuffer), std::end(tile->topStrokeBuffer), 0.0f);
        tile->stampedPoints = 0;
    }
}

RasterPlanes renderInto(RasterCache& cache, const std::vector<Stroke>& strokes,
                        const RasterGeometry& geometry, const AbortCheck& abortCheck) {
    ThrottledAbort throttled(abortCheck);
    // With no check there is nothing to throttle, and nothing may be called.
    const AbortCheck check = abortCheck ? throttled.asCheck() : AbortCheck();
    checkAbort(check);

    validateGeometry(geometry);
    const std::int64_t pixels = std::int64_t(geometry.width) * std::int64_t(geometry.height);
    if (pixels > kMaxRasterPixels)
        throw std::length_error("Mask transfer output exceeds 256 MiB");
    const std::size_t n = strokes.size();
    if (n > kMaxRasterStrokes)
        throw std::length_error("Too many strokes");

    const std::size_t oldN = cache.strokes.size();
    std::uint64_t serialised = kMaskHeaderBytes;
    for (std::size_t i = 0; i < n; ++i) {
        const Stroke& s = strokes[i];
        const bool known =
            cache.valid && i < oldN && cache.strokes[i].points.sharesStorageWith(s.points);
        s.validate(check, !known);
        const std::uint64_t points = s.points.size();
        const std::uint64_t room = kMaxSerialisedMaskBytes - serialised;
        if (room < kStrokeRecordBytes || (room - kStrokeRecordBytes) / kPointRecordBytes < points)
            throw std::length_error("Mask data exceeds 64 MiB");
        serialised += kStrokeRecordBytes + kPointRecordBytes * points;
    }
    checkAbort(check);

    if (pixels == 0) {
        cache.planeA.clear();
        cache.planeB.clear();
        cache.strokes.assign(strokes.begin(), strokes.end());
        cache.geometry = geometry;
        cache.valid = true;
        freeTiles(cache, 0);
        cache.sampleCaches.clear();
        cache.topReach.clear();
        cache.topReachKnown = false;
        return {cache.planeA, cache.planeB};
    }

    const RasterGeometry& oldGeometry = cache.geometry;
    const bool geometrySame = cache.valid && oldGeometry.sameRaster(geometry);
    std::size_t firstDifference = 0;
    if (geometrySame) {
        const std::size_t common = std::min(n, oldN);
        while (firstDifference < common) {
            const Stroke& a = strokes[firstDifference];
            const Stroke& b = cache.strokes[firstDifference];
            if (!a.equalsWithPoints(b, check) ||
                visibleAt(a, geometry) != visibleAt(b, oldGeometry))
                break;
            ++firstDifference;
            if (firstDifference % 256 == 0)
                checkAbort(check);
        }
        if (firstDifference == n && n == oldN) {
            cache.geometry = geometry;
            return {cache.planeA, cache.planeB};
        }
    }
    const bool onlyLastDiffers = geometrySame && n > 0 && n == oldN && firstDifference == n - 1;
    const bool appendedOne = geometrySame && n == oldN + 1 && firstDifference == oldN;

    TileMarks marks;
    marks.tilesAcross = (geometry.width + kTileSize - 1) / kTileSize;
    marks.tilesDown = (geometry.height + kTileSize - 1) / kTileSize;
    const std::size_t tileCount = std::size_t(marks.tilesAcross) * std::size_t(marks.tilesDown);
    // Saved tiles are only ever reused while the strokes below the top stay.
    if (!onlyLastDiffers)
        freeTiles(cache, tileCount);

    TopChange top;
    if (onlyLastDiffers) {
        top = compareTopStrokes(cache, cache.strokes[oldN - 1], strokes[n - 1], check);
        if (!top.appendContinuation)
            resetWalkedTopStroke(cache);
    }

    marks.states.assign(tileCount, TileJobState::Clean);
    if (!geometrySame) {
        // Every stroke is marked from its first point: each tile the top
        // covers gets its flag from its job.
        cache.topReach.assign(tileCount, 0);
        cache.topReachKnown = false;
    } else if (cache.topReach.size() != tileCount) {
        cache.topReach.assign(tileCount, 1);  // 1: may cover
        cache.topReachKnown = false;
    }
    // Whether topReach describes the top stroke after this call: every tile
    // the new top covers is marked (its jobs set the flags), or the top is
    // the same stroke as before and only tiles it covers alike were marked.
    bool topReachKnownAfter = false;
    if (!geometrySame) {
        cache.planeA.assign(std::size_t(pixels), 0.0f);
        cache.planeB.assign(std::size_t(pixels), 1.0f);
    }

    if (!geometrySame) {
        for (const Stroke& s : strokes)
            markStrokeTiles(s, 0, geometry, geometry, marks, check);
        topReachKnownAfter = true;
    } else if (n == oldN && n == firstDifference + 1 &&
               cache.strokes[oldN - 1].sameSettings(strokes[n - 1]) &&
               strokes[n - 1].mode != PaintMode::Invert &&
               visibleAt(cache.strokes[oldN - 1], oldGeometry) ==
                   visibleAt(strokes[n - 1], geometry) &&
               top.spacingSame && top.commonPrefix > 0) {
        // Tiles reached only by the common first part keep their planes.
        markStrokeTiles(cache.strokes[oldN - 1], top.commonPrefix - 1, geometry, oldGeometry, marks,
                        check);
        markStrokeTiles(strokes[n - 1], top.commonPrefix - 1, geometry, geometry, marks, check);
        topReachKnownAfter = cache.topReachKnown;
    } else {
        // Strokes after the changed ones that match counted from the end are
        // the same strokes: a deletion or insertion in the middle.
        std::size_t j = oldN, k = n;
        while (firstDifference < j && firstDifference < k) {
            const Stroke& a = cache.strokes[j - 1];
            const Stroke& b = strokes[k - 1];
            if (!a.equalsWithPoints(b, check) ||
                visibleAt(a, oldGeometry) != visibleAt(b, geometry))
                break;
            if (j % 256 == 0)
                checkAbort(check);
            --j;
            --k;
        }
        for (std::size_t i = firstDifference; i < j; ++i)
            markStrokeTiles(cache.strokes[i], 0, geometry, oldGeometry, marks, check);
        for (std::size_t i = firstDifference; i < k; ++i)
            markStrokeTiles(strokes[i], 0, geometry, geometry, marks, check);
        if (n == 0 || (firstDifference <= n - 1 && n - 1 < k))
            topReachKnownAfter = true;
        else if (k < n)
            topReachKnownAfter = cache.topReachKnown;  // the top matched the old top
    }

    std::vector<std::unique_ptr<StrokeSampleCache>> records(n);
    std::vector<char> visible(n, 0);
    for (std::size_t j = 0; j < n; ++j) {
        checkAbort(check);
        const Stroke& s = strokes[j];
        visible[j] = visibleAt(s, geometry) ? 1 : 0;
        if (!visible[j])
            continue;
        std::unique_ptr<StrokeSampleCache>* old =
            cache.valid && j < cache.sampleCaches.size() && cache.sampleCaches[j]
                ? &cache.sampleCaches[j]
                : nullptr;
        if (old != nullptr &&
            (j < firstDifference || (j < oldN && s.equalsWithPoints(cache.strokes[j], check)))) {
            records[j] = std::move(*old);
            continue;
        }
        if (old != nullptr && onlyLastDiffers && top.appendContinuation && j == n - 1 &&
            (*old)->cumulativeDistance.size() == cache.strokes[oldN - 1].points.size()) {
            records[j] = std::move(*old);
            buildStrokeSampleCache(s, *records[j], check, cache.strokes[oldN - 1].points.size());
            continue;
        }
        records[j] = std::make_unique<StrokeSampleCache>();
        buildStrokeSampleCache(s, *records[j], check, 0);
    }

    if (!marks.dirty.empty()) {
        std::mutex jobMutex;
        const TileJobContext context{marks.dirty,
                                     marks.tilesAcross,
                                     geometry,
                                     strokes,
                                     visible,
                                     records,
                                     emptyStrokeSampleCache(),
                                     jobMutex,
                                     cache,
                                     marks.states,
                                     appendedOne,
                                     onlyLastDiffers,
                                     top.oldTopWasInvert,
                                     top.oldTopBounds,
                                     geometrySame,
                                     cache.topReachKnown};
        parallelFor(
            WorkerPool::instance(), marks.dirty.size(),
            marks.dirty.size() >= kParallelTileThreshold,
            [&context](std::uint64_t i, const AbortCheck& itemCheck) {
                renderTileJob(context, i, itemCheck);
            },
            check);
    }

    checkAbort(abortCheck);

    cache.strokes.resize(n);
    for (std::size_t i = firstDifference; i < n; ++i) {
        Stroke& cached = cache.strokes[i];
        const Stroke& s = strokes[i];
        if (s.points.mutableMarked() && onlyLastDiffers && top.appendContinuation && i == n - 1) {
            // Marked storage would be copied whole; extend the cache's own copy.
            const auto& src = s.points.points();
            const std::size_t have = cached.points.size();
            auto& dst = cached.points.mutablePoints(false);
            dst.insert(dst.end(), src.begin() + std::ptrdiff_t(have), src.end());
            cached.id = s.id;
            cached.colour = s.colour;
        } else {
            cached = s;
        }
    }
    cache.sampleCaches = std::move(records);
    cache.topReachKnown = topReachKnownAfter;
    cache.geometry = geometry;
    cache.valid = true;
    return {cache.planeA, cache.planeB};
}

}  // namespace

std::unique_ptr<RasterCache> makeRasterCache() {
    return std::make_unique<RasterCache>();
}

void markStrokeTiles(const Stroke& stroke, std::uint64_t fromIndex, const RasterGeometry& geometry,
                     const RasterGeometry& visibilityTime, TileMarks& marks,
                     const AbortCheck& abortCheck) {
    if (!visibleAt(stroke, visibilityTime))
        return;
    if (stroke.mode == PaintMode::Invert) {
        for (std::uint64_t i = 0; i < marks.states.size(); ++i)
            marks.markTileOnce(i);
        return;
    }
    const Bounds b = stroke.boundsFrom(fromIndex, abortCheck);
    if (b.isEmpty())
        return;
    const RasterGeometry& g = geometry;
    const std::int32_t c0 = firstPixelIndex(b.minX, g.originX, g.pixelWidth, g.width);
    const std::int32_t c1 = endPixelIndex(b.maxX, g.originX, g.pixelWidth, g.width);
    const std::int32_t r0 = firstPixelIndex(b.minY, g.originY, g.pixelHeight, g.height);
    const std::int32_t r1 = endPixelIndex(b.maxY, g.originY, g.pixelHeight, g.height);
    if (c0 >= c1 || r0 >= r1)
        return;
    for (std::int32_t tr = r0 / kTileSize; tr <= (r1 - 1) / kTileSize; ++tr)
        for (std::int32_t tc = c0 / kTileSize; tc <= (c1 - 1) / kTileSize; ++tc)
            marks.markTileOnce(std::uint64_t(tr) * std::uint64_t(marks.tilesAcross) +
                               std::uint64_t(tc));
}

RasterPlanes renderMaskRaster(std::unique_ptr<RasterCache>& holder,
                              const std::vector<Stroke>& strokes, const RasterGeometry& geometry,
                              const AbortCheck& abortCheck) {
    if (!holder)
        holder = makeRasterCache();
    RasterCache& cache = *holder;
    try {
        return renderInto(cache, strokes, geometry, abortCheck);
    } catch (...) {
        // Planes, tiles and records may be half drawn: the next call rebuilds.
        cache.valid = false;
        throw;
    }
}

const std::vector<float>& renderMaskPlaneB(std::unique_ptr<RasterCache>& holder,
                                           const std::vector<Stroke>& strokes,
                                           const RasterGeometry& geometry,
                                           const AbortCheck& abortCheck) {
    return renderMaskRaster(holder, strokes, geometry, abortCheck).planeB;
}

std::uint64_t rasterCacheMemoryBytes(const std::unique_ptr<RasterCache>& holder) {
    if (!holder)
        return 0;
    const RasterCache& c = *holder;
    std::uint64_t bytes = (c.planeA.capacity() + c.planeB.capacity()) * sizeof(float) +
                          c.strokes.capacity() * sizeof(Stroke) +
                          (c.tiles.capacity() + c.sampleCaches.capacity()) * sizeof(void*) +
                          c.cachedTileCount * sizeof(RasterTile) + c.topReach.capacity();
    for (const Stroke& s : c.strokes)
        bytes += s.points.capacity() * sizeof(Point);
    for (const auto& r : c.sampleCaches) {
        if (!r)
            continue;
        bytes += sizeof(StrokeSampleCache) +
                 (r->cumulativeDistance.capacity() + r->cumulativeDabs.capacity()) * sizeof(double);
    }
    return bytes;
}

}  // namespace brenvallis
