// A CUDA driver without a GPU, behind the twelve entry points the plug-in
// binds: a context stack per thread, modules that check the PTX text and
// hand out its kernels, events, and streams whose copies and launches run
// only when something waits for them (an event synchronisation or a stream
// synchronisation), so a missing wait shows up as wrong data. Launches run
// through a kernel runner that the test or the fake driver library installs
// (the kernels' CPU executor). Any call can be scripted to fail.
//
// The newest FakeCudaDriver is the one the entry points reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/cuda_driver.h"

namespace brenvallis::simhost {

class FakeGpuMemory;

enum class CudaCall {
    CtxPushCurrent,
    CtxPopCurrent,
    ModuleLoadData,
    ModuleUnload,
    ModuleGetFunction,
    LaunchKernel,
    MemcpyHtoDAsync,
    StreamSynchronize,
    EventCreate,
    EventRecord,
    EventSynchronize,
    EventDestroy,
};
inline constexpr int kCudaCallCount = 12;

// Runs one launch: the kernel's entry name, the grid and block sizes, and a
// pointer to each parameter's value (copied when the launch was queued).
using FakeKernelRunner = CUresult (*)(const char* kernel, const unsigned int grid[3],
                                      const unsigned int block[3], void* const* parameters);

// One launch as it was queued.
struct FakeLaunch {
    std::string kernel;
    unsigned int grid[3] = {0, 0, 0};
    unsigned int block[3] = {0, 0, 0};
    CUstream stream = nullptr;
    std::vector<std::vector<unsigned char>> parameters;
};

class FakeCudaDriver {
  public:
    // strictHandles: contexts must come from createContext and streams from
    // createStream (the simulated host's own); otherwise any non-null
    // context is taken for the host's, and any stream for one of its queues.
    explicit FakeCudaDriver(bool strictHandles = true);
    ~FakeCudaDriver();
    FakeCudaDriver(const FakeCudaDriver&) = delete;
    FakeCudaDriver& operator=(const FakeCudaDriver&) = delete;

    static FakeCudaDriver* active();

    // The host's side: the contexts and queues it owns and lends.
    CUcontext createContext();
    CUstream createStream();
    void setKernelRunner(FakeKernelRunner runner);
    // Copies then check, when they run, that they read live host memory and
    // write live device memory of this ledger.
    void setMemoryLedger(const FakeGpuMemory* memory);

    // The nth call of a kind counted from now (1 = the next) returns result
    // and does nothing else; failAllCalls makes every call of the kind do so
    // until it is given 0.
    void failNthCall(CudaCall call, int nth, CUresult result);
    void failAllCalls(CudaCall call, CUresult result);

    // Observations.
    int calls(CudaCall call) const;
    int contextDepth() const;  // of the calling thread
    int liveModules() const;
    int liveEvents() const;
    std::size_t queuedOperations() const;  // queued and not yet run, all streams
    int misuses() const;                   // unknown handles, pops of an empty stack, bad arguments
    std::vector<FakeLaunch> launches() const;  // every launch queued, in order
    int executedLaunches() const;
    unsigned int lastEventFlags() const;

    // The entry points, as the plug-in calls them.
    CUresult ctxPushCurrent(CUcontext ctx);
    CUresult ctxPopCurrent(CUcontext* pctx);
    CUresult moduleLoadData(CUmodule* module, const void* image);
    CUresult moduleUnload(CUmodule module);
    CUresult moduleGetFunction(CUfunction* function, CUmodule module, const char* name);
    CUresult launchKernel(CUfunction f, unsigned int gx, unsigned int gy, unsigned int gz,
                          unsigned int bx, unsigned int by, unsigned int bz,
                          unsigned int sharedBytes, CUstream stream, void** parameters,
                          void** extra);
    CUresult memcpyHtoDAsync(CUdeviceptr dst, const void* src, std::size_t bytes, CUstream stream);
    CUresult streamSynchronize(CUstream stream);
    CUresult eventCreate(CUevent* event, unsigned int flags);
    CUresult eventRecord(CUevent event, CUstream stream);
    CUresult eventSynchronize(CUevent event);
    CUresult eventDestroy(CUevent event);

    // The entry point of that export name, as the driver library has it
    // (null for any other name).
    static void* entryPoint(const char* name);

  private:
    struct Kernel {
        std::string name;
        std::vector<std::size_t> parameterSizes;
    };
    struct Module {
        CUcontext context = nullptr;
        std::vector<std::unique_ptr<Kernel>> kernels;
    };
    struct Operation {
        bool isCopy = false;
        CUdeviceptr dst = 0;
        const void* src = nullptr;
        std::size_t bytes = 0;
        std::size_t launch = 0;  // index into launches_
    };
    struct Stream {
        std::deque<Operation> queue;
        std::uint64_t queuedCount = 0;  // operations ever queued
        std::uint64_t doneCount = 0;    // operations run
    };
    struct Event {
        unsigned int flags = 0;
        bool recorded = false;
        CUstream stream = nullptr;
        std::uint64_t mark = 0;  // the stream's queuedCount when recorded
    };
    struct Script {
        std::vector<std::pair<int, CUresult>> failAt;
        CUresult failAll = CUDA_SUCCESS;
        int calls = 0;
    };

    CUresult count(CudaCall call);
    CUcontext current() const;
    bool knownContext(CUcontext ctx) const;
    Stream* stream(CUstream s);
    CUresult runUntil(Stream& s, std::uint64_t mark);
    CUresult runOperation(const Operation& op);
    const Kernel* findKernel(CUfunction f) const;
    CUresult misuse(CUresult result) const;

    const bool strict_;
    mutable std::mutex mutex_;
    std::map<std::thread::id, std::vector<CUcontext>> stacks_;
    std::vector<std::unique_ptr<char>> contexts_;
    std::map<CUstream, Stream> streams_;
    std::vector<std::unique_ptr<char>> ownedStreams_;
    std::map<CUmodule, std::unique_ptr<Module>> modules_;
    std::map<CUevent, std::unique_ptr<Event>> events_;
    std::vector<FakeLaunch> launches_;
    int executedLaunches_ = 0;
    unsigned int lastEventFlags_ = 0;
    Script scripts_[kCudaCallCount];
    mutable int misuses_ = 0;
    FakeKernelRunner runner_ = nullptr;
    const FakeGpuMemory* memory_ = nullptr;
    FakeCudaDriver* previous_ = nullptr;
};

// The kernel entries of a PTX text with the byte size of each parameter, in
// order; empty when the text is not a module for 64-bit addressing and
// sm_61. Exposed for the tests of the embedded module.
struct PtxEntry {
    std::string name;
    std::vector<std::size_t> parameterSizes;
};
std::vector<PtxEntry> parsePtxEntries(const char* text);

}  // namespace brenvallis::simhost
