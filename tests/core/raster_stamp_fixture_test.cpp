// Pixel values computed by hand from the stamping rule: pixel (c, r) has its
// centre at (c + 0.5, r + 0.5) in these rasters (origin 0, pixel size 1).
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "core/raster.h"

namespace brenvallis {
namespace {

Stroke strokeWith(PaintMode mode, float size, std::initializer_list<Point> pts) {
    Stroke s;
    s.mode = mode;
    s.size = size;
    for (const Point& p : pts) {
        s.points.pushBack(p);
    }
    return s;
}

struct Render {
    std::unique_ptr<RasterCache> cache;
    RasterGeometry g;
    Render(int w, int h) {
        g.width = w;
        g.height = h;
    }
    void run(const std::vector<Stroke>& strokes) {
        renderMaskRaster(cache, strokes, g, AbortCheck());
    }
    float a(int c, int r) const {
        return cache->planeA[std::size_t(r) * std::size_t(g.width) + std::size_t(c)];
    }
    float b(int c, int r) const {
        return cache->planeB[std::size_t(r) * std::size_t(g.width) + std::size_t(c)];
    }
};

TEST(RasterStampFixtureTest, HardDabCoversTheClosedDisc) {
    Render r(32, 32);
    r.run({strokeWith(PaintMode::Erase, 3.0f, {{10.5f, 10.5f, 1.0f}})});
    // Erase: plane A stays 0, plane B drops to 0 inside d2 <= 1.
    const struct {
        int dc, dr;
        float b;
    } cases[] = {
        {0, 0, 0.0f}, {3, 0, 0.0f},   {0, -3, 0.0f}, {2, 2, 0.0f},  // 8/9 <= 1
        {3, 1, 1.0f},                                               // 10/9 > 1
        {4, 0, 1.0f}, {-2, -3, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.b(10 + c.dc, 10 + c.dr), c.b) << c.dc << "," << c.dr;
        EXPECT_EQ(r.a(10 + c.dc, 10 + c.dr), 0.0f);
    }
}

TEST(RasterStampFixtureTest, SoftDabFallsOffBySmoothstep) {
    Render r(32, 32);
    Stroke s = strokeWith(PaintMode::Restore, 4.0f, {{10.5f, 10.5f, 1.0f}});
    s.hardness = 0.0f;
    r.run({s});
    // t = 1 - distance / 4, k = t^2 (3 - 2t); Restore lifts plane A to k.
    EXPECT_EQ(r.a(10, 10), 1.0f);
    EXPECT_EQ(r.a(11, 10), 0.84375f);  // t = 0.75
    EXPECT_EQ(r.a(12, 10), 0.5f);      // t = 0.5
    EXPECT_EQ(r.a(10, 7), 0.15625f);   // t = 0.25
    EXPECT_EQ(r.a(14, 10), 0.0f);      // on the rim: t = 0
    EXPECT_EQ(r.b(12, 10), 1.0f);      // Restore keeps plane B at 1
}

TEST(RasterStampFixtureTest, FlowClosesAShareOfTheGapPerDab) {
    Render r(32, 32);
    // Two points at one place with different pressures: two dabs there. The
    // Hardness target keeps hardness 1 * p, so the centre gets k = 1 twice.
    Stroke s = strokeWith(PaintMode::Restore, 3.0f, {{10.5f, 10.5f, 1.0f}, {10.5f, 10.5f, 0.5f}});
    s.flow = 0.5f;
    s.pressureTarget = PressureTarget::Hardness;
    r.run({s});
    EXPECT_EQ(r.a(10, 10), 0.75f);
    // At distance 2 of radius 3 (d2 = 4/9): inside hardness 1 (k = 1) for the
    // first dab, outside hardness 0.5 (h2 = 0.25) for the second.
    const float d2 = 4.0f / 9.0f;
    const float t = (1.0f - std::sqrt(d2)) / 0.5f;
    const float k = t * t * (3.0f - 2.0f * t);
    const float expected = 0.5f + (1.0f - 0.5f) * (k * 0.5f);
    EXPECT_EQ(r.a(12, 10), expected);
}

TEST(RasterStampFixtureTest, OpacityTargetCapsTheDabLevel) {
    Render r(32, 32);
    Stroke s = strokeWith(PaintMode::Restore, 3.0f, {{10.5f, 10.5f, 0.5f}});
    s.pressureTarget = PressureTarget::Opacity;
    s.opacity = 0.5f;
    r.run({s});
    // Buffer 0.5 (the dab level), coverage 0.5 x opacity 0.5.
    EXPECT_EQ(r.a(10, 10), 0.25f);
    EXPECT_EQ(r.b(10, 10), 1.0f);

    Render e(32, 32);
    s.mode = PaintMode::Erase;
    e.run({s});
    EXPECT_EQ(e.b(10, 10), 0.75f);
}

TEST(RasterStampFixtureTest, GreyLevelBlendsTowardTheColour) {
    Render r(32, 32);
    Stroke s = strokeWith(PaintMode::Erase, 3.0f, {{10.5f, 10.5f, 1.0f}});
    s.colour = 0.25f;
    s.opacity = 0.5f;
    r.run({s});
    EXPECT_EQ(r.a(10, 10), 0.0f * 0.5f + 0.25f * 0.5f);
    EXPECT_EQ(r.b(10, 10), 1.0f * 0.5f + 0.25f * 0.5f);
}

TEST(RasterStampFixtureTest, PixelAspectTwoHalvesTheXRadius) {
    Render r(64, 64);
    Stroke s = strokeWith(PaintMode::Restore, 10.0f, {{20.5f, 20.5f, 1.0f}});
    s.pixelAspect = 2.0f;
    r.run({s});
    EXPECT_EQ(r.a(25, 20), 1.0f);
    EXPECT_EQ(r.a(26, 20), 0.0f);
    EXPECT_EQ(r.a(15, 20), 1.0f);
    EXPECT_EQ(r.a(14, 20), 0.0f);
    EXPECT_EQ(r.a(20, 30), 1.0f);
    EXPECT_EQ(r.a(20, 31), 0.0f);
    EXPECT_EQ(r.a(20, 10), 1.0f);
}

TEST(RasterStampFixtureTest, DownsampledPixelsSampleTheirCentres) {
    // Pixel size 2 with origin (-3, 0): column c has its centre at -3 + 2c + 1.
    Render r(32, 16);
    r.g.originX = -3.0;
    r.g.pixelWidth = 2.0;
    r.g.pixelHeight = 2.0;
    r.run({strokeWith(PaintMode::Restore, 4.0f, {{10.0f, 1.0f, 1.0f}})});
    // Centres x = 6, 8, ..., 14 lie within 4 of x = 10; row 0 has centre y 1.
    EXPECT_EQ(r.a(3, 0), 0.0f);  // x = 4
    EXPECT_EQ(r.a(4, 0), 1.0f);  // x = 6
    EXPECT_EQ(r.a(8, 0), 1.0f);  // x = 14
    EXPECT_EQ(r.a(9, 0), 0.0f);  // x = 16
    EXPECT_EQ(r.a(6, 2), 1.0f);  // (10, 5): on the rim, inside a hard dab
    EXPECT_EQ(r.a(6, 3), 0.0f);  // (10, 7)
}

// Hard dabs of radius 4 and flow 0.5, one spacing (1 px) apart, along
// strokes that cross the edge between two tiles. In each a dab lies exactly
// 4 beyond the pixel centres nearest the edge in one tile, so it reaches
// them on its rim (falloff 1); each of the n dabs within 4 of a pixel closes
// half its gap, 1 - 0.5^n, whichever tile draws it.
TEST(RasterStampFixtureTest, DabOnTheEdgeOfATilesReachIsStampedInIt) {
    const struct {
        Point from, to;
        int c, r, dabs;
    } cases[] = {
        // Down across rows: dab 32 at y = 67.5 for row 63, nine dabs each side.
        {{10.5f, 35.5f, 1.0f}, {10.5f, 70.5625f, 1.0f}, 10, 63, 9},
        {{10.5f, 35.5f, 1.0f}, {10.5f, 70.5625f, 1.0f}, 10, 64, 9},
        // Right across columns, the same stroke turned.
        {{35.5f, 10.5f, 1.0f}, {70.5625f, 10.5f, 1.0f}, 63, 10, 9},
        {{35.5f, 10.5f, 1.0f}, {70.5625f, 10.5f, 1.0f}, 64, 10, 9},
        // Up across rows: dab 32 at y = 60.5 for row 64.
        {{10.5f, 92.5f, 1.0f}, {10.5f, 57.4375f, 1.0f}, 10, 64, 9},
        {{10.5f, 92.5f, 1.0f}, {10.5f, 57.4375f, 1.0f}, 10, 63, 9},
        // Down, the edge dab where the reach of the second tile begins: dab
        // 30 at y = 60.5 for row 64 (dabs 30 to 36 and the closing dab at
        // 67.375), and for row 63 also dab 29.
        {{10.5f, 30.5f, 1.0f}, {10.5f, 67.375f, 1.0f}, 10, 64, 8},
        {{10.5f, 30.5f, 1.0f}, {10.5f, 67.375f, 1.0f}, 10, 63, 9},
    };
    for (const auto& c : cases) {
        Render r(128, 128);
        Stroke s = strokeWith(PaintMode::Restore, 4.0f, {c.from, c.to});
        s.flow = 0.5f;
        r.run({s});
        EXPECT_EQ(r.a(c.c, c.r), 1.0f - std::ldexp(1.0f, -c.dabs))
            << c.from.x << "," << c.from.y << " pixel " << c.c << "," << c.r;
    }
}

// Hard dabs of radius 40 along y = 0.5: the covered run of row 0 ends 40 px
// beyond the last dab, so its end shows where the last dab was stamped.
int coveredEnd(float x0, float x1) {
    Render r(128, 1);
    r.run({strokeWith(PaintMode::Restore, 40.0f, {{x0, 0.5f, 1.0f}, {x1, 0.5f, 1.0f}})});
    int end = 0;
    for (int c = 0; c < 128; ++c) {
        if (r.a(c, 0) == 1.0f) {
            end = c + 1;
        }
    }
    return end;
}

TEST(RasterStampFixtureTest, SpacingAndTheClosingDab) {
    // Exactly 3 spacings: dabs at 0, 10, 20 and 30, no closing dab; pixel 69
    // (centre 69.5) lies within 40 of 30.
    EXPECT_EQ(coveredEnd(0.0f, 30.0f), 70);
    // 2.5 spacings: dabs at 0, 10, 20 and a closing dab at 25.
    EXPECT_EQ(coveredEnd(0.0f, 25.0f), 65);
    // Just short of 3 spacings in float (0.3f to 30.3f is 29.9999992 long):
    // dabs at 0.3, 10.3 and 20.3, and the closing dab at 30.3 reaches 69.5.
    EXPECT_EQ(coveredEnd(0.3f, 30.3f), 70);
}

}  // namespace
}  // namespace brenvallis
