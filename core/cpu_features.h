#pragma once

namespace brenvallis {

// The instruction sets that code compiled with target attributes may use.
// The processor's are asked of it once; a copy can be narrowed, never
// widened, so code that is handed one runs only what the processor has. A
// default-constructed value allows none (the portable code alone). None are
// reported where the build cannot ask (not x86-64 under GCC or Clang).
class CpuFeatures {
  public:
    CpuFeatures() noexcept = default;

    // This processor's, asked once.
    static CpuFeatures processor() noexcept;

    // AVX2 (a function with target("avx2")).
    bool avx2() const noexcept { return avx2_; }
    // AVX-512 F, BW, DQ, VL and VBMI together, with AVX2.
    bool avx512() const noexcept { return avx512_; }

    // The same without the 512-bit instructions.
    CpuFeatures withoutAvx512() const noexcept {
        CpuFeatures narrower = *this;
        narrower.avx512_ = false;
        return narrower;
    }

  private:
    bool avx2_ = false;
    bool avx512_ = false;
};

// Whether this build and the processor run code compiled for AVX2:
// CpuFeatures::processor().avx2().
bool haveAvx2() noexcept;

}  // namespace brenvallis
