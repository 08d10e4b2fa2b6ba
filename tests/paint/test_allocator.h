// The paint tests' replacement of the global allocation functions: it counts
// the allocations made on the calling thread while an AllocationCounter
// lives, and fails nothrow allocations while a FailNothrowAllocation lives.
// Every other allocation goes to malloc unchanged.
#pragma once

#include <cstdint>

namespace brenvallis::testing {

class AllocationCounter {
  public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations on this thread since construction.
    std::uint64_t count() const;

  private:
    std::uint64_t start_;
    bool wasCounting_;
};

class FailNothrowAllocation {
  public:
    FailNothrowAllocation();
    ~FailNothrowAllocation();
    FailNothrowAllocation(const FailNothrowAllocation&) = delete;
    FailNothrowAllocation& operator=(const FailNothrowAllocation&) = delete;
};

}  // namespace brenvallis::testing
