#pragma once

#include <cstddef>
#include <cstdint>

namespace brenvallis::testing {

// While one lives, every allocation through operator new on the thread that
// made it fails with std::bad_alloc, as when memory has run out: the paths a
// host reaches then (a lease returned after a failed render, a global
// setdown) must not need any. Other threads allocate as usual.
class FailingAllocations {
  public:
    FailingAllocations() noexcept;
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // Allocations refused on this thread while this object lived.
    std::uint64_t refused() const noexcept;

  private:
    std::uint64_t refusedBefore_;
};

// While one lives, the allocations through operator new on the thread that
// made it of at least `leastBytes` bytes succeed `nth` - 1 times and then
// fail, every one of them, as when memory runs out part way through a call
// (0 bytes counts every allocation; a mask-sized least finds the buffers of
// a large mask while small ones still succeed). Other threads allocate as
// usual.
class FailingAllocationsFrom {
  public:
    explicit FailingAllocationsFrom(std::uint64_t nth, std::size_t leastBytes = 0) noexcept;
    ~FailingAllocationsFrom();
    FailingAllocationsFrom(const FailingAllocationsFrom&) = delete;
    FailingAllocationsFrom& operator=(const FailingAllocationsFrom&) = delete;

    // Allocations refused on this thread while this object lived.
    std::uint64_t refused() const noexcept;

  private:
    std::uint64_t refusedBefore_;
};

// While one lives, the `nth` allocation through operator new on the thread
// that made it fails and every other succeeds: a path that can do without
// one block must go on without it.
class FailingAllocation {
  public:
    explicit FailingAllocation(std::uint64_t nth) noexcept;
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether the nth allocation came and was refused.
    bool refused() const noexcept;

  private:
    std::uint64_t refusedBefore_;
};

// Allocations through operator new on the thread that made it, and their
// bytes, while one lives: a decode of a large mask shows up in its bytes
// whichever path it takes.
class CountedAllocations {
  public:
    CountedAllocations() noexcept;
    CountedAllocations(const CountedAllocations&) = delete;
    CountedAllocations& operator=(const CountedAllocations&) = delete;

    std::uint64_t count() const noexcept;
    std::uint64_t bytes() const noexcept;

  private:
    std::uint64_t countBefore_;
    std::uint64_t bytesBefore_;
};

}  // namespace brenvallis::testing
