/*
 * Turns the exception being handled into a render status by rethrowing it: a Failure is mapped
 * from its own kind and keeps its driver result, while everything else goes through the host's
 * classification and the operation's StatusMapping.
 */
#include "gpu/failure_status.h"

#include "host/host_error.h"

namespace brenvallis::gpu {

namespace {

// A failure kind's value is that of its status.
CaughtStatus statusOfFailure(const Failure& f, const StatusMapping& m) {
    // Only out of memory depends on the operation: kRenderRules makes it OutOfMemoryRetry, the
    // defaults keep OutOfMemory.
    const RenderStatus status = f.kind == FailureKind::OutOfMemory
                                    ? m.gpuOutOfMemory
                                    : static_cast<RenderStatus>(static_cast<std::int32_t>(f.kind));
    return {status, f.driverResult};
}

RenderStatus statusOfOther(const ae::CaughtException& caught, const StatusMapping& m) {
    switch (caught.kind) {
        case ae::ExceptionKind::OutOfMemory:
            return m.outOfMemory;
        case ae::ExceptionKind::RenderAborted:
            return m.renderAborted;
        case ae::ExceptionKind::BadArgument:
            return m.badArgument;
        case ae::ExceptionKind::HostError:
        case ae::ExceptionKind::StandardException:
        case ae::ExceptionKind::Unknown:
            break;
    }
    return RenderStatus::Failed;
}

}  // namespace

CaughtStatus currentExceptionToStatus(const StatusMapping& m) noexcept {
    try {
        // With no exception in flight, this bare throw would end the program through
        // std::terminate.
        throw;
    } catch (const Failure& f) {
        return statusOfFailure(f, m);
    } catch (...) {
        return {statusOfOther(ae::currentException(), m)};
    }
}

}  // namespace brenvallis::gpu
