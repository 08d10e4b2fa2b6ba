#include "gpu/upload_staging.h"

#include <algorithm>
#include <cstring>

#include "gpu/stream_sync.h"

namespace brenvallis::gpu {

UploadStaging::~UploadStaging() {
    if (pending_ != 0) {
        (void)synchronizeStream(driver_, stream_, state_.event);
    }
}

void UploadStaging::wait() {
    waitForStream(driver_, stream_, state_.event);
    pending_ = 0;
}

// Replaces the staging memory by one of at least needed bytes (doubling
// from 64 KiB, at most 8 MiB). Nothing is pending when it runs.
void UploadStaging::grow(std::uint64_t needed) {
    std::uint64_t size = std::max(kStagingMinBytes, state_.stagingCapacity);
    while (size < needed && size < kStagingMaxBytes) {
        size *= 2;
    }
    size = std::min(size, kStagingMaxBytes);
    void* fresh = nullptr;
    const std::int32_t error =
        callbacks_.allocateHost == nullptr
            ? 1
            : callbacks_.allocateHost(callbacks_.context, static_cast<std::size_t>(size), &fresh);
    if (error != 0 || fresh == nullptr) {
        if (fresh != nullptr && callbacks_.freeHost != nullptr) {
            (void)callbacks_.freeHost(callbacks_.context, fresh);
        }
        fail(FailureKind::OutOfMemory);
    }
    if (state_.staging != nullptr) {
        if (callbacks_.freeHost == nullptr ||
            callbacks_.freeHost(callbacks_.context, state_.staging) != 0) {
            if (callbacks_.freeHost != nullptr) {
                (void)callbacks_.freeHost(callbacks_.context, fresh);
            }
            fail(FailureKind::DriverError);
        }
    }
    state_.staging = fresh;
    state_.stagingCapacity = size;
}

void UploadStaging::upload(std::uint64_t deviceAddress, const void* source, std::uint64_t bytes) {
    if (bytes == 0) {
        return;
    }
    if (bytes > kStagingMaxBytes) {
        fail(FailureKind::Invalid);
    }
    if (pending_ + bytes > state_.stagingCapacity) {
        // Sized from what was pending before the wait, so a staging that
        // keeps filling grows instead of being replaced by one of its size.
        const std::uint64_t needed = pending_ + bytes;
        if (state_.stagingCapacity >= kStagingMaxBytes) {
            wait();
        } else {
            if (pending_ != 0) {
                wait();
            }
            grow(needed);
        }
    }
    auto* at = static_cast<unsigned char*>(state_.staging) + pending_;
    std::memcpy(at, source, static_cast<std::size_t>(bytes));
    checkDriver(driver_.cuMemcpyHtoDAsync_v2(static_cast<CUdeviceptr>(deviceAddress), at,
                                             static_cast<std::size_t>(bytes), stream_));
    pending_ += bytes;
}

}  // namespace brenvallis::gpu
