#pragma once

// The kernels on the CPU: one launch run over its whole grid, thread by
// thread, through the very per-thread code the device module is built from.
// Device addresses are ordinary pointers here. For the fake driver and the
// tests; the plug-in never runs it.

#include "sdk/cuda_driver.h"

namespace brenvallis::gpu {

// Runs the named kernel with the launch's grid and block sizes and a pointer
// to each parameter's value, in the kernel's parameter order. CUDA_SUCCESS,
// or CUDA_ERROR_NOT_FOUND for a name that is no kernel of the module.
CUresult runKernelOnCpu(const char* kernel, const unsigned int grid[3], const unsigned int block[3],
                        void* const* parameters);

}  // namespace brenvallis::gpu
