#include "core/dab_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace brenvallis {
namespace {

// A straight segment of length 10 along x, starting 1 unit into the stroke,
// under constant spacing 2.5: dabs 1 to 4 lie at stroke distances 2.5, 5,
// 7.5 and 10, i.e. at x = 1.5, 4, 6.5 and 9 (the segment runs from x = 0).
DabSegment straightSegment() {
    DabSegment s;
    s.x0 = 0.0;
    s.y0 = 3.0;
    s.dx = 10.0;
    s.length = 10.0;
    s.before = 1.0;
    s.after = 11.0;
    s.pressure0 = 0.5;
    s.pressure1 = 1.0;
    return s;
}

std::vector<DabSample> dabsOf(const DabSegment& s, const DabSpacing& rule, double tmin,
                              double tmax) {
    std::vector<DabSample> out;
    forEachSegmentDab(s, rule, tmin, tmax, [&](double x, double y, double p) {
        out.push_back({x, y, p});
    });
    return out;
}

TEST(DabWalkTest, ConstantSpacingPlacesDabsByStrokeDistanceWhateverTheClip) {
    const DabSpacing bySize{2.5, true, true};
    struct Case {
        double tmin, tmax;
        std::vector<double> xs;
    };
    const Case cases[] = {
        {0.0, 1.0, {1.5, 4.0, 6.5, 9.0}},
        {0.2, 0.6, {4.0}},  // distances 3 to 7: dab 2 only
        {0.15, 0.55, {1.5, 4.0}},
        {0.16, 0.54, {4.0}},
        {0.95, 1.0, {}},  // the stroke's next dab, at 12.5, lies on the next segment
    };
    for (const Case& c : cases) {
        const std::vector<DabSample> dabs = dabsOf(straightSegment(), bySize, c.tmin, c.tmax);
        ASSERT_EQ(dabs.size(), c.xs.size()) << c.tmin << " " << c.tmax;
        for (std::size_t i = 0; i < dabs.size(); ++i) {
            EXPECT_EQ(dabs[i].x, c.xs[i]);
            EXPECT_EQ(dabs[i].y, 3.0);
            EXPECT_EQ(dabs[i].pressure, 1.0);  // the pressure is in the radius
        }
    }
    // With another target the pressure runs along the segment: dab 2 at t = 0.4.
    const std::vector<DabSample> dabs = dabsOf(straightSegment(), {2.5, true, false}, 0.2, 0.6);
    ASSERT_EQ(dabs.size(), 1u);
    EXPECT_DOUBLE_EQ(dabs[0].pressure, 0.7);
}

TEST(DabWalkTest, ScaledSpacingCountsDabsByTheSpacingIntegral) {
    // Equal pressures make the integral linear: spacing 0.5 x 2.5 = 1.25, so
    // a segment of length 10 after 0.5 dabs holds dabs 1 to 8.
    DabSegment s = straightSegment();
    s.pressure1 = 0.5;
    s.before = 0.5;
    s.after = 8.5;
    const std::vector<DabSample> dabs = dabsOf(s, {2.5, false, true}, 0.0, 1.0);
    ASSERT_EQ(dabs.size(), 8u);
    EXPECT_DOUBLE_EQ(dabs[0].x, 0.625);  // half a spacing in
    EXPECT_DOUBLE_EQ(dabs[7].x, 9.375);
    EXPECT_EQ(dabs[0].pressure, 0.5);
}

TEST(DabWalkTest, ClipKeepsTheSegmentPartThatCanReachTheBox) {
    const DabSegment s = straightSegment();  // y = 3, x from 0 to 10
    struct Case {
        DabReachBox box;
        double r;
        bool reaches;
        double tmin, tmax;
    };
    const Case cases[] = {
        {{4.0, 0.0, 6.0, 5.0}, 1.0, true, 0.3, 0.7},
        {{-5.0, 0.0, 20.0, 5.0}, 1.0, true, 0.0, 1.0},
        {{4.0, 5.0, 6.0, 8.0}, 1.0, false, 0.0, 0.0},  // 2 below the box, radius 1
        {{4.0, 5.0, 6.0, 8.0}, 2.0, true, 0.2, 0.8},   // touching counts
        {{12.0, 0.0, 14.0, 5.0}, 1.0, false, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        double tmin = 0.0, tmax = 1.0;
        const bool reaches = clipSegmentToReach(s, c.box, c.r, c.r, tmin, tmax);
        EXPECT_EQ(reaches, c.reaches) << c.box.minX << " " << c.box.minY << " " << c.r;
        if (reaches && c.reaches) {
            EXPECT_DOUBLE_EQ(tmin, c.tmin);
            EXPECT_DOUBLE_EQ(tmax, c.tmax);
        }
    }
}

TEST(DabWalkTest, ClosingDabOnlyWhenTheStrokeEndsBetweenDabs) {
    struct Case {
        double total, unit;
        bool closing;
    };
    const Case cases[] = {
        {0.0, 2.5, false},                               // one point: its first dab is all
        {10.0, 2.5, false},                              // ends on dab 4
        {10.75, 2.5, true},                              // 0.3 spacings after dab 4
        {10.0 + 2.5e-8, 2.5, false},                     // on a dab within 1e-7 spacings
        {10.0 + 2.5e-6, 2.5, true},  {7.25, 1.0, true},  // pressure-scaled: counted in dabs
        {7.0, 1.0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasClosingDab(c.total, c.unit), c.closing) << c.total << " " << c.unit;
    }
}

TEST(DabWalkTest, ResumedPathWalkSkipsOnlyTheWalkedSegments) {
    // Points along x, one unit apart, then a point repeated with a new
    // pressure (a zero-length segment gives one dab at its end).
    const std::vector<Point> pts = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {2, 0, 0.5f}, {3, 0, 1}};
    const std::vector<double> distance = {0, 1, 2, 2, 3};
    DabPath path;
    path.points = pts.data();
    path.count = pts.size();
    path.cumulativeDistance = distance.data();
    path.spacing = {0.5, true, false};
    path.size = 2.0;
    auto walk = [&](std::uint64_t walked) {
        std::vector<double> xs;
        walkPathDabs(
            path, walked, nullptr, [&](double x, double, double) { xs.push_back(x); }, [] {});
        return xs;
    };
    EXPECT_EQ(walk(0), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2, 2.5, 3}));
    EXPECT_EQ(walk(2), (std::vector<double>{1.5, 2, 2, 2.5, 3}));
    EXPECT_EQ(walk(5), (std::vector<double>{}));
    EXPECT_FALSE(pathHasClosingDab(path));
}

