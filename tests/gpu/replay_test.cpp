/*
 * Drives render() through sequences of frames on the fake device and checks both what it draws and
 * which path it takes. Pixels are compared bit for bit with a full replay under a new owner key,
 * and within a tolerance with the CPU engine's result for the same input. The path shows in the
 * counters, the launch counts and the device's cached and parked states. Draws with the same owner
 * key build on the state the previous one left in the device, so their order matters. The last two
 * tests exercise the comparison and the snapshot of stroke lists without a device.
 */
#include "gpu/replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "core/raster.h"
#include "dab_rim.h"
#include "gpu/stroke_preparation.h"
#include "host/compositor.h"
#include "replay_support.h"

namespace brenvallis::gpu {
namespace {

using simhost::CudaCall;
using testing::ownerKey;
using testing::ReplayFixture;
using testing::replayRaster;
using testing::sameBits;
using Kind = simhost::FakeGpuMemory::Kind;

// The GPU path's agreement with the CPU engine, as measured for the planes:
// values within 1e-5, but for rim pixels (a pixel centre on a dab's edge,
// dab_rim.h), at most one per 400 dabs; a pixel beyond it anywhere else is
// a fault of the GPU path.
constexpr double kValueTolerance = 1e-5;
// Applied to the total of a whole run, not to one frame: 20000 dabs allow 50 such pixels.
constexpr double kRimPixelsPerDab = 1.0 / 400.0;

// Each point is x, y and pressure; what is not set here keeps the defaults of Stroke.
Stroke line(std::vector<Point> points, float size, PaintMode mode = PaintMode::Erase) {
    Stroke s;
    s.size = size;
    s.mode = mode;
    for (const Point& p : points) {
        s.points.pushBack(p);
    }
    return s;
}

// Takes every choice from the one generator, so the seed fixes the document. About one stroke in
// ten is an Invert, and the others are Restore or Erase in equal parts. Hardness, flow, opacity
// and pressure are often exactly 1, so that both the full and the partial values turn up.
Stroke randomStroke(std::mt19937& rng, const RasterGeometry& g) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Stroke s;
    s.mode =
        rng() % 10 == 0 ? PaintMode::Invert : (rng() % 2 ? PaintMode::Restore : PaintMode::Erase);
    s.size = 2.0f + 20.0f * unit(rng);
    s.hardness = rng() % 2 ? 1.0f : unit(rng);
    s.opacity = rng() % 3 ? 1.0f : 0.2f + unit(rng);
    // The sum above can reach 1.2, so the cap brings some of the translucent strokes back to 1.
    s.opacity = std::min(s.opacity, 1.0f);
    s.flow = rng() % 3 ? 1.0f : unit(rng);
    s.pressureTarget = static_cast<PressureTarget>(rng() % 4);
    if (rng() % 4 == 0) {
        s.lifetime = rng() % 2 ? StrokeLifetime::Single : StrokeLifetime::Range;
        // Starts of 0 to 7 lie among the times 0 to 11 that randomEdit picks, at the time scale
        // the test's rasters use, so a change of time can show or hide such a stroke.
        s.start = std::int64_t(rng() % 8);
        s.timeScale = 24;
        s.length = 1 + rng() % 4;
    }
    if (s.mode == PaintMode::Invert) {
        return s;  // an Invert entry has no points
    }
    // The raster's extent in layer units, so that points land on it whatever its origin and pixel
    // size.
    const double w = g.width * g.pixelWidth, h = g.height * g.pixelHeight;
    for (int i = 0, n = 1 + int(rng() % 12); i < n; ++i) {
        // Values in braces are evaluated from left to right, so x, y and pressure take their
        // random numbers in a fixed order.
        s.points.pushBack({float(g.originX + w * unit(rng)), float(g.originY + h * unit(rng)),
                           rng() % 2 ? 1.0f : unit(rng)});
    }
    return s;
}

// One edit as a user makes it: the last stroke grows (as painting does, in
// a storage it keeps writing), a stroke is appended, edited, switched off,
// deleted or moved, or the time changes.
void randomEdit(std::mt19937& rng, std::vector<Stroke>& doc, RasterGeometry& g) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const std::size_t pick = doc.empty() ? 0 : rng() % doc.size();
    // An empty document can only be appended to, because the other edits of strokes use doc.back()
    // or doc[pick]. Otherwise two values in nine append, two grow the last stroke, and one each
    // goes to opacity, switching, deleting, swapping and the time.
    switch (doc.empty() ? 1 : rng() % 9) {
        case 0:
        case 1:
            doc.push_back(randomStroke(rng, g));
            break;
        case 2:
        case 3: {
            Stroke& last = doc.back();
            // An Invert entry has no points to grow, so the document stays as it is and the next
            // frame repeats it.
            if (last.mode == PaintMode::Invert) {
                break;
            }
            // The argument marks the storage as one still being written, which makes later copies
            // deep. Taking it at random covers both shared and copied snapshots.
            auto& points = last.points.mutablePoints(rng() % 2 == 0);
            for (int i = 0, n = 1 + int(rng() % 4); i < n; ++i) {
                points.push_back({float(g.originX + g.width * g.pixelWidth * unit(rng)),
                                  float(g.originY + g.height * g.pixelHeight * unit(rng)),
                                  points.empty() ? 1.0f : points.back().pressure});
            }
            break;
        }
        case 4:
            doc[pick].opacity = 0.1f + 0.9f * unit(rng);
            break;
        case 5:
            doc[pick].enabled = !doc[pick].enabled;
            break;
        case 6:
            doc.erase(doc.begin() + std::ptrdiff_t(pick));
            break;
        case 7:
            // Both indices can be the same, which leaves the list unchanged.
            std::swap(doc[pick], doc[rng() % doc.size()]);
            break;
        default:
            g.timeValue = std::int64_t(rng() % 12);
            break;
    }
}

