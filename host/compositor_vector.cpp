#include "host/compositor_vector.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/cpu_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BV_COMPOSITOR_X86 1
// GCC reports the 512-bit intrinsics' own undefined operands (x = x) as
// possibly uninitialised where they are inlined.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace brenvallis::ae {

#if defined(BV_COMPOSITOR_X86)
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

template <bool Stream>
__attribute__((target("avx2"))) inline void store256(void* at, __m256i v) {
    if constexpr (Stream) {
        _mm256_stream_si256(static_cast<__m256i*>(at), v);
    } else {
        _mm256_storeu_si256(static_cast<__m256i*>(at), v);
    }
}

template <bool Stream>
__attribute__((target("avx2"))) inline void store256(float* at, __m256 v) {
    if constexpr (Stream) {
        _mm256_stream_ps(at, v);
    } else {
        _mm256_storeu_ps(at, v);
    }
}

// Bit mask of the eight coverages equal to 1 and of those equal to 0.
__attribute__((target("avx2"))) inline int onesMask(__m256 pb) {
    return _mm256_movemask_ps(_mm256_cmp_ps(pb, _mm256_set1_ps(1.0f), _CMP_EQ_OQ));
}
__attribute__((target("avx2"))) inline int zerosMask(__m256 pb) {
    return _mm256_movemask_ps(_mm256_cmp_ps(pb, _mm256_setzero_ps(), _CMP_EQ_OQ));
}

// Eight pixels of the premultiplied path.
__attribute__((target("avx2"))) inline __m256i premultipliedStep8(const std::uint8_t* s,
                                                                  const float* cov) {
    const __m256i evenBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    // Painted masks are mostly untouched or fully erased: whole runs of 1 or 0
    // need no arithmetic (the product rule copies or clears them).
    const __m256 pb = _mm256_loadu_ps(cov);
    if (onesMask(pb) == 0xFF)
        return px;
    if (zerosMask(pb) == 0xFF)
        return _mm256_setzero_si256();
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
    if (onesMask(pb) == 0xFF)
        return px;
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
            for (int k = 0; k < 4; ++k)
                store256<Stream>(o + 4 * j + 8 * k, _mm256_loadu_ps(s + 4 * j + 8 * k));
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            const __m256 b = _mm256_permutevar8x32_ps(pbs, spread[k]);
            const __m256 p = _mm256_loadu_ps(s + 4 * j + 8 * k);
            __m256 scale = _mm256_cmp_ps(b, one, _CMP_NEQ_UQ);
            if constexpr (AlphaOnly)
                scale = _mm256_and_ps(scale, alphaLanes);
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
            if constexpr (AlphaOnly)
                scale = _mm_and_ps(scale, alphaLane);
            _mm_storeu_ps(o + 4 * (j + k), select(scale, _mm_mul_ps(p, b[k]), p));
        }
    }
    return j;
}

// ---------------------------------------------------------------------------
// Editable incoming alpha

// Four 64-bit lane masks as four 32-bit lane masks, and back.
__attribute__((target("avx2"))) inline __m128i narrowMask(__m256d m) {
    const __m256i bits = _mm256_castpd_si256(m);
    return _mm_packs_epi32(_mm256_castsi256_si128(bits), _mm256_extracti128_si256(bits, 1));
}
__attribute__((target("avx2"))) inline __m256d widenMask(__m128i m) {
    return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(m));
}

// Four pixels, one channel a register of 32-bit lanes.
struct Quad {
    __m128i a, r, g, b;
};

struct Editable8 {
    using Channel = std::uint8_t;
    static constexpr double kMax = 255.0;
    static constexpr int kMaxChannel = 255;
    static constexpr int kChannelMask = 0xFF;

    // A 4 x 4 byte transpose: pixels to channels and back.
    __attribute__((target("avx2"))) static __m128i transpose(__m128i v) {
        return _mm_shuffle_epi8(
            v, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    }
    __attribute__((target("avx2"))) static Quad load(const Channel* s) {
        const __m128i q = transpose(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
        return Quad{_mm_cvtepu8_epi32(q), _mm_cvtepu8_epi32(_mm_srli_si128(q, 4)),
                    _mm_cvtepu8_epi32(_mm_srli_si128(q, 8)),
                    _mm_cvtepu8_epi32(_mm_srli_si128(q, 12))};
    }
    __attribute__((target("avx2"))) static void store(Channel* o, const Quad& q) {
        const __m128i bytes =
            _mm_packus_epi16(_mm_packus_epi32(q.a, q.r), _mm_packus_epi32(q.g, q.b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), transpose(bytes));
    }
    // c / 255 divided as the scalar rule divides it (a product with 1 / 255
    // differs in the last bit for some channel values).
    __attribute__((target("avx2"))) static __m256d unit(__m128i c) {
        return _mm256_div_pd(_mm256_cvtepi32_pd(c), _mm256_set1_pd(255.0));
    }
};

// 16-bit pixels copied or cleared eight at a time.
struct Editable16 {
    using Channel = std::uint16_t;
    static constexpr int kChannelMask = 0xFFFF;

    __attribute__((target("avx2"))) static void keepTransparent(const Channel* s, Channel* o) {
        for (int k = 0; k < 2; ++k) {
            const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * k));
            const __m256i clear = _mm256_cmpeq_epi64(
                _mm256_and_si256(px, _mm256_set1_epi64x(kChannelMask)), _mm256_setzero_si256());
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16 * k),
                                _mm256_and_si256(px, clear));
        }
    }
    __attribute__((target("avx2"))) static void copy8(const Channel* s, Channel* o) {
        for (int k = 0; k < 2; ++k)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16 * k),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * k)));
    }
};

// The colour factor of the general rule for four pixels: `as` the source
// alpha and `na` the new alpha, normalised; `same` where the new alpha equals
// the source's, `cleared` where it is 0.
template <bool InputStraight, bool OutputStraight, bool PreserveRgb>
__attribute__((target("avx2"))) inline __m256d colourFactor(__m256d as, __m256d na, __m256d same,
                                                            __m256d cleared) {
    const __m256d one = _mm256_set1_pd(1.0);
    // Premultiplied input divides by its alpha when that is above 0.
    const __m256d divisor =
        _mm256_blendv_pd(one, as, _mm256_cmp_pd(as, _mm256_setzero_pd(), _CMP_GT_OQ));
    const __m256d unpremultiply =
        InputStraight || (!OutputStraight && !PreserveRgb) ? one : _mm256_div_pd(one, divisor);
    if constexpr (OutputStraight) {
        return unpremultiply;
    } else {
        __m256d toNewAlpha;
        if constexpr (InputStraight) {
            toNewAlpha = na;
        } else {
            toNewAlpha = _mm256_blendv_pd(_mm256_div_pd(na, divisor), one, same);
        }
        if constexpr (PreserveRgb)
            return _mm256_blendv_pd(toNewAlpha, unpremultiply, cleared);
        return toNewAlpha;
    }
}

// An integer channel times the factor, clamped to 0..max, plus 0.5, truncated.
__attribute__((target("avx2"))) inline __m128i scaleChannel(__m128i c, __m256d factor, double max) {
    __m256d x = _mm256_mul_pd(_mm256_cvtepi32_pd(c), factor);
    x = _mm256_max_pd(_mm256_min_pd(x, _mm256_set1_pd(max)), _mm256_setzero_pd());
    return _mm256_cvttpd_epi32(_mm256_add_pd(x, _mm256_set1_pd(0.5)));
}

// A float channel times the factor in double, or kept where the factor is 1.
__attribute__((target("avx2"))) inline __m128 scaleChannel(__m128 c, __m256d factor, __m128 keep) {
    return _mm_blendv_ps(_mm256_cvtpd_ps(_mm256_mul_pd(factor, _mm256_cvtps_pd(c))), c, keep);
}

// Four pixels of an integer depth by the general rule inside the rectangle.
template <class D, bool InputStraight, bool OutputStraight, bool PreserveRgb>
__attribute__((target("avx2"))) inline void editableQuad(const typename D::Channel* s,
                                                         const float* pa, const float* pb,
                                                         typename D::Channel* o) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    const Quad in = D::load(s);
    const __m256d as = D::unit(in.a);
    const __m256d a = _mm256_cvtps_pd(_mm_loadu_ps(pa));
    const __m256d b = _mm256_cvtps_pd(_mm_loadu_ps(pb));
    // Equal planes give plane A itself (the product is NaN for infinite ones).
    const __m256d v = _mm256_blendv_pd(_mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(b, a), as)), a,
                                       _mm256_cmp_pd(a, b, _CMP_EQ_OQ));
    // v as a channel: above 1 the maximum, below 0 zero, else v x max + 0.5
    // truncated (as the channel type keeps it).
    __m128i alpha = _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(v, _mm256_set1_pd(D::kMax)), _mm256_set1_pd(0.5)));
    alpha = _mm_and_si128(alpha, _mm_set1_epi32(D::kChannelMask));
    alpha = _mm_blendv_epi8(alpha, _mm_set1_epi32(D::kMaxChannel),
                            narrowMask(_mm256_cmp_pd(v, one, _CMP_GT_OQ)));
    alpha = _mm_andnot_si128(narrowMask(_mm256_cmp_pd(v, zero, _CMP_LT_OQ)), alpha);
    const __m256d untouched =
        _mm256_and_pd(_mm256_cmp_pd(a, zero, _CMP_EQ_OQ), _mm256_cmp_pd(b, one, _CMP_EQ_OQ));
    alpha = _mm_blendv_epi8(alpha, in.a, narrowMask(untouched));

    const __m256d factor = colourFactor<InputStraight, OutputStraight, PreserveRgb>(
        as, D::unit(alpha), widenMask(_mm_cmpeq_epi32(alpha, in.a)),
        widenMask(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())));
    D::store(o, Quad{alpha, scaleChannel(in.r, factor, D::kMax),
                     scaleChannel(in.g, factor, D::kMax), scaleChannel(in.b, factor, D::kMax)});
}

