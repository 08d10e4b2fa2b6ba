/*
 * Converts points between window, composition, layer and desktop space. Fixed-point callbacks
 * widen to double, map, and go back through storeFixed(), which refuses results that do not fit.
 * Layer mappings go through apply() with either the given matrix or the inverse that
 * setTransform() caches. The callbacks count a call before they look at an injected error, so
 * refused calls are counted as well. The double mappings at the end use the same transform without
 * rounding, counting or injected errors.
 */
#include "simhost/host/view_mapping.h"

#include <cmath>
#include <limits>

#include "sdk/ae_errors.h"

namespace brenvallis::simhost {
namespace {

constexpr double kFixedOne = 65536.0;

// Adjugate divided by the determinant. A singular matrix, such as a layer scaled by 0, gives all
// zeros; apply() then finds a third component of 0 and refuses every point, so no division by zero
// is needed to signal it.
Matrix3 inverse(const Matrix3& m) {
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    Matrix3 r{};
    if (det == 0.0) {
        return r;
    }
    r[0] = {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det};
    r[1] = {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det};
    r[2] = {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
    return r;
}

// [x y 1] * m, divided by its third component; false behind the viewer.
bool apply(const Matrix3& m, double x, double y, double& ox, double& oy) {
    const double w = x * m[0][2] + y * m[1][2] + m[2][2];
    // Written as a negated comparison so that NaN is refused along with zero, negative and tiny
    // values.
    if (!(w > 1e-9)) {
        return false;
    }
    ox = (x * m[0][0] + y * m[1][0] + m[2][0]) / w;
    oy = (x * m[0][1] + y * m[1][1] + m[2][1]) / w;
    return std::isfinite(ox) && std::isfinite(oy);
}

// Scales and rounds to the nearest step: 1.5 becomes 98304. With a 32-bit A_long, 32768.0 scales
// to 2147483648, one past the maximum, and is refused; so is -32768.0, because the test uses the
// absolute value. The check must come before the cast, which is undefined for a value out of
// range.
bool toFixed(double v, PF_Fixed& out) {
    const double scaled = std::round(v * kFixedOne);
    if (!std::isfinite(scaled) || std::fabs(scaled) > std::numeric_limits<A_long>::max()) {
        return false;
    }
    out = static_cast<PF_Fixed>(scaled);
    return true;
}

PF_Err storeFixed(double x, double y, PF_FixedPoint& pt) {
    // Both coordinates are converted into a local first, so a failure in y does not leave pt half
    // changed.
    PF_FixedPoint r{};
    if (!toFixed(x, r.x) || !toFixed(y, r.y)) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    pt = r;
    return PF_Err_NONE;
}

double fromFixed(PF_Fixed v) {
    return static_cast<double>(v) / kFixedOne;
}

}  // namespace

ViewTransform ViewTransform::affine(double zoom, double panX, double panY, double layerX,
                                    double layerY, double layerScale, double degrees) {
    ViewTransform t;
    t.zoom = zoom;
    t.panX = panX;
    t.panY = panY;
    // Layer to composition: scale, turn, then move; the mapping keeps its inverse.
    const double rad = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(rad) * layerScale, s = std::sin(rad) * layerScale;
    // Row vectors put the move in the last row. With scale 2, no turn and the layer at (100, 50),
    // layer point (10, 10) lands on composition point (120, 70).
    const Matrix3 layerToComp{{{c, s, 0}, {-s, c, 0}, {layerX, layerY, 1}}};
    t.compToLayer = inverse(layerToComp);
    return t;
}

ViewTransform ViewTransform::perspective(double zoom, double panX, double panY, double tilt) {
    ViewTransform t;
    t.zoom = zoom;
    t.panX = panX;
    t.panY = panY;
    // The third component becomes 1 + tilt * y. With tilt 0.001, layer y 1000 is divided by 2 and
    // lands on composition y 500; composition y 1000 is the horizon, where the inverse has no
    // layer point.
    const Matrix3 layerToComp{{{1, 0, 0}, {0, 1, tilt}, {0, 0, 1}}};
    t.compToLayer = inverse(layerToComp);
    return t;
}

bool ViewTransform::isAffine() const {
    return compToLayer[0][2] == 0.0 && compToLayer[1][2] == 0.0 && compToLayer[2][2] == 1.0;
}

void ViewMapping::setTransform(const ViewTransform& t) {
    t_ = t;
    // Must follow every change of t_, or the two layer directions would disagree.
    layerToComp_ = inverse(t.compToLayer);
}

PF_Err ViewMapping::frameToSource(PF_FixedPoint& pt) {
    ++calls_.frameToSource;
    if (error_ != 0) {
        return error_;
    }
    // With zoom 2 and panX 100, frame x 300 gives source x 100. A zoom of 0 gives infinity or NaN,
    // which storeFixed() turns into an error.
    return storeFixed((fromFixed(pt.x) - t_.panX) / t_.zoom, (fromFixed(pt.y) - t_.panY) / t_.zoom,
                      pt);
}

PF_Err ViewMapping::sourceToFrame(PF_FixedPoint& pt) {
    ++calls_.sourceToFrame;
    if (error_ != 0) {
        return error_;
    }
    return storeFixed(fromFixed(pt.x) * t_.zoom + t_.panX, fromFixed(pt.y) * t_.zoom + t_.panY, pt);
}

PF_Err ViewMapping::compToLayer(PF_FixedPoint& pt) {
    ++calls_.compToLayer;
    double x = 0, y = 0;
    if (error_ != 0) {
        return error_;
    }
    if (!exists_ || !apply(t_.compToLayer, fromFixed(pt.x), fromFixed(pt.y), x, y)) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return storeFixed(x, y, pt);
}

PF_Err ViewMapping::layerToComp(PF_FixedPoint& pt) {
    ++calls_.layerToComp;
    double x = 0, y = 0;
    if (error_ != 0) {
        return error_;
    }
    if (!exists_ || !apply(layerToComp_, fromFixed(pt.x), fromFixed(pt.y), x, y)) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return storeFixed(x, y, pt);
}

PF_Err ViewMapping::compToLayerXform(A_long* exists, PF_FloatMatrix* m) {
    ++calls_.xform;
    if (error_ != 0) {
        return error_;
    }
    if (exists == nullptr || m == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *exists = exists_ ? 1 : 0;
    // The matrix is written even when exists is 0, and the call still succeeds, so a caller has to
    // look at exists.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m->mat[r][c] = t_.compToLayer[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        }
    }
    return PF_Err_NONE;
}

PF_Err ViewMapping::localToGlobal(const PF_Point& local, PF_Point& global) {
    ++calls_.localToGlobal;
    double dx = 0, dy = 0;
    windowToDesktop(local.h, local.v, dx, dy);
    // Rounds halves away from zero: at desktop origin 200 and scale 1.5, local 5 gives 207.5 and
    // so 208.
    global.h = static_cast<A_long>(std::lround(dx));
    global.v = static_cast<A_long>(std::lround(dy));
    return PF_Err_NONE;
}

bool ViewMapping::windowToLayer(double x, double y, double& lx, double& ly) const {
    return exists_ &&
           apply(t_.compToLayer, (x - t_.panX) / t_.zoom, (y - t_.panY) / t_.zoom, lx, ly);
}

bool ViewMapping::layerToWindow(double lx, double ly, double& x, double& y) const {
    double cx = 0, cy = 0;
    if (!exists_ || !apply(layerToComp_, lx, ly, cx, cy)) {
        return false;
    }
    x = cx * t_.zoom + t_.panX;
    y = cy * t_.zoom + t_.panY;
    return true;
}

void ViewMapping::windowToDesktop(double x, double y, double& dx, double& dy) const {
    dx = t_.desktopX + x * t_.desktopScale;
    dy = t_.desktopY + y * t_.desktopScale;
}

}  // namespace brenvallis::simhost
