/*
 * Checks the path from a stroke's points to painted pixels: the closed-form dab count along a
 * segment and its inverse, the bounds and cumulative tables built from the points, and the walk
 * that stamps dabs into a tile. The cache must be built from the stroke as it stands before a tile
 * is rasterised from it, and a tile that is passed in carries the stroke buffer from one draw to
 * the next. Expected results come from numeric integration, counts worked by hand, or a plain
 * per-pixel reference, and painted pixels are often compared bit for bit, so the order of float
 * operations in the reference matters.
 */
#include "core/dab_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/dab_pixel_box.h"
#include "core/raster_tile.h"

namespace brenvallis {
namespace {

Stroke strokeOf(float size, std::initializer_list<Point> pts) {
    Stroke s;
    s.size = size;
    for (const Point& p : pts) {
        s.points.pushBack(p);
    }
    return s;
}

// Midpoint-rule integral of 1 / max(1/64, a + (b - a) t) over [0, c].
double integrate(double a, double b, double c) {
    // Constant spacing 0.5 up to 0.7 shows the scaling: each sample is 2, the sum is 400,000, and
    // multiplying by 0.7 / 200,000 gives 1.4 dabs.
    const int steps = 200000;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i) {
        const double t = (i + 0.5) * c / steps;
        // The floor keeps each sample at 64 or less, so zero spacing causes no division by zero.
        sum += 1.0 / std::max(1.0 / 64.0, a + (b - a) * t);
    }
    return sum * c / steps;
}

TEST(DabSamplingTest, DabCountMatchesTheIntegralInEveryBranch) {
    const struct {
        double a, b, c;
        const char* branch;
    } cases[] = {
        {0.5, 0.5, 0.7, "constant spacing"},
        {0.5, 0.5 + 0.0, 1.0, "constant spacing, whole segment"},
        {0.005, 0.01, 1.0, "below the floor throughout"},
        {0.2, 2.0, 0.6, "above the floor, growing"},
        {2.0, 0.2, 1.0, "above the floor, shrinking"},
        {0.001, 1.0, 1.0, "crossing the floor upward"},
        {1.0, 0.001, 1.0, "crossing the floor downward"},
        {0.0, 0.0, 1.0, "zero spacing"},
    };
    for (const auto& c : cases) {
        const double got = dabCountOverSegment(c.a, c.b, c.c);
        // The tolerance is relative for counts above 1 and absolute below, since a segment under
        // the floor yields tens of dabs while others yield only one or two.
        EXPECT_NEAR(got, integrate(c.a, c.b, c.c), 1e-6 * std::max(1.0, got)) << c.branch;
    }
    EXPECT_EQ(dabCountOverSegment(0.0, 0.0, 1.0), 64.0);
    EXPECT_EQ(dabCountOverSegment(0.25, 0.25, 1.0), 4.0);
}

TEST(DabSamplingTest, SegmentParamInvertsTheDabCount) {
    const struct {
        double a, b;
    } cases[] = {
        {0.5, 0.5}, {0.005, 0.01}, {0.005, 0.002}, {0.2, 2.0},
        {2.0, 0.2}, {0.001, 1.0},  {1.0, 0.001},   {0.0, 0.5},
    };
    // A round trip: the count up to t is fed back and must return t. At t = 0 the count is 0, so
    // the inverse must also cope with the very start, including a segment that begins with zero
    // spacing.
    for (const auto& c : cases) {
        for (double t : {0.0, 0.1, 0.37, 0.5, 0.93, 1.0}) {
            const double n = dabCountOverSegment(c.a, c.b, t);
            EXPECT_NEAR(segmentParamForDabCount(c.a, c.b, n), t, 1e-9)
                << c.a << " -> " << c.b << " at " << t;
        }
    }
    // Spacing below 1/64 is taken as 1/64: 64 dabs per unit.
    EXPECT_EQ(segmentParamForDabCount(0.001, 0.001, 32.0), 0.5);
}

TEST(DabSamplingTest, PixelIndicesFollowPixelCentresAndClamp) {
    // Centres at 0.5, 1.5, ... with origin 0 and pixel size 1.
    EXPECT_EQ(firstPixelIndex(1.5, 0.0, 1.0, 10), 1);
    // The first index is that of the first centre at or after the coordinate, and the end index is
    // one past the last centre at or before it. A coordinate exactly on centre 1.5 therefore gives
    // the half-open range [1, 2), one pixel, while 1.6 has already passed that centre.
    EXPECT_EQ(firstPixelIndex(1.6, 0.0, 1.0, 10), 2);
    EXPECT_EQ(endPixelIndex(1.5, 0.0, 1.0, 10), 2);
    EXPECT_EQ(endPixelIndex(1.4, 0.0, 1.0, 10), 1);
    EXPECT_EQ(firstPixelIndex(-50.0, 0.0, 1.0, 10), 0);
    EXPECT_EQ(endPixelIndex(50.0, 0.0, 1.0, 10), 10);
    // A start beyond the last pixel clamps to the count, not to the last index, so the range comes
    // out empty.
    EXPECT_EQ(firstPixelIndex(50.0, 0.0, 1.0, 10), 10);
    // Far beyond the int32 range: clamped before conversion.
    EXPECT_EQ(firstPixelIndex(1e300, 0.0, 1.0, 10), 10);
    EXPECT_EQ(endPixelIndex(-1e300, 0.0, 1.0, 10), 0);
    // Downsampled and offset: centres at -3 + 2c + 1.
    EXPECT_EQ(firstPixelIndex(6.0, -3.0, 2.0, 100), 4);
    EXPECT_EQ(endPixelIndex(6.0, -3.0, 2.0, 100), 5);
}

TEST(DabSamplingTest, BoundsCoverTheDabsOfTheScannedPoints) {
    Stroke s = strokeOf(10.0f, {{0, 0, 0.5f}, {20, 5, 1.0f}, {40, -5, 0.2f}});
    s.pixelAspect = 2.0f;
    Bounds b = s.boundsFrom(0, AbortCheck());
    // The greatest pressure among the scanned points sets one radius for them all. The last point
    // alone, at pressure 0.2, would reach only x = 41, but the box extends to 40 + 5 = 45. The
    // aspect narrows the dab in x only, so y still takes the full 10.
    EXPECT_EQ(b.minX, -5.0);  // R = 10 x 1.0, Rx = 5
    EXPECT_EQ(b.maxX, 45.0);
    EXPECT_EQ(b.minY, -15.0);
    EXPECT_EQ(b.maxY, 15.0);
    b = s.boundsFrom(2, AbortCheck());  // R = 10 x 0.2
    // Scanning from point 2 leaves only pressure 0.2: R = 2 and Rx = 1, hence 40 - 1 = 39 and -5 +
    // 2 = -3. The match is approximate because 0.2f is not exactly 0.2.
    EXPECT_NEAR(b.minX, 39.0, 1e-6);
    EXPECT_NEAR(b.maxY, -3.0, 1e-6);
    EXPECT_TRUE(s.boundsFrom(3, AbortCheck()).isEmpty());

    s.pressureTarget = PressureTarget::Flow;  // R = size whatever the pressure
    EXPECT_EQ(s.boundsFrom(2, AbortCheck()).minX, 35.0);

    // Zero pressure throughout, zero flow and zero opacity each mean that nothing can be painted.
    // The result is then an empty box, not a zero-sized one around the points.
    Stroke quiet = strokeOf(10.0f, {{0, 0, 0.0f}, {5, 5, 0.0f}});
    EXPECT_TRUE(quiet.boundsFrom(0, AbortCheck()).isEmpty());
    Stroke noFlow = strokeOf(10.0f, {{0, 0, 1.0f}});
    noFlow.flow = 0.0f;
    EXPECT_TRUE(noFlow.boundsFrom(0, AbortCheck()).isEmpty());
    Stroke noOpacity = strokeOf(10.0f, {{0, 0, 1.0f}});
    noOpacity.opacity = 0.0f;
    EXPECT_TRUE(noOpacity.boundsFrom(0, AbortCheck()).isEmpty());
    Stroke inv;
    inv.mode = PaintMode::Invert;
    EXPECT_TRUE(inv.boundsFrom(0, AbortCheck()).isEmpty());
}

TEST(DabSamplingTest, BoundsIntersectWithClosedEdges) {
    const Bounds a{0, 0, 10, 10};
    // Boxes that share only a corner count as intersecting. A default Bounds is empty and meets
    // nothing, not even another empty one.
    EXPECT_TRUE(a.intersects(Bounds{10, 10, 20, 20}));
    EXPECT_FALSE(a.intersects(Bounds{10.5, 0, 20, 20}));
    EXPECT_FALSE(a.intersects(Bounds{}));
    EXPECT_FALSE(Bounds{}.intersects(Bounds{}));
}

TEST(DabSamplingTest, ExtendedRecordMatchesAFreshOne) {
    for (PressureTarget target : {PressureTarget::Size, PressureTarget::Flow}) {
        Stroke s = strokeOf(8.0f, {{0, 0, 0.3f}, {5, 1, 0.6f}, {9, 7, 1.0f}});
        s.pressureTarget = target;
        s.pixelAspect = 1.5f;
        StrokeSampleCache grown;
        buildStrokeSampleCache(s, grown, AbortCheck(), 0);
        for (int i = 0; i < 600; ++i) {
            const std::size_t before = s.points.size();
            s.points.pushBack({float(i) * 0.7f, float(i % 13), 0.1f + float(i % 9) / 10.0f});
            // The last argument is the point count before the append, so the record is extended
            // from there. The totals are later compared with ==, so extending must add up the same
            // values in the same order as a full build.
            buildStrokeSampleCache(s, grown, AbortCheck(), before);
        }
        StrokeSampleCache fresh;
        buildStrokeSampleCache(s, fresh, AbortCheck(), 0);
        EXPECT_EQ(grown.cumulativeDistance, fresh.cumulativeDistance);
        EXPECT_EQ(grown.cumulativeDabs, fresh.cumulativeDabs);
        EXPECT_EQ(grown.constantSpacing, fresh.constantSpacing);
        EXPECT_EQ(grown.spacing, 2.0);
        // Only the Size target makes spacing follow pressure, and only then is the cumulative dab
        // table filled. The base spacing is 8 / 4 = 2 either way.
        EXPECT_EQ(fresh.constantSpacing, target != PressureTarget::Size);
        EXPECT_EQ(fresh.cumulativeDabs.empty(), target != PressureTarget::Size);
    }
}

TEST(DabSamplingTest, RecordOfAStrokeThatPaintsNothingStaysEmpty) {
    Stroke s = strokeOf(8.0f, {{0, 0, 0.0f}, {5, 1, 0.0f}});
    StrokeSampleCache c;
    buildStrokeSampleCache(s, c, AbortCheck(), 0);
    EXPECT_TRUE(c.bounds.isEmpty());
    EXPECT_TRUE(c.cumulativeDistance.empty());
    EXPECT_EQ(c.spacing, 2.0);
}

TEST(DabSamplingTest, TooLongAStrokeForExactDabIndicesIsRefused) {
    // 1e14 spacings of 0.25 px: a stroke 2.5e13 px long.
    Stroke s = strokeOf(1.0f, {{0, 0, 1}, {3e13f, 0, 1}});
    StrokeSampleCache c;
    // Catching by hand lets the message be checked as well as the type. An exception of another
    // type escapes the handler and fails the test.
    try {
        buildStrokeSampleCache(s, c, AbortCheck(), 0);
        FAIL() << "no exception";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "Stroke exceeds precise dab-sampling range");
    }
    // 2e13 px at 0.25 px spacing is 8e13 dabs, under the limit, whereas the 3e13 px stroke above
    // needs 1.2e14.
    Stroke ok = strokeOf(1.0f, {{0, 0, 1}, {2e13f, 0, 1}});
    EXPECT_NO_THROW(buildStrokeSampleCache(ok, c, AbortCheck(), 0));
}