// Float: the new alpha is kept in float, colour factors of exactly 1 keep
// the channel's bits, and nothing is clamped but the alpha.
template <bool InputStraight, bool OutputStraight, bool PreserveRgb>
__attribute__((target("avx2"))) inline void editableQuadFloat(const float* s, const float* pa,
                                                              const float* pb, float* o) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    __m128 alphaIn = _mm_loadu_ps(s), red = _mm_loadu_ps(s + 4), green = _mm_loadu_ps(s + 8),
           blue = _mm_loadu_ps(s + 12);
    _MM_TRANSPOSE4_PS(alphaIn, red, green, blue);
    const __m256d as = _mm256_cvtps_pd(alphaIn);
    const __m256d a = _mm256_cvtps_pd(_mm_loadu_ps(pa));
    const __m256d b = _mm256_cvtps_pd(_mm_loadu_ps(pb));
    __m256d v = _mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(b, a), as));
    // Equal planes give plane A itself, whatever the source alpha.
    v = _mm256_blendv_pd(v, a, _mm256_cmp_pd(a, b, _CMP_EQ_OQ));
    __m128 alpha = _mm256_cvtpd_ps(v);
    alpha = _mm_blendv_ps(alpha, _mm_set1_ps(1.0f),
                          _mm_castsi128_ps(narrowMask(_mm256_cmp_pd(v, one, _CMP_GT_OQ))));
    alpha = _mm_blendv_ps(alpha, _mm_setzero_ps(),
                          _mm_castsi128_ps(narrowMask(_mm256_cmp_pd(v, zero, _CMP_LT_OQ))));
    const __m256d untouched =
        _mm256_and_pd(_mm256_cmp_pd(a, zero, _CMP_EQ_OQ), _mm256_cmp_pd(b, one, _CMP_EQ_OQ));
    alpha = _mm_blendv_ps(alpha, alphaIn, _mm_castsi128_ps(narrowMask(untouched)));

    const __m256d factor = colourFactor<InputStraight, OutputStraight, PreserveRgb>(
        as, _mm256_cvtps_pd(alpha), widenMask(_mm_castps_si128(_mm_cmpeq_ps(alpha, alphaIn))),
        widenMask(_mm_castps_si128(_mm_cmpeq_ps(alpha, _mm_setzero_ps()))));
    const __m128 keep = _mm_castsi128_ps(narrowMask(_mm256_cmp_pd(factor, one, _CMP_EQ_OQ)));
    red = scaleChannel(red, factor, keep);
    green = scaleChannel(green, factor, keep);
    blue = scaleChannel(blue, factor, keep);
    _MM_TRANSPOSE4_PS(alpha, red, green, blue);
    _mm_storeu_ps(o, alpha);
    _mm_storeu_ps(o + 4, red);
    _mm_storeu_ps(o + 8, green);
    _mm_storeu_ps(o + 12, blue);
}

template <bool InputStraight, bool OutputStraight, bool PreserveRgb>
__attribute__((target("avx2"))) std::int64_t editableRunFloat(const float* s, const float* pa,
                                                              const float* pb, float* o,
                                                              std::int64_t n) {
    std::int64_t j = 0;
    for (; j + 8 <= n; j += 8) {
        if constexpr (!InputStraight && !OutputStraight) {
            if ((zerosMask(_mm256_loadu_ps(pa + j)) & onesMask(_mm256_loadu_ps(pb + j))) == 0xFF) {
                // A NaN source alpha makes the rule's colour factor NaN: such a
                // step takes the arithmetic.
                __m256 px[4];
                __m256 unordered = _mm256_setzero_ps();
                for (int k = 0; k < 4; ++k) {
                    px[k] = _mm256_loadu_ps(s + 4 * j + 8 * k);
                    unordered = _mm256_or_ps(unordered, _mm256_cmp_ps(px[k], px[k], _CMP_UNORD_Q));
                }
                if ((_mm256_movemask_ps(unordered) & 0x11) == 0) {
                    for (int k = 0; k < 4; ++k)
                        _mm256_storeu_ps(o + 4 * j + 8 * k, px[k]);
                    continue;
                }
            }
        }
        editableQuadFloat<InputStraight, OutputStraight, PreserveRgb>(s + 4 * j, pa + j, pb + j,
                                                                      o + 4 * j);
        editableQuadFloat<InputStraight, OutputStraight, PreserveRgb>(s + 4 * j + 16, pa + j + 4,
                                                                      pb + j + 4, o + 4 * j + 16);
    }
    return j;
}

// ---------------------------------------------------------------------------
// 8-bit Editable in float lanes, eight pixels a step, with the double rule's
// bits.
//
// Alpha: the rule's v x 255 + 0.5 is W + 0.5 with W = 255 pa + (pb - pa) a,
// which the double rule computes to within 1e-12 and these float lanes to
// within 7.7e-5 while |pa| + |pb| <= 2: then |pb - pa| <= 2, whose rounding
// (2^-24) times a adds 255 x 2^-24, and (pb - pa) a, 255 pa, W (at most 255
// times the larger plane) and W + 0.5 all stay below 512 in size, where
// each of the four other roundings adds at most 2^-16. Where W + 0.5 is
// farther than 2^-13 from an integer both truncate alike; a step with any
// lane closer (or with larger planes, or NaN) is left to the double lanes
// (0.25 % of the soft steps of a painted mask, against 3 % at 2^-9). A step
// of untouched pixels (A = +0, B = 1) keeps the source alpha and one of
// erased pixels (both +0) has alpha 0, with no arithmetic.
//
// Straight colour is either kept or multiplied by the new alpha, whose rule
// is round-half-up of q = c x a' / 255. Since 255 is odd, q + 0.5 is never
// an integer and lies at least 1 / 510 from one, far more than the float
// product's error, so the truncation is the double rule's.
//
// Premultiplied colour is kept, cleared or scaled by the rule's factor F,
// and each of these is q = c x N / D rounded half up, with N the new alpha
// (255 where the colour is unpremultiplied) and D the source alpha (255
// where it is 0: the factor is then the new alpha alone, and an
// unpremultiplied colour is kept). Away from ties q + 0.5 lies at least
// 1 / (2D) >= 1 / 510 from an integer, and the float product x = c x fl(N / D)
// lies within 5e-5 of q (q <= 256; beyond, the result is 255 either way), so
// x + 0.5 + b and x + 0.5 - b, b = 2^-10, truncate to the rule's value. At an
// exact tie (q = k + 0.5, only for D even) the first gives k + 1 and the
// second k, and the double rule goes either way:
//
// With F = fl(fl(N / 255) / fl(D / 255)) = (N / D)(1 - e):
// - e <= 0: c F >= k + 0.5, so the product rounds to at least k + 0.5 and
//   adding 0.5 reaches k + 1: up.
// - e > 0: c F = (k + 0.5)(1 - e) lies below k + 0.5, and anything below
//   k + 0.5 plus 0.5 stays below k + 1, so the tie rounds up only when c F
//   rounds back onto k + 0.5. For k >= 1 that is when (k + 0.5) e is at most
//   half the spacing of doubles there, 2^(p - 53) for k + 0.5 in
//   [2^p, 2^(p + 1)) (at exactly half, k + 0.5 is the even neighbour):
//   m e <= 2^-53 with m = (k + 0.5) / 2^p = 1 + m8 / 256, m8 the top eight
//   bits of the significand (k + 0.5 has no more). For k = 0 the doubles
//   below 0.5 are twice as dense, and the two roundings give up exactly when
//   e < 1.5 x 2^-53.
// So a pair's ties round up exactly when m8 is below one threshold, the
// pair's entry in `firstDown`: 255 where every tie rounds up, 0 where none
// does.

constexpr float kTieBias = 1.0f / 1024.0f;

std::uint8_t firstDownOf(int n, int d) {
    if (n == 0 || d == 0)
        return 255;  // no ties
    const double f = (static_cast<double>(n) / 255.0) / (static_cast<double>(d) / 255.0);
    // F = significand x 2^-shift; 45 <= shift <= 60 for 1/255 <= F <= 255.
    const auto bits = std::bit_cast<std::uint64_t>(f);
    const std::uint64_t significand =
        (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = 1075 - static_cast<int>(bits >> 52);
    // E = (N / D - F) D 2^shift = N 2^shift - significand D, so that
    // e = E / (N 2^shift). Both terms wrap alike; E itself is below 2^17.
    const auto error = static_cast<std::int64_t>((static_cast<std::uint64_t>(n) << shift) -
                                                 significand * static_cast<std::uint64_t>(d));
    if (error <= 0)
        return 255;
    // k >= 1: up iff (256 + m8) e 2^53 <= 256, i.e. 256 + m8 <= N 2^(shift - 45) / E.
    const std::int64_t bound = (static_cast<std::int64_t>(n) << (shift - 45)) / error;
    if (bound - 255 >= 2)
        return static_cast<std::uint8_t>(std::min<std::int64_t>(bound - 255, 255));
    // Only a tie at 0.5 may still round up: e 2^53 < 1.5, i.e. 2E 2^53 < 3N 2^shift.
    const bool halfUp = shift <= 53
                            ? (2 * error) << (53 - shift) < 3 * n
                            : 2 * error < (static_cast<std::int64_t>(3 * n) << (shift - 53));
    return halfUp ? 1 : 0;
}

// The top eight significand bits of a float.
int topSignificandBits(float v) {
    return static_cast<int>((std::bit_cast<std::uint32_t>(v) >> 15) & 0xFF);
}

// Unpremultiplied colour (N = 255) has its ties by the source alpha alone,
// and only 7 of the 128 even alphas have ties that go both ways. Those need
// no threshold of their own: two shared ones separate each such alpha's up
// ties from its down ties. So per alpha one of four thresholds (none up, the
// two shared, all up), told by two bit sets; bit d of a set is bit
// 31 - d / 8 of word d % 8, so that a permute by d and a shift left by d / 8
// bring it to the sign bit.
struct TieRules {
    // Entry N x 128 + D / 2: only even D have ties (2 c N = (2 k + 1) D), so
    // an odd D may read its even neighbour's entry, and the table is 32 KiB,
    // within the first-level cache. Four bytes over so that dword gathers
    // stay inside.
    std::uint8_t firstDown[256 * 128 + 4];
    std::uint8_t unpremultipliedByAlpha[256];  // entry (255, D) by D
    std::uint32_t unpremultipliedHigh[8];      // the upper threshold or all up
    std::uint32_t unpremultipliedLow[8];       // the lower shared one or all up
    std::uint8_t unpremultipliedThresholds[4];
};

const TieRules& tieRules() {
    static const TieRules rules = [] {
        TieRules t{};
        for (int n = 0; n < 256; ++n)
            for (int d = 0; d < 256; d += 2)
                t.firstDown[n * 128 + d / 2] = firstDownOf(n, d);
        for (int d = 0; d < 256; ++d)
            t.unpremultipliedByAlpha[d] = firstDownOf(255, d);
        // Per even alpha, the m8 of its ties that round up and down; a shared
        // threshold u serves it when every up m8 is below u and no down one.
        struct Split {
            int d, highestUp, lowestDown;
        };
        std::vector<Split> splits;
        std::uint8_t kind[256] = {};  // 0 none up, 3 all up, 1 and 2 shared
        for (int d = 2; d < 256; d += 2) {
            Split split{d, -1, 256};
            for (int c = 0; c < 256; ++c) {
                // 255 c / d + 0.5 = (510 c + d) / 2d, a tie when that is whole.
                const int twice = 510 * c + d;
                if (twice % (2 * d) != 0 || twice / (2 * d) > 255)
                    continue;
                const int m8 = topSignificandBits(static_cast<float>(twice / (2 * d)) - 0.5f);
                if (m8 < t.unpremultipliedByAlpha[d]) {
                    split.highestUp = std::max(split.highestUp, m8);
                } else {
                    split.lowestDown = std::min(split.lowestDown, m8);
                }
            }
            if (split.lowestDown == 256) {
                kind[d] = 3;
            } else if (split.highestUp >= 0) {
                splits.push_back(split);
            }
        }
        // The fewest shared thresholds, lowest first: each is the lowest down
        // m8 of the alphas not yet served.
        std::sort(splits.begin(), splits.end(),
                  [](const Split& x, const Split& y) { return x.lowestDown < y.lowestDown; });
        int shared = 0;
        int threshold[2] = {0, 0};
        for (const Split& split : splits) {
            if (shared == 0 || split.highestUp >= threshold[shared - 1]) {
                // Two are enough (the tests go through every tie).
                shared = std::min(shared + 1, 2);
                threshold[shared - 1] = split.lowestDown;
            }
            kind[split.d] = static_cast<std::uint8_t>(shared);
        }
        t.unpremultipliedThresholds[0] = 0;
        t.unpremultipliedThresholds[1] = static_cast<std::uint8_t>(threshold[0]);
        t.unpremultipliedThresholds[2] = static_cast<std::uint8_t>(threshold[1]);
        t.unpremultipliedThresholds[3] = 255;
        for (int d = 0; d < 256; ++d) {
            const std::uint32_t bit = 1u << (31 - d / 8);
            if (kind[d] & 2)
                t.unpremultipliedHigh[d % 8] |= bit;
            if (kind[d] & 1)
                t.unpremultipliedLow[d % 8] |= bit;
        }
        return t;
    }();
    return rules;
}

// What a run keeps in registers.
struct TieSets {
    const std::uint8_t* firstDown;
    __m256i unpremultipliedHigh;
    __m256i unpremultipliedLow;
    __m256 thresholds[4];  // shifted to the significand's top eight bits
};

__attribute__((target("avx2"))) inline TieSets tieSets() {
    const TieRules& rules = tieRules();
    TieSets sets{rules.firstDown,
                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rules.unpremultipliedHigh)),
                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rules.unpremultipliedLow)),
                 {}};
    for (int k = 0; k < 4; ++k)
        sets.thresholds[k] =
            _mm256_castsi256_ps(_mm256_set1_epi32(rules.unpremultipliedThresholds[k] << 15));
    return sets;
}

