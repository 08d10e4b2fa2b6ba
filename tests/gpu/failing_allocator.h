// The GPU tests' replacement of the global allocation functions: while a
// FailingAllocation lives, every allocation on the calling thread fails
// (and is counted); other threads and other times go to malloc unchanged.
#pragma once

#include <cstdint>

namespace brenvallis::gpu::testing {

class FailingAllocation {
  public:
    FailingAllocation();
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Allocations refused on this thread since construction.
    std::uint64_t refused() const;

  private:
    std::uint64_t start_;
};

}  // namespace brenvallis::gpu::testing
