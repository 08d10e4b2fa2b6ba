/*
 * Checks that drawing strokes through batches, tiles and rectangles gives the same bits as
 * rendering every dab over the whole raster. An Accumulation owns a render state and its staging:
 * accumulateStroke stamps a stroke's dabs as stroke values, and commitStroke then folds them into
 * the two coverage planes and clears them. In between, the state carries the pending stroke, its
 * dirty tiles and its rectangles, which several tests inspect before committing. Others call
 * accumulateDabs, dabBatchSize or buildDirtyTileList directly to pin batch limits, aborts and tile
 * lists.
 */
#include "gpu/stroke_accumulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gpu/dab_pixel_bounds.h"
#include "gpu/kernel_launch.h"
#include "gpu/kernels/pixel_rules.h"
#include "gpu/upload_staging.h"
#include "gpu_raster_support.h"
#include "gpu_render_fixture.h"

namespace brenvallis::gpu {
namespace {

using testing::CoverageImage;
using testing::sameBits;

RasterGeometry raster(std::int32_t width, std::int32_t height) {
    RasterGeometry g;
    g.width = width;
    g.height = height;
    g.timeScale = 24;
    return g;
}

// Size acts as the dab's radius at pressure 1, not its diameter: size 10 at x = 183.5 reaches
// 193.5, the centre of pixel 193. Hardness, flow, opacity and the rest keep their defaults until a
// test changes them.
Stroke stroke(std::vector<Point> points, float size, PaintMode mode = PaintMode::Erase) {
    Stroke s;
    s.size = size;
    s.mode = mode;
    for (const Point& p : points) {
        s.points.pushBack(p);
    }
    return s;
}

// A render state at the raster with its planes initialised, and the
// staging of one render; the strokes go through the device one by one.
struct Accumulation : testing::GpuRenderFixture {
    // The scope in the initialiser list makes the context current before the device allocates
    // anything. The buffer, event and geometry are then put into the state by hand, and the
    // staging follows because it is built on that state.
    explicit Accumulation(const RasterGeometry& g) : geometry(g), scope(driver, ctx) {
        device->acquireState(state, this, g, bytes());
        device->ensureBuffer(state->coverage, bytes(), callbacks, stream, nullptr, false);
        EXPECT_EQ(driver.cuEventCreate(&state->event, kEventFlags), CUDA_SUCCESS);
        state->geometry = g;
        staging = std::make_unique<UploadStaging>(*device, *state, callbacks, stream);
        // One buffer holds two floats per pixel for the planes, then one float per pixel for the
        // stroke values, 12 bytes in all. For 200 x 150 pixels the values begin at byte 240,000 of
        // 360,000.
        std::uint64_t planes = state->coverage.address;
        std::uint64_t values = planes + pixels() * 8;
        KernelGeometry kg = kernelGeometry(g);
        void* arguments[] = {&planes, &values, &kg};
        // The kernel runs in blocks of 16 x 16 pixels, rounded up so that a partial block at the
        // edge is covered: 200 x 150 needs 13 x 10.
        launchKernel(driver, device->kernels().initialize, unsigned((g.width + 15) / 16),
                     unsigned((g.height + 15) / 16), 1, stream, arguments);
    }
    ~Accumulation() {
        // The staging was built on the state, so it goes first; the leak check comes last, when
        // both have returned their memory.
        staging.reset();
        device->releaseState(state, callbacks, false);
        EXPECT_TRUE(memory.clean()) << "every buffer and the staging given back";
    }

    std::uint64_t pixels() const { return std::uint64_t(geometry.width) * geometry.height; }
    std::uint64_t bytes() const { return pixels() * 12; }

    // Every stroke accumulated and all but the last committed, as a replay
    // from a fresh raster does; then the last is committed too, and the
    // planes are read.
    CoverageImage drawAll(const std::vector<Stroke>& strokes) {
        for (const Stroke& s : strokes) {
            device->accumulateStroke(*state, s, callbacks, *staging, {});
            device->commitStroke(*state, callbacks, *staging);
        }
        return read();
    }
    CoverageImage read() {
        // Launches are queued on the stream, so the buffer is sure to hold their results only
        // after this wait.
        staging->wait();
        return CoverageImage::read(state->coverage.address, pixels());
    }