struct Pixels8 {
    __m256i a, r, g, b;  // one channel of eight pixels each, 0..255 in 32-bit lanes
};

__attribute__((target("avx2"))) inline Pixels8 loadPixels8(__m256i px) {
    const __m256i red =
        _mm256_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1, 1, -1, -1, -1,
                         5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1);
    const __m256i green =
        _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2, -1, -1,
                         -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
    return Pixels8{_mm256_and_si256(px, _mm256_set1_epi32(0xFF)), _mm256_shuffle_epi8(px, red),
                   _mm256_shuffle_epi8(px, green), _mm256_srli_epi32(px, 24)};
}

__attribute__((target("avx2"))) inline __m256i loadBytes(const std::uint8_t* s) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
}

template <bool Stream = false>
__attribute__((target("avx2"))) inline void storeBytes(std::uint8_t* o, __m256i v) {
    store256<Stream>(o, v);
}

// Channels of 0..255 as pixels.
template <bool Stream = false>
__attribute__((target("avx2"))) inline void storePixels8(std::uint8_t* o, const Pixels8& p) {
    const __m256i ar = _mm256_or_si256(p.a, _mm256_slli_epi32(p.r, 8));
    const __m256i gb = _mm256_or_si256(_mm256_slli_epi32(p.g, 16), _mm256_slli_epi32(p.b, 24));
    storeBytes<Stream>(o, _mm256_or_si256(ar, gb));
}

// Channels as pixels, colour values above 255 stored as 255.
template <bool Stream = false>
__attribute__((target("avx2"))) inline void storeSaturated8(std::uint8_t* o, const Pixels8& p) {
    const __m256i bytes =
        _mm256_packus_epi16(_mm256_packs_epi32(p.a, p.r), _mm256_packs_epi32(p.g, p.b));
    // a0-3 r0-3 g0-3 b0-3 in each half, to pixel order.
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    storeBytes<Stream>(o, _mm256_shuffle_epi8(bytes, order));
}

// A step's planes: all untouched, all erased, or anything else.
enum class StepPlanes { kUntouched, kErased, kOther };

__attribute__((target("avx2"))) inline StepPlanes stepPlanes(__m256 planeA, __m256 planeB) {
    const __m256i a = _mm256_castps_si256(planeA);
    const __m256i b = _mm256_castps_si256(planeB);
    const __m256i untouched =
        _mm256_or_si256(a, _mm256_xor_si256(b, _mm256_castps_si256(_mm256_set1_ps(1.0f))));
    if (_mm256_testz_si256(untouched, untouched))
        return StepPlanes::kUntouched;
    const __m256i erased = _mm256_or_si256(a, b);
    if (_mm256_testz_si256(erased, erased))
        return StepPlanes::kErased;
    return StepPlanes::kOther;
}

// The new alpha of eight pixels as channels (`a` the source alpha), or false
// when a lane is too close to a rounding step, or its planes out of range, to
// be sure of it. With `Unclamped` the lanes may lie below 0 or above 255, for
// a store that saturates.
template <bool Unclamped = false>
__attribute__((target("avx2"))) inline bool newAlpha8(__m256 a, __m256 planeA, __m256 planeB,
                                                      __m256i& alpha) {
    const __m256 sign = _mm256_set1_ps(-0.0f);
    // |A| + |B| above 2, or NaN.
    const __m256 outOfRange =
        _mm256_cmp_ps(_mm256_add_ps(_mm256_andnot_ps(sign, planeA), _mm256_andnot_ps(sign, planeB)),
                      _mm256_set1_ps(2.0f), _CMP_NLE_UQ);
    const __m256 w = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(planeB, planeA), a),
                                   _mm256_mul_ps(planeA, _mm256_set1_ps(255.0f)));
    const __m256 t = _mm256_add_ps(w, _mm256_set1_ps(0.5f));
    const __m256 fromStep = _mm256_andnot_ps(
        sign, _mm256_sub_ps(t, _mm256_round_ps(t, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)));
    const __m256 unsure = _mm256_or_ps(
        outOfRange, _mm256_cmp_ps(fromStep, _mm256_set1_ps(1.0f / 8192.0f), _CMP_LE_OQ));
    if (!_mm256_testz_ps(unsure, unsure))
        return false;
    if constexpr (Unclamped) {
        alpha = _mm256_cvttps_epi32(t);
    } else {
        // Below 0 gives 0, above 1 (t beyond 255.5) gives 255.
        alpha = _mm256_cvttps_epi32(
            _mm256_min_ps(_mm256_max_ps(t, _mm256_setzero_ps()), _mm256_set1_ps(255.5f)));
    }
    return true;
}

// Round-half-up of c x a' / 255 for one channel of eight pixels, `ratio`
// being a' / 255 in float.
__attribute__((target("avx2"))) inline __m256i timesAlpha8(__m256i c, __m256 ratio) {
    return _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(c), ratio), _mm256_set1_ps(0.5f)));
}

// Straight colour for a premultiplied output: times the new alpha, or kept
// where preserveRgb keeps it (new alpha 0).
template <bool PreserveRgb>
__attribute__((target("avx2"))) inline void straightToPremultiplied8(Pixels8& p, __m256i alpha) {
    const __m256 ratio = _mm256_mul_ps(_mm256_cvtepi32_ps(alpha), _mm256_set1_ps(1.0f / 255.0f));
    const __m256i r = timesAlpha8(p.r, ratio);
    const __m256i g = timesAlpha8(p.g, ratio);
    const __m256i b = timesAlpha8(p.b, ratio);
    if constexpr (PreserveRgb) {
        const __m256i kept = _mm256_cmpeq_epi32(alpha, _mm256_setzero_si256());
        p.r = _mm256_blendv_epi8(r, p.r, kept);
        p.g = _mm256_blendv_epi8(g, p.g, kept);
        p.b = _mm256_blendv_epi8(b, p.b, kept);
    } else {
        p.r = r;
        p.g = g;
        p.b = b;
    }
    p.a = alpha;
}

// Straight input. Untouched steps keep the alpha (and, straight out, the
// pixel); erased steps clear the alpha and keep the colour or, premultiplied
// out without preserveRgb, clear it too.
template <bool OutputStraight, bool PreserveRgb, bool Stream>
__attribute__((target("avx2"))) std::int64_t straightRun8(const std::uint8_t* s, const float* pa,
                                                          const float* pb, std::uint8_t* o,
                                                          std::int64_t n) {
    std::int64_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m256 planeA = _mm256_loadu_ps(pa + j);
        const __m256 planeB = _mm256_loadu_ps(pb + j);
        const __m256i px = loadBytes(s + 4 * j);
        switch (stepPlanes(planeA, planeB)) {
            case StepPlanes::kUntouched:
                if constexpr (OutputStraight) {
                    storeBytes<Stream>(o + 4 * j, px);
                } else {
                    Pixels8 p = loadPixels8(px);
                    straightToPremultiplied8<PreserveRgb>(p, p.a);
                    storePixels8<Stream>(o + 4 * j, p);
                }
                continue;
            case StepPlanes::kErased:
                storeBytes<Stream>(o + 4 * j, OutputStraight || PreserveRgb
                                                  ? _mm256_andnot_si256(_mm256_set1_epi32(0xFF), px)
                                                  : _mm256_setzero_si256());
                continue;
            case StepPlanes::kOther:
                break;
        }
        Pixels8 p = loadPixels8(px);
        __m256i alpha;
        if (newAlpha8(_mm256_cvtepi32_ps(p.a), planeA, planeB, alpha)) {
            if constexpr (OutputStraight) {
                p.a = alpha;
            } else {
                straightToPremultiplied8<PreserveRgb>(p, alpha);
            }
            storePixels8<Stream>(o + 4 * j, p);
            continue;
        }
        editableQuad<Editable8, true, OutputStraight, PreserveRgb>(s + 4 * j, pa + j, pb + j,
                                                                   o + 4 * j);
        editableQuad<Editable8, true, OutputStraight, PreserveRgb>(s + 4 * j + 16, pa + j + 4,
                                                                   pb + j + 4, o + 4 * j + 16);
    }
    return j;
}

// Lanes of a set whose bit is set for the lane's alpha `d`, as sign bits;
// `shift` is d / 8.
__attribute__((target("avx2"))) inline __m256 alphaSet(__m256i set, __m256i d, __m256i shift) {
    return _mm256_castsi256_ps(_mm256_sllv_epi32(_mm256_permutevar8x32_epi32(set, d), shift));
}

// x + 0.5 +- b truncated, `offset` giving 0.5 + b (ties up) or 0.5 - b (down)
// per lane.
__attribute__((target("avx2"))) inline __m256i roundWith(__m256 x, __m256 offset) {
    return _mm256_cvttps_epi32(_mm256_add_ps(x, offset));
}

