#pragma once

// Where a stroke's dabs lie: the walk along its polyline at the brush's
// spacing, constant or scaled by pen pressure, shared by the CPU rasteriser
// and the GPU stroke preparation. Dab k of a stroke belongs to the segment
// in which the running distance (or dab count) first passes k, so dab
// positions never depend on a clip; a clip only skips dabs that cannot reach
// the pixels being drawn.

#include <cstdint>

#include "core/host_device.h"
#include "core/point.h"

namespace brenvallis {

// Pressure-scaled spacing is never taken below this many layer pixels.
inline constexpr double kMinDabSpacing = 1.0 / 64.0;

BV_HOST_DEVICE inline double clampUnit(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// The radius of a dab of pressure p: pressure scales it only when it is the
// stroke's pressure target.
BV_HOST_DEVICE inline double dabRadius(double size, bool pressureIsSize, double pressure) {
    return pressureIsSize ? size * pressure : size;
}

// Spacing that runs linearly from a to b along a segment, never below
// kMinDabSpacing: the dab count per unit length integrated over the segment
// parameter up to c.
BV_HOST_DEVICE inline double dabCountOverSegment(double a, double b, double c) {
    const double m = b - a;
    if (m == 0.0) {
        return c / hd::max(kMinDabSpacing, a);
    }
    const double end = a + m * c;
    if (a <= kMinDabSpacing && end <= kMinDabSpacing) {
        return 64.0 * c;
    }
    if (a >= kMinDabSpacing && end >= kMinDabSpacing) {
        return hd::log1p(m * c / a) / m;
    }
    const double tStar = (kMinDabSpacing - a) / m;
    if (m > 0.0) {
        return 64.0 * tStar + hd::log1p(64.0 * m * (c - tStar)) / m;
    }
    return hd::log(kMinDabSpacing / a) / m + 64.0 * (c - tStar);
}

// The inverse: the segment parameter at which dabCountOverSegment reaches n.
BV_HOST_DEVICE inline double segmentParamForDabCount(double a, double b, double n) {
    const double m = b - a;
    if (m == 0.0) {
        return n * hd::max(kMinDabSpacing, a);
    }
    if (a <= kMinDabSpacing) {
        if (m <= 0.0) {
            return n / 64.0;
        }
        const double tStar = (kMinDabSpacing - a) / m;
        if (n <= 64.0 * tStar) {
            return n / 64.0;
        }
        return tStar + hd::expm1(m * (n - 64.0 * tStar)) / (64.0 * m);
    }
    if (m < 0.0) {
        const double nStar = hd::log(kMinDabSpacing / a) / m;
        if (n > nStar) {
            const double tStar = (kMinDabSpacing - a) / m;
            return tStar + (n - nStar) / 64.0;
        }
    }
    return a * hd::expm1(m * n) / m;
}

// How the dabs of a stroke are spaced.
struct DabSpacing {
    double spacing = 1.0;         // 0.25 x size
    bool constant = true;         // every dab one spacing after the last
    bool pressureIsSize = false;  // the pressure target is Size
};

// One segment of a stroke, from one point to the next.
struct DabSegment {
    double x0 = 0.0, y0 = 0.0;  // start point
    double dx = 0.0, dy = 0.0;  // end point minus start point
    double pressure0 = 1.0, pressure1 = 1.0;
    double length = 0.0;  // along the stroke, x scaled by the pixel aspect; not 0
    // The running distance (constant spacing) or dab count (pressure-scaled
    // spacing) at the start and at the end of the segment.
    double before = 0.0, after = 0.0;
};

// Dab indices first to last of a segment, as whole numbers in double; none
// when first > last.
struct DabIndexRange {
    double first;
    double last;
};

struct DabSample {
    double x;
    double y;
    double pressure;
};

// Narrows the parameter range [tmin, tmax] of p + t d to where it lies in
// [lo, hi]; false when nothing is left. A zero d keeps the range when p
// lies inside.
BV_HOST_DEVICE inline bool clipSegmentAxis(double p, double d, double lo, double hi, double& tmin,
                                           double& tmax) {
    if (d != 0.0) {
        double ta = (lo - p) / d;
        double tb = (hi - p) / d;
        if (ta > tb) {
            const double swap = ta;
            ta = tb;
            tb = swap;
        }
        tmin = hd::max(tmin, ta);
        tmax = hd::min(tmax, tb);
        return tmin <= tmax;
    }
    return lo <= p && p <= hi;
}

// A box of pixel centres in layer pixels (closed edges).
struct DabReachBox {
    double minX, minY, maxX, maxY;
};

// Narrows [tmin, tmax] to the part of the segment from which a dab of
// radius r (rx in x) can reach the box; false when none can.
BV_HOST_DEVICE inline bool clipSegmentToReach(const DabSegment& s, const DabReachBox& box,
                                              double rx, double r, double& tmin, double& tmax) {
    return clipSegmentAxis(s.x0, s.dx, box.minX - rx, box.maxX + rx, tmin, tmax) &&
           clipSegmentAxis(s.y0, s.dy, box.minY - r, box.maxY + r, tmin, tmax);
}

// The segment's dab indices whose parameter lies in [tmin, tmax].
BV_HOST_DEVICE inline DabIndexRange segmentDabIndices(const DabSegment& s, const DabSpacing& rule,
                                                      double tmin, double tmax) {
    if (rule.constant) {
        const double sp = rule.spacing;
        return {
            hd::max(hd::ceil((tmin * s.length + s.before) / sp), hd::floor(s.before / sp) + 1.0),
            hd::min(hd::floor((tmax * s.length + s.before) / sp), hd::floor(s.after / sp))};
    }
    const double a = s.pressure0 * rule.spacing, b = s.pressure1 * rule.spacing;
    return {hd::max(hd::ceil(dabCountOverSegment(a, b, tmin) * s.length + s.before),
                    hd::floor(s.before) + 1.0),
            hd::min(hd::floor(dabCountOverSegment(a, b, tmax) * s.length + s.before),
                    hd::floor(s.after))};
}

// Dab k of a segment under constant spacing; pressure 1 when the pressure
// target is Size (the pressure is then already in the spacing's radius).
BV_HOST_DEVICE inline DabSample constantSpacingDab(const DabSegment& s, const DabSpacing& rule,
                                                   double k) {
    const double t = clampUnit((k * rule.spacing - s.before) / s.length);
    const double p =
        rule.pressureIsSize ? 1.0 : clampUnit(s.pressure0 + (s.pressure1 - s.pressure0) * t);
    return {s.x0 + t * s.dx, s.y0 + t * s.dy, p};
}

// Dab k of a segment under pressure-scaled spacing.
BV_HOST_DEVICE inline DabSample scaledSpacingDab(const DabSegment& s, const DabSpacing& rule,
                                                 double k) {
    const double a = s.pressure0 * rule.spacing, b = s.pressure1 * rule.spacing;
    const double t = clampUnit(segmentParamForDabCount(a, b, (k - s.before) / s.length));
    return {s.x0 + t * s.dx, s.y0 + t * s.dy,
            clampUnit(s.pressure0 + (s.pressure1 - s.pressure0) * t)};
}

// The dabs of a segment that may reach a box, given the part [tmin, tmax] of
// the segment that clipSegmentToReach kept: the segment's dabs in that part
// and one more on either side. The clip and the index bounds are rounded, so
// a dab that lies exactly on the edge of the grown box (and reaches a pixel
// there on its rim) can fall just outside the range they give. A dab taken
// in that reaches no pixel has an empty pixel span and stamps nothing.
BV_HOST_DEVICE inline DabIndexRange reachableDabIndices(const DabSegment& s, const DabSpacing& rule,
                                                        double tmin, double tmax) {
    const DabIndexRange part = segmentDabIndices(s, rule, tmin, tmax);
    if (tmin <= 0.0 && tmax >= 1.0) {
        return part;  // the whole segment
    }
    const DabIndexRange all = segmentDabIndices(s, rule, 0.0, 1.0);
    return {hd::max(all.first, part.first - 1.0), hd::min(all.last, part.last + 1.0)};
}

// emit(x, y, pressure) for the segment's dabs first to last of the range, in
// order.
template <class Emit>
BV_HOST_DEVICE inline void forEachDabInRange(const DabSegment& s, const DabSpacing& rule,
                                             const DabIndexRange& range, Emit&& emit) {
    if (rule.constant) {
        for (double k = range.first; k <= range.last; k += 1.0) {
            const DabSample d = constantSpacingDab(s, rule, k);
            emit(d.x, d.y, d.pressure);
        }
    } else {
        for (double k = range.first; k <= range.last; k += 1.0) {
            const DabSample d = scaledSpacingDab(s, rule, k);
            emit(d.x, d.y, d.pressure);
        }
    }
}

// emit(x, y, pressure) for each dab of the segment in [tmin, tmax], in order.
template <class Emit>
BV_HOST_DEVICE inline void forEachSegmentDab(const DabSegment& s, const DabSpacing& rule,
                                             double tmin, double tmax, Emit&& emit) {
    forEachDabInRange(s, rule, segmentDabIndices(s, rule, tmin, tmax), emit);
}

// Whether a stroke whose running distance (constant spacing, unit = spacing)
// or dab count (unit = 1) ends at `total` gets a closing dab at its last
// point: when it does not end on a whole number of units, within 1e-7.
BV_HOST_DEVICE inline bool hasClosingDab(double total, double unit) {
    return total > 0.0 && hd::fmod(total, unit) > unit * 1e-7;
}

// A stroke as the walk reads it: its points and, per point, the running
// distance and (without constant spacing) the running dab count.
struct DabPath {
    const Point* points = nullptr;
    std::uint64_t count = 0;
    const double* cumulativeDistance = nullptr;
    const double* cumulativeDabs = nullptr;
    DabSpacing spacing;
    double size = 0.0;  // the dab radius at pressure 1
    double pixelAspect = 1.0;
};

// Segment h, from point h - 1 to point h.
BV_HOST_DEVICE inline DabSegment pathSegment(const DabPath& path, std::uint64_t h) {
    const Point& p0 = path.points[h - 1];
    const Point& p1 = path.points[h];
    const double* running = path.spacing.constant ? path.cumulativeDistance : path.cumulativeDabs;
    DabSegment s;
    s.x0 = p0.x;
    s.y0 = p0.y;
    s.dx = double(p1.x) - s.x0;
    s.dy = double(p1.y) - s.y0;
    s.pressure0 = p0.pressure;
    s.pressure1 = p1.pressure;
    s.length = path.cumulativeDistance[h] - path.cumulativeDistance[h - 1];
    s.before = running[h - 1];
    s.after = running[h];
    return s;
}

// Whether a segment's bounding box lies wholly outside the box grown by
// (rx, r): none of its dabs of radius r or less can reach it.
BV_HOST_DEVICE inline bool segmentOutOfReach(const Point& p0, const Point& p1,
                                             const DabReachBox& box, double rx, double r) {
    return hd::max(p0.x, p1.x) < box.minX - rx || hd::min(p0.x, p1.x) > box.maxX + rx ||
           hd::max(p0.y, p1.y) < box.minY - r || hd::min(p0.y, p1.y) > box.maxY + r;
}

// The dabs of a stroke in stamping order, without its closing dab:
// emit(x, y, pressure) for the dab at point 0 (unless walkedPoints says an
// earlier walk took it), then for the dabs along every segment from the one
// that ends at point max(walkedPoints, 1); a zero-length segment gives one
// dab at its end when its pressure changes. With a reach box only the dabs
// that can reach it are walked, and at most one more at either end of each
// segment's part that can. poll() is called before every 256th segment
// (an abort check). Dabs of pressure 0 are emitted; they paint nothing.
template <class Emit, class Poll>
BV_HOST_DEVICE inline void walkPathDabs(const DabPath& path, std::uint64_t walkedPoints,
                                        const DabReachBox* reach, Emit&& emit, Poll&& poll) {
    if (path.count == 0) {
        return;
    }
    const Point* pts = path.points;
    if (walkedPoints == 0) {
        emit(double(pts[0].x), double(pts[0].y), double(pts[0].pressure));
    }
    // Pressures are at most 1, so no dab reaches beyond size (size / aspect
    // in x): most segments of a long stroke are rejected by that box alone.
    const double reachR = path.size, reachRx = reachR / path.pixelAspect;
    for (std::uint64_t h = walkedPoints > 1 ? walkedPoints : 1; h < path.count; ++h) {
        if (h % 256 == 0) {
            poll();
        }
        const Point& p0 = pts[h - 1];
        const Point& p1 = pts[h];
        if (path.cumulativeDistance[h] - path.cumulativeDistance[h - 1] == 0.0) {
            if (p1.pressure != p0.pressure) {
                emit(double(p1.x), double(p1.y), double(p1.pressure));
            }
            continue;
        }
        if (reach != nullptr && segmentOutOfReach(p0, p1, *reach, reachRx, reachR)) {
            continue;
        }
        const float pmax = hd::max(p0.pressure, p1.pressure);
        if (pmax == 0.0f) {
            continue;
        }
        const DabSegment s = pathSegment(path, h);
        if (reach == nullptr) {
            forEachSegmentDab(s, path.spacing, 0.0, 1.0, emit);
            continue;
        }
        const double r = dabRadius(path.size, path.spacing.pressureIsSize, double(pmax));
        double tmin = 0.0, tmax = 1.0;
        if (!clipSegmentToReach(s, *reach, r / path.pixelAspect, r, tmin, tmax)) {
            continue;
        }
        forEachDabInRange(s, path.spacing, reachableDabIndices(s, path.spacing, tmin, tmax), emit);
    }
}

// Whether the stroke ends with a closing dab at its last point.
BV_HOST_DEVICE inline bool pathHasClosingDab(const DabPath& path) {
    if (path.count == 0) {
        return false;
    }
    const std::uint64_t last = path.count - 1;
    return path.spacing.constant
               ? hasClosingDab(path.cumulativeDistance[last], path.spacing.spacing)
               : hasClosingDab(path.cumulativeDabs[last], 1.0);
}

}  // namespace brenvallis
