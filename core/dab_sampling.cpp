#include "core/dab_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/raster_tile.h"
#include "core/render_abort.h"

namespace brenvallis {

namespace {

constexpr double kMinSpacing = 1.0 / 64.0;
constexpr double kMaxDabIndex = 1e14;  // dab positions stay exact in doubles below it
constexpr std::uint64_t kMaxDabsPerCall = 10'000'000;

// Column chunks of this width are processed as one fixed-length inner loop,
// which the compiler turns into vector code.
constexpr int kLanes = 8;

inline double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

inline bool isInvert(const Stroke& s) {
    return s.mode == PaintMode::Invert;
}
inline bool sizeTarget(const Stroke& s) {
    return s.pressureTarget == PressureTarget::Size;
}

// One rasteriseStrokeInTile call: the stroke buffer of one tile and the dabs
// stamped into it.
struct DabWalk {
    const Stroke& stroke;
    const RasterGeometry& geometry;
    std::int32_t x0, y0, cols, rows;
    float* buffer = nullptr;  // kTileSize x kTileSize
    const std::function<bool()>& abortCheck;
    std::uint64_t dabCount = 0;
    // Raster rectangle the dabs of this call reached (empty while lo >= hi).
    std::int32_t touchedC0 = 0, touchedC1 = 0, touchedR0 = 0, touchedR1 = 0;
    // Per buffer row, one bit per chunk whose pixels are all at 1 already:
    // no dab can change them again (levels are at most 1 and the buffer only
    // rises), so later dabs skip them without looking.
    std::uint8_t fullChunks[kTileSize] = {};

    DabWalk(const Stroke& s, const RasterGeometry& g, std::int32_t tx, std::int32_t ty,
            std::int32_t tc, std::int32_t tr, const std::function<bool()>& check)
        : stroke(s), geometry(g), x0(tx), y0(ty), cols(tc), rows(tr), abortCheck(check) {
        touchedC0 = x0 + cols;
        touchedR0 = y0 + rows;
        touchedC1 = x0;
        touchedR1 = y0;
    }