    RasterGeometry geometry;
    // Declared before the state and staging, so it is destroyed after them and the context is
    // still current when they go.
    ContextScope scope;
    std::unique_ptr<RenderState> state;
    std::unique_ptr<UploadStaging> staging;
};

// The kernels' plain rendering of the same strokes, every dab over every
// tile and every commit over the whole raster.
std::vector<float> plainPlanes(const std::vector<Stroke>& strokes, const RasterGeometry& g) {
    const testing::GpuPlanes plain = testing::renderWithKernels(strokes, g);
    // The reference keeps its planes apart; they are interleaved here as the device buffer has
    // them, a then b for each pixel, so that the two can be compared bit for bit.
    std::vector<float> planes(2 * plain.a.size());
    for (std::size_t i = 0; i < plain.a.size(); ++i) {
        planes[2 * i] = plain.a[i];
        planes[2 * i + 1] = plain.b[i];
    }
    return planes;
}

TEST(StrokeAccumulationTest, BatchedTiledAccumulationEqualsThePlainRenderingBitForBit) {
    // In 64 x 64 tiles this raster is 4 x 3, with the last column 8 pixels wide and the last row
    // 22 high, so partial tiles are part of the comparison.
    const RasterGeometry g = raster(200, 150);
    Stroke soft = stroke({{10, 10, 0.3f}, {190, 140, 1}, {20, 140, 0.6f}}, 9);
    soft.hardness = 0.3f;
    soft.flow = 0.4f;
    Stroke grey = stroke({{100, 20, 1}, {110, 30, 1}}, 25, PaintMode::Restore);
    grey.colour = 0.4f;
    grey.pressureTarget = PressureTarget::Opacity;
    Stroke wide = stroke({{-30, 75, 1}, {230, 75, 0.2f}}, 12);
    wide.pixelAspect = 2.0f;
    const Stroke invert = stroke({}, 40, PaintMode::Invert);
    Stroke hidden = stroke({{50, 50, 1}, {150, 100, 1}}, 30, PaintMode::Restore);
    hidden.enabled = false;
    struct Case {
        const char* what;
        std::vector<Stroke> strokes;
    };
    const Case cases[] = {
        {"a soft stroke with pressure", {soft}},
        {"erase, then restore toward grey", {soft, grey}},
        {"off the raster's edges, pixel aspect 2", {wide, grey}},
        {"invert between strokes", {soft, invert, grey}},
        {"a switched-off stroke changes nothing", {soft, hidden, grey}},
    };
    for (const Case& c : cases) {
        Accumulation a(g);
        const CoverageImage image = a.drawAll(c.strokes);
        EXPECT_TRUE(sameBits(image.planes, plainPlanes(c.strokes, g))) << c.what;
        for (float v : image.values) {
            ASSERT_EQ(v, 0.0f) << c.what << ": a commit leaves no stroke value raised";
        }
        EXPECT_EQ(a.fake.misuses(), 0) << c.what;
    }
}

TEST(StrokeAccumulationTest, AGrowingStrokeStampsOnlyItsNewDabsAndEndsAsIfDrawnAtOnce) {
    const RasterGeometry g = raster(160, 120);
    // Pressure from the first point, so the spacing's kind never changes.
    Stroke whole = stroke({{10, 10, 0.7f}}, 8);
    whole.hardness = 0.5f;
    const std::vector<Point> path = {{40, 30, 0.5f}, {90, 80, 0.9f}, {150, 20, 0.2f}, {20, 110, 1}};
    Accumulation a(g);
    a.device->accumulateStroke(*a.state, whole, a.callbacks, *a.staging, {});
    // prepared.dabs holds only the dabs of the latest call, so the sum over the calls is the
    // number stamped in total. A dab stamped twice or missed where two segments join would make it
    // differ from the count of a fresh preparation.
    std::size_t stamped = a.state->prepared.dabs.size();
    for (const Point& p : path) {
        whole.points.pushBack(p);
        a.device->accumulateStroke(*a.state, whole, a.callbacks, *a.staging, {});
        EXPECT_FALSE(a.state->prepared.restart);
        stamped += a.state->prepared.dabs.size();
    }
    StrokeCache fresh;
    EXPECT_EQ(stamped, prepareStroke(fresh, whole, g, {}).dabs.size());
    a.device->commitStroke(*a.state, a.callbacks, *a.staging);
    EXPECT_TRUE(sameBits(a.read().planes, plainPlanes({whole}, g)));
}

TEST(StrokeAccumulationTest, AnEditedStrokeIsClearedAndStampedAgain) {
    const RasterGeometry g = raster(128, 128);
    Stroke s = stroke({{10, 10, 1}, {120, 100, 1}}, 10);
    Accumulation a(g);
    a.device->accumulateStroke(*a.state, s, a.callbacks, *a.staging, {});
    Stroke edited = s;
    edited.opacity = 0.5f;
    // A new buffer replaces the path; pushing onto the copied one would only lengthen it, which
    // the test above shows needs no restart.
    edited.points = SharedPointBuffer<Point>();
    edited.points.pushBack({100, 20, 1});
    edited.points.pushBack({20, 100, 1});
    a.device->accumulateStroke(*a.state, edited, a.callbacks, *a.staging, {});
    EXPECT_TRUE(a.state->prepared.restart);
    EXPECT_GE(a.launchesOf("BVClearCoverage") + a.launchesOf("BVClearCoverageTiles"), 1);
    a.device->commitStroke(*a.state, a.callbacks, *a.staging);
    EXPECT_TRUE(sameBits(a.read().planes, plainPlanes({edited}, g)));
}

TEST(StrokeAccumulationTest, ThreeHundredDabsInOneTileTakeTwoBatches) {
    const RasterGeometry g = raster(64, 64);
    Accumulation a(g);
    a.state->pending = StrokeParams{};
    std::vector<Dab> dabs;
    // The centres run from x = 10 to 39.9 with radius 3, so every dab stays inside tile 0. The 256
    // dabs of the first batch make 256 x 4,096 = 1,048,576 of tile work, far below the work limit,
    // so it is the dab count that ends the batch.
    for (int i = 0; i < 300; ++i) {
        dabs.push_back({10.0 + i * 0.1, 20.0, 3.0, 1.0});
    }
    a.device->accumulateDabs(*a.state, dabs, a.callbacks, *a.staging, {});
    const auto launches = a.launchesNamed("BVAccumulate");
    ASSERT_EQ(launches.size(), 2u);
    for (const auto& l : launches) {
        // The three grid sizes are read as decimal digits: 1 tile, then 4 and 4 blocks, which is
        // 64 / 16 in each direction.
        EXPECT_EQ(l.grid[0] * 100 + l.grid[1] * 10 + l.grid[2], 144u) << "one tile, 4 x 4 blocks";
    }
    EXPECT_EQ(dabBatchSize(dabs, 0, 1.0, g), 256u);
    EXPECT_EQ(dabBatchSize(dabs, 256, 1.0, g), 44u);
    // The second batch's index list: the 44 dabs by their number within it.
    ASSERT_EQ(a.state->dabIndexList.size(), 44u);
    EXPECT_EQ(a.state->dabIndexList.back(), 43);
    EXPECT_EQ(a.state->dirtyTiles, std::vector<std::uint64_t>{0});
}

TEST(StrokeAccumulationTest, ABatchTakesTileWorkUpToTheLimitAndAlwaysItsFirstDab) {
    // 4096 x 4096 pixels of 64 x 64 tiles: a dab of radius 1023.5 at a tile
    // corner covers 32 x 32 tiles (4,194,304 of work), one of 2047.5 covers
    // 64 x 64 (16,777,216).
    const RasterGeometry g = raster(4096, 4096);
    const Dab quarter{1024.0, 1024.0, 1023.5, 1.0}, whole{2048.0, 2048.0, 2047.5, 1.0};
    const Dab small{10.0, 10.0, 2.0, 1.0}, outside{-500.0, 10.0, 2.0, 1.0};
    EXPECT_EQ(tileWork(dabPixelBounds(quarter, 1.0, g)), 4'194'304u);
    EXPECT_EQ(tileWork(dabPixelBounds(whole, 1.0, g)), 16'777'216u);
    EXPECT_EQ(tileWork(dabPixelBounds(outside, 1.0, g)), 0u);
    struct Case {
        const char* what;
        std::vector<Dab> dabs;
        std::vector<std::size_t> batches;
    };
    // Two quarter dabs make 8,388,608, the limit itself, and still fit; the small one would add
    // 4,096 and waits. The whole dab exceeds the limit but opens its batch, so it is taken. Dabs
    // outside add 0, and there the count of 256 ends the batch.
    const Case cases[] = {
        {"exactly the limit, then the next batch", {quarter, quarter, small}, {2, 1}},
        {"a first dab beyond the limit is taken alone", {whole, small, small}, {1, 2}},
        {"after small work a large dab waits", {small, whole, small}, {1, 1, 1}},
        {"dabs outside add no work", std::vector<Dab>(300, outside), {256, 44}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> batches;
        // Each batch begins where the last one ended. A first dab is taken whatever its work, so
        // the returned size is at least 1 and the loop advances.
        for (std::size_t start = 0; start < c.dabs.size();) {
            batches.push_back(dabBatchSize(c.dabs, start, 1.0, g));
            start += batches.back();
        }
        EXPECT_EQ(batches, c.batches) << c.what;
    }
}

TEST(StrokeAccumulationTest, AStrokeOffTheRasterLaunchesNothingAndItsCommitNothing) {
    const RasterGeometry g = raster(64, 64);
    Accumulation a(g);
    // The fixture has already launched the initialise kernel, so later launches are compared with
    // this count and not with zero.
    const int before = int(a.fake.launches().size());
    a.device->accumulateStroke(*a.state, stroke({{-100, -100, 1}, {-100, 300, 1}}, 10), a.callbacks,
                               *a.staging, {});
    EXPECT_TRUE(a.state->dirtyRect.empty());
    EXPECT_TRUE(a.state->commitRect.empty());
    a.device->commitStroke(*a.state, a.callbacks, *a.staging);
    EXPECT_EQ(int(a.fake.launches().size()), before);
}

TEST(StrokeAccumulationTest, TheEndDabAddsItsTilesToTheCommitWithoutMarkingThemDirty) {
    const RasterGeometry g = raster(256, 64);
    Accumulation a(g);
    // Dabs every 2.5 pixels from x = 11.5 to 181.5 reach pixel 191; the end
    // dab at 183.5 reaches pixel 193, in the fourth tile.
    const Stroke s = stroke({{11.5f, 30, 1}, {183.5f, 30, 1}}, 10);
    // The path is 172 long and takes 68 whole steps of 2.5 after the first dab, ending at 181.5.
    // The remaining 2 pixels fall to the end dab, which is kept in the pending parameters until
    // the commit and not accumulated with the others.
    a.device->accumulateStroke(*a.state, s, a.callbacks, *a.staging, {});
    ASSERT_EQ(a.state->pending.hasEndDab, 1);
    // Right bounds are exclusive: reaching pixel 193 gives 194, while the accumulated dabs stop at
    // 192, the edge of the third tile.
    EXPECT_EQ(a.state->pending.endX1, 194);
    EXPECT_EQ(a.state->dirtyTiles, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(a.state->dirtyRect.x + a.state->dirtyRect.width, 192);
    EXPECT_EQ(a.state->commitRect.x + a.state->commitRect.width, 194);
    // The second argument chooses whether the end dab's tiles join. Each call builds clearList
    // anew, so 3 and then 4 are whole lists and not a running total.
    buildDirtyTileList(*a.state, false);
    EXPECT_EQ(a.state->clearList.size(), 3u) << "a clear leaves the end dab's tiles out";
    buildDirtyTileList(*a.state, true);
    ASSERT_EQ(a.state->clearList.size(), 4u);
    EXPECT_EQ(a.state->clearList[3].x0, 192);
    EXPECT_EQ(a.state->clearList[3].y0, 0);
    EXPECT_EQ(a.state->dirtyFlags[3], 0) << "not marked dirty";
    a.device->commitStroke(*a.state, a.callbacks, *a.staging);
    EXPECT_TRUE(sameBits(a.read().planes, plainPlanes({s}, g)));
}

TEST(StrokeAccumulationTest, KernelsRunOverTilesOnlyWhenTheyCoverLessThanTheRectangle) {
    const RasterGeometry g = raster(512, 512);
    struct Case {
        const char* what;
        Stroke stroke;
        const char* commit;
    };
    // The dot has radius 6, so its rectangle is about 12 x 12 = 144 pixels against 4,096 for its
    // one tile.
    const Case cases[] = {
        // A diagonal touches 8 tiles of a 512 x 512 box: tiles.
        {"a long diagonal", stroke({{5, 5, 1}, {507, 507, 1}}, 4), "BVCommitTiles"},
        // A blob within one tile: its rectangle is smaller than the tile.
        {"a dot", stroke({{30, 30, 1}}, 6), "BVCommit"},
        // Invert commits the whole raster.
        {"invert", stroke({}, 40, PaintMode::Invert), "BVCommit"},
    };
    for (const Case& c : cases) {
        Accumulation a(g);
        a.device->accumulateStroke(*a.state, c.stroke, a.callbacks, *a.staging, {});
        a.device->commitStroke(*a.state, a.callbacks, *a.staging);
        EXPECT_EQ(a.launchesOf(c.commit), 1) << c.what;
        EXPECT_EQ(a.launchesOf("BVCommit") + a.launchesOf("BVCommitTiles"), 1) << c.what;
        EXPECT_TRUE(sameBits(a.read().planes, plainPlanes({c.stroke}, g))) << c.what;
        EXPECT_TRUE(a.state->dirtyTiles.empty() && a.state->dirtyRect.empty()) << c.what;
        EXPECT_EQ(a.state->pending.active, 0) << c.what << ": the pending stroke is forgotten";
    }
}

TEST(StrokeAccumulationTest, AnInvisibleStrokeIsOnlyClearedNeverCommitted) {
    const RasterGeometry g = raster(128, 128);
    Accumulation a(g);
    Stroke hidden = stroke({{10, 10, 1}, {120, 120, 1}}, 10, PaintMode::Restore);
    // A Single lifetime starting at 5 keeps the stroke out of the raster's time, so
    // accumulateStroke leaves no pending stroke and stamps nothing.
    hidden.lifetime = StrokeLifetime::Single;
    hidden.start = 5;
    hidden.timeScale = 24;
    a.device->accumulateStroke(*a.state, hidden, a.callbacks, *a.staging, {});
    EXPECT_EQ(a.state->pending.active, 0);
    EXPECT_EQ(a.launchesOf("BVAccumulate"), 0);
    a.device->commitStroke(*a.state, a.callbacks, *a.staging);
    EXPECT_EQ(a.launchesOf("BVCommit") + a.launchesOf("BVCommitTiles"), 0);
    const CoverageImage image = a.read();
    // These are the values the initialise kernel wrote, 0 in the first plane and 1 in the second;
    // the commit must not have touched them.
    for (std::size_t i = 0; i < image.values.size(); ++i) {
        ASSERT_EQ(image.planes[2 * i], 0.0f);
        ASSERT_EQ(image.planes[2 * i + 1], 1.0f);
    }
}

TEST(StrokeAccumulationTest, AnAbortBetweenBatchesStopsTheStroke) {
    const RasterGeometry g = raster(64, 64);
    Accumulation a(g);
    std::vector<Dab> dabs(600, Dab{20.0, 20.0, 3.0, 1.0});
    int asked = 0;
    // The 600 dabs need three batches, 256 + 256 + 88, and the check is asked ahead of a batch.
    // The first answer lets 256 dabs launch and the second stops the stroke, which gives two
    // questions and one launch.
    const AbortCheck abort = [&] { return ++asked == 2; };
    try {
        a.device->accumulateDabs(*a.state, dabs, a.callbacks, *a.staging, abort);
        FAIL() << "not stopped";
    } catch (const Failure& f) {
        EXPECT_EQ(f.kind, FailureKind::Aborted);
        EXPECT_EQ(f.driverResult, 0);
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(a.launchesOf("BVAccumulate"), 1);
}

// One-dab strokes whose ellipse ends exactly at a pixel centre of the raster:
// along one axis (0 for x, 1 for y) the dab lies on a row (column) of pixel
// centres with its left or right (top or bottom) end at pixel i's centre,
// for every i where that position is a float, as stroke points are.
std::vector<Stroke> dabsEndingOnPixelCentres(const RasterGeometry& g, int axis) {
    const KernelGeometry kg = kernelGeometry(g);
    // A stroke point is stored as float. Where rounding would move the dab, its end would no
    // longer lie on the pixel centre, so such positions are skipped below.
    const auto exactFloat = [](double v) { return double(float(v)) == v; };
    const float across =
        float(axis == 0 ? pixelCentreY(kg, g.height / 2) : pixelCentreX(kg, g.width / 2));
    std::vector<Stroke> out;
    for (std::int32_t i = 0; i < (axis == 0 ? g.width : g.height); ++i) {
        const double centre = axis == 0 ? pixelCentreX(kg, i) : pixelCentreY(kg, i);
        for (float aspect : {1.0f, 2.0f, 0.5f}) {
            for (float size : {3.5f, 7.0f}) {
                for (double side : {-1.0, 1.0}) {
                    // The aspect divides the horizontal radius only. With size 7, aspect 2 and a
                    // pixel centre at 10.25, side 1 puts the dab at 13.75, whose left end is 10.25
                    // again.
                    const double along = centre + side * (axis == 0 ? double(size) / aspect : size);
                    if (!exactFloat(centre) || !exactFloat(along)) {
                        continue;
                    }
                    const Point p =
                        axis == 0 ? Point{float(along), across, 1} : Point{across, float(along), 1};
                    out.push_back(stroke({p}, size, PaintMode::Restore));
                    out.back().pixelAspect = aspect;
                }
            }
        }
    }
    return out;
}

// Rasters whose pixel sizes are no binary fraction (a third of a layer pixel)
// at fractional origins, where the rounding of "inside the dab's box" decides
// for a pixel centre on its edge: no stroke value is raised where the commit
// does not reach, nor left raised after it.
TEST(StrokeAccumulationTest, NoStrokeValueIsRaisedOutsideTheCommitRectangleOnAnyRaster) {
    std::uint64_t dabs = 0, outside = 0, left = 0;
    for (int axis = 0; axis < 2; ++axis) {
        for (double origin : {0.0, 0.25, -5.125, 1.0 / 3.0, 0.1}) {
            for (double pixel : {1.0 / 3.0, 2.0 / 3.0, 0.7, 0.1}) {
                // The other axis has whole layer half-pixels as centres.
                RasterGeometry g = raster(48, 48);
                (axis == 0 ? g.originX : g.originY) = origin;
                (axis == 0 ? g.pixelWidth : g.pixelHeight) = pixel;
                (axis == 0 ? g.pixelHeight : g.pixelWidth) = 0.5;
                Accumulation a(g);
                for (const Stroke& s : dabsEndingOnPixelCentres(g, axis)) {
                    a.device->accumulateStroke(*a.state, s, a.callbacks, *a.staging, {});
                    // Taken while the stroke is still pending; the stroke values are read now too,
                    // since the commit clears them.
                    const PixelRect r = a.state->commitRect;
                    const CoverageImage raised = a.read();
                    for (std::int32_t y = 0; y < g.height; ++y) {
                        for (std::int32_t x = 0; x < g.width; ++x) {
                            outside +=
                                raised.values[std::size_t(y) * g.width + x] != 0.0f &&
                                !(r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height);
                        }
                    }
                    a.device->commitStroke(*a.state, a.callbacks, *a.staging);
                    ++dabs;
                }
                for (float v : a.read().values) {
                    left += v != 0.0f;
                }
            }
        }
    }
    // Inexact positions are dropped when the strokes are made, so this keeps the zero counts below
    // from passing merely for want of dabs.
    ASSERT_GT(dabs, 4000u);
    EXPECT_EQ(outside, 0u) << "stroke values raised outside the commit rectangle, " << dabs
                           << " dabs";
    EXPECT_EQ(left, 0u) << "stroke values left raised after the commits";
}

}  // namespace
}  // namespace brenvallis::gpu
