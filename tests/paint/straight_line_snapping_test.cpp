// Shift straight lines: the eight directions, the snapped points under
// identity and scaled views, the incremental projection, the host's point
// by point mapping and the raw path as the last fallback; and whole Shift
// strokes painted through the events in affine and perspective views.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "paint/comp_paint_session.h"
#include "paint/straight_line_snapping.h"
#include "paint/viewer_transform_probe.h"
#include "paint_test_support.h"

namespace brenvallis::paint_testing {
namespace {

using simhost::Matrix3;
using simhost::ViewTransform;

TEST(SnappedDirectionTest, EightDirectionsOnScreen) {
    const double deg = std::numbers::pi / 180.0;
    struct Case {
        const char* name;
        double vx, vy;
        std::int32_t stored, direction;
    };
    // Window y grows downwards, so (3, 3) points down and right. A direction is a line without a
    // sense, which is why four numbers cover eight ways: 0 horizontal, 1 falling to the right, 2
    // vertical, 3 rising to the right. The sectors meet at 22.5 degrees. From half a pixel on the
    // stored direction is ignored; below that, as for (0.3, 0.3) with length 0.42, it is kept, and
    // -1 gives 0.
    const Case cases[] = {
        {"right", 10, 0, -1, 0},
        {"22 degrees below the horizontal", 10 * std::cos(22 * deg), 10 * std::sin(22 * deg), -1,
         0},
        {"23 degrees below the horizontal", 10 * std::cos(23 * deg), 10 * std::sin(23 * deg), -1,
         1},
        {"22 degrees above the horizontal", 10 * std::cos(22 * deg), -10 * std::sin(22 * deg), 2,
         0},
        {"23 degrees above the horizontal", 10 * std::cos(23 * deg), -10 * std::sin(23 * deg), -1,
         3},
        {"straight up", 0, -5, -1, 2},
        {"straight down", 0, 5, 0, 2},
        {"left", -7, 0.5, -1, 0},
        {"up and left", -3, -3, -1, 1},
        {"down and left", -3, 3, -1, 3},
        {"up and right", 3, -3, -1, 3},
        {"half a pixel away", 0.5, 0, 2, 0},
        {"under half a pixel, none yet", 0.3, 0.3, -1, 0},
        {"under half a pixel, vertical before", 0.3, 0.3, 2, 2},
        {"no distance, diagonal before", 0, 0, 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(snappedDirection(c.vx, c.vy, c.stored), c.direction) << c.name;
    }

    // These are compared without tolerance. Both diagonals need components of exactly equal size,
    // and direction 3 has a negative y because up is negative on screen.
    EXPECT_EQ(directionUnit(0), (std::array<double, 2>{1.0, 0.0}));
    EXPECT_EQ(directionUnit(1), (std::array<double, 2>{0.7071067811865476, 0.7071067811865476}));
    EXPECT_EQ(directionUnit(2), (std::array<double, 2>{0.0, 1.0}));
    EXPECT_EQ(directionUnit(3), (std::array<double, 2>{0.7071067811865476, -0.7071067811865476}));
}

TEST(SnappedDirectionTest, ViewDeltaInvertsTheLayerPerViewMatrix) {
    // A layer shown twice as wide: a window pixel covers half a layer pixel.
    const auto v = viewDelta({0.5, 0.0, 0.0, 1.0}, 10.0, 20.0);
    EXPECT_DOUBLE_EQ(v[0], 20.0);
    EXPECT_DOUBLE_EQ(v[1], 20.0);
    // Turned a quarter: window right is layer up, window down is layer right.
    const auto r = viewDelta({0.0, 1.0, -1.0, 0.0}, 0.0, 3.0);
    EXPECT_DOUBLE_EQ(r[0], -3.0);
    EXPECT_DOUBLE_EQ(r[1], 0.0);
    const auto d = viewDelta({0.0, 1.0, -1.0, 0.0}, 2.0, 0.0);
    EXPECT_DOUBLE_EQ(d[0], 0.0);
    EXPECT_DOUBLE_EQ(d[1], 2.0);
}

// A session painting a Shift line from its first sample, with the probe of
// an affine view whose layer-per-view matrix is given.
class SnapModelTest : public ::testing::Test {
  protected:
    // Some tests also call this by hand between their cases. It replaces the stroke and the view
    // but leaves the input path, the rest of the straight-line state and the notices, which those
    // tests reset themselves.
    void SetUp() override {
        s.working.assign(1, Stroke{});
        s.straight.active = true;
        view({1, 0, 0, 1});
        event.cbs.refcon = this;
        event.cbs.info_draw_text = &recordInfo;
    }
    // Writes the matrix the way a probe finds it: as the layer positions of a window point and of
    // its neighbours 64 pixels to the right and below. For {0.5, 0, 0, 1} these are (300, 200),
    // (332, 200) and (300, 264). The columns of the matrix are the differences divided by the
    // step.
    void view(const LayerPerView& m) {
        probe.valid = true;
        probe.layerMapAffine = true;
        probe.step = 64.0;
        probe.corner0 = Point{300.0f, 200.0f, 1.0f};
        probe.cornerX =
            Point{static_cast<float>(300 + 64 * m[0]), static_cast<float>(200 + 64 * m[2]), 1};
        probe.cornerY =
            Point{static_cast<float>(300 + 64 * m[1]), static_cast<float>(200 + 64 * m[3]), 1};
    }
    void sample(float x, float y, float pressure = 1.0f) { s.appendStrokeSample({x, y, pressure}); }
    void snap() { snapStraightLine(&in, &event, s, probe); }
    const Point& point(std::size_t i) { return s.activeStroke().points[i]; }

    // The callback is static and reaches the fixture through refcon, which SetUp points at this
    // object.
    static PF_Err PF_API_CALL recordInfo(void* refcon, const A_char* title, const A_char* hint) {
        static_cast<SnapModelTest*>(refcon)->notices.push_back(std::string(title) + " / " + hint);
        return PF_Err_NONE;
    }

    CompPaintSession s;
    PF_InData in{};
    PF_EventExtra event{};
    ViewerTransformProbe probe;
    std::vector<std::string> notices;
};

TEST_F(SnapModelTest, SnappedPointsUnderIdentityAndScaledViews) {
    struct Case {
        const char* name;
        LayerPerView view;
        std::vector<Point> path;  // from the anchor
        std::vector<Point> snapped;
        std::int32_t direction;
    };
    // The last sample picks the direction for the whole path, and each point is then projected at
    // a right angle on screen. In "diagonal", (15, 16) is (5, 6) from the anchor and lands at
    // (5.5, 5.5), so at 15.5. In the wide layer, (14, 19) is (4, 9) in layer pixels and (8, 9) on
    // screen, which projects to (8.5, 8.5) and back to (4.25, 8.5).
    const Case cases[] = {
        {"horizontal",
         {1, 0, 0, 1},
         {{10, 10}, {20, 12}, {30, 13}},
         {{10, 10}, {20, 10}, {30, 10}},
         0},
        {"backwards stays horizontal",
         {1, 0, 0, 1},
         {{10, 10}, {5, 11}, {0, 11}},
         {{10, 10}, {5, 10}, {0, 10}},
         0},
        {"vertical",
         {1, 0, 0, 1},
         {{10, 10}, {9, 20}, {11, 30}},
         {{10, 10}, {10, 20}, {10, 30}},
         2},
        {"diagonal",
         {1, 0, 0, 1},
         {{10, 10}, {15, 16}, {22, 21}},
         {{10, 10}, {15.5f, 15.5f}, {21.5f, 21.5f}},
         1},
        {"other diagonal",
         {1, 0, 0, 1},
         {{10, 10}, {12, 9}, {20, 0}},
         {{10, 10}, {11.5f, 8.5f}, {20, 0}},
         3},
        // Shown twice as wide: on screen (2x, y), so the screen diagonal is
        // y - 10 = 2 (x - 10) in layer pixels.
        {"diagonal of a layer twice as wide",
         {0.5, 0, 0, 1},
         {{10, 10}, {14, 19}, {20, 30}},
         {{10, 10}, {14.25f, 18.5f}, {20, 30}},
         1},
        {"horizontal of a layer twice as wide",
         {0.5, 0, 0, 1},
         {{10, 10}, {14, 11}, {20, 13}},
         {{10, 10}, {14, 10}, {20, 10}},
         0},
        // Turned a quarter: screen right is layer up, so a horizontal line on
        // screen keeps the layer's x.
        {"horizontal of a turned layer",
         {0, 1, -1, 0},
         {{10, 10}, {11, 20}, {13, 30}},
         {{10, 10}, {10, 20}, {10, 30}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s.inputPath.clear();
        s.straight = StraightLineState{};
        s.straight.active = true;
        view(c.view);
        for (const Point& p : c.path) {
            // A pressure other than the helper's default of 1 shows whether the projection carries
            // it along.
            sample(p.x, p.y, 0.5f);
        }
        snap();
        EXPECT_EQ(s.straight.direction, c.direction);
        ASSERT_EQ(s.activeStroke().points.size(), c.snapped.size());
        for (std::size_t i = 0; i < c.snapped.size(); ++i) {
            EXPECT_NEAR(point(i).x, c.snapped[i].x, 1e-4) << i;
            EXPECT_NEAR(point(i).y, c.snapped[i].y, 1e-4) << i;
            EXPECT_EQ(point(i).pressure, 0.5f) << "the pressure stays";
            EXPECT_EQ(s.inputPath[i].x, c.path[i].x) << "the input path keeps the samples";
        }
        EXPECT_EQ(s.cursorPoint.x, point(c.snapped.size() - 1).x);
        EXPECT_EQ(s.cursorPoint.y, point(c.snapped.size() - 1).y);
        EXPECT_TRUE(notices.empty());
    }
}

TEST_F(SnapModelTest, OnlyNewPointsAreProjectedWhileTheDirectionAndViewHold) {
    // The y values cycle through 10, 11 and 12, so many points have to move, while the last one at
    // (110, 11) still gives a horizontal line.
    for (int i = 0; i <= 10; ++i) {
        sample(10.0f + 10 * i, 10.0f + (i % 3));
    }
    snap();
    ASSERT_EQ(s.straight.projectedCount, 11u);
    s.dirty = false;
    s.committedPointCount = 11;  // as written
    // Marks in points already projected: a later snap that touches them shows.
    s.activeStroke().points.mutableAt(4).y = -99.0f;
    sample(130.0f, 12.0f);
    sample(140.0f, 11.0f);
    snap();
    EXPECT_EQ(point(4).y, -99.0f) << "an old point was projected again";
    EXPECT_EQ(point(11).y, 10.0f);
    EXPECT_EQ(point(12).y, 10.0f);
    EXPECT_TRUE(s.dirty);
    EXPECT_EQ(s.committedPointCount, 11u) << "the next write re-encodes from the first moved point";
    EXPECT_EQ(s.straight.projectedCount, 13u);

    // A new point that is on the line already moves nothing.
    s.dirty = false;
    s.committedPointCount = 13;
    sample(150.0f, 10.0f);
    // Cleared again after the sample, so that a set flag could only come from the snap itself.
    s.dirty = false;
    snap();
    EXPECT_FALSE(s.dirty);
    EXPECT_EQ(s.committedPointCount, 13u);

    // The probe's wobble within the 16.16 rounding is the same view.
    view({1.0 + 2e-6, 0, 0, 1});
    snap();
    EXPECT_EQ(point(4).y, -99.0f);

    // Zooming in re-projects the whole line once.
    view({0.5, 0, 0, 0.5});
    snap();
    EXPECT_EQ(point(4).y, 10.0f);
    // The other points were on y = 10 already, so point 4 is the first that moves and the count
    // drops from 13 to 4, not to 1.
    EXPECT_EQ(s.committedPointCount, 4u);
}

TEST_F(SnapModelTest, ANewDirectionReprojectsEveryPointAfterTheAnchor) {
    sample(10, 10);
    sample(20, 11);
    sample(30, 10);
    snap();
    ASSERT_EQ(s.straight.direction, 0);
    s.committedPointCount = 3;
    // The offset from the anchor is now (4, 30), which is vertical, so points that were already
    // snapped to y = 10 have to move to x = 10.
    sample(14, 40);  // now the line points down
    snap();
    EXPECT_EQ(s.straight.direction, 2);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(point(i).x, 10.0f) << i;
    }
    // The anchor itself never moves, so the first point that needs writing again is the one after
    // it.
    EXPECT_EQ(s.committedPointCount, 1u);
    EXPECT_EQ(point(0).x, 10.0f);
    EXPECT_EQ(point(0).y, 10.0f);
}

TEST_F(SnapModelTest, ShiftPressedMidStrokeLeavesThePointsUpToTheAnchor) {
    s.straight.active = false;
    sample(10, 10);
    sample(15, 18);
    sample(22, 21);
    // Shift as painting presses it: the anchor is the last point.
    s.straight.active = true;
    // The anchor's index, the projected count and the anchor point have to be set together. The
    // last sample is then (38, -1) from (22, 21), a horizontal line, so later points take y = 21
    // and not the y of the stroke's start.
    s.straight.anchorIndex = s.straight.projectedCount = 2;
    s.straight.anchor = point(2);
    sample(40, 24);
    sample(60, 20);
    snap();
    EXPECT_EQ(point(1).x, 15.0f);
    EXPECT_EQ(point(1).y, 18.0f);
    EXPECT_EQ(point(2).y, 21.0f);
    EXPECT_EQ(point(3).y, 21.0f);
    EXPECT_EQ(point(4).y, 21.0f);
    EXPECT_EQ(point(4).x, 60.0f);
}

// A host whose layer is its window shifted by (100, 50) and scaled by 2,
// and whose mappings fail for layer points right of x = 1000.
struct ShiftedHost {
    // Coordinates are 16.16 fixed point, so layer (10, 10) becomes (120, 70). The range is checked
    // before anything is written, and a failing call leaves the point as it was.
    static PF_Err PF_API_CALL layerToComp(void*, PF_ContextH, A_long, A_long, PF_FixedPoint* p) {
        if (p->x > 1000 * 65536) {
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        }
        p->x = 2 * p->x + 100 * 65536;
        p->y = 2 * p->y + 50 * 65536;
        return PF_Err_NONE;
    }
    // The exact inverse of layerToComp: (120, 70) gives (10, 10) again.
    static PF_Err PF_API_CALL compToLayer(void*, PF_ContextH, A_long, A_long, PF_FixedPoint* p) {
        p->x = (p->x - 100 * 65536) / 2;
        p->y = (p->y - 50 * 65536) / 2;
        return PF_Err_NONE;
    }
    static PF_Err PF_API_CALL same(void*, PF_ContextH, PF_FixedPoint*) { return PF_Err_NONE; }
    // Reports that a transform exists but leaves the matrix unfilled, so a correct result has to
    // come from the point mappings.
    static PF_Err PF_API_CALL xform(void*, PF_ContextH, A_long, A_long, A_long* exists,
                                    PF_FloatMatrix*) {
        *exists = 1;
        return PF_Err_NONE;
    }
    // Sets only the mapping callbacks; the text callback from SetUp stays, so notices are still
    // recorded.
    static void install(PF_EventCallbacks& cbs) {
        cbs.layer_to_comp = &layerToComp;
        cbs.comp_to_layer = &compToLayer;
        cbs.source_to_frame = &same;
        cbs.frame_to_source = &same;
        cbs.get_comp2layer_xform = &xform;
    }
};

TEST_F(SnapModelTest, WithoutAnAffineProbeTheHostMapsPointByPoint) {
    ShiftedHost::install(event.cbs);
    // The probe stays valid and only its affine claim is withdrawn. The last sample (30, 15) then
    // maps to window (160, 80), which is (40, 10) from the anchor at (120, 70). That is
    // horizontal, and (160, 70) maps back to layer (30, 10).
    probe.layerMapAffine = false;
    sample(10, 10);
    sample(20, 14);
    sample(30, 15);
    snap();
    EXPECT_EQ(s.straight.direction, 0);
    EXPECT_FALSE(s.straight.matrixValid);
    EXPECT_EQ(s.straight.projectedCount, 3u);
    EXPECT_EQ(point(1).x, 20.0f);
    EXPECT_EQ(point(1).y, 10.0f);
    EXPECT_EQ(point(2).x, 30.0f);
    EXPECT_EQ(point(2).y, 10.0f);
    EXPECT_TRUE(notices.empty());

    // A point the host cannot map: nothing changes, and the raw path stays
    // in the stroke with the notice.
    sample(2000, 40);
    const std::vector<Point> before(s.activeStroke().points.begin(), s.activeStroke().points.end());
    // The mapping is all or nothing: when one point fails, the points before it must not be left
    // half moved. This direct call posts no notice, which is why exactly one is expected below.
    EXPECT_FALSE(snapStraightLineViaHost(&in, &event, s));
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(point(i).y, before[i].y) << i;
    }
    snap();
    // The points snapped earlier return to their sampled positions from the input path, so the
    // stroke does not mix a straight part with a raw one. Direction -1 means that none is chosen.
    EXPECT_EQ(point(1).y, 14.0f);
    EXPECT_EQ(point(2).y, 15.0f);
    EXPECT_EQ(point(3).y, 40.0f);
    EXPECT_EQ(s.straight.direction, -1);
    EXPECT_EQ(s.cursorPoint.x, 2000.0f);
    EXPECT_EQ(notices,
              std::vector<std::string>{
                  "Brenvallis: straight-line snapping unavailable / The host could not map "
                  "this viewer transform; the complete input path is retained."});
}

TEST_F(SnapModelTest, AnInvalidProbeOrASingularViewFallsBack) {
    for (const bool valid : {false, true}) {
        SCOPED_TRACE(valid ? "singular view" : "invalid probe");
        SetUp();
        s.inputPath.clear();
        s.straight = StraightLineState{};
        s.straight.active = true;
        notices.clear();
        // {1, 1, 1, 1} has determinant 1 * 1 - 1 * 1 = 0 and so no inverse. No host mapping is
        // installed here either, which leaves the sampled path and one notice.
        view(valid ? LayerPerView{1, 1, 1, 1} : LayerPerView{1, 0, 0, 1});
        probe.valid = valid;
        sample(10, 10);
        sample(20, 13);
        snap();
        EXPECT_EQ(point(1).y, 13.0f);
        EXPECT_EQ(notices.size(), 1u);
    }
}

// Whole Shift strokes painted through the events: every point after the
// anchor lies, on screen, on one line through the anchor in the expected
// direction.
class StraightStrokeTest : public PaintTest {
  protected:
    // Stroke points are stored in layer coordinates and mapped through the view that is set now,
    // so a stroke has to be checked before the view changes.
    DRAWBOT_PointF32 window(const Stroke& stroke, std::size_t i) {
        double x = 0, y = 0;
        EXPECT_TRUE(events.view(comp).layerToWindow(stroke.points[i].x, stroke.points[i].y, x, y));
        return {static_cast<float>(x), static_cast<float>(y)};
    }
    void expectOnLine(const Stroke& stroke, std::size_t anchor, int direction, double tolerance) {
        const auto u = directionUnit(direction);
        const DRAWBOT_PointF32 a = window(stroke, anchor);
        for (std::size_t i = anchor + 1; i < stroke.points.size(); ++i) {
            const DRAWBOT_PointF32 p = window(stroke, i);
            // The cross product with a unit vector is the signed distance from the line in window
            // pixels. For direction 0 it reduces to -(p.y - a.y).
            const double off = (p.x - a.x) * u[1] - (p.y - a.y) * u[0];
            EXPECT_NEAR(off, 0.0, tolerance) << "point " << i;
        }
    }
};

ViewTransform stretched(double sx, double sy) {
    ViewTransform t;
    // The matrix runs from comp to layer, so it holds the inverse scale: stretched(2, 1) has 0.5
    // for x and shows the layer twice as wide.
    t.compToLayer = Matrix3{{{1 / sx, 0, 0}, {0, 1 / sy, 0}, {0, 0, 1}}};
    return t;
}

TEST_F(StraightStrokeTest, ALineStaysStraightOnScreenInEveryView) {
    struct Case {
        const char* name;
        ViewTransform view;
        PF_Point to;
        int direction;
    };
    // Each target lies clearly inside its sector as seen from the start (40, 70): (130, 44) is
    // (90, -26) away, about 16 degrees above the horizontal, and (120, 135) is (80, 65) away,
    // about 39 degrees below it.
    const Case cases[] = {
        {"identity, horizontal", ViewTransform{}, {130, 44}, 0},
        {"layer twice as wide, horizontal", stretched(2, 1), {150, 48}, 0},
        {"layer twice as wide, diagonal", stretched(2, 1), {120, 135}, 1},
        {"turned and zoomed, vertical",
         ViewTransform::affine(1.5, 20, 10, 5, 5, 0.8, 30),
         {64, 150},
         2},
        {"perspective, other diagonal", ViewTransform::perspective(1.0, 0, 0, 0.003), {120, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting each case from an empty mask lets the test expect exactly one stroke.
        loadMask(simhost::writeMaskBytes({}));
        events.view(comp).setTransform(c.view);
        const PF_Point from{40, 70};
        press(from.h, from.v, PF_Mod_SHIFT_KEY);
        for (int k = 1; k <= 8; ++k) {
            wait(20'000);
            // A path that wanders off the line on the way.
            drag(from.h + (c.to.h - from.h) * k / 8 + (k % 2 ? 3 : -2),
                 from.v + (c.to.v - from.v) * k / 8 + (k % 3 ? -2 : 3), PF_Mod_SHIFT_KEY);
        }
        // The last drag was 2 pixels off the target in both axes, so the release, which is exactly
        // on it, decides where the line ends.
        release(c.to.h, c.to.v, PF_Mod_SHIFT_KEY);
        const std::vector<Stroke> s = strokes();
        ASSERT_EQ(s.size(), 1u);
        ASSERT_GE(s[0].points.size(), 8u);
        expectOnLine(s[0], 0, c.direction, 2e-3);
        const DRAWBOT_PointF32 end = window(s[0], s[0].points.size() - 1);
        const DRAWBOT_PointF32 start = window(s[0], 0);
        EXPECT_NEAR(start.x, from.h, 1e-3);
        EXPECT_NEAR(start.y, from.v, 1e-3);
        // The end is the pointer's projection onto the line.
        const auto u = directionUnit(c.direction);
        // Length of the pointer's offset along the unit direction. In the first case it is 90 * 1
        // + (-26) * 0 = 90, so the line ends at (130, 70).
        const double t = (c.to.h - from.h) * u[0] + (c.to.v - from.v) * u[1];
        EXPECT_NEAR(end.x, from.h + t * u[0], 2e-3);
        EXPECT_NEAR(end.y, from.v + t * u[1], 2e-3);
    }
}

TEST_F(StraightStrokeTest, ShiftMidStrokeAnchorsAtTheLastPointAndReleasingItFollowsThePointer) {
    press(20, 30);
    wait(20'000);
    drag(40, 50);
    wait(20'000);
    drag(60, 58, PF_Mod_SHIFT_KEY);
    wait(20'000);
    drag(90, 61, PF_Mod_SHIFT_KEY);
    wait(20'000);
    drag(100, 80);  // Shift up: the pointer again
    release(110, 90);
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 1u);
    const auto& p = s[0].points;
    // Up to the anchor (40, 50) the path as sampled; then y = 50 to x = 90.
    std::size_t anchor = 0;
    // The anchor is searched for by its coordinates, so the test does not depend on how many
    // points the events added before it. Whole numbers of this size are exact in a float, so == is
    // enough.
    while (anchor < p.size() && !(p[anchor].x == 40.0f && p[anchor].y == 50.0f)) {
        ++anchor;
    }
    ASSERT_LT(anchor, p.size());
    std::size_t i = anchor + 1;
    // From the anchor the pointer at (90, 61) is (50, 11) away, which is horizontal. The first
    // point beyond x = 90 was sampled after Shift went up, and the check after the loop makes sure
    // that there is one.
    for (; i < p.size() && p[i].x <= 90.0f; ++i) {
        EXPECT_EQ(p[i].y, 50.0f) << i;
    }
    ASSERT_LT(i, p.size());
    EXPECT_EQ(p.back().x, 110.0f);
    EXPECT_EQ(p.back().y, 90.0f);
}

}  // namespace
}  // namespace brenvallis::paint_testing
