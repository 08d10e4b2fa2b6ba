#pragma once

// One GPU device of the host: the kernel module loaded into the host's CUDA
// context, its seven kernels, a device-memory budget shared by everything
// it allocates, and a small cache of render states kept between frames.
//
// The mutex guards only the cache, the parked chain, statesInUse and
// closing; it is never held while memory is allocated or freed or while
// the driver is called.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/raster_geometry.h"
#include "core/render_abort.h"
#include "core/stroke.h"
#include "gpu/cuda_driver.h"
#include "gpu/memory_callbacks.h"
#include "gpu/render_state.h"
#include "gpu/render_status.h"

namespace brenvallis::gpu {

class UploadStaging;

inline constexpr std::uint64_t kDeviceBudgetBytes = 512ull * 1024 * 1024;
inline constexpr std::size_t kCachedStatesMax = 8;

// The kernels' entry names, in the order of the device's functions.
inline constexpr const char* kKernelNames[7] = {
    "BVInitialize",  "BVClearCoverage", "BVClearCoverageTiles", "BVAccumulate", "BVCommit",
    "BVCommitTiles", "BVApply",
};

struct Kernels {
    CUfunction initialize = nullptr;
    CUfunction clearCoverage = nullptr;
    CUfunction clearCoverageTiles = nullptr;
    CUfunction accumulate = nullptr;
    CUfunction commit = nullptr;
    CUfunction commitTiles = nullptr;
    CUfunction apply = nullptr;
};

class Device {
  public:
    Device(const CudaDriver& driver, CUcontext context);
    // Unloads the module (inside the context, when it can be pushed) and
    // drops the render states as host objects; their memory is freed by
    // destroyDevice. Never throws.
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const CudaDriver& driver() const { return driver_; }
    CUcontext context() const { return context_; }
    const Kernels& kernels() const { return kernels_; }

    // The driver result of the latest failure that ended a render or a
    // set-down with one (0 while there was none).
    std::int32_t lastDriverCode() const { return lastDriverCode_.load(std::memory_order_relaxed); }
    void setLastDriverCode(std::int32_t code) {
        lastDriverCode_.store(code, std::memory_order_relaxed);
    }
    std::uint64_t bytesInUse() const { return bytesInUse_.load(std::memory_order_acquire); }

    // Hands a render state to a render (into holder): the owner's cached
    // state at the same raster when there is one, else a new one or the
    // oldest cached state. Throws Failure{Unavailable} once set-down began.
    void acquireState(std::unique_ptr<RenderState>& holder, const void* ownerKey,
                      const RasterGeometry& geometry, std::uint64_t byteHint);
    // Takes it back: into the cache when keep is set (the oldest of a full
    // cache is freed), else freed. A state whose memory the host refuses to
    // take back is parked; the failure is rethrown for the render's own
    // state only.
    void releaseState(std::unique_ptr<RenderState>& holder, const MemoryCallbacks& callbacks,
                      bool keep);
    // Frees the oldest cached state; false when there is none.
    bool evictOneState(const MemoryCallbacks& callbacks);
    // Keeps a state whose resources failed to be freed, for set-down to retry.
    void parkState(std::unique_ptr<RenderState> state) noexcept;
    // Frees the state's device, staging and event resources, each tried
    // even when an earlier one failed; throws Failure{DriverError} after a
    // failure (with the driver's result when the event's destruction failed).
    void freeStateResources(RenderState& state, const MemoryCallbacks& callbacks);

    // Reserves device bytes within the budget, evicting cached states as
    // needed; Failure{OutOfMemory} when nothing is left to evict.
    void reserveBudget(std::uint64_t bytes, const MemoryCallbacks& callbacks);
    void releaseBudget(std::uint64_t bytes) noexcept;
    // Makes the buffer hold at least bytes: exactly that many for an exact
    // buffer, else the next power of two from 256. A buffer that holds
    // memory is replaced only after the stream has finished with it.
    void ensureBuffer(DeviceBuffer& buffer, std::uint64_t bytes, const MemoryCallbacks& callbacks,
                      CUstream stream, CUevent event, bool growable);