TEST(DabSamplingTest, SamplingAsksTheCheckEvery256Points) {
    Stroke s;
    for (int i = 0; i < 600; ++i) {
        s.points.pushBack({float(i), 0, 1});
    }
    StrokeSampleCache c;
    int asked = 0;
    // The comma expression counts the call and then answers false, so the work carries on.
    buildStrokeSampleCache(
        s, c, [&] { return ++asked, false; }, 0);
    EXPECT_EQ(asked, 1 + 2);  // bounds scan at point 0; points 256 and 512
    EXPECT_THROW(buildStrokeSampleCache(
                     s, c, [] { return true; }, 0),
                 RenderAborted);
}

// One tile at the raster's top-left, 64 x 64, planes A = 0 and B = 1.
struct Tile {
    RasterGeometry g;
    std::vector<float> a, b;
    Tile() : a(64 * 64, 0.0f), b(64 * 64, 1.0f) {
        g.width = 64;
        g.height = 64;
    }
    // The given check reaches the walk alone; the cache is built with an empty one, so a test that
    // counts calls sees only those of the walk. Planes a and b are not reset between draws.
    void draw(const Stroke& s, RasterTile* tile = nullptr, const AbortCheck& check = AbortCheck()) {
        StrokeSampleCache c;
        buildStrokeSampleCache(s, c, AbortCheck(), 0);
        rasteriseStrokeInTile(s, c, g, 0, 0, 64, 64, a.data(), b.data(), check, tile);
    }
};

