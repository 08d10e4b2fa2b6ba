/*
 * Replaces the global operator new and delete of the test program with forms built on malloc and
 * free. Throwing and nothrow news meet in allocate, which raises a running total for the thread
 * while counting is on. The total is not reset, so an AllocationCounter reads its share as a
 * difference from the total at its construction.
 */
#include "test_allocator.h"

#include <cstdlib>
#include <new>

namespace brenvallis::testing {
namespace {

thread_local bool counting = false;
thread_local std::uint64_t allocations = 0;
thread_local bool failNothrow = false;

// malloc(0) may return null, which operator new would take for failure, so a zero size asks for
// one byte.
void* allocate(std::size_t size) noexcept {
    if (counting) {
        ++allocations;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

// A forced failure returns before allocate, so it is not counted.
void* allocateNothrow(std::size_t size) noexcept {
    return failNothrow ? nullptr : allocate(size);
}

}  // namespace

// Counters can nest: the destructor restores the earlier flag, so an outer counter keeps counting
// and its count includes the inner one's allocations.
AllocationCounter::AllocationCounter() : start_(allocations), wasCounting_(counting) {
    counting = true;
}

AllocationCounter::~AllocationCounter() {
    counting = wasCounting_;
}

std::uint64_t AllocationCounter::count() const {
    return allocations - start_;
}

FailNothrowAllocation::FailNothrowAllocation() {
    failNothrow = true;
}

FailNothrowAllocation::~FailNothrowAllocation() {
    failNothrow = false;
}

}  // namespace brenvallis::testing

void* operator new(std::size_t size) {
    return brenvallis::testing::allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return brenvallis::testing::allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return brenvallis::testing::allocateNothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return brenvallis::testing::allocateNothrow(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
