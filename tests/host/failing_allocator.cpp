#include "failing_allocator.h"

#include <new>

#include "tests/replaced_operator_new.h"

namespace {

thread_local int t_failing = 0;
thread_local std::uint64_t t_refused = 0;
thread_local std::uint64_t t_allocations = 0;
thread_local std::uint64_t t_bytes = 0;

}  // namespace

namespace brenvallis::testing {

// malloc, unless this thread is refusing allocations.
void* allocateForTest(std::size_t size) {
    if (t_failing > 0) {
        ++t_refused;
        throw std::bad_alloc();
    }
    ++t_allocations;
    t_bytes += size;
    return mallocOrThrow(size);
}

FailingAllocations::FailingAllocations() noexcept : refusedBefore_(t_refused) {
    ++t_failing;
}

FailingAllocations::~FailingAllocations() {
    --t_failing;
}

std::uint64_t FailingAllocations::refused() const noexcept {
    return t_refused - refusedBefore_;
}

CountedAllocations::CountedAllocations() noexcept
    : countBefore_(t_allocations), bytesBefore_(t_bytes) {}

std::uint64_t CountedAllocations::count() const noexcept {
    return t_allocations - countBefore_;
}

std::uint64_t CountedAllocations::bytes() const noexcept {
    return t_bytes - bytesBefore_;
}

}  // namespace brenvallis::testing
