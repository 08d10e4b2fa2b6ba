/*
 * Pins down which raster pixels a dab's box covers, and how a prepared stroke becomes the
 * parameter block of the kernels. Both tests use one raster whose pixels are twice as wide as
 * high, so that mixing up the axes changes the numbers. The end dab in the second test follows the
 * box rule tested in the first.
 */
#include "gpu/pending_stroke.h"

#include <gtest/gtest.h>

#include "gpu/dab_pixel_bounds.h"

namespace brenvallis::gpu {
namespace {

RasterGeometry raster() {
    RasterGeometry g;
    g.width = 100;
    g.height = 50;
    g.originX = 10.0;
    g.pixelWidth = 2.0;
    g.pixelHeight = 1.0;
    return g;
}

// Pixel centres of that raster: x = 10 + 2 (c + 0.5), y = r + 0.5.
TEST(DabPixelBoundsTest, ThePixelsWhoseCentresLieInTheDabsBox) {
    struct Case {
        Dab dab;
        double aspect;
        // In the order x, y, width, height: {4, 7, 3, 6} is columns 4 to 6 and rows 7 to 12.
        PixelRect expected;
    };
    // The aspect narrows the box in x only: radius 3 at aspect 3 reaches 1 to each side but still
    // 3 up and down. Centres exactly on an edge count, as 17 and 25 do in the third case.
    const Case cases[] = {
        {{21.0, 10.0, 3.0, 1.0}, 1.0, {4, 7, 3, 6}},     // x 18..24: centres 19, 21, 23
        {{21.0, 10.0, 3.0, 1.0}, 3.0, {5, 7, 1, 6}},     // x 20..22: centre 21
        {{21.0, 10.0, 4.0, 1.0}, 1.0, {3, 6, 5, 8}},     // x 17..25: 17, ..., 25; y 6..14
        {{22.0, 10.0, 0.5, 1.0}, 1.0, {6, 9, 0, 2}},     // between two centres in x: empty
        {{21.0, 10.0, 0.0, 1.0}, 1.0, {0, 0, 0, 0}},     // radius 0
        {{21.0, 10.0, -1.0, 1.0}, 1.0, {0, 0, 0, 0}},    // negative radius
        {{15.0, -5.0, 8.0, 1.0}, 1.0, {0, 0, 7, 3}},     // clamped to the raster's start
        {{212.0, 52.0, 5.0, 1.0}, 1.0, {98, 47, 2, 3}},  // and to its end
    };
    for (const Case& c : cases) {
        const PixelRect r = dabPixelBounds(c.dab, c.aspect, raster());
        EXPECT_EQ(r.x, c.expected.x) << c.dab.x << " " << c.dab.radius;
        EXPECT_EQ(r.y, c.expected.y) << c.dab.x << " " << c.dab.radius;
        EXPECT_EQ(r.width, c.expected.width) << c.dab.x << " " << c.dab.radius;
        EXPECT_EQ(r.height, c.expected.height) << c.dab.x << " " << c.dab.radius;
        EXPECT_EQ(r.empty(), c.expected.empty());
    }
}

TEST(PendingStrokeTest, TheKernelsBlockOfAPreparedStroke) {
    // The four fractions differ from each other, so swapped fields show, and are exact in binary,
    // so they can be compared for equality.
    Stroke s;
    s.mode = PaintMode::Restore;
    s.colour = 0.25f;
    s.hardness = 0.5f;
    s.flow = 0.75f;
    s.opacity = 0.125f;
    s.pixelAspect = 2.0f;
    s.pressureTarget = PressureTarget::Flow;
    PreparedStroke p;
    p.visible = true;
    p.hasEndDab = true;
    p.endDab = Dab{21.0, 10.0, 3.0, 0.5};
    const StrokeParams k = pendingStrokeParams(s, p, raster());
    EXPECT_EQ(k.pixelAspect, 2.0);
    EXPECT_EQ(k.hardness, 0.5f);
    EXPECT_EQ(k.flow, 0.75f);
    EXPECT_EQ(k.opacity, 0.125f);
    EXPECT_EQ(k.targetLevel, 0.25f);
    EXPECT_EQ(k.mode, 1);
    EXPECT_EQ(k.pressureTarget, 3);
    EXPECT_EQ(k.active, 1);
    EXPECT_EQ(k.hasEndDab, 1);
    EXPECT_EQ(k.endX, 21.0);
    EXPECT_EQ(k.endPressure, 0.5);
    // x 19.5..22.5 (radius 3 over aspect 2): centre 21 only; y 7..13.
    EXPECT_EQ(k.endX0, 5);
    // One past the last column, as endY1 is one past the last row.
    EXPECT_EQ(k.endX1, 6);
    EXPECT_EQ(k.endY0, 7);
    EXPECT_EQ(k.endY1, 13);

    p.visible = false;
    p.hasEndDab = false;
    // p.endDab still holds its old values, so the radius 0 and pressure 1 below show that
    // hasEndDab decides.
    const StrokeParams hidden = pendingStrokeParams(s, p, raster());
    EXPECT_EQ(hidden.active, 0);
    EXPECT_EQ(hidden.hasEndDab, 0);
    EXPECT_EQ(hidden.endRadius, 0.0);
    EXPECT_EQ(hidden.endPressure, 1.0);
}

}  // namespace
}  // namespace brenvallis::gpu
