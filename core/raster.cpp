#include "core/raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "core/dab_pixel_box.h"
#include "core/tile_job.h"
#include "core/worker_pool.h"

namespace brenvallis {

namespace {

constexpr std::uint64_t kParallelTileThreshold = 8;

bool visibleAt(const Stroke& s, const RasterGeometry& g) {
    return s.isVisibleAt(g.timeValue, g.timeScale);
}

bool sameTime(const RasterGeometry& a, const RasterGeometry& b) {
    return a.timeValue == b.timeValue && a.timeScale == b.timeScale;
}

std::uint32_t bitsOf(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// The cached stroke itself, told without reading its points: every setting
// the same bit for bit (the id aside) and the very same point storage (or
// none in both). The cached stroke passed the stroke rules, so a stroke with
// its bits passes them too and paints alike. One pass without branches: it
// runs for every stroke of every frame.
bool sameStrokeAndStorage(const Stroke& a, const Stroke& b) {
    std::uint64_t d = a.points.storage() == b.points.storage() ? 0 : 1;
    d |= std::uint32_t(a.mode) ^ std::uint32_t(b.mode);
    d |= bitsOf(a.size) ^ bitsOf(b.size);
    d |= bitsOf(a.hardness) ^ bitsOf(b.hardness);
    d |= bitsOf(a.opacity) ^ bitsOf(b.opacity);
    d |= bitsOf(a.flow) ^ bitsOf(b.flow);
    d |= bitsOf(a.pixelAspect) ^ bitsOf(b.pixelAspect);
    d |= std::uint32_t(a.lifetime) ^ std::uint32_t(b.lifetime);
    d |= std::uint64_t(a.start) ^ std::uint64_t(b.start);
    d |= a.timeScale ^ b.timeScale;
    d |= a.length ^ b.length;
    d |= std::uint32_t(a.enabled) ^ std::uint32_t(b.enabled);
    d |= bitsOf(a.colour) ^ bitsOf(b.colour);
    d |= std::uint32_t(a.pressureTarget) ^ std::uint32_t(b.pressureTarget);
    return d == 0;
}

// Whether the new stroke paints as the cached one does; the points are
// compared only when the storage is not the same.
bool matchesCached(const Stroke& s, const Stroke& cached, const AbortCheck& check) {
    return sameStrokeAndStorage(s, cached) || s.equalsWithPoints(cached, check);
}

std::uint64_t recordBytes(const StrokeSampleCache* record) {
    if (record == nullptr) {
        return 0;
    }
    return sizeof(StrokeSampleCache) +
           (record->cumulativeDistance.capacity() + record->cumulativeDabs.capacity()) *
               sizeof(double);
}

// The point count of the cached strokes below stroke i (i <= their count),
// from the footprints.
std::uint64_t pointsBelow(const RasterCache& cache, std::size_t i) {
    return i == 0 ? 0 : cache.footprints[i - 1].pointsThrough;
}

// Brings the footprints up to date with `strokes` and `sampleCaches` from
// stroke `from` on; those below it are unchanged (from > 0 only on a cache
// that was valid, whose footprints describe its strokes).
void rememberFootprints(RasterCache& cache, std::size_t from) {
    std::vector<StrokeFootprint>& footprints = cache.footprints;
    std::uint64_t held = 0;
    if (from > 0) {
        held = cache.heldBytes;
        for (std::size_t i = from; i < footprints.size(); ++i) {
            held -= footprints[i].heldBytes;
        }
    }
    const std::size_t n = cache.strokes.size();
    footprints.resize(n);
    std::uint64_t points = pointsBelow(cache, from);
    for (std::size_t i = from; i < n; ++i) {
        const Stroke& s = cache.strokes[i];
        const StrokeSampleCache* record =
            i < cache.sampleCaches.size() ? cache.sampleCaches[i].get() : nullptr;
        points += s.points.size();
        footprints[i] = {s.points.size(), points,
                         s.points.capacity() * sizeof(Point) + recordBytes(record)};
        held += footprints[i].heldBytes;
    }
    cache.heldBytes = held;
}

// How many leading strokes are, by the lineage of the Documents, those the
// cache drew last: both Documents are places of one lineage and the strokes
// are kept between the two places. Those strokes are the cached ones (the
// cache took every stroke of the Document it drew), so nothing of them
// need be read or checked again. Anything else trusts nothing.
std::size_t keptSinceDrawn(const RasterCache& cache, const DocumentLineage& now, std::size_t n) {
    const DocumentLineage& drawn = cache.drawnLineage;
    const std::size_t oldN = cache.strokes.size();
    if (!cache.valid || now.lineage == 0 || now.lineage != drawn.lineage) {
        return 0;
    }
    std::uint64_t kept = 0;
    if (now.sequence == drawn.sequence) {
        kept = n == oldN ? n : 0;  // one place holds one stroke list
    } else if (now.keptSince <= drawn.sequence && drawn.sequence < now.sequence) {
        kept = now.keptStrokes;
    } else if (drawn.keptSince <= now.sequence && now.sequence < drawn.sequence) {
        kept = drawn.keptStrokes;  // an earlier Document, drawn after a later one
    }
    return std::size_t(std::min<std::uint64_t>({kept, n, oldN}));
}

void validateGeometry(const RasterGeometry& g) {
    const bool ok = g.width >= 0 && g.height >= 0 && std::isfinite(g.originX) &&
                    std::isfinite(g.originY) && std::isfinite(g.pixelWidth) &&
                    std::isfinite(g.pixelHeight) && g.pixelWidth > 0.0 && g.pixelHeight > 0.0 &&
                    g.timeScale != 0 && std::isfinite(g.originX + double(g.width) * g.pixelWidth) &&
                    std::isfinite(g.originY + double(g.height) * g.pixelHeight);
    if (!ok) {
        throw std::invalid_argument("Invalid mask raster geometry");
    }
}

// The count goes with the tiles, before the slots for the new grid are made
// (which may fail): a failed call's cache is measured by it.
void freeTiles(RasterCache& cache, std::size_t slots) {
    cache.tiles.clear();
    cache.cachedTileCount = 0;
    cache.tiles.resize(slots);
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
            if (tp[i].x != np[i].x || tp[i].y != np[i].y || tp[i].pressure != np[i].pressure) {
                break;
            }
            if (i % 1024 == 0) {
                checkAbort(check);
            }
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
        if (!tile) {
            continue;
        }
        std::fill(std::begin(tile->topStrokeBuffer), std::end(tile->topStrokeBuffer), 0.0f);
        tile->stampedPoints = 0;
    }
}

// Refuses what no raster call takes, before anything changes: a bad
// geometry, too many pixels or strokes, an invalid stroke (points already
// checked by an earlier call are not checked again), or more than a whole
// mask's worth of stroke data. A stroke that is the cached one passed all
// this when it was cached, and its point count is remembered; the `kept`
// strokes are known to be the cached ones and are not read. Returns how
// many leading strokes are the cached ones.
std::size_t checkRasterLimits(const RasterCache& cache, const std::vector<Stroke>& strokes,
                              const RasterGeometry& geometry, const DocumentLineage& lineage,
                              const AbortCheck& check) {
    validateGeometry(geometry);
    if (std::int64_t(geometry.width) * std::int64_t(geometry.height) > kMaxRasterPixels) {
        throw std::length_error("Mask transfer output exceeds 256 MiB");
    }
    const std::size_t n = strokes.size();
    if (n > kMaxRasterStrokes) {
        throw std::length_error("Too many strokes");
    }

    const std::size_t cached = cache.valid ? std::min(n, cache.strokes.size()) : 0;
    const std::size_t kept = keptSinceDrawn(cache, lineage, n);
    std::size_t leading = kept;
    // The kept strokes' share is within the limit: it was a part of the
    // cached list's.
    std::uint64_t serialised =
        kMaskHeaderSize + kMaskRecordSize * kept + kMaskPointSize * pointsBelow(cache, kept);
    for (std::size_t i = kept; i < n; ++i) {
        const Stroke& s = strokes[i];
        std::uint64_t points;
        if (i < cached && sameStrokeAndStorage(s, cache.strokes[i])) {
            points = cache.footprints[i].pointCount;
            leading += leading == i ? 1 : 0;
        } else {
            s.validate(check, !(i < cached && cache.strokes[i].points.sharesStorageWith(s.points)));
            points = s.points.size();
        }
        // serialised + record + points > 64 MiB, without a division or a wrap.
        if (points > kMaskMaxBytes ||
            kMaskRecordSize + kMaskPointSize * points > kMaskMaxBytes - serialised) {
            throw std::length_error("Mask data exceeds 64 MiB");
        }
        serialised += kMaskRecordSize + kMaskPointSize * points;
        if ((i + 1) % 256 == 0) {
            checkAbort(check);
        }
    }
    return leading;
}

RasterPlanes storeEmptyRaster(RasterCache& cache, const std::vector<Stroke>& strokes,
                              const RasterGeometry& geometry, const DocumentLineage& lineage) {
    cache.planeA.clear();
    cache.planeB.clear();
    cache.strokes.assign(strokes.begin(), strokes.end());
    cache.geometry = geometry;
    freeTiles(cache, 0);
    cache.sampleCaches.clear();
    cache.topReach.clear();
    cache.topReachKnown = false;
    cache.visible.resize(strokes.size());
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        cache.visible[i] = visibleAt(strokes[i], geometry) ? 1 : 0;
    }
    rememberFootprints(cache, 0);
    cache.drawnLineage = lineage;
    cache.valid = true;
    return {cache.planeA, cache.planeB};
}

// How the new call differs from the one that left the cache as it is.
struct StackChange {
    bool geometrySame = false;
    std::size_t firstDifference = 0;  // strokes below it are the cached ones, seen alike
    bool onlyLastDiffers = false;     // the same stack but for its top stroke
    bool appendedOne = false;         // the cached stack with one stroke on top
    TopChange top;                    // set when onlyLastDiffers
};

// The first stroke that differs from the cached one, or that the new time
// shows or hides otherwise: the strokes below it are drawn as they were.
// The `leading` strokes are the cached ones: at the cached time they are
// seen alike, at another their visibility alone is judged again.
std::size_t firstDifferentStroke(const RasterCache& cache, const std::vector<Stroke>& strokes,
                                 const RasterGeometry& geometry, std::size_t leading,
                                 const AbortCheck& check) {
    const std::size_t common = std::min(strokes.size(), cache.strokes.size());
    std::size_t i = sameTime(geometry, cache.geometry) ? leading : 0;
    while (i < common) {
        const Stroke& s = strokes[i];
        if (!(i < leading || matchesCached(s, cache.strokes[i], check)) ||
            visibleAt(s, geometry) != (cache.visible[i] != 0)) {
            break;
        }
        ++i;
        if (i % 256 == 0) {
            checkAbort(check);
        }
    }
    return i;
}

// Resets what the change makes stale: every tile unless only the top stroke
// changed, the top stroke's walk unless it only grew, and the per-tile reach
// of the top after a change of raster or tile grid.
void resetStaleState(RasterCache& cache, const StackChange& change, std::size_t tileCount) {
    // Saved tiles are only ever reused while the strokes below the top stay.
    if (!change.onlyLastDiffers) {
        freeTiles(cache, tileCount);
    } else if (!change.top.appendContinuation) {
        resetWalkedTopStroke(cache);
    }
    if (!change.geometrySame) {
        // Every stroke is marked from its first point: each tile the top
        // covers gets its flag from its job.
        cache.topReach.assign(tileCount, 0);
        cache.topReachKnown = false;
    } else if (cache.topReach.size() != tileCount) {
        cache.topReach.assign(tileCount, 1);  // 1: may cover
        cache.topReachKnown = false;
    }
}

// Marks the tiles the change can touch. Returns whether topReach describes
// the top stroke after this call: every tile the new top covers is marked
// (its jobs set the flags), or the top is the same stroke as before and only
// tiles it covers alike were marked.
bool markChangedTiles(const RasterCache& cache, const std::vector<Stroke>& strokes,
                      const RasterGeometry& geometry, const StackChange& change, TileMarks& marks,
                      const AbortCheck& check) {
    const std::size_t n = strokes.size();
    const std::size_t oldN = cache.strokes.size();
    const RasterGeometry& oldGeometry = cache.geometry;
    if (!change.geometrySame) {
        for (const Stroke& s : strokes) {
            markStrokeTiles(s, 0, geometry, geometry, marks, check);
        }
        return true;
    }
    if (change.onlyLastDiffers && cache.strokes[oldN - 1].sameSettings(strokes[n - 1]) &&
        strokes[n - 1].mode != PaintMode::Invert &&
        visibleAt(cache.strokes[oldN - 1], oldGeometry) == visibleAt(strokes[n - 1], geometry) &&
        change.top.spacingSame && change.top.commonPrefix > 0) {
        // Tiles reached only by the common first part keep their planes.
        const std::uint64_t from = change.top.commonPrefix - 1;
        markStrokeTiles(cache.strokes[oldN - 1], from, geometry, oldGeometry, marks, check);
        markStrokeTiles(strokes[n - 1], from, geometry, geometry, marks, check);
        return cache.topReachKnown;
    }
    // Strokes after the changed ones that match counted from the end are
    // the same strokes: a deletion or insertion in the middle.
    const std::size_t first = change.firstDifference;
    std::size_t j = oldN, k = n;
    while (first < j && first < k) {
        const Stroke& s = strokes[k - 1];
        if (!matchesCached(s, cache.strokes[j - 1], check) ||
            (cache.visible[j - 1] != 0) != visibleAt(s, geometry)) {
            break;
        }
        if (j % 256 == 0) {
            checkAbort(check);
        }
        --j;
        --k;
    }
    for (std::size_t i = first; i < j; ++i) {
        markStrokeTiles(cache.strokes[i], 0, geometry, oldGeometry, marks, check);
    }
    for (std::size_t i = first; i < k; ++i) {
        markStrokeTiles(strokes[i], 0, geometry, geometry, marks, check);
    }
    if (n == 0 || (first <= n - 1 && n - 1 < k)) {
        return true;
    }
    return k < n && cache.topReachKnown;  // when k < n the top matched the old top
}

// The sampling record and visibility of every new stroke, in the cache's
// slots: as they are below the first difference (the same strokes, seen
// alike), taken over where the stroke is unchanged, extended where the top
// stroke only grew, built anew otherwise; none for an invisible stroke. The
// records of an invalid cache belong to no stroke list and go.
void updateSampleRecords(RasterCache& cache, const std::vector<Stroke>& strokes,
                         const RasterGeometry& geometry, const StackChange& change,
                         const AbortCheck& check) {
    const std::size_t n = strokes.size();
    const std::size_t oldN = cache.strokes.size();
    std::vector<std::unique_ptr<StrokeSampleCache>>& records = cache.sampleCaches;
    if (!cache.valid) {
        records.clear();
    }
    records.resize(n);
    cache.visible.resize(n);
    for (std::size_t j = change.firstDifference; j < n; ++j) {
        checkAbort(check);
        const Stroke& s = strokes[j];
        const bool visible = visibleAt(s, geometry);
        cache.visible[j] = visible ? 1 : 0;
        std::unique_ptr<StrokeSampleCache>& record = records[j];
        if (!visible) {
            record.reset();
            continue;
        }
        if (record && j < oldN && matchesCached(s, cache.strokes[j], check)) {
            continue;
        }
        if (record && change.onlyLastDiffers && change.top.appendContinuation && j == n - 1 &&
            record->cumulativeDistance.size() == cache.strokes[oldN - 1].points.size()) {
            buildStrokeSampleCache(s, *record, check, cache.strokes[oldN - 1].points.size());
            continue;
        }
        record = std::make_unique<StrokeSampleCache>();
        buildStrokeSampleCache(s, *record, check, 0);
    }
}

void runTileJobs(RasterCache& cache, const std::vector<Stroke>& strokes,
                 const RasterGeometry& geometry, const StackChange& change, TileMarks& marks,
                 const AbortCheck& check) {
    if (marks.dirty.empty()) {
        return;
    }
    std::mutex jobMutex;
    const TileJobContext context{
        .dirty = marks.dirty,
        .tilesAcross = marks.tilesAcross,
        .geometry = geometry,
        .strokes = strokes,
        .visible = cache.visible,
        .sampleCaches = cache.sampleCaches,
        .emptyCache = emptyStrokeSampleCache(),
        .jobMutex = jobMutex,
        .cache = cache,
        .states = marks.states,
        .change = {.appendedOne = change.appendedOne,
                   .onlyLastDiffers = change.onlyLastDiffers,
                   .oldTopWasInvert = change.top.oldTopWasInvert,
                   .oldTopBounds = change.top.oldTopBounds,
                   .geometrySame = change.geometrySame,
                   .oldTopReachKnown = cache.topReachKnown},
    };
    parallelFor(
        WorkerPool::instance(), marks.dirty.size(), marks.dirty.size() >= kParallelTileThreshold,
        [&context](std::uint64_t i, const AbortCheck& itemCheck) {
            renderTileJob(context, i, itemCheck);
        },
        check);
}

// The cache takes the new strokes (sharing their points). The marked point
// storage of a top stroke that only grew would be copied whole: the cache's
// own copy is extended instead.
void storeStrokes(RasterCache& cache, const std::vector<Stroke>& strokes,
                  const StackChange& change) {
    const std::size_t n = strokes.size();
    cache.strokes.resize(n);
    for (std::size_t i = change.firstDifference; i < n; ++i) {
        Stroke& cached = cache.strokes[i];
        const Stroke& s = strokes[i];
        if (s.points.mutableMarked() && change.onlyLastDiffers && change.top.appendContinuation &&
            i == n - 1) {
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
}

RasterPlanes renderInto(RasterCache& cache, const std::vector<Stroke>& strokes,
                        const DocumentLineage& lineage, const RasterGeometry& geometry,
                        const AbortCheck& abortCheck) {
    ThrottledAbort throttled(abortCheck);
    // With no check there is nothing to throttle, and nothing may be called.
    const AbortCheck check = abortCheck ? throttled.asCheck() : AbortCheck();
    checkAbort(check);
    const std::size_t leading = checkRasterLimits(cache, strokes, geometry, lineage, check);
    checkAbort(check);
    const std::int64_t pixels = std::int64_t(geometry.width) * std::int64_t(geometry.height);
    if (pixels == 0) {
        return storeEmptyRaster(cache, strokes, geometry, lineage);
    }

    const std::size_t n = strokes.size();
    const std::size_t oldN = cache.strokes.size();
    StackChange change;
    change.geometrySame = cache.valid && cache.geometry.sameRaster(geometry);
    if (change.geometrySame) {
        change.firstDifference = firstDifferentStroke(cache, strokes, geometry, leading, check);
        if (change.firstDifference == n && n == oldN) {
            cache.geometry = geometry;
            cache.drawnLineage = lineage;
            return {cache.planeA, cache.planeB};
        }
    }
    change.onlyLastDiffers =
        change.geometrySame && n > 0 && n == oldN && change.firstDifference == n - 1;
    change.appendedOne = change.geometrySame && n == oldN + 1 && change.firstDifference == oldN;
    if (change.onlyLastDiffers) {
        change.top = compareTopStrokes(cache, cache.strokes[oldN - 1], strokes[n - 1], check);
    }

    TileMarks marks;
    marks.tilesAcross = (geometry.width + kTileSize - 1) / kTileSize;
    marks.tilesDown = (geometry.height + kTileSize - 1) / kTileSize;
    const std::size_t tileCount = std::size_t(marks.tilesAcross) * std::size_t(marks.tilesDown);
    marks.states.assign(tileCount, TileJobState::Clean);
    resetStaleState(cache, change, tileCount);
    if (!change.geometrySame) {
        cache.planeA.assign(std::size_t(pixels), 0.0f);
        cache.planeB.assign(std::size_t(pixels), 1.0f);
    }
    const bool topReachKnownAfter =
        markChangedTiles(cache, strokes, geometry, change, marks, check);

    updateSampleRecords(cache, strokes, geometry, change, check);
    runTileJobs(cache, strokes, geometry, change, marks, check);
    checkAbort(abortCheck);

    storeStrokes(cache, strokes, change);
    rememberFootprints(cache, change.firstDifference);
    cache.topReachKnown = topReachKnownAfter;
    cache.geometry = geometry;
    cache.drawnLineage = lineage;
    cache.valid = true;
    return {cache.planeA, cache.planeB};
}

RasterPlanes renderGuarded(std::unique_ptr<RasterCache>& holder, const std::vector<Stroke>& strokes,
                           const DocumentLineage& lineage, const RasterGeometry& geometry,
                           const AbortCheck& abortCheck) {
    if (!holder) {
        holder = makeRasterCache();
    }
    RasterCache& cache = *holder;
    try {
        return renderInto(cache, strokes, lineage, geometry, abortCheck);
    } catch (...) {
        // Planes, tiles and records may be half drawn: the next call rebuilds.
        cache.valid = false;
        cache.drawnLineage = {};
        throw;
    }
}

}  // namespace

std::unique_ptr<RasterCache> makeRasterCache() {
    return std::make_unique<RasterCache>();
}

void markStrokeTiles(const Stroke& stroke, std::uint64_t fromIndex, const RasterGeometry& geometry,
                     const RasterGeometry& visibilityTime, TileMarks& marks,
                     const AbortCheck& abortCheck) {
    if (!visibleAt(stroke, visibilityTime)) {
        return;
    }
    if (stroke.mode == PaintMode::Invert) {
        for (std::uint64_t i = 0; i < marks.states.size(); ++i) {
            marks.markTileOnce(i);
        }
        return;
    }
    const Bounds b = stroke.boundsFrom(fromIndex, abortCheck);
    if (b.isEmpty()) {
        return;
    }
    const RasterGeometry& g = geometry;
    const std::int32_t c0 = firstPixelIndex(b.minX, g.originX, g.pixelWidth, g.width);
    const std::int32_t c1 = endPixelIndex(b.maxX, g.originX, g.pixelWidth, g.width);
    const std::int32_t r0 = firstPixelIndex(b.minY, g.originY, g.pixelHeight, g.height);
    const std::int32_t r1 = endPixelIndex(b.maxY, g.originY, g.pixelHeight, g.height);
    if (c0 >= c1 || r0 >= r1) {
        return;
    }
    for (std::int32_t tr = r0 / kTileSize; tr <= (r1 - 1) / kTileSize; ++tr) {
        for (std::int32_t tc = c0 / kTileSize; tc <= (c1 - 1) / kTileSize; ++tc) {
            marks.markTileOnce(std::uint64_t(tr) * std::uint64_t(marks.tilesAcross) +
                               std::uint64_t(tc));
        }
    }
}

RasterPlanes renderMaskRaster(std::unique_ptr<RasterCache>& holder,
                              const std::vector<Stroke>& strokes, const RasterGeometry& geometry,
                              const AbortCheck& abortCheck) {
    return renderGuarded(holder, strokes, DocumentLineage(), geometry, abortCheck);
}

RasterPlanes renderDocumentRaster(std::unique_ptr<RasterCache>& holder, const Document& document,
                                  const RasterGeometry& geometry, const AbortCheck& abortCheck) {
    return renderGuarded(holder, document.strokes, document.lineage.get(), geometry, abortCheck);
}

const std::vector<float>& renderMaskPlaneB(std::unique_ptr<RasterCache>& holder,
                                           const std::vector<Stroke>& strokes,
                                           const RasterGeometry& geometry,
                                           const AbortCheck& abortCheck) {
    return renderMaskRaster(holder, strokes, geometry, abortCheck).planeB;
}

const std::vector<float>& renderDocumentPlaneB(std::unique_ptr<RasterCache>& holder,
                                               const Document& document,
                                               const RasterGeometry& geometry,
                                               const AbortCheck& abortCheck) {
    return renderDocumentRaster(holder, document, geometry, abortCheck).planeB;
}

std::uint64_t rasterCacheMemoryBytes(const std::unique_ptr<RasterCache>& holder) {
    if (!holder) {
        return 0;
    }
    const RasterCache& c = *holder;
    std::uint64_t bytes = (c.planeA.capacity() + c.planeB.capacity()) * sizeof(float) +
                          c.strokes.capacity() * sizeof(Stroke) +
                          (c.tiles.capacity() + c.sampleCaches.capacity()) * sizeof(void*) +
                          c.cachedTileCount * sizeof(RasterTile) + c.topReach.capacity() +
                          c.visible.capacity() + c.footprints.capacity() * sizeof(StrokeFootprint);
    // A valid cache remembers what its strokes and records hold; after a
    // failure they are counted one by one.
    if (c.valid) {
        return bytes + c.heldBytes;
    }
    for (const Stroke& s : c.strokes) {
        bytes += s.points.capacity() * sizeof(Point);
    }
    for (const auto& r : c.sampleCaches) {
        bytes += recordBytes(r.get());
    }
    return bytes;
}

}  // namespace brenvallis