TEST(DabSamplingTest, ResumedWalkEqualsOneFreshWalk) {
    // Under constant and pressure-scaled spacing alike.
    for (PressureTarget target : {PressureTarget::Hardness, PressureTarget::Size}) {
        // The path stays inside the tile and sweeps across it three times, so later dabs land on
        // pixels that earlier ones have raised.
        Stroke s = strokeOf(5.0f, {{3, 3, 0.8f}});
        s.pressureTarget = target;
        s.hardness = 0.4f;
        s.flow = 0.3f;
        RasterTile resumed{};
        Tile t;
        for (int i = 1; i < 120; ++i) {
            s.points.pushBack(
                {3.0f + float(i % 40) * 1.4f, 3.0f + float(i) * 0.45f, 0.2f + float(i % 7) / 9.0f});
            if (i % 7 == 0) {
                t.draw(s, &resumed);
            }
        }
        // The loop's last draw was at i = 119, a multiple of 7, so this call finds no new points
        // and must leave the stroke buffer as it is.
        t.draw(s, &resumed);
        RasterTile once{};
        Tile u;
        u.draw(s, &once);
        EXPECT_EQ(resumed.stampedPoints, s.points.size());
        // The stroke buffers are compared rather than the planes, because t's planes were written
        // by 18 draws and u's by one.
        EXPECT_EQ(
            std::memcmp(resumed.topStrokeBuffer, once.topStrokeBuffer, sizeof once.topStrokeBuffer),
            0);
    }
}

