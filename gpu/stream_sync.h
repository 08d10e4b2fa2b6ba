#pragma once

#include <cstdint>

#include "gpu/cuda_driver.h"

namespace brenvallis::gpu {

// Every wait for a stream records an event on it (the given one, or a
// temporary one with blocking synchronisation and no timing) and waits on
// that event.
inline constexpr unsigned int kEventFlags = CU_EVENT_BLOCKING_SYNC | CU_EVENT_DISABLE_TIMING;

// Waits until all work queued on the stream so far has finished; never
// throws. When the event path fails, the stream is drained with the
// driver's stream synchronisation instead, and the result still reports the
// failure: that fallback's own failure, else the event path's result, else
// 1. 0 only when the wait went as planned.
std::int32_t synchronizeStream(const CudaDriver& driver, CUstream stream, CUevent event) noexcept;

// The ordinary wait of a render (before a device buffer is freed or the
// staging memory reused): the event path alone, its failure thrown as a
// Failure with the driver's result.
void waitForStream(const CudaDriver& driver, CUstream stream, CUevent event);

}  // namespace brenvallis::gpu