// Counts the dabs of all strokes as if nothing had been prepared before: each stroke gets an empty
// cache, so the number does not depend on earlier frames. The end dab is held apart from the list
// and is added by itself.
std::uint64_t dabsOf(const std::vector<Stroke>& doc, const RasterGeometry& g) {
    std::uint64_t n = 0;
    for (const Stroke& s : doc) {
        StrokeCache cache;
        const PreparedStroke p = prepareStroke(cache, s, g, {});
        n += p.dabs.size() + (p.hasEndDab ? 1 : 0);
    }
    return n;
}

// The CPU path's output for the same frame: the CPU engine's planes
// composited into a 32-bit float world (alpha first) from the same input.
std::vector<float> cpuOutput(const ReplayFixture& f, const std::vector<Stroke>& doc,
                             const RasterGeometry& g, std::unique_ptr<RasterCache>& cache) {
    // The caller keeps the cache from frame to frame, so the CPU engine also has its earlier work
    // to build on.
    const RasterPlanes planes = renderMaskRaster(cache, doc, g, {});
    const std::size_t n = std::size_t(f.w) * f.h;
    std::vector<float> in(4 * n), out(4 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // The fixture's pixels have alpha at index 3, this world at index 0: the colours move up
        // by one here and back down after compositing.
        in[4 * i] = f.input[4 * i + 3];
        for (int c = 0; c < 3; ++c) {
            in[4 * i + 1 + c] = f.input[4 * i + c];
        }
    }
    const ae::CompositeWorld input{f.w, f.h, std::int64_t(f.w) * 16, in.data()};
    ae::CompositeRequest request;
    request.input = &input;
    request.output = ae::CompositeWorld{f.w, f.h, std::int64_t(f.w) * 16, out.data()};
    request.planeA = planes.planeA.data();
    request.planeB = planes.planeB.data();
    // The result is only expected, not asserted, because ASSERT macros cannot be used in a
    // function that returns a value.
    EXPECT_EQ(ae::compositeMaskFloat(request), 0);
    std::vector<float> bgra(4 * n);
    for (std::size_t i = 0; i < n; ++i) {
        bgra[4 * i + 3] = out[4 * i];
        for (int c = 0; c < 3; ++c) {
            bgra[4 * i + c] = out[4 * i + 1 + c];
        }
    }
    return bgra;
}

