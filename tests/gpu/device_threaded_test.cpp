#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "fake_gpu.h"
#include "gpu/context_scope.h"
#include "gpu/device.h"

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
            std::mt19937 rng(t + 1);
            const CUstream stream = fake.createStream();
            for (int i = 0; i < 300; ++i) {
                RasterGeometry g;
                g.width = 64 + static_cast<int>(rng() % 3);
                g.height = 64;
                const std::uint64_t coverage = (1 + rng() % 200) * MiB;
                const void* key = reinterpret_cast<const void*>(std::uintptr_t(16 + rng() % 12));
                if (rng() % 50 == 0)
                    memory.failNthAllocation(Kind::Device, 1, 4, rng() % 2 == 0);
                ContextScope scope(driver, ctx);
                std::unique_ptr<RenderState> holder;
                device->acquireState(holder, key, g, coverage);
                bool keep = true;
                try {
                    device->ensureBuffer(holder->coverage, coverage, callbacks, stream, nullptr,
                                         false);
                    device->ensureBuffer(holder->dabs, rng() % 100000, callbacks, stream, nullptr,
                                         true);
                    holder->geometry = g;
                    holder->valid = true;
                    ++frames;
                } catch (const Failure& e) {
                    EXPECT_EQ(e.kind, FailureKind::OutOfMemory);
                    ++outOfMemory;
                    keep = false;
                }
                EXPECT_LE(device->bytesInUse(), kDeviceBudgetBytes);
                device->releaseState(holder, callbacks, keep);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_GT(frames.load(), 0);
    EXPECT_LE(memory.peakBytes(Kind::Device), kDeviceBudgetBytes);
    EXPECT_EQ(device->bytesInUse(), memory.liveBytes(Kind::Device));
    EXPECT_EQ(destroyDevice(*device, callbacks), RenderStatus::Ok);
    EXPECT_EQ(device->bytesInUse(), 0u);
    EXPECT_TRUE(memory.clean());
    EXPECT_EQ(fake.misuses(), 0);
}

}  // namespace
}  // namespace brenvallis::gpu
