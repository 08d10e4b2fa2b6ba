// Editable incoming alpha at 16 bits and in float, eight pixels a step.

#include "host/compositor_lanes.h"

#if defined(BV_COMPOSITOR_X86)

namespace brenvallis::ae::lanes {
namespace {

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
        for (int k = 0; k < 2; ++k) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16 * k),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * k)));
        }
    }
};

// A float channel times the factor in double, or kept where the factor is 1.
__attribute__((target("avx2"))) inline __m128 scaleChannel(__m128 c, __m256d factor, __m128 keep) {
    return _mm_blendv_ps(_mm256_cvtpd_ps(_mm256_mul_pd(factor, _mm256_cvtps_pd(c))), c, keep);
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
                    for (int k = 0; k < 4; ++k) {
                        _mm256_storeu_ps(o + 4 * j + 8 * k, px[k]);
                    }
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
    if constexpr (PreserveRgb) {
        kept = _mm256_or_si256(kept, _mm256_cmpeq_epi32(alpha, _mm256_setzero_si256()));
    }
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
        if constexpr (PreserveRgb) {
            numerator = _mm256_blendv_epi8(numerator, full, _mm256_cmpeq_epi32(alpha, zero));
        }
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

}  // namespace

std::int64_t editable16Avx2(const std::uint16_t* source, const float* planeA, const float* planeB,
                            std::uint16_t* out, std::int64_t count, EditableModes modes) {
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

std::int64_t editableFloatAvx2(const float* source, const float* planeA, const float* planeB,
                               float* out, std::int64_t count, EditableModes modes) {
    using Run = std::int64_t (*)(const float*, const float*, const float*, float*, std::int64_t);
    static const Run kRuns[8] = {
        editableRunFloat<false, false, false>, editableRunFloat<false, false, true>,
        editableRunFloat<false, true, false>,  editableRunFloat<false, true, true>,
        editableRunFloat<true, false, false>,  editableRunFloat<true, false, true>,
        editableRunFloat<true, true, false>,   editableRunFloat<true, true, true>,
    };
    return editableFor(modes, kRuns)(source, planeA, planeB, out, count);
}

}  // namespace brenvallis::ae::lanes

#endif
