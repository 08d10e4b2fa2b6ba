#include "core/point_checks.h"

#include "core/cpu_features.h"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define BV_SCREEN_AVX2 1
#include <immintrin.h>
#endif

namespace brenvallis {

namespace {

#if defined(BV_SCREEN_AVX2)

// Eight words of points at byte `at` of `in`, as screenPoints tests them:
// flagged lanes all ones. With Copy, the words are stored at the same byte
// of `out` as well (without Copy, `out` may be null).
template <bool Copy>
__attribute__((target("avx2"))) inline __m256i flaggedWords(const unsigned char* in,
                                                            unsigned char* out, std::size_t at,
                                                            __m256i keep, __m256i limit) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
    if constexpr (Copy) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), raw);
    }
    const __m256i flip = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    return _mm256_cmpgt_epi32(_mm256_xor_si256(_mm256_and_si256(raw, keep), flip), limit);
}

// The 24 words of the eight points at byte `at` of `in` as three vectors,
// in which x, y and pressure take the same lanes every eight points:
// flagged lanes all ones.
template <bool Copy>
__attribute__((target("avx2"))) inline __m256i flaggedEight(const unsigned char* in,
                                                            unsigned char* out, std::size_t at) {
    constexpr int kXY = 0x7fffffff;
    constexpr int kP = -1;
    constexpr int kFlip = static_cast<int>(0x80000000u);
    constexpr int kXYLimit = 0x7f7fffff ^ kFlip;
    constexpr int kPLimit = static_cast<int>(point_bits::kOne) ^ kFlip;
    // Words 0..23: x y p x y p x y | p x y p x y p x | y p x y p x y p.
    const __m256i first =
        flaggedWords<Copy>(in, out, at, _mm256_setr_epi32(kXY, kXY, kP, kXY, kXY, kP, kXY, kXY),
                           _mm256_setr_epi32(kXYLimit, kXYLimit, kPLimit, kXYLimit, kXYLimit,
                                             kPLimit, kXYLimit, kXYLimit));
    const __m256i second =
        flaggedWords<Copy>(in, out, at + 32, _mm256_setr_epi32(kP, kXY, kXY, kP, kXY, kXY, kP, kXY),
                           _mm256_setr_epi32(kPLimit, kXYLimit, kXYLimit, kPLimit, kXYLimit,
                                             kXYLimit, kPLimit, kXYLimit));
    const __m256i third =
        flaggedWords<Copy>(in, out, at + 64, _mm256_setr_epi32(kXY, kP, kXY, kXY, kP, kXY, kXY, kP),
                           _mm256_setr_epi32(kXYLimit, kPLimit, kXYLimit, kXYLimit, kPLimit,
                                             kXYLimit, kXYLimit, kPLimit));
    return _mm256_or_si256(_mm256_or_si256(first, second), third);
}

// screenPoints eight points at a time, the last eight again where n is not
// a multiple of eight; with Copy, copying them to `to` in the same pass.
// n >= 8.
template <bool Copy>
__attribute__((target("avx2"))) bool screenPointsAvx2(const void* from, void* to,
                                                      std::size_t n) noexcept {
    const auto* in = static_cast<const unsigned char*>(from);
    auto* out = static_cast<unsigned char*>(to);
    __m256i acc = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        acc = _mm256_or_si256(acc, flaggedEight<Copy>(in, out, 12 * i));
    }
    if (i != n) {
        acc = _mm256_or_si256(acc, flaggedEight<Copy>(in, out, 12 * (n - 8)));
    }
    return _mm256_testz_si256(acc, acc) == 0;
}

#endif

}  // namespace

bool screenManyPoints(const void* stored, std::size_t n) noexcept {
#if defined(BV_SCREEN_AVX2)
    if (n >= 8 && haveAvx2()) {
        return screenPointsAvx2<false>(stored, nullptr, n);
    }
#endif
    return screenPoints(stored, n);
}

bool copyAndScreenManyPoints(void* to, const void* stored, std::size_t n) noexcept {
#if defined(BV_SCREEN_AVX2)
    if (n >= 8 && haveAvx2()) {
        return screenPointsAvx2<true>(stored, to, n);
    }
#endif
    return copyAndScreenPoints(to, stored, n);
}

}  // namespace brenvallis
