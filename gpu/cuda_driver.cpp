#include "gpu/cuda_driver.h"

#include <cstdlib>

#include "platform/process_shutdown.h"

namespace brenvallis::gpu {

namespace {

template <typename Fn>
bool bindEntryPoint(const platform::SystemLibraryLoader& loader, void* library, const char* name,
                    Fn& slot) {
    slot = reinterpret_cast<Fn>(loader.symbol(library, name));
    return slot != nullptr;
}

// Every entry point in table order; false at the first one missing.
bool bindEntryPoints(const platform::SystemLibraryLoader& loader, CudaDriver& t) {
    void* m = t.module;
    const char* const* n = kCudaEntryPointNames;
    return bindEntryPoint(loader, m, n[0], t.cuCtxPushCurrent_v2) &&
           bindEntryPoint(loader, m, n[1], t.cuCtxPopCurrent_v2) &&
           bindEntryPoint(loader, m, n[2], t.cuModuleLoadData) &&
           bindEntryPoint(loader, m, n[3], t.cuModuleUnload) &&
           bindEntryPoint(loader, m, n[4], t.cuModuleGetFunction) &&
           bindEntryPoint(loader, m, n[5], t.cuLaunchKernel) &&
           bindEntryPoint(loader, m, n[6], t.cuMemcpyHtoDAsync_v2) &&
           bindEntryPoint(loader, m, n[7], t.cuStreamSynchronize) &&
           bindEntryPoint(loader, m, n[8], t.cuEventCreate) &&
           bindEntryPoint(loader, m, n[9], t.cuEventRecord) &&
           bindEntryPoint(loader, m, n[10], t.cuEventSynchronize) &&
           bindEntryPoint(loader, m, n[11], t.cuEventDestroy_v2);
}

void registerUnloadAtExit() {
    // Without the handler the library simply stays loaded to the end.
    (void)std::atexit(&unloadCudaDriver);
}

CudaDriverSlot& processDriverSlot() noexcept {
    static CudaDriverSlot slot(platform::systemLibraryLoader(), &registerUnloadAtExit);
    return slot;
}

}  // namespace

void loadCudaDriver(CudaDriver& table, const platform::SystemLibraryLoader& loader) {
    table = CudaDriver{};
    table.module = loader.open(kCudaLibraryName);
    if (table.module == nullptr)
        fail(FailureKind::Unavailable);
    if (!bindEntryPoints(loader, table)) {
        loader.close(table.module);
        table = CudaDriver{};
        fail(FailureKind::Unavailable);
    }
}

void loadCudaDriver(CudaDriver& table) {
    loadCudaDriver(table, platform::systemLibraryLoader());
}

const CudaDriver& CudaDriverSlot::get() {
    if (loaded_.load(std::memory_order_acquire))
        return table_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loaded_.load(std::memory_order_relaxed)) {
        CudaDriver table;
        loadCudaDriver(table, loader_);
        table_ = table;
        loaded_.store(true, std::memory_order_release);
        if (!everLoaded_) {
            everLoaded_ = true;
            if (onFirstLoad_ != nullptr)
                onFirstLoad_();
        }
    }
    return table_;
}

void CudaDriverSlot::unload() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loaded_.load(std::memory_order_relaxed))
        return;
    loaded_.store(false, std::memory_order_relaxed);
    if (table_.module != nullptr)
        loader_.close(table_.module);
    table_ = CudaDriver{};
}

const CudaDriver& cudaDriver() {
    return processDriverSlot().get();
}

void unloadCudaDriver() noexcept {
    if (platform::processShutdownInProgress())
        return;
    processDriverSlot().unload();
}

}  // namespace brenvallis::gpu