    // Set-down: frees every render state unless a render holds one. When
    // the context cannot be made current, their memory is still given back
    // to the host (the events stay, with their states parked) and the push's
    // failure is returned.
    RenderStatus destroy(const MemoryCallbacks& callbacks) noexcept;

    // One stroke through a render state, queued on the staging's stream
    // (gpu/stroke_accumulation.cpp). accumulateStroke prepares the stroke,
    // stamps its new dabs into the stroke values and makes it the pending
    // stroke; commitStroke folds the pending stroke into the planes (or only
    // clears its stroke values when it is not visible) and forgets it;
    // clearCoverage zeroes the stroke values of the dirty area.
    void accumulateStroke(RenderState& state, const Stroke& stroke,
                          const MemoryCallbacks& callbacks, UploadStaging& staging,
                          const AbortCheck& abort);
    void accumulateDabs(RenderState& state, const std::vector<Dab>& dabs,
                        const MemoryCallbacks& callbacks, UploadStaging& staging,
                        const AbortCheck& abort);
    void commitStroke(RenderState& state, const MemoryCallbacks& callbacks, UploadStaging& staging);
    void clearCoverage(RenderState& state, const MemoryCallbacks& callbacks,
                       UploadStaging& staging);

    // Loads the module and looks up the kernels (inside the context).
    void loadModule(const char* ptx);

    // For tests and statistics.
    std::size_t cachedStates() const;
    std::size_t parkedStates() const;
    std::uint64_t statesInUse() const;

  private:
    void launchAccumulate(RenderState& state, const MemoryCallbacks& callbacks,
                          UploadStaging& staging);
    void uploadClearList(RenderState& state, const MemoryCallbacks& callbacks,
                         UploadStaging& staging);
    bool tryReserve(std::uint64_t bytes) noexcept;
    void freeAndDelete(std::unique_ptr<RenderState>& state, const MemoryCallbacks& callbacks);
    // Without the context only the memory is freed; a state left with its
    // event is parked.
    bool freeAndDeleteTaken(std::unique_ptr<RenderState>& state, const MemoryCallbacks& callbacks,
                            bool inContext, std::int32_t& driverCode) noexcept;
    // The state's device and staging memory back to the host, each tried;
    // false when the host refused any.
    bool freeStateMemory(RenderState& state, const MemoryCallbacks& callbacks) noexcept;
    void allocateInto(DeviceBuffer& buffer, std::uint64_t bytes, const MemoryCallbacks& callbacks);
    static void deleteChain(std::unique_ptr<RenderState> head) noexcept;

    const CudaDriver& driver_;
    CUcontext context_;
    CUmodule module_ = nullptr;
    Kernels kernels_;
    std::atomic<std::int32_t> lastDriverCode_{0};
    std::atomic<std::uint64_t> bytesInUse_{0};
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<RenderState>> cache_;  // oldest first
    std::unique_ptr<RenderState> parked_;
    std::uint64_t statesInUse_ = 0;
    bool closing_ = false;
};

// A new device for the host's context with the kernels of the PTX text
// loaded, or none, with the status saying why. Never throws.
std::unique_ptr<Device> createDevice(CUcontext context, const char* ptx, RenderStatus& status);
std::unique_ptr<Device> createDevice(const CudaDriver& driver, CUcontext context, const char* ptx,
                                     RenderStatus& status);
// Frees every render state of the device (set-down); the device stays until
// its owner deletes it.
RenderStatus destroyDevice(Device& device, const MemoryCallbacks& callbacks) noexcept;
void deleteDevice(std::unique_ptr<Device>& device) noexcept;

}  // namespace brenvallis::gpu
