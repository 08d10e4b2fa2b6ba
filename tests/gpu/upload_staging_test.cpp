/*
 * Exercises UploadStaging, which copies bytes into host staging memory and queues a copy from
 * there to the device. The queued copy runs only when the stream is waited for, so staging memory
 * must not be overwritten or freed before that. The staging block and its capacity live in the
 * RenderState and outlast the UploadStaging object, while the object tracks the pending bytes. The
 * tests run on a fake driver and a memory ledger, and check sizes, waits, refused memory and the
 * bytes that arrive.
 */
#include "gpu/upload_staging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "fake_gpu.h"
#include "gpu/context_scope.h"

namespace brenvallis::gpu {
namespace {

using simhost::CudaCall;
using testing::fakeDriverTable;
using testing::fakeMemoryCallbacks;
using testing::sevenEntryPtx;
using Kind = simhost::FakeGpuMemory::Kind;

// A test must declare its UploadStaging after the fixture, so that it is destroyed first and
// drains the stream while the staging memory and the target still exist.
struct StagingFixture {
    StagingFixture() {
        fake.setMemoryLedger(&memory);
        RenderStatus status;
        device = createDevice(driver, ctx, sevenEntryPtx(), status);
        scope = std::make_unique<ContextScope>(driver, ctx);
        // Nine mebibytes leave room beyond the largest staging of eight, so a full upload followed
        // by a small one, such as 8388608 + 100 bytes, still fits the target.
        device->ensureBuffer(target, 9 * 1024 * 1024, callbacks, stream, nullptr, false);
    }
    ~StagingFixture() {
        device->freeStateResources(state, callbacks);
        // Device resources are released through a RenderState, so the target is placed in a
        // temporary one. Both releases must come before the check that the ledger is clean.
        RenderState t;
        t.coverage = target;
        device->freeStateResources(t, callbacks);
        EXPECT_TRUE(memory.clean());
        EXPECT_EQ(fake.misuses(), 0);
    }
    const unsigned char* deviceBytes() const {
        // The fake's device addresses point to ordinary memory of the process, so a test can read
        // the target directly.
        return reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(target.address));
    }

    // Members are initialised in this order and destroyed in reverse. The fake comes first because
    // the context and stream are created from it, and the scope is destroyed before the device.
    simhost::FakeCudaDriver fake;
    CudaDriver driver = fakeDriverTable();
    CUcontext ctx = fake.createContext();
    CUstream stream = fake.createStream();
    simhost::FakeGpuMemory memory;
    MemoryCallbacks callbacks = fakeMemoryCallbacks(memory);
    std::unique_ptr<Device> device;
    std::unique_ptr<ContextScope> scope;
    RenderState state;
    DeviceBuffer target;
};

std::vector<unsigned char> pattern(std::size_t n, unsigned seed) {
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The pattern repeats every 251 bytes, which does not divide the power-of-two staging
        // sizes: a shift by 65536 bytes is a shift by 25 in the pattern and shows up. Different
        // seeds tell consecutive uploads apart.
        v[i] = static_cast<unsigned char>((i * 31 + seed) % 251);
    }
    return v;
}

TEST(UploadStagingTest, UploadsOfUpToEightMebibytes) {
    StagingFixture f;
    UploadStaging staging(*f.device, f.state, f.callbacks, f.stream);
    staging.upload(f.target.address, nullptr, 0);
    EXPECT_EQ(f.memory.allocations(Kind::Host), 0) << "nothing to upload, nothing allocated";
    const auto big = pattern(kStagingMaxBytes + 1, 3);
    try {
        staging.upload(f.target.address, big.data(), kStagingMaxBytes + 1);
        FAIL();
    } catch (const Failure& e) {
        EXPECT_EQ(e.kind, FailureKind::Invalid);
    }
    staging.upload(f.target.address, big.data(), kStagingMaxBytes);
    EXPECT_EQ(f.state.stagingCapacity, kStagingMaxBytes);
    // Byte 5 of the pattern is (5 * 31 + 3) % 251 = 158. The target must not hold it until the
    // wait has run the copy.
    EXPECT_NE(f.deviceBytes()[5], big[5]) << "queued, not yet copied";
    staging.wait();
    EXPECT_EQ(std::memcmp(f.deviceBytes(), big.data(), kStagingMaxBytes), 0);
}

