#pragma once

#include "gpu/cuda_driver.h"

namespace brenvallis::gpu {

// Makes the host's CUDA context current on this thread for one GPU
// operation. A failing push throws before anything else is done; the pop
// runs on every way out, and its result is ignored.
class ContextScope {
  public:
    ContextScope(const CudaDriver& driver, CUcontext context) : driver_(driver) {
        checkDriver(driver_.cuCtxPushCurrent_v2(context));
    }
    ~ContextScope() {
        CUcontext scratch = nullptr;
        (void)driver_.cuCtxPopCurrent_v2(&scratch);
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

  private:
    const CudaDriver& driver_;
};

}  // namespace brenvallis::gpu
