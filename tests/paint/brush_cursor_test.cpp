// The brush cursor on Composition draw events: the outline's shape and place
// in the window, the host calls of the affine fast path and of the point by
// point path, the size-drag marks, and every DRAWBOT failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "paint/brush_cursor.h"
#include "paint/comp_paint_session.h"
#include "paint_test_support.h"
#include "simhost/host/drawbot_record.h"

namespace brenvallis::paint_testing {
namespace {

using simhost::DrawbotOp;
using simhost::DrawbotOpKind;
using simhost::DrawbotPathSegment;
using simhost::ViewTransform;

// Fixture for the cursor's draw events. Each test sets the session or the view, sends one draw
// through drawView and reads the recorded DRAWBOT operations. The expected outline is worked out
// here from the ellipse formula and the view's own mapping, so the drawing code is compared with a
// second calculation.
class BrushCursorTest : public PaintTest {
  protected:
    EventOutcome drawView() {
        // The draw event has to go out between beginDraw and endDraw on the same context, since
        // cursorStroke reads the surface recorded last. The outcome is kept in a local so that
        // endDraw runs before any check can leave the test.
        host().drawbot.beginDraw(events.context(comp), 400, 300);
        const EventOutcome o = events.draw(comp);
        host().drawbot.endDraw(events.context(comp));
        return o;
    }
    CompPaintSession& paintSession() {
        // The first plugin_state slot of the composition context holds the session's address as an
        // integer, so the reference is good for as long as that context keeps its session.
        return *reinterpret_cast<CompPaintSession*>(events.context(comp).plugin_state[0]);
    }
    // The one theme stroke of the last draw, or null.
    const DrawbotOp* cursorStroke() {
        const auto ops = host().drawbot.lastSurface().opsOf(DrawbotOpKind::ThemeStrokePath);
        // Two strokes give null just as none does, so a test that gets a pointer also knows that
        // the cursor was drawn with a single stroke.
        return ops.size() == 1 ? ops[0] : nullptr;
    }
    // Where the view puts a layer point, exactly.
    DRAWBOT_PointF32 window(double lx, double ly) {
        double x = 0, y = 0;
        EXPECT_TRUE(events.view(comp).layerToWindow(lx, ly, x, y));
        return {static_cast<float>(x), static_cast<float>(y)};
    }
    // The outline of a radius-r ellipse of aspect a at (cx, cy), point j.
    void expectOutline(const std::vector<DrawbotPathSegment>& path, double cx, double cy, double r,
                       double a, double tolerance) {
        // A fatal assertion leaves this helper but not the calling test; it is here to protect the
        // indexing up to path[64]. The size may be larger than 65 because a size drag appends its
        // marks after the outline.
        ASSERT_GE(path.size(), 65u);
        for (int j = 0; j < 64; ++j) {
            const double angle = j * 2.0 * std::numbers::pi / 64.0;
            // Only the horizontal radius is divided by the aspect. With r = 10 and a = 2 around
            // (60, 50), point 0 is (65, 50) and point 16, a quarter turn on, is (60, 60). The
            // mapping to the window comes after that, so turned and perspective views need no
            // formula of their own.
            const DRAWBOT_PointF32 w =
                window(cx + std::cos(angle) * r / a, cy + std::sin(angle) * r);
            EXPECT_EQ(path[j].kind,
                      j == 0 ? DrawbotPathSegment::Kind::MoveTo : DrawbotPathSegment::Kind::LineTo);
            EXPECT_NEAR(path[j].v[0], w.x, tolerance) << "point " << j;
            EXPECT_NEAR(path[j].v[1], w.y, tolerance) << "point " << j;
        }
        EXPECT_EQ(path[64].kind, DrawbotPathSegment::Kind::Close);
    }
};

TEST_F(BrushCursorTest, TheOutlineFollowsTheViewWithNineHostMappingsWhenAffine) {
    struct Case {
        const char* name;
        ViewTransform view;
    };
    const Case cases[] = {
        {"identity", ViewTransform{}},
        {"zoom 2, panned", ViewTransform::affine(2.0, 10.0, 20.0)},
        {"turned 30 degrees, scaled 0.7",
         ViewTransform::affine(1.25, 40.0, -5.0, 12.0, 3.0, 0.7, 30.0)},
        {"zoom 1/3", ViewTransform::affine(1.0 / 3.0, 100.0, 80.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.view(comp).setTransform(c.view);
        double wx = 0, wy = 0;
        ASSERT_TRUE(events.view(comp).layerToWindow(50.0, 40.0, wx, wy));
        // Hover takes whole window pixels, so the cursor rarely lands on (50, 40) itself. At zoom
        // 1/3 the window point (116.67, 93.33) rounds to (117, 93), which is about (51, 39) in the
        // layer. The centre is therefore read back from the session instead of being assumed.
        ASSERT_TRUE(events
                        .hover(comp, {static_cast<A_long>(std::lround(wx)),
                                      static_cast<A_long>(std::lround(wy))})
                        .handled());
        const Point centre = paintSession().cursorPoint;
        // The hover maps points too, so the counters are cleared here and the nine calls below
        // belong to the draw alone.
        events.view(comp).resetCalls();
        const EventOutcome o = drawView();
        ASSERT_EQ(o.err, PF_Err_NONE);
        EXPECT_TRUE(o.handled());
        // Nine mappings are the nine probe points. The 64 outline points cost no host call,
        // because they go through the affine map fitted to the probes; a count of 73 here would
        // mean that the fast path was lost.
        EXPECT_EQ(events.view(comp).calls().layerToComp, 9);
        EXPECT_EQ(events.view(comp).calls().sourceToFrame, 9);
        const DrawbotOp* stroke = cursorStroke();
        ASSERT_NE(stroke, nullptr);
        EXPECT_TRUE(stroke->shadow);
        // One MoveTo, 63 LineTo and one Close make 65 segments.
        ASSERT_EQ(stroke->path.size(), 65u);
        // "Brush Size" 20: radius 10 in layer pixels.
        expectOutline(stroke->path, centre.x, centre.y, 10.0, 1.0, 2e-3);
        EXPECT_TRUE(host().drawbot.tidy());
    }
}

TEST_F(BrushCursorTest, APerspectiveViewMapsEveryOutlinePoint) {
    // With a perspective term no affine map fits the probes, so the draw falls back to asking the
    // host for each outline point.
    events.view(comp).setTransform(ViewTransform::perspective(1.5, 5.0, 5.0, 0.004));
    ASSERT_TRUE(events.hover(comp, {80, 70}).handled());
    const Point centre = paintSession().cursorPoint;
    events.view(comp).resetCalls();
    ASSERT_TRUE(drawView().handled());
    // The nine probes are still spent before the fit is refused, then one mapping follows for each
    // of the 64 points, 73 in all.
    EXPECT_EQ(events.view(comp).calls().layerToComp, 9 + 64);
    const DrawbotOp* stroke = cursorStroke();
    ASSERT_NE(stroke, nullptr);
    expectOutline(stroke->path, centre.x, centre.y, 10.0, 1.0, 2e-3);
}

TEST_F(BrushCursorTest, AnOutlinePointThatDoesNotMapAbandonsTheCursor) {
    // A cursor whose right half lies beyond the 16.16 range: the probe
    // fails at its second point and the outline at its first.
    events.view(comp).setTransform(ViewTransform::affine(1.0, 0.0, 0.0));
    ASSERT_TRUE(events.hover(comp, {60, 50}).handled());
    // The point is written straight into the session after a normal hover has made the cursor
    // visible. With radius 10 its right edge is at 32770, past the 16.16 limit of 32768, while the
    // centre itself still fits.
    paintSession().cursorPoint = Point{32760.0f, 50.0f, 1.0f};
    events.view(comp).resetCalls();
    const EventOutcome o = drawView();
    // A cursor that cannot be mapped is no error for the host: the event returns PF_Err_NONE,
    // stays unhandled and leaves no half-built outline on the surface.
    EXPECT_EQ(o.err, PF_Err_NONE);
    EXPECT_FALSE(o.handled());
    EXPECT_EQ(cursorStroke(), nullptr);
    EXPECT_TRUE(host().drawbot.tidy());
}

TEST_F(BrushCursorTest, APixelAspectOfTwoMakesTheEllipseHalfAsWideAsTall) {
    host().in->pixel_aspect_ratio = {2, 1};
    ASSERT_TRUE(events.hover(comp, {60, 50}).handled());
    ASSERT_TRUE(drawView().handled());
    const DrawbotOp* stroke = cursorStroke();
    ASSERT_NE(stroke, nullptr);
    expectOutline(stroke->path, 60.0, 50.0, 10.0, 2.0, 2e-3);
    // The extents are measured apart from expectOutline, as a check that does not use its formula.
    // Points 0, 16, 32 and 48 lie on the axes of the ellipse, so the 64 samples reach the full
    // width of 10 and height of 20.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int j = 0; j < 64; ++j) {
        minX = std::min(minX, stroke->path[j].v[0]);
        maxX = std::max(maxX, stroke->path[j].v[0]);
        minY = std::min(minY, stroke->path[j].v[1]);
        maxY = std::max(maxY, stroke->path[j].v[1]);
    }
    EXPECT_NEAR(maxX - minX, 10.0f, 1e-3);
    EXPECT_NEAR(maxY - minY, 20.0f, 1e-3);
}

TEST_F(BrushCursorTest, WhilePaintingThePenScalesTheCursorOnlyWhenItDrivesTheSize) {
    struct Case {
        PressureTarget target;
        float pressure;
        double radius;
    };
    const Case cases[] = {
        {PressureTarget::Size, 0.25f, 2.5},     {PressureTarget::Size, 1.0f, 10.0},
        {PressureTarget::Opacity, 0.25f, 10.0}, {PressureTarget::Hardness, 0.0f, 10.0},
        {PressureTarget::Flow, 0.5f, 10.0},
    };
    // The hover makes the session's cursor visible before its fields are overwritten by hand. The
    // slider value of 500 would give a radius of 250, so a draw that read the parameter instead of
    // the working stroke would fail every case.
    ASSERT_TRUE(events.hover(comp, {60, 50}).handled());
    params[ae::kParamBrushSize].u.fs_d.value = 500.0;  // the stroke's brush wins
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.target) << " at " << c.pressure);
        CompPaintSession& s = paintSession();
        Stroke stroke;
        // The size of a stroke is a radius, unlike the slider's value, which is a diameter. At
        // pressure 0.25 the Size target gives 10 x 0.25 = 2.5, while the other targets leave 10.
        stroke.size = 10.0f;
        stroke.pixelAspect = 1.0f;
        stroke.pressureTarget = c.target;
        s.working = {stroke};
        s.painting = true;
        s.cursorVisible = true;
        s.cursorPoint = Point{60.0f, 50.0f, c.pressure};
        ASSERT_TRUE(drawView().handled());
        const DrawbotOp* op = cursorStroke();
        ASSERT_NE(op, nullptr);
        expectOutline(op->path, 60.0, 50.0, c.radius, 1.0, 2e-3);
    }
    // No press stands behind this painting state, so no release will end it; the test clears it
    // itself.
    paintSession().painting = false;
    paintSession().working.clear();
}