// x rounded with the ties of the lanes' pairs: up where `threshold` (the
// pair's entry shifted to the significand's top eight bits) is above the
// tie's m8.
__attribute__((target("avx2"))) inline __m256i roundByThreshold(__m256 x, __m256i threshold) {
    // At a tie x + b has the significand bits of k + 0.5 (b and the error are
    // far below its eighth bit, 2^-9 or more).
    const __m256i m8 =
        _mm256_and_si256(_mm256_castps_si256(_mm256_add_ps(x, _mm256_set1_ps(kTieBias))),
                         _mm256_set1_epi32(0x7F8000));
    const __m256 up = _mm256_castsi256_ps(_mm256_cmpgt_epi32(threshold, m8));
    return roundWith(
        x, _mm256_blendv_ps(_mm256_set1_ps(0.5f - kTieBias), _mm256_set1_ps(0.5f + kTieBias), up));
}

// The tie pixels of a block of up to kBlock pixels of a run, rounded after
// them. A gather of the thresholds in every step costs a quarter of a run
// over soft alphas, while a step of sixteen holds 0.6 tie pixels on
// average: so each step rounds every lane down and notes its tie pixels
// (their place in the block and their N and D, in one word), and the noted
// pixels are then rounded by their thresholds, a vector of them at a time.
struct TiePixels {
    static constexpr std::int64_t kBlock = 4096;  // pixels, a whole number of steps
    // Place in the block x 2^16 + N x 2^8 + D.
    alignas(64) std::int32_t noted[kBlock + 16];
    int count = 0;
};

// For each mask of eight lanes, the lanes it holds in order, three bits
// each from the lowest: what packs them to the front of a vector.
struct LanePacks {
    std::uint32_t order[256]{};
    constexpr LanePacks() {
        for (int mask = 0; mask < 256; ++mask) {
            int packed = 0;
            for (int lane = 0; lane < 8; ++lane) {
                if (mask & (1 << lane)) {
                    order[mask] |= static_cast<std::uint32_t>(lane) << (3 * packed);
                    ++packed;
                }
            }
        }
    }
};
constexpr LanePacks kLanePacks;

// The lanes of v in `mask`, packed to the front (the others follow in any
// order).
__attribute__((target("avx2"))) inline __m256i packLanes(__m256i v, int mask) {
    const __m256i order =
        _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(kLanePacks.order[mask])),
                          _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21));
    return _mm256_permutevar8x32_epi32(v, order);  // by the low three bits
}

// One at bit `shift` of the lanes whose channel c, times the factor, is at a
// tie that its threshold rounds up; zero elsewhere.
__attribute__((target("avx2"))) inline __m256i tieRaise8(__m256i c, __m256 factor,
                                                         __m256i threshold, int shift) {
    const __m256 x = _mm256_mul_ps(_mm256_cvtepi32_ps(c), factor);
    const __m256i same = _mm256_cmpeq_epi32(roundWith(x, _mm256_set1_ps(0.5f - kTieBias)),
                                            roundWith(x, _mm256_set1_ps(0.5f + kTieBias)));
    const __m256i m8 =
        _mm256_and_si256(_mm256_castps_si256(_mm256_add_ps(x, _mm256_set1_ps(kTieBias))),
                         _mm256_set1_epi32(0x7F8000));
    const __m256i up = _mm256_cmpgt_epi32(threshold, m8);
    return _mm256_andnot_si256(same, _mm256_and_si256(up, _mm256_set1_epi32(1 << shift)));
}

// The channels of the noted pixels of `o` (the block's output, their
// rounded down values) raised by one where the tie rounds up, as the
// pair's threshold rounds it. `s` is the block's input.
__attribute__((target("avx2"))) void roundNotedTies8(const std::uint8_t* s, std::uint8_t* o,
                                                     TiePixels& ties,
                                                     const std::uint8_t* firstDown) {
    for (int k = 0; k < ties.count; k += 8) {
        const int left = ties.count - k;
        const __m256i lanes =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(left), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i noted = _mm256_and_si256(
            lanes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ties.noted + k)));
        const __m256i offset = _mm256_slli_epi32(_mm256_srli_epi32(noted, 16), 2);
        const Pixels8 p = loadPixels8(_mm256_mask_i32gather_epi32(
            _mm256_setzero_si256(), reinterpret_cast<const int*>(s), offset, lanes, 1));
        // The step's own N and D (1 in the lanes past the count), so the
        // same factor.
        const __m256i numerator =
            _mm256_and_si256(_mm256_srli_epi32(noted, 8), _mm256_set1_epi32(0xFF));
        const __m256i denominator = _mm256_blendv_epi8(
            _mm256_set1_epi32(1), _mm256_and_si256(noted, _mm256_set1_epi32(0xFF)), lanes);
        const __m256 factor =
            _mm256_div_ps(_mm256_cvtepi32_ps(numerator), _mm256_cvtepi32_ps(denominator));
        const __m256i entry = _mm256_mask_i32gather_epi32(
            _mm256_setzero_si256(), reinterpret_cast<const int*>(firstDown),
            _mm256_or_si256(_mm256_slli_epi32(numerator, 7), _mm256_srli_epi32(denominator, 1)),
            lanes, 1);
        const __m256i threshold =
            _mm256_slli_epi32(_mm256_and_si256(entry, _mm256_set1_epi32(0xFF)), 15);
        const __m256i raise =
            _mm256_or_si256(_mm256_or_si256(tieRaise8(p.r, factor, threshold, 8),
                                            tieRaise8(p.g, factor, threshold, 16)),
                            tieRaise8(p.b, factor, threshold, 24));
        const __m256i out = _mm256_mask_i32gather_epi32(
            _mm256_setzero_si256(), reinterpret_cast<const int*>(o), offset, lanes, 1);
        // 255 rounded up is stored as 255.
        alignas(32) std::uint32_t pixel[8];
        alignas(32) std::uint32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(pixel), _mm256_adds_epu8(out, raise));
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
        for (int lane = 0; lane < std::min(left, 8); ++lane)
            std::memcpy(o + at[lane], &pixel[lane], 4);
    }
    ties.count = 0;
}

// The source alpha, or 255 where it is 0.
__attribute__((target("avx2"))) inline __m256i divisorOf(__m256i a) {
    const __m256i full = _mm256_set1_epi32(255);
    return _mm256_blendv_epi8(a, full, _mm256_cmpeq_epi32(a, _mm256_setzero_si256()));
}

// Premultiplied colour unpremultiplied (N = 255, kept where the source alpha
// is 0); the alpha is set apart.
__attribute__((target("avx2"))) inline void unpremultiply8(Pixels8& p, const TieSets& ties) {
    const __m256i denominator = divisorOf(p.a);
    const __m256 factor = _mm256_div_ps(_mm256_set1_ps(255.0f), _mm256_cvtepi32_ps(denominator));
    // The alpha's threshold of the four: a branch on the few alphas with a
    // threshold of their own would be mispredicted often.
    const __m256i shift = _mm256_srli_epi32(p.a, 3);
    const __m256 high = alphaSet(ties.unpremultipliedHigh, p.a, shift);
    const __m256 low = alphaSet(ties.unpremultipliedLow, p.a, shift);
    const __m256i threshold = _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_blendv_ps(ties.thresholds[0], ties.thresholds[1], low),
                         _mm256_blendv_ps(ties.thresholds[2], ties.thresholds[3], low), high));
    p.r = roundByThreshold(_mm256_mul_ps(_mm256_cvtepi32_ps(p.r), factor), threshold);
    p.g = roundByThreshold(_mm256_mul_ps(_mm256_cvtepi32_ps(p.g), factor), threshold);
    p.b = roundByThreshold(_mm256_mul_ps(_mm256_cvtepi32_ps(p.b), factor), threshold);
}

// Premultiplied colour for a premultiplied output under the new alpha:
// rescaled to it, kept where it equals the source alpha, cleared where it is
// 0 or, with preserveRgb, unpremultiplied there.
template <bool PreserveRgb>
__attribute__((target("avx2"))) inline void rescale8(Pixels8& p, __m256i alpha, std::int64_t place,
                                                     TiePixels& ties) {
    // `place`: the step's first pixel in the block whose ties are noted.
    const __m256i full = _mm256_set1_epi32(255);
    // N: the new alpha, D where it equals the source alpha, 255 where the
    // colour is unpremultiplied. N / D is then exactly 1 for kept colour and 0
    // for cleared colour.
    const __m256i denominator = divisorOf(p.a);
    __m256i numerator = _mm256_blendv_epi8(alpha, denominator, _mm256_cmpeq_epi32(alpha, p.a));
    if constexpr (PreserveRgb)
        numerator =
            _mm256_blendv_epi8(numerator, full, _mm256_cmpeq_epi32(alpha, _mm256_setzero_si256()));
    const __m256 factor =
        _mm256_div_ps(_mm256_cvtepi32_ps(numerator), _mm256_cvtepi32_ps(denominator));
    // The ties of rescaled colour depend on the pair. A step whose D are all
    // odd has none (2 c N = (2 k + 1) D has no solution then), as for an
    // opaque source; every other rounds down and notes its tie pixels.
    const __m256 up = _mm256_set1_ps(0.5f + kTieBias);
    const __m256 r = _mm256_mul_ps(_mm256_cvtepi32_ps(p.r), factor);
    const __m256 g = _mm256_mul_ps(_mm256_cvtepi32_ps(p.g), factor);
    const __m256 b = _mm256_mul_ps(_mm256_cvtepi32_ps(p.b), factor);
    if (_mm256_testc_si256(denominator, _mm256_set1_epi32(1))) {
        p.r = roundWith(r, up);
        p.g = roundWith(g, up);
        p.b = roundWith(b, up);
        return;
    }
    const __m256 down = _mm256_set1_ps(0.5f - kTieBias);
    p.r = roundWith(r, down);
    p.g = roundWith(g, down);
    p.b = roundWith(b, down);
    const __m256i apart = _mm256_or_si256(_mm256_or_si256(_mm256_sub_epi32(roundWith(r, up), p.r),
                                                          _mm256_sub_epi32(roundWith(g, up), p.g)),
                                          _mm256_sub_epi32(roundWith(b, up), p.b));
    const int tie = _mm256_movemask_ps(
        _mm256_castsi256_ps(_mm256_cmpgt_epi32(apart, _mm256_setzero_si256())));  // apart is 0 or 1
    const __m256i places = _mm256_add_epi32(
        _mm256_set1_epi32(static_cast<int>(place << 16)),
        _mm256_setr_epi32(0 << 16, 1 << 16, 2 << 16, 3 << 16, 4 << 16, 5 << 16, 6 << 16, 7 << 16));
    const __m256i noted =
        _mm256_or_si256(places, _mm256_or_si256(_mm256_slli_epi32(numerator, 8), denominator));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ties.noted + ties.count), packLanes(noted, tie));
    ties.count += __builtin_popcount(static_cast<unsigned>(tie));
}

