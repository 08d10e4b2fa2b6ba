#pragma once

#include <cstdint>

#include "sdk/cuda_driver.h"

namespace brenvallis::gpu {

// What ended a GPU operation; the values are also those of the matching
// render statuses.
enum class FailureKind : std::int32_t {
    Unavailable = 1,  // no driver, a device being set down, an unsupported layout
    OutOfMemory = 2,  // the driver, the budget or the host's allocators ran out
    Aborted = 3,      // the host asked the render to stop
    Invalid = 4,      // bad arguments, an upload larger than the staging limit
    DriverError = 5,  // any other driver result; a failing host memory callback
};

// The one exception of the GPU renderer. Thrown by value; deliberately not a
// std::exception, so no catch of standard exceptions takes it for one.
// gpu/failure_status.h turns it, with every other exception, into a status.
struct Failure {
    FailureKind kind = FailureKind::DriverError;
    std::int32_t driverResult = 0;  // the driver result behind it, 0 when none
};

[[noreturn]] inline void fail(FailureKind kind, std::int32_t driverResult = 0) {
    throw Failure{kind, driverResult};
}

// Every driver call whose result matters goes through this.
inline void checkDriver(CUresult result) {
    if (result != CUDA_SUCCESS) {
        fail(result == CUDA_ERROR_OUT_OF_MEMORY ? FailureKind::OutOfMemory
                                                : FailureKind::DriverError,
             result);
    }
}

}  // namespace brenvallis::gpu