TEST_F(BrushCursorTest, ASizeDragAddsTheLineAndTheCrossAtItsStart) {
    events.view(comp).setTransform(ViewTransform::affine(2.0, 10.0, 20.0));
    ASSERT_TRUE(events.hover(comp, {130, 120}).handled());
    CompPaintSession& s = paintSession();
    s.sizeDrag = true;
    s.sizeDragStart = Point{60.0f, 50.0f, 1.0f};
    s.sizeDragPoint = Point{75.0f, 52.0f, 1.0f};
    // During a size drag the outline stays centred on the start of the drag, while sizeDragPoint
    // follows the pointer. The two must differ here, or the line between them would have no length
    // to check.
    s.cursorPoint = s.sizeDragStart;
    ASSERT_TRUE(drawView().handled());
    const DrawbotOp* op = cursorStroke();
    ASSERT_NE(op, nullptr);
    // The marks join the outline's own path as six more segments, so outline, line and cross are
    // drawn by the one stroke that cursorStroke expects.
    ASSERT_EQ(op->path.size(), 65u + 6u);
    // Start (60, 50) is window (130, 120); the pointer (75, 52) is (160, 124).
    using K = DrawbotPathSegment::Kind;
    // The arms of the cross reach four window pixels to each side, from 126 to 134, and do not
    // grow with the view: four layer pixels at zoom 2 would reach from 122 to 138.
    const struct {
        K kind;
        float x, y;
    } marks[] = {{K::MoveTo, 130, 120}, {K::LineTo, 160, 124}, {K::MoveTo, 126, 120},
                 {K::LineTo, 134, 120}, {K::MoveTo, 130, 116}, {K::LineTo, 130, 124}};
    for (int i = 0; i < 6; ++i) {
        const DrawbotPathSegment& seg = op->path[65 + i];
        EXPECT_EQ(seg.kind, marks[i].kind) << i;
        EXPECT_NEAR(seg.v[0], marks[i].x, 1e-3) << i;
        EXPECT_NEAR(seg.v[1], marks[i].y, 1e-3) << i;
    }
    // A drag point that does not map leaves the marks out.
    s.sizeDragPoint = Point{40000.0f, 52.0f, 1.0f};
    ASSERT_TRUE(drawView().handled());
    // Losing the marks does not lose the cursor. The outline's centre still maps, so the stroke is
    // made with its plain 65 segments.
    ASSERT_NE(cursorStroke(), nullptr);
    EXPECT_EQ(cursorStroke()->path.size(), 65u);
    s.sizeDrag = false;
}

