/*
 * Checks a Device over its whole life: building it from a module, lending render states out of a
 * cache, keeping their memory within one budget, and giving everything back even when a free is
 * refused. A state goes from acquireState through ensureBuffer to releaseState, which caches it or
 * frees it; a state that cannot be freed in full is parked, and destroyDevice tries it again.
 * DeviceFixture ties the device to a fake driver and a memory ledger, and the tests hold the
 * device's own counts against that ledger, so a leak or a wrong count shows.
 */
#include "gpu/device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "failing_allocator.h"
#include "fake_gpu.h"
#include "gpu/context_scope.h"

namespace brenvallis::gpu {
namespace {

using simhost::CudaCall;
using testing::fakeDriverTable;
using testing::fakeMemoryCallbacks;
using testing::sevenEntryPtx;
using Kind = simhost::FakeGpuMemory::Kind;

constexpr std::uint64_t MiB = 1024 * 1024;

// To the state cache, equal arguments mean the same raster. One differing field is enough for
// another one: a test passes originX 0.5 against the default 0.0 with width and height unchanged.
RasterGeometry raster(std::int32_t width, std::int32_t height = 16, double originX = 0.0) {
    RasterGeometry g;
    g.width = width;
    g.height = height;
    g.originX = originX;
    g.timeScale = 24;
    return g;
}

// No object lives at these addresses, so a key may be compared but never followed. owner(1) is 16
// and owner(2) is 32: distinct and not null.
const void* owner(std::uintptr_t n) {
    return reinterpret_cast<const void*>(n * 16);
}

// A ready device for one test, with helpers that play the part of a render. The constructor body
// runs after all members are built, so it can use driver and ctx though they are declared further
// down.
struct DeviceFixture {
    explicit DeviceFixture(bool backed = true) : memory(backed) {
        // With the ledger known to the fake driver, a queued copy that runs after its target was
        // freed counts as a misuse.
        fake.setMemoryLedger(&memory);
        RenderStatus status = RenderStatus::Failed;
        device = createDevice(driver, ctx, sevenEntryPtx(), status);
        EXPECT_EQ(status, RenderStatus::Ok);
    }

    // A state handed to a render of the owner at the raster, holding a
    // coverage buffer of the given size.
    std::unique_ptr<RenderState> acquire(const void* key, const RasterGeometry& g,
                                         std::uint64_t bytes) {
        // ensureBuffer is called inside the context. The scope ends on return, so the caller gets
        // the state with no context left pushed.
        ContextScope scope(driver, ctx);
        std::unique_ptr<RenderState> holder;
        device->acquireState(holder, key, g, bytes);
        device->ensureBuffer(holder->coverage, bytes, callbacks, stream, nullptr, false);
        // What a finished render leaves behind: a later acquireState goes by this raster and by
        // valid when it looks for a state to hand back.
        holder->geometry = g;
        holder->valid = true;
        return holder;
    }

    // The same, handed back to the cache.
    RenderState* cacheState(const void* key, const RasterGeometry& g, std::uint64_t bytes) {
        std::unique_ptr<RenderState> holder = acquire(key, g, bytes);
        RenderState* state = holder.get();
        device->releaseState(holder, callbacks, true);
        return state;
    }

