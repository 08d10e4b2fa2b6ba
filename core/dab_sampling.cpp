/*
 * Turns a stroke's points into dabs and paints them into two raster planes, one tile at a time.
 * buildStrokeSampleCache comes first: it records the stroke's bounds, its running distances and,
 * where the spacing varies, its running dab counts, and it has to run again for added points
 * before a walk reads them. For a tile, the shared walk hands dabs to a stamper that raises values
 * in a tile-sized buffer, and that buffer is then blended once into both planes. Overlapping dabs
 * therefore build up in the buffer, while opacity acts on the stroke as a whole.
 */
#include "core/dab_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/dab_pixel_box.h"
#include "core/dab_stamp.h"
#include "core/raster_tile.h"
#include "core/render_abort.h"

namespace brenvallis {

namespace {

constexpr double kMaxDabIndex = 1e14;  // dab positions stay exact in doubles below it
// Bounds the work of one rasteriseStrokeInTile call, since each call makes a new stamper whose
// count starts at 0.
constexpr std::uint64_t kMaxDabsPerCall = 10'000'000;

inline bool isInvert(const Stroke& s) {
    return s.mode == PaintMode::Invert;
}
inline bool sizeTarget(const Stroke& s) {
    return s.pressureTarget == PressureTarget::Size;
}

// A rectangle of raster pixels, columns c0 <= c < c1 and rows r0 <= r < r1.
struct PixelSpan {
    std::int32_t c0, c1, r0, r1;
    bool isEmpty() const { return c0 >= c1 || r0 >= r1; }
};

// One rasteriseStrokeInTile call: the stroke buffer of one tile and the dabs
// stamped into it.
struct TileDabStamper {
    const Stroke& stroke;
    const RasterGeometry& geometry;
    std::int32_t x0, y0, cols, rows;
    // Borrowed, not owned: the tile's cached buffer or the caller's local array, and switched from
    // the first to the second before the closing dab.
    float* buffer = nullptr;  // kTileSize x kTileSize
    const std::function<bool()>& abortCheck;
    std::uint64_t dabCount = 0;
    // Raster rectangle the dabs of this call reached (empty while lo >= hi).
    PixelSpan touched;
    // Per buffer row, one bit per chunk whose pixels are all at 1 already.
    std::uint8_t fullChunks[kTileSize] = {};

    // The touched rectangle starts inverted, so the first min and max in stampDab simply take over
    // that dab's span. A tile at column 128, row 0 with 64 columns and rows starts with c0 = 192,
    // c1 = 128, r0 = 64, r1 = 0.
    TileDabStamper(const Stroke& s, const RasterGeometry& g, std::int32_t tx, std::int32_t ty,
                   std::int32_t tc, std::int32_t tr, const std::function<bool()>& check)
        : stroke(s),
          geometry(g),
          x0(tx),
          y0(ty),
          cols(tc),
          rows(tr),
          abortCheck(check),
          touched{tx + tc, tx, ty + tr, ty} {}

    void stampDab(double x, double y, double pressure);