TEST(DabSamplingTest, DabDensityIsLimitedPerCall) {
    // Near-zero pressure under pressure-scaled spacing: the spacing is taken
    // as 1/64 px, 3,712 dabs on each 58 px pass across the tile; 3,000
    // passes exceed 10,000,000 dabs in one call.
    Stroke s;
    s.size = 0.001f;
    s.pressureTarget = PressureTarget::Size;
    // 3,000 points make 2,999 passes of 3,712 dabs, about 11.1 million. Pressure stays above 0
    // throughout, since a stroke with no pressure has empty bounds and would yield no dabs to
    // count.
    for (int i = 0; i < 3000; ++i) {
        s.points.pushBack({i % 2 ? 60.0f : 2.0f, 30.0f, 0.0001f + 0.0001f * float(i % 2)});
    }
    Tile t;
    try {
        t.draw(s);
        FAIL() << "no exception";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "Excessive dab density in one tile");
    }
}

TEST(DabSamplingTest, WalkAsksTheCheckEvery256Dabs) {
    Stroke s = strokeOf(4.0f, {{0, 10, 1}, {63, 10, 1}});  // spacing 1: 64 dabs
    Tile t;
    int asked = 0;
    t.draw(s, nullptr, [&] { return ++asked, false; });
    EXPECT_EQ(asked, 0);
    Stroke longer = strokeOf(0.1f, {{0, 10, 1}, {63, 10, 1}});  // spacing 0.025: 2,521 dabs
    t.draw(longer, nullptr, [&] { return ++asked, false; });
    // 63 / 0.025 + 1 gives the 2,521 dabs, and the integer division gives 9 calls. The counter is
    // not reset, which works because the first draw, with 64 dabs, left it at 0.
    EXPECT_EQ(asked, 2521 / 256);
    EXPECT_THROW(t.draw(longer, nullptr, [] { return true; }), RenderAborted);
}

