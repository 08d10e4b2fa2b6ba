/*
 * Forwards device and host memory requests to the host's GPU suite through plain function
 * pointers. makeGpuMemoryCallbacks pairs the thunks with the address of a GpuMemoryContext, and
 * each thunk casts that address back to find the suite, effect reference and device index. Nothing
 * here records what has been allocated, so freeing is up to the caller.
 */
#include "gpu/memory_callbacks.h"

#include "sdk/ae_errors.h"

namespace brenvallis::gpu {

namespace {

// The cast cannot check its argument, so context must be the non-null pointer that
// makeGpuMemoryCallbacks stored.
const GpuMemoryContext& memoryContext(void* context) {
    return *static_cast<const GpuMemoryContext*>(context);
}

}  // namespace

std::int32_t allocateDeviceMemory(void* context, std::size_t bytes, void** address) {
    const GpuMemoryContext& c = memoryContext(context);
    if (c.suite == nullptr || c.suite->AllocateDeviceMemory == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return c.suite->AllocateDeviceMemory(c.effectRef, c.deviceIndex, bytes, address);
}

std::int32_t freeDeviceMemory(void* context, void* address) {
    const GpuMemoryContext& c = memoryContext(context);
    if (c.suite == nullptr || c.suite->FreeDeviceMemory == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return c.suite->FreeDeviceMemory(c.effectRef, c.deviceIndex, address);
}

std::int32_t allocateHostMemory(void* context, std::size_t bytes, void** address) {
    const GpuMemoryContext& c = memoryContext(context);
    if (c.suite == nullptr || c.suite->AllocateHostMemory == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return c.suite->AllocateHostMemory(c.effectRef, c.deviceIndex, bytes, address);
}

std::int32_t freeHostMemory(void* context, void* address) {
    const GpuMemoryContext& c = memoryContext(context);
    if (c.suite == nullptr || c.suite->FreeHostMemory == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return c.suite->FreeHostMemory(c.effectRef, c.deviceIndex, address);
}

// The result passes complete() even when the suite is null; that case shows only when a thunk is
// called and returns PF_Err_BAD_CALLBACK_PARAM.
MemoryCallbacks makeGpuMemoryCallbacks(GpuMemoryContext& context) {
    return MemoryCallbacks{&context, &allocateDeviceMemory, &freeDeviceMemory, &allocateHostMemory,
                           &freeHostMemory};
}

}  // namespace brenvallis::gpu
