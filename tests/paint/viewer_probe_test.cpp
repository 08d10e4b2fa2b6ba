// The viewer probe against the simulated host's views: the window-to-desktop
// matrix from the app suite's conversions, whether the layer mapping is
// affine around the point, and desktop points mapped back to the layer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "host/host_error.h"
#include "paint/view_mapping.h"
#include "paint/viewer_transform_probe.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/event_host.h"
#include "simhost/host/param_set.h"
#include "simhost/host/sim_clock.h"
#include "simhost/host/sim_host.h"

namespace brenvallis {
namespace {

// Runs the test's body inside an event, where the host's conversions know
// the event's viewer.
std::function<void(PF_InData*, PF_EventExtra*)> gInsideEvent;

// Registers for Composition events during parameter setup and hands clicks to gInsideEvent. Other
// commands and events return no error without touching it, and the test for an empty function
// keeps a click outside a test body from throwing std::bad_function_call.
PF_Err PF_API_CALL probeMain(PF_Cmd cmd, PF_InData* in, PF_OutData*, PF_ParamDef*[], PF_LayerDef*,
                             void* extra) {
    if (cmd == PF_Cmd_PARAMS_SETUP) {
        PF_CustomUIInfo ui{};
        ui.events = PF_CustomEFlag_COMP;  // events reach the Composition viewer only so
        return in->inter.register_ui(in->effect_ref, &ui);
    }
    auto* e = static_cast<PF_EventExtra*>(extra);
    if (cmd == PF_Cmd_EVENT && e->e_type == PF_Event_DO_CLICK && gInsideEvent) {
        gInsideEvent(in, e);
    }
    return PF_Err_NONE;
}

// One view with the click made in it. step and affine are the results expected of the probe; the
// sign of step matters, as the case near the window's limit expects -64 where the others expect
// 64.
struct ProbeCase {
    const char* name;
    simhost::ViewTransform view;
    double x, y;  // the event's window point
    double step;
    bool affine;
};

simhost::ViewTransform scaledDesktop(double scale) {
    simhost::ViewTransform v = simhost::ViewTransform::affine(2.0, 10, 20, 5, 5, 1.0, 30.0);
    v.desktopScale = scale;
    return v;
}

// The checks run inside the click handler, because the conversions need the in data and event that
// the host passes there. Each case opens its own viewer, sends one click and closes it again.
TEST(ViewerProbeTest, ProbeMapsDesktopPointsAsTheViewDoes) {
    const ProbeCase cases[] = {
        {"identity", simhost::ViewTransform{}, 40, 30, 64, true},
        {"zoomed and turned, desktop at 1.5", scaledDesktop(1.5), 40, 30, 64, true},
        {"perspective", simhost::ViewTransform::perspective(1.0, 0, 0, 0.002), 40, 80, 64, false},
        {"near the window's limit", simhost::ViewTransform::affine(8.0, 0, 0), 32600, 40, -64,
         true},
    };
    simhost::SimHost host(&probeMain, nullptr);
    simhost::ParamSet params(host);
    ASSERT_EQ(params.setup(), PF_Err_NONE);
    simhost::SimClock clock;
    simhost::EventHost events(host, params, clock);
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = events.openComp(c.view);
        simhost::ViewMapping& view = events.view(id);
        bool ran = false;
        gInsideEvent = [&](PF_InData* in, PF_EventExtra* e) {
            // Without this flag a click that never reached the handler would pass, since none of
            // the expectations below would run.
            ran = true;
            Point p0;
            ASSERT_TRUE(viewToLayer(in, e, c.x, c.y, p0, true));
            ViewerTransformProbe probe;
            probeScreenToLayerTransform(probe, in, e, c.x, c.y, p0);
            EXPECT_TRUE(probe.valid);
            EXPECT_EQ(probe.step, c.step);
            EXPECT_EQ(probe.layerMapAffine, c.affine);
            // An error of one desktop pixel across a step of 64 shifts a matrix entry by 1/64,
            // hence the tolerance. m01 stays near 0 even for the turned view, because the turn
            // lies between layer and window, not between window and desktop.
            EXPECT_NEAR(probe.m00, c.view.desktopScale, 1.0 / 64);
            EXPECT_NEAR(probe.m01, 0.0, 1.0 / 64);
            // A desktop point a few pixels away maps where the view puts it.
            for (const auto& [ox, oy] : {std::pair{3.0, -2.0}, std::pair{-5.0, 7.0}}) {
                // The view itself supplies the expected layer point, from the same window point
                // that is turned into a desktop point for the probe.
                double dx = 0, dy = 0, lx = 0, ly = 0;
                view.windowToDesktop(c.x + ox, c.y + oy, dx, dy);
                ASSERT_TRUE(view.windowToLayer(c.x + ox, c.y + oy, lx, ly));
                Point p;
                ASSERT_TRUE(probe.desktopToLayer(std::round(dx), std::round(dy), p));
                // Rounding to whole desktop pixels moves the point slightly, and a window pixel
                // covers less of the layer as zoom grows. The tolerance is therefore 0.52 at zoom
                // 2 and 0.145 at zoom 8.
                const double tolerance = 0.02 + 1.0 / c.view.zoom;
                EXPECT_NEAR(p.x, lx, tolerance);
                EXPECT_NEAR(p.y, ly, tolerance);
                EXPECT_EQ(p.pressure, 1.0f);
            }
        };
        PF_EventExtra extra{};
        extra.e_type = PF_Event_DO_CLICK;
        events.send(id, extra);
        EXPECT_TRUE(ran);
        // The lambda holds references to ran, view and c, which end with this pass of the loop, so
        // it must not stay installed.
        gInsideEvent = nullptr;
        events.close(id);
    }
    gInsideEvent = nullptr;
}

// Checks layerToView against the view's own conversion, then sends its result through viewToLayer
// to get the starting point back. The return trip has the looser tolerance, 1e-3 against 1e-4, as
// it starts from window coordinates already held as floats.
TEST(ViewerProbeTest, LayerPointsMapBackToTheWindow) {
    simhost::SimHost host(&probeMain, nullptr);
    simhost::ParamSet params(host);
    ASSERT_EQ(params.setup(), PF_Err_NONE);
    simhost::SimClock clock;
    simhost::EventHost events(host, params, clock);
    const auto id = events.openComp(simhost::ViewTransform::affine(0.5, 30, 40, 10, 0, 2.0, 90.0));
    gInsideEvent = [&](PF_InData* in, PF_EventExtra* e) {
        float x = 0, y = 0;
        ASSERT_TRUE(layerToView(in, e, Point{12.5f, -3.0f, 1.0f}, x, y));
        double ex = 0, ey = 0;
        ASSERT_TRUE(events.view(id).layerToWindow(12.5, -3.0, ex, ey));
        EXPECT_NEAR(x, ex, 1e-4);
        EXPECT_NEAR(y, ey, 1e-4);
        Point back;
        ASSERT_TRUE(viewToLayer(in, e, x, y, back, true));
        EXPECT_NEAR(back.x, 12.5f, 1e-3);
        EXPECT_NEAR(back.y, -3.0f, 1e-3);
        // Layer points this far out must be refused with false on either axis. x and y are only
        // spare outputs by now.
        EXPECT_FALSE(layerToView(in, e, Point{32767.0f, 0.0f, 1.0f}, x, y));
        EXPECT_FALSE(layerToView(in, e, Point{0.0f, -32767.0f, 1.0f}, x, y));
    };
    PF_EventExtra extra{};
    extra.e_type = PF_Event_DO_CLICK;
    events.send(id, extra);
    gInsideEvent = nullptr;
    events.closeAll();
}

// A missing suite must surface as a HostError carrying PF_Err_INVALID_CALLBACK, not as a probe
// that is merely left invalid.
TEST(ViewerProbeTest, AProbeWithoutTheAppSuiteIsAHostError) {
    simhost::SimHost host(&probeMain, nullptr);
    simhost::ParamSet params(host);
    ASSERT_EQ(params.setup(), PF_Err_NONE);
    simhost::SimClock clock;
    simhost::EventHost events(host, params, clock);
    const auto id = events.openComp();
    // Withheld only after setup and opening the viewer, so the failure can only show in the probe
    // call inside the click.
    host.basic.withhold(kPFAppSuite, kPFAppSuiteVersion6);
    bool threw = false;
    gInsideEvent = [&](PF_InData* in, PF_EventExtra* e) {
        ViewerTransformProbe probe;
        try {
            probeScreenToLayerTransform(probe, in, e, 1, 1, Point{});
        } catch (const ae::HostError& err) {
            // threw becomes true only for the expected code, so a different host error, no error
            // at all or a click that never arrives each fail the test.
            threw = err.error() == PF_Err_INVALID_CALLBACK;
        }
    };
    PF_EventExtra extra{};
    extra.e_type = PF_Event_DO_CLICK;
    events.send(id, extra);
    EXPECT_TRUE(threw);
    gInsideEvent = nullptr;
    events.closeAll();
}

}  // namespace
}  // namespace brenvallis