// The output pixels (raster pixels, the world being at the raster) where
// the two differ beyond the tolerance in some channel.
std::vector<std::size_t> pixelsBeyondTolerance(const std::vector<float>& a,
                                               const std::vector<float>& b) {
    // Walks a by whole pixels of four floats and reads b at the same places, so b must be at least
    // as long.
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        bool differs = false;
        for (int c = 0; c < 4; ++c) {
            // Written as a negated <= so that a NaN on either side counts as a difference; a plain
            // > would be false for it.
            differs |= !(std::fabs(double(a[i + c]) - double(b[i + c])) <= kValueTolerance);
        }
        if (differs) {
            out.push_back(i / 4);
        }
    }
    return out;
}

// BV_STRESS multiplies the number of runs: 5 turns 3 into 15. When it is unset, not a number or
// not positive, the normal count stands.
int stressRuns(int normal) {
    const char* env = std::getenv("BV_STRESS");
    return env != nullptr && std::atoi(env) > 0 ? normal * std::atoi(env) : normal;
}

TEST(ReplayTest, EveryIncrementalFrameEqualsAFreshFullReplayAndTheCpuPath) {
    for (int run = 0, runs = stressRuns(3); run < runs; ++run) {
        // The seed depends on the run alone, so the run number in a failure message is enough to
        // repeat it.
        std::mt19937 rng(7100 + run);
        ReplayFixture f(96, 72);
        // Even runs use a shifted raster with pixels of size 2, odd ones the plain raster, so both
        // occur within the normal three runs.
        RasterGeometry g = run % 2 ? replayRaster(96, 72) : replayRaster(96, 72, -7.0, 3.0, 2.0);
        std::vector<Stroke> doc;
        std::unique_ptr<RasterCache> cpuCache;
        std::uint64_t reusedFrames = 0, rimPixels = 0, dabs = 0;
        for (int step = 0; step < 40; ++step) {
            randomEdit(rng, doc, g);
            RenderCounters counters;
            ASSERT_EQ(f.draw(doc, g, ownerKey(1), counters), RenderStatus::Ok) << step;
            reusedFrames += counters.reused;
            // Copied now, because the next draw writes into the same output world.
            const std::vector<float> incremental = f.outputPixels();
            RenderCounters fresh;
            // A key not used before has no state to start from, which forces a full replay. 100 +
            // step differs at each step and never equals the 1 of the incremental draws.
            ASSERT_EQ(f.draw(doc, g, ownerKey(100 + step), fresh), RenderStatus::Ok);
            EXPECT_FALSE(fresh.reused);
            // The count includes strokes that are switched off or not visible at this time.
            EXPECT_EQ(fresh.strokesReplayed, doc.size());
            // Exact equality is asked here, unlike for the CPU path: both frames come from the
            // same kernels, so any difference stems from the way the incremental one was built.
            ASSERT_TRUE(sameBits(incremental, f.outputPixels()))
                << "run " << run << " step " << step << ": " << doc.size() << " strokes";
            const std::vector<std::size_t> beyond =
                pixelsBeyondTolerance(incremental, cpuOutput(f, doc, g, cpuCache));
            const std::vector<testing::RimDab> placed = testing::dabsOfStrokes(doc, g);
            // Each deviating pixel has to lie on a rim by itself; how many there may be is judged
            // once, after the run.
            for (std::size_t i : beyond) {
                const std::int32_t x = std::int32_t(i % std::size_t(f.w));
                const std::int32_t y = std::int32_t(i / std::size_t(f.w));
                EXPECT_TRUE(testing::onADabRim(placed, g, x, y))
                    << "run " << run << " step " << step << ": pixel " << x << ", " << y
                    << " differs from the CPU path off every dab's rim";
            }
            rimPixels += beyond.size();
            dabs += dabsOf(doc, g);
        }
        // A render that replayed everything each time would pass all comparisons above, so at
        // least 11 of the 40 frames must have reused their state.
        EXPECT_GT(reusedFrames, 10u) << "the sequence exercises the incremental paths";
        EXPECT_LE(double(rimPixels), kRimPixelsPerDab * double(dabs))
            << rimPixels << " pixels beyond " << kValueTolerance << " for " << dabs << " dabs";
    }
}