// Premultiplied input. Premultiplied output: an untouched step is the source
// itself and, without preserveRgb, an erased one the source where its alpha
// is 0 and 0 elsewhere. Straight output unpremultiplies every pixel.
template <bool OutputStraight, bool PreserveRgb>
__attribute__((target("avx2"))) std::int64_t premultipliedRun8(const std::uint8_t* s,
                                                               const float* pa, const float* pb,
                                                               std::uint8_t* o, std::int64_t n) {
    const TieSets ties = tieSets();
    std::int64_t j = 0;
    TiePixels tiePixels;
    // Block by block, the ties of each rounded after it.
    for (std::int64_t block = 0; j + 8 <= n; block = j) {
        const std::int64_t end = std::min(n, block + TiePixels::kBlock);
        for (; j + 8 <= end; j += 8) {
            const __m256 planeA = _mm256_loadu_ps(pa + j);
            const __m256 planeB = _mm256_loadu_ps(pb + j);
            const __m256i px = loadBytes(s + 4 * j);
            Pixels8 p;
            __m256i alpha;
            switch (stepPlanes(planeA, planeB)) {
                case StepPlanes::kUntouched:
                    if constexpr (!OutputStraight) {
                        storeBytes(o + 4 * j, px);
                        continue;
                    }
                    p = loadPixels8(px);
                    alpha = p.a;
                    break;
                case StepPlanes::kErased:
                    if constexpr (!OutputStraight && !PreserveRgb) {
                        const __m256i transparent = _mm256_cmpeq_epi32(
                            _mm256_and_si256(px, _mm256_set1_epi32(0xFF)), _mm256_setzero_si256());
                        storeBytes(o + 4 * j, _mm256_and_si256(px, transparent));
                        continue;
                    }
                    p = loadPixels8(px);
                    alpha = _mm256_setzero_si256();
                    if constexpr (!OutputStraight) {
                        // Every colour unpremultiplied.
                        unpremultiply8(p, ties);
                        p.a = alpha;
                        storeSaturated8(o + 4 * j, p);
                        continue;
                    }
                    break;
                case StepPlanes::kOther:
                    p = loadPixels8(px);
                    if (newAlpha8<OutputStraight>(_mm256_cvtepi32_ps(p.a), planeA, planeB, alpha))
                        break;
                    editableQuad<Editable8, false, OutputStraight, PreserveRgb>(s + 4 * j, pa + j,
                                                                                pb + j, o + 4 * j);
                    editableQuad<Editable8, false, OutputStraight, PreserveRgb>(
                        s + 4 * j + 16, pa + j + 4, pb + j + 4, o + 4 * j + 16);
                    continue;
            }
            if constexpr (OutputStraight) {
                unpremultiply8(p, ties);
            } else {
                rescale8<PreserveRgb>(p, alpha, j - block, tiePixels);
            }
            p.a = alpha;
            storeSaturated8(o + 4 * j, p);
        }
        roundNotedTies8(s + 4 * block, o + 4 * block, tiePixels, ties.firstDown);
    }
    return j;
}

// ---------------------------------------------------------------------------
// 8-bit Editable in 512-bit lanes, sixteen pixels a step, where the
// processor has them: the same float arithmetic and tie rules as the runs
// above, a step's masks held in mask registers. The unpremultiplied ties
// take the source alpha's own threshold, looked up by byte permutes from
// the 256 entries of (255, D) held in four registers.

#define BV_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi")))

std::atomic<bool> wideEditable8{true};

bool haveAvx512() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    }();
    return have;
}

struct Pixels16x8 {
    __m512i a, r, g, b;  // one channel of sixteen pixels each, 32-bit lanes
};

BV_AVX512 inline Pixels16x8 loadPixels16x8(__m512i px) {
    const __m512i byte = _mm512_set1_epi32(0xFF);
    return Pixels16x8{_mm512_and_si512(px, byte), _mm512_and_si512(_mm512_srli_epi32(px, 8), byte),
                      _mm512_and_si512(_mm512_srli_epi32(px, 16), byte), _mm512_srli_epi32(px, 24)};
}

template <bool Stream = false>
BV_AVX512 inline void store512(std::uint8_t* at, __m512i v) {
    if constexpr (Stream) {
        _mm512_stream_si512(reinterpret_cast<__m512i*>(at), v);
    } else {
        _mm512_storeu_si512(at, v);
    }
}

// Channels as pixels, colour values above 255 stored as 255.
template <bool Stream = false>
BV_AVX512 inline void storeSaturated16x8(std::uint8_t* o, const Pixels16x8& p) {
    const __m512i bytes =
        _mm512_packus_epi16(_mm512_packs_epi32(p.a, p.r), _mm512_packs_epi32(p.g, p.b));
    // a r g b of four pixels in each 128-bit lane, to pixel order.
    const __m512i order =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    store512<Stream>(o, _mm512_shuffle_epi8(bytes, order));
}

// The new alpha of sixteen pixels, as newAlpha8 computes it for eight.
template <bool Unclamped>
BV_AVX512 inline bool newAlpha16x8(__m512 a, __m512 planeA, __m512 planeB, __m512i& alpha) {
    const __m512 magnitude = _mm512_add_ps(_mm512_abs_ps(planeA), _mm512_abs_ps(planeB));
    const __mmask16 outOfRange = _mm512_cmp_ps_mask(magnitude, _mm512_set1_ps(2.0f), _CMP_NLE_UQ);
    const __m512 w = _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(planeB, planeA), a),
                                   _mm512_mul_ps(planeA, _mm512_set1_ps(255.0f)));
    const __m512 t = _mm512_add_ps(w, _mm512_set1_ps(0.5f));
    const __m512 fromStep = _mm512_abs_ps(
        _mm512_sub_ps(t, _mm512_roundscale_ps(t, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)));
    const __mmask16 near = _mm512_cmp_ps_mask(fromStep, _mm512_set1_ps(1.0f / 8192.0f), _CMP_LE_OQ);
    if ((outOfRange | near) != 0)
        return false;
    if constexpr (Unclamped) {
        alpha = _mm512_cvttps_epi32(t);
    } else {
        alpha = _mm512_cvttps_epi32(
            _mm512_min_ps(_mm512_max_ps(t, _mm512_setzero_ps()), _mm512_set1_ps(255.5f)));
    }
    return true;
}

BV_AVX512 inline __m512i roundWith16x8(__m512 x, __m512 offset) {
    return _mm512_cvttps_epi32(_mm512_add_ps(x, offset));
}

// x rounded with the ties of the lanes' pairs (see roundByThreshold).
BV_AVX512 inline __m512i roundByThreshold16x8(__m512 x, __m512i threshold) {
    const __m512i m8 =
        _mm512_and_si512(_mm512_castps_si512(_mm512_add_ps(x, _mm512_set1_ps(kTieBias))),
                         _mm512_set1_epi32(0x7F8000));
    const __mmask16 up = _mm512_cmpgt_epi32_mask(threshold, m8);
    return roundWith16x8(x, _mm512_mask_blend_ps(up, _mm512_set1_ps(0.5f - kTieBias),
                                                 _mm512_set1_ps(0.5f + kTieBias)));
}

BV_AVX512 inline void scaleColour16x8(Pixels16x8& p, __m512 factor, __m512i threshold) {
    p.r = roundByThreshold16x8(_mm512_mul_ps(_mm512_cvtepi32_ps(p.r), factor), threshold);
    p.g = roundByThreshold16x8(_mm512_mul_ps(_mm512_cvtepi32_ps(p.g), factor), threshold);
    p.b = roundByThreshold16x8(_mm512_mul_ps(_mm512_cvtepi32_ps(p.b), factor), threshold);
}

// One at bit `shift` of the lanes whose channel c, times the factor, is at a
// tie that its threshold rounds up; zero elsewhere.
BV_AVX512 inline __m512i tieRaise16x8(__m512i c, __m512 factor, __m512i threshold, int shift) {
    const __m512 x = _mm512_mul_ps(_mm512_cvtepi32_ps(c), factor);
    const __mmask16 tie =
        _mm512_cmpneq_epi32_mask(roundWith16x8(x, _mm512_set1_ps(0.5f - kTieBias)),
                                 roundWith16x8(x, _mm512_set1_ps(0.5f + kTieBias)));
    const __m512i m8 =
        _mm512_and_si512(_mm512_castps_si512(_mm512_add_ps(x, _mm512_set1_ps(kTieBias))),
                         _mm512_set1_epi32(0x7F8000));
    const __mmask16 up = tie & _mm512_cmpgt_epi32_mask(threshold, m8);
    return _mm512_maskz_mov_epi32(up, _mm512_set1_epi32(1 << shift));
}

// The (255, D) thresholds, four registers of 64 entries.
struct UnpremultipliedTable {
    __m512i part[4];
};

BV_AVX512 inline UnpremultipliedTable unpremultipliedTable(const TieRules& rules) {
    const std::uint8_t* row = rules.unpremultipliedByAlpha;
    return UnpremultipliedTable{{_mm512_loadu_si512(row), _mm512_loadu_si512(row + 64),
                                 _mm512_loadu_si512(row + 128), _mm512_loadu_si512(row + 192)}};
}

BV_AVX512 inline __m512i divisorOf16x8(__m512i a) {
    return _mm512_mask_mov_epi32(a, _mm512_cmpeq_epi32_mask(a, _mm512_setzero_si512()),
                                 _mm512_set1_epi32(255));
}

BV_AVX512 inline void unpremultiply16x8(Pixels16x8& p, const UnpremultipliedTable& table) {
    const __m512i denominator = divisorOf16x8(p.a);
    const __m512 factor = _mm512_div_ps(_mm512_set1_ps(255.0f), _mm512_cvtepi32_ps(denominator));
    // Byte 0 of each lane indexes the 256 entries; the other bytes read
    // entry 0 and are masked off.
    const __m512i low = _mm512_permutex2var_epi8(table.part[0], p.a, table.part[1]);
    const __m512i high = _mm512_permutex2var_epi8(table.part[2], p.a, table.part[3]);
    const __m512i entry =
        _mm512_mask_blend_epi32(_mm512_test_epi32_mask(p.a, _mm512_set1_epi32(128)), low, high);
    const __m512i threshold =
        _mm512_slli_epi32(_mm512_and_si512(entry, _mm512_set1_epi32(0xFF)), 15);
    scaleColour16x8(p, factor, threshold);
}

