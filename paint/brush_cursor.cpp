/*
 * Builds one path in window coordinates, the brush ellipse plus any size-drag marks, and strokes
 * it with the host's overlay theme. drawBrushCursor() takes the ellipse from the stroke in
 * progress or the current parameters, then addOutline() maps its points. Nine probe points are
 * mapped first: if one affine map explains them, it places the whole outline, otherwise each point
 * goes through layerToView(). An outline point that does not map ends the draw with the event left
 * unhandled, while host errors throw.
 */
#include "paint/brush_cursor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/host_error.h"
#include "host/params.h"
#include "host/scoped_suite.h"
#include "paint/comp_drawbot_object.h"
#include "paint/comp_paint_session.h"
#include "paint/pixel_aspect_ratio.h"
#include "paint/view_mapping.h"
#include "panel/unit_circle.h"
#include "sdk/ae_suites.h"

namespace brenvallis {
namespace {

using ae::ScopedSuite;
using ae::throwIfHostError;

// The host's 16.16 resolution: v rounded to the nearest 1/65536, halves
// away from zero.
double quantise(double v) {
    // For example 0.3 becomes 19661 / 65536, about 0.300003.
    return std::round(v * 65536.0) / 65536.0;
}

// The ellipse in layer pixels: half-width radius / aspect, half-height radius.
struct CursorEllipse {
    float cx = 0.0f, cy = 0.0f;
    float radius = 0.0f;
    // Divides the half-width only: radius 10 with aspect 2 is 5 wide and 10 high from the centre.
    float aspect = 1.0f;
};

// The stroke being painted sets the radius (scaled by the pen while
// pressure drives its size) and the aspect; otherwise the brush of the moment.
CursorEllipse cursorEllipse(const PF_InData* in, PF_ParamDef* params[], CompPaintSession& s) {
    CursorEllipse e{s.cursorPoint.x, s.cursorPoint.y};
    // The empty check guards back().
    if (s.painting && !s.working.empty()) {
        const Stroke& stroke = s.working.back();
        const float m =
            stroke.pressureTarget == PressureTarget::Size ? s.cursorPoint.pressure : 1.0f;
        e.radius = stroke.size * m;
        e.aspect = stroke.pixelAspect;
    } else {
        // The parameter is a diameter, so 30 gives a radius of 15; stroke.size above is used as a
        // radius as it stands.
        e.radius = static_cast<float>(params[ae::kParamBrushSize]->u.fs_d.value * 0.5);
        e.aspect = pixelAspectRatio(in);
    }
    return e;
}

// The affine map of the view around the cursor when the host maps the
// nine probe points and they agree with one.
std::optional<CursorAffineMap> probeCursorView(const PF_InData* in, const PF_EventExtra* event,
                                               const CursorEllipse& e) {
    // All nine probes would fall on one point and could fit no map, so the host calls are skipped.
    if (e.radius == 0.0f) {
        return std::nullopt;
    }
    const std::array<Point, 9> layer = cursorProbePoints(e.cx, e.cy, e.radius / e.aspect, e.radius);
    std::array<DRAWBOT_PointF32, 9> window{};
    for (std::size_t i = 0; i < layer.size(); ++i) {
        if (!layerToView(in, event, layer[i], window[i].x, window[i].y)) {
            // Not yet a failure of the cursor: addOutline() then tries its own points one by one.
            return std::nullopt;
        }
    }
    return fitCursorAffineMap(layer, window);
}

// The 64-point outline into the path; false when a point does not map.
bool addOutline(const PF_InData* in, const PF_EventExtra* event, const DRAWBOT_PathSuite1& paths,
                DRAWBOT_PathRef path, const CursorEllipse& e) {
    // A fit costs nine host mappings in place of one for each of the 64 outline points.
    const std::optional<CursorAffineMap> affine = probeCursorView(in, event, e);
    const auto& circle = unitCircle<kCursorOutlinePoints>();
    for (int j = 0; j < kCursorOutlinePoints; ++j) {
        const float x = circle[j].x * e.radius / e.aspect + e.cx;
        const float y = circle[j].y * e.radius + e.cy;
        DRAWBOT_PointF32 w{};
        if (affine) {
            w = affine->map(x, y);
        } else if (!layerToView(in, event, Point{x, y, 1.0f}, w.x, w.y)) {
            return false;
        }
        throwIfHostError(j == 0 ? paths.MoveTo(path, w.x, w.y) : paths.LineTo(path, w.x, w.y));
    }
    // Joins the last point to the first, which the loop does not repeat.
    throwIfHostError(paths.Close(path));
    return true;
}

// The line from the size drag's start to the pointer, and a cross at the
// start; left out when either point does not map.
void addSizeDragMarks(const PF_InData* in, const PF_EventExtra* event,
                      const DRAWBOT_PathSuite1& paths, DRAWBOT_PathRef path,
                      const CompPaintSession& s) {
    DRAWBOT_PointF32 start{}, pointer{};
    // Both points are mapped before the path is touched, so a failure leaves the outline whole and
    // without marks.
    if (!layerToView(in, event, s.sizeDragStart, start.x, start.y) ||
        !layerToView(in, event, s.sizeDragPoint, pointer.x, pointer.y)) {
        return;
    }
    // Added after mapping, in window pixels, so the cross stays 8 pixels across at any zoom.
    const float arm = kCursorCrossArm;
    // Each MoveTo starts a separate subpath, so the marks are not joined to the closed outline or
    // to each other.
    throwIfHostError(paths.MoveTo(path, start.x, start.y));
    throwIfHostError(paths.LineTo(path, pointer.x, pointer.y));
    throwIfHostError(paths.MoveTo(path, start.x - arm, start.y));
    throwIfHostError(paths.LineTo(path, start.x + arm, start.y));
    throwIfHostError(paths.MoveTo(path, start.x, start.y - arm));
    throwIfHostError(paths.LineTo(path, start.x, start.y + arm));
}

}  // namespace

// The order is a contract with fitCursorAffineMap(): it takes entry 0 as the centre, 1 as the step
// along x and 2 as the step along y, and uses the rest as checks.
std::array<Point, 9> cursorProbePoints(float cx, float cy, float halfWidth, float halfHeight) {
    const float right = cx + halfWidth, left = cx - halfWidth;
    const float below = cy + halfHeight, above = cy - halfHeight;
    return {Point{cx, cy, 1},       Point{right, cy, 1},   Point{cx, below, 1},
            Point{left, cy, 1},     Point{cx, above, 1},   Point{right, below, 1},
            Point{right, above, 1}, Point{left, below, 1}, Point{left, above, 1}};
}

// Works on offsets from the centre in double and narrows only the result. With x0 = 100, v0x = 50,
// a = 2 and b = 0, x = 103 lands at 56.
DRAWBOT_PointF32 CursorAffineMap::map(float x, float y) const {
    const double dx = quantise(x) - x0;
    const double dy = quantise(y) - y0;
    return {static_cast<float>(dx * a + v0x + dy * b), static_cast<float>(dx * c + v0y + dy * d)};
}

std::optional<CursorAffineMap> fitCursorAffineMap(const std::array<Point, 9>& layer,
                                                  const std::array<DRAWBOT_PointF32, 9>& window) {
    CursorAffineMap m;
    m.x0 = quantise(layer[0].x);
    m.y0 = quantise(layer[0].y);
    // The steps are taken between quantised points, the same grid map() uses, rather than from the
    // nominal half-width.
    const double hx = quantise(layer[1].x) - m.x0;
    const double hy = quantise(layer[2].y) - m.y0;
    // A half-width or half-height too small for the grid rounds to no step, and the divisions
    // below would have a zero divisor.
    if (hx == 0.0 || hy == 0.0) {
        return std::nullopt;
    }
    m.v0x = window[0].x;
    m.v0y = window[0].y;
    // a and c are the window's change in x and y for one layer pixel along x; b and d are the same
    // along y.
    m.a = (static_cast<double>(window[1].x) - m.v0x) / hx;
    m.c = (static_cast<double>(window[1].y) - m.v0y) / hx;
    m.b = (static_cast<double>(window[2].x) - m.v0x) / hy;
    m.d = (static_cast<double>(window[2].y) - m.v0y) / hy;
    if (!std::isfinite(m.a) || !std::isfinite(m.b) || !std::isfinite(m.c) || !std::isfinite(m.d)) {
        return std::nullopt;
    }
    // The 16.16 rounding of the host's answers, scaled by the map, plus the
    // float rounding of window points far from the origin.
    const double slack =
        (std::abs(m.a) + 4.0 + std::abs(m.b) + std::abs(m.c) + std::abs(m.d)) / 65536.0;
    // The first three points define the map, so only the other six can show that the view bends.
    for (std::size_t i = 3; i < layer.size(); ++i) {
        const DRAWBOT_PointF32 p = m.map(layer[i].x, layer[i].y);
        const double wx = window[i].x, wy = window[i].y;
        // With a = d = 2, b = c = 0 and a window coordinate of 1000, slack is 8 / 65536, about
        // 0.00012, and the second term about 0.00048, so roughly 0.0006 pixels are allowed.
        const double tol = slack + std::max({1.0, std::abs(wx), std::abs(wy)}) / 2097152.0;
        // Written as a negated "within" test so that a NaN from the host also rejects the fit.
        if (!(std::abs(p.x - wx) <= tol && std::abs(p.y - wy) <= tol)) {
            return std::nullopt;
        }
    }
    return m;
}

void drawBrushCursor(const PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                     CompPaintSession& session) {
    // Tested before any suite is acquired, so a hidden cursor never throws for a missing one.
    if (!session.cursorVisible || (event->evt_in_flags & PF_EI_DONT_DRAW) != 0) {
        return;
    }
    const ScopedSuite<PF_EffectCustomUISuite2> ui(in, kPFEffectCustomUISuite,
                                                  kPFEffectCustomUISuiteVersion2);
    const ScopedSuite<DRAWBOT_DrawbotSuite1> draw(in, kDRAWBOT_DrawSuite,
                                                  kDRAWBOT_DrawSuite_Version1);
    const ScopedSuite<DRAWBOT_SupplierSuite1> supplier(in, kDRAWBOT_SupplierSuite,
                                                       kDRAWBOT_SupplierSuite_Version1);
    const ScopedSuite<DRAWBOT_PathSuite1> paths(in, kDRAWBOT_PathSuite,
                                                kDRAWBOT_PathSuite_Version1);
    const ScopedSuite<PF_EffectCustomUIOverlayThemeSuite1> theme(
        in, kPFEffectCustomUIOverlayThemeSuite, kPFEffectCustomUIOverlayThemeSuiteVersion1);
    DRAWBOT_DrawRef ref = nullptr;
    throwIfHostError(ui->PF_GetDrawingReference(event->contextH, &ref));
    if (ref == nullptr) {
        return;
    }
    DRAWBOT_SupplierRef supplierRef = nullptr;
    throwIfHostError(draw->GetSupplier(ref, &supplierRef));
    // Declared after the suites, so it is destroyed before they are released, also when a call
    // below throws.
    CompDrawbotObject path(*supplier);
    path.newPath(supplierRef);
    if (!addOutline(in, event, *paths, path.get(), cursorEllipse(in, params, session))) {
        return;
    }
    // The marks go into the same path, so a single stroke draws them with the outline.
    if (session.sizeDrag) {
        addSizeDragMarks(in, event, *paths, path.get(), session);
    }
    throwIfHostError(theme->PF_StrokePath(ref, path.get(), 1));
    // Set only once the stroke succeeded, and with |= to keep flags already on the event.
    event->evt_out_flags |= PF_EO_HANDLED_EVENT;
    path.release();
}

}  // namespace brenvallis
