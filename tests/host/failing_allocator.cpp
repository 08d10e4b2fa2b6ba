/*
 * Keeps a thread's refusal rule and its running totals in thread-local variables, which
 * allocateForTest consults on each call. A RefusalScope puts its own rule in force and restores
 * the earlier one when it ends, so nested scopes must end in reverse order. Counts are read as
 * differences from the totals saved at construction.
 */
#include "failing_allocator.h"

#include <new>

#include "simhost/host/call_side.h"
#include "tests/replaced_operator_new.h"

namespace {

using brenvallis::testing::detail::Refusal;

thread_local Refusal t_refusal;  // the refusal in force on this thread
thread_local std::uint64_t t_refused = 0;
thread_local std::uint64_t t_allocations = 0;
thread_local std::uint64_t t_bytes = 0;

}  // namespace

namespace brenvallis::testing {

// malloc, unless this thread is refusing allocations.
void* allocateForTest(std::size_t size) {
    Refusal& r = t_refusal;
    if (r.active && size >= r.leastBytes &&
        (!r.pluginOnly || brenvallis::simhost::CallSide::pluginRuns())) {
        // With nth = 3, spared starts at 2: two matching requests pass and the third throws.
        if (r.spared == 0) {
            // Updated before the throw, which leaves the function.
            r.active = !r.once;
            ++t_refused;
            throw std::bad_alloc();
        }
        --r.spared;
    }
    ++t_allocations;
    t_bytes += size;
    return mallocOrThrow(size);
}

RefusalScope::RefusalScope(std::uint64_t nth, std::size_t leastBytes, bool once,
                           bool pluginOnly) noexcept
    : previous_(t_refusal), refusedBefore_(t_refused) {
    t_refusal = Refusal{true, once, pluginOnly, leastBytes, nth > 0 ? nth - 1 : 0};
}

RefusalScope::~RefusalScope() {
    t_refusal = previous_;
}

std::uint64_t RefusalScope::refused() const noexcept {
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
