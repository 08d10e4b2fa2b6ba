#pragma once

// The run-time binding of the CUDA driver: the library is never linked, but
// loaded from the system folder the first time a GPU operation needs it, and
// its twelve entry points are looked up by name into one process-wide table
// that stays loaded until the plug-in is unloaded.

#include <atomic>
#include <mutex>

#include "gpu/gpu_failure.h"
#include "platform/system.h"
#include "sdk/cuda_driver.h"

namespace brenvallis::gpu {

struct CudaDriver {
    void* module = nullptr;  // the loaded "nvcuda.dll"; null when not loaded
    PFN_cuCtxPushCurrent cuCtxPushCurrent_v2 = nullptr;
    PFN_cuCtxPopCurrent cuCtxPopCurrent_v2 = nullptr;
    PFN_cuModuleLoadData cuModuleLoadData = nullptr;
    PFN_cuModuleUnload cuModuleUnload = nullptr;
    PFN_cuModuleGetFunction cuModuleGetFunction = nullptr;
    PFN_cuLaunchKernel cuLaunchKernel = nullptr;
    PFN_cuMemcpyHtoDAsync cuMemcpyHtoDAsync_v2 = nullptr;
    PFN_cuStreamSynchronize cuStreamSynchronize = nullptr;
    PFN_cuEventCreate cuEventCreate = nullptr;
    PFN_cuEventRecord cuEventRecord = nullptr;
    PFN_cuEventSynchronize cuEventSynchronize = nullptr;
    PFN_cuEventDestroy cuEventDestroy_v2 = nullptr;
};

inline constexpr const char* kCudaLibraryName = "nvcuda.dll";

// The export names, in table order: context push and pop, the asynchronous
// copy and event destruction are the driver's versioned exports.
inline constexpr const char* kCudaEntryPointNames[12] = {
    "cuCtxPushCurrent_v2", "cuCtxPopCurrent_v2", "cuModuleLoadData",     "cuModuleUnload",
    "cuModuleGetFunction", "cuLaunchKernel",     "cuMemcpyHtoDAsync_v2", "cuStreamSynchronize",
    "cuEventCreate",       "cuEventRecord",      "cuEventSynchronize",   "cuEventDestroy_v2",
};

// Fills the table from the system folder's driver library. Throws
// Failure{Unavailable} when the library or any one entry point is missing;
// a library that lacks an entry point is freed again at once.
void loadCudaDriver(CudaDriver& table, platform::System& system);

// A driver table loaded at most once. Concurrent first callers wait for the
// one load; a load that fails leaves it unloaded, and the next call tries
// again. Read-only once loaded, so any thread calls through it lock-free.
class CudaDriverSlot {
  public:
    // Each load asks the system installed at that moment.
    explicit CudaDriverSlot(void (*onFirstLoad)() = nullptr) noexcept : onFirstLoad_(onFirstLoad) {}

    const CudaDriver& get();
    // Frees the library, if loaded from the platform's own system; the slot
    // is then unloaded.
    void unload() noexcept;

  private:
    void (*onFirstLoad_)();
    platform::System* loadedFrom_ = nullptr;
    std::mutex mutex_;
    std::atomic<bool> loaded_{false};
    bool everLoaded_ = false;
    CudaDriver table_;
};

// The process-wide table, loaded on first use. Throws Failure{Unavailable}
// while the driver is missing.
const CudaDriver& cudaDriver();

// Registered at the first successful load to run at plug-in unload: frees
// the driver library, except while the process itself is terminating (the
// driver's own threads may already be gone then).
void unloadCudaDriver() noexcept;

}  // namespace brenvallis::gpu