TEST(ReplayTest, EachEditTakesItsPathWithItsCounters) {
    ReplayFixture f(128, 96);
    const RasterGeometry g = replayRaster(128, 96);
    std::vector<Stroke> doc = {line({{10, 10, 1}, {100, 80, 1}}, 8),
                               line({{20, 80, 1}, {110, 15, 1}}, 6, PaintMode::Restore)};
    // Appended by a later step, when the time is 7, and so not visible until the step that sets
    // the time to 3.
    Stroke single = line({{60, 10, 1}, {60, 90, 1}}, 5);
    single.lifetime = StrokeLifetime::Single;
    single.start = 3;
    single.timeScale = 24;
    RasterGeometry at = g;
    struct Step {
        const char* what;
        std::function<void()> edit;
        bool reused;
        std::uint64_t replayed;
        bool accumulates;  // some dab is stamped
        // Strokes are committed when something follows them, while the last one of the list stays
        // pending. A full replay of three visible strokes therefore commits 2, and an append
        // commits 1, the stroke that was last before.
        int commits;
    };
    // The edits work on doc and at by reference and build on each other, so the expected numbers
    // hold in this order only. Inserting or moving a step changes the list that later ones index
    // into.
    const Step steps[] = {
        {"the first frame", [] {}, false, 2, true, 1},
        {"the same document again", [] {}, true, 0, false, 0},
        {"the last stroke grows",
         [&] {
             doc[1].points.pushBack({120, 60, 1});
         },
         true, 0, true, 0},
        {"a stroke is appended",
         [&] {
             doc.push_back(line({{5, 50, 1}, {120, 50, 1}}, 4));
         },
         true, 0, true, 1},
        {"the last stroke's opacity", [&] { doc[2].opacity = 0.5f; }, true, 0, true, 0},
        {"the time, no stroke changing visibility", [&] { at.timeValue = 7; }, true, 0, false, 0},
        {"a stroke below the last is edited", [&] { doc[0].hardness = 0.5f; }, false, 3, true, 2},
        {"a stroke is switched off", [&] { doc[1].enabled = false; }, false, 3, true, 1},
        {"a stroke is deleted", [&] { doc.erase(doc.begin() + 1); }, false, 2, true, 1},
        {"two strokes swap", [&] { std::swap(doc[0], doc[1]); }, false, 2, true, 1},
        {"a one-frame stroke is appended", [&] { doc.push_back(single); }, true, 0, false, 1},
        {"its frame comes", [&] { at.timeValue = 3; }, false, 3, true, 2},
        {"the raster moves", [&] { at.originX = 2.0; }, false, 3, true, 2},
        {"the raster's pixels grow", [&] { at.pixelWidth = at.pixelHeight = 2.0; }, false, 3, true,
         2},
    };
    for (const Step& step : steps) {
        step.edit();
        // The fixture counts launches over its whole life, so a step's own share is the difference
        // between before and after.
        const int accumulates = f.launchesOf("BVAccumulate");
        // A commit or a clear can go over a rectangle or over tiles, and either form counts.
        const int commits = f.launchesOf("BVCommit") + f.launchesOf("BVCommitTiles");
        const int clears = f.launchesOf("BVClearCoverage") + f.launchesOf("BVClearCoverageTiles");
        RenderCounters counters;
        ASSERT_EQ(f.draw(doc, at, ownerKey(1), counters), RenderStatus::Ok) << step.what;
        EXPECT_EQ(counters.reused, step.reused) << step.what;
        EXPECT_EQ(counters.strokesReplayed, step.replayed) << step.what;
        EXPECT_EQ(f.launchesOf("BVAccumulate") > accumulates, step.accumulates) << step.what;
        // A stroke not visible at the time is never committed.
        const int committed = f.launchesOf("BVCommit") + f.launchesOf("BVCommitTiles") - commits;
        const int cleared =
            f.launchesOf("BVClearCoverage") + f.launchesOf("BVClearCoverageTiles") - clears;
        EXPECT_EQ(committed, step.commits) << step.what;
        if (std::string(step.what) == "the last stroke's opacity") {
            EXPECT_GE(cleared, 1) << "its old values are cleared before it is stamped again";
        }
    }
    // The eight steps above that expect reused to be false; the other six build on the existing
    // planes.
    EXPECT_EQ(f.launchesOf("BVInitialize"), 8) << "once per full replay";
    // One per step: even a frame that stamps and commits nothing still has to write its output.
    EXPECT_EQ(f.launchesOf("BVApply"), int(std::size(steps)));
}

