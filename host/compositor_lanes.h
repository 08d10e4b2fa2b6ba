#pragma once

// The compositor's vector forms, private to them: the x86 lane helpers that
// several of their files share, and what each file gives the dispatch in
// compositor_vector.cpp.
//
//   compositor_coverage_runs.cpp   the Preserve paths (coverage times pixel)
//   compositor_editable_runs.cpp   16-bit and float Editable
//   compositor_editable8_runs.cpp  8-bit Editable in float lanes, eight pixels a step
//   compositor_editable8_ties.cpp  the rounding of 8-bit Editable's colour ties
//   compositor_editable8_avx512.cpp  8-bit Editable in 512-bit lanes
//
// Every run takes whole steps of its width from the start and returns how
// many pixels it did; the caller finishes the rest.

#include <cstdint>

#include "host/compositor_vector.h"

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

#if defined(BV_COMPOSITOR_X86)

namespace brenvallis::ae::lanes {

// The Preserve paths: all four channels times the coverage, or the alpha
// alone (straight). Sixteen pixels a step at 8 bits, four at 16 bits, eight
// (four in SSE2) in float. `stream` as compositor_vector.h says.
std::int64_t premultiplied8Avx2(const std::uint8_t* source, const float* coverage,
                                std::uint8_t* out, std::int64_t count, bool stream);
std::int64_t alpha8Avx2(const std::uint8_t* source, const float* coverage, std::uint8_t* out,
                        std::int64_t count, bool stream);
std::int64_t premultiplied16Avx2(const std::uint16_t* source, const float* coverage,
                                 std::uint16_t* out, std::int64_t count);
std::int64_t alpha16Avx2(const std::uint16_t* source, const float* coverage, std::uint16_t* out,
                         std::int64_t count);
std::int64_t premultipliedFloatAvx2(const float* source, const float* coverage, float* out,
                                    std::int64_t count, bool stream);
std::int64_t alphaFloatAvx2(const float* source, const float* coverage, float* out,
                            std::int64_t count, bool stream);
std::int64_t premultipliedFloatSse2(const float* source, const float* coverage, float* out,
                                    std::int64_t count);
std::int64_t alphaFloatSse2(const float* source, const float* coverage, float* out,
                            std::int64_t count);

// Editable at 16 bits and in float, eight pixels a step.
std::int64_t editable16Avx2(const std::uint16_t* source, const float* planeA, const float* planeB,
                            std::uint16_t* out, std::int64_t count, EditableModes modes);
std::int64_t editableFloatAvx2(const float* source, const float* planeA, const float* planeB,
                               float* out, std::int64_t count, EditableModes modes);

// 8-bit Editable: a run over whole steps of eight pixels. With `stream`
// (straight input only: premultiplied input has no streaming form and gets
// the plain run) its stores bypass the caches, the output starting on a
// 64-byte line. The wide run takes steps of sixteen in 512-bit lanes and
// the last step of eight, if any, as the eight-pixel run does.
using Editable8Run = std::int64_t (*)(const std::uint8_t* source, const float* planeA,
                                      const float* planeB, std::uint8_t* out, std::int64_t count);
Editable8Run editable8Run(EditableModes modes, bool stream);
Editable8Run editable8WideRun(EditableModes modes, bool stream);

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
        if constexpr (PreserveRgb) {
            return _mm256_blendv_pd(toNewAlpha, unpremultiply, cleared);
        }
        return toNewAlpha;
    }
}

// An integer channel times the factor, clamped to 0..max, plus 0.5, truncated.
__attribute__((target("avx2"))) inline __m128i scaleChannel(__m128i c, __m256d factor, double max) {
    __m256d x = _mm256_mul_pd(_mm256_cvtepi32_pd(c), factor);
    x = _mm256_max_pd(_mm256_min_pd(x, _mm256_set1_pd(max)), _mm256_setzero_pd());
    return _mm256_cvttpd_epi32(_mm256_add_pd(x, _mm256_set1_pd(0.5)));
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

// A step's planes: all untouched, all erased, or anything else.
enum class StepPlanes { kUntouched, kErased, kOther };

__attribute__((target("avx2"))) inline StepPlanes stepPlanes(__m256 planeA, __m256 planeB) {
    const __m256i a = _mm256_castps_si256(planeA);
    const __m256i b = _mm256_castps_si256(planeB);
    const __m256i untouched =
        _mm256_or_si256(a, _mm256_xor_si256(b, _mm256_castps_si256(_mm256_set1_ps(1.0f))));
    if (_mm256_testz_si256(untouched, untouched)) {
        return StepPlanes::kUntouched;
    }
    const __m256i erased = _mm256_or_si256(a, b);
    if (_mm256_testz_si256(erased, erased)) {
        return StepPlanes::kErased;
    }
    return StepPlanes::kOther;
}

// The run for a mode combination, chosen once per call.
template <class Fn>
Fn editableFor(EditableModes m, const Fn (&runs)[8]) {
    return runs[(m.inputStraight ? 4 : 0) + (m.outputStraight ? 2 : 0) + (m.preserveRgb ? 1 : 0)];
}

}  // namespace brenvallis::ae::lanes

#endif
