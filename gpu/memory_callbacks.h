#pragma once

// The allocator the host lends to one GPU operation: all device memory and
// the host staging memory come from the host's "PF GPU Device Suite", never
// from the driver.

#include <cstddef>
#include <cstdint>

#include "sdk/ae_gpu.h"

namespace brenvallis::gpu {

// Each returns 0 on success, else the host's error number.
struct MemoryCallbacks {
    void* context = nullptr;
    std::int32_t (*allocateDevice)(void* context, std::size_t bytes, void** address) = nullptr;
    std::int32_t (*freeDevice)(void* context, void* address) = nullptr;
    std::int32_t (*allocateHost)(void* context, std::size_t bytes, void** address) = nullptr;
    std::int32_t (*freeHost)(void* context, void* address) = nullptr;

    bool complete() const {
        return allocateDevice != nullptr && freeDevice != nullptr && allocateHost != nullptr &&
               freeHost != nullptr;
    }
};

// What the thunks need to reach the suite for one call.
struct GpuMemoryContext {
    const PF_GPUDeviceSuite1* suite = nullptr;
    PF_ProgPtr effectRef = nullptr;
    A_u_long deviceIndex = 0;
};

// The suite's memory functions with the call's effect reference and the
// device's index; each returns the host's error number unchanged.
std::int32_t allocateDeviceMemory(void* context, std::size_t bytes, void** address);
std::int32_t freeDeviceMemory(void* context, void* address);
std::int32_t allocateHostMemory(void* context, std::size_t bytes, void** address);
std::int32_t freeHostMemory(void* context, void* address);

// The four thunks over the context, which must outlive the callbacks.
MemoryCallbacks makeGpuMemoryCallbacks(GpuMemoryContext& context);

}  // namespace brenvallis::gpu
