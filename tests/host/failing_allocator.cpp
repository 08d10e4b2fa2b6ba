#include "failing_allocator.h"

#include <cstdlib>
#include <new>

// The test program's operator new: malloc, unless this thread is refusing
// allocations. The over-aligned forms are left to the library.

namespace {

thread_local int t_failing = 0;
thread_local std::uint64_t t_refused = 0;

void* allocate(std::size_t size) {
    if (t_failing > 0) {
        ++t_refused;
        throw std::bad_alloc();
    }
    for (;;) {
        if (void* p = std::malloc(size == 0 ? 1 : size))
            return p;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* allocateOrNull(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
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

namespace brenvallis::testing {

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
