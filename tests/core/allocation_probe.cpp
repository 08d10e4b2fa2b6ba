#include "allocation_probe.h"

#include <cstdlib>
#include <new>

// The test program's operator new: malloc, counted and refused as the
// thread's probe says. The over-aligned forms are left to the library.

namespace {

thread_local bool t_active = false;
thread_local std::uint64_t t_count = 0;
thread_local std::uint64_t t_failAt = 0;  // 0: never

void* allocate(std::size_t size) {
    if (t_active) {
        ++t_count;
        if (t_failAt != 0 && t_count >= t_failAt) {
            throw std::bad_alloc();
        }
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

AllocationProbe::AllocationProbe(std::uint64_t failFrom) noexcept
    : startCount_(t_count), previousFailAt_(t_failAt), previousActive_(t_active) {
    t_active = true;
    t_failAt = failFrom == 0 ? 0 : t_count + failFrom;
}

AllocationProbe::~AllocationProbe() {
    t_active = previousActive_;
    t_failAt = previousFailAt_;
}

std::uint64_t AllocationProbe::count() const noexcept {
    return t_count - startCount_;
}

}  // namespace brenvallis::testing
