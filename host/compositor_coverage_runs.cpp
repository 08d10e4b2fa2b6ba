// The Preserve paths' vector runs: the premultiplied path multiplies all
// four channels by the coverage, the straight path the alpha alone.

#include "host/compositor_lanes.h"

#if defined(BV_COMPOSITOR_X86)

namespace brenvallis::ae::lanes {
namespace {

// Coverage clamped to 0..1, a NaN taken as 0 (max returns its second operand
// when the first is NaN).
__attribute__((target("avx2"))) inline __m256 clampCoverage(__m256 pb) {
    return _mm256_max_ps(_mm256_min_ps(_mm256_set1_ps(1.0f), pb), _mm256_setzero_ps());
}
__attribute__((target("avx2"))) inline __m256d clampCoverage(__m256d pb) {
    return _mm256_max_pd(_mm256_min_pd(_mm256_set1_pd(1.0), pb), _mm256_setzero_pd());
}

// 8-bit channel x coverage + 0.5, truncated, in exact integer arithmetic on
// 16-bit lanes. With the coverage p = M / 2^s (M its 24-bit significand,
// s = 150 - its biased exponent, s >= 23 for p <= 1) split as
// M = Mh * 2^16 + Ml, X = c * Mh + (c * Ml >> 16) fits 16 bits and
// floor(c * p + 0.5) = ((X >> (s - 17)) + 1) >> 1, the shift done as the high
// half of X * 2^(33 - s) (0 once s > 33, where c * p < 0.5). Double precision
// gives the same value: c * p + 0.5 is exact there whenever it can reach 1.
struct Coverage8 {
    __m256i high;   // Mh in both 16-bit halves of each pixel's 32-bit lane
    __m256i low;    // Ml likewise
    __m256i shift;  // 2^(33 - s) likewise, or 0
};

__attribute__((target("avx2"))) inline Coverage8 coverage8(__m256 pb) {
    const __m256i bits = _mm256_castps_si256(clampCoverage(pb));
    // Byte shuffles put each 16-bit value into both halves of its lane.
    const __m256i lowHalves =
        _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13,  //
                         0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
    const __m256i thirdBytes =
        _mm256_setr_epi8(2, -1, 2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1,  //
                         2, -1, 2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1);
    const __m256i high = _mm256_or_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(bits, thirdBytes), _mm256_set1_epi16(0x7F)),
        _mm256_set1_epi16(0x80));
    const __m256i low = _mm256_shuffle_epi8(bits, lowHalves);
    // 2^(exponent - 117); a negative count shifts everything out.
    const __m256i shift =
        _mm256_sllv_epi32(_mm256_set1_epi32(1),
                          _mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(117)));
    return Coverage8{high, low, _mm256_shuffle_epi8(shift, lowHalves)};
}

// Two channels of each of eight pixels, one per 16-bit lane (values 0..255).
__attribute__((target("avx2"))) inline __m256i cover8(__m256i channels, const Coverage8& p) {
    const __m256i x =
        _mm256_add_epi16(_mm256_mullo_epi16(channels, p.high), _mm256_mulhi_epu16(channels, p.low));
    const __m256i q = _mm256_mulhi_epu16(x, p.shift);
    return _mm256_srli_epi16(_mm256_add_epi16(q, _mm256_set1_epi16(1)), 1);
}

// Eight pixels of the premultiplied path.
__attribute__((target("avx2"))) inline __m256i premultipliedStep8(const std::uint8_t* s,
                                                                  const float* cov) {
    const __m256i evenBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    // Painted masks are mostly untouched or fully erased: whole runs of 1 or 0
    // need no arithmetic (the product rule copies or clears them).
    const __m256 pb = _mm256_loadu_ps(cov);
    if (onesMask(pb) == 0xFF) {
        return px;
    }
    if (zerosMask(pb) == 0xFF) {
        return _mm256_setzero_si256();
    }
    const Coverage8 p = coverage8(pb);
    const __m256i alphaGreen = cover8(_mm256_and_si256(px, evenBytes), p);
    const __m256i redBlue = cover8(_mm256_and_si256(_mm256_srli_epi16(px, 8), evenBytes), p);
    return _mm256_or_si256(alphaGreen, _mm256_slli_epi16(redBlue, 8));
}