TEST_F(BrushCursorTest, NothingIsDrawnWhileTheCursorIsHiddenOrDrawingIsOff) {
    // No hover has come yet, so the cursor is hidden. The call count of zero shows that the draw
    // gives up before it touches DRAWBOT at all.
    EventOutcome o = drawView();
    EXPECT_FALSE(o.handled());
    EXPECT_EQ(host().drawbot.calls(), 0);

    // From here on the cursor is visible, which leaves PF_EI_DONT_DRAW, and later the painting
    // switch, as the reason that nothing is drawn.
    ASSERT_TRUE(events.hover(comp, {60, 50}).handled());
    host().drawbot.beginDraw(events.context(comp), 400, 300);
    PF_EventExtra dontDraw{};
    dontDraw.e_type = PF_Event_DRAW;
    dontDraw.evt_in_flags = PF_EI_DONT_DRAW;
    o = events.send(comp, dontDraw);
    host().drawbot.endDraw(events.context(comp));
    EXPECT_FALSE(o.handled());
    EXPECT_EQ(host().drawbot.calls(), 0);

    // Editing off: neither the overlay nor the cursor.
    params[ae::kParamShowMaskOverlay].u.bd.value = 1;
    params[ae::kParamEnablePainting].u.bd.value = 0;
    EXPECT_FALSE(drawView().handled());
    EXPECT_EQ(host().drawbot.calls(), 0);
}