TEST(DabSamplingTest, OnePointStrokeGetsOneDabAndZeroPressurePaintsNothing) {
    Tile t;
    Stroke s = strokeOf(3.0f, {{10.5f, 10.5f, 1.0f}});
    s.flow = 0.5f;
    t.draw(s);
    // The dab sits on the centre of pixel (10, 10), so its coverage there equals the flow and B
    // falls from 1 to 0.5. A second dab would raise the stroke value to 0.75 and leave B at 0.25.
    EXPECT_EQ(t.b[10 * 64 + 10], 0.5f);  // one dab only: no closing dab at total 0
    Tile u;
    u.draw(strokeOf(3.0f, {{10.5f, 10.5f, 0.0f}, {20.5f, 10.5f, 0.0f}}));
    EXPECT_EQ(u.b, std::vector<float>(64 * 64, 1.0f));
    // Equal points with equal pressure: still one dab.
    Tile w;
    Stroke twice = strokeOf(3.0f, {{10.5f, 10.5f, 1.0f}, {10.5f, 10.5f, 1.0f}});
    twice.flow = 0.5f;
    w.draw(twice);
    EXPECT_EQ(w.b[10 * 64 + 10], 0.5f);
}

TEST(DabSamplingTest, BlendCoverageByLevel) {
    // The value moves toward the level by the coverage: 0.5 + (0.25 - 0.5) x 0.5 = 0.375 in the
    // third case. Zero coverage must return the value exactly.
    EXPECT_EQ(blendCoverage(0.5f, 0.5f, 0.0f), 0.25f);
    EXPECT_EQ(blendCoverage(0.5f, 0.5f, 1.0f), 0.75f);
    EXPECT_EQ(blendCoverage(0.5f, 0.5f, 0.25f), 0.375f);
    EXPECT_EQ(blendCoverage(0.3f, 0.0f, 0.7f), 0.3f);
}

}  // namespace
}  // namespace brenvallis

namespace brenvallis {
namespace {

// The stamping rule evaluated pixel by pixel, without any of the stamping
// loop's shortcuts (core chunks, skipped full chunks, skipped rows).
void referenceDab(const Stroke& s, const RasterGeometry& g, double x, double y, double p,
                  std::vector<float>& buf) {
    // Pressure scales one setting and leaves the others alone. Products are taken in double and
    // rounded to float once, because the callers compare results bit for bit.
    const bool size = s.pressureTarget == PressureTarget::Size;
    const double radius = size ? double(s.size) * p : double(s.size);
    const float hard =
        s.pressureTarget == PressureTarget::Hardness ? float(double(s.hardness) * p) : s.hardness;
    const float flow =
        s.pressureTarget == PressureTarget::Flow ? float(double(s.flow) * p) : s.flow;
    const float level = s.pressureTarget == PressureTarget::Opacity ? float(p) : 1.0f;
    const double aspect = s.pixelAspect;
    // Only the pixels near the dab are looked at; the tests below decide.
    const double rxPx = radius / aspect / g.pixelWidth + 2.0, ryPx = radius / g.pixelHeight + 2.0;
    const double cc = (x - g.originX) / g.pixelWidth, rc = (y - g.originY) / g.pixelHeight;
    // Clamping happens in double, before the conversion, so a dab far outside the raster cannot
    // overflow an int. The two spare pixels in the reach absorb truncation and rounding.
    const int c0 = int(std::max(0.0, std::min(double(g.width), cc - rxPx)));
    const int c1 = int(std::max(0.0, std::min(double(g.width), cc + rxPx)));
    const int r0 = int(std::max(0.0, std::min(double(g.height), rc - ryPx)));
    const int r1 = int(std::max(0.0, std::min(double(g.height), rc + ryPx)));
    for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) {
            const double cx = g.originX + (c + 0.5) * g.pixelWidth;
            const double cy = g.originY + (r + 0.5) * g.pixelHeight;
            if (std::abs(cx - x) > radius / aspect || std::abs(cy - y) > radius) {
                continue;
            }
            const double u = (cx - x) * aspect / radius;
            const double w = (cy - y) / radius;
            // Each square is rounded to float before the addition. Adding in double and rounding
            // once could change the last bit and move a pixel across the rim.
            const float d2 = float(u * u) + float(w * w);
            if (d2 > 1.0f) {
                continue;
            }
            float k = 1.0f;
            // With hardness 1 this branch is never taken, as d2 above 1 was skipped earlier, so
            // the division by 1 - hard cannot be by zero. For hardness 0.5 at distance 0.875, t =
            // 0.125 / 0.5 = 0.25 and k = 0.0625 x 2.5 = 0.15625.
            if (d2 > hard * hard) {
                const float t = (1.0f - std::sqrt(d2)) / (1.0f - hard);
                k = t * t * (3.0f - 2.0f * t);
            }
            float& b = buf[std::size_t(r) * std::size_t(g.width) + std::size_t(c)];
            // The gap is cut off at 0, so a dab with a low level never lowers what an earlier one
            // built up.
            b = b + std::max(0.0f, level - b) * (k * flow);
        }
    }
}

