#pragma once

#include <cstdint>

namespace brenvallis::testing {

// While one lives, operator new on the thread that made it counts its
// allocations and, when asked, refuses the nth and every later one with
// std::bad_alloc, as when memory has run out part of the way through.
// Other threads allocate as usual.
class AllocationProbe {
  public:
    // failFrom 0: count only; n: the nth allocation (from 1) and later fail.
    explicit AllocationProbe(std::uint64_t failFrom = 0) noexcept;
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    // Allocations asked for on this thread while this probe lived, refused
    // ones included.
    std::uint64_t count() const noexcept;

  private:
    std::uint64_t startCount_;
    std::uint64_t previousFailAt_;
    bool previousActive_;
};

}  // namespace brenvallis::testing
