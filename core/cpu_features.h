#pragma once

namespace brenvallis {

// Whether this build and the processor run code compiled for AVX2 (a
// function with target("avx2")); asked of the processor once. False where
// the build cannot ask (not x86-64 under GCC or Clang).
bool haveAvx2() noexcept;

}  // namespace brenvallis