// Sizes follow what was pending before the wait: a full 64 KiB staging with
// 60,000 bytes pending and 10,000 more grows to 128 KiB.
TEST(UploadStagingTest, TheStagingGrowsFromWhatWasPending) {
    struct Case {
        std::vector<std::uint64_t> uploads;
        std::uint64_t capacity;
        int waits;
    };
    // Capacity is a power of two from 65536 up to 8388608 that holds the pending bytes plus the
    // new ones. In the case with three uploads, 65536 + 65536 gives 131072 after one wait; the
    // wait leaves 65536 pending, and 131072 more makes 196608, which rounds up to 262144 after a
    // second wait.
    const Case cases[] = {
        {{100}, 65536, 0},
        {{60000, 10000}, 131072, 1},
        {{65536, 1}, 131072, 1},
        {{200000}, 262144, 0},
        {{5000000}, 8388608, 0},
        {{65536, 65536, 131072}, 262144, 2},
        {{8388608, 100}, 8388608, 1},
    };
    for (const Case& c : cases) {
        StagingFixture f;
        UploadStaging staging(*f.device, f.state, f.callbacks, f.stream);
        std::uint64_t at = 0;
        std::vector<unsigned char> expected;
        for (std::size_t i = 0; i < c.uploads.size(); ++i) {
            const auto bytes = pattern(c.uploads[i], static_cast<unsigned>(i + 1));
            staging.upload(f.target.address + at, bytes.data(), bytes.size());
            expected.insert(expected.end(), bytes.begin(), bytes.end());
            at += bytes.size();
        }
        EXPECT_EQ(f.state.stagingCapacity, c.capacity) << c.uploads.size();
        // Counted before the final wait below, so these are just the waits that upload itself
        // needed to make room.
        EXPECT_EQ(f.fake.calls(CudaCall::EventSynchronize), c.waits) << c.capacity;
        staging.wait();
        // Every byte landed: the staging memory was never overwritten or
        // freed under a queued copy.
        EXPECT_EQ(std::memcmp(f.deviceBytes(), expected.data(), expected.size()), 0) << c.capacity;
        EXPECT_EQ(f.memory.liveBlocks(Kind::Host), 1);
    }
}

TEST(UploadStagingTest, AFullEightMebibyteStagingIsReusedAfterAWait) {
    StagingFixture f;
    UploadStaging staging(*f.device, f.state, f.callbacks, f.stream);
    const auto a = pattern(kStagingMaxBytes - 10, 1);
    const auto b = pattern(1000, 2);
    staging.upload(f.target.address, a.data(), a.size());
    void* first = f.state.staging;
    staging.upload(f.target.address + a.size(), b.data(), b.size());
    EXPECT_EQ(f.state.staging, first);
    // The second upload had to wait for the first, so only its own 1000 bytes are pending. At the
    // maximum capacity the block is reused instead of replaced.
    EXPECT_EQ(staging.pending(), b.size());
    staging.wait();
    EXPECT_EQ(std::memcmp(f.deviceBytes(), a.data(), a.size()), 0);
    EXPECT_EQ(std::memcmp(f.deviceBytes() + a.size(), b.data(), b.size()), 0);
    EXPECT_EQ(f.memory.allocations(Kind::Host), 1);
}

TEST(UploadStagingTest, RefusedHostMemoryEndsTheUpload) {
    struct Case {
        const char* what;
        bool handsOut;
        bool oldFreeFails;
        FailureKind expected;
    };
    const Case cases[] = {
        {"refused", false, false, FailureKind::OutOfMemory},
        {"refused with an address", true, false, FailureKind::OutOfMemory},
        {"old staging not taken back", false, true, FailureKind::DriverError},
    };
    for (const Case& c : cases) {
        StagingFixture f;
        UploadStaging staging(*f.device, f.state, f.callbacks, f.stream);
        const auto small = pattern(100, 1);
        const auto big = pattern(100000, 2);
        if (c.oldFreeFails) {
            staging.upload(f.target.address, small.data(), small.size());
            staging.wait();
            // The first 100 bytes took a staging of 65536, too small for 100000, so the next
            // upload has to give the old block back and meets the failing free.
            f.memory.failNthFree(Kind::Host, 1, 512);
        } else {
            f.memory.failNthAllocation(Kind::Host, 1, 4, c.handsOut);
        }
        void* before = f.state.staging;
        try {
            staging.upload(f.target.address, big.data(), big.size());
            FAIL() << c.what;
        } catch (const Failure& e) {
            EXPECT_EQ(e.kind, c.expected) << c.what;
            // The failure comes from a memory callback and not from a driver call, so there is no
            // driver result to report.
            EXPECT_EQ(e.driverResult, 0) << c.what;
        }
        // The state keeps the block it had, or none, so the fixture can still release it. A block
        // handed out along with a refusal must not stay live either.
        EXPECT_EQ(f.state.staging, before) << c.what;
        EXPECT_EQ(f.memory.liveBlocks(Kind::Host), before ? 1 : 0) << c.what;
    }
}

TEST(UploadStagingTest, AStagingLeftWithPendingBytesDrainsTheStream) {
    StagingFixture f;
    const auto bytes = pattern(5000, 9);
    {
        UploadStaging staging(*f.device, f.state, f.callbacks, f.stream);
        staging.upload(f.target.address, bytes.data(), bytes.size());
        EXPECT_EQ(f.fake.queuedOperations(), 1u);
    }
    // Leaving the inner scope destroyed the staging object without an explicit wait, so its
    // destructor must have run the queued copy.
    EXPECT_EQ(f.fake.queuedOperations(), 0u);
    EXPECT_EQ(std::memcmp(f.deviceBytes(), bytes.data(), bytes.size()), 0);
}

}  // namespace
}  // namespace brenvallis::gpu