TEST(ReplayTest, AnEmptyListLeavesTheInputAsItIs) {
    ReplayFixture f(40, 30);
    RenderCounters counters;
    ASSERT_EQ(f.draw({}, replayRaster(40, 30), ownerKey(1), counters), RenderStatus::Ok);
    // Compared by bits, so applying planes without any stroke must not even round a colour.
    EXPECT_TRUE(sameBits(f.outputPixels(), std::vector<float>(f.input, f.input + 40 * 30 * 4)));
    EXPECT_EQ(f.launchesOf("BVAccumulate") + f.launchesOf("BVCommit"), 0);
}

TEST(ReplayTest, AZeroSizeRasterIsDoneWithoutTheDevice) {
    ReplayFixture f(1, 1);
    RenderJob job = f.job(ownerKey(1));
    // The raster below is 0 pixels wide as well, so the two agree, and the output needs no
    // address.
    job.output.width = 0;
    job.output.data = 0;
    RenderCounters counters;
    // Set beforehand, so that the check below shows the counters are reset on this early return
    // too.
    counters.reused = true;
    EXPECT_EQ(render(*f.device, {line({{0, 0, 1}}, 5)}, replayRaster(0, 1), job, f.callbacks, {},
                     counters),
              RenderStatus::Ok);
    EXPECT_FALSE(counters.reused);
    EXPECT_EQ(f.fake.calls(CudaCall::CtxPushCurrent), 1) << "only the device's creation";
    EXPECT_EQ(f.device->cachedStates(), 0u);
}

