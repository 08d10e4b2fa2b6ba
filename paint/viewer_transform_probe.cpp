/*
 * Measures, around one event point, how window pixels relate to desktop pixels and to layer
 * pixels, and uses the result to carry desktop points onto the layer. The probe converts the event
 * point and its neighbours through the host once; desktopToLayer then inverts the desktop matrix
 * and either interpolates between the stored layer points or asks the host again for that one
 * point. LazyViewerProbe puts off the host calls until the first get and keeps the result.
 */
#include "paint/viewer_transform_probe.h"

#include <cmath>

#include "host/scoped_suite.h"
#include "paint/view_mapping.h"
#include "sdk/ae_suites.h"

namespace brenvallis {
namespace {

constexpr double kMappableLimit = 32767.0;

// The host converts whole pixels only, so 10.6 is sent as 11. The outputs are written only on
// success.
bool toDesktop(const PFAppSuite6& app, double x, double y, double& dx, double& dy) {
    const PF_Point local{static_cast<A_long>(std::lround(x)), static_cast<A_long>(std::lround(y))};
    PF_Point global{};
    if (app.PF_ConvertLocalToGlobal(&local, &global) != PF_Err_NONE) {
        return false;
    }
    dx = global.h;
    dy = global.v;
    return true;
}

// The window-to-desktop matrix from the point and its neighbours a step
// right, a step down and diagonally; usable when the four points form a
// parallelogram (within a pixel) of non-zero area.
void probeDesktop(ViewerTransformProbe& probe, const PFAppSuite6& app) {
    const double x = probe.localX, y = probe.localY, s = probe.step;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0, x4 = 0, y4 = 0;
    if (app.PF_ConvertLocalToGlobal == nullptr || !toDesktop(app, x, y, x1, y1) ||
        !toDesktop(app, x + s, y, x2, y2) || !toDesktop(app, x, y + s, x3, y3) ||
        !toDesktop(app, x + s, y + s, x4, y4)) {
        return;
    }
    // Reached only when all four conversions succeeded; otherwise valid keeps its false from the
    // reset.
    probe.desktopX0 = x1;
    probe.desktopY0 = y1;
    probe.m00 = (x2 - x1) / s;
    probe.m01 = (x3 - x1) / s;
    probe.m10 = (y2 - y1) / s;
    probe.m11 = (y3 - y1) / s;
    probe.det = probe.m00 * probe.m11 - probe.m01 * probe.m10;
    probe.valid = std::isfinite(probe.det) && std::fabs(probe.det) >= 1e-8 &&
                  std::fabs(x4 - x3 - x2 + x1) <= 1.0 && std::fabs(y4 - y3 - y2 + y1) <= 1.0;
}

void probeLayer(ViewerTransformProbe& probe) {
    const double x = probe.localX, y = probe.localY, s = probe.step;
    Point diagonal;
    // Stays false when a neighbour does not map, so desktopToLayer falls back to the host for each
    // point.
    probe.layerMapAffine = false;
    if (!viewToLayer(probe.in, probe.event, x + s, y, probe.cornerX, false) ||
        !viewToLayer(probe.in, probe.event, x, y + s, probe.cornerY, false) ||
        !viewToLayer(probe.in, probe.event, x + s, y + s, diagonal, false)) {
        return;
    }
    // An affine map gives the diagonal as cornerX + cornerY - corner0, so what remains here is its
    // bend, in layer pixels.
    const float ex = diagonal.x - probe.cornerX.x - probe.cornerY.x + probe.corner0.x;
    const float ey = diagonal.y - probe.cornerX.y - probe.cornerY.y + probe.corner0.y;
    probe.layerMapAffine = std::hypot(ex, ey) < 0.001f;
}

}  // namespace

void probeScreenToLayerTransform(ViewerTransformProbe& probe, const PF_InData* in,
                                 const PF_EventExtra* event, double x, double y, const Point& p0) {
    probe = ViewerTransformProbe{};
    probe.in = in;
    probe.event = event;
    probe.localX = x;
    probe.localY = y;
    probe.corner0 = p0;
    // Stepping backwards near the upper limit keeps the neighbours mappable: from 32,750 a step of
    // 64 would reach 32,814, while -64 gives 32,686.
    probe.step = x > 32500.0 || y > 32500.0 ? -64.0 : 64.0;
    const ae::ScopedSuite<PFAppSuite6> app(in, kPFAppSuite, kPFAppSuiteVersion6);
    probeDesktop(probe, *app);
    probeLayer(probe);
}

const ViewerTransformProbe& LazyViewerProbe::get() {
    if (!built_) {
        // Set before probing, so a probe that throws is not run again; later calls get it in its
        // invalid state.
        built_ = true;
        probeScreenToLayerTransform(probe_, in_, event_, x_, y_, layerPoint_);
    }
    return probe_;
}

bool ViewerTransformProbe::desktopToLayer(double dx, double dy, Point& out) const {
    if (!valid || !std::isfinite(dx) || !std::isfinite(dy)) {
        return false;
    }
    const double ox = dx - desktopX0, oy = dy - desktopY0;
    // Solves the 2x2 matrix for the window offset (u, v). With m00 = m11 = 2 and no skew, det is 4
    // and a desktop offset of 10 gives u = 10 * 2 / 4 = 5.
    const double u = (ox * m11 - oy * m01) / det;
    const double v = (oy * m00 - ox * m10) / det;
    if (!layerMapAffine) {
        return viewToLayer(in, event, localX + u, localY + v, out, false);
    }
    // Dividing by step also holds for a negative step, as the corner differences then change sign
    // too.
    const double x =
        corner0.x + (cornerX.x - corner0.x) * u / step + (cornerY.x - corner0.x) * v / step;
    const double y =
        corner0.y + (cornerX.y - corner0.y) * u / step + (cornerY.y - corner0.y) * v / step;
    out = Point{static_cast<float>(x), static_cast<float>(y), 1.0f};
    return std::isfinite(out.x) && std::isfinite(out.y) && std::fabs(out.x) < kMappableLimit &&
           std::fabs(out.y) < kMappableLimit;
}

}  // namespace brenvallis