TEST_F(BrushCursorTest, SuitesAreAcquiredInOrderAndEveryFailureReleasesThem) {
    ASSERT_TRUE(events.hover(comp, {60, 50}).handled());
    // The table is in the order in which the draw acquires the suites, and the counts below depend
    // on that order.
    const std::pair<const char*, A_long> suites[] = {
        {kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2},
        {kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1},
        {kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1},
        {kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1},
        {kPFEffectCustomUIOverlayThemeSuite, kPFEffectCustomUIOverlayThemeSuiteVersion1},
    };
    for (std::size_t missing = 0; missing < std::size(suites); ++missing) {
        SCOPED_TRACE(suites[missing].first);
        // The acquire counts add up over the whole test, so each pass compares with its own
        // starting values. With the third suite missing the differences must be 1, 1, 0, 0, 0:
        // those before it were acquired once, and nothing after it was asked for.
        std::vector<int> before;
        for (const auto& [name, version] : suites) {
            before.push_back(host().basic.acquireCount(name, version));
        }
        host().basic.withhold(suites[missing].first, suites[missing].second);
        EXPECT_EQ(drawView().err, PF_Err_INVALID_CALLBACK);
        // The suite is given back before the checks, because the next pass needs it in order to
        // get as far as its own missing suite.
        host().basic.withhold(suites[missing].first, suites[missing].second, false);
        for (std::size_t i = 0; i < std::size(suites); ++i) {
            EXPECT_EQ(host().basic.acquireCount(suites[i].first, suites[i].second) - before[i],
                      i < missing ? 1 : 0)
                << suites[i].first;
        }
        EXPECT_EQ(host().basic.outstanding(), 0);
    }

    // A size drag makes the path 65 + 6 = 71 segments long, so the failure loop below also reaches
    // the calls that add the marks.
    paintSession().sizeDrag = true;
    paintSession().sizeDragStart = paintSession().sizeDragPoint = Point{40.0f, 30.0f, 1.0f};
    const int before = host().drawbot.calls();
    ASSERT_TRUE(drawView().handled());
    const int callsOfADraw = host().drawbot.calls() - before;
    // This sum fixes the range of the loop, 76 calls here. A change to the drawing that adds or
    // drops a host call shows up at this line first.
    EXPECT_EQ(callsOfADraw,
              1 + 1 + 1 + 71 + 1 + 1);  // ref, supplier, path, segments, stroke, release
    for (int n = 1; n <= callsOfADraw; ++n) {
        SCOPED_TRACE(n);
        host().drawbot.failNthCall(n, PF_Err_INTERNAL_STRUCT_DAMAGED);
        const EventOutcome o = drawView();
        EXPECT_EQ(o.err, PF_Err_INTERNAL_STRUCT_DAMAGED);
        // An object may outlive the draw only where the host refused its release, so the two
        // counts must agree. Whatever call fails, the path that was already made still has to be
        // released.
        EXPECT_EQ(host().drawbot.liveObjects(), host().drawbot.refusedReleases());
        EXPECT_EQ(host().drawbot.misuses(), 0);
        EXPECT_EQ(host().basic.outstanding(), 0);
    }
    // Calls are counted from 1, so 0 matches none and turns the failures off again.
    host().drawbot.failNthCall(0);
    paintSession().sizeDrag = false;
}

