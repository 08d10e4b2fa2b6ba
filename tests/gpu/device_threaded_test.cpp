/*
 * Drives one shared device in two ways: eight threads compete for budget and states against a
 * ledger that refuses some allocations, and a single thread supplies memory callbacks that call
 * back into the device. A frame takes the same path in both: enter the context, acquire a state
 * into a holder, size its buffers through the callbacks, mark it valid, release it with a keep
 * flag. Each test ends by destroying the device and then checking the ledger and the driver's
 * misuse count, so what a frame leaves behind shows up there.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "fake_gpu.h"
#include "gpu/context_scope.h"
#include "gpu/device.h"
#include "gpu/upload_staging.h"

namespace brenvallis::gpu {
namespace {

using testing::fakeDriverTable;
using testing::fakeMemoryCallbacks;
using testing::sevenEntryPtx;
using Kind = simhost::FakeGpuMemory::Kind;

constexpr std::uint64_t MiB = 1024 * 1024;

// Eight render threads on one device, with frames of up to 200 MiB and a
// host that now and then refuses memory: the device's reservations never
// pass the budget together, and set-down leaves nothing behind.
TEST(DeviceThreadedTest, EightRenderThreadsNeverPassTheBudget) {
    simhost::FakeCudaDriver fake;
    const CudaDriver driver = fakeDriverTable();
    const CUcontext ctx = fake.createContext();
    simhost::FakeGpuMemory memory(false);
    const MemoryCallbacks callbacks = fakeMemoryCallbacks(memory);
    RenderStatus status;
    auto device = createDevice(driver, ctx, sevenEntryPtx(), status);
    ASSERT_EQ(status, RenderStatus::Ok);
    std::vector<std::thread> threads;
    std::atomic<int> frames{0}, outOfMemory{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Seeds 1 to 8 give each thread its own repeatable sequence; how the threads
            // interleave still varies from run to run.
            std::mt19937 rng(t + 1);
            const CUstream stream = fake.createStream();
            for (int i = 0; i < 300; ++i) {
                RasterGeometry g;
                // Widths 64 to 66, so the same key comes back with a different geometry.
                g.width = 64 + static_cast<int>(rng() % 3);
                g.height = 64;
                const std::uint64_t coverage = (1 + rng() % 200) * MiB;
                // Twelve non-null keys, 16 to 27, for eight threads, so frames often ask for a key
                // that another thread is using or has just released.
                const void* key = reinterpret_cast<const void*>(std::uintptr_t(16 + rng() % 12));
                // The ledger is shared, so a refusal armed here can hit another thread's
                // allocation. That is why each frame has the catch below, not just the one that
                // armed it.
                if (rng() % 50 == 0) {
                    memory.failNthAllocation(Kind::Device, 1, 4, rng() % 2 == 0);
                }
                ContextScope scope(driver, ctx);
                std::unique_ptr<RenderState> holder;
                // Stands outside the try: an exception from here would leave the thread function
                // and end the whole process through std::terminate.
                device->acquireState(holder, key, g, coverage);
                bool keep = true;
                try {
                    device->ensureBuffer(holder->coverage, coverage, callbacks, stream, nullptr,
                                         false);
                    // The size can be 0, so empty requests are part of the mix.
                    device->ensureBuffer(holder->dabs, rng() % 100000, callbacks, stream, nullptr,
                                         true);
                    // Set only once both buffers are there; a throw skips these lines and the
                    // state is released unkept and never marked valid here.
                    holder->geometry = g;
                    holder->valid = true;
                    ++frames;
                } catch (const Failure& e) {
                    EXPECT_EQ(e.kind, FailureKind::OutOfMemory);
                    ++outOfMemory;
                    keep = false;
                }
                // Read while other threads are still reserving: eight frames may ask for up to 8 *
                // 200 = 1600 MiB of coverage at once.
                EXPECT_LE(device->bytesInUse(), kDeviceBudgetBytes);
                device->releaseState(holder, callbacks, keep);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // Guards against a run in which every frame was refused and the checks below meant little.
    EXPECT_GT(frames.load(), 0);
    // The ledger's own peak, taken independently of the device's count.
    EXPECT_LE(memory.peakBytes(Kind::Device), kDeviceBudgetBytes);
    // Comparable only after the joins, when no frame is between reserving and allocating.
    EXPECT_EQ(device->bytesInUse(), memory.liveBytes(Kind::Device));
    EXPECT_EQ(destroyDevice(*device, callbacks), RenderStatus::Ok);
    EXPECT_EQ(device->bytesInUse(), 0u);
    EXPECT_TRUE(memory.clean());
    EXPECT_EQ(fake.misuses(), 0);
}

// The host's memory callbacks as a host may write them: calling back into
// the device (here its counters, which take the device's lock) before they
// answer. The device never holds its lock across a callback, so none of its
// paths deadlocks on itself.
struct ReentrantMemory {
    simhost::FakeGpuMemory memory;
    // Stays null until the test has created its device; until then reenter() does nothing.
    const Device* device = nullptr;
    // A plain int is enough because the test calls in from a single thread.
    int reentries = 0;

    void reenter() {
        if (device == nullptr) {
            return;
        }
        (void)device->cachedStates();
        (void)device->parkedStates();
        (void)device->statesInUse();
        // Counted after all three calls have returned, so a count means the device's lock could be
        // taken.
        ++reentries;
    }
    static ReentrantMemory& of(void* self) { return *static_cast<ReentrantMemory*>(self); }
    // self is the ReentrantMemory given as the first field of the callbacks, while the ledger's
    // functions expect the ledger itself, hence &of(self).memory.
    static std::int32_t allocateDevice(void* self, std::size_t bytes, void** address) {
        of(self).reenter();
        return simhost::FakeGpuMemory::allocateDevice(&of(self).memory, bytes, address);
    }
    static std::int32_t freeDevice(void* self, void* address) {
        of(self).reenter();
        return simhost::FakeGpuMemory::freeDevice(&of(self).memory, address);
    }
    static std::int32_t allocateHost(void* self, std::size_t bytes, void** address) {
        of(self).reenter();
        return simhost::FakeGpuMemory::allocateHost(&of(self).memory, bytes, address);
    }
    static std::int32_t freeHost(void* self, void* address) {
        of(self).reenter();
        return simhost::FakeGpuMemory::freeHost(&of(self).memory, address);
    }
};

TEST(DeviceThreadedTest, NoLockIsHeldWhileTheHostsMemoryIsCalled) {
    simhost::FakeCudaDriver fake;
    const CudaDriver driver = fakeDriverTable();
    const CUcontext ctx = fake.createContext();
    const CUstream stream = fake.createStream();
    ReentrantMemory host;
    fake.setMemoryLedger(&host.memory);
    const MemoryCallbacks callbacks{&host, &ReentrantMemory::allocateDevice,
                                    &ReentrantMemory::freeDevice, &ReentrantMemory::allocateHost,
                                    &ReentrantMemory::freeHost};
    RenderStatus status;
    auto device = createDevice(driver, ctx, sevenEntryPtx(), status);
    ASSERT_EQ(status, RenderStatus::Ok);
    host.device = device.get();
    RasterGeometry g;
    g.width = g.height = 64;
    // Distinct non-null keys: 1 gives 16, 2 gives 32.
    const auto key = [](int n) { return reinterpret_cast<const void*>(std::uintptr_t(16 * n)); };
    const auto frame = [&](int n, bool keep) {
        ContextScope scope(driver, ctx);
        std::unique_ptr<RenderState> holder;
        // Each frame a larger coverage, so a state taken over is replaced.
        const std::uint64_t coverage = 4096 * std::uint64_t(n);
        device->acquireState(holder, key(n), g, coverage);
        device->ensureBuffer(holder->coverage, coverage, callbacks, stream, nullptr, false);
        device->ensureBuffer(holder->dabs, 100, callbacks, stream, nullptr, true);
        device->ensureBuffer(holder->dabs, 1000, callbacks, stream, nullptr, true);  // replaced
        const std::vector<unsigned char> bytes(70000, 7);
        UploadStaging staging(*device, *holder, callbacks, stream);
        // 4096 bytes fill frame 1's coverage exactly (4096 * 1) and fit in every later, larger
        // one.
        staging.upload(holder->coverage.address, bytes.data(), 4096);
        staging.upload(holder->coverage.address, bytes.data(), 4096);
        staging.wait();
        holder->geometry = g;
        holder->valid = true;
        device->releaseState(holder, callbacks, keep);
    };
    for (int n = 1; n <= 9; ++n) {
        frame(n, true);  // the ninth evicts the first
    }
    // Takes the release path with keep false, which the nine frames before did not.
    frame(10, false);
    // A refused allocation evicts a cached state; a refused free parks one.
    host.memory.failNthAllocation(Kind::Device, 1, 4);
    // frame() catches nothing, so this frame must get its memory despite the refusal or the test
    // fails.
    frame(11, true);
    frame(12, true);
    {
        ContextScope scope(driver, ctx);
        host.memory.failNthFree(Kind::Device, 1, 512);
        EXPECT_THROW(device->evictOneState(callbacks), Failure);
        EXPECT_EQ(device->parkedStates(), 1u);
        // The second call has to succeed after the first one threw.
        EXPECT_TRUE(device->evictOneState(callbacks));
        // One byte more than is left: the budget evicts a cached state.
        const std::size_t cached = device->cachedStates();
        // The smallest request that cannot fit: with a budget of 1000 and 900 in use it would be
        // 101. One eviction is enough, since each frame's coverage is at least 4096 bytes.
        const std::uint64_t more = kDeviceBudgetBytes - device->bytesInUse() + 1;
        device->reserveBudget(more, callbacks);
        // Nothing was allocated against this reservation, so it is given back by hand; otherwise
        // frame 13 would start with the budget full.
        device->releaseBudget(more);
        EXPECT_EQ(device->cachedStates(), cached - 1);
    }
    frame(13, true);
    // host.device is still set, so callbacks made during set-down re-enter the device too.
    EXPECT_EQ(destroyDevice(*device, callbacks), RenderStatus::Ok);
    // Shows that the callbacks really did re-enter; with host.device left null the test would
    // otherwise pass without testing anything.
    EXPECT_GT(host.reentries, 40);
    EXPECT_TRUE(host.memory.clean());
    EXPECT_EQ(fake.misuses(), 0);
}

}  // namespace
}  // namespace brenvallis::gpu