// Eight pixels of the straight path.
__attribute__((target("avx2"))) inline __m256i alphaStep8(const std::uint8_t* s, const float* cov) {
    const __m256i alphaByte = _mm256_set1_epi32(0xFF);
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256 pb = _mm256_loadu_ps(cov);
    if (onesMask(pb) == 0xFF) {
        return px;
    }
    const __m256i alpha = cover8(_mm256_and_si256(px, alphaByte), coverage8(pb));
    return _mm256_or_si256(_mm256_andnot_si256(alphaByte, px), alpha);
}

// Sixteen pixels a step: one 64-byte line of output, which with `Stream`
// (the output then starts on a line) bypasses the caches.
template <bool Stream, bool Straight>
__attribute__((target("avx2"))) std::int64_t cover8Run(const std::uint8_t* s, const float* cov,
                                                       std::uint8_t* o, std::int64_t n) {
    std::int64_t j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m256i r0 =
            Straight ? alphaStep8(s + 4 * j, cov + j) : premultipliedStep8(s + 4 * j, cov + j);
        const __m256i r1 = Straight ? alphaStep8(s + 4 * j + 32, cov + j + 8)
                                    : premultipliedStep8(s + 4 * j + 32, cov + j + 8);
        store256<Stream>(o + 4 * j, r0);
        store256<Stream>(o + 4 * j + 32, r1);
    }
    return j;
}

// 16-bit: channel x coverage + 0.5 in double, truncated (the product needs up
// to 40 bits, more than the integer lanes hold).
__attribute__((target("avx2"))) inline __m128i cover16(__m256d channels, __m256d coverage) {
    return _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(channels, coverage), _mm256_set1_pd(0.5)));
}

__attribute__((target("avx2"))) std::int64_t premultiplied16(const std::uint16_t* s,
                                                             const float* cov, std::uint16_t* o,
                                                             std::int64_t n) {
    std::int64_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m256d pb = clampCoverage(_mm256_cvtps_pd(_mm_loadu_ps(cov + j)));
        const __m128i p01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * j));
        const __m128i p23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * j + 8));
        const __m128i r0 =
            cover16(_mm256_cvtepi32_pd(_mm_cvtepu16_epi32(p01)), _mm256_permute4x64_pd(pb, 0x00));
        const __m128i r1 = cover16(_mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_srli_si128(p01, 8))),
                                   _mm256_permute4x64_pd(pb, 0x55));
        const __m128i r2 =
            cover16(_mm256_cvtepi32_pd(_mm_cvtepu16_epi32(p23)), _mm256_permute4x64_pd(pb, 0xAA));
        const __m128i r3 = cover16(_mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_srli_si128(p23, 8))),
                                   _mm256_permute4x64_pd(pb, 0xFF));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * j), _mm_packus_epi32(r0, r1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * j + 8), _mm_packus_epi32(r2, r3));
    }
    return j;
}

__attribute__((target("avx2"))) std::int64_t alpha16(const std::uint16_t* s, const float* cov,
                                                     std::uint16_t* o, std::int64_t n) {
    const __m128i alphaMask = _mm_set1_epi64x(0xFFFF);
    std::int64_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m128i p01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * j));
        const __m128i p23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * j + 8));
        // Alphas of the four pixels as 32-bit lanes.
        const __m128i a01 =
            _mm_shuffle_epi32(_mm_and_si128(p01, alphaMask), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i a23 =
            _mm_shuffle_epi32(_mm_and_si128(p23, alphaMask), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256d alphas = _mm256_cvtepi32_pd(_mm_unpacklo_epi64(a01, a23));
        const __m256d pb = clampCoverage(_mm256_cvtps_pd(_mm_loadu_ps(cov + j)));
        const __m128i r = cover16(alphas, pb);
        const __m128i r01 = _mm_and_si128(_mm_shuffle_epi32(r, _MM_SHUFFLE(1, 1, 0, 0)), alphaMask);
        const __m128i r23 = _mm_and_si128(_mm_shuffle_epi32(r, _MM_SHUFFLE(3, 3, 2, 2)), alphaMask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * j),
                         _mm_or_si128(_mm_andnot_si128(alphaMask, p01), r01));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * j + 8),
                         _mm_or_si128(_mm_andnot_si128(alphaMask, p23), r23));
    }
    return j;
}