TEST(CursorAffineMapTest, TheFastPathHoldsOnlyWithinTheHostsRounding) {
    // Window = 2 x layer + (10, 20), the host's answers on its 16.16 grid.
    const auto host = [](double v, double scale, double offset) {
        // Rounding to the grid moves a value by at most half of 1/65536, about 0.0000076. The fit
        // must accept errors of that order, since even a plainly affine view comes back with them.
        return static_cast<float>(std::round((v * scale + offset) * 65536.0) / 65536.0);
    };
    const std::array<Point, 9> layer = cursorProbePoints(50.3f, 40.7f, 7.5f, 7.5f);
    std::array<DRAWBOT_PointF32, 9> window{};
    for (std::size_t i = 0; i < 9; ++i) {
        window[i] = {host(layer[i].x, 2.0, 10.0), host(layer[i].y, 2.0, 20.0)};
    }
    const std::optional<CursorAffineMap> map = fitCursorAffineMap(layer, window);
    ASSERT_TRUE(map.has_value());
    EXPECT_NEAR(map->a, 2.0, 1e-4);
    EXPECT_NEAR(map->d, 2.0, 1e-4);
    EXPECT_NEAR(map->b, 0.0, 1e-4);
    EXPECT_NEAR(map->c, 0.0, 1e-4);
    const DRAWBOT_PointF32 p = map->map(53.0f, 38.0f);
    // Layer (53, 38) is none of the values handed to the fit above: 2 x 53 + 10 = 116 and 2 x 38 +
    // 20 = 96.
    EXPECT_NEAR(p.x, 116.0f, 1e-3);
    EXPECT_NEAR(p.y, 96.0f, 1e-3);

    // Any of the six checked points off by a hundredth of a pixel: no fast path.
    for (std::size_t i = 3; i < 9; ++i) {
        auto bent = window;
        // A hundredth of a pixel is about 655 steps of the 16.16 grid, far more than rounding can
        // explain. Each pass bends a fresh copy, so one point alone is enough to refuse the map.
        bent[i].y += 0.01f;
        EXPECT_FALSE(fitCursorAffineMap(layer, bent).has_value()) << i;
    }
    // An ellipse of no size, and a window point that is no number.
    EXPECT_FALSE(fitCursorAffineMap(cursorProbePoints(50.0f, 40.0f, 0.0f, 7.5f), window));
    auto nan = window;
    nan[1].x = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so a test of the form "error greater than tolerance" would
    // let this point pass. The fit has to refuse it all the same.
    EXPECT_FALSE(fitCursorAffineMap(layer, nan).has_value());
}

}  // namespace
}  // namespace brenvallis::paint_testing
