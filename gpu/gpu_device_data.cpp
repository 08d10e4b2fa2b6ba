/*
 * Keeps the failure state of one device record and counts the record's holders. A failure either
 * pushes the retry time out or sets the disabled flag, and both ways copy the device's last driver
 * code into the global statistics. The count starts at one for the host, and each render adds its
 * own; whoever takes it to zero frees the render states, given callbacks, and deletes the record.
 */
#include "gpu/gpu_device_data.h"

#include <limits>

#include "core/steady_clock.h"
#include "host/render_stats.h"

namespace brenvallis::gpu {

namespace {

// Clamps at the top only; testing b > 0 first keeps max() - b itself from overflowing.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return a + b;
}

void keepDriverCode(const GpuDeviceData& record) {
    if (record.device != nullptr) {
        const std::int32_t code = record.device->lastDriverCode();
        if (code != 0) {
            ae::renderStats().lastDriverCode.store(code, std::memory_order_relaxed);
        }
    }
}

}  // namespace

void GpuBackoff::recordTransient(std::int64_t nowUs) {
    std::lock_guard lock(mutex_);
    const std::int32_t old = level_;
    ++failureCount_;
    level_ = old + 1 < kBackoffLevelMax ? old + 1 : kBackoffLevelMax;
    // The shift takes the level from before this failure: 250 ms at level 0, 500 ms at 1, 1 s at
    // 2, and 2 s at 3, where the level stays.
    const std::int64_t retry = saturatingAdd(nowUs, kBackoffFirstDelayUs << old);
    // Renders may report out of order, so a failure with an earlier end never shortens the wait.
    if (retry > retryAfter_.load(std::memory_order_relaxed)) {
        retryAfter_.store(retry, std::memory_order_release);
    }
}

std::uint64_t GpuBackoff::failureCount() const {
    std::lock_guard lock(mutex_);
    return failureCount_;
}

std::int32_t GpuBackoff::level() const {
    std::lock_guard lock(mutex_);
    return level_;
}

void GpuBackoff::resetIfUnchanged(std::uint64_t count) {
    std::lock_guard lock(mutex_);
    if (failureCount_ == count) {
        level_ = 0;
        retryAfter_.store(0, std::memory_order_release);
    }
}

GpuDeviceData::GpuDeviceData(std::unique_ptr<Device> created, A_u_long index, CUcontext hostContext)
    : device(std::move(created)), context(hostContext) {
    // Tests the member, because the move has already emptied created.
    hasDevice = device != nullptr;
    deviceIndex = index;
}

GpuDeviceData::~GpuDeviceData() {
    deleteDevice(device);
}

GpuDeviceData* GpuDeviceData::fromGpuData(const void* gpuData) {
    // The host's GPU data is the record's readiness part, its only base.
    return static_cast<GpuDeviceData*>(
        const_cast<ae::GpuRenderReadiness*>(static_cast<const ae::GpuRenderReadiness*>(gpuData)));
}

void GpuDeviceData::disable(GpuDeviceData* record) {
    if (record != nullptr) {
        record->disabled.store(true, std::memory_order_release);
        keepDriverCode(*record);
    }
    ae::renderStats().gpuFailures.fetch_add(1, std::memory_order_relaxed);
}

PF_Err GpuDeviceData::recordFailure(GpuDeviceData* record, PF_Err error, bool transient) {
    if (error == PF_Interrupt_CANCEL) {
        return error;
    }
    if (record != nullptr) {
        if (transient) {
            record->backoff.recordTransient(steadyNowMicros());
        } else {
            record->disabled.store(true, std::memory_order_release);
        }
        keepDriverCode(*record);
    }
    ae::renderStats().gpuFailures.fetch_add(1, std::memory_order_relaxed);
    ae::renderStats().lastError.store(error, std::memory_order_relaxed);
    return error;
}

void GpuDeviceData::releaseHold(GpuDeviceData* record, const MemoryCallbacks* callbacks) noexcept {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (record == nullptr || record->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    if (callbacks != nullptr && record->device != nullptr) {
        (void)destroyDevice(*record->device, *callbacks);
    }
    delete record;
}

bool GpuDeviceData::releaseUnlessLast(GpuDeviceData* record) noexcept {
    if (record == nullptr) {
        return true;
    }
    std::uint32_t n = record->holders.load(std::memory_order_acquire);
    while (n > 1) {
        // A failed exchange reloads n, so the loop tests the new count and never takes it from 1
        // to 0.
        if (record->holders.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel,
                                                  std::memory_order_acquire)) {
            return true;
        }
    }
    return false;
}

}  // namespace brenvallis::gpu
