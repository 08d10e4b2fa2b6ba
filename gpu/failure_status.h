#pragma once

// The render status of whatever ended a GPU operation. A GPU failure is
// answered by its own kind and keeps its driver result; every other
// exception is told apart by the host's one classification
// (host/host_error.h) and answered by the rules of the operation.

#include <cstdint>

#include "gpu/gpu_failure.h"
#include "gpu/render_status.h"

namespace brenvallis::gpu {

// What each kind of failure answers. The defaults are device creation's
// rules: a GPU failure its kind, no memory OutOfMemory, anything else
// Failed; an operation with rules of its own overrides the fields it names.
// A host error, any other standard exception and anything unknown are
// always Failed.
struct StatusMapping {
    RenderStatus gpuOutOfMemory = RenderStatus::OutOfMemory;  // a GPU failure of that kind
    RenderStatus outOfMemory = RenderStatus::OutOfMemory;     // std::bad_alloc
    RenderStatus renderAborted = RenderStatus::Failed;
    RenderStatus badArgument = RenderStatus::Failed;  // std::invalid_argument, std::length_error
};

// Device creation.
inline constexpr StatusMapping kCreationRules{};
// Set-down: a GPU failure its kind, anything else a failure.
inline constexpr StatusMapping kSetdownRules{.outOfMemory = RenderStatus::Failed};
// A render that runs out of memory may be retried; an abort is its own
// answer, and so are arguments no render can take.
inline constexpr StatusMapping kRenderRules{.gpuOutOfMemory = RenderStatus::OutOfMemoryRetry,
                                            .outOfMemory = RenderStatus::OutOfMemoryRetry,
                                            .renderAborted = RenderStatus::Aborted,
                                            .badArgument = RenderStatus::Invalid};

struct CaughtStatus {
    RenderStatus status = RenderStatus::Failed;
    std::int32_t driverResult = 0;  // a GPU failure's; 0 for every other exception
};

// The status for the exception being handled; call it only inside a catch
// block.
CaughtStatus currentExceptionToStatus(const StatusMapping& m) noexcept;

}  // namespace brenvallis::gpu
