#include "failing_allocator.h"

#include <new>

#include "tests/replaced_operator_new.h"

namespace {

thread_local int t_failing = 0;
// A FailingAllocationsFrom: allocations of at least t_fromBytes bytes still
// to succeed before they fail, while t_from is set.
thread_local bool t_from = false;
thread_local std::size_t t_fromBytes = 0;
thread_local std::uint64_t t_fromSpared = 0;
// A FailingAllocation: allocations still to succeed before the one that
// fails, while t_one is set.
thread_local bool t_one = false;
thread_local std::uint64_t t_oneSpared = 0;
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
    if (t_from && size >= t_fromBytes) {
        if (t_fromSpared == 0) {
            ++t_refused;
            throw std::bad_alloc();
        }
        --t_fromSpared;
    }
    if (t_one) {
        if (t_oneSpared == 0) {
            t_one = false;
            ++t_refused;
            throw std::bad_alloc();
        }
        --t_oneSpared;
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

FailingAllocationsFrom::FailingAllocationsFrom(std::uint64_t nth, std::size_t leastBytes) noexcept
    : refusedBefore_(t_refused) {
    t_from = true;
    t_fromBytes = leastBytes;
    t_fromSpared = nth > 0 ? nth - 1 : 0;
}

FailingAllocationsFrom::~FailingAllocationsFrom() {
    t_from = false;
}

std::uint64_t FailingAllocationsFrom::refused() const noexcept {
    return t_refused - refusedBefore_;
}

FailingAllocation::FailingAllocation(std::uint64_t nth) noexcept : refusedBefore_(t_refused) {
    t_one = true;
    t_oneSpared = nth > 0 ? nth - 1 : 0;
}

FailingAllocation::~FailingAllocation() {
    t_one = false;
}

bool FailingAllocation::refused() const noexcept {
    return t_refused != refusedBefore_;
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