// Float: a coverage of exactly 1 keeps the pixel's bits, any other
// multiplies in float. Two pixels per 256-bit step, each pixel's coverage
// spread over its four channels.
template <bool Stream, bool AlphaOnly>
__attribute__((target("avx2"))) std::int64_t coverFloat(const float* s, const float* cov, float* o,
                                                        std::int64_t n) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i spread[4] = {
        _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3),
        _mm256_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5), _mm256_setr_epi32(6, 6, 6, 6, 7, 7, 7, 7)};
    const __m256 alphaLanes = _mm256_castsi256_ps(_mm256_setr_epi32(-1, 0, 0, 0, -1, 0, 0, 0));
    std::int64_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m256 pbs = _mm256_loadu_ps(cov + j);
        if (onesMask(pbs) == 0xFF) {
            for (int k = 0; k < 4; ++k) {
                store256<Stream>(o + 4 * j + 8 * k, _mm256_loadu_ps(s + 4 * j + 8 * k));
            }
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            const __m256 b = _mm256_permutevar8x32_ps(pbs, spread[k]);
            const __m256 p = _mm256_loadu_ps(s + 4 * j + 8 * k);
            __m256 scale = _mm256_cmp_ps(b, one, _CMP_NEQ_UQ);
            if constexpr (AlphaOnly) {
                scale = _mm256_and_ps(scale, alphaLanes);
            }
            store256<Stream>(o + 4 * j + 8 * k, _mm256_blendv_ps(p, _mm256_mul_ps(p, b), scale));
        }
    }
    return j;
}

// Without AVX2: four pixels per step in SSE2.
inline __m128 select(__m128 mask, __m128 whenSet, __m128 otherwise) {
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

template <bool AlphaOnly>
std::int64_t coverFloatSse2(const float* s, const float* cov, float* o, std::int64_t n) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(0, 0, 0, -1));
    std::int64_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m128 pbs = _mm_loadu_ps(cov + j);
        const __m128 b[4] = {_mm_shuffle_ps(pbs, pbs, 0x00), _mm_shuffle_ps(pbs, pbs, 0x55),
                             _mm_shuffle_ps(pbs, pbs, 0xAA), _mm_shuffle_ps(pbs, pbs, 0xFF)};
        for (int k = 0; k < 4; ++k) {
            const __m128 p = _mm_loadu_ps(s + 4 * (j + k));
            __m128 scale = _mm_cmpneq_ps(b[k], one);
            if constexpr (AlphaOnly) {
                scale = _mm_and_ps(scale, alphaLane);
            }
            _mm_storeu_ps(o + 4 * (j + k), select(scale, _mm_mul_ps(p, b[k]), p));
        }
    }
    return j;
}

}  // namespace

std::int64_t premultiplied8Avx2(const std::uint8_t* source, const float* coverage,
                                std::uint8_t* out, std::int64_t count, bool stream) {
    return stream ? cover8Run<true, false>(source, coverage, out, count)
                  : cover8Run<false, false>(source, coverage, out, count);
}
std::int64_t alpha8Avx2(const std::uint8_t* source, const float* coverage, std::uint8_t* out,
                        std::int64_t count, bool stream) {
    return stream ? cover8Run<true, true>(source, coverage, out, count)
                  : cover8Run<false, true>(source, coverage, out, count);
}
std::int64_t premultiplied16Avx2(const std::uint16_t* source, const float* coverage,
                                 std::uint16_t* out, std::int64_t count) {
    return premultiplied16(source, coverage, out, count);
}
std::int64_t alpha16Avx2(const std::uint16_t* source, const float* coverage, std::uint16_t* out,
                         std::int64_t count) {
    return alpha16(source, coverage, out, count);
}
std::int64_t premultipliedFloatAvx2(const float* source, const float* coverage, float* out,
                                    std::int64_t count, bool stream) {
    return stream ? coverFloat<true, false>(source, coverage, out, count)
                  : coverFloat<false, false>(source, coverage, out, count);
}
std::int64_t alphaFloatAvx2(const float* source, const float* coverage, float* out,
                            std::int64_t count, bool stream) {
    return stream ? coverFloat<true, true>(source, coverage, out, count)
                  : coverFloat<false, true>(source, coverage, out, count);
}
std::int64_t premultipliedFloatSse2(const float* source, const float* coverage, float* out,
                                    std::int64_t count) {
    return coverFloatSse2<false>(source, coverage, out, count);
}
std::int64_t alphaFloatSse2(const float* source, const float* coverage, float* out,
                            std::int64_t count) {
    return coverFloatSse2<true>(source, coverage, out, count);
}

}  // namespace brenvallis::ae::lanes

#endif