// A box whose grown edge passes exactly through a dab: the dab touches the
// box's pixel centres on its rim, so the clipped walk must take it. Every dab
// of each segment below (along y, of awkward lengths, under constant and
// pressure-scaled spacing) is put on the lower and on the upper grown edge in
// turn.
TEST(DabWalkTest, ClippedWalkTakesADabOnTheEdgeOfTheReach) {
    struct Case {
        float y0, y1;
        float pressure0, pressure1;
        DabSpacing spacing;
        double before;
        const char* what;
    };
    const Case cases[] = {
        {35.5f, 70.5625f, 1.0f, 1.0f, {1.0, true, false}, 0.0, "constant"},
        {17.0f, 44.25f, 1.0f, 1.0f, {0.125, true, false}, 3.0, "constant, after earlier dabs"},
        {55.375f, 74.5625f, 1.0f, 1.0f, {1.0, false, true}, 0.875, "scaled, even pressure"},
        {53.0f, 77.875f, 0.25f, 0.25f, {2.0, false, true}, 0.0, "scaled, low pressure"},
    };
    const double size = 4.0;  // the radius at pressure 1
    for (const Case& c : cases) {
        const std::vector<Point> pts = {{10.5f, c.y0, c.pressure0}, {10.5f, c.y1, c.pressure1}};
        const double length = double(c.y1) - double(c.y0);
        const double sp = c.spacing.spacing;
        const std::vector<double> distance = {c.before * sp, c.before * sp + length};
        const std::vector<double> dabCount = {
            c.before, c.before + length * dabCountOverSegment(double(c.pressure0) * sp,
                                                              double(c.pressure1) * sp, 1.0)};
        DabPath path;
        path.points = pts.data();
        path.count = pts.size();
        path.cumulativeDistance = distance.data();
        path.cumulativeDabs = dabCount.data();
        path.spacing = c.spacing;
        path.size = size;
        // From segment 1 on: no clip touches the dab at point 0.
        std::vector<double> ys;
        walkPathDabs(
            path, 1, nullptr, [&](double, double y, double) { ys.push_back(y); }, [] {});
        ASSERT_GT(ys.size(), 10u) << c.what;
        const double r =
            c.spacing.pressureIsSize ? size * double(std::max(c.pressure0, c.pressure1)) : size;
        int onEdge = 0;
        for (const double y : ys) {
            for (const double side : {-1.0, 1.0}) {
                // The box wholly on one side of the dab, its grown edge at y
                // where that sum is exact.
                const double edge = y + side * r;
                if (edge - side * r != y) {
                    continue;
                }
                ++onEdge;
                const DabReachBox box = side < 0.0 ? DabReachBox{0.0, edge - 30.0, 20.0, edge}
                                                   : DabReachBox{0.0, edge, 20.0, edge + 30.0};
                bool taken = false;
                walkPathDabs(
                    path, 1, &box, [&](double, double dy, double) { taken |= dy == y; }, [] {});
                EXPECT_TRUE(taken) << c.what << ": dab at y = " << y << ", box edge at " << edge;
            }
        }
        EXPECT_GT(onEdge, int(ys.size())) << c.what;
    }
}

}  // namespace
}  // namespace brenvallis