    // The order of declaration counts. ctx and stream are made by fake, callbacks refer to memory,
    // and device comes last so that it is destroyed first, while the driver table and context it
    // unloads its module with still exist.
    simhost::FakeCudaDriver fake;
    CudaDriver driver = fakeDriverTable();
    CUcontext ctx = fake.createContext();
    CUstream stream = fake.createStream();
    simhost::FakeGpuMemory memory;
    MemoryCallbacks callbacks = fakeMemoryCallbacks(memory);
    std::unique_ptr<Device> device;
};

TEST(CreateDeviceTest, LoadsTheModuleAndTheSevenKernelsInsideTheContext) {
    simhost::FakeCudaDriver fake;
    const CudaDriver driver = fakeDriverTable();
    const CUcontext ctx = fake.createContext();
    RenderStatus status = RenderStatus::Failed;
    auto device = createDevice(driver, ctx, sevenEntryPtx(), status);
    ASSERT_EQ(status, RenderStatus::Ok);
    ASSERT_NE(device, nullptr);
    const Kernels& k = device->kernels();
    const CUfunction all[] = {k.initialize, k.clearCoverage, k.clearCoverageTiles,
                              k.accumulate, k.commit,        k.commitTiles,
                              k.apply};
    for (int i = 0; i < 7; ++i) {
        EXPECT_NE(all[i], nullptr) << kKernelNames[i];
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(all[i], all[j]);
        }
    }
    EXPECT_EQ(device->lastDriverCode(), 0);
    EXPECT_EQ(device->bytesInUse(), 0u);
    EXPECT_EQ(fake.calls(CudaCall::ModuleGetFunction), 7);
    EXPECT_EQ(fake.contextDepth(), 0);
    EXPECT_EQ(fake.liveModules(), 1);
    deleteDevice(device);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(fake.liveModules(), 0) << "unloaded inside the context";
    EXPECT_EQ(fake.contextDepth(), 0);
    EXPECT_EQ(fake.misuses(), 0);
}

TEST(CreateDeviceTest, FailuresLeaveNoDeviceAndSayWhy) {
    struct Case {
        const char* what;
        bool nullContext;
        const char* ptx;
        CudaCall failing;
        // Which call of failing is refused. 0 arms no failure: the arguments alone are then at
        // fault, and failing and result are ignored.
        int nth;
        CUresult result;
        RenderStatus expected;
    };
    const char* ptx = sevenEntryPtx();
    // The first and the last kernel are both tried: by then the module is loaded, so a creation
    // that gives up half-way must unload it again, at the first lookup as at the seventh.
    const Case cases[] = {
        {"no context", true, ptx, CudaCall::EventCreate, 0, 0, RenderStatus::Invalid},
        {"no module text", false, nullptr, CudaCall::EventCreate, 0, 0, RenderStatus::Invalid},
        {"empty module text", false, "", CudaCall::EventCreate, 0, 0, RenderStatus::Invalid},
        {"push fails", false, ptx, CudaCall::CtxPushCurrent, 1, 201, RenderStatus::Failed},
        {"push out of memory", false, ptx, CudaCall::CtxPushCurrent, 1, 2,
         RenderStatus::OutOfMemory},
        {"module refused", false, ptx, CudaCall::ModuleLoadData, 1, 218, RenderStatus::Failed},
        {"first kernel missing", false, ptx, CudaCall::ModuleGetFunction, 1, 500,
         RenderStatus::Failed},
        {"last kernel missing", false, ptx, CudaCall::ModuleGetFunction, 7, 500,
         RenderStatus::Failed},
        {"not a module", false, ".target sm_52\n", CudaCall::EventCreate, 0, 0,
         RenderStatus::Failed},
    };
    for (const Case& c : cases) {
        simhost::FakeCudaDriver fake;
        const CudaDriver driver = fakeDriverTable();
        const CUcontext ctx = c.nullContext ? nullptr : fake.createContext();
        if (c.nth != 0) {
            fake.failNthCall(c.failing, c.nth, c.result);
        }
        // Starts as Ok, so each expected error must have been written by the call.
        RenderStatus status = RenderStatus::Ok;
        auto device = createDevice(driver, ctx, c.ptx, status);
        EXPECT_EQ(device, nullptr) << c.what;
        EXPECT_EQ(status, c.expected) << c.what;
        EXPECT_EQ(fake.liveModules(), 0) << c.what;
        EXPECT_EQ(fake.contextDepth(), 0) << c.what;
        EXPECT_EQ(fake.misuses(), 0) << c.what;
        if (c.expected == RenderStatus::Invalid) {
            EXPECT_EQ(fake.calls(CudaCall::CtxPushCurrent), 0) << c.what;
        }
    }
}

TEST(CreateDeviceTest, WithoutADriverNoDeviceIsMade) {
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows build finds the system folder's driver";
#else
    simhost::FakeCudaDriver fake;
    RenderStatus status = RenderStatus::Ok;
    EXPECT_EQ(createDevice(fake.createContext(), sevenEntryPtx(), status), nullptr);
    EXPECT_EQ(status, RenderStatus::Unavailable);
#endif
}

TEST(DeviceTest, DestructionPopsTheContextOnlyAfterASuccessfulPush) {
    DeviceFixture f;
    f.fake.failNthCall(CudaCall::CtxPushCurrent, 1, 201);
    const int pops = f.fake.calls(CudaCall::CtxPopCurrent);
    // Without the context the destructor may neither unload the module nor pop, because a pop
    // would take off a context that this device never pushed.
    f.device.reset();
    EXPECT_EQ(f.fake.calls(CudaCall::CtxPopCurrent), pops);
    EXPECT_EQ(f.fake.calls(CudaCall::ModuleUnload), 0);
    EXPECT_EQ(f.fake.misuses(), 0);
}

TEST(DeviceTest, ARenderGetsBackItsOwnStateAtTheSameRaster) {
    DeviceFixture f;
    RenderState* first = f.cacheState(owner(1), raster(64), 4096);
    std::unique_ptr<RenderState> holder;
    f.device->acquireState(holder, owner(1), raster(64), 4096);
    EXPECT_EQ(holder.get(), first);
    EXPECT_TRUE(holder->valid);
    EXPECT_EQ(f.device->statesInUse(), 1u);
    EXPECT_EQ(f.device->cachedStates(), 0u);
    f.device->releaseState(holder, f.callbacks, true);
    EXPECT_EQ(f.device->statesInUse(), 0u);

    // Another raster with room to spare: a new state.
    f.device->acquireState(holder, owner(1), raster(64, 16, 0.5), 4096);
    EXPECT_NE(holder.get(), first);
    EXPECT_EQ(holder->coverage.address, 0u);
    f.device->releaseState(holder, f.callbacks, false);
    EXPECT_EQ(f.device->cachedStates(), 1u);
    EXPECT_EQ(destroyDevice(*f.device, f.callbacks), RenderStatus::Ok);
    EXPECT_TRUE(f.memory.clean());
}

TEST(DeviceTest, TheLastValidMatchingStateIsChosen) {
    DeviceFixture f;
    // Held at the same time, because a state released earlier would be handed straight back to the
    // same owner and all three pointers would be equal.
    std::unique_ptr<RenderState> held[3];
    for (auto& h : held) {
        h = f.acquire(owner(1), raster(64), 256);
    }
    RenderState* a = held[0].get();
    RenderState* b = held[1].get();
    RenderState* c = held[2].get();
    for (auto& h : held) {
        f.device->releaseState(h, f.callbacks, true);
    }
    // The cache order is a, b, c. With c invalid, b is the last valid match, although c is newer.
    c->valid = false;
    std::unique_ptr<RenderState> holder;
    f.device->acquireState(holder, owner(1), raster(64), 256);
    EXPECT_EQ(holder.get(), b);
    f.device->releaseState(holder, f.callbacks, true);
    // Releasing b put it at the end: the order is now a, c, b, so with none valid b is chosen
    // again, this time for its place.
    a->valid = b->valid = false;
    f.device->acquireState(holder, owner(1), raster(64), 256);
    EXPECT_EQ(holder.get(), b) << "none valid: the last one (b went back last)";
    f.device->releaseState(holder, f.callbacks, true);
    EXPECT_EQ(destroyDevice(*f.device, f.callbacks), RenderStatus::Ok);
}

TEST(DeviceTest, ANinthStateReleasedFreesTheOldest) {
    DeviceFixture f;
    // Nine renders at once: with the cache empty each gets a new state.
    std::vector<std::unique_ptr<RenderState>> held;
    // Every size differs, so the total tells which state went: without the first one it is 1001 to
    // 1008, or 8036 bytes.
    for (int i = 0; i < 9; ++i) {
        held.push_back(f.acquire(owner(i + 1), raster(64), 1000 + i));
    }
    std::vector<RenderState*> states;
    for (auto& h : held) {
        states.push_back(h.get());
    }
    for (int i = 0; i < 8; ++i) {
        f.device->releaseState(held[i], f.callbacks, true);
    }
    EXPECT_EQ(f.device->cachedStates(), 8u);
    f.device->releaseState(held[8], f.callbacks, true);
    EXPECT_EQ(f.device->cachedStates(), 8u);
    EXPECT_EQ(f.memory.liveBlocks(Kind::Device), 8);
    EXPECT_EQ(f.memory.liveBytes(Kind::Device),
              1001u + 1002 + 1003 + 1004 + 1005 + 1006 + 1007 + 1008)
        << "the oldest (1000 bytes) is gone";
    EXPECT_EQ(f.device->bytesInUse(), f.memory.liveBytes(Kind::Device));

    // Cache full: another owner takes over the oldest state, keeping its
    // buffers but not its drawing.
    std::unique_ptr<RenderState> holder;
    // acquireState does not resize: 4096 bytes are asked for, yet the coverage still has the 1001
    // of states[1], the oldest since states[0] was freed. Growing is left to ensureBuffer.
    f.device->acquireState(holder, owner(20), raster(64), 4096);
    EXPECT_EQ(holder.get(), states[1]);
    EXPECT_EQ(holder->ownerKey, owner(20));
    EXPECT_FALSE(holder->valid);
    EXPECT_EQ(holder->coverage.capacity, 1001u);
    f.device->releaseState(holder, f.callbacks, true);
    EXPECT_EQ(destroyDevice(*f.device, f.callbacks), RenderStatus::Ok);
    EXPECT_TRUE(f.memory.clean());
}

TEST(DeviceTest, AFrameThatDoesNotFitTakesOverTheOldestState) {
    DeviceFixture f(false);
    RenderState* big = f.cacheState(owner(1), raster(64), 400 * MiB);
    f.cacheState(owner(2), raster(64), 100 * MiB);
    std::unique_ptr<RenderState> holder;
    // 500 MiB are cached and 200 more would make 700, above the budget of 512. So the oldest state
    // is taken over though only two of the eight cache places are used.
    f.device->acquireState(holder, owner(3), raster(64), 200 * MiB);
    EXPECT_EQ(holder.get(), big);
    f.device->releaseState(holder, f.callbacks, true);
    EXPECT_EQ(destroyDevice(*f.device, f.callbacks), RenderStatus::Ok);
    EXPECT_TRUE(f.memory.clean());
}

TEST(DeviceTest, CoverageThatDoesNotFitEvictsCachedStatesOldestFirst) {
    DeviceFixture f(false);
    f.cacheState(owner(1), raster(64), 200 * MiB);
    f.cacheState(owner(2), raster(64), 200 * MiB);
    RenderState* third = f.cacheState(owner(3), raster(64), 100 * MiB);
    ContextScope scope(f.driver, f.ctx);
    std::unique_ptr<RenderState> holder;
    f.device->acquireState(holder, owner(4), raster(128), 300 * MiB);
    ASSERT_NE(holder.get(), third);
    // 500 MiB are in use. With one 200 MiB buffer gone, 300 + 300 is still above 512; with both
    // gone, 100 + 300 = 400 fits, and eviction stops before the third state.
    f.device->ensureBuffer(holder->coverage, 300 * MiB, f.callbacks, f.stream, nullptr, false);
    EXPECT_EQ(holder->coverage.capacity, 300 * MiB);
    EXPECT_EQ(f.device->cachedStates(), 1u);
    EXPECT_EQ(f.device->bytesInUse(), 400 * MiB);
    EXPECT_EQ(f.memory.liveBytes(Kind::Device), 400 * MiB);
    // More than the budget is never reservable, whatever is evicted.
    try {
        // One byte too many. The call still evicts while it can, so the 100 MiB state is lost
        // before the failure is thrown.
        f.device->reserveBudget(512 * MiB + 1, f.callbacks);
        FAIL();
    } catch (const Failure& e) {
        EXPECT_EQ(e.kind, FailureKind::OutOfMemory);
    }
    EXPECT_EQ(f.device->cachedStates(), 0u);
    f.device->releaseState(holder, f.callbacks, false);
    // The limit itself is allowed: exactly 512 MiB can be reserved once nothing is in use. A
    // reservation only counts bytes, so releaseBudget undoes it without any free.
    f.device->reserveBudget(512 * MiB, f.callbacks);
    f.device->releaseBudget(512 * MiB);
    EXPECT_EQ(f.device->bytesInUse(), 0u);
    EXPECT_TRUE(f.memory.clean());
}

TEST(DeviceTest, BuffersGrowByPowersOfTwoOrExactlyAndNeverShrink) {
    struct Case {
        std::uint64_t bytes;
        bool growable;
        std::uint64_t capacity;
    };
    // Growable sizes go up to the next power of two, with 256 as the least: 100 gives 256 and not
    // 128, 70000 gives 131072 because 65536 is too small. Others are taken as they are, down to 1
    // byte.
    const Case cases[] = {{100, true, 256}, {256, true, 256},      {257, true, 512},
                          {300, true, 512}, {70000, true, 131072}, {300, false, 300},
                          {1, false, 1}};
    DeviceFixture f;
    ContextScope scope(f.driver, f.ctx);
    for (const Case& c : cases) {
        DeviceBuffer b;
        f.device->ensureBuffer(b, c.bytes, f.callbacks, f.stream, nullptr, c.growable);
        EXPECT_EQ(b.capacity, c.capacity) << c.bytes;
        EXPECT_EQ(f.device->bytesInUse(), c.capacity);
        const std::uint64_t at = b.address;
        // Half the size must leave address and capacity alone. In the last case 1 / 2 is 0, so a
        // request for no bytes is covered too.
        f.device->ensureBuffer(b, c.bytes / 2, f.callbacks, f.stream, nullptr, c.growable);
        EXPECT_EQ(b.address, at);
        EXPECT_EQ(b.capacity, c.capacity);
        RenderState s;
        s.coverage = b;
        f.device->freeStateResources(s, f.callbacks);
    }
    EXPECT_EQ(f.fake.calls(CudaCall::EventSynchronize), 0) << "new buffers need no wait";
    EXPECT_TRUE(f.memory.clean());
}

// The stream may still write the old memory: it is freed only after a wait,
// so the copy queued into it runs while it is still live.
TEST(DeviceTest, ABufferIsReplacedOnlyAfterTheStreamHasFinishedWithIt) {
    DeviceFixture f;
    ContextScope scope(f.driver, f.ctx);
    RenderState s;
    f.device->ensureBuffer(s.dabs, 256, f.callbacks, f.stream, nullptr, true);
    void* host = nullptr;
    ASSERT_EQ(f.memory.allocate(Kind::Host, 256, &host), 0);
    // Only queued here; it runs when something waits for the stream, and by then its target must
    // not have been freed.
    ASSERT_EQ(f.driver.cuMemcpyHtoDAsync_v2(s.dabs.address, host, 256, f.stream), CUDA_SUCCESS);
    CUevent event = nullptr;
    ASSERT_EQ(f.driver.cuEventCreate(&event, 3), CUDA_SUCCESS);
    s.event = event;
    // 1000 does not fit into 256, so the buffer is replaced by one of 1024: record the event, wait
    // for it, then free the old memory.
    f.device->ensureBuffer(s.dabs, 1000, f.callbacks, f.stream, s.event, true);
    EXPECT_EQ(s.dabs.capacity, 1024u);
    EXPECT_EQ(f.fake.queuedOperations(), 0u);
    EXPECT_EQ(f.fake.calls(CudaCall::EventRecord), 1);
    EXPECT_EQ(f.fake.calls(CudaCall::EventCreate), 1) << "the given event is used";
    EXPECT_EQ(f.fake.misuses(), 0) << "the copy wrote live memory";
    EXPECT_EQ(f.device->bytesInUse(), 1024u);

    // A failing wait keeps the old buffer.
    f.fake.failNthCall(CudaCall::EventSynchronize, 1, 700);
    const std::uint64_t at = s.dabs.address;
    try {
        f.device->ensureBuffer(s.dabs, 5000, f.callbacks, f.stream, s.event, true);
        FAIL();
    } catch (const Failure& e) {
        EXPECT_EQ(e.kind, FailureKind::DriverError);
        EXPECT_EQ(e.driverResult, 700);
    }
    // The free comes after the wait, so a wait that failed has changed nothing and the state can
    // still be freed below.
    EXPECT_EQ(s.dabs.address, at);
    f.device->freeStateResources(s, f.callbacks);
    EXPECT_EQ(f.memory.free(Kind::Host, host), 0);
    EXPECT_EQ(f.device->bytesInUse(), 0u);
    EXPECT_TRUE(f.memory.clean());
    EXPECT_EQ(f.fake.liveEvents(), 0);
}

TEST(DeviceTest, RefusedAllocationsEvictCachedStatesThenRunOutOfMemory) {
    struct Case {
        const char* what;
        bool cached;           // a cached state to evict
        bool handsOut;         // the failing call still returns an address
        bool freeFails;        // and the host will not take that address back
        FailureKind expected;  // or none when the buffer is made
        bool made;
    };
    const Case cases[] = {
        {"refused, state evicted, then made", true, false, false, FailureKind::OutOfMemory, true},
        {"refused, nothing to evict", false, false, false, FailureKind::OutOfMemory, false},
        {"failure with an address, given back", false, true, false, FailureKind::OutOfMemory,
         false},
        {"failure with an address, given back, evicted", true, true, false,
         FailureKind::OutOfMemory, true},
        {"failure with an address the host keeps", false, true, true, FailureKind::DriverError,
         false},
    };
    for (const Case& c : cases) {
        DeviceFixture f;
        if (c.cached) {
            f.cacheState(owner(1), raster(64), 5000);
        }
        ContextScope scope(f.driver, f.ctx);
        RenderState s;
        // Armed after the cached state was made, so it strikes the first allocation of
        // ensureBuffer. Only that one fails, so a second try succeeds; it comes only if a state
        // could be evicted.
        f.memory.failNthAllocation(Kind::Device, 1, 4, c.handsOut);
        if (c.freeFails) {
            f.memory.failNthFree(Kind::Device, 1, 512);
        }
        const std::uint64_t before = f.device->bytesInUse();
        try {
            f.device->ensureBuffer(s.coverage, 3000, f.callbacks, f.stream, nullptr, false);
            EXPECT_TRUE(c.made) << c.what;
            EXPECT_EQ(s.coverage.capacity, 3000u) << c.what;
            EXPECT_EQ(f.device->cachedStates(), 0u) << c.what;
        } catch (const Failure& e) {
            EXPECT_FALSE(c.made) << c.what;
            EXPECT_EQ(e.kind, c.expected) << c.what;
            if (c.freeFails) {
                // The address came with a failing result and could not be given back. The buffer
                // holds on to it, with its 3000 bytes counted, so that the free below can try
                // again.
                EXPECT_NE(s.coverage.address, 0u) << "the buffer keeps what the host keeps";
                EXPECT_EQ(f.device->bytesInUse(), before + 3000) << c.what;
            } else {
                EXPECT_EQ(s.coverage.address, 0u) << c.what;
                EXPECT_EQ(f.device->bytesInUse(), before) << "reservation released: " << c.what;
            }
        }
        f.device->freeStateResources(s, f.callbacks);
        EXPECT_EQ(destroyDevice(*f.device, f.callbacks), RenderStatus::Ok) << c.what;
        EXPECT_EQ(f.device->bytesInUse(), 0u) << c.what;
        EXPECT_TRUE(f.memory.clean()) << c.what;
    }
}

TEST(DeviceTest, FreeingTriesEveryResourceAndKeepsWhatTheHostRefuses) {
    DeviceFixture f;
    ContextScope scope(f.driver, f.ctx);
    RenderState s;
    for (DeviceBuffer* b : {&s.coverage, &s.dabs, &s.tileRecords, &s.dabIndices}) {
        f.device->ensureBuffer(*b, 256, f.callbacks, f.stream, nullptr, true);
    }
    ASSERT_EQ(f.memory.allocate(Kind::Host, 100, &s.staging), 0);
    s.stagingCapacity = 100;
    ASSERT_EQ(f.driver.cuEventCreate(&s.event, 3), CUDA_SUCCESS);
    s.valid = true;
    s.snapshot.resize(2);
    // dabIndices is freed first: its free fails, every other one is tried.
    f.memory.failNthFree(Kind::Device, 1, 512);
    f.fake.failNthCall(CudaCall::EventDestroy, 1, 400);
    try {
        f.device->freeStateResources(s, f.callbacks);
        FAIL();
    } catch (const Failure& e) {
        EXPECT_EQ(e.kind, FailureKind::DriverError);
        EXPECT_EQ(e.driverResult, 400) << "the driver's result is kept";
    }
    EXPECT_NE(s.dabIndices.address, 0u);
    EXPECT_EQ(s.dabIndices.capacity, 256u);
    EXPECT_EQ(s.coverage.address, 0u);
    EXPECT_EQ(s.tileRecords.address, 0u);
    EXPECT_EQ(s.staging, nullptr);
    EXPECT_NE(s.event, nullptr);
    // The drawing is given up even though the free failed, so the half-freed state cannot be
    // matched as a finished one.
    EXPECT_FALSE(s.valid);
    EXPECT_TRUE(s.snapshot.empty());
    EXPECT_EQ(f.device->bytesInUse(), 256u);
    // The second call has only the index buffer and the event left to free; what went before is
    // already cleared and is not freed twice.
    f.device->freeStateResources(s, f.callbacks);
    EXPECT_EQ(f.device->bytesInUse(), 0u);
    EXPECT_TRUE(f.memory.clean());
    EXPECT_EQ(f.fake.liveEvents(), 0);

    // A missing host free counts as a failure.
    ASSERT_EQ(f.memory.allocate(Kind::Host, 100, &s.staging), 0);
    MemoryCallbacks noHostFree = f.callbacks;
    noHostFree.freeHost = nullptr;
    EXPECT_THROW(f.device->freeStateResources(s, noHostFree), Failure);
    f.device->freeStateResources(s, f.callbacks);
    EXPECT_TRUE(f.memory.clean());
}

// The frame that evicted a state has finished: a refused free of that other
// state parks it and does not fail the frame. The render's own state, when
// not kept, parks and fails.
TEST(DeviceTest, ReleaseParksStatesWhoseMemoryTheHostRefuses) {
    DeviceFixture f;
    std::vector<std::unique_ptr<RenderState>> held;
    for (int i = 0; i < 9; ++i) {
        held.push_back(f.acquire(owner(i + 1), raster(64), 256));
    }
    for (int i = 0; i < 8; ++i) {
        f.device->releaseState(held[i], f.callbacks, true);
    }
    f.memory.failNthFree(Kind::Device, 1, 512);
    // This ninth release evicts the state of owner 1, whose free is refused. The released state
    // still gets its place, so eight stay cached.
    EXPECT_NO_THROW(f.device->releaseState(held[8], f.callbacks, true));
    EXPECT_EQ(f.device->parkedStates(), 1u);
    EXPECT_EQ(f.device->cachedStates(), 8u);

    std::unique_ptr<RenderState> holder = f.acquire(owner(2), raster(64), 256);
    f.memory.failNthFree(Kind::Device, 1, 512);
    EXPECT_THROW(f.device->releaseState(holder, f.callbacks, false), Failure);
    // Taken over by the device even though the call threw, so the caller has nothing left to
    // release.
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(f.device->parkedStates(), 2u);
    EXPECT_EQ(f.device->statesInUse(), 0u);
    EXPECT_EQ(destroyDevice(*f.device, f.callbacks), RenderStatus::Ok) << "set-down retries them";
    EXPECT_EQ(f.device->parkedStates(), 0u);
    EXPECT_TRUE(f.memory.clean());
}

TEST(DestroyDeviceTest, FreesEveryStateUnlessARenderHoldsOne) {
    DeviceFixture f;
    f.cacheState(owner(1), raster(64), 1000);
    f.cacheState(owner(2), raster(64), 2000);
    MemoryCallbacks partial = f.callbacks;
    partial.freeHost = nullptr;
    EXPECT_EQ(destroyDevice(*f.device, partial), RenderStatus::Invalid);
    std::unique_ptr<RenderState> holder;
    // A refused set-down leaves the device open, so states can still be acquired; after the one
    // that succeeds below, they cannot.
    f.device->acquireState(holder, owner(1), raster(64), 1000);
    EXPECT_EQ(destroyDevice(*f.device, f.callbacks), RenderStatus::Invalid);
    EXPECT_EQ(f.memory.liveBlocks(Kind::Device), 2) << "nothing freed";
    EXPECT_EQ(f.fake.contextDepth(), 0);
    f.device->releaseState(holder, f.callbacks, true);
    EXPECT_EQ(destroyDevice(*f.device, f.callbacks), RenderStatus::Ok);
    EXPECT_TRUE(f.memory.clean());
    EXPECT_EQ(f.device->bytesInUse(), 0u);
    try {
        f.device->acquireState(holder, owner(1), raster(64), 1000);
        FAIL() << "a device being set down hands out no state";
    } catch (const Failure& e) {
        EXPECT_EQ(e.kind, FailureKind::Unavailable);
    }
    EXPECT_EQ(f.device->statesInUse(), 0u);
}

TEST(DestroyDeviceTest, ARefusedFreeFailsSetDownAndIsRetriedByTheNext) {
    DeviceFixture f;
    RenderState* s = f.cacheState(owner(1), raster(64), 1000);
    f.cacheState(owner(2), raster(64), 2000);
    {
        ContextScope scope(f.driver, f.ctx);
        ASSERT_EQ(f.driver.cuEventCreate(&s->event, 3), CUDA_SUCCESS);
    }
    // Only the event is refused. The coverage of both states is freed all the same, and the state
    // stays parked for the sake of its event.
    f.fake.failNthCall(CudaCall::EventDestroy, 1, 719);
    EXPECT_EQ(destroyDevice(*f.device, f.callbacks), RenderStatus::Failed);
    EXPECT_EQ(f.device->lastDriverCode(), 719) << "shown in the statistics";
    EXPECT_EQ(f.device->parkedStates(), 1u);
    EXPECT_EQ(f.memory.liveBlocks(Kind::Device), 0);
    EXPECT_EQ(f.fake.liveEvents(), 1);
    EXPECT_EQ(destroyDevice(*f.device, f.callbacks), RenderStatus::Ok);
    EXPECT_EQ(f.fake.liveEvents(), 0);
    EXPECT_EQ(f.device->parkedStates(), 0u);

    // Nothing is left to free, yet set-down still pushes the context, and a failing push decides
    // the status: result 2 gives OutOfMemory and replaces 719 as the last code.
    f.fake.failNthCall(CudaCall::CtxPushCurrent, 1, 2);
    EXPECT_EQ(destroyDevice(*f.device, f.callbacks), RenderStatus::OutOfMemory);
    EXPECT_EQ(f.device->lastDriverCode(), 2);
    EXPECT_TRUE(f.memory.clean());
}

// Releases, evictions, set-down and destruction run when memory has run
// out: none of them may allocate.
TEST(DeviceTest, ReleaseEvictionAndSetDownAllocateNothing) {
    bool refusedHere = false;
    {
        // Proves first that the allocator really refuses. operator new is called directly, since a
        // compiler may leave out the allocation of a new expression.
        testing::FailingAllocation failing;
        try {
            ::operator delete(::operator new(16));
        } catch (const std::bad_alloc&) {
            refusedHere = failing.refused() == 1;
        }
    }
    ASSERT_TRUE(refusedHere) << "the allocator fails while asked to";
    DeviceFixture f;
    std::vector<std::unique_ptr<RenderState>> held;
    // The test's own allocations are made now, while memory is still to be had: ten states, each
    // with coverage, an event, host memory and a snapshot.
    for (int i = 0; i < 10; ++i) {
        held.push_back(f.acquire(owner(i + 1), raster(64), 1024));
        ContextScope scope(f.driver, f.ctx);
        ASSERT_EQ(f.driver.cuEventCreate(&held.back()->event, 3), CUDA_SUCCESS);
        ASSERT_EQ(f.memory.allocate(Kind::Host, 64, &held.back()->staging), 0);
        held.back()->snapshot.resize(3);
    }
    for (int i = 0; i < 7; ++i) {
        f.device->releaseState(held[i], f.callbacks, true);
    }
    {
        testing::FailingAllocation failing;
        // The eighth state fills the cache, the ninth pushes out the first, and the tenth is freed
        // outright. One eviction more leaves seven for destroyDevice, and reset unloads the
        // module.
        f.device->releaseState(held[7], f.callbacks, true);
        f.device->releaseState(held[8], f.callbacks, true);  // evicts the oldest
        f.device->releaseState(held[9], f.callbacks, false);
        EXPECT_TRUE(f.device->evictOneState(f.callbacks));
        EXPECT_EQ(destroyDevice(*f.device, f.callbacks), RenderStatus::Ok);
        f.device.reset();
        // Zero refusals also rules out an allocation that failed and was caught inside the device.
        EXPECT_EQ(failing.refused(), 0u);
    }
    EXPECT_TRUE(f.memory.clean());
    EXPECT_EQ(f.fake.liveEvents(), 0);
    EXPECT_EQ(f.fake.liveModules(), 0);
}

}  // namespace
}  // namespace brenvallis::gpu