TEST(ReplayTest, ValidationRefusesWhatNoRenderCanTake) {
    ReplayFixture f(16, 8);
    const RasterGeometry good = replayRaster(16, 8);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        // Alters a new copy of inputs that are valid together, so nothing carries over from one
        // case to the next.
        std::function<void(RasterGeometry&, RenderJob&, MemoryCallbacks&)> change;
        RenderStatus expected;
    };
    // Where a number is not plainly out of range, its product is: 16 columns of width 1e308 put
    // the far edge past the largest double.
    const Case cases[] = {
        {"valid", [](auto&, auto&, auto&) {}, RenderStatus::Ok},
        {"no host free", [](auto&, auto&, MemoryCallbacks& c) { c.freeHost = nullptr; },
         RenderStatus::Invalid},
        {"time scale 0", [](RasterGeometry& g, auto&, auto&) { g.timeScale = 0; },
         RenderStatus::Invalid},
        {"raster narrower than the output", [](RasterGeometry& g, auto&, auto&) { g.width = 15; },
         RenderStatus::Invalid},
        {"infinite origin", [=](RasterGeometry& g, auto&, auto&) { g.originY = inf; },
         RenderStatus::Invalid},
        {"pixel width 0", [](RasterGeometry& g, auto&, auto&) { g.pixelWidth = 0.0; },
         RenderStatus::Invalid},
        {"far edge overflows", [](RasterGeometry& g, auto&, auto&) { g.pixelWidth = 1e308; },
         RenderStatus::Invalid},
        {"input rows too short", [](auto&, RenderJob& j, auto&) { j.input.rowBytes = 16 * 16 - 1; },
         RenderStatus::Invalid},
        {"input of negative height", [](auto&, RenderJob& j, auto&) { j.input.height = -1; },
         RenderStatus::Invalid},
        {"output rows overflow",
         [](auto&, RenderJob& j, auto&) {
             // A quarter of the largest value per row, over 8 rows, is twice what 64 signed bits
             // can hold.
             j.output.rowBytes = std::numeric_limits<std::int64_t>::max() / 4;
         },
         RenderStatus::Invalid},
        {"input origin beyond 2^50",
         [](auto&, RenderJob& j, auto&) { j.input.originX = (std::int64_t(1) << 50) + 1; },
         RenderStatus::Invalid},
        {"output without pixels", [](auto&, RenderJob& j, auto&) { j.output.data = 0; },
         RenderStatus::Invalid},
        {"in place, same layout", [](auto&, RenderJob& j, auto&) { j.input = j.output; },
         RenderStatus::Ok},
        {"in place, other origin",
         [](auto&, RenderJob& j, auto&) {
             // Input and output then share memory without their pixels coinciding, which is
             // answered with Unavailable and not with Invalid.
             j.input = j.output;
             j.input.originX = 1;
         },
         RenderStatus::Unavailable},
    };
    for (const Case& c : cases) {
        RasterGeometry g = good;
        RenderJob job = f.job(ownerKey(1));
        MemoryCallbacks callbacks = f.callbacks;
        c.change(g, job, callbacks);
        RenderCounters counters;
        EXPECT_EQ(render(*f.device, {}, g, job, callbacks, {}, counters), c.expected) << c.what;
    }
    // Too many pixels: refused before anything is allocated.
    RenderJob huge = f.job(ownerKey(2));
    // 6689 x 6689 is 44742721 pixels, and one row less is 44736032; the limit lies between the
    // two.
    huge.output.width = huge.output.height = 6689;
    huge.output.rowBytes = 6689 * 16;
    RenderCounters counters;
    EXPECT_EQ(render(*f.device, {}, replayRaster(6689, 6689), huge, f.callbacks, {}, counters),
              RenderStatus::OutOfMemoryRetry);
    huge.output.height = 6688;
    // Only the validation runs here, because the job's addresses still belong to worlds of 16 x 8
    // pixels.
    EXPECT_NO_THROW(validateRenderInputs(replayRaster(6689, 6688), huge, f.callbacks));
}

