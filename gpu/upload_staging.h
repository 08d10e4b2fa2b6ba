#pragma once

// Uploads from host data to device buffers through a render state's staging
// memory (host memory from the host's allocator), queued asynchronously on
// the render's stream. The staging memory is reused only after a wait.

#include <cstddef>
#include <cstdint>

#include "gpu/device.h"

namespace brenvallis::gpu {

inline constexpr std::uint64_t kStagingMinBytes = 64 * 1024;
inline constexpr std::uint64_t kStagingMaxBytes = 8 * 1024 * 1024;

class UploadStaging {
  public:
    UploadStaging(const Device& device, RenderState& state, const MemoryCallbacks& callbacks,
                  CUstream stream) noexcept
        : driver_(device.driver()), state_(state), callbacks_(callbacks), stream_(stream) {}
    // With bytes still pending (a render that ends in an exception), drains
    // the stream so that nothing reads the staging memory any more.
    ~UploadStaging();
    UploadStaging(const UploadStaging&) = delete;
    UploadStaging& operator=(const UploadStaging&) = delete;

    // Copies the bytes into the staging memory and queues their upload to
    // the device address. Failure{Invalid} above 8 MiB.
    void upload(std::uint64_t deviceAddress, const void* source, std::uint64_t bytes);
    // Waits for the stream; the staging memory is free again.
    void wait();

    std::uint64_t pending() const { return pending_; }
    CUstream stream() const { return stream_; }

  private:
    void grow(std::uint64_t needed);

    const CudaDriver& driver_;
    RenderState& state_;
    const MemoryCallbacks& callbacks_;
    CUstream stream_;
    std::uint64_t pending_ = 0;  // bytes copied into the staging memory since the last wait
};

}  // namespace brenvallis::gpu
