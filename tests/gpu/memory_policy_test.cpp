// The device's memory policy under every single failure the host or the
// driver can script into a sequence of frames and the set-down after them:
// whatever fails, the budget matches the live device memory, a frame that
// finishes has its uploads on the device, and a second set-down leaves the
// ledger empty.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_gpu.h"
#include "gpu/context_scope.h"
#include "gpu/device.h"
#include "gpu/stream_sync.h"
#include "gpu/upload_staging.h"

namespace brenvallis::gpu {
namespace {

using simhost::CudaCall;
using testing::fakeDriverTable;
using testing::fakeMemoryCallbacks;
using testing::sevenEntryPtx;
using Kind = simhost::FakeGpuMemory::Kind;

// Four frames fit beside each other up to this many device bytes only when
// the fourth evicts the oldest cached state.
constexpr std::uint64_t kDeviceCapacity = 100000;

RasterGeometry raster(std::int32_t width, std::int32_t height) {
    RasterGeometry g;
    g.width = width;
    g.height = height;
    g.timeScale = 24;
    return g;
}

const void* owner(std::uintptr_t n) {
    return reinterpret_cast<const void*>(n * 16);
}

std::vector<unsigned char> pattern(std::size_t n, unsigned seed) {
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<unsigned char>((i * 131 + seed) % 253);
    }
    return v;
}

bool holds(const DeviceBuffer& b, const std::vector<unsigned char>& bytes) {
    const void* p = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(b.address));
    return b.capacity >= bytes.size() && std::memcmp(p, bytes.data(), bytes.size()) == 0;
}

struct PolicyFixture {
    PolicyFixture() {
        fake.setMemoryLedger(&memory);
        memory.setDeviceCapacity(kDeviceCapacity);
        RenderStatus status = RenderStatus::Failed;
        device = createDevice(driver, ctx, sevenEntryPtx(), status);
        EXPECT_EQ(status, RenderStatus::Ok);
    }

    // What a frame asks of its state: the four buffers, its event, and
    // uploads into each through the staging (the coverage's large enough to
    // make the staging wait and grow), then the wait that ends the frame.
    void draw(RenderState& s, const RasterGeometry& g, unsigned seed) {
        const std::uint64_t coverageBytes = std::uint64_t(g.width) * g.height * 12;
        device->ensureBuffer(s.coverage, coverageBytes, callbacks, stream, s.event, false);
        device->ensureBuffer(s.dabs, 3000, callbacks, stream, s.event, true);
        device->ensureBuffer(s.tileRecords, 600, callbacks, stream, s.event, true);
        device->ensureBuffer(s.dabIndices, 300, callbacks, stream, s.event, true);
        if (s.event == nullptr) {
            checkDriver(driver.cuEventCreate(&s.event, kEventFlags));
        }
        const auto dabs = pattern(3000, seed), tiles = pattern(600, seed + 1),
                   indices = pattern(300, seed + 2), coverage = pattern(coverageBytes, seed + 3);
        UploadStaging staging(*device, s, callbacks, stream);
        staging.upload(s.dabs.address, dabs.data(), dabs.size());
        staging.upload(s.tileRecords.address, tiles.data(), tiles.size());
        staging.upload(s.dabIndices.address, indices.data(), indices.size());
        staging.upload(s.coverage.address, coverage.data(), coverage.size());
        staging.wait();
        EXPECT_TRUE(holds(s.dabs, dabs) && holds(s.tileRecords, tiles) &&
                    holds(s.dabIndices, indices) && holds(s.coverage, coverage))
            << "a finished frame has its uploads on the device";
        s.geometry = g;
        s.valid = true;
    }

    // One frame as a render runs it: its state kept when it finished,
    // forgotten and freed when it failed. True when it finished.
    bool frame(const void* key, const RasterGeometry& g, unsigned seed) {
        try {
            ContextScope scope(driver, ctx);
            std::unique_ptr<RenderState> holder;
            device->acquireState(holder, key, g, std::uint64_t(g.width) * g.height * 12);
            bool finished = false;
            try {
                draw(*holder, g, seed);
                finished = true;
            } catch (const Failure&) {
                holder->invalidate();
            }
            device->releaseState(holder, callbacks, finished);
            return finished;
        } catch (const Failure&) {
            return false;
        }
    }

    // Four frames: two instances, the first one again (its own state back),
    // and a third instance at a larger raster that the host's memory holds
    // only after the oldest cached state is evicted; then a set-down.
    RenderStatus run() {
        const RasterGeometry small = raster(40, 30), large = raster(100, 60);
        int finished = 0;
        finished += frame(owner(1), small, 10);
        finished += frame(owner(2), small, 20);
        finished += frame(owner(1), small, 30);
        finished += frame(owner(3), large, 40);
        frames = finished;
        EXPECT_EQ(device->bytesInUse(), memory.liveBytes(Kind::Device))
            << "every reserved byte is live device memory and the reverse";
        EXPECT_LE(memory.liveBytes(Kind::Device), kDeviceCapacity);
        EXPECT_EQ(device->statesInUse(), 0u);
        return destroyDevice(*device, callbacks);
    }