TEST(DabSamplingTest, StampingMatchesThePixelRuleExactly) {
    // The fixed seed makes a failing trial number repeatable with the same standard library.
    std::mt19937 rng(7);
    auto unit = [&] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); };
    for (int trial = 0; trial < 300; ++trial) {
        RasterGeometry g;
        g.width = 64;
        g.height = 64;
        g.pixelWidth = trial % 3 == 0 ? 0.75 : 1.0;
        g.pixelHeight = trial % 5 == 0 ? 1.5 : 1.0;
        g.originX = trial % 2 ? -3.25 : 0.0;
        Stroke s;
        s.mode = PaintMode::Restore;
        s.size = 1.0f + unit() * 30.0f;
        const float hards[] = {0.0f, 0.5f, 0.9f, 1.0f, unit()};
        s.hardness = hards[trial % 5];
        s.flow = trial % 4 ? 1.0f : unit();
        const float aspects[] = {1.0f, 2.0f, 0.5f};
        s.pixelAspect = aspects[trial % 3];
        s.pressureTarget = PressureTarget(trial % 4);
        // Several dabs at one place (equal points, changing pressure), so later
        // dabs meet a buffer filled by earlier ones.
        const Point at{unit() * 64.0f, unit() * 64.0f, 0.0f};
        std::vector<double> pressures;
        for (int i = 0; i < 4; ++i) {
            const float p = i == 0 || unit() < 0.5f ? 1.0f : unit();
            // Equal neighbouring points with equal pressure get no second dab, so repeating the
            // pressure here would make the reference stamp one dab too many.
            if (!pressures.empty() && float(pressures.back()) == p) {
                continue;
            }
            pressures.push_back(p);
            s.points.pushBack({at.x, at.y, p});
        }
        std::vector<float> a(64 * 64, 0.0f), b(64 * 64, 1.0f);
        StrokeSampleCache c;
        buildStrokeSampleCache(s, c, AbortCheck(), 0);
        rasteriseStrokeInTile(s, c, g, 0, 0, 64, 64, a.data(), b.data(), AbortCheck(), nullptr);

        std::vector<float> buf(64 * 64, 0.0f);
        for (double p : pressures) {
            referenceDab(s, g, at.x, at.y, p, buf);
        }
        std::vector<float> want(64 * 64);
        for (std::size_t i = 0; i < want.size(); ++i) {
            // Restore moves plane A toward 1 by the stroke value times the opacity; starting from
            // 0, that product is the result. Opacity enters here, once for the whole stroke, and
            // not in each dab.
            want[i] = 0.0f + (1.0f - 0.0f) * (buf[i] * s.opacity);
        }
        ASSERT_EQ(std::memcmp(a.data(), want.data(), want.size() * sizeof(float)), 0)
            << "trial " << trial;
    }
}

}  // namespace
}  // namespace brenvallis

