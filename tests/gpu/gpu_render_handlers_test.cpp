/*
 * Drives the handlers for GPU device set-up, smart render and set-down through the simulated host,
 * and checks what each leaves behind: the returned error, the statistics, the record's state, and
 * the memory, modules and suites still held. Most cases inject one fault after a good set-up and
 * compare the outcome with a table row. Errors sort into three outcomes: a cancelled frame changes
 * nothing, running out of memory backs the device off for a while, and other failures disable it.
 * The last tests start a set-down, or a second render, from inside the abort callback, which
 * overlaps them on one thread in a fixed order.
 */
#include "gpu/gpu_render_handlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gpu_host_fixture.h"
#include "host/fake_steady_clock.h"
#include "host/gpu_render_readiness.h"
#include "host/render_stats.h"
#include "sdk/ae_flags.h"

namespace brenvallis::gpu {
namespace {

using simhost::CudaCall;
using testing::GpuHostFixture;
using Kind = simhost::FakeGpuMemory::Kind;

// Sets just the size and the points; the remaining stroke settings keep their defaults.
Stroke line(std::vector<Point> points, float size = 6.0f) {
    Stroke s;
    s.size = size;
    for (const Point& p : points) {
        s.points.pushBack(p);
    }
    return s;
}

// What the statistics gained over one step.
struct StatsDelta {
    // Taken when the object is made, so create it after the set-up and right before the step to
    // measure. The counters are shared by the whole process, and only differences mean something
    // here.
    ae::RenderStatsSnapshot before = ae::snapshotRenderStats();
    std::uint64_t failures() const {
        return ae::snapshotRenderStats().gpuFailures - before.gpuFailures;
    }
    std::uint64_t renders() const {
        return ae::snapshotRenderStats().cudaRenders - before.cudaRenders;
    }
};

// The last row is a value outside the enumeration, which must fall to the same error as Failed.
// Both out-of-memory statuses give the host 4, so it cannot tell them apart.
TEST(GpuHostErrorTest, EachRenderStatusHasItsHostError) {
    const std::pair<RenderStatus, PF_Err> cases[] = {
        {RenderStatus::Ok, 0},
        {RenderStatus::Unavailable, 514},
        {RenderStatus::OutOfMemory, 4},
        {RenderStatus::Aborted, 517},
        {RenderStatus::Invalid, 516},
        {RenderStatus::Failed, 512},
        {RenderStatus::OutOfMemoryRetry, 4},
        {static_cast<RenderStatus>(77), 512},
    };
    for (const auto& [status, error] : cases) {
        EXPECT_EQ(toHostError(status), error) << int(status);
    }
}

TEST(GpuBackoffTest,
     DelaysDoubleFrom250MsToTwoSecondsAndASuccessResetsOnlyWhenNothingFailedMeanwhile) {
    std::atomic<std::int64_t> retryAfter{0};
    GpuBackoff backoff(retryAfter);
    // Microseconds. The delay goes with the level found before the failure: 250'000 at level 0,
    // doubling up to 2'000'000 at level 3, where it stays. The first failure at 10'000'000 gives
    // 10'250'000, the second at 13'000'000 gives 13'500'000.
    const std::int64_t expected[] = {250'000, 500'000, 1'000'000, 2'000'000, 2'000'000};
    std::int64_t now = 10'000'000;
    for (std::int64_t delay : expected) {
        backoff.recordTransient(now);
        EXPECT_EQ(backoff.retryAfter(), now + delay);
        // Three seconds is longer than the longest delay, so the previous retry time has passed by
        // the next failure and cannot hide the new one.
        now += 3'000'000;
    }
    EXPECT_EQ(backoff.level(), 3);
    EXPECT_EQ(backoff.failureCount(), 5u);
    // A render that began before another one's failure leaves the back-off.
    const std::uint64_t seen = backoff.failureCount();
    // The sixth failure. The count seen before it was 5, so the reset that follows finds a
    // different count and does nothing; the one after it passes 6 and clears both level and retry
    // time.
    backoff.recordTransient(now);
    backoff.resetIfUnchanged(seen);
    EXPECT_EQ(backoff.level(), 3);
    backoff.resetIfUnchanged(backoff.failureCount());
    EXPECT_EQ(backoff.level(), 0);
    EXPECT_EQ(backoff.retryAfter(), 0);
    // An earlier failure never pulls the retry time in, and a far time saturates.
    backoff.recordTransient(std::numeric_limits<std::int64_t>::max() - 5);
    // The maximum less 5, plus 250'000, would overflow. The sum is held at the maximum, and the
    // later failure at time 0, whose own retry time would be far earlier, leaves it there.
    EXPECT_EQ(backoff.retryAfter(), std::numeric_limits<std::int64_t>::max());
    backoff.recordTransient(0);
    EXPECT_EQ(backoff.retryAfter(), std::numeric_limits<std::int64_t>::max());
}

// Set-up reports success to the host in every row, even when it makes no record. A refusal shows
// in the null GPU data and the cleared render flag, so the host can go on without this device.
TEST(GpuDeviceSetupTest, OnlyACompatibleCudaDeviceGetsARecord) {
    struct Case {
        const char* what;
        std::function<void(GpuHostFixture&)> inject;
        PF_GPU_Framework framework;
        bool record;
        PF_Err lastError;  // -1: not recorded
    };
    const Case cases[] = {
        {"a CUDA device", [](GpuHostFixture&) {}, PF_GPU_Framework_CUDA, true, -1},
        {"another framework", [](GpuHostFixture&) {}, PF_GPU_Framework_METAL, false, -1},
        {"the device suite missing",
         [](GpuHostFixture& f) { f.basic.withhold(kPFGPUDeviceSuite, 1); }, PF_GPU_Framework_CUDA,
         false, 515},
        {"a suite without GetGPUWorldData",
         [](GpuHostFixture& f) {
             f.basic.provide(kPFGPUDeviceSuite, 1,
                             simhost::GpuDeviceHost::suiteWithout("GetGPUWorldData"));
         },
         PF_GPU_Framework_CUDA, false, -1},
        {"the device info fails", [](GpuHostFixture& f) { f.gpu.answer().error = 513; },
         PF_GPU_Framework_CUDA, false, 513},
        {"an incompatible device", [](GpuHostFixture& f) { f.gpu.answer().compatible = false; },
         PF_GPU_Framework_CUDA, false, -1},
        {"no context", [](GpuHostFixture& f) { f.gpu.answer().nullContext = true; },
         PF_GPU_Framework_CUDA, false, -1},
        {"the info says OpenCL",
         [](GpuHostFixture& f) { f.gpu.answer().framework = PF_GPU_Framework_OPENCL; },
         PF_GPU_Framework_CUDA, false, -1},
        {"the module does not load",
         [](GpuHostFixture& f) { f.fake.failNthCall(CudaCall::ModuleLoadData, 1, CUresult(218)); },
         PF_GPU_Framework_CUDA, false, 512},
    };
    for (const Case& c : cases) {
        GpuHostFixture f;
        c.inject(f);
        // 0 would look like a recorded PF_Err_NONE, so -1 marks that nothing was stored. A mere
        // mismatch, such as an incompatible device, leaves it at -1; a failing call or a missing
        // suite stores its error.
        ae::renderStats().lastError.store(-1);
        StatsDelta delta;
        // Bit 1 is set beside the GPU flag to show that a refusal clears the one flag and leaves
        // the rest of the word alone.
        f.out.out_flags2 = PF_OutFlag2_SUPPORTS_GPU_RENDER_F32 | 1;
        EXPECT_EQ(f.setup(c.framework), PF_Err_NONE) << c.what;
        EXPECT_EQ(f.gpuData != nullptr, c.record) << c.what;
        EXPECT_EQ((f.out.out_flags2 & PF_OutFlag2_SUPPORTS_GPU_RENDER_F32) != 0, c.record)
            << c.what;
        EXPECT_EQ(f.out.out_flags2 & 1, 1) << c.what << ": other flags kept";
        EXPECT_EQ(ae::renderStats().lastError.load(), c.lastError) << c.what;
        EXPECT_EQ(delta.failures(), 0u) << c.what << ": setup never counts failures";
        EXPECT_EQ(f.basic.outstanding(), 0) << c.what;
        if (c.record) {
            // Readiness needs the framework and the device index to match the record: index 1 or
            // OpenCL is refused although the record itself is in good order.
            EXPECT_TRUE(ae::gpuReadyForRender(PF_GPU_Framework_CUDA, 0, f.gpuData, 0));
            EXPECT_FALSE(ae::gpuReadyForRender(PF_GPU_Framework_CUDA, 1, f.gpuData, 0));
            EXPECT_FALSE(ae::gpuReadyForRender(PF_GPU_Framework_OPENCL, 0, f.gpuData, 0));
        }
    }
    GpuHostFixture f;
    // Without an output there is nowhere to put the GPU data, so here, unlike in the table, set-up
    // returns an error.
    PF_GPUDeviceSetupExtra noOutput{&f.setupInput, nullptr};
    EXPECT_EQ(ae::handleGpuDeviceSetup(&f.in, &f.out, &noOutput), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(ae::handleGpuDeviceSetup(&f.in, &f.out, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

TEST(GpuSmartRenderTest, AFrameOnTheDeviceIsCountedAndAcknowledged) {
    GpuHostFixture f;
    ASSERT_EQ(f.setup(), PF_Err_NONE);
    f.setStrokes({line({{5, 5, 1}, {40, 25, 1}})});
    float* in = f.gpu.pixels(f.layer);
    // Makes the layer opaque by filling the fourth float of each pixel, so that a 0 in the output
    // can only come from the stroke.
    for (int i = 0; i < 48 * 32; ++i) {
        in[4 * i + 3] = 1.0f;
    }
    StatsDelta delta;
    ASSERT_EQ(f.smartRender(), PF_Err_NONE);
    EXPECT_EQ(delta.renders(), 1u);
    EXPECT_EQ(ae::snapshotRenderStats().coldStrokes - delta.before.coldStrokes, 1u);
    const float* out = f.outputPixels();
    // Four floats per pixel, rows of 48: pixel (5, 5), the stroke's first point, is pixel 245 and
    // its fourth float has index 983. Pixel (2, 30), checked next, lies well outside a stroke of
    // size 6.
    EXPECT_EQ(out[4 * (5 * 48 + 5) + 3], 0.0f) << "erased under the stroke";
    EXPECT_EQ(out[4 * (30 * 48 + 2) + 3], 1.0f) << "kept away from it";
    ASSERT_EQ(f.smartRender(), PF_Err_NONE);
    // The same strokes again: the state kept from the first frame is reused. The layer is still
    // checked out for each frame, hence the two checkouts below.
    EXPECT_EQ(ae::snapshotRenderStats().historyReused - delta.before.historyReused, 1u);
    EXPECT_EQ(f.layerCheckouts, 2);
    EXPECT_EQ(f.layerCheckins, 2);
    EXPECT_EQ(f.basic.outstanding(), 0);
}

TEST(GpuSmartRenderTest, EveryOutcomeWithWhatItRecords) {
    // What the record allows afterwards: frames at once, frames after the retry time, or no more
    // frames.
    enum class After { Enabled, BackedOff, Disabled };
    struct Case {
        const char* what;
        std::function<void(GpuHostFixture&)> inject;
        PF_Err returned;
        After after;
        std::uint64_t failures;
        // False for rows that leave before the layer checkout or are refused by it. It pins the
        // order of the checks: framework, device index, downsampling and time scale are judged
        // before the host is asked for pixels.
        bool layerCheckedOut;
    };
    // Answers err from question nth onwards, so a render that asked again after a stop would be
    // stopped again. Both lambdas capture by value because the hook outlives this call.
    const auto abortAt = [](int nth, PF_Err err) {
        return [=](GpuHostFixture& f) {
            f.abortHook = [=](int call) { return call >= nth ? err : PF_Err_NONE; };
        };
    };
    // Codes from the host come back unchanged, as 521 and 513 show. The rows for a stop or a
    // cancel (517) count no failure, those with 4 back the device off, and the remaining errors
    // disable it. abortAt(1) stops before the layer checkout, abortAt(3) after it.
    const Case cases[] = {
        {"a frame", [](GpuHostFixture&) {}, 0, After::Enabled, 0, true},
        {"another framework", [](GpuHostFixture& f) { f.input.what_gpu = PF_GPU_Framework_OPENCL; },
         514, After::Disabled, 1, false},
        {"another device", [](GpuHostFixture& f) { f.input.device_index = 1; }, 514,
         After::Disabled, 1, false},
        {"downsampling by 0", [](GpuHostFixture& f) { f.in.downsample_y.num = 0; }, 516,
         After::Disabled, 1, false},
        {"time scale 0", [](GpuHostFixture& f) { f.in.time_scale = 0; }, 516, After::Disabled, 1,
         false},
        {"the host stops it first", abortAt(1, 521), 521, After::Enabled, 0, false},
        {"the layer is out of memory", [](GpuHostFixture& f) { f.layerError = 4; }, 4,
         After::BackedOff, 1, false},
        {"the layer checkout fails", [](GpuHostFixture& f) { f.layerError = 513; }, 513,
         After::Disabled, 1, false},
        {"the layer checkout is cancelled", [](GpuHostFixture& f) { f.layerError = 517; }, 517,
         After::Enabled, 0, false},
        {"the output is out of memory", [](GpuHostFixture& f) { f.outputError = 4; }, 4,
         After::BackedOff, 1, true},
        {"the output checkout fails", [](GpuHostFixture& f) { f.outputError = 513; }, 513,
         After::Disabled, 1, true},
        {"the output checkout is cancelled", [](GpuHostFixture& f) { f.outputError = 517; }, 517,
         After::Enabled, 0, true},
        {"no output world", [](GpuHostFixture& f) { f.noOutput = true; }, 516, After::Disabled, 1,
         true},
        {"the world suite missing",
         [](GpuHostFixture& f) { f.basic.withhold(kPFWorldSuite, kPFWorldSuiteVersion2); }, 515,
         After::Disabled, 1, true},
        {"the device suite missing",
         [](GpuHostFixture& f) { f.basic.withhold(kPFGPUDeviceSuite, 1); }, 515, After::Disabled, 1,
         true},
        {"the device info fails", [](GpuHostFixture& f) { f.gpu.answer().error = 513; }, 513,
         After::Disabled, 1, true},
        {"the device info is cancelled", [](GpuHostFixture& f) { f.gpu.answer().error = 517; }, 517,
         After::Enabled, 0, true},
        {"another context", [](GpuHostFixture& f) { f.gpu.answer().otherContext = true; }, 514,
         After::Disabled, 1, true},
        {"an incompatible device", [](GpuHostFixture& f) { f.gpu.answer().compatible = false; },
         514, After::Disabled, 1, true},
        {"a world in another format",
         [](GpuHostFixture&) { simhost::WorldSuiteHost::reportFormat(PF_PixelFormat_ARGB128); },
         514, After::Disabled, 1, true},
        {"the format query fails",
         [](GpuHostFixture&) { simhost::WorldSuiteHost::failFormatQueries(513); }, 513,
         After::Disabled, 1, true},
        {"a world of another device", [](GpuHostFixture& f) { f.gpu.reportWorldDeviceIndex(1); },
         516, After::Disabled, 1, true},
        {"the world data fails", [](GpuHostFixture& f) { f.gpu.failWorldData(513); }, 513,
         After::Disabled, 1, true},
        {"the device memory runs out",
         [](GpuHostFixture& f) { f.memory.failAllAllocations(Kind::Device, 4); }, 4,
         After::BackedOff, 1, true},
        {"a launch fails",
         [](GpuHostFixture& f) { f.fake.failAllCalls(CudaCall::LaunchKernel, CUresult(700)); }, 512,
         After::Disabled, 1, true},
        {"a bad stroke point",
         [](GpuHostFixture& f) {
             f.setStrokes({line({{1, 1, 1}, {std::nanf(""), 1, 1}})});
         },
         516, After::Disabled, 1, true},
        {"the host stops the render", abortAt(3, 521), 521, After::Enabled, 0, true},
    };
    for (const Case& c : cases) {
        // A clock that stands still makes the retry time exact: a failure at 50'000'000 must give
        // 50'250'000.
        ae::testing::FakeSteadyClock clock(50'000'000);
        GpuHostFixture f;
        ASSERT_EQ(f.setup(), PF_Err_NONE) << c.what;
        f.setStrokes({line({{5, 5, 1}, {40, 25, 1}}), line({{40, 5, 1}, {5, 25, 1}})});
        GpuDeviceData* record = f.record();
        // Injected after the set-up, so the fault meets the render and not the creation of the
        // record.
        c.inject(f);
        ae::renderStats().lastError.store(-1);
        StatsDelta delta;
        EXPECT_EQ(f.smartRender(), c.returned) << c.what;
        EXPECT_EQ(delta.failures(), c.failures) << c.what;
        EXPECT_EQ(delta.renders(), c.returned == 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(ae::renderStats().lastError.load(), c.failures != 0 ? c.returned : -1) << c.what;
        EXPECT_EQ(record->disabled.load(), c.after == After::Disabled) << c.what;
        EXPECT_EQ(record->backoff.level(), c.after == After::BackedOff ? 1 : 0) << c.what;
        // Asked at the very time of the failure, so a backed-off device is not ready yet. At
        // exactly the retry time it is ready again, as the check below shows: the limit is
        // inclusive.
        EXPECT_EQ(ae::gpuReadyForRender(PF_GPU_Framework_CUDA, 0, f.gpuData, clock.get()),
                  c.after == After::Enabled)
            << c.what;
        if (c.after == After::BackedOff) {
            EXPECT_EQ(record->backoff.retryAfter(), clock.get() + 250'000) << c.what;
            EXPECT_TRUE(
                ae::gpuReadyForRender(PF_GPU_Framework_CUDA, 0, f.gpuData, clock.get() + 250'000))
                << c.what;
        }
        EXPECT_EQ(f.layerCheckouts, c.layerCheckedOut ? 1 : 0) << c.what;
        EXPECT_EQ(f.layerCheckins, f.layerCheckouts) << c.what << ": checked in on every path";
        // The fixture's destructor sets the device down and expects success, which a withheld
        // device suite would turn into 515. The launch and allocation failures are lifted below as
        // well, before the fixture ends.
        f.basic.withhold(kPFWorldSuite, kPFWorldSuiteVersion2, false);
        f.basic.withhold(kPFGPUDeviceSuite, 1, false);
        EXPECT_EQ(f.basic.outstanding(), 0) << c.what << ": every suite released";
        EXPECT_EQ(f.fake.contextDepth(), 0) << c.what;
        f.fake.failAllCalls(CudaCall::LaunchKernel, CUDA_SUCCESS);
        f.memory.failAllAllocations(Kind::Device, 0);
    }
}

TEST(GpuSmartRenderTest, ADriverFailureDisablesTheDeviceWithItsDriverCode) {
    GpuHostFixture f;
    ASSERT_EQ(f.setup(), PF_Err_NONE);
    f.setStrokes({line({{5, 5, 1}, {40, 25, 1}})});
    // The host sees the general error 512, while the driver's own 719 is kept apart in the
    // statistics. The 0 stored first rules out a value left by an earlier test.
    f.fake.failNthCall(CudaCall::LaunchKernel, 1, CUresult(719));
    ae::renderStats().lastDriverCode.store(0);
    EXPECT_EQ(f.smartRender(), 512);
    EXPECT_EQ(ae::renderStats().lastDriverCode.load(), 719);
    // A disabled device is offered no frame; one that comes anyway fails.
    StatsDelta delta;
    EXPECT_EQ(f.smartRender(), 514);
    // The refused frame is counted as a failure too, although it ends before the layer checkout
    // and the checkout count stays at 1.
    EXPECT_EQ(delta.failures(), 1u);
    EXPECT_EQ(f.layerCheckouts, 0 + 1) << "only the first frame reached the layer";
}

TEST(GpuSmartRenderTest, ASuccessResetsTheBackoff) {
    ae::testing::FakeSteadyClock clock(9'000'000);
    GpuHostFixture f;
    ASSERT_EQ(f.setup(), PF_Err_NONE);
    f.outputError = 4;
    EXPECT_EQ(f.smartRender(), 4);
    // The first failure at 9'000'000 allows a retry from 9'250'000. The second comes at 9'300'000
    // and moves it to 9'800'000, with the delay doubled to 500'000.
    clock.advance(300'000);
    EXPECT_EQ(f.smartRender(), 4);
    EXPECT_EQ(f.record()->backoff.retryAfter(), clock.get() + 500'000);
    f.outputError = 0;
    // The clock has not moved, so this render runs inside the back-off. The handler does not
    // refuse it: the waiting is enforced by gpuReadyForRender, which the host side asks
    // beforehand, and a frame that succeeds clears the back-off.
    EXPECT_EQ(f.smartRender(), PF_Err_NONE);
    EXPECT_EQ(f.record()->backoff.level(), 0);
    EXPECT_TRUE(ae::gpuReadyForRender(PF_GPU_Framework_CUDA, 0, f.gpuData, clock.get()));
}

// Records missing from the call itself give 516 and leave the failure count alone. Missing GPU
// data is different: the call is complete but has no device, so it returns 514 and counts.
TEST(GpuSmartRenderTest, MissingRecordsAreRefusedWithoutAFailure) {
    GpuHostFixture f;
    ASSERT_EQ(f.setup(), PF_Err_NONE);
    StatsDelta delta;
    PF_SmartRenderExtra noCallbacks{&f.input, nullptr};
    EXPECT_EQ(ae::handleSmartRenderGpu(&f.in, &noCallbacks), 516);
    f.input.pre_render_data = nullptr;
    EXPECT_EQ(f.smartRender(), 516);
    EXPECT_EQ(ae::handleSmartRenderGpu(nullptr, nullptr), 516);
    EXPECT_EQ(delta.failures(), 0u);
    f.input.pre_render_data = &f.pre;
    // Clears the render input only; the fixture's own gpuData still holds the record, which its
    // destructor sets down.
    f.input.gpu_data = nullptr;
    EXPECT_EQ(f.smartRender(), 514) << "no GPU data";
    EXPECT_EQ(delta.failures(), 1u);
}

TEST(GpuDeviceSetdownTest, FreesEveryStateAndTheRecord) {
    GpuHostFixture f;
    ASSERT_EQ(f.setup(), PF_Err_NONE);
    f.setStrokes({line({{5, 5, 1}, {40, 25, 1}})});
    ASSERT_EQ(f.smartRender(), PF_Err_NONE);
    // The fixture's constructor creates the layer and output worlds as device blocks, so 2 is the
    // floor throughout these tests and anything above it belongs to the record's states.
    EXPECT_GT(f.memory.liveBlocks(Kind::Device), 2) << "the state's buffers beside the worlds";
    EXPECT_EQ(f.setdown(), PF_Err_NONE);
    EXPECT_EQ(f.memory.liveBlocks(Kind::Device), 2) << "only the worlds";
    EXPECT_EQ(f.memory.liveBlocks(Kind::Host), 0);
    EXPECT_EQ(f.fake.liveModules(), 0);
    EXPECT_EQ(f.fake.liveEvents(), 0);
    EXPECT_EQ(f.basic.outstanding(), 0);
    // Without the suite the record still goes; its memory stays with the host.
    ASSERT_EQ(f.setup(), PF_Err_NONE);
    // Withheld after the set-up, which needs the suite itself. Set-down then reports 515 but must
    // still unload the module.
    f.basic.withhold(kPFGPUDeviceSuite, 1);
    EXPECT_EQ(f.setdown(), 515);
    EXPECT_EQ(f.fake.liveModules(), 0);
    f.basic.withhold(kPFGPUDeviceSuite, 1, false);
    // Null GPU data is what the host holds after a refused set-up, so setting it down succeeds and
    // does nothing. A missing extra record is an error.
    PF_GPUDeviceSetdownInput none{nullptr, PF_GPU_Framework_CUDA, 0};
    PF_GPUDeviceSetdownExtra extra{&none};
    EXPECT_EQ(ae::handleGpuDeviceSetdown(&f.in, &extra), PF_Err_NONE);
    EXPECT_EQ(ae::handleGpuDeviceSetdown(&f.in, nullptr), 516);
}

// The record goes with the set-down even when the context cannot be made
// current: the memory its states hold goes back to the host all the same.
TEST(GpuDeviceSetdownTest, AContextThatCannotBeMadeCurrentStillGivesBackTheMemory) {
    // The driver's answer to the context push, and the host error set-down must report for it: 2
    // becomes out of memory, 201 the general failure.
    const struct {
        CUresult push;
        PF_Err expected;
    } cases[] = {{CUresult(201), PF_Err_INTERNAL_STRUCT_DAMAGED},
                 {CUresult(2), PF_Err_OUT_OF_MEMORY}};
    for (const auto& c : cases) {
        GpuHostFixture f;
        ASSERT_EQ(f.setup(), PF_Err_NONE);
        f.setStrokes({line({{5, 5, 1}, {40, 25, 1}})});
        ASSERT_EQ(f.smartRender(), PF_Err_NONE);
        // Set after the render, so that a cached state with buffers exists by the time the context
        // can no longer be pushed.
        f.fake.failAllCalls(CudaCall::CtxPushCurrent, c.push);
        EXPECT_EQ(f.setdown(), c.expected) << c.push;
        f.fake.failAllCalls(CudaCall::CtxPushCurrent, CUDA_SUCCESS);
        EXPECT_EQ(f.memory.liveBlocks(Kind::Device), 2) << c.push << ": only the worlds";
        EXPECT_EQ(f.memory.liveBlocks(Kind::Host), 0) << c.push;
        // The clean-up takes another path when the push fails. It must free each block once, make
        // no wrong driver call and pop no context that was not pushed.
        EXPECT_EQ(f.memory.doubleFrees(), 0) << c.push;
        EXPECT_EQ(f.fake.misuses(), 0) << c.push;
        EXPECT_EQ(f.fake.contextDepth(), 0) << c.push;
    }
}

TEST(GpuDeviceSetdownTest, ASetdownDuringARenderLeavesTheDeviceToTheRender) {
    GpuHostFixture f;
    ASSERT_EQ(f.setup(), PF_Err_NONE);
    f.setStrokes({line({{5, 5, 1}, {40, 25, 1}}), line({{40, 5, 1}, {5, 25, 1}})});
    ASSERT_EQ(f.smartRender(), PF_Err_NONE);
    // The first stroke differs from the frame before, so the render has to replay and reaches its
    // third abort question. With unchanged strokes the kept history could be reused.
    f.setStrokes({line({{5, 5, 1}, {40, 20, 1}}), line({{40, 5, 1}, {5, 25, 1}})});
    PF_Err setdownResult = -1;
    // The set-up frame has already asked questions. Starting again from 0 makes call 3 the third
    // question of the render below.
    f.abortCalls = 0;
    // Asked by the render's replay while it holds its state.
    f.abortHook = [&](int call) {
        if (call == 3) {
            // Cleared just before the set-down, so the 516 checked afterwards is the one it
            // recorded.
            ae::renderStats().lastError.store(0);
            setdownResult = f.setdown();
        }
        return PF_Err_NONE;
    };
    EXPECT_EQ(f.smartRender(), PF_Err_NONE) << "the render finishes";
    // Set-down cannot take a record whose state is in use, so it reports an error and leaves the
    // deletion to the render. It has already cleared the host's pointer, and the fixture does not
    // set down twice.
    EXPECT_EQ(setdownResult, 516);
    EXPECT_EQ(ae::renderStats().lastError.load(), 516);
    EXPECT_EQ(f.fake.liveModules(), 0) << "the render's end deleted the record";
    EXPECT_EQ(f.memory.liveBlocks(Kind::Device), 2) << "and freed the device's memory";
    EXPECT_EQ(f.memory.liveBlocks(Kind::Host), 0);
    EXPECT_EQ(f.basic.outstanding(), 0);
}

// Two renders in flight across a set-down: the one holding a state lets the
// set-down fail and caches its state; the one that ends last never reached
// the device, yet its end must still give the device's memory back.
TEST(GpuDeviceSetdownTest, TheLastRenderToEndFreesTheDeviceEvenWithoutReachingIt) {
    const struct {
        const char* what;
        PF_Err outerAbort;  // how the outer render leaves before the device
    } cases[] = {{"cancelled", PF_Interrupt_CANCEL},
                 {"a host error", PF_Err_INTERNAL_STRUCT_DAMAGED}};
    for (const auto& c : cases) {
        GpuHostFixture f;
        ASSERT_EQ(f.setup(), PF_Err_NONE);
        f.setStrokes({line({{5, 5, 1}, {40, 25, 1}})});
        // -1 is returned by neither handler here, so it would show that the hook was not reached.
        PF_Err inner = -1, setdownResult = -1;
        // The numbers run through both renders, because the inner one asks through the same
        // fixture and counter.
        f.abortCalls = 0;
        // 1: the outer render's first question, before it checks anything
        // out; 2 to 4: the inner render's, the last while it holds a state.
        f.abortHook = [&](int call) -> PF_Err {
            if (call == 1) {
                // Runs a whole render inside the outer one's first question. The outer render is
                // already under way but has checked out nothing, so it ends after the inner render
                // and the set-down.
                inner = f.smartRender();
                return c.outerAbort;
            }
            if (call == 4) {
                // The inner render holds a state here, so set-down must leave the record to the
                // renders in flight. The inner one still finishes and puts its state back; the
                // record has to survive that, since the outer render is not done.
                setdownResult = f.setdown();
            }
            return PF_Err_NONE;
        };
        EXPECT_EQ(f.smartRender(), c.outerAbort) << c.what;
        EXPECT_EQ(inner, PF_Err_NONE) << c.what;
        EXPECT_EQ(setdownResult, 516) << c.what;
        // By now the outer render has ended, by a cancel or an error, without touching the device.
        // Clean-up tied to having used the device would leave the module, the cached buffers and
        // the events behind.
        EXPECT_EQ(f.fake.liveModules(), 0) << c.what << ": the record is gone";
        EXPECT_EQ(f.memory.liveBlocks(Kind::Device), 2) << c.what << ": only the worlds";
        EXPECT_EQ(f.memory.liveBlocks(Kind::Host), 0) << c.what;
        EXPECT_EQ(f.fake.liveEvents(), 0) << c.what;
        EXPECT_EQ(f.fake.contextDepth(), 0) << c.what;
        EXPECT_EQ(f.basic.outstanding(), 0) << c.what;
    }
}

}  // namespace
}  // namespace brenvallis::gpu