    // After the run: a second set-down retries what the host refused, and
    // nothing is left anywhere.
    // A pop the driver refused leaves its context current: the plug-in
    // ignores that result, and the stack is the driver's.
    void expectNothingLeft(const std::string& what, bool popRefused = false) {
        EXPECT_EQ(destroyDevice(*device, callbacks), RenderStatus::Ok) << what;
        EXPECT_EQ(device->bytesInUse(), 0u) << what;
        EXPECT_EQ(device->parkedStates(), 0u) << what;
        EXPECT_TRUE(memory.clean()) << what;
        EXPECT_EQ(fake.liveEvents(), 0) << what;
        EXPECT_EQ(fake.contextDepth(), popRefused ? 1 : 0) << what;
        EXPECT_EQ(fake.misuses(), 0) << what;
    }

    simhost::FakeCudaDriver fake;
    CudaDriver driver = fakeDriverTable();
    CUcontext ctx = fake.createContext();
    CUstream stream = fake.createStream();
    simhost::FakeGpuMemory memory;
    MemoryCallbacks callbacks = fakeMemoryCallbacks(memory);
    std::unique_ptr<Device> device;
    int frames = 0;
};

TEST(MemoryPolicyTest, TheFramesFinishAndEvictWithoutFailures) {
    PolicyFixture f;
    EXPECT_EQ(f.run(), RenderStatus::Ok);
    EXPECT_EQ(f.frames, 4);
    EXPECT_GE(f.memory.frees(Kind::Device), 4) << "the fourth frame evicted a cached state";
    EXPECT_GE(f.memory.frees(Kind::Host), 2) << "a staging grew into a larger one";
    f.expectNothingLeft("no failures");
}

// The driver calls of a frame and a set-down (the module's calls are made
// once, at device creation).
constexpr CudaCall kDriverCalls[] = {CudaCall::CtxPushCurrent,  CudaCall::CtxPopCurrent,
                                     CudaCall::MemcpyHtoDAsync, CudaCall::EventCreate,
                                     CudaCall::EventRecord,     CudaCall::EventSynchronize,
                                     CudaCall::EventDestroy};

TEST(MemoryPolicyTest, EveryScriptedFailureLeavesNothingBehind) {
    // How often the run calls each allocator and each driver entry point.
    PolicyFixture clean;
    std::vector<int> before;
    for (CudaCall c : kDriverCalls) {
        before.push_back(clean.fake.calls(c));
    }
    clean.run();
    const Kind kinds[] = {Kind::Device, Kind::Host};
    int allocations[2], frees[2];
    for (Kind k : kinds) {
        allocations[static_cast<int>(k)] = clean.memory.allocations(k);
        frees[static_cast<int>(k)] = clean.memory.frees(k);
    }
    std::vector<int> callCounts;
    for (std::size_t c = 0; c < std::size(kDriverCalls); ++c) {
        callCounts.push_back(clean.fake.calls(kDriverCalls[c]) - before[c]);
    }
    clean.expectNothingLeft("baseline");

    int runs = 0;
    for (Kind k : kinds) {
        const char* name = k == Kind::Device ? "device" : "host";
        for (bool handsOut : {false, true}) {
            for (int n = 1; n <= allocations[static_cast<int>(k)]; ++n, ++runs) {
                PolicyFixture f;
                f.memory.failNthAllocation(k, n, 4, handsOut);
                f.run();
                f.expectNothingLeft(std::string(name) + " allocation " + std::to_string(n) +
                                    (handsOut ? " with an address" : ""));
            }
        }
        for (int n = 1; n <= frees[static_cast<int>(k)]; ++n, ++runs) {
            PolicyFixture f;
            f.memory.failNthFree(k, n, 512);
            f.run();
            f.expectNothingLeft(std::string(name) + " free " + std::to_string(n));
        }
    }
    for (std::size_t c = 0; c < std::size(kDriverCalls); ++c) {
        for (CUresult result : {CUDA_ERROR_OUT_OF_MEMORY, CUDA_ERROR_ILLEGAL_ADDRESS}) {
            for (int n = 1; n <= callCounts[c]; ++n, ++runs) {
                PolicyFixture f;
                f.fake.failNthCall(kDriverCalls[c], n, result);
                f.run();
                f.expectNothingLeft("driver call " + std::to_string(int(kDriverCalls[c])) +
                                        " number " + std::to_string(n) + " returning " +
                                        std::to_string(result),
                                    kDriverCalls[c] == CudaCall::CtxPopCurrent);
            }
        }
    }
    EXPECT_GT(runs, 100) << "the run makes enough calls to be worth sweeping";
}

}  // namespace
}  // namespace brenvallis::gpu