TEST(ReplayTest, FailuresReportTheirStatusAndTheNextFrameReplaysFromScratch) {
    struct Case {
        const char* what;
        std::function<void(ReplayFixture&)> inject;
        std::vector<Stroke> doc;
        RenderStatus expected;
        // The driver's own result, or 0 when the failure came from the host's memory or from the
        // strokes.
        std::int32_t driverCode;
        std::size_t cachedAfter;  // states in the cache after the failure
        std::uintptr_t owner;     // of the failing frame: 2 needs a new state
    };
    const std::vector<Stroke> doc = {line({{5, 5, 1}, {60, 40, 1}}, 6),
                                     line({{60, 5, 1}, {5, 40, 1}}, 6)};
    Stroke bad = doc[1];
    bad.points.pushBack({std::nanf(""), 3.0f, 1.0f});
    const Case cases[] = {
        {"a launch fails",
         [](ReplayFixture& f) { f.fake.failNthCall(CudaCall::LaunchKernel, 2, CUresult(700)); },
         doc, RenderStatus::Failed, 700, 1, 1},
        {"the driver runs out of memory",
         [](ReplayFixture& f) { f.fake.failNthCall(CudaCall::LaunchKernel, 1, CUresult(2)); }, doc,
         RenderStatus::OutOfMemoryRetry, 2, 1, 1},
        {"the host's device memory runs out",
         [](ReplayFixture& f) { f.memory.failAllAllocations(Kind::Device, 4); }, doc,
         RenderStatus::OutOfMemoryRetry, 0, 1, 2},  // the other state evicted on the way
        {"a bad point", [](ReplayFixture&) {}, {doc[0], bad}, RenderStatus::Invalid, 0, 1, 1},
        {"the drain after a failure fails too",
         [](ReplayFixture& f) {
             // The launch fails with 700 and then both ways of waiting fail with 999. The later
             // code is the one reported, and the state is parked, not cached.
             f.fake.failNthCall(CudaCall::LaunchKernel, 2, CUresult(700));
             f.fake.failAllCalls(CudaCall::EventSynchronize, CUresult(999));
             f.fake.failAllCalls(CudaCall::StreamSynchronize, CUresult(999));
         },
         doc, RenderStatus::Failed, 999, 0, 1},
    };
    for (const Case& c : cases) {
        ReplayFixture f(64, 48);
        const RasterGeometry g = replayRaster(64, 48);
        RenderCounters counters;
        // Leaves a finished state in the cache, which the failing frame either continues, as owner
        // 1, or finds belonging to another, as owner 2.
        ASSERT_EQ(f.draw(doc, g, ownerKey(1), counters), RenderStatus::Ok) << c.what;
        std::vector<Stroke> next = c.doc;
        // Gives the failing frame something to stamp, as an unchanged list would need no
        // accumulation. It also puts another stroke above the bad one.
        next.push_back(line({{30, 2, 1}, {30, 46, 1}}, 3));
        c.inject(f);
        EXPECT_EQ(f.draw(next, g, ownerKey(c.owner), counters), c.expected) << c.what;
        EXPECT_EQ(f.device->lastDriverCode(), c.driverCode) << c.what;
        EXPECT_EQ(f.device->cachedStates(), c.cachedAfter) << c.what;
        // An undrained stream may still write the state's memory.
        EXPECT_EQ(f.device->parkedStates(), c.cachedAfter == 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(f.device->statesInUse(), 0u) << c.what;
        EXPECT_EQ(f.fake.contextDepth(), 0) << c.what;
        // Ends the scripted failures. The frame below has to succeed, and so does the set-down in
        // the fixture's destructor.
        f.fake.failAllCalls(CudaCall::EventSynchronize, CUDA_SUCCESS);
        f.fake.failAllCalls(CudaCall::StreamSynchronize, CUDA_SUCCESS);
        f.memory.failAllAllocations(Kind::Device, 0);
        ASSERT_EQ(f.draw(doc, g, ownerKey(c.owner), counters), RenderStatus::Ok) << c.what;
        // What a failed frame left half drawn must not serve as a start, even where its state is
        // still in the cache.
        EXPECT_FALSE(counters.reused) << c.what;
        // Both strokes of doc; the third one belonged to the failed frame only.
        EXPECT_EQ(counters.strokesReplayed, 2u) << c.what;
    }
}

TEST(ReplayTest, AHostAbortDuringALongReplayStopsItAndTheNextFrameStartsAfresh) {
    ReplayFixture f(64, 48);
    const RasterGeometry g = replayRaster(64, 48);
    std::vector<Stroke> doc;
    for (int i = 0; i < 40; ++i) {
        doc.push_back(line({{float(i), 2, 1}, {float(60 - i), 46, 1}}, 3));
    }
    // The first question, the second, one midway, and one past 40, which shows that a replay of 40
    // strokes asks more often than once per stroke.
    for (int stopAt : {1, 2, 20, 45}) {
        int asked = 0;
        RenderCounters counters;
        // Answers yes at that one question only, so the equality below also shows that nothing is
        // asked after the abort.
        EXPECT_EQ(f.draw(doc, g, ownerKey(1), counters, [&] { return ++asked == stopAt; }),
                  RenderStatus::Aborted)
            << stopAt;
        EXPECT_EQ(asked, stopAt);
        ASSERT_EQ(f.draw(doc, g, ownerKey(1), counters), RenderStatus::Ok);
        EXPECT_FALSE(counters.reused) << stopAt;
        EXPECT_EQ(counters.strokesReplayed, 40u);
        // One more stroke on top lets the next frame continue from the finished one.
        doc.push_back(doc.front());
        ASSERT_EQ(f.draw(doc, g, ownerKey(1), counters), RenderStatus::Ok);
        EXPECT_TRUE(counters.reused) << "a finished frame is the next one's start";
        // Back to 40 strokes, the number each round expects to be replayed.
        doc.pop_back();
    }
}

TEST(ReplayTest, ThePrefixComparisonSkipsSharedPointsAndTellsEveryDifference) {
    const std::vector<Stroke> a = {line({{1, 2, 1}, {3, 4, 1}}, 5), line({{5, 6, 1}}, 5)};
    std::vector<Stroke> b = a;  // shares every point storage
    EXPECT_TRUE(strokePrefixEqual(a, b, 2, {}));
    EXPECT_FALSE(strokePrefixEqual(a, b, 3, {})) << "fewer than n strokes";
    b[0].points.mutablePoints(false);  // an equal copy of the points
    // The write lands in b's own copy, so the pressure in a stays 1 and the lists differ.
    b[0].points.mutablePoints(false)[1].pressure = 0.5f;
    EXPECT_FALSE(strokePrefixEqual(a, b, 2, {}));
    EXPECT_TRUE(strokePrefixEqual(a, b, 0, {}));
    b[0].points.mutablePoints(false)[1].pressure = 1.0f;
    EXPECT_TRUE(strokePrefixEqual(a, b, 2, {})) << "equal bytes in another storage";
    b[1].size = 6.0f;
    EXPECT_FALSE(strokePrefixEqual(a, b, 2, {}));
    // The changed stroke is the second, and only the first n are compared.
    EXPECT_TRUE(strokePrefixEqual(a, b, 1, {}));
    int asked = 0;
    // An abort leaves as an exception; a plain false would be taken for an edited stroke.
    EXPECT_THROW(strokePrefixEqual(a, b, 1, [&] { return ++asked > 0; }), Failure);
}

TEST(ReplayTest, TheSnapshotCopiesOnlyTheGrownStrokesNewPointsAndTheAppendedStrokes) {
    std::vector<Stroke> doc = {line({{1, 1, 1}}, 5), line({{2, 2, 1}, {3, 3, 1}}, 5)};
    std::vector<Stroke> snapshot;
    syncStrokeSnapshot(snapshot, doc, false);
    ASSERT_EQ(snapshot.size(), 2u);
    EXPECT_TRUE(snapshot[1].points.sharesStorageWith(doc[1].points));
    // Painting writes into a storage it marks: copies of it are deep.
    doc[1].points.mutablePoints(true).push_back({4, 4, 1});
    syncStrokeSnapshot(snapshot, doc, false);
    // The storage was marked when it was copied, so the snapshot owns this one. Its address is
    // kept to tell appending from copying afresh.
    const auto* kept = snapshot[1].points.storage();
    doc[1].points.mutablePoints(true).push_back({5, 5, 1});
    doc.push_back(line({{9, 9, 1}}, 5));
    // One call carries two changes: doc[1] has gone from 3 points to 4, and doc[2] is new.
    syncStrokeSnapshot(snapshot, doc, true);
    ASSERT_EQ(snapshot.size(), 3u);
    EXPECT_EQ(snapshot[1].points.storage(), kept) << "the new point appended in place";
    ASSERT_EQ(snapshot[1].points.size(), 4u);
    EXPECT_EQ(snapshot[1].points[3].x, 5.0f);
    EXPECT_TRUE(snapshot[2].points.sharesStorageWith(doc[2].points));
    // An unmarked last stroke is shared again.
    doc[2].points.pushBack({10, 10, 1});
    syncStrokeSnapshot(snapshot, doc, true);
    EXPECT_TRUE(snapshot[2].points.sharesStorageWith(doc[2].points));
    // A marked one whose old points changed is copied whole.
    Stroke& last = doc[2];
    // The number of points stays 2, so comparing sizes alone would miss this change.
    last.points.mutablePoints(true)[0].x = 8.0f;
    syncStrokeSnapshot(snapshot, doc, true);
    EXPECT_EQ(snapshot[2].points[0].x, 8.0f);
    EXPECT_EQ(snapshot[2].points.size(), 2u);
}

}  // namespace
}  // namespace brenvallis::gpu
