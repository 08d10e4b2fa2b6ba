/*
 * Checks how the CUDA driver's entry points are found and bound, how driver results turn into
 * Failure, and how a context scope and a kernel launch use the bound table. The loading tests
 * offer a fake library through a simulated system, given directly to loadCudaDriver or installed
 * for a CudaDriverSlot to find. The scope and launch tests take a finished table from
 * fakeDriverTable and read the effects back from the fake driver, which counts calls and misuses
 * and can be told to fail one.
 */
#include "gpu/cuda_driver.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fake_gpu.h"
#include "gpu/context_scope.h"
#include "gpu/kernel_launch.h"

namespace brenvallis::gpu {
namespace {

using simhost::CudaCall;
using testing::addFakeDriverLibrary;
using testing::fakeDriverTable;

TEST(CudaDriverTest, BindsTheTwelveEntryPointsByNameFromTheSystemFolder) {
    simhost::FakeCudaDriver fake;
    platform::SimulatedSystem system;
    addFakeDriverLibrary(system);
    CudaDriver table;
    loadCudaDriver(table, system);
    EXPECT_NE(table.module, nullptr);
    EXPECT_EQ(system.loadedLibraries(), 1);
    // Cast to one pointer type so a single loop can compare them. The order must stay that of
    // names below: element i of both arrays has to mean the same entry point.
    const void* bound[12] = {
        reinterpret_cast<void*>(table.cuCtxPushCurrent_v2),
        reinterpret_cast<void*>(table.cuCtxPopCurrent_v2),
        reinterpret_cast<void*>(table.cuModuleLoadData),
        reinterpret_cast<void*>(table.cuModuleUnload),
        reinterpret_cast<void*>(table.cuModuleGetFunction),
        reinterpret_cast<void*>(table.cuLaunchKernel),
        reinterpret_cast<void*>(table.cuMemcpyHtoDAsync_v2),
        reinterpret_cast<void*>(table.cuStreamSynchronize),
        reinterpret_cast<void*>(table.cuEventCreate),
        reinterpret_cast<void*>(table.cuEventRecord),
        reinterpret_cast<void*>(table.cuEventSynchronize),
        reinterpret_cast<void*>(table.cuEventDestroy_v2),
    };
    const char* names[12] = {"cuCtxPushCurrent_v2",  "cuCtxPopCurrent_v2",  "cuModuleLoadData",
                             "cuModuleUnload",       "cuModuleGetFunction", "cuLaunchKernel",
                             "cuMemcpyHtoDAsync_v2", "cuStreamSynchronize", "cuEventCreate",
                             "cuEventRecord",        "cuEventSynchronize",  "cuEventDestroy_v2"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(bound[i], simhost::FakeCudaDriver::entryPoint(names[i])) << names[i];
        EXPECT_STREQ(kCudaEntryPointNames[i], names[i]);
    }
}

TEST(CudaDriverTest, AMissingLibraryIsUnavailable) {
    platform::SimulatedSystem system;
    // A library is there, but under another name, so a loader that accepted it would raise
    // libraryLoads above the 0 expected below.
    system.addSystemLibrary("nvcuda64.dll", {});
    CudaDriver table;
    // A stale pointer, never called. Finding it null afterwards shows that a failed load clears
    // the table instead of leaving old entries.
    table.cuLaunchKernel = reinterpret_cast<PFN_cuLaunchKernel>(1);
    try {
        loadCudaDriver(table, system);
        FAIL() << "loaded without a library";
    } catch (const Failure& f) {
        EXPECT_EQ(f.kind, FailureKind::Unavailable);
        EXPECT_EQ(f.driverResult, 0);
    }
    EXPECT_EQ(table.cuLaunchKernel, nullptr);
    EXPECT_EQ(system.libraryLoads, 0);
}

// Every one of the twelve is required, the stream synchronisation too: the
// library is freed at once and the table left empty.
TEST(CudaDriverTest, ALibraryWithoutAnyOneEntryPointCountsAsMissing) {
    for (const char* name : kCudaEntryPointNames) {
        platform::SimulatedSystem system;
        addFakeDriverLibrary(system, {name});
        CudaDriver table;
        try {
            loadCudaDriver(table, system);
            FAIL() << name;
        } catch (const Failure& f) {
            EXPECT_EQ(f.kind, FailureKind::Unavailable) << name;
            EXPECT_EQ(f.driverResult, 0) << name;
        }
        // libraryLoads counts loads made and loadedLibraries those still held, so 1 and 0 together
        // mean loaded, found incomplete and let go.
        EXPECT_EQ(system.libraryLoads, 1) << name;
        EXPECT_EQ(system.loadedLibraries(), 0) << "freed again: " << name;
        EXPECT_EQ(table.module, nullptr) << name;
        // In eleven of the twelve rounds the library does offer this entry point, so null means
        // the table was emptied, not that the lookup failed.
        EXPECT_EQ(table.cuCtxPushCurrent_v2, nullptr) << name;
    }
}

// The callback is a plain function with no state of its own, so its count lives here and the test
// sets it to zero before use.
int firstLoads = 0;
void countFirstLoad() {
    ++firstLoads;
}

// Each load asks the system of that moment: missing, incomplete, then there.
TEST(CudaDriverTest, AFailedLoadIsTriedAgainAndASuccessStays) {
    simhost::FakeCudaDriver fake;
    firstLoads = 0;
    CudaDriverSlot slot(&countFirstLoad);
    {
        platform::SimulatedSystem none;
        platform::ScopedSystem installed(none);
        EXPECT_THROW(slot.get(), Failure);
    }
    {
        platform::SimulatedSystem incomplete;
        addFakeDriverLibrary(incomplete, {"cuEventRecord"});
        platform::ScopedSystem installed(incomplete);
        EXPECT_THROW(slot.get(), Failure);
        EXPECT_EQ(incomplete.loadedLibraries(), 0);
    }
    // Two loads have failed by now and the callback has not run: it belongs to the first success,
    // not to the first try.
    EXPECT_EQ(firstLoads, 0);
    platform::SimulatedSystem system;
    addFakeDriverLibrary(system);
    platform::ScopedSystem installed(system);
    const CudaDriver& table = slot.get();
    EXPECT_NE(table.cuEventRecord, nullptr);
    EXPECT_EQ(&slot.get(), &table);
    EXPECT_EQ(system.libraryLoads, 1) << "loaded once it succeeded";
    EXPECT_EQ(firstLoads, 1);
}

TEST(CudaDriverTest, ThePortableBuildHasNoDriverAndLooksAgainAtEveryCall) {
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows build has a system folder";
#else
    // Twice, because a slot that kept a half-made table after the first failure would hand it out
    // at the second call.
    for (int i = 0; i < 2; ++i) {
        try {
            (void)cudaDriver();
            FAIL() << "the portable build's system folder holds no driver";
        } catch (const Failure& f) {
            EXPECT_EQ(f.kind, FailureKind::Unavailable);
        }
    }
#endif
}

TEST(CudaDriverSlotThreadedTest, ConcurrentFirstCallersWaitForTheOneLoad) {
    simhost::FakeCudaDriver fake;
    platform::SimulatedSystem system;
    addFakeDriverLibrary(system);
    platform::ScopedSystem installed(system);
    CudaDriverSlot slot;
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element and none moves the storage;
    // the elements are read only after every join.
    std::vector<const CudaDriver*> seen(8, nullptr);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] { seen[i] = &slot.get(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(system.libraryLoads, 1);
    for (const CudaDriver* t : seen) {
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t->cuCtxPushCurrent_v2, nullptr);
    }
}

TEST(CudaDriverTest, DriverResultsBecomeFailures) {
    struct Case {
        CUresult result;
        FailureKind kind;
    };
    // Only 2 has a kind of its own here; 700, 1 and 201 share DriverError and are told apart by
    // driverResult, which keeps the number.
    const Case cases[] = {{2, FailureKind::OutOfMemory},
                          {700, FailureKind::DriverError},
                          {1, FailureKind::DriverError},
                          {201, FailureKind::DriverError}};
    EXPECT_NO_THROW(checkDriver(CUDA_SUCCESS));
    for (const Case& c : cases) {
        try {
            checkDriver(c.result);
            FAIL() << c.result;
        } catch (const Failure& f) {
            EXPECT_EQ(f.kind, c.kind) << c.result;
            EXPECT_EQ(f.driverResult, c.result);
        }
    }
}

TEST(ContextScopeTest, PopsOnEveryWayOutAndOnlyAfterAPush) {
    simhost::FakeCudaDriver fake;
    const CudaDriver driver = fakeDriverTable();
    const CUcontext ctx = fake.createContext();
    {
        ContextScope scope(driver, ctx);
        EXPECT_EQ(fake.contextDepth(), 1);
    }
    EXPECT_EQ(fake.contextDepth(), 0);
    try {
        ContextScope scope(driver, ctx);
        throw 7;
    } catch (int) {
    }
    EXPECT_EQ(fake.contextDepth(), 0);

    // The count of 1 starts when the failure is armed: two pushes have already succeeded above,
    // and the next one is to fail.
    fake.failNthCall(CudaCall::CtxPushCurrent, 1, 201);
    // An object whose constructor throws is never destroyed, so the failed push must not be
    // matched by a pop and this count must hold.
    const int pops = fake.calls(CudaCall::CtxPopCurrent);
    try {
        ContextScope scope(driver, ctx);
        FAIL() << "a failing push goes on";
    } catch (const Failure& f) {
        EXPECT_EQ(f.kind, FailureKind::DriverError);
        EXPECT_EQ(f.driverResult, 201);
    }
    EXPECT_EQ(fake.calls(CudaCall::CtxPopCurrent), pops);

    // A failing pop is ignored.
    fake.failNthCall(CudaCall::CtxPopCurrent, 1, 201);
    EXPECT_NO_THROW({ ContextScope scope(driver, ctx); });
    EXPECT_EQ(fake.misuses(), 0);
}

TEST(LaunchKernelTest, QueuesBlocksOfSixteenBySixteenOnTheStream) {
    simhost::FakeCudaDriver fake;
    const CudaDriver driver = fakeDriverTable();
    const CUcontext ctx = fake.createContext();
    const CUstream stream = fake.createStream();
    // cuLaunchKernel is passed bare pointers, so the sizes 8 and 16 expected below can come only
    // from the parameters declared in this text.
    const char ptx[] =
        ".version 5.0\n.target sm_61\n.address_size 64\n"
        ".visible .entry K(\n\t.param .u64 K_param_0,\n\t.param .align 4 .b8 K_param_1[16]\n)\n";
    ContextScope scope(driver, ctx);
    CUmodule module = nullptr;
    ASSERT_EQ(driver.cuModuleLoadData(&module, ptx), CUDA_SUCCESS);
    CUfunction k = nullptr;
    ASSERT_EQ(driver.cuModuleGetFunction(&k, module, "K"), CUDA_SUCCESS);
    unsigned long long address = 0x1234;
    unsigned char block[16] = {1, 2, 3};
    void* args[] = {&address, block};
    // Three different counts make a swapped axis visible. They count blocks, not threads: 3 by 4
    // blocks of 16 by 16 cover 48 by 64 threads.
    launchKernel(driver, k, 3, 4, 5, stream, args);
    const auto launches = fake.launches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].grid[0], 3u);
    EXPECT_EQ(launches[0].grid[1], 4u);
    EXPECT_EQ(launches[0].grid[2], 5u);
    EXPECT_EQ(launches[0].block[0], 16u);
    EXPECT_EQ(launches[0].block[1], 16u);
    EXPECT_EQ(launches[0].block[2], 1u);
    EXPECT_EQ(launches[0].stream, stream);
    ASSERT_EQ(launches[0].parameters.size(), 2u);
    EXPECT_EQ(launches[0].parameters[0].size(), 8u);
    EXPECT_EQ(launches[0].parameters[1], std::vector<unsigned char>(block, block + 16));
    EXPECT_EQ(fake.executedLaunches(), 0) << "launches return without waiting";

    fake.failNthCall(CudaCall::LaunchKernel, 1, 2);
    try {
        launchKernel(driver, k, 1, 1, 1, stream, args);
        FAIL();
    } catch (const Failure& f) {
        EXPECT_EQ(f.kind, FailureKind::OutOfMemory);
    }
    // The module is unloaded while scope still keeps its context current; the misuse count is read
    // after that, so it covers the unload.
    EXPECT_EQ(driver.cuModuleUnload(module), CUDA_SUCCESS);
    EXPECT_EQ(fake.misuses(), 0);
}

}  // namespace
}  // namespace brenvallis::gpu