// The channels of the noted pixels of `o` (the block's output, their
// rounded down values) raised by one where the tie rounds up, as the
// pair's threshold rounds it. `s` is the block's input.
BV_AVX512 void roundNotedTies16x8(const std::uint8_t* s, std::uint8_t* o, TiePixels& ties,
                                  const std::uint8_t* firstDown) {
    for (int k = 0; k < ties.count; k += 16) {
        const int left = ties.count - k;
        const auto lanes = static_cast<__mmask16>(left >= 16 ? 0xFFFF : (1u << left) - 1);
        const __m512i noted = _mm512_maskz_loadu_epi32(lanes, ties.noted + k);
        const __m512i offset = _mm512_slli_epi32(_mm512_srli_epi32(noted, 16), 2);
        const Pixels16x8 p = loadPixels16x8(
            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, offset, s, 1));
        // The step's own N and D (D >= 1, and 1 in the lanes past the count),
        // so the same factor.
        const __m512i numerator =
            _mm512_and_si512(_mm512_srli_epi32(noted, 8), _mm512_set1_epi32(0xFF));
        const __m512i denominator =
            _mm512_mask_and_epi32(_mm512_set1_epi32(1), lanes, noted, _mm512_set1_epi32(0xFF));
        const __m512 factor =
            _mm512_div_ps(_mm512_cvtepi32_ps(numerator), _mm512_cvtepi32_ps(denominator));
        const __m512i entry = _mm512_mask_i32gather_epi32(
            _mm512_setzero_si512(), lanes,
            _mm512_or_si512(_mm512_slli_epi32(numerator, 7), _mm512_srli_epi32(denominator, 1)),
            firstDown, 1);
        const __m512i threshold =
            _mm512_slli_epi32(_mm512_and_si512(entry, _mm512_set1_epi32(0xFF)), 15);
        const __m512i raise =
            _mm512_or_si512(_mm512_or_si512(tieRaise16x8(p.r, factor, threshold, 8),
                                            tieRaise16x8(p.g, factor, threshold, 16)),
                            tieRaise16x8(p.b, factor, threshold, 24));
        const __m512i out =
            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, offset, o, 1);
        // 255 rounded up is stored as 255.
        _mm512_mask_i32scatter_epi32(o, lanes, offset, _mm512_adds_epu8(out, raise), 1);
    }
    ties.count = 0;
}

template <bool PreserveRgb>
BV_AVX512 inline void rescale16x8(Pixels16x8& p, __m512i alpha, std::int64_t place,
                                  TiePixels& ties) {
    // `place`: the step's first pixel in the block whose ties are noted.
    const __m512i denominator = divisorOf16x8(p.a);
    __m512i numerator =
        _mm512_mask_mov_epi32(alpha, _mm512_cmpeq_epi32_mask(alpha, p.a), denominator);
    if constexpr (PreserveRgb)
        numerator =
            _mm512_mask_mov_epi32(numerator, _mm512_cmpeq_epi32_mask(alpha, _mm512_setzero_si512()),
                                  _mm512_set1_epi32(255));
    const __m512 factor =
        _mm512_div_ps(_mm512_cvtepi32_ps(numerator), _mm512_cvtepi32_ps(denominator));
    const __m512 up = _mm512_set1_ps(0.5f + kTieBias);
    const __m512 r = _mm512_mul_ps(_mm512_cvtepi32_ps(p.r), factor);
    const __m512 g = _mm512_mul_ps(_mm512_cvtepi32_ps(p.g), factor);
    const __m512 b = _mm512_mul_ps(_mm512_cvtepi32_ps(p.b), factor);
    // Only an even D has ties (see rescale8).
    if (_mm512_test_epi32_mask(denominator, _mm512_set1_epi32(1)) == 0xFFFF) {
        p.r = roundWith16x8(r, up);
        p.g = roundWith16x8(g, up);
        p.b = roundWith16x8(b, up);
        return;
    }
    // Rounded down; a lane where rounding up differs in some channel is at
    // a tie and is noted.
    const __m512 down = _mm512_set1_ps(0.5f - kTieBias);
    p.r = roundWith16x8(r, down);
    p.g = roundWith16x8(g, down);
    p.b = roundWith16x8(b, down);
    // The three differences ORed as vectors, for one mask where three
    // masks ORed would pass through general registers.
    const __m512i apart = _mm512_ternarylogic_epi32(_mm512_sub_epi32(roundWith16x8(r, up), p.r),
                                                    _mm512_sub_epi32(roundWith16x8(g, up), p.g),
                                                    _mm512_sub_epi32(roundWith16x8(b, up), p.b),
                                                    0xFE);  // a | b | c
    const __mmask16 tie = _mm512_test_epi32_mask(apart, apart);
    const __m512i places =
        _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(place << 16)),
                         _mm512_setr_epi32(0 << 16, 1 << 16, 2 << 16, 3 << 16, 4 << 16, 5 << 16,
                                           6 << 16, 7 << 16, 8 << 16, 9 << 16, 10 << 16, 11 << 16,
                                           12 << 16, 13 << 16, 14 << 16, 15 << 16));
    const __m512i noted =
        _mm512_or_si512(places, _mm512_or_si512(_mm512_slli_epi32(numerator, 8), denominator));
    _mm512_storeu_si512(ties.noted + ties.count, _mm512_maskz_compress_epi32(tie, noted));
    ties.count += __builtin_popcount(tie);
}

// A step's planes and pixels, and whether its pixels are all untouched
// (A = +0 and B = 1 in every lane) or all erased (both +0). The three read
// streams are asked for 32 steps (2 KiB each) ahead: runs of steps that only
// copy or clear outpace the processor's own prefetching.
struct Step16x8 {
    __m512i planeA, planeB, px;
    bool untouched, erased;
};

BV_AVX512 inline Step16x8 loadStep16x8(const std::uint8_t* s, const float* pa, const float* pb) {
    constexpr std::int64_t kAhead = 512;  // pixels
    _mm_prefetch(reinterpret_cast<const char*>(pa + kAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(pb + kAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(s + 4 * kAhead), _MM_HINT_T0);
    const __m512i a = _mm512_loadu_si512(pa);
    const __m512i b = _mm512_loadu_si512(pb);
    const __m512i untouched =
        _mm512_or_si512(a, _mm512_xor_si512(b, _mm512_castps_si512(_mm512_set1_ps(1.0f))));
    const __m512i erased = _mm512_or_si512(a, b);
    return Step16x8{a, b, _mm512_loadu_si512(s), _mm512_test_epi32_mask(untouched, untouched) == 0,
                    _mm512_test_epi32_mask(erased, erased) == 0};
}

template <bool OutputStraight, bool PreserveRgb>
BV_AVX512 std::int64_t premultipliedRun16x8(const std::uint8_t* s, const float* pa, const float* pb,
                                            std::uint8_t* o, std::int64_t n) {
    const TieRules& rules = tieRules();
    const UnpremultipliedTable table = unpremultipliedTable(rules);
    TiePixels ties;
    std::int64_t j = 0;
    // Block by block, the ties of each rounded after it.
    for (std::int64_t block = 0; j + 16 <= n; block = j) {
        const std::int64_t end = std::min(n, block + TiePixels::kBlock);
        for (; j + 16 <= end; j += 16) {
            const Step16x8 step = loadStep16x8(s + 4 * j, pa + j, pb + j);
            const __m512i px = step.px;
            Pixels16x8 p;
            __m512i alpha;
            if (step.untouched) {
                if constexpr (!OutputStraight) {
                    store512(o + 4 * j, px);
                    continue;
                }
                p = loadPixels16x8(px);
                alpha = p.a;
            } else if (step.erased) {
                if constexpr (!OutputStraight && !PreserveRgb) {
                    const __mmask16 transparent =
                        _mm512_testn_epi32_mask(px, _mm512_set1_epi32(0xFF));
                    store512(o + 4 * j, _mm512_maskz_mov_epi32(transparent, px));
                    continue;
                }
                p = loadPixels16x8(px);
                alpha = _mm512_setzero_si512();
                if constexpr (!OutputStraight) {
                    unpremultiply16x8(p, table);
                    p.a = alpha;
                    storeSaturated16x8(o + 4 * j, p);
                    continue;
                }
            } else {
                p = loadPixels16x8(px);
                if (!newAlpha16x8<OutputStraight>(_mm512_cvtepi32_ps(p.a),
                                                  _mm512_castsi512_ps(step.planeA),
                                                  _mm512_castsi512_ps(step.planeB), alpha)) {
                    for (int k = 0; k < 16; k += 4)
                        editableQuad<Editable8, false, OutputStraight, PreserveRgb>(
                            s + 4 * (j + k), pa + j + k, pb + j + k, o + 4 * (j + k));
                    continue;
                }
            }
            if constexpr (OutputStraight) {
                unpremultiply16x8(p, table);
            } else {
                rescale16x8<PreserveRgb>(p, alpha, j - block, ties);
            }
            p.a = alpha;
            storeSaturated16x8(o + 4 * j, p);
        }
        roundNotedTies16x8(s + 4 * block, o + 4 * block, ties, rules.firstDown);
    }
    return j + premultipliedRun8<OutputStraight, PreserveRgb>(s + 4 * j, pa + j, pb + j, o + 4 * j,
                                                              n - j);
}

// Straight colour for a premultiplied output, as straightToPremultiplied8
// takes it for eight pixels.
BV_AVX512 inline __m512i timesAlpha16x8(__m512i c, __m512 ratio, __mmask16 kept) {
    const __m512i q = _mm512_cvttps_epi32(
        _mm512_add_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(c), ratio), _mm512_set1_ps(0.5f)));
    return _mm512_mask_mov_epi32(q, kept, c);
}

template <bool PreserveRgb>
BV_AVX512 inline void straightToPremultiplied16x8(Pixels16x8& p, __m512i alpha) {
    const __m512 ratio = _mm512_mul_ps(_mm512_cvtepi32_ps(alpha), _mm512_set1_ps(1.0f / 255.0f));
    // preserveRgb keeps the colour where the new alpha is 0.
    const __mmask16 kept = PreserveRgb ? _mm512_testn_epi32_mask(alpha, alpha) : 0;
    p.r = timesAlpha16x8(p.r, ratio, kept);
    p.g = timesAlpha16x8(p.g, ratio, kept);
    p.b = timesAlpha16x8(p.b, ratio, kept);
    p.a = alpha;
}

