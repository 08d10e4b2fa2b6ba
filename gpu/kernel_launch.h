#pragma once

#include "gpu/cuda_driver.h"

namespace brenvallis::gpu {

// Every kernel runs in blocks of 16 x 16 threads.
inline constexpr unsigned int kBlockSize = 16;

// Queues one launch on the stream and returns without waiting for it.
// arguments points at each of the kernel's parameters in its parameter
// order; the driver copies their values at the call.
void launchKernel(const CudaDriver& driver, CUfunction function, unsigned int gridX,
                  unsigned int gridY, unsigned int gridZ, CUstream stream, void** arguments);

}  // namespace brenvallis::gpu
