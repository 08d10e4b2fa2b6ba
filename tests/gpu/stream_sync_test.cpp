/*
 * Exercises both ways of waiting for a stream against a scripted driver. synchronizeStream waits
 * through an event, the caller's or a temporary one, and on failure falls back to a whole-stream
 * wait and returns a driver result; waitForStream uses the event alone and throws Failure. Every
 * test works on a fresh StreamFixture whose context a ContextScope makes current, and a failure is
 * scripted before the wait that should meet it.
 */
#include "gpu/stream_sync.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fake_gpu.h"
#include "gpu/context_scope.h"

namespace brenvallis::gpu {
namespace {

using simhost::CudaCall;
using testing::fakeDriverTable;

// The fake comes first because the initialisers of ctx and stream call it, and members are
// initialised in declaration order.
struct StreamFixture {
    simhost::FakeCudaDriver fake;
    CudaDriver driver = fakeDriverTable();
    CUcontext ctx = fake.createContext();
    CUstream stream = fake.createStream();
};

// Which calls fail and what the wait then reports: the event path's first
// failure, unless the fallback stream synchronisation fails too.
TEST(StreamSyncTest, SynchronizeReportsTheFirstFailureInItsOrder) {
    struct Case {
        const char* what;
        bool ownEvent;
        CudaCall failing;
        CUresult result;
        CUresult fallback;  // scripted result of cuStreamSynchronize
        std::int32_t expected;
        int fallbacks;
    };
    const CudaCall none = CudaCall::ModuleUnload;  // never called here
    const Case cases[] = {
        {"all well, given event", true, none, 0, 0, 0, 0},
        {"all well, temporary event", false, none, 0, 0, 0, 0},
        {"record fails, fallback drains", true, CudaCall::EventRecord, 700, 0, 700, 1},
        {"record fails, fallback fails", true, CudaCall::EventRecord, 700, 999, 999, 1},
        {"synchronise fails", true, CudaCall::EventSynchronize, 719, 0, 719, 1},
        {"synchronise and fallback fail", false, CudaCall::EventSynchronize, 719, 4, 4, 1},
        {"create fails", false, CudaCall::EventCreate, 2, 0, 2, 1},
        {"destroy fails", false, CudaCall::EventDestroy, 400, 0, 400, 1},
    };
    for (const Case& c : cases) {
        StreamFixture f;
        ContextScope scope(f.driver, f.ctx);
        CUevent own = nullptr;
        if (c.ownEvent) {
            ASSERT_EQ(f.driver.cuEventCreate(&own, kEventFlags), CUDA_SUCCESS);
        }
        // Counted after the caller's own event is made, so the difference taken below is the
        // number of creations the wait itself tried, failed ones included.
        const int created = f.fake.calls(CudaCall::EventCreate);
        if (c.result != 0) {
            f.fake.failNthCall(c.failing, 1, c.result);
        }
        if (c.fallback != 0) {
            f.fake.failNthCall(CudaCall::StreamSynchronize, 1, c.fallback);
        }
        EXPECT_EQ(synchronizeStream(f.driver, f.stream, own), c.expected) << c.what;
        EXPECT_EQ(f.fake.calls(CudaCall::StreamSynchronize), c.fallbacks) << c.what;
        EXPECT_EQ(f.fake.calls(CudaCall::EventCreate) - created, c.ownEvent ? 0 : 1) << c.what;
        if (!c.ownEvent && c.failing != CudaCall::EventCreate) {
            EXPECT_EQ(f.fake.lastEventFlags(), 3u) << c.what;
            // The temporary event must be gone even when synchronising on it failed; only a failed
            // destroy leaves it alive, hence the 1.
            EXPECT_EQ(f.fake.liveEvents(), c.failing == CudaCall::EventDestroy ? 1 : 0) << c.what;
        }
        EXPECT_EQ(f.fake.misuses(), 0) << c.what;
    }
}

// The ordinary wait of a render takes the event path alone and throws its
// failure.
TEST(StreamSyncTest, TheOrdinaryWaitThrowsInsteadOfFallingBack) {
    StreamFixture f;
    ContextScope scope(f.driver, f.ctx);
    EXPECT_NO_THROW(waitForStream(f.driver, f.stream, nullptr));
    // The count of 1 runs from here: the successful wait above has already synchronised an event,
    // yet the next call is the one that fails.
    f.fake.failNthCall(CudaCall::EventSynchronize, 1, 700);
    try {
        waitForStream(f.driver, f.stream, nullptr);
        FAIL();
    } catch (const Failure& e) {
        EXPECT_EQ(e.kind, FailureKind::DriverError);
        EXPECT_EQ(e.driverResult, 700);
    }
    // Result 2 is CUDA's out-of-memory code, so it gets a failure kind of its own, unlike 700.
    f.fake.failNthCall(CudaCall::EventCreate, 1, 2);
    try {
        waitForStream(f.driver, f.stream, nullptr);
        FAIL();
    } catch (const Failure& e) {
        EXPECT_EQ(e.kind, FailureKind::OutOfMemory);
    }
    EXPECT_EQ(f.fake.calls(CudaCall::StreamSynchronize), 0);
    EXPECT_EQ(f.fake.liveEvents(), 0);
}

// Copies run only when the stream is waited for, and read their source then.
TEST(StreamSyncTest, QueuedCopiesLandOnlyAtTheWait) {
    StreamFixture f;
    ContextScope scope(f.driver, f.ctx);
    int source = 5, target = 0;
    ASSERT_EQ(
        f.driver.cuMemcpyHtoDAsync_v2(reinterpret_cast<CUdeviceptr>(&target), &source, 4, f.stream),
        CUDA_SUCCESS);
    // Changing the source after queueing tells the two moments apart: a copy that read it at the
    // call would deliver 5, one that reads it at the wait delivers 6.
    source = 6;
    EXPECT_EQ(target, 0);
    EXPECT_EQ(synchronizeStream(f.driver, f.stream, nullptr), 0);
    EXPECT_EQ(target, 6);
    EXPECT_EQ(f.fake.queuedOperations(), 0u);
}

}  // namespace
}  // namespace brenvallis::gpu