// Straight input in 512-bit lanes, sixteen pixels a step: the steps of
// straightRun8 with a step's masks in mask registers.
template <bool OutputStraight, bool PreserveRgb, bool Stream>
BV_AVX512 std::int64_t straightRun16x8(const std::uint8_t* s, const float* pa, const float* pb,
                                       std::uint8_t* o, std::int64_t n) {
    const __m512i alphaByte = _mm512_set1_epi32(0xFF);
    std::int64_t j = 0;
    for (; j + 16 <= n; j += 16) {
        const Step16x8 step = loadStep16x8(s + 4 * j, pa + j, pb + j);
        const __m512i px = step.px;
        if (step.untouched) {
            if constexpr (OutputStraight) {
                store512<Stream>(o + 4 * j, px);
            } else {
                Pixels16x8 p = loadPixels16x8(px);
                straightToPremultiplied16x8<PreserveRgb>(p, p.a);
                storeSaturated16x8<Stream>(o + 4 * j, p);
            }
            continue;
        }
        if (step.erased) {
            store512<Stream>(o + 4 * j, OutputStraight || PreserveRgb
                                            ? _mm512_andnot_si512(alphaByte, px)
                                            : _mm512_setzero_si512());
            continue;
        }
        Pixels16x8 p = loadPixels16x8(px);
        __m512i alpha;
        if (!newAlpha16x8<false>(_mm512_cvtepi32_ps(p.a), _mm512_castsi512_ps(step.planeA),
                                 _mm512_castsi512_ps(step.planeB), alpha)) {
            for (int k = 0; k < 16; k += 4)
                editableQuad<Editable8, true, OutputStraight, PreserveRgb>(
                    s + 4 * (j + k), pa + j + k, pb + j + k, o + 4 * (j + k));
            continue;
        }
        if constexpr (OutputStraight) {
            p.a = alpha;
        } else {
            straightToPremultiplied16x8<PreserveRgb>(p, alpha);
        }
        storeSaturated16x8<Stream>(o + 4 * j, p);
    }
    return j + straightRun8<OutputStraight, PreserveRgb, false>(s + 4 * j, pa + j, pb + j,
                                                                o + 4 * j, n - j);
}

// ---------------------------------------------------------------------------
// 16-bit Editable, eight pixels a step, with the rule's arithmetic: the new
// alpha and premultiplied colour's factor and products in double lanes, as
// the rule computes them (channel / 32768 is exact, and so is the rule's
// factor fl(fl(N / 2^15) / fl(D / 2^15)) = fl(N / D)), and straight colour
// times the new alpha in integer lanes, where it is exact: the rule's
// c x (a' / 2^15) + 0.5 is (c a' + 2^14) / 2^15, c a' < 2^31. Channels
// above 32768 stay as the rule keeps them where the factor is exactly 1.

// One channel of eight pixels in 32-bit lanes, in the order 0, 1, 4, 5, 2, 3,
// 6, 7 that the 16-bit unpacking leaves.
struct Pixels16 {
    __m256i a, r, g, b;
};

__attribute__((target("avx2"))) inline Pixels16 loadPixels16(const std::uint16_t* s) {
    const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16));
    const __m256i t0 = _mm256_unpacklo_epi16(p0, p1);  // a0 a4 r0 r4 g0 g4 b0 b4 | 2, 6
    const __m256i t1 = _mm256_unpackhi_epi16(p0, p1);  // a1 a5 r1 r5 g1 g5 b1 b5 | 3, 7
    const __m256i ar = _mm256_unpacklo_epi16(t0, t1);  // a0 a1 a4 a5 r0 r1 r4 r5 | 2, 3, 6, 7
    const __m256i gb = _mm256_unpackhi_epi16(t0, t1);
    const __m256i zero = _mm256_setzero_si256();
    return Pixels16{_mm256_unpacklo_epi16(ar, zero), _mm256_unpackhi_epi16(ar, zero),
                    _mm256_unpacklo_epi16(gb, zero), _mm256_unpackhi_epi16(gb, zero)};
}

__attribute__((target("avx2"))) inline void storePixels16(std::uint16_t* o, const Pixels16& p) {
    const __m256i ar = _mm256_packus_epi32(p.a, p.r);
    const __m256i gb = _mm256_packus_epi32(p.g, p.b);
    const __m256i ag = _mm256_unpacklo_epi16(ar, gb);  // a0 g0 a1 g1 a4 g4 a5 g5 | ...
    const __m256i rb = _mm256_unpackhi_epi16(ar, gb);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_unpacklo_epi16(ag, rb));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16), _mm256_unpackhi_epi16(ag, rb));
}

// Eight floats of a plane in the pixels' lane order.
__attribute__((target("avx2"))) inline __m256 planeLanes16(const float* plane) {
    return _mm256_permutevar8x32_ps(_mm256_loadu_ps(plane),
                                    _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
}

// Lanes 0-3 and 4-7 of eight 32-bit integers as doubles, and back.
__attribute__((target("avx2"))) inline __m256d lowDoubles(__m256i v) {
    return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v));
}
__attribute__((target("avx2"))) inline __m256d highDoubles(__m256i v) {
    return _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
}
__attribute__((target("avx2"))) inline __m256i truncated(__m256d low, __m256d high) {
    return _mm256_setr_m128i(_mm256_cvttpd_epi32(low), _mm256_cvttpd_epi32(high));
}

// The new alpha of four pixels by the rule (`a` the source alpha, planes
// widened): above 1 the maximum, below 0 (or NaN) 0, else v x 32768 + 0.5
// truncated.
__attribute__((target("avx2"))) inline __m256d alphaUnit16(__m256d a, __m256 planes, __m256 planesB,
                                                           int half) {
    const __m256d pa = _mm256_cvtps_pd(half == 0 ? _mm256_castps256_ps128(planes)
                                                 : _mm256_extractf128_ps(planes, 1));
    const __m256d pb = _mm256_cvtps_pd(half == 0 ? _mm256_castps256_ps128(planesB)
                                                 : _mm256_extractf128_ps(planesB, 1));
    // Equal planes give plane A itself (the product is NaN for infinite ones).
    const __m256d v = _mm256_blendv_pd(
        _mm256_add_pd(pa, _mm256_mul_pd(_mm256_sub_pd(pb, pa),
                                        _mm256_mul_pd(a, _mm256_set1_pd(1.0 / 32768.0)))),
        pa, _mm256_cmp_pd(pa, pb, _CMP_EQ_OQ));
    // max returns its second operand for a NaN.
    const __m256d clamped =
        _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(1.0));
    return _mm256_add_pd(_mm256_mul_pd(clamped, _mm256_set1_pd(32768.0)), _mm256_set1_pd(0.5));
}

__attribute__((target("avx2"))) inline __m256i newAlpha16(const Pixels16& p, __m256 planeA,
                                                          __m256 planeB) {
    const __m256i alpha = truncated(alphaUnit16(lowDoubles(p.a), planeA, planeB, 0),
                                    alphaUnit16(highDoubles(p.a), planeA, planeB, 1));
    // Untouched pixels keep their alpha, above 32768 too.
    const __m256 untouched = _mm256_and_ps(_mm256_cmp_ps(planeA, _mm256_setzero_ps(), _CMP_EQ_OQ),
                                           _mm256_cmp_ps(planeB, _mm256_set1_ps(1.0f), _CMP_EQ_OQ));
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(alpha), _mm256_castsi256_ps(p.a), untouched));
}

// Straight colour for a premultiplied output: times the new alpha (kept
// where that is 32768, and with preserveRgb where it is 0).
__attribute__((target("avx2"))) inline __m256i timesAlpha16(__m256i c, __m256i alpha,
                                                            __m256i kept) {
    // c a' + 2^14 stays below 2^32 even for channels and alphas up to 65535.
    const __m256i q = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(c, alpha), _mm256_set1_epi32(1 << 14)), 15);
    return _mm256_blendv_epi8(_mm256_min_epi32(q, _mm256_set1_epi32(32768)), c, kept);
}

template <bool PreserveRgb>
__attribute__((target("avx2"))) inline void straightToPremultiplied16(Pixels16& p, __m256i alpha) {
    __m256i kept = _mm256_cmpeq_epi32(alpha, _mm256_set1_epi32(32768));
    if constexpr (PreserveRgb)
        kept = _mm256_or_si256(kept, _mm256_cmpeq_epi32(alpha, _mm256_setzero_si256()));
    p.r = timesAlpha16(p.r, alpha, kept);
    p.g = timesAlpha16(p.g, alpha, kept);
    p.b = timesAlpha16(p.b, alpha, kept);
    p.a = alpha;
}

// One channel times the factors (low and high lanes): kept where the factor
// is exactly 1, else clamped to 32768, plus 0.5, truncated.
__attribute__((target("avx2"))) inline __m256i timesFactor16(__m256i c, __m256d low, __m256d high,
                                                             __m256i kept) {
    const __m256d max = _mm256_set1_pd(32768.0);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256i q =
        truncated(_mm256_add_pd(_mm256_min_pd(_mm256_mul_pd(lowDoubles(c), low), max), half),
                  _mm256_add_pd(_mm256_min_pd(_mm256_mul_pd(highDoubles(c), high), max), half));
    return _mm256_blendv_epi8(q, c, kept);
}

// Premultiplied colour times N / D in double lanes.
__attribute__((target("avx2"))) inline void scale16(Pixels16& p, __m256i numerator,
                                                    __m256i denominator) {
    const __m256d low = _mm256_div_pd(lowDoubles(numerator), lowDoubles(denominator));
    const __m256d high = _mm256_div_pd(highDoubles(numerator), highDoubles(denominator));
    // The factor is exactly 1 where N = D.
    const __m256i kept = _mm256_cmpeq_epi32(numerator, denominator);
    p.r = timesFactor16(p.r, low, high, kept);
    p.g = timesFactor16(p.g, low, high, kept);
    p.b = timesFactor16(p.b, low, high, kept);
}

// Premultiplied colour for the new alpha: unpremultiplied (N = 32768) under
// a straight output or, with preserveRgb, where the new alpha is 0; else
// rescaled (N the new alpha, D where it equals the source alpha). D is the
// source alpha, or 32768 where it is 0 (the factor is then the new alpha
// alone, and an unpremultiplied colour is kept).
template <bool OutputStraight, bool PreserveRgb>
__attribute__((target("avx2"))) inline void premultipliedColour16(Pixels16& p, __m256i alpha) {
    const __m256i full = _mm256_set1_epi32(32768);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i denominator = _mm256_blendv_epi8(p.a, full, _mm256_cmpeq_epi32(p.a, zero));
    __m256i numerator = full;
    if constexpr (!OutputStraight) {
        numerator = _mm256_blendv_epi8(alpha, denominator, _mm256_cmpeq_epi32(alpha, p.a));
        if constexpr (PreserveRgb)
            numerator = _mm256_blendv_epi8(numerator, full, _mm256_cmpeq_epi32(alpha, zero));
    }
    scale16(p, numerator, denominator);
    p.a = alpha;
}

