/*
 * Forwards one launch to the driver's cuLaunchKernel and passes the result to checkDriver.
 */
#include "gpu/kernel_launch.h"

namespace brenvallis::gpu {

void launchKernel(const CudaDriver& driver, CUfunction function, unsigned int gridX,
                  unsigned int gridY, unsigned int gridZ, CUstream stream, void** arguments) {
    // Blocks are one thread deep, with no shared memory; parameters travel through arguments
    // alone, so the last pointer is null.
    checkDriver(driver.cuLaunchKernel(function, gridX, gridY, gridZ, kBlockSize, kBlockSize, 1, 0,
                                      stream, arguments, nullptr));
}

}  // namespace brenvallis::gpu
