#pragma once

#include <cstdint>

namespace brenvallis::gpu {

// The result of device creation, set-down and rendering. 1 to 5 are the
// failure kinds that ended the operation (Failed is DriverError); rendering
// reports running out of memory as OutOfMemoryRetry, never OutOfMemory.
enum class RenderStatus : std::int32_t {
    Ok = 0,
    Unavailable = 1,
    OutOfMemory = 2,
    Aborted = 3,
    Invalid = 4,
    Failed = 5,
    OutOfMemoryRetry = 6,
};

}  // namespace brenvallis::gpu
