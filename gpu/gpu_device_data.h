#pragma once

// The record the plug-in hands the host for each CUDA device it renders on,
// and the failure policy kept in it: out of memory backs the device off for
// 250 ms, doubling up to 2 s; any other failure disables it until the host
// sets it down and up again.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "gpu/device.h"
#include "host/gpu_render_readiness.h"
#include "sdk/ae_errors.h"
#include "sdk/cuda_driver.h"

namespace brenvallis::gpu {

inline constexpr std::int64_t kBackoffFirstDelayUs = 250'000;
inline constexpr std::int32_t kBackoffLevelMax = 3;

// The back-off of one device. The mutex guards the count and level and
// every change of the retry time; smart pre-render reads the retry time
// without it.
class GpuBackoff {
  public:
    explicit GpuBackoff(std::atomic<std::int64_t>& retryAfter) : retryAfter_(retryAfter) {}

    // One more transient failure at now (steady microseconds).
    void recordTransient(std::int64_t nowUs);
    std::uint64_t failureCount() const;
    // Forgets the back-off unless another transient failure was recorded
    // since count was read.
    void resetIfUnchanged(std::uint64_t count);

    std::int32_t level() const;
    std::int64_t retryAfter() const { return retryAfter_.load(std::memory_order_acquire); }

  private:
    mutable std::mutex mutex_;
    std::uint64_t failureCount_ = 0;
    std::int32_t level_ = 0;
    std::atomic<std::int64_t>& retryAfter_;
};

// The host's GPU data of one device. Its readiness part is what smart
// pre-render sees. The host holds one reference; every GPU render holds
// another while it runs, so set-down never destroys the device under a
// render: the last holder frees the device's memory and deletes the record.
struct GpuDeviceData : ae::GpuRenderReadiness {
    std::unique_ptr<Device> device;
    CUcontext context = nullptr;
    GpuBackoff backoff{retryAtUs};
    std::atomic<std::uint32_t> holders{1};

    GpuDeviceData(std::unique_ptr<Device> created, A_u_long index, CUcontext hostContext);
    ~GpuDeviceData();
    GpuDeviceData(const GpuDeviceData&) = delete;
    GpuDeviceData& operator=(const GpuDeviceData&) = delete;

    // The record behind the host's GPU data (none for none).
    static GpuDeviceData* fromGpuData(const void* gpuData);

    // A permanent failure: the device is offered no more frames. Counts the
    // failure and keeps the device's driver code; the caller stores the
    // host error.
    static void disable(GpuDeviceData* record);
    // Records a failure and returns the error: 517 (cancelled) is never
    // recorded; transient ones back the device off, others disable it.
    static PF_Err recordFailure(GpuDeviceData* record, PF_Err error, bool transient);

    // Takes a holder's reference, and gives one back: the last frees the
    // device's render states through the callbacks (when given) and deletes
    // the record.
    void hold() noexcept { holders.fetch_add(1, std::memory_order_acq_rel); }
    static void releaseHold(GpuDeviceData* record, const MemoryCallbacks* callbacks) noexcept;
    // Gives a holder's reference back unless it is the last one: false, the
    // reference still held, when the caller must release it with callbacks.
    static bool releaseUnlessLast(GpuDeviceData* record) noexcept;
};

}  // namespace brenvallis::gpu
