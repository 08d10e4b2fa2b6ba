/*
 * Counts allocations made through `allocateForTest` while a probe is active on the thread, and can
 * make them fail from a chosen one on.
 */
#include "allocation_probe.h"

#include <new>

#include "tests/replaced_operator_new.h"

namespace {

thread_local bool t_active = false;
thread_local std::uint64_t t_count = 0;
thread_local std::uint64_t t_failAt = 0;  // 0: never

}  // namespace

namespace brenvallis::testing {

// malloc, counted and refused as the thread's probe says.
void* allocateForTest(std::size_t size) {
    if (t_active) {
        ++t_count;
        // Once the limit is reached, later allocations fail too.
        if (t_failAt != 0 && t_count >= t_failAt) {
            throw std::bad_alloc();
        }
    }
    return mallocOrThrow(size);
}

AllocationProbe::AllocationProbe(std::uint64_t failFrom) noexcept
    : startCount_(t_count), previousFailAt_(t_failAt), previousActive_(t_active) {
    t_active = true;
    // With 10 counted and `failFrom` 1 the limit is 11, so the very next allocation throws.
    t_failAt = failFrom == 0 ? 0 : t_count + failFrom;
}

// The count is not wound back, so an outer probe includes a nested one's allocations.
AllocationProbe::~AllocationProbe() {
    t_active = previousActive_;
    t_failAt = previousFailAt_;
}

std::uint64_t AllocationProbe::count() const noexcept {
    return t_count - startCount_;
}

}  // namespace brenvallis::testing
