#pragma once

// The part of a GPU device's record that smart pre-render reads, without the
// record's lock, to decide whether to offer a frame to the GPU. The GPU
// renderer's device record derives from it (as its first and only base) and
// hands the host a pointer to this part as the device's GPU data.

#include <atomic>
#include <cstdint>

#include "sdk/ae_gpu.h"
#include "sdk/ae_types.h"

namespace brenvallis::ae {

struct GpuRenderReadiness {
    bool hasDevice = false;  // a device with its kernels loaded
    A_u_long deviceIndex = 0;
    std::atomic<bool> disabled{false};       // only ever set
    std::atomic<std::int64_t> retryAtUs{0};  // back-off: not before this time

    // The frame's framework is CUDA, the record holds a device, its index is
    // the frame's, it is not disabled and its back-off has passed.
    bool readyForRender(PF_GPU_Framework framework, A_u_long frameDeviceIndex,
                        std::int64_t nowUs) const {
        return framework == PF_GPU_Framework_CUDA && hasDevice && deviceIndex == frameDeviceIndex &&
               !disabled.load(std::memory_order_acquire) &&
               nowUs >= retryAtUs.load(std::memory_order_acquire);
    }
};

// The offer test on the host's GPU data (none: no offer).
inline bool gpuReadyForRender(PF_GPU_Framework framework, A_u_long frameDeviceIndex,
                              const void* gpuData, std::int64_t nowUs) {
    return gpuData != nullptr && static_cast<const GpuRenderReadiness*>(gpuData)->readyForRender(
                                     framework, frameDeviceIndex, nowUs);
}

}  // namespace brenvallis::ae
