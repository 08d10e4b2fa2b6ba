#include "failing_allocator.h"

#include <new>

#include "tests/replaced_operator_new.h"

namespace {

thread_local int t_failing = 0;
thread_local std::uint64_t t_refused = 0;

}  // namespace

namespace brenvallis::testing {

// malloc, unless this thread is refusing allocations.
void* allocateForTest(std::size_t size) {
    if (t_failing > 0) {
        ++t_refused;
        throw std::bad_alloc();
    }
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

}  // namespace brenvallis::testing
