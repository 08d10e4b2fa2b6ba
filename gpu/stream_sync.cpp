#include "gpu/stream_sync.h"

namespace brenvallis::gpu {

namespace {

// Record, then synchronise on the event; the first non-zero of that and of
// destroying a temporary event. A failing create is its own result.
CUresult waitOnEvent(const CudaDriver& driver, CUstream stream, CUevent event) noexcept {
    CUevent temporary = nullptr;
    if (event == nullptr) {
        const CUresult created = driver.cuEventCreate(&temporary, kEventFlags);
        if (created != CUDA_SUCCESS) {
            return created;
        }
        event = temporary;
    }
    CUresult result = driver.cuEventRecord(event, stream);
    if (result == CUDA_SUCCESS) {
        result = driver.cuEventSynchronize(event);
    }
    if (temporary != nullptr) {
        const CUresult destroyed = driver.cuEventDestroy_v2(temporary);
        if (result == CUDA_SUCCESS) {
            result = destroyed;
        }
    }
    return result;
}

}  // namespace

std::int32_t synchronizeStream(const CudaDriver& driver, CUstream stream, CUevent event) noexcept {
    const CUresult result = waitOnEvent(driver, stream, event);
    if (result == CUDA_SUCCESS) {
        return 0;
    }
    const CUresult fallback = driver.cuStreamSynchronize(stream);
    return fallback != CUDA_SUCCESS ? fallback : result;
}

void waitForStream(const CudaDriver& driver, CUstream stream, CUevent event) {
    checkDriver(waitOnEvent(driver, stream, event));
}

}  // namespace brenvallis::gpu
