#pragma once

#include <cstddef>
#include <cstdint>

namespace brenvallis::testing {

namespace detail {

// Allocations of at least leastBytes bytes, `spared` more of them, succeed
// and then fail: every one after, or with once the next one alone.
struct Refusal {
    bool active = false;
    bool once = false;
    bool pluginOnly = false;  // only allocations the plug-in's code makes count
    std::size_t leastBytes = 0;
    std::uint64_t spared = 0;
};

}  // namespace detail

// While one lives, allocations through operator new on the thread that made
// it are refused as it was told; other threads allocate as usual. A scope
// made while another lives stands in for it until it ends.
class RefusalScope {
  public:
    RefusalScope(const RefusalScope&) = delete;
    RefusalScope& operator=(const RefusalScope&) = delete;

    // Allocations refused on this thread while this scope lived.
    std::uint64_t refused() const noexcept;

  protected:
    RefusalScope(std::uint64_t nth, std::size_t leastBytes, bool once,
                 bool pluginOnly = false) noexcept;
    ~RefusalScope();

  private:
    detail::Refusal previous_;
    std::uint64_t refusedBefore_;
};

// Every allocation fails with std::bad_alloc, as when memory has run out:
// the paths a host reaches then (a lease returned after a failed render, a
// global setdown) must not need any.
class FailingAllocations : public RefusalScope {
  public:
    FailingAllocations() noexcept : RefusalScope(1, 0, false) {}
};

// The allocations of at least `leastBytes` bytes succeed `nth` - 1 times and
// then fail, every one of them, as when memory runs out part way through a
// call (0 bytes counts every allocation; a mask-sized least finds the
// buffers of a large mask while small ones still succeed).
class FailingAllocationsFrom : public RefusalScope {
  public:
    explicit FailingAllocationsFrom(std::uint64_t nth, std::size_t leastBytes = 0) noexcept
        : RefusalScope(nth, leastBytes, false) {}
};

// The `nth` allocation fails and every other succeeds: a path that can do
// without one block must go on without it.
class FailingAllocation : public RefusalScope {
  public:
    explicit FailingAllocation(std::uint64_t nth) noexcept : RefusalScope(nth, 0, true) {}

    // Whether the nth allocation came and was refused.
    bool refused() const noexcept { return RefusalScope::refused() != 0; }
};

// The `nth` allocation the plug-in's code makes on this thread fails, and
// every other succeeds: the simulated host's own, in its callbacks and
// around the commands it sends, neither count nor fail (simhost/host/call_side.h),
// so a scope may span a whole host step of a test.
class FailingPluginAllocation : public RefusalScope {
  public:
    explicit FailingPluginAllocation(std::uint64_t nth) noexcept
        : RefusalScope(nth, 0, true, true) {}

    bool refused() const noexcept { return RefusalScope::refused() != 0; }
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