// Eight pixels a step. Untouched steps keep the source alpha; erased steps
// have alpha 0. Premultiplied in and out, an untouched step is the source
// itself and (without preserveRgb) an erased one the source where its alpha
// is 0 and 0 elsewhere; straight in and out, an untouched step is the source
// and an erased one its colour.
template <bool InputStraight, bool OutputStraight, bool PreserveRgb>
__attribute__((target("avx2"))) std::int64_t editableRun16(const std::uint16_t* s, const float* pa,
                                                           const float* pb, std::uint16_t* o,
                                                           std::int64_t n) {
    constexpr bool kSameAlpha = InputStraight == OutputStraight;
    std::int64_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const std::uint16_t* in = s + 4 * j;
        std::uint16_t* out = o + 4 * j;
        const __m256 rawA = _mm256_loadu_ps(pa + j);
        const __m256 rawB = _mm256_loadu_ps(pb + j);
        const StepPlanes kind = stepPlanes(rawA, rawB);
        if (kind == StepPlanes::kUntouched && kSameAlpha) {
            Editable16::copy8(in, out);
            continue;
        }
        if (kind == StepPlanes::kErased && !InputStraight && !OutputStraight && !PreserveRgb) {
            Editable16::keepTransparent(in, out);
            continue;
        }
        Pixels16 p = loadPixels16(in);
        __m256i alpha = _mm256_setzero_si256();
        if (kind == StepPlanes::kUntouched) {
            alpha = p.a;
        } else if (kind == StepPlanes::kOther) {
            alpha = newAlpha16(p, planeLanes16(pa + j), planeLanes16(pb + j));
        }
        if constexpr (InputStraight) {
            if constexpr (OutputStraight) {
                p.a = alpha;
            } else {
                straightToPremultiplied16<PreserveRgb>(p, alpha);
            }
        } else {
            premultipliedColour16<OutputStraight, PreserveRgb>(p, alpha);
        }
        storePixels16(out, p);
    }
    return j;
}

// The run for a mode combination, chosen once per call.
template <class Fn>
Fn editableFor(EditableModes m, const Fn (&runs)[8]) {
    return runs[(m.inputStraight ? 4 : 0) + (m.outputStraight ? 2 : 0) + (m.preserveRgb ? 1 : 0)];
}

}  // namespace

std::int64_t coverPremultiplied8Vector(const std::uint8_t* source, const float* coverage,
                                       std::uint8_t* out, std::int64_t count, bool stream) {
    if (!haveAvx2())
        return 0;
    return stream ? cover8Run<true, false>(source, coverage, out, count)
                  : cover8Run<false, false>(source, coverage, out, count);
}
std::int64_t coverPremultiplied16Vector(const std::uint16_t* source, const float* coverage,
                                        std::uint16_t* out, std::int64_t count, bool) {
    return haveAvx2() ? premultiplied16(source, coverage, out, count) : 0;
}
std::int64_t coverPremultipliedFloatVector(const float* source, const float* coverage, float* out,
                                           std::int64_t count, bool stream) {
    if (!haveAvx2())
        return coverFloatSse2<false>(source, coverage, out, count);
    return stream ? coverFloat<true, false>(source, coverage, out, count)
                  : coverFloat<false, false>(source, coverage, out, count);
}
std::int64_t coverAlpha8Vector(const std::uint8_t* source, const float* coverage, std::uint8_t* out,
                               std::int64_t count, bool stream) {
    if (!haveAvx2())
        return 0;
    return stream ? cover8Run<true, true>(source, coverage, out, count)
                  : cover8Run<false, true>(source, coverage, out, count);
}
std::int64_t coverAlpha16Vector(const std::uint16_t* source, const float* coverage,
                                std::uint16_t* out, std::int64_t count, bool) {
    return haveAvx2() ? alpha16(source, coverage, out, count) : 0;
}
std::int64_t coverAlphaFloatVector(const float* source, const float* coverage, float* out,
                                   std::int64_t count, bool stream) {
    if (!haveAvx2())
        return coverFloatSse2<true>(source, coverage, out, count);
    return stream ? coverFloat<true, true>(source, coverage, out, count)
                  : coverFloat<false, true>(source, coverage, out, count);
}

std::int64_t editable8Vector(const std::uint8_t* source, const float* planeA, const float* planeB,
                             std::uint8_t* out, std::int64_t count, EditableModes modes,
                             bool stream) {
    if (!haveAvx2())
        return 0;
    using Run = std::int64_t (*)(const std::uint8_t*, const float*, const float*, std::uint8_t*,
                                 std::int64_t);
    static const Run kWide[8] = {
        premultipliedRun16x8<false, false>,   premultipliedRun16x8<false, true>,
        premultipliedRun16x8<true, false>,    premultipliedRun16x8<true, true>,
        straightRun16x8<false, false, false>, straightRun16x8<false, true, false>,
        straightRun16x8<true, false, false>,  straightRun16x8<true, true, false>,
    };
    static const Run kRuns[8] = {
        premultipliedRun8<false, false>,   premultipliedRun8<false, true>,
        premultipliedRun8<true, false>,    premultipliedRun8<true, true>,
        straightRun8<false, false, false>, straightRun8<false, true, false>,
        straightRun8<true, false, false>,  straightRun8<true, true, false>,
    };
    // Streaming pays with straight input only. Premultiplied input waits on
    // its arithmetic (the ties' gather, the divisions), and streaming its
    // stores measured slower. By [wide][output straight, preserveRgb].
    static const Run kStreaming[2][4] = {
        {straightRun8<false, false, true>, straightRun8<false, true, true>,
         straightRun8<true, false, true>, straightRun8<true, true, true>},
        {straightRun16x8<false, false, true>, straightRun16x8<false, true, true>,
         straightRun16x8<true, false, true>, straightRun16x8<true, true, true>},
    };
    // The premultiplied runs round their tie pixels after each block,
    // reading the source again: a run written over its own source is taken
    // from a copy of it, a thousand pixels at a time. The last part takes
    // what is left below a thousand and sixteen, so that, as a run written
    // apart, it is never shorter than a step of sixteen unless the whole run
    // is, and reports the pixels done as that run would.
    const auto first = reinterpret_cast<std::uintptr_t>(source);
    const auto to = reinterpret_cast<std::uintptr_t>(out);
    const auto bytes = static_cast<std::uintptr_t>(4 * count);
    if (!modes.inputStraight && to < first + bytes && first < to + bytes) {
        constexpr std::int64_t kCopied = 1024;
        alignas(64) std::uint8_t copy[4 * (kCopied + 16)];
        std::int64_t done = 0;
        while (done < count) {
            const std::int64_t left = count - done;
            const std::int64_t m = left < kCopied + 16 ? left : kCopied;
            std::memcpy(copy, source + 4 * done, static_cast<std::size_t>(4 * m));
            const std::int64_t part = editable8Vector(copy, planeA + done, planeB + done,
                                                      out + 4 * done, m, modes, stream);
            done += part;
            if (part != m)
                break;
        }
        return done;
    }
    const bool wide = wideEditable8.load(std::memory_order_relaxed) && haveAvx512();
    const Run plain = wide ? editableFor(modes, kWide) : editableFor(modes, kRuns);
    if (count < 16)
        return plain(source, planeA, planeB, out, count);
    // Streaming starts at the first pixel on a line. The pixels before it,
    // and those after the run's last whole step of eight, are taken from a
    // sixteen-pixel step (the first, the last) computed into a block of its
    // own.
    const auto address = reinterpret_cast<std::uintptr_t>(out);
    const auto lead = static_cast<std::int64_t>((64 - address % 64) % 64 / 4);
    const bool streaming = stream && modes.inputStraight && address % 4 == 0 && count >= lead + 16;
    const std::int64_t from = streaming ? lead : 0;
    alignas(64) std::uint8_t block[64];
    if (from != 0) {
        plain(source, planeA, planeB, block, 16);
        std::memcpy(out, block, static_cast<std::size_t>(4 * from));
    }
    // Every form of the run takes whole steps of eight.
    const Run run =
        streaming ? kStreaming[wide][(modes.outputStraight ? 2 : 0) + (modes.preserveRgb ? 1 : 0)]
                  : plain;
    run(source + 4 * from, planeA + from, planeB + from, out + 4 * from, count - from);
    const std::int64_t rest = (count - from) % 8;
    if (rest != 0) {
        plain(source + 4 * (count - 16), planeA + (count - 16), planeB + (count - 16), block, 16);
        std::memcpy(out + 4 * (count - rest), block + 4 * (16 - rest),
                    static_cast<std::size_t>(4 * rest));
    }
    return count;
}
std::int64_t editable16Vector(const std::uint16_t* source, const float* planeA, const float* planeB,
                              std::uint16_t* out, std::int64_t count, EditableModes modes) {
    if (!haveAvx2())
        return 0;
    using Run = std::int64_t (*)(const std::uint16_t*, const float*, const float*, std::uint16_t*,
                                 std::int64_t);
    static const Run kRuns[8] = {
        editableRun16<false, false, false>, editableRun16<false, false, true>,
        editableRun16<false, true, false>,  editableRun16<false, true, true>,
        editableRun16<true, false, false>,  editableRun16<true, false, true>,
        editableRun16<true, true, false>,   editableRun16<true, true, true>,
    };
    return editableFor(modes, kRuns)(source, planeA, planeB, out, count);
}
std::int64_t editableFloatVector(const float* source, const float* planeA, const float* planeB,
                                 float* out, std::int64_t count, EditableModes modes) {
    if (!haveAvx2())
        return 0;
    using Run = std::int64_t (*)(const float*, const float*, const float*, float*, std::int64_t);
    static const Run kRuns[8] = {
        editableRunFloat<false, false, false>, editableRunFloat<false, false, true>,
        editableRunFloat<false, true, false>,  editableRunFloat<false, true, true>,
        editableRunFloat<true, false, false>,  editableRunFloat<true, false, true>,
        editableRunFloat<true, true, false>,   editableRunFloat<true, true, true>,
    };
    return editableFor(modes, kRuns)(source, planeA, planeB, out, count);
}

bool allowWideEditable8(bool allow) {
    return wideEditable8.exchange(allow);
}

void finishStreamingStores() {
    _mm_sfence();
}

std::int64_t streamAlignment() {
    return 64;
}

#else

std::int64_t coverPremultiplied8Vector(const std::uint8_t*, const float*, std::uint8_t*,
                                       std::int64_t, bool) {
    return 0;
}
std::int64_t coverPremultiplied16Vector(const std::uint16_t*, const float*, std::uint16_t*,
                                        std::int64_t, bool) {
    return 0;
}
std::int64_t coverPremultipliedFloatVector(const float*, const float*, float*, std::int64_t, bool) {
    return 0;
}
std::int64_t coverAlpha8Vector(const std::uint8_t*, const float*, std::uint8_t*, std::int64_t,
                               bool) {
    return 0;
}
std::int64_t coverAlpha16Vector(const std::uint16_t*, const float*, std::uint16_t*, std::int64_t,
                                bool) {
    return 0;
}
std::int64_t coverAlphaFloatVector(const float*, const float*, float*, std::int64_t, bool) {
    return 0;
}
std::int64_t editable8Vector(const std::uint8_t*, const float*, const float*, std::uint8_t*,
                             std::int64_t, EditableModes, bool) {
    return 0;
}
std::int64_t editable16Vector(const std::uint16_t*, const float*, const float*, std::uint16_t*,
                              std::int64_t, EditableModes) {
    return 0;
}
std::int64_t editableFloatVector(const float*, const float*, const float*, float*, std::int64_t,
                                 EditableModes) {
    return 0;
}
bool allowWideEditable8(bool) {
    return false;
}
void finishStreamingStores() {}
std::int64_t streamAlignment() {
    return 0;
}

#endif

}  // namespace brenvallis::ae
