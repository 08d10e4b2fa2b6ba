/*
 * Drives renderMaskRaster to the edges of what it accepts and checks the exact exception text on
 * the far side of each edge. Limit tests pair a refused input with the nearest accepted one, and
 * those about strokes use rasters of zero width so that large point lists are checked without
 * being drawn. Most tests pass one cache through several calls, because a cached stroke must be
 * checked and counted like a new one. The later tests read the cache itself after empty, failed
 * and aborted renders, comparing its tile count and memory figure with what it really holds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "core/raster.h"
#include "tests/host/failing_allocator.h"

namespace brenvallis {
namespace {

// An exception of a type other than E is not caught here and fails the calling test, so a match
// proves both type and text. The fallback text equals none of the expected messages, so a call
// that wrongly succeeds fails the comparison too.
template <typename E>
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "(no exception)";
}

RasterGeometry sized(int w, int h) {
    RasterGeometry g;
    g.width = w;
    g.height = h;
    return g;
}

TEST(RasterLimitsTest, InvalidGeometryIsRefusedBeforeAnyStroke) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case starts valid and has one thing spoiled, so a refusal can only come from that. The
    // last needs two fields.
    RasterGeometry cases[9];
    for (auto& g : cases) {
        g = sized(10, 10);
    }
    cases[0].width = -1;
    cases[1].height = -1;
    cases[2].pixelWidth = 0.0;
    cases[3].pixelHeight = -1.0;
    cases[4].originX = nan;
    cases[5].originY = inf;
    cases[6].timeScale = 0;
    cases[7].pixelWidth = inf;
    // Each value is finite alone, but 1e308 + 10 x 1e307 = 2e308 is above the largest double,
    // about 1.8e308.
    cases[8].originX = 1e308;  // origin + width x pixel overflows
    cases[8].pixelWidth = 1e307;
    // Far too many strokes would be the next message.
    const std::vector<Stroke> many(kMaxRasterStrokes + 1);
    for (const auto& g : cases) {
        std::unique_ptr<RasterCache> cache;
        EXPECT_EQ(messageOf<std::invalid_argument>(
                      [&] { renderMaskRaster(cache, many, g, AbortCheck()); }),
                  "Invalid mask raster geometry");
        // The pointer was null before the call, so the cache object must exist, marked invalid, by
        // the time the geometry is refused.
        EXPECT_FALSE(cache->valid);
    }
}

TEST(RasterLimitsTest, PixelLimitIsComputedWithoutWrapping) {
    std::unique_ptr<RasterCache> cache;
    const std::vector<Stroke> none;
    // 65,536 x 65,536 wraps to 0 in 32 bits.
    EXPECT_EQ(messageOf<std::length_error>(
                  [&] { renderMaskRaster(cache, none, sized(65536, 65536), AbortCheck()); }),
              "Mask transfer output exceeds 256 MiB");
    // One pixel over the limit: two float planes take 8 bytes a pixel, and 256 MiB / 8 =
    // 33,554,432.
    EXPECT_EQ(messageOf<std::length_error>(
                  [&] { renderMaskRaster(cache, none, sized(33554433, 1), AbortCheck()); }),
              "Mask transfer output exceeds 256 MiB");
    // Exactly at the limit, on the cache that was just refused twice. With no strokes plane B is 1
    // up to its last pixel.
    const RasterPlanes p = renderMaskRaster(cache, none, sized(8192, 4096), AbortCheck());
    EXPECT_EQ(p.planeA.size(), 33554432u);
    EXPECT_EQ(p.planeB[33554431], 1.0f);
}

TEST(RasterLimitsTest, StrokeCountLimit) {
    std::unique_ptr<RasterCache> cache;
    std::vector<Stroke> strokes(kMaxRasterStrokes);
    EXPECT_NO_THROW(renderMaskRaster(cache, strokes, sized(0, 0), AbortCheck()));
    EXPECT_EQ(cache->strokes.size(), kMaxRasterStrokes);
    strokes.emplace_back();
    EXPECT_EQ(messageOf<std::length_error>(
                  [&] { renderMaskRaster(cache, strokes, sized(0, 0), AbortCheck()); }),
              "Too many strokes");
}

TEST(RasterLimitsTest, SerialisedSizeLimit) {
    // 16 + 68 + 12 x points may not exceed 64 MiB: 5,592,398 points fit.
    std::unique_ptr<RasterCache> cache;
    Stroke s;
    // 16 + 68 + 12 x 5,592,398 = 67,108,860 bytes, 4 short of 64 MiB, so one more point of 12
    // bytes goes over.
    s.points.resize(5592398);
    std::vector<Stroke> strokes{s};
    EXPECT_NO_THROW(renderMaskRaster(cache, strokes, sized(0, 5), AbortCheck()));
    strokes[0].points.resize(5592399);
    EXPECT_EQ(messageOf<std::length_error>(
                  [&] { renderMaskRaster(cache, strokes, sized(0, 5), AbortCheck()); }),
              "Mask data exceeds 64 MiB");
}

TEST(RasterLimitsTest, SerialisedSizeCountsTheCachedStrokes) {
    // The first stroke is the cached one on the second call; its points still
    // count: 16 + 2 x 68 + 12 x 5,592,398 bytes is 64 bytes too many.
    std::unique_ptr<RasterCache> cache;
    Stroke a;
    a.points.resize(3000000);
    Stroke b;
    b.points.resize(2592398);
    EXPECT_NO_THROW(renderMaskRaster(cache, {a}, sized(0, 5), AbortCheck()));
    EXPECT_EQ(messageOf<std::length_error>([&] {
                  renderMaskRaster(cache, {a, b}, sized(0, 5), AbortCheck());
              }),
              "Mask data exceeds 64 MiB");
    // Six points fewer take off 72 bytes, which turns 64 too many into 8 to spare.
    b.points.resize(2592392);  // 8 bytes to spare
    EXPECT_NO_THROW(renderMaskRaster(cache, {a, b}, sized(0, 5), AbortCheck()));
}

TEST(RasterLimitsTest, StrokeRulesAreApplied) {
    std::unique_ptr<RasterCache> cache;
    Stroke s;
    // The stroke has no points, so the settings are checked even when there is nothing to draw.
    s.size = 0.0f;
    EXPECT_EQ(messageOf<std::invalid_argument>(
                  [&] { renderMaskRaster(cache, {s}, sized(8, 8), AbortCheck()); }),
              "Invalid brush settings");
    Stroke p;
    p.points.pushBack({std::numeric_limits<float>::infinity(), 0, 1});
    EXPECT_EQ(messageOf<std::invalid_argument>(
                  [&] { renderMaskRaster(cache, {p}, sized(8, 8), AbortCheck()); }),
              "Non-finite stroke point");
}

TEST(RasterLimitsTest, ACachedStrokeMadeInvalidIsRefused) {
    // The point storage stays the one the cache holds; the settings do not.
    struct Case {
        std::function<void(Stroke&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {[](Stroke& s) { s.size = 0.0f; }, "Invalid brush settings"},
        {[](Stroke& s) { s.hardness = std::numeric_limits<float>::quiet_NaN(); },
         "Invalid brush settings"},
        {[](Stroke& s) { s.flow = 1.5f; }, "Invalid brush settings"},
        {[](Stroke& s) { s.colour = 2.0f; }, "Invalid stroke value"},
        {[](Stroke& s) { s.mode = PaintMode(7); }, "Unknown paint mode"},
        {[](Stroke& s) { s.lifetime = StrokeLifetime(3); }, "Unknown stroke duration"},
        {[](Stroke& s) { s.length = 0; }, "Invalid stroke frame interval"},
        {[](Stroke& s) { s.pressureTarget = PressureTarget(4); }, "Unknown pressure target"},
        {[](Stroke& s) { s.mode = PaintMode::Invert; }, "Invert cannot have points"},
    };
    for (const Case& c : cases) {
        // A new cache for each case, so a refused call cannot affect the case after it.
        std::unique_ptr<RasterCache> cache;
        Stroke s;
        s.points.pushBack({3, 3, 1});
        std::vector<Stroke> strokes{s, s};
        renderMaskRaster(cache, strokes, sized(8, 8), AbortCheck());
        // Only the second stroke is spoiled, after a successful render has cached both. The checks
        // must therefore run again on strokes the cache already knows.
        c.spoil(strokes[1]);
        EXPECT_EQ(messageOf<std::invalid_argument>(
                      [&] { renderMaskRaster(cache, strokes, sized(8, 8), AbortCheck()); }),
                  c.message);
    }
}

TEST(RasterLimitsTest, EmptyRasterStoresStrokesAndGeometry) {
    std::unique_ptr<RasterCache> cache;
    Stroke s;
    s.points.pushBack({1, 1, 1});
    // Fills one tile first, so that the zero counts below show it was dropped and not that it
    // never existed.
    renderMaskRaster(cache, {s}, sized(64, 64), AbortCheck());
    EXPECT_EQ(cache->cachedTileCount, 1u);
    RasterGeometry g = sized(0, 64);
    g.timeValue = 9;
    const RasterPlanes p = renderMaskRaster(cache, {s, s}, g, AbortCheck());
    EXPECT_TRUE(p.planeA.empty());
    EXPECT_TRUE(p.planeB.empty());
    EXPECT_TRUE(cache->valid);
    EXPECT_EQ(cache->strokes.size(), 2u);
    EXPECT_EQ(cache->geometry.timeValue, 9);
    EXPECT_EQ(cache->cachedTileCount, 0u);
    EXPECT_TRUE(cache->tiles.empty());
    EXPECT_TRUE(cache->sampleCaches.empty());
}

TEST(RasterLimitsTest, PlaneBAloneAndMemoryAccounting) {
    std::unique_ptr<RasterCache> cache;
    EXPECT_EQ(rasterCacheMemoryBytes(cache), 0u);
    Stroke s;
    s.points.pushBack({1, 1, 1});
    // The result is a reference to the cache's own plane, not a copy, so it lasts no longer than
    // the cache does.
    const std::vector<float>& b = renderMaskPlaneB(cache, {s}, sized(64, 64), AbortCheck());
    EXPECT_EQ(&b, &cache->planeB);
    EXPECT_EQ(b[0], 0.0f);  // erased under the dab
    const std::uint64_t bytes = rasterCacheMemoryBytes(cache);
    // The lower bound is two planes of 64 x 64 floats, one saved tile and one point. The upper
    // bound leaves 4096 bytes for the remaining bookkeeping, which a second tile or a plane
    // counted twice would exceed.
    EXPECT_GE(bytes, 2 * 64 * 64 * sizeof(float) + sizeof(RasterTile) + sizeof(Point));
    EXPECT_LT(bytes, 2 * 64 * 64 * sizeof(float) + sizeof(RasterTile) + 4096);
}

// A render that runs out of memory part way leaves a cache whose memory
// figure (what the render history cache stores it by) counts the tiles it
// still holds, and no others: every allocation of a render onto a larger
// raster is refused in turn, after a render that cached tiles.
TEST(RasterLimitsTest, AFailedRenderCountsTheTilesItHolds) {
    Stroke s;
    // The points run from x = 10 to 110 at y = 40, so the stroke reaches both tiles of the 128 x
    // 64 raster.
    s.size = 30.0f;
    for (int i = 0; i < 6; ++i) {
        s.points.pushBack({10.0f + 20.0f * float(i), 40.0f, 1.0f});
    }
    // There is no upper bound: the loop ends once nth is beyond the last allocation of the render,
    // which then completes.
    for (std::uint64_t nth = 1;; ++nth) {
        std::unique_ptr<RasterCache> cache;
        renderMaskRaster(cache, {s}, sized(128, 64), AbortCheck());
        ASSERT_EQ(cache->cachedTileCount, 2u);
        bool failed = false;
        {
            // Lives only in this inner block, so the counting and the assertion below can allocate
            // again.
            const testing::FailingAllocationsFrom noMemory(nth);
            try {
                renderMaskRaster(cache, {s}, sized(64 * 40, 128), AbortCheck());
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        std::uint64_t held = 0;
        for (const auto& t : cache->tiles) {
            held += t ? 1 : 0;
        }
        // An assertion and not an expectation, so the first mismatch ends the otherwise open loop
        // and names the allocation.
        ASSERT_EQ(held, cache->cachedTileCount) << "allocation " << nth;
        if (!failed) {
            break;
        }
    }
}

TEST(RasterLimitsTest, EmptyCheckIsNeverCalledAndACheckIsAskedFirst) {
    std::unique_ptr<RasterCache> cache;
    int asked = 0;
    // The width of -5 would raise invalid_argument if it were looked at first. The check counts
    // its call and answers true, so RenderAborted must win.
    EXPECT_THROW(renderMaskRaster(cache, {}, sized(-5, 5), [&] { return ++asked, true; }),
                 RenderAborted);
    EXPECT_EQ(asked, 1);  // asked before the geometry is looked at
}

}  // namespace
}  // namespace brenvallis
