/*
 * Replaces the global operator new and delete with versions that a per-thread flag can make fail.
 * The forms of new defined here go through allocate or allocateAligned, which count a refusal and
 * return null while the flag is set; the throwing forms turn that null into std::bad_alloc. The
 * deletes ignore the flag, so older memory can still be released while allocations fail.
 */
#include "failing_allocator.h"

#include <cstdlib>
#include <new>

namespace brenvallis::gpu::testing {
namespace {

// A flag, not a depth: guards on one thread must not nest, as the inner destructor would end the
// failing for the outer one too.
thread_local bool failing = false;
thread_local std::uint64_t refusals = 0;

void* allocate(std::size_t size) noexcept {
    if (failing) {
        ++refusals;
        return nullptr;
    }
    // malloc(0) may return null, which callers here would take for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void* allocateAligned(std::size_t size, std::size_t alignment) noexcept {
    if (failing) {
        ++refusals;
        return nullptr;
    }
    // Rounds up to a multiple of the alignment, as aligned_alloc may require: 20 bytes at 16 give
    // (20 + 15) / 16 * 16 = 32. A size of 0 stays 0, so one alignment unit is requested instead.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
#if defined(_WIN32)
    return _aligned_malloc(rounded == 0 ? alignment : rounded, alignment);
#else
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
#endif
}

// Memory from _aligned_malloc must go back through _aligned_free, not free.
void releaseAligned(void* p) noexcept {
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

}  // namespace

FailingAllocation::FailingAllocation() : start_(refusals) {
    failing = true;
}

FailingAllocation::~FailingAllocation() {
    failing = false;
}

// The counter is thread-local, so call this on the thread that built the guard.
std::uint64_t FailingAllocation::refused() const {
    return refusals - start_;
}

}  // namespace brenvallis::gpu::testing

void* operator new(std::size_t size) {
    return brenvallis::gpu::testing::allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return brenvallis::gpu::testing::allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return brenvallis::gpu::testing::allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return brenvallis::gpu::testing::allocate(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    void* p = brenvallis::gpu::testing::allocateAligned(size, static_cast<std::size_t>(a));
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return brenvallis::gpu::testing::allocateAligned(size, static_cast<std::size_t>(a));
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
void operator delete(void* p, std::align_val_t) noexcept {
    brenvallis::gpu::testing::releaseAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    brenvallis::gpu::testing::releaseAligned(p);
}
