// The replaceable allocation functions of a test program, defined in terms
// of one allocation rule the program gives: include this header in exactly
// one source file of the program, after defining
//   void* brenvallis::testing::allocateForTest(std::size_t size);
// which returns memory or throws std::bad_alloc. The nothrow forms return
// null where it throws; memory is released with std::free. The over-aligned
// forms are left to the library.
#pragma once

#include <cstdlib>
#include <new>

namespace brenvallis::testing {

void* allocateForTest(std::size_t size);

// malloc, with the new handler's retries, as the library's own operator new.
inline void* mallocOrThrow(std::size_t size) {
    for (;;) {
        if (void* p = std::malloc(size == 0 ? 1 : size)) {
            return p;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

inline void* allocateForTestOrNull(std::size_t size) noexcept {
    try {
        return allocateForTest(size);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace brenvallis::testing

void* operator new(std::size_t size) {
    return brenvallis::testing::allocateForTest(size);
}
void* operator new[](std::size_t size) {
    return brenvallis::testing::allocateForTest(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return brenvallis::testing::allocateForTestOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return brenvallis::testing::allocateForTestOrNull(size);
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