  private:
    void countDab();
    PixelSpan dabPixels(double x, double y, double radius) const;
};

// Counts a dab that paints: the abort check on every 256th, and the limit.
void TileDabStamper::countDab() {
    ++dabCount;
    if (dabCount % 256 == 0) {
        checkAbort(abortCheck);
    }
    if (dabCount > kMaxDabsPerCall) {
        throw std::length_error("Excessive dab density in one tile");
    }
}

// The pixels of the tile whose centres lie in the dab's box.
PixelSpan TileDabStamper::dabPixels(double x, double y, double radius) const {
    const DabPixelBox box = dabPixelBox(geometry, x, y, radius, double(stroke.pixelAspect));
    // A box that lies beside the tile comes out with its start at or past its end, which isEmpty
    // reports, so no further clamping is needed.
    return {std::max(x0, box.c0), std::min(x0 + cols, box.c1), std::max(y0, box.r0),
            std::min(y0 + rows, box.r1)};
}

void TileDabStamper::stampDab(double x, double y, double pressure) {
    // Written as a negated test so that a NaN pressure is refused along with zero and negative
    // ones.
    if (!(pressure > 0.0)) {
        return;
    }
    // Counted before the pixel test, so a dab that reaches no pixel of the tile still counts
    // toward the limit and the abort check.
    countDab();
    const DabSettings settings = dabSettings(stroke, pressure);
    const PixelSpan span = dabPixels(x, y, settings.radius);
    // An empty span must not get into touched: its edges could still stretch the rectangle over
    // pixels that no dab reached.
    if (span.isEmpty()) {
        return;
    }
    touched = {std::min(touched.c0, span.c0), std::max(touched.c1, span.c1),
               std::min(touched.r0, span.r0), std::max(touched.r1, span.r1)};
    const RasterGeometry& g = geometry;
    DabPlacement placement;
    placement.x = x;
    placement.y = y;
    placement.radius = settings.radius;
    placement.aspect = stroke.pixelAspect;
    placement.originX = g.originX;
    placement.originY = g.originY;
    placement.pixelWidth = g.pixelWidth;
    placement.pixelHeight = g.pixelHeight;
    placement.x0 = x0;
    placement.y0 = y0;
    // The stamping code indexes the buffer by tile-local columns and rows, and adds x0 and y0 back
    // when it computes pixel centres. With x0 = 128, raster columns 130 to 140 become 2 to 12.
    placement.c0 = span.c0 - x0;
    placement.c1 = span.c1 - x0;
    placement.r0 = span.r0 - y0;
    placement.r1 = span.r1 - y0;
    const DabStampRule rule{settings.level, settings.flow,
                            dabFalloffShape<float>(settings.hardness)};
    // fullChunks starts clear in each call, even over a cached buffer that already holds ones.
    // That costs some time but changes no result, because a value at 1 cannot rise further.
    stampDabInTile(placement, rule, {buffer, fullChunks});
}

// Folds the stroke buffer's rectangle `span` into both planes: coverage v =
// buffer x opacity under the stroke's target level. Returns whether any
// buffer value there is above 0.
bool blendStrokeBuffer(const float* buffer, const PixelSpan& span, std::int32_t x0, std::int32_t y0,
                       const Stroke& stroke, const RasterGeometry& g, float* planeA,
                       float* planeB) {
    const float level = stroke.targetLevel();
    const float opacity = stroke.opacity;
    const std::size_t stride = std::size_t(g.width);
    const int count = span.c1 - span.c0;
    bool covered = false;
    for (std::int32_t r = span.r0; r < span.r1; ++r) {
        // The buffer is indexed from the tile's corner with rows kTileSize apart, the planes from
        // the raster's corner with rows a full raster width apart.
        const float* src = buffer + (r - y0) * kTileSize + (span.c0 - x0);
        for (int i = 0; i < count; ++i) {
            covered |= src[i] > 0.0f;
        }
        float* a = planeA + std::size_t(r) * stride + std::size_t(span.c0);
        float* b = planeB + std::size_t(r) * stride + std::size_t(span.c0);
        // One loop per kind of level, so each is a plain vector loop.
        if (level == 0.0f) {
            for (int i = 0; i < count; ++i) {
                const float v = src[i] * opacity;
                a[i] = blendTowardZero(a[i], v);
                b[i] = blendTowardZero(b[i], v);
            }
        } else if (level == 1.0f) {
            for (int i = 0; i < count; ++i) {
                const float v = src[i] * opacity;
                a[i] = blendTowardOne(a[i], v);
                b[i] = blendTowardOne(b[i], v);
            }
        } else {
            // For example, x = 0.2 with v = 0.5 and level 0.6 becomes 0.2 x 0.5 + 0.6 x 0.5 = 0.4.
            for (int i = 0; i < count; ++i) {
                const float v = src[i] * opacity;
                a[i] = blendTowardLevel(a[i], v, level);
                b[i] = blendTowardLevel(b[i], v, level);
            }
        }
    }
    return covered;
}

// The tile's box of pixel centres in layer pixels (maxX < minX when cols is 0).
Bounds tileCentreBox(const RasterGeometry& g, std::int32_t x0, std::int32_t y0, std::int32_t cols,
                     std::int32_t rows) {
    // With origin 0, pixel width 1, x0 = 64 and cols = 64, the centres run from 64.5 to 127.5.
    return {g.originX + (double(x0) + 0.5) * g.pixelWidth,
            g.originY + (double(y0) + 0.5) * g.pixelHeight,
            g.originX + (double(x0 + cols) - 0.5) * g.pixelWidth,
            g.originY + (double(y0 + rows) - 0.5) * g.pixelHeight};
}

}  // namespace

DabPath strokeDabPath(const Stroke& stroke, const StrokeSampleCache& cache) {
    DabPath path;
    path.points = stroke.points.data();
    path.count = stroke.points.size();
    path.cumulativeDistance = cache.cumulativeDistance.data();
    // With constant spacing this vector stays empty and there is nothing to read behind the
    // pointer; the constantSpacing flag passed in the next field tells the two cases apart.
    path.cumulativeDabs = cache.cumulativeDabs.data();
    path.spacing = {cache.spacing, cache.constantSpacing, sizeTarget(stroke)};
    path.size = stroke.size;
    path.pixelAspect = stroke.pixelAspect;
    return path;
}

// Pressure acts on at most one of the four values. With size 20, hardness 0.8 and pressure 0.5, a
// Size target gives radius 10 and hardness 0.8, a Hardness target radius 20 and hardness 0.4.
DabSettings dabSettings(const Stroke& stroke, double pressure) {
    const PressureTarget target = stroke.pressureTarget;
    DabSettings d;
    d.radius =
        target == PressureTarget::Size ? double(stroke.size) * pressure : double(stroke.size);
    d.hardness = target == PressureTarget::Hardness ? float(double(stroke.hardness) * pressure)
                                                    : stroke.hardness;
    d.flow = target == PressureTarget::Flow ? float(double(stroke.flow) * pressure) : stroke.flow;
    // As a level, pressure caps how far the buffer rises instead of how fast: a dab at 0.4 over a
    // value of 0.7 leaves 0.7.
    d.level = target == PressureTarget::Opacity ? float(pressure) : 1.0f;
    return d;
}

void forEachStrokeDab(const Stroke& stroke, const StrokeSampleCache& cache,
                      const AbortCheck& abortCheck,
                      const std::function<void(double, double, double)>& dab) {
    // A record with empty bounds may have no distance entries, so no path may be built from it.
    if (cache.bounds.isEmpty()) {
        return;
    }
    const DabPath path = strokeDabPath(stroke, cache);
    std::uint64_t count = 0;
    auto emit = [&](double x, double y, double p) {
        if (!(p > 0.0)) {
            return;
        }
        if (++count % 256 == 0) {
            checkAbort(abortCheck);
        }
        dab(x, y, p);
    };
    // Starts at point 0 with no reach box, so the whole stroke is walked; rasteriseStrokeInTile
    // passes a resume point and its tile's box instead.
    walkPathDabs(path, 0, nullptr, emit, [&] { checkAbort(abortCheck); });
    // The walk leaves out the dab at the stroke's end, so it is added last, in the same order as
    // when a tile is drawn.
    if (pathHasClosingDab(path)) {
        const Point& last = path.points[path.count - 1];
        emit(last.x, last.y, last.pressure);
    }
}

const StrokeSampleCache& emptyStrokeSampleCache() {
    // A single constant instance that stays valid until the program ends. Its default bounds are
    // empty, so both dab functions here stop at once on it.
    static const StrokeSampleCache empty;
    return empty;
}

Bounds Stroke::boundsFrom(std::uint64_t fromIndex, const AbortCheck& abortCheck) const {
    const Stroke& stroke = *this;
    const auto& pts = stroke.points.points();
    const std::uint64_t n = pts.size();
    // None of these strokes stamps anything, and the empty box is how that is passed on: the
    // record takes it over, and the drawing functions return on it.
    if (isInvert(stroke) || fromIndex >= n || stroke.flow == 0.0f || stroke.opacity == 0.0f) {
        return Bounds{};
    }
    // Seeded from a real point, because starting from zeros would pull the layer's origin into the
    // box.
    double minX = pts[fromIndex].x, maxX = minX;
    double minY = pts[fromIndex].y, maxY = minY;
    float maxPressure = 0.0f;
    for (std::uint64_t i = fromIndex; i < n; ++i) {
        if (i % 1024 == 0) {
            checkAbort(abortCheck);
        }
        const Point& p = pts[i];
        minX = std::min(minX, double(p.x));
        maxX = std::max(maxX, double(p.x));
        minY = std::min(minY, double(p.y));
        maxY = std::max(maxY, double(p.y));
        maxPressure = std::max(maxPressure, p.pressure);
    }
    // stampDab refuses zero pressure whatever setting it drives, so this holds for every pressure
    // target.
    if (maxPressure == 0.0f) {
        return Bounds{};
    }
    // The largest pressure serves all points, so the box can be loose but not short: pressures 0.2
    // and 0.5 with size 40 and a Size target give r = 20 throughout. An aspect of 2 then makes the
    // x reach 10, as in dabPixelBox.
    const double r = double(stroke.size) * (sizeTarget(stroke) ? double(maxPressure) : 1.0);
    const double rx = r / double(stroke.pixelAspect);
    return Bounds{minX - rx, minY - r, maxX + rx, maxY + r};
}

void buildStrokeSampleCache(const Stroke& stroke, StrokeSampleCache& cache,
                            const std::function<bool()>& abortCheck, std::uint64_t fromIndex) {
    if (fromIndex == 0) {
        cache = StrokeSampleCache{};
        cache.bounds = stroke.boundsFrom(0, abortCheck);
    } else {
        // Goes back one point, because the segment from the last recorded point to the first new
        // one carries new dabs too.
        const Bounds b = stroke.boundsFrom(fromIndex - 1, abortCheck);
        if (cache.bounds.isEmpty()) {
            cache.bounds = b;
        } else if (!b.isEmpty()) {
            cache.bounds =
                Bounds{std::min(cache.bounds.minX, b.minX), std::min(cache.bounds.minY, b.minY),
                       std::max(cache.bounds.maxX, b.maxX), std::max(cache.bounds.maxY, b.maxY)};
        }
    }
    const double spacing = double(stroke.size) * 0.25;
    cache.spacing = spacing;
    if (cache.bounds.isEmpty()) {
        return;
    }

    const auto& pts = stroke.points.points();
    const std::size_t n = pts.size();
    // resize keeps the entries already there, so an extension computes just the new tail. Entry 0
    // stays 0, the start of the running sum.
    cache.cumulativeDistance.resize(n, 0.0);
    if (fromIndex == 0) {
        cache.constantSpacing = stroke.hasConstantSpacing();
    }
    const bool constant = cache.constantSpacing;
    if (!constant) {
        cache.cumulativeDabs.resize(n, 0.0);
    }
    const double aspect = stroke.pixelAspect;
    for (std::size_t i = std::max<std::uint64_t>(fromIndex, 1); i < n; ++i) {
        if (i % 256 == 0) {
            checkAbort(abortCheck);
        }
        // Scaling x by the aspect measures distance in the space where a dab is round: a step of 3
        // in x and 8 in y with aspect 2 has length hypot(6, 8) = 10.
        const double dx = (double(pts[i].x) - double(pts[i - 1].x)) * aspect;
        const double dy = double(pts[i].y) - double(pts[i - 1].y);
        const double l = std::hypot(dx, dy);
        cache.cumulativeDistance[i] = cache.cumulativeDistance[i - 1] + l;
        double d;
        if (!constant) {
            // Spacing shrinks with pressure, so each end passes its own: a base spacing of 5 with
            // pressures 0.4 and 0.8 gives 2 and 4. The count is asked for length 1 and scaled by
            // l.
            cache.cumulativeDabs[i] =
                cache.cumulativeDabs[i - 1] +
                l * dabCountOverSegment(double(pts[i - 1].pressure) * spacing,
                                        double(pts[i].pressure) * spacing, 1.0);
            d = cache.cumulativeDabs[i];
        } else {
            d = cache.cumulativeDistance[i] / spacing;
        }
        // The finiteness test is needed beside the comparison, since a NaN would pass d >
        // kMaxDabIndex as false.
        if (!std::isfinite(d) || d > kMaxDabIndex) {
            throw std::length_error("Stroke exceeds precise dab-sampling range");
        }
    }
}

bool rasteriseStrokeInTile(const Stroke& stroke, const StrokeSampleCache& cache,
                           const RasterGeometry& geometry, std::int32_t x0, std::int32_t y0,
                           std::int32_t cols, std::int32_t rows, float* planeA, float* planeB,
                           const std::function<bool()>& abortCheck, RasterTile* tile) {
    // The test uses pixel centres, not tile edges, because a pixel is painted when its centre lies
    // in a dab. Returning here leaves a tile's stampedPoints alone, so a later call still walks
    // the skipped points.
    const Bounds box = tileCentreBox(geometry, x0, y0, cols, rows);
    if (box.maxX < box.minX || box.maxY < box.minY || cache.bounds.isEmpty() ||
        !cache.bounds.intersects(box)) {
        return false;
    }

    // Left unset here and filled below in either case, by memset without a cached tile or by
    // memcpy with one; the final blend reads it both times.
    alignas(64) float local[kTilePixels];
    TileDabStamper stamper(stroke, geometry, x0, y0, cols, rows, abortCheck);
    if (tile != nullptr) {
        stamper.buffer = tile->topStrokeBuffer;
    } else {
        std::memset(local, 0, sizeof local);
        stamper.buffer = local;
    }

    const DabPath path = strokeDabPath(stroke, cache);
    const DabReachBox reach{box.minX, box.minY, box.maxX, box.maxY};
    walkPathDabs(
        path, tile != nullptr ? tile->stampedPoints : 0, &reach,
        [&stamper](double x, double y, double p) { stamper.stampDab(x, y, p); },
        [&abortCheck] { checkAbort(abortCheck); });

    // The tile keeps the walked dabs; the closing dab moves with the stroke's
    // end, so it goes into a local copy only.
    PixelSpan blend = stamper.touched;
    if (tile != nullptr) {
        tile->stampedPoints = path.count;
        std::memcpy(local, tile->topStrokeBuffer, sizeof local);
        // The fullChunks bits gathered so far stay valid across this switch, because the copy
        // holds the same values.
        stamper.buffer = local;
        blend = {x0, x0 + cols, y0, y0 + rows};  // earlier calls may have painted anywhere
    }
    if (pathHasClosingDab(path)) {
        const Point& last = path.points[path.count - 1];
        stamper.stampDab(last.x, last.y, last.pressure);
        const PixelSpan& t = stamper.touched;
        // blend was taken before the closing dab, so it is widened now. If no dab reached the
        // tile, touched is still inverted and the merge leaves blend as it was.
        blend = {std::min(blend.c0, t.c0), std::max(blend.c1, t.c1), std::min(blend.r0, t.r0),
                 std::max(blend.r1, t.r1)};
    }

    // Outside the reached rectangle the coverage is 0, which leaves plane
    // values unchanged; the blend skips it.
    if (blend.isEmpty()) {
        return false;
    }
    // The planes are written here and nowhere earlier in the call, so an exception from the dab
    // limit leaves both as they were.
    return blendStrokeBuffer(local, blend, x0, y0, stroke, geometry, planeA, planeB);
}

}  // namespace brenvallis
