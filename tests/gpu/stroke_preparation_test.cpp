/*
 * Exercises prepareStroke, which walks a stroke's points and turns them into dabs for the GPU, and
 * the StrokeCache that lets a later call resume that walk. A call either restarts and hands out
 * the whole dab list, or continues and hands out just the dabs that are new since the last call
 * with that cache. The closing dab at the last point is reported apart from the list, because
 * further points can make it obsolete. The tests cover spacing, clipping, restarts, refused input,
 * limits and aborts, then compare random strokes with the CPU engine's walk and with fresh
 * preparations.
 */
#include "gpu/stroke_preparation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/dab_sampling.h"

namespace brenvallis::gpu {
namespace {

// A raster of 1000 x 1000 layer pixels from the origin (100 x 100 pixels of
// 10), so that the strokes below lie well inside.
RasterGeometry raster(double pixel = 10.0, std::int32_t size = 100) {
    RasterGeometry g;
    g.width = size;
    g.height = size;
    g.pixelWidth = pixel;
    g.pixelHeight = pixel;
    // A time scale of 0 is refused with "Invalid visibility time scale", so the helper has to set
    // one even for tests that have nothing to do with time.
    g.timeScale = 24;
    return g;
}

// The default size of 40 gives a spacing of 10 and, at full pressure, a radius of 40, so expected
// positions can be counted by hand. A size of 4 gives a spacing of 1 and a radius of 4.
Stroke stroke(std::vector<Point> points, float size = 40.0f) {
    Stroke s;
    s.size = size;
    for (const Point& p : points) {
        s.points.pushBack(p);
    }
    return s;
}

// The cache lives for this one call, so the result is a restart with the complete list. Tests
// about continuing must hold a StrokeCache of their own.
PreparedStroke prepare(const Stroke& s, const RasterGeometry& g = raster()) {
    StrokeCache cache;
    return prepareStroke(cache, s, g, {});
}

// Collects the listed dabs only. The closing dab in endDab is left out and has to be checked
// separately.
std::vector<double> xs(const PreparedStroke& p) {
    std::vector<double> out;
    for (const Dab& d : p.dabs) {
        out.push_back(d.x);
    }
    return out;
}

// Compares bytes rather than numbers, which is stricter than ==: 0 and -0 count as different. A
// continued walk must end up with the same rounding as a fresh one, and a tolerance would hide a
// drift.
bool sameDab(const Dab& a, const Dab& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(StrokePreparationTest, DabsLieAQuarterOfTheSizeApartWithAnEndDabOffTheSpacing) {
    struct Case {
        const char* what;
        std::vector<Point> points;
        std::vector<double> dabs;
        bool endDab;
        double endX;
    };
    // A length of 23 holds dabs at 0, 10 and 20, and the 3 units left over call for a closing dab
    // on the last point. A length of 30 ends on a regular dab, so no closing one is needed. In the
    // float case the length is about 29.9999992, so the dab at 30 is not reached and the last
    // point gets the closing dab.
    const Case cases[] = {
        {"one point", {{100, 100, 1}}, {100}, false, 0},
        {"three spacings", {{100, 100, 1}, {130, 100, 1}}, {100, 110, 120, 130}, false, 0},
        {"2.3 spacings", {{100, 100, 1}, {123, 100, 1}}, {100, 110, 120}, true, 123},
        // Just short of three spacings in float: the closing dab is there.
        {"0.3 to 30.3", {{0.3f, 100, 1}, {30.3f, 100, 1}}, {0.3f, 10.3f, 20.3f}, true, 30.3f},
        {"a repeated point", {{100, 100, 1}, {100, 100, 1}}, {100}, false, 0},
    };
    for (const Case& c : cases) {
        const PreparedStroke p = prepare(stroke(c.points));
        ASSERT_EQ(xs(p).size(), c.dabs.size()) << c.what;
        for (std::size_t i = 0; i < c.dabs.size(); ++i) {
            // Expected values such as 20.3f are rounded on their own, while the walk starts from
            // 0.3f, so the two differ by nearly 1e-6. The closing dab below is compared exactly,
            // since it sits on the point itself.
            EXPECT_NEAR(p.dabs[i].x, c.dabs[i], 1e-5) << c.what;
        }
        EXPECT_EQ(p.hasEndDab, c.endDab) << c.what;
        if (c.endDab) {
            EXPECT_EQ(p.endDab.x, c.endX) << c.what;
            EXPECT_EQ(p.endDab.radius, 40.0) << c.what;
        }
        EXPECT_TRUE(p.restart && p.visible && p.constantSpacing) << c.what;
        EXPECT_EQ(p.pointCount, c.points.size());
    }
}

TEST(StrokePreparationTest, PressureChangesAtOnePlaceGiveOneDab) {
    // The second point adds no length, yet its new pressure must show, so it gets a second dab at
    // the same position. A repeated point with equal pressure adds none, as the spacing test
    // shows.
    Stroke s = stroke({{100, 100, 1}, {100, 100, 0.5f}});
    s.pressureTarget = PressureTarget::Opacity;
    const PreparedStroke p = prepare(s);
    ASSERT_EQ(p.dabs.size(), 2u);
    EXPECT_EQ(p.dabs[1].pressure, 0.5);
    EXPECT_EQ(p.dabs[1].radius, 40.0) << "the target is not Size";
    // With target Size the pressure scales the radius.
    s.pressureTarget = PressureTarget::Size;
    EXPECT_EQ(prepare(s).dabs[1].radius, 20.0);
}

TEST(StrokePreparationTest, ThePressureTargetDecidesWhetherSpacingIsConstant) {
    for (int target = 0; target < 4; ++target) {
        Stroke s = stroke({{100, 100, 1}, {200, 100, 0.5f}, {300, 100, 1}});
        s.pressureTarget = static_cast<PressureTarget>(target);
        // Spacing varies only when the target's value is 0 and the pressures differ. Setting the
        // middle pressure back to 1 below removes the difference, so spacing is then constant for
        // each of the four targets.
        EXPECT_EQ(prepare(s).constantSpacing, target != 0) << target;
        s.points.mutableAt(1).pressure = 1.0f;
        EXPECT_TRUE(prepare(s).constantSpacing) << target;
    }
}

// Dabs that cannot touch the raster are dropped; the walk still counts.
TEST(StrokePreparationTest, OnlyDabsThatReachTheRasterAreKept) {
    // Dabs lie at steps of 10 from -500, so the kept ones run from -30 to 1030, which makes 1060 /
    // 10 + 1 = 107. The whole length of 2000 is exactly 200 spacings, hence no closing dab.
    const Stroke s = stroke({{-500, 500, 1}, {1500, 500, 1}});
    const PreparedStroke p = prepare(s);
    ASSERT_FALSE(p.dabs.empty());
    // Pixel centres run from 5 to 995; a dab of radius 40 reaches them from
    // -35 to 1035.
    EXPECT_EQ(p.dabs.front().x, -30.0);
    EXPECT_EQ(p.dabs.back().x, 1030.0);
    EXPECT_EQ(p.dabs.size(), 107u);
    EXPECT_FALSE(p.hasEndDab);
    EXPECT_TRUE(prepare(s, raster(10.0, 0)).dabs.empty()) << "an empty raster";
}

// A dab exactly its radius beyond the last pixel centres reaches them on
// its rim, so it is kept, as the CPU engine stamps it: on a raster of 64
// rows of 1 (centres up to 63.5), a dab of these strokes lies at 67.5 on
// its way out and on its way in.
TEST(StrokePreparationTest, ADabOnTheEdgeOfTheRastersReachIsKept) {
    const struct {
        Point from, to;
        double edgeY;
    } cases[] = {
        {{10.5f, 35.5f, 1}, {10.5f, 70.5625f, 1}, 67.5},
        {{10.5f, 92.5f, 1}, {10.5f, 57.4375f, 1}, 67.5},
    };
    for (const auto& c : cases) {
        // Size 4 gives radius 4 and spacing 1, so the reach ends at 63.5 + 4 = 67.5. On the way
        // out that is 32 steps from 35.5; on the way in it is 25 steps from 92.5.
        const PreparedStroke p = prepare(stroke({c.from, c.to}, 4.0f), raster(1.0, 64));
        bool kept = false;
        for (const Dab& d : p.dabs) {
            // Start, spacing and edge are multiples of one half, which floating point holds
            // exactly, so == can be used without a tolerance.
            kept |= d.y == c.edgeY;
        }
        EXPECT_TRUE(kept) << "the dab at y = " << c.edgeY;
    }
}

TEST(StrokePreparationTest, StrokesThatPaintNothingGiveNoDabs) {
    struct Case {
        const char* what;
        void (*change)(Stroke&);
    };
    const Case cases[] = {
        {"opacity 0", [](Stroke& s) { s.opacity = 0.0f; }},
        {"flow 0", [](Stroke& s) { s.flow = 0.0f; }},
        {"all pressures 0",
         [](Stroke& s) {
             for (auto& p : s.points.mutablePoints(false)) {
                 p.pressure = 0.0f;
             }
         }},
        {"not visible",
         [](Stroke& s) {
             s.lifetime = StrokeLifetime::Single;
             // 48 / 24 puts the start at 2 seconds, later than the raster's default time, so the
             // stroke has not appeared yet.
             s.start = 48;
             s.timeScale = 24;
         }},
        {"switched off", [](Stroke& s) { s.enabled = false; }},
    };
    for (const Case& c : cases) {
        // Without the change this stroke gives three dabs and a closing one, so both expectations
        // below have something to catch.
        Stroke s = stroke({{100, 100, 1}, {123, 100, 1}});
        c.change(s);
        const PreparedStroke p = prepare(s);
        EXPECT_TRUE(p.dabs.empty()) << c.what;
        EXPECT_FALSE(p.hasEndDab) << c.what;
    }
    // No pressure anywhere skips the range test of a pressure-scaled walk.
    Stroke far = stroke({{0, 0, 0}, {3e14f, 0, 0}});
    EXPECT_NO_THROW(prepare(far));
    // One pressure above 0 means that the stroke paints, so the range test applies again and a
    // length of 3e14 fails it.
    far.points.mutableAt(1).pressure = 1.0f;
    try {
        prepare(far);
        FAIL();
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "Stroke exceeds precise GPU dab-sampling range");
    }
}

TEST(StrokePreparationTest, AnInvisibleStrokeKeepsItsRunningValuesAndRestartsWhenSeen) {
    Stroke s = stroke({{100, 100, 1}, {200, 100, 1}});
    s.lifetime = StrokeLifetime::Single;
    // The stroke starts at 1 / 1, one second. The raster counts in 24ths, so time 0 lies before
    // the start and time 24 reaches it.
    s.start = 1;
    s.timeScale = 1;
    RasterGeometry g = raster();
    g.timeValue = 0;
    StrokeCache cache;
    const PreparedStroke hidden = prepareStroke(cache, s, g, {});
    EXPECT_FALSE(hidden.visible);
    EXPECT_TRUE(hidden.dabs.empty());
    // The hidden call still measures the stroke, so the running length is kept up to date although
    // no dabs are returned.
    EXPECT_EQ(cache.cumulativeDistance, 100.0);
    g.timeValue = 24;
    const PreparedStroke seen = prepareStroke(cache, s, g, {});
    EXPECT_TRUE(seen.restart);
    // The dabs withheld while the stroke was hidden now come in full: 100 / 10 + 1 = 11.
    // Continuing from the cached position would have given none.
    EXPECT_EQ(seen.dabs.size(), 11u);
}

TEST(StrokePreparationTest, AGrownStrokeGivesOnlyItsNewDabs) {
    Stroke s = stroke({{100, 100, 1}, {130, 100, 1}});
    StrokeCache cache;
    EXPECT_EQ(prepareStroke(cache, s, raster(), {}).dabs.size(), 4u);
    s.points.pushBack({150, 100, 1});
    // The first call ended on the dab at 130. The new point extends the path by 20, which yields
    // 140 and 150 and nothing older.
    const PreparedStroke grown = prepareStroke(cache, s, raster(), {});
    EXPECT_FALSE(grown.restart);
    EXPECT_EQ(xs(grown), (std::vector<double>{140, 150}));
    // An empty list with restart false means that nothing was added and the earlier dabs still
    // stand. It must not be read as a stroke that has disappeared.
    const PreparedStroke same = prepareStroke(cache, s, raster(), {});
    EXPECT_FALSE(same.restart);
    EXPECT_TRUE(same.dabs.empty());
    // Points compare as numbers: -0 where 0 was is no change.
    Stroke zero = stroke({{0, 100, 1}, {30, 100, 1}});
    StrokeCache zeroCache;
    prepareStroke(zeroCache, zero, raster(), {});
    Stroke negative = stroke({{-0.0f, 100, 1}, {30, 100, 1}, {40, 100, 1}});
    const PreparedStroke signs = prepareStroke(zeroCache, negative, raster(), {});
    EXPECT_FALSE(signs.restart);
    EXPECT_EQ(xs(signs), (std::vector<double>{40}));
}

// Anything but growth starts over with the whole dab list.
TEST(StrokePreparationTest, AnyOtherChangeRestarts) {
    struct Case {
        const char* what;
        void (*change)(Stroke&, RasterGeometry&);
    };
    const Case cases[] = {
        {"an old point moved", [](Stroke& s, RasterGeometry&) { s.points.mutableAt(0).y = 101; }},
        {"an old pressure",
         [](Stroke& s, RasterGeometry&) { s.points.mutableAt(1).pressure = 0.5f; }},
        {"fewer points", [](Stroke& s, RasterGeometry&) { s.points.resize(1); }},
        {"opacity", [](Stroke& s, RasterGeometry&) { s.opacity = 0.5f; }},
        {"colour", [](Stroke& s, RasterGeometry&) { s.colour = 0.25f; }},
        {"id", [](Stroke& s, RasterGeometry&) { s.id = 9; }},
        {"mode", [](Stroke& s, RasterGeometry&) { s.mode = PaintMode::Restore; }},
        {"raster size", [](Stroke&, RasterGeometry& g) { g.width = 99; }},
        {"raster origin", [](Stroke&, RasterGeometry& g) { g.originY = 0.5; }},
        {"pixel size", [](Stroke&, RasterGeometry& g) { g.pixelWidth = 5; }},
        {"visibility", [](Stroke& s, RasterGeometry&) { s.enabled = false; }},
    };
    for (const Case& c : cases) {
        Stroke s = stroke({{100, 100, 1}, {130, 100, 1}});
        RasterGeometry g = raster();
        StrokeCache cache;
        const PreparedStroke first = prepareStroke(cache, s, g, {});
        // The added point would by itself be a continuation giving 140 and 150. Together with the
        // change it must give the full list instead.
        s.points.pushBack({150, 100, 1});
        c.change(s, g);
        StrokeCache fresh;
        // A new cache supplies the reference list. For the stroke that is switched off this list
        // is empty, so there the restart flag alone tells the caller to discard the old dabs.
        const PreparedStroke expected = prepareStroke(fresh, s, g, {});
        const PreparedStroke again = prepareStroke(cache, s, g, {});
        EXPECT_TRUE(again.restart) << c.what;
        ASSERT_EQ(again.dabs.size(), expected.dabs.size()) << c.what;
        for (std::size_t i = 0; i < again.dabs.size(); ++i) {
            EXPECT_TRUE(sameDab(again.dabs[i], expected.dabs[i])) << c.what;
        }
    }
    // A change of time alone that keeps the visibility continues.
    Stroke s = stroke({{100, 100, 1}, {130, 100, 1}});
    RasterGeometry g = raster();
    StrokeCache cache;
    prepareStroke(cache, s, g, {});
    g.timeValue = 100;
    EXPECT_FALSE(prepareStroke(cache, s, g, {}).restart);
}

TEST(StrokePreparationTest, InvalidStrokesAndRastersAreRefusedWithTheirMessages) {
    struct Case {
        void (*change)(Stroke&, RasterGeometry&);
        const char* message;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The lambdas below convert to plain function pointers, so they cannot capture a local
    // variable. A static needs no capture.
    static const float kNan = nan;
    // A mode outside the enumeration and the known mode Invert are refused with different
    // messages, as the first is unknown and the second is a setting that this preparation does not
    // accept. The pixel width of 1e307 is finite, but 100 pixels of it make 1e309, beyond the
    // range of a double, so the extent has to be checked as well as the single values.
    const Case cases[] = {
        {[](Stroke& s, RasterGeometry&) { s.pressureTarget = static_cast<PressureTarget>(4); },
         "Invalid GPU pressure target"},
        {[](Stroke& s, RasterGeometry&) { s.pressureTarget = static_cast<PressureTarget>(-1); },
         "Invalid GPU pressure target"},
        {[](Stroke& s, RasterGeometry&) { s.mode = static_cast<PaintMode>(7); },
         "Unknown paint mode"},
        {[](Stroke&, RasterGeometry& g) { g.timeScale = 0; }, "Invalid visibility time scale"},
        {[](Stroke& s, RasterGeometry&) { s.size = 0; }, "Invalid GPU brush settings"},
        {[](Stroke& s, RasterGeometry&) { s.size = kNan; }, "Invalid GPU brush settings"},
        {[](Stroke& s, RasterGeometry&) { s.pixelAspect = 0; }, "Invalid GPU brush settings"},
        {[](Stroke& s, RasterGeometry&) { s.hardness = 1.5f; }, "Invalid GPU brush settings"},
        {[](Stroke& s, RasterGeometry&) { s.opacity = -0.1f; }, "Invalid GPU brush settings"},
        {[](Stroke& s, RasterGeometry&) { s.flow = kNan; }, "Invalid GPU brush settings"},
        {[](Stroke& s, RasterGeometry&) { s.mode = PaintMode::Invert; },
         "Invalid GPU brush settings"},
        {[](Stroke&, RasterGeometry& g) { g.width = -1; }, "Invalid GPU raster geometry"},
        {[](Stroke&, RasterGeometry& g) { g.pixelHeight = 0; }, "Invalid GPU raster geometry"},
        {[](Stroke&, RasterGeometry& g) { g.originX = INFINITY; }, "Invalid GPU raster geometry"},
        {[](Stroke&, RasterGeometry& g) { g.pixelWidth = 1e307; }, "Invalid GPU raster geometry"},
        {[](Stroke& s, RasterGeometry&) { s.points.mutableAt(1).x = kNan; },
         "Invalid GPU stroke point"},
        {[](Stroke& s, RasterGeometry&) { s.points.mutableAt(0).y = -INFINITY; },
         "Invalid GPU stroke point"},
        {[](Stroke& s, RasterGeometry&) { s.points.mutableAt(1).pressure = 1.5f; },
         "Invalid GPU stroke point"},
        {[](Stroke& s, RasterGeometry&) { s.points.mutableAt(1).pressure = -0.25f; },
         "Invalid GPU stroke point"},
    };
    for (const Case& c : cases) {
        Stroke s = stroke({{100, 100, 1}, {130, 100, 1}});
        RasterGeometry g = raster();
        c.change(s, g);
        StrokeCache cache;
        try {
            prepareStroke(cache, s, g, {});
            FAIL() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // A refused stroke must not leave a cache that a later call could continue from.
        EXPECT_FALSE(cache.valid);
    }
}

TEST(StrokePreparationTest, LimitsOfPointsAndDabWork) {
    StrokeCache cache;
    EXPECT_EQ(cache.pointLimit, 5'592'398);
    EXPECT_EQ(cache.dabWorkLimit, 1'000'000);
    cache.pointLimit = 3;
    Stroke s = stroke({{1, 1, 1}, {2, 2, 1}, {3, 3, 1}});
    EXPECT_NO_THROW(prepareStroke(cache, s, raster(), {}));
    // Three points meet the limit exactly and pass; the fourth exceeds it. The limit applies to
    // the stroke's total, since only one point is new to this cache.
    s.points.pushBack({4, 4, 1});
    try {
        prepareStroke(cache, s, raster(), {});
        FAIL();
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "GPU stroke exceeds point limit");
    }
    // Spacing 1 over 999,999 units: the first dab and 999,999 more.
    RasterGeometry wide = raster(1000.0, 1002);
    // 1002 pixels of 1000 units from -1000 reach to 1,001,000, so no dab is clipped and the length
    // of the list shows the full amount of work.
    wide.originX = -1000.0;
    StrokeCache work;
    const PreparedStroke p =
        prepareStroke(work, stroke({{0, 500, 1}, {999'999, 500, 1}}, 4.0f), wide, {});
    EXPECT_EQ(p.dabs.size(), 1'000'000u);
    try {
        // One unit more needs 1,000,001 dabs, one over the limit. The last point has moved, so
        // this call is a restart and not an extension of the earlier million.
        prepareStroke(work, stroke({{0, 500, 1}, {1'000'000, 500, 1}}, 4.0f), wide, {});
        FAIL();
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "GPU stroke exceeds dab work limit");
    }
    EXPECT_FALSE(work.valid) << "a failed preparation leaves nothing half done";
}

// The check is asked at the start, every 1024 points, every 256 dab
// positions and at the end: seven times for 901 dabs on one segment.
TEST(StrokePreparationTest, AnAbortStopsThePreparationAndResetsTheCache) {
    Stroke s = stroke({{0, 500, 1}, {900, 500, 1}}, 4.0f);
    // Check 7 is the last one, and an abort there still throws although the walk is finished. A
    // stop at 8 is never reached, so that run completes and asked ends up holding the total number
    // of checks.
    for (int stopAt : {1, 2, 3, 4, 7, 8}) {
        StrokeCache cache;
        int asked = 0;
        const AbortCheck abort = [&] { return ++asked >= stopAt; };
        if (stopAt == 8) {
            EXPECT_NO_THROW(prepareStroke(cache, s, raster(1.0, 1000), abort));
            EXPECT_EQ(asked, 7);
            continue;
        }
        EXPECT_THROW(prepareStroke(cache, s, raster(1.0, 1000), abort), RenderAborted) << stopAt;
        EXPECT_FALSE(cache.valid);
        EXPECT_EQ(cache.cumulativeDistance, 0.0);
    }
}

// A marked storage (one that a kept reference may still change) is never
// shared by the cache: it keeps a copy and extends it.
TEST(StrokePreparationTest, AMarkedStorageIsCopiedAndExtendedNotShared) {
    Stroke s = stroke({{100, 100, 1}, {130, 100, 1}});
    (void)s.points.mutableData();
    ASSERT_TRUE(s.points.mutableMarked());
    StrokeCache cache;
    prepareStroke(cache, s, raster(), {});
    EXPECT_FALSE(cache.stroke.points.sharesStorageWith(s.points));
    EXPECT_EQ(cache.stroke.points.size(), 2u);
    s.points.pushBack({150, 100, 1});
    const PreparedStroke grown = prepareStroke(cache, s, raster(), {});
    EXPECT_FALSE(grown.restart);
    EXPECT_EQ(cache.stroke.points.size(), 3u);
    // Changed in place through the kept access: the comparison sees it.
    s.points.mutableAt(0).x = 99;
    // The cache's own copy still has x = 100 here, so 99 shows up as a change. With shared storage
    // the points would be compared with themselves and the edit would go unnoticed.
    EXPECT_TRUE(prepareStroke(cache, s, raster(), {}).restart);

    Stroke plain = stroke({{100, 100, 1}});
    StrokeCache shared;
    prepareStroke(shared, plain, raster(), {});
    // Storage that was never marked can be shared, which spares the cache a copy of the points.
    EXPECT_TRUE(shared.stroke.points.sharesStorageWith(plain.points));
}

TEST(StrokePreparationTest, SettingsCompareAsNumbersAndColourByItsRawValue) {
    Stroke a, b;
    EXPECT_TRUE(sameStrokeSettings(a, b));
    b.points.pushBack({1, 1, 1});
    EXPECT_TRUE(sameStrokeSettings(a, b)) << "points are not compared";
    b.colour = 0.0f;  // the same level as Erase by mode, another raw value
    EXPECT_FALSE(sameStrokeSettings(a, b));
    // Copying a back over b undoes the colour change, so the sign of the zero hardness is the sole
    // difference, and == treats 0 and -0 as equal.
    b = a;
    b.hardness = -0.0f;
    a.hardness = 0.0f;
    EXPECT_TRUE(sameStrokeSettings(a, b));
    // NaN is unequal even to itself, so settings that contain one never count as unchanged.
    a.size = b.size = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(sameStrokeSettings(a, b));
}

// The dab positions of the CPU engine's walk, over a raster that holds them
// all: the same dabs, from the same rule.
TEST(StrokePreparationTest, DabsAreTheCpuEnginesDabs) {
    // The fixed seed makes a failure repeatable. Positions stay at least 50 units inside the
    // raster, so no dab is clipped and the two lists can be matched one to one.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> pos(50.0f, 950.0f), pressure(0.0f, 1.0f);
    for (int trial = 0; trial < 60; ++trial) {
        Stroke s;
        s.size = 2.0f + float(rng() % 60);
        s.pressureTarget = static_cast<PressureTarget>(rng() % 4);
        s.pixelAspect = trial % 3 == 0 ? 2.0f : 1.0f;
        const int n = 1 + int(rng() % 40);
        for (int i = 0; i < n; ++i) {
            s.points.pushBack({pos(rng), pos(rng), trial % 5 == 0 ? 1.0f : pressure(rng)});
        }
        StrokeSampleCache sample;
        // The sample cache has to be built first, because forEachStrokeDab walks the stroke with
        // it.
        buildStrokeSampleCache(s, sample, {}, 0);
        std::vector<Dab> cpu;
        forEachStrokeDab(s, sample, {}, [&](double x, double y, double p) {
            // The CPU callback reports no radius, so 0.0 fills the field and radii are left out of
            // the comparison.
            cpu.push_back({x, y, 0.0, p});
        });
        RasterGeometry g = raster(1.0, 1000);
        StrokeCache cache;
        const PreparedStroke gpu = prepareStroke(cache, s, g, {});
        std::vector<Dab> all = gpu.dabs;
        // The CPU walk delivers its closing dab as the last of the sequence, so the separate GPU
        // one is appended before the sizes are compared.
        if (gpu.hasEndDab) {
            all.push_back(gpu.endDab);
        }
        ASSERT_EQ(all.size(), cpu.size()) << trial;
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_NEAR(all[i].x, cpu[i].x, 1e-9 * 1000) << trial << " dab " << i;
            EXPECT_NEAR(all[i].y, cpu[i].y, 1e-9 * 1000) << trial << " dab " << i;
            EXPECT_NEAR(all[i].pressure, cpu[i].pressure, 1e-12) << trial << " dab " << i;
        }
    }
}

// The heart of incremental preparation: over random growth, edits and
// raster changes, the dabs a long-lived cache has handed out since its last
// restart are, bit for bit, those of a fresh preparation.
TEST(StrokePreparationTest, IncrementalEqualsFreshOverRandomGrowth) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> step(-30.0f, 30.0f), pressure(0.0f, 1.0f);
    int restarts = 0, continued = 0;
    for (int run = 0; run < 40; ++run) {
        Stroke s;
        s.size = 4.0f + float(rng() % 40);
        s.pressureTarget = static_cast<PressureTarget>(rng() % 4);
        s.pixelAspect = run % 4 == 0 ? 0.5f : 1.0f;
        s.hardness = 0.5f;
        // Every third run marks its storage before each preparation, which forces the cache to
        // extend a copy of its own.
        const bool marked = run % 3 == 0;
        RasterGeometry g = raster(2.0, 300);
        g.originX = -100.0;
        StrokeCache cache;
        std::vector<Dab> handed;
        Point at{250, 250, 1};
        for (int frame = 0; frame < 60; ++frame) {
            // Growing by 0 to 5 points also covers frames without growth and preparations of a
            // stroke that is still empty.
            const int grow = int(rng() % 6);
            for (int k = 0; k < grow; ++k) {
                at.x += step(rng);
                at.y += step(rng);
                at.pressure = rng() % 4 == 0 ? 1.0f : pressure(rng);
                s.points.pushBack(at);
            }
            // Three of the 40 values cause an edit, so about one frame in thirteen is changed in a
            // way that growth alone cannot explain.
            const unsigned edit = rng() % 40;
            if (edit == 0 && !s.points.empty()) {
                s.points.mutableAt(rng() % s.points.size()).x += 1.0f;
            } else if (edit == 1) {
                s.opacity = s.opacity == 1.0f ? 0.5f : 1.0f;
            } else if (edit == 2) {
                g.originY += 3.0;
            }
            if (marked) {
                (void)s.points.mutableData();
            }
            const PreparedStroke inc = prepareStroke(cache, s, g, {});
            StrokeCache freshCache;
            const PreparedStroke fresh = prepareStroke(freshCache, s, g, {});
            // A restart voids what was handed out before; otherwise the new dabs are appended. A
            // consumer has to follow the same rule for its list to match a fresh one.
            if (inc.restart) {
                handed.clear();
            }
            handed.insert(handed.end(), inc.dabs.begin(), inc.dabs.end());
            ASSERT_EQ(handed.size(), fresh.dabs.size()) << run << " frame " << frame;
            for (std::size_t i = 0; i < handed.size(); ++i) {
                ASSERT_TRUE(sameDab(handed[i], fresh.dabs[i])) << run << " frame " << frame;
            }
            // The closing dab holds for this frame only, so it is compared on its own and never
            // added to handed.
            ASSERT_EQ(inc.hasEndDab, fresh.hasEndDab);
            if (inc.hasEndDab) {
                ASSERT_TRUE(sameDab(inc.endDab, fresh.endDab));
            }
            ++(inc.restart ? restarts : continued);
            // Equality must be exact here too: a rounding difference in the running sums would
            // shift the dabs of later growth.
            ASSERT_EQ(cache.cumulativeDistance, freshCache.cumulativeDistance);
            ASSERT_EQ(cache.cumulativeDabPosition, freshCache.cumulativeDabPosition);
        }
    }
    EXPECT_GT(continued, 10 * restarts) << "mostly grown, now and then restarted";
    // More than 40 restarts in 40 runs means that at least one run restarted more than once, so
    // restarts are not limited to the first use of a cache.
    EXPECT_GT(restarts, 40);
}

}  // namespace
}  // namespace brenvallis::gpu