    void stampDab(double x, double y, double pressure);
};

void DabWalk::stampDab(double x, double y, double pressure) {
    if (!(pressure > 0.0))
        return;
    ++dabCount;
    if (dabCount % 256 == 0)
        checkAbort(abortCheck);
    if (dabCount > kMaxDabsPerCall)
        throw std::length_error("Excessive dab density in one tile");

    const DabSettings settings = dabSettings(stroke, pressure);
    const double radius = settings.radius;
    const float hardness = settings.hardness;
    const float flow = settings.flow;
    const float level = settings.level;

    const double aspect = stroke.pixelAspect;
    const double rx = radius / aspect;
    const RasterGeometry& g = geometry;
    const std::int32_t c0 = std::max(x0, firstPixelIndex(x - rx, g.originX, g.pixelWidth, g.width));
    const std::int32_t c1 =
        std::min(x0 + cols, endPixelIndex(x + rx, g.originX, g.pixelWidth, g.width));
    const std::int32_t r0 =
        std::max(y0, firstPixelIndex(y - radius, g.originY, g.pixelHeight, g.height));
    const std::int32_t r1 =
        std::min(y0 + rows, endPixelIndex(y + radius, g.originY, g.pixelHeight, g.height));
    if (c0 >= c1 || r0 >= r1)
        return;
    touchedC0 = std::min(touchedC0, c0);
    touchedC1 = std::max(touchedC1, c1);
    touchedR0 = std::min(touchedR0, r0);
    touchedR1 = std::max(touchedR1, r1);

    // Squared normalised x distance per column; columns of the chunks outside
    // the dab get a value above 1 and are left unchanged.
    alignas(32) float u2[kTileSize];
    const int lc0 = c0 - x0;
    const int lc1 = c1 - x0;
    const int chunk0 = lc0 & ~(kLanes - 1);
    const int chunk1 = std::min(kTileSize, (lc1 + kLanes - 1) & ~(kLanes - 1));
    for (int lc = chunk0; lc < chunk1; ++lc)
        u2[lc] = 2.0f;
    for (int lc = lc0; lc < lc1; ++lc) {
        const double cx = g.originX + (double(x0 + lc) + 0.5) * g.pixelWidth;
        const double u = (cx - x) * aspect / radius;
        u2[lc] = float(u * u);
    }
    // The smallest and largest u2 of each chunk. Float addition is monotonic,
    // so when the smallest fails d2 <= 1 the whole chunk is outside the dab,
    // and when the largest passes d2 <= h2 the whole chunk is in the hard
    // core (k = 1): both decided by the same test as pixel by pixel.
    float chunkMin[kTileSize / kLanes], chunkMax[kTileSize / kLanes];
    for (int cc = chunk0; cc < chunk1; cc += kLanes) {
        float lo = u2[cc], hi = u2[cc];
        for (int l = 1; l < kLanes; ++l) {
            lo = std::min(lo, u2[cc + l]);
            hi = std::max(hi, u2[cc + l]);
        }
        chunkMin[cc / kLanes] = lo;
        chunkMax[cc / kLanes] = hi;
    }

    const float h2 = hardness * hardness;
    const float softSpan = 1.0f - hardness;
    float rowW2[kTileSize];
    for (std::int32_t r = r0; r < r1; ++r) {
        const double cy = g.originY + (double(r) + 0.5) * g.pixelHeight;
        const double w = (cy - y) / radius;
        rowW2[r - y0] = float(w * w);
    }
    const unsigned spanBits = ((1u << (chunk1 / kLanes)) - 1u) & ~((1u << (chunk0 / kLanes)) - 1u);
    auto allAtOne = [](const float* px) {
        int below = 0;
        for (int l = 0; l < kLanes; ++l)
            below |= px[l] < 1.0f ? 1 : 0;
        return below == 0;
    };
    for (std::int32_t r = r0; r < r1; ++r) {
        std::uint8_t& full = fullChunks[r - y0];
        if ((full & spanBits) == spanBits)
            continue;
        const float w2 = rowW2[r - y0];
        float* row = buffer + (r - y0) * kTileSize;
        for (int cc = chunk0; cc < chunk1; cc += kLanes) {
            const unsigned bit = 1u << (cc / kLanes);
            if (full & bit)
                continue;
            if (chunkMin[cc / kLanes] + w2 > 1.0f)
                continue;
            float* px = row + cc;
            // Pixels already at the dab's level stay as they are.
            int below = 0;
            for (int l = 0; l < kLanes; ++l)
                below |= px[l] < level ? 1 : 0;
            if (!below) {
                if (level == 1.0f)
                    full = std::uint8_t(full | bit);
                continue;
            }
            if (chunkMax[cc / kLanes] + w2 <= h2) {
                for (int l = 0; l < kLanes; ++l) {
                    const float b = px[l];
                    px[l] = b + std::max(0.0f, level - b) * flow;  // k x flow with k = 1
                }
            } else {
                for (int l = 0; l < kLanes; ++l) {
                    const float d2 = u2[cc + l] + w2;
                    const float b = px[l];
                    const float t = (1.0f - std::sqrt(d2)) / softSpan;
                    const float k = d2 <= h2 ? 1.0f : t * t * (3.0f - 2.0f * t);
                    const float gap = std::max(0.0f, level - b);
                    const float raised = b + gap * (k * flow);
                    px[l] = d2 <= 1.0f ? raised : b;
                }
            }
            if (allAtOne(px))
                full = std::uint8_t(full | bit);
        }
    }
}

// Clips segment parameter t in [tmin, tmax] to where p + t d lies in [lo, hi].
inline bool clipAxis(double p, double d, double lo, double hi, double& tmin, double& tmax) {
    if (d != 0.0) {
        double ta = (lo - p) / d;
        double tb = (hi - p) / d;
        if (ta > tb)
            std::swap(ta, tb);
        tmin = std::max(tmin, ta);
        tmax = std::min(tmax, tb);
        return tmin <= tmax;
    }
    return lo <= p && p <= hi;
}

// The dabs of segment h (from point h-1 to point h, not of zero length) whose
// parameter lies in [tmin, tmax], in order. Dab k belongs to the segment in
// which the running distance (or dab count) first passes k, so positions do
// not depend on the clip.
template <typename Emit>
void segmentDabs(const Stroke& stroke, const StrokeSampleCache& cache, std::size_t h, double tmin,
                 double tmax, Emit&& emit) {
    const auto& pts = stroke.points.points();
    const Point& p0 = pts[h - 1];
    const Point& p1 = pts[h];
    const double len = cache.cumulativeDistance[h] - cache.cumulativeDistance[h - 1];
    const double sx = p0.x, sy = p0.y;
    const double dx = double(p1.x) - sx, dy = double(p1.y) - sy;
    const double q0 = p0.pressure, q1 = p1.pressure;
    const double s = cache.spacing;
    if (cache.constantSpacing) {
        const bool bySize = sizeTarget(stroke);
        const double c0 = cache.cumulativeDistance[h - 1];
        const double kFirst = std::max(std::ceil((tmin * len + c0) / s), std::floor(c0 / s) + 1.0);
        const double kLast = std::min(std::floor((tmax * len + c0) / s),
                                      std::floor(cache.cumulativeDistance[h] / s));
        for (double k = kFirst; k <= kLast; k += 1.0) {
            const double t = clamp01((k * s - c0) / len);
            const double p = bySize ? 1.0 : clamp01(q0 + (q1 - q0) * t);
            emit(sx + t * dx, sy + t * dy, p);
        }
    } else {
        const double a = q0 * s, b = q1 * s;
        const double d0 = cache.cumulativeDabs[h - 1];
        const double kFirst =
            std::max(std::ceil(dabCountOverSegment(a, b, tmin) * len + d0), std::floor(d0) + 1.0);
        const double kLast = std::min(std::floor(dabCountOverSegment(a, b, tmax) * len + d0),
                                      std::floor(cache.cumulativeDabs[h]));
        for (double k = kFirst; k <= kLast; k += 1.0) {
            const double t = clamp01(segmentParamForDabCount(a, b, (k - d0) / len));
            emit(sx + t * dx, sy + t * dy, clamp01(q0 + (q1 - q0) * t));
        }
    }
}

// Whether the stroke ends with a closing dab at its last point: when its
// length is not a whole number of spacings (dab counts), within 1e-7.
bool hasClosingDab(const StrokeSampleCache& cache) {
    const bool constant = cache.constantSpacing;
    const double total = constant ? cache.cumulativeDistance.back() : cache.cumulativeDabs.back();
    const double m = constant ? cache.spacing : 1.0;
    return total > 0.0 && std::fmod(total, m) > m * 1e-7;
}

}  // namespace

DabSettings dabSettings(const Stroke& stroke, double pressure) {
    const PressureTarget target = stroke.pressureTarget;
    DabSettings d;
    d.radius =
        target == PressureTarget::Size ? double(stroke.size) * pressure : double(stroke.size);
    d.hardness = target == PressureTarget::Hardness ? float(double(stroke.hardness) * pressure)
                                                    : stroke.hardness;
    d.flow = target == PressureTarget::Flow ? float(double(stroke.flow) * pressure) : stroke.flow;
    d.level = target == PressureTarget::Opacity ? float(pressure) : 1.0f;
    return d;
}

void forEachStrokeDab(const Stroke& stroke, const StrokeSampleCache& cache,
                      const AbortCheck& abortCheck,
                      const std::function<void(double, double, double)>& dab) {
    if (cache.bounds.isEmpty())
        return;
    const auto& pts = stroke.points.points();
    const std::size_t n = pts.size();
    std::uint64_t count = 0;
    auto emit = [&](double x, double y, double p) {
        if (!(p > 0.0))
            return;
        if (++count % 256 == 0)
            checkAbort(abortCheck);
        dab(x, y, p);
    };
    emit(pts[0].x, pts[0].y, pts[0].pressure);
    for (std::size_t h = 1; h < n; ++h) {
        if (h % 256 == 0)
            checkAbort(abortCheck);
        const Point& p0 = pts[h - 1];
        const Point& p1 = pts[h];
        if (cache.cumulativeDistance[h] - cache.cumulativeDistance[h - 1] == 0.0) {
            if (p1.pressure != p0.pressure)
                emit(p1.x, p1.y, p1.pressure);
            continue;
        }
        if (std::max(p0.pressure, p1.pressure) == 0.0f)
            continue;
        segmentDabs(stroke, cache, h, 0.0, 1.0, emit);
    }
    if (hasClosingDab(cache))
        emit(pts[n - 1].x, pts[n - 1].y, pts[n - 1].pressure);
}

const StrokeSampleCache& emptyStrokeSampleCache() {
    static const StrokeSampleCache empty;
    return empty;
}

std::int32_t firstPixelIndex(double v, double origin, double pixel, std::int32_t count) {
    const double i = std::ceil((v - origin) / pixel - 0.5);
    // Clamped in double: a far-away coordinate never overflows the conversion.
    if (!(i > 0.0))
        return 0;
    if (i >= double(count))
        return count;
    return std::int32_t(i);
}

std::int32_t endPixelIndex(double v, double origin, double pixel, std::int32_t count) {
    const double i = std::floor((v - origin) / pixel - 0.5) + 1.0;
    if (!(i > 0.0))
        return 0;
    if (i >= double(count))
        return count;
    return std::int32_t(i);
}

Bounds Stroke::boundsFrom(std::uint64_t fromIndex, const AbortCheck& abortCheck) const {
    const Stroke& stroke = *this;
    const auto& pts = stroke.points.points();
    const std::uint64_t n = pts.size();
    if (isInvert(stroke) || fromIndex >= n || stroke.flow == 0.0f || stroke.opacity == 0.0f)
        return Bounds{};
    double minX = pts[fromIndex].x, maxX = minX;
    double minY = pts[fromIndex].y, maxY = minY;
    float maxPressure = 0.0f;
    for (std::uint64_t i = fromIndex; i < n; ++i) {
        if (i % 1024 == 0)
            checkAbort(abortCheck);
        const Point& p = pts[i];
        minX = std::min(minX, double(p.x));
        maxX = std::max(maxX, double(p.x));
        minY = std::min(minY, double(p.y));
        maxY = std::max(maxY, double(p.y));
        maxPressure = std::max(maxPressure, p.pressure);
    }
    if (maxPressure == 0.0f)
        return Bounds{};
    const double r = double(stroke.size) * (sizeTarget(stroke) ? double(maxPressure) : 1.0);
    const double rx = r / double(stroke.pixelAspect);
    return Bounds{minX - rx, minY - r, maxX + rx, maxY + r};
}

double dabCountOverSegment(double a, double b, double c) {
    const double m = b - a;
    if (m == 0.0)
        return c / std::max(kMinSpacing, a);
    const double end = a + m * c;
    if (a <= kMinSpacing && end <= kMinSpacing)
        return 64.0 * c;
    if (a >= kMinSpacing && end >= kMinSpacing)
        return std::log1p(m * c / a) / m;
    const double tStar = (kMinSpacing - a) / m;
    if (m > 0.0)
        return 64.0 * tStar + std::log1p(64.0 * m * (c - tStar)) / m;
    return std::log(kMinSpacing / a) / m + 64.0 * (c - tStar);
}

double segmentParamForDabCount(double a, double b, double n) {
    const double m = b - a;
    if (m == 0.0)
        return n * std::max(kMinSpacing, a);
    if (a <= kMinSpacing) {
        if (m <= 0.0)
            return n / 64.0;
        const double tStar = (kMinSpacing - a) / m;
        if (n <= 64.0 * tStar)
            return n / 64.0;
        return tStar + std::expm1(m * (n - 64.0 * tStar)) / (64.0 * m);
    }
    if (m < 0.0) {
        const double nStar = std::log(kMinSpacing / a) / m;
        if (n > nStar) {
            const double tStar = (kMinSpacing - a) / m;
            return tStar + (n - nStar) / 64.0;
        }
    }
    return a * std::expm1(m * n) / m;
}

void buildStrokeSampleCache(const Stroke& stroke, StrokeSampleCache& cache,
                            const std::function<bool()>& abortCheck, std::uint64_t fromIndex) {
    if (fromIndex == 0) {
        cache = StrokeSampleCache{};
        cache.bounds = stroke.boundsFrom(0, abortCheck);
    } else {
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
    if (cache.bounds.isEmpty())
        return;

    const auto& pts = stroke.points.points();
    const std::size_t n = pts.size();
    cache.cumulativeDistance.resize(n, 0.0);
    if (fromIndex == 0)
        cache.constantSpacing = stroke.hasConstantSpacing();
    const bool constant = cache.constantSpacing;
    if (!constant)
        cache.cumulativeDabs.resize(n, 0.0);
    const double aspect = stroke.pixelAspect;
    for (std::size_t i = std::max<std::uint64_t>(fromIndex, 1); i < n; ++i) {
        if (i % 256 == 0)
            checkAbort(abortCheck);
        const double dx = (double(pts[i].x) - double(pts[i - 1].x)) * aspect;
        const double dy = double(pts[i].y) - double(pts[i - 1].y);
        const double l = std::hypot(dx, dy);
        cache.cumulativeDistance[i] = cache.cumulativeDistance[i - 1] + l;
        double d;
        if (!constant) {
            cache.cumulativeDabs[i] =
                cache.cumulativeDabs[i - 1] +
                l * dabCountOverSegment(double(pts[i - 1].pressure) * spacing,
                                        double(pts[i].pressure) * spacing, 1.0);
            d = cache.cumulativeDabs[i];
        } else {
            d = cache.cumulativeDistance[i] / spacing;
        }
        if (!std::isfinite(d) || d > kMaxDabIndex)
            throw std::length_error("Stroke exceeds precise dab-sampling range");
    }
}

bool rasteriseStrokeInTile(const Stroke& stroke, const StrokeSampleCache& cache,
                           const RasterGeometry& geometry, std::int32_t x0, std::int32_t y0,
                           std::int32_t cols, std::int32_t rows, float* planeA, float* planeB,
                           const std::function<bool()>& abortCheck, RasterTile* tile) {
    const RasterGeometry& g = geometry;
    const double bx0 = g.originX + (double(x0) + 0.5) * g.pixelWidth;
    const double bx1 = g.originX + (double(x0 + cols) - 0.5) * g.pixelWidth;
    const double by0 = g.originY + (double(y0) + 0.5) * g.pixelHeight;
    const double by1 = g.originY + (double(y0 + rows) - 0.5) * g.pixelHeight;
    if (bx1 < bx0 || by1 < by0 || cache.bounds.isEmpty() ||
        !cache.bounds.intersects(Bounds{bx0, by0, bx1, by1}))
        return false;

    alignas(64) float local[kTilePixels];
    DabWalk walk(stroke, geometry, x0, y0, cols, rows, abortCheck);
    if (tile != nullptr) {
        walk.buffer = tile->topStrokeBuffer;
    } else {
        std::memset(local, 0, sizeof local);
        walk.buffer = local;
    }

    const auto& pts = stroke.points.points();
    const std::size_t n = pts.size();
    std::size_t firstSegment = 1;
    if (tile == nullptr || tile->stampedPoints == 0) {
        walk.stampDab(pts[0].x, pts[0].y, pts[0].pressure);
    } else {
        firstSegment = std::size_t(tile->stampedPoints);
    }

    const bool bySize = sizeTarget(stroke);
    const double aspect = stroke.pixelAspect;
    // Pressures are at most 1, so no dab reaches beyond size (size / aspect in x).
    const double reachR = double(stroke.size), reachRx = reachR / aspect;
    const double reachX0 = bx0 - reachRx, reachX1 = bx1 + reachRx;
    const double reachY0 = by0 - reachR, reachY1 = by1 + reachR;
    for (std::size_t h = firstSegment; h < n; ++h) {
        if (h % 256 == 0)
            checkAbort(abortCheck);
        const Point& p0 = pts[h - 1];
        const Point& p1 = pts[h];
        const double len = cache.cumulativeDistance[h] - cache.cumulativeDistance[h - 1];
        if (len == 0.0) {
            if (p1.pressure != p0.pressure)
                walk.stampDab(p1.x, p1.y, p1.pressure);
            continue;
        }
        // Most segments of a long stroke are far from this tile: reject them
        // against the tile box grown by the largest possible radius before
        // the exact clip.
        if (std::max(p0.x, p1.x) < reachX0 || std::min(p0.x, p1.x) > reachX1 ||
            std::max(p0.y, p1.y) < reachY0 || std::min(p0.y, p1.y) > reachY1)
            continue;
        const float pmax = std::max(p0.pressure, p1.pressure);
        if (pmax == 0.0f)
            continue;
        const double r = double(stroke.size) * (bySize ? double(pmax) : 1.0);
        const double rx = r / aspect;

        const double sx = p0.x, sy = p0.y;
        const double dx = double(p1.x) - sx, dy = double(p1.y) - sy;
        double tmin = 0.0, tmax = 1.0;
        if (!clipAxis(sx, dx, bx0 - rx, bx1 + rx, tmin, tmax))
            continue;
        if (!clipAxis(sy, dy, by0 - r, by1 + r, tmin, tmax))
            continue;

        segmentDabs(stroke, cache, h, tmin, tmax,
                    [&walk](double x, double y, double p) { walk.stampDab(x, y, p); });
    }

    // The tile keeps the walked dabs; the closing dab moves with the stroke's
    // end, so it goes into a local copy only.
    std::int32_t bc0 = walk.touchedC0, bc1 = walk.touchedC1;
    std::int32_t br0 = walk.touchedR0, br1 = walk.touchedR1;
    if (tile != nullptr) {
        tile->stampedPoints = n;
        std::memcpy(local, tile->topStrokeBuffer, sizeof local);
        walk.buffer = local;
        // Earlier calls may have painted anywhere in the tile.
        bc0 = x0;
        bc1 = x0 + cols;
        br0 = y0;
        br1 = y0 + rows;
    }

    if (hasClosingDab(cache)) {
        walk.stampDab(pts[n - 1].x, pts[n - 1].y, pts[n - 1].pressure);
        bc0 = std::min(bc0, walk.touchedC0);
        bc1 = std::max(bc1, walk.touchedC1);
        br0 = std::min(br0, walk.touchedR0);
        br1 = std::max(br1, walk.touchedR1);
    }

    // Outside the reached rectangle the coverage is 0, which leaves plane
    // values unchanged; the blend skips it.
    if (bc0 >= bc1 || br0 >= br1)
        return false;
    const float level = stroke.targetLevel();
    const float opacity = stroke.opacity;
    const std::size_t stride = std::size_t(g.width);
    bool covered = false;
    for (std::int32_t r = br0; r < br1; ++r) {
        const float* src = local + (r - y0) * kTileSize + (bc0 - x0);
        for (int i = 0; i < bc1 - bc0; ++i)
            covered |= src[i] > 0.0f;
        float* a = planeA + std::size_t(r) * stride + std::size_t(bc0);
        float* b = planeB + std::size_t(r) * stride + std::size_t(bc0);
        const int count = bc1 - bc0;
        if (level == 0.0f) {
            for (int i = 0; i < count; ++i) {
                const float v = src[i] * opacity;
                a[i] = a[i] * (1.0f - v);
                b[i] = b[i] * (1.0f - v);
            }
        } else if (level == 1.0f) {
            for (int i = 0; i < count; ++i) {
                const float v = src[i] * opacity;
                a[i] = a[i] + (1.0f - a[i]) * v;
                b[i] = b[i] + (1.0f - b[i]) * v;
            }
        } else {
            for (int i = 0; i < count; ++i) {
                const float v = src[i] * opacity;
                a[i] = a[i] * (1.0f - v) + level * v;
                b[i] = b[i] * (1.0f - v) + level * v;
            }
        }
    }
    return covered;
}

}  // namespace brenvallis
