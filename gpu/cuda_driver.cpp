/*
 * Looks up the CUDA driver's functions at run time and shares them through one process-wide slot.
 * A caller first reads an atomic flag and takes the mutex only when nothing is loaded; the table
 * is filled locally, copied into the slot and then published by setting the flag last. The first
 * successful load registers an exit handler that leads back to the slot's unload. References
 * handed out point into the slot itself, so they see an empty table after an unload.
 */
#include "gpu/cuda_driver.h"

#include <cstdlib>

#include "platform/process_shutdown.h"

namespace brenvallis::gpu {

namespace {

template <typename Fn>
bool bindEntryPoint(platform::System& system, void* library, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(system.libraryFunction(library, name));
    return slot != nullptr;
}

// Every entry point in table order; false at the first one missing.
bool bindEntryPoints(platform::System& system, CudaDriver& t) {
    // Names and fields are paired by index alone, and the cast accepts any address: changing the
    // order on one side would bind wrong functions unnoticed.
    void* m = t.module;
    const char* const* n = kCudaEntryPointNames;
    return bindEntryPoint(system, m, n[0], t.cuCtxPushCurrent_v2) &&
           bindEntryPoint(system, m, n[1], t.cuCtxPopCurrent_v2) &&
           bindEntryPoint(system, m, n[2], t.cuModuleLoadData) &&
           bindEntryPoint(system, m, n[3], t.cuModuleUnload) &&
           bindEntryPoint(system, m, n[4], t.cuModuleGetFunction) &&
           bindEntryPoint(system, m, n[5], t.cuLaunchKernel) &&
           bindEntryPoint(system, m, n[6], t.cuMemcpyHtoDAsync_v2) &&
           bindEntryPoint(system, m, n[7], t.cuStreamSynchronize) &&
           bindEntryPoint(system, m, n[8], t.cuEventCreate) &&
           bindEntryPoint(system, m, n[9], t.cuEventRecord) &&
           bindEntryPoint(system, m, n[10], t.cuEventSynchronize) &&
           bindEntryPoint(system, m, n[11], t.cuEventDestroy_v2);
}

void registerUnloadAtExit() {
    // Without the handler the library simply stays loaded to the end.
    (void)std::atexit(&unloadCudaDriver);
}

// The slot is complete before its first load registers the exit handler, so at exit the handler
// runs before the slot is destroyed.
CudaDriverSlot& processDriverSlot() noexcept {
    static CudaDriverSlot slot(&registerUnloadAtExit);
    return slot;
}

}  // namespace

void loadCudaDriver(CudaDriver& table, platform::System& system) {
    // Overwrites the table without freeing a library it may hold, so pass one that owns nothing.
    table = CudaDriver{};
    table.module = system.loadSystemLibrary(kCudaLibraryName);
    if (table.module == nullptr) {
        fail(FailureKind::Unavailable);
    }
    if (!bindEntryPoints(system, table)) {
        system.freeLibrary(table.module);
        table = CudaDriver{};
        fail(FailureKind::Unavailable);
    }
}

const CudaDriver& CudaDriverSlot::get() {
    // Pairs with the release store below: a thread that sees true also sees the filled table.
    if (loaded_.load(std::memory_order_acquire)) {
        return table_;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Asked again under the mutex, since another thread may have finished the load during the
    // wait.
    if (!loaded_.load(std::memory_order_relaxed)) {
        platform::System& system = platform::currentSystem();
        CudaDriver table;
        loadCudaDriver(table, system);
        table_ = table;
        loadedFrom_ = &system;
        loaded_.store(true, std::memory_order_release);
        // Outlives an unload, so a later reload does not register the handler twice.
        if (!everLoaded_) {
            everLoaded_ = true;
            if (onFirstLoad_ != nullptr) {
                onFirstLoad_();
            }
        }
    }
    return table_;
}

void CudaDriverSlot::unload() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loaded_.load(std::memory_order_relaxed)) {
        return;
    }
    loaded_.store(false, std::memory_order_relaxed);
    // A library of a system installed for a while (a simulated one) lives
    // only as long as that system: only the platform's own is freed here.
    if (table_.module != nullptr && loadedFrom_ == &platform::nativeSystem()) {
        loadedFrom_->freeLibrary(table_.module);
    }
    table_ = CudaDriver{};
    loadedFrom_ = nullptr;
}

const CudaDriver& cudaDriver() {
    return processDriverSlot().get();
}

void unloadCudaDriver() noexcept {
    if (platform::processShutdownInProgress()) {
        return;
    }
    processDriverSlot().unload();
}

}  // namespace brenvallis::gpu