namespace brenvallis {
namespace {

// The tiled walk (each tile clips the segments and dab indices to what can
// reach it, and resumes nothing here) against every dab of the stroke
// stamped pixel by pixel over the whole raster: the clip drops no dab that
// touches a pixel, and the dabs meet each pixel in the same order.
TEST(DabSamplingTest, TiledWalkEqualsEveryDabStampedOverTheRaster) {
    std::mt19937 rng(11);
    auto unit = [&] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); };
    for (int trial = 0; trial < 200; ++trial) {
        RasterGeometry g;
        // 150 x 100 is not a multiple of 64, so the right column of tiles is 22 pixels wide and
        // the bottom row 36 high, which exercises the clipped tiles.
        g.width = 150;
        g.height = 100;
        g.originX = trial % 2 ? -7.5 : 0.0;
        g.originY = trial % 3 ? 2.25 : 0.0;
        g.pixelWidth = trial % 4 == 0 ? 1.25 : 1.0;
        g.pixelHeight = trial % 5 == 0 ? 0.8 : 1.0;
        Stroke s;
        s.mode = PaintMode::Erase;
        s.size = 0.5f + unit() * 20.0f;
        s.hardness = unit();
        s.flow = trial % 3 ? 1.0f : 0.2f + unit() * 0.8f;
        s.opacity = trial % 4 ? 1.0f : unit();
        const float aspects[] = {1.0f, 2.0f, 0.5f};
        s.pixelAspect = aspects[trial % 3];
        s.pressureTarget = PressureTarget(trial % 4);
        const bool varying = trial % 2 == 0;
        // The start may lie up to 15 units outside the nominal area, so strokes also enter, leave
        // or miss the raster. The point is pushed before its pressure is varied, so the first one
        // has pressure 1.
        Point p{unit() * 180.0f - 15.0f, unit() * 130.0f - 15.0f, 1.0f};
        const int n = 1 + int(unit() * 30.0f);
        for (int i = 0; i < n; ++i) {
            s.points.pushBack(p);
            p.x += (unit() - 0.5f) * 40.0f;
            p.y += (unit() - 0.5f) * 40.0f;
            if (varying) {
                p.pressure = unit() < 0.1f ? 0.0f : unit();
            }
        }
        StrokeSampleCache c;
        buildStrokeSampleCache(s, c, AbortCheck(), 0);

        const std::size_t pixels = std::size_t(g.width) * std::size_t(g.height);
        std::vector<float> a(pixels, 0.0f), b(pixels, 1.0f);
        for (int ty = 0; ty < g.height; ty += 64) {
            for (int tx = 0; tx < g.width; tx += 64) {
                rasteriseStrokeInTile(s, c, g, tx, ty, std::min(64, g.width - tx),
                                      std::min(64, g.height - ty), a.data(), b.data(), AbortCheck(),
                                      nullptr);
            }
        }

        std::vector<float> buf(pixels, 0.0f);
        // The dabs come from the same cache as the tiled walk, so this checks clipping and order,
        // not spacing. Order matters because the level can differ from dab to dab and float
        // rounding depends on the sequence.
        forEachStrokeDab(s, c, AbortCheck(),
                         [&](double x, double y, double pr) { referenceDab(s, g, x, y, pr, buf); });
        std::vector<float> want(pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
            // Erase scales plane B, here 1 everywhere, by one minus the stroke value times the
            // opacity.
            want[i] = 1.0f * (1.0f - buf[i] * s.opacity);
        }
        ASSERT_EQ(std::memcmp(b.data(), want.data(), pixels * sizeof(float)), 0)
            << "trial " << trial;
    }
}

TEST(DabSamplingTest, DabSettingsScaleTheTarget) {
    Stroke s;
    s.size = 10.0f;
    s.hardness = 0.5f;
    s.flow = 0.8f;
    const struct {
        PressureTarget target;
        double radius;
        float hardness, flow, level;
    } cases[] = {
        {PressureTarget::Size, 5.0, 0.5f, 0.8f, 1.0f},
        {PressureTarget::Hardness, 10.0, 0.25f, 0.8f, 1.0f},
        {PressureTarget::Opacity, 10.0, 0.5f, 0.8f, 0.5f},
        {PressureTarget::Flow, 10.0, 0.5f, 0.4f, 1.0f},
    };
    // Pressure 0.5 only halves the chosen setting, which is exact in binary, so == is sound even
    // for 0.8f and 0.4f. Under Opacity the pressure itself becomes the level; the other targets
    // leave the level at 1.
    for (const auto& c : cases) {
        s.pressureTarget = c.target;
        const DabSettings d = dabSettings(s, 0.5);
        EXPECT_EQ(d.radius, c.radius);
        EXPECT_EQ(d.hardness, c.hardness);
        EXPECT_EQ(d.flow, c.flow);
        EXPECT_EQ(d.level, c.level);
    }
}

}  // namespace
}  // namespace brenvallis
