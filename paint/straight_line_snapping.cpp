/*
 * Holds a freehand stroke on a straight on-screen line through the anchor, at a multiple of 45
 * degrees. inputPath keeps the raw pointer points and the stroke holds their projections at the
 * same indices, so the line can be redone from raw data. snapStraightLine tries the probe's affine
 * matrix first, then maps point by point through the host, and last restores the raw path with a
 * notice. The cached matrix, direction and projectedCount let the affine route handle just the new
 * points while the view and direction hold.
 */
#include "paint/straight_line_snapping.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "paint/comp_paint_session.h"
#include "paint/comp_view_refresh.h"
#include "paint/view_mapping.h"
#include "paint/viewer_transform_probe.h"

namespace brenvallis {
namespace {

constexpr double kDiagonal = 0.7071067811865476;
constexpr double kMinDeterminant = 1e-12;
// A view matrix within this relative distance of the cached one is the same
// view: the probe's layer points wobble with the host's 16.16 rounding.
constexpr double kMatrixTolerance = 1e-5;

// Entries below 1 in size are compared with an absolute 1e-5, larger ones relatively: 4 and
// 4.00003 match, since the limit there is 4e-5.
bool nearlyEqual(double a, double b) {
    return std::abs(a - b) <= kMatrixTolerance * std::max({1.0, std::abs(a), std::abs(b)});
}

// The layer-per-view matrix around the event point from the probe's
// corners; false when it is singular.
bool layerPerViewFromProbe(const ViewerTransformProbe& probe, LayerPerView& m) {
    // The entries are layer x per view x and per view y, then layer y likewise; corners 20 layer
    // pixels apart over a step of 10 give 2. A zero step makes the determinant non-finite, so it
    // is refused here before viewDelta would divide by it.
    const double step = probe.step;
    m = {(static_cast<double>(probe.cornerX.x) - probe.corner0.x) / step,
         (static_cast<double>(probe.cornerY.x) - probe.corner0.x) / step,
         (static_cast<double>(probe.cornerX.y) - probe.corner0.y) / step,
         (static_cast<double>(probe.cornerY.y) - probe.corner0.y) / step};
    const double det = m[0] * m[3] - m[1] * m[2];
    return std::isfinite(det) && std::abs(det) >= kMinDeterminant;
}

// Caches the view's matrix unless it is the cached one; true when it changed.
bool cacheLayerPerView(StraightLineState& st, const LayerPerView& m) {
    // An almost equal matrix leaves the cached one in place, so earlier and new points share
    // exactly the same map. Comparing with the stored matrix, not the last probe, lets slow drift
    // add up until it counts as a change.
    if (st.matrixValid) {
        bool same = true;
        for (int i = 0; i < 4; ++i) {
            same = same && nearlyEqual(m[i], st.layerPerView[i]);
        }
        if (same) {
            return false;
        }
    }
    std::copy(m.begin(), m.end(), st.layerPerView);
    st.matrixValid = true;
    return true;
}

// Moves point i of the stroke; a moved point has the next write encode the
// stroke again from there.
void placePoint(CompPaintSession& s, PointVector& points, std::uint64_t i, float x, float y) {
    Point& p = points[i];
    if (p.x == x && p.y == y) {
        return;
    }
    p.x = x;
    p.y = y;
    s.dirty = true;
    s.committedPointCount = std::min(s.committedPointCount, i);
}

// Snapping through the probe's affine map.
void snapAffine(CompPaintSession& s, const LayerPerView& probed) {
    StraightLineState& st = s.straight;
    const bool matrixChanged = cacheLayerPerView(st, probed);
    const LayerPerView m{st.layerPerView[0], st.layerPerView[1], st.layerPerView[2],
                         st.layerPerView[3]};
    const Point anchor = st.anchor;
    const std::uint64_t n = s.inputPath.size();
    const Point& last = s.inputPath.back();
    const auto [vx, vy] = viewDelta(m, double{last.x} - anchor.x, double{last.y} - anchor.y);
    const std::int32_t dir = snappedDirection(vx, vy, st.direction);
    // With the same matrix and direction, points below projectedCount already lie on the line. A
    // change of either moves the whole line, so projection restarts just after the anchor.
    std::uint64_t first = st.anchorIndex + 1;
    if (!matrixChanged && dir == st.direction) {
        first = std::max(first, st.projectedCount);
    }
    const auto [ux, uy] = directionUnit(dir);
    // The line's direction in layer pixels per window pixel along it.
    const double lx = m[0] * ux + m[1] * uy;
    const double ly = m[2] * ux + m[3] * uy;
    Stroke& stroke = s.activeStroke();
    if (first < n) {
        PointVector& points = stroke.points.mutablePoints(false);
        for (std::uint64_t i = first; i < n; ++i) {
            const Point& p = s.inputPath[i];
            const auto [px, py] = viewDelta(m, double{p.x} - anchor.x, double{p.y} - anchor.y);
            // With m = {2, 0, 0, 2}, anchor (100, 100) and direction 0, input (120, 102) has the
            // view delta (10, 1), so t is 10 and the point lands at (120, 100).
            const double t = px * ux + py * uy;
            placePoint(s, points, i, static_cast<float>(anchor.x + t * lx),
                       static_cast<float>(anchor.y + t * ly));
        }
    }
    st.direction = dir;
    st.projectedCount = n;
    s.cursorPoint = stroke.points[stroke.points.size() - 1];
}

}  // namespace

// Opposite ways share one line, hence the modulo 4: (10, -9) rounds to -1 and becomes 3, (-10, 0)
// rounds to 4 and becomes 0. Too close to the anchor the stored direction stays, or 0 when none is
// set.
std::int32_t snappedDirection(double vx, double vy, std::int32_t stored) {
    if (vx * vx + vy * vy >= kSnapDirectionMinDistance2) {
        const double k = std::round(std::atan2(vy, vx) * 4.0 / std::numbers::pi);
        const std::int32_t d = static_cast<std::int32_t>(k) % 4;
        return d < 0 ? d + 4 : d;
    }
    return stored < 0 ? 0 : stored;
}

// Unit length makes the callers' dot product a distance in window pixels, whose sign covers the
// opposite way along the line.
std::array<double, 2> directionUnit(std::int32_t direction) {
    switch (direction) {
        case 1:
            return {kDiagonal, kDiagonal};
        case 2:
            return {0.0, 1.0};
        case 3:
            return {kDiagonal, -kDiagonal};
        default:
            return {1.0, 0.0};
    }
}

// Applies the inverse matrix, taking a layer offset to window pixels: {2, 0, 0, 4} turns (8, 8)
// into (4, 2). The determinant must not be 0.
std::array<double, 2> viewDelta(const LayerPerView& m, double dx, double dy) {
    const double det = m[0] * m[3] - m[1] * m[2];
    return {(m[3] * dx - m[1] * dy) / det, (m[0] * dy - m[2] * dx) / det};
}

void snapStraightLine(const PF_InData* in, PF_EventExtra* event, CompPaintSession& session,
                      const ViewerTransformProbe& probe) {
    if (!session.straight.active || session.inputPath.empty()) {
        return;
    }
    LayerPerView m{};
    if (probe.valid && probe.layerMapAffine && layerPerViewFromProbe(probe, m)) {
        snapAffine(session, m);
        return;
    }
    if (!snapStraightLineViaHost(in, event, session)) {
        keepFullInputPath(event, session);
    }
}

bool snapStraightLineViaHost(const PF_InData* in, PF_EventExtra* event, CompPaintSession& s) {
    StraightLineState& st = s.straight;
    if (s.inputPath.empty()) {
        return true;
    }
    float ax = 0, ay = 0, px = 0, py = 0;
    if (!layerToView(in, event, st.anchor, ax, ay) ||
        !layerToView(in, event, s.inputPath.back(), px, py)) {
        return false;
    }
    const std::int32_t dir = snappedDirection(double{px} - ax, double{py} - ay, st.direction);
    const auto [ux, uy] = directionUnit(dir);
    const std::uint64_t n = s.inputPath.size();
    const std::uint64_t first = st.anchorIndex + 1;
    // Results are collected first, so a mapping that fails halfway returns false with the stroke
    // and the snapping state untouched.
    std::vector<Point> snapped;
    snapped.reserve(first < n ? n - first : 0);
    for (std::uint64_t i = first; i < n; ++i) {
        float qx = 0, qy = 0;
        if (!layerToView(in, event, s.inputPath[i], qx, qy)) {
            return false;
        }
        const double t = (double{qx} - ax) * ux + (double{qy} - ay) * uy;
        Point layer;
        if (!viewToLayer(in, event, ax + t * ux, ay + t * uy, layer, false)) {
            return false;
        }
        snapped.push_back(layer);
    }
    Stroke& stroke = s.activeStroke();
    if (!snapped.empty()) {
        PointVector& points = stroke.points.mutablePoints(false);
        for (std::uint64_t i = first; i < n; ++i) {
            placePoint(s, points, i, snapped[i - first].x, snapped[i - first].y);
        }
    }
    // No cached matrix describes this projection, so the next affine call must see a change and
    // project again from the anchor.
    st.matrixValid = false;
    st.direction = dir;
    st.projectedCount = n;
    s.cursorPoint = stroke.points[stroke.points.size() - 1];
    return true;
}

void keepFullInputPath(PF_EventExtra* event, CompPaintSession& s) {
    StraightLineState& st = s.straight;
    Stroke& stroke = s.activeStroke();
    const std::uint64_t n = s.inputPath.size();
    if (st.anchorIndex + 1 < n) {
        PointVector& points = stroke.points.mutablePoints(false);
        for (std::uint64_t i = st.anchorIndex + 1; i < n; ++i) {
            placePoint(s, points, i, s.inputPath[i].x, s.inputPath[i].y);
        }
    }
    // The stroke holds raw points again. Clearing matrixValid makes the next affine call start
    // after the anchor and ignore projectedCount, which is not reset here.
    st.matrixValid = false;
    st.direction = -1;
    if (!stroke.points.empty()) {
        s.cursorPoint = stroke.points[stroke.points.size() - 1];
    }
    showInfoNotice(event, "Brenvallis: straight-line snapping unavailable",
                   "The host could not map this viewer transform; the complete input path is "
                   "retained.");
}

}  // namespace brenvallis
