// 8-bit Editable in float lanes, eight pixels a step, with the double rule's
// bits (premultiplied colour and its ties: compositor_editable8_ties.cpp).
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

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "host/compositor_editable8_ties.h"
#include "host/compositor_lanes.h"

#if defined(BV_COMPOSITOR_X86)

namespace brenvallis::ae::lanes {
namespace {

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
    for (int k = 0; k < 4; ++k) {
        sets.thresholds[k] =
            _mm256_castsi256_ps(_mm256_set1_epi32(rules.unpremultipliedThresholds[k] << 15));
    }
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

// The new alpha of eight pixels as channels (`a` the source alpha), or false
// when a lane is too close to a rounding step, or its planes out of range, to
// be sure of it. With `Unclamped` the lanes may lie below 0 or above 255, for
// a store that saturates. Clamped, `whole` (when given) receives the same
// values as floats.
template <bool Unclamped = false>
__attribute__((target("avx2"))) inline bool newAlpha8(__m256 a, __m256 planeA, __m256 planeB,
                                                      __m256i& alpha, __m256* whole = nullptr) {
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
    if (!_mm256_testz_ps(unsure, unsure)) {
        return false;
    }
    if constexpr (Unclamped) {
        alpha = _mm256_cvttps_epi32(t);
    } else {
        // Below 0 gives 0, above 1 (t beyond 255.5) gives 255.
        const __m256 clamped =
            _mm256_min_ps(_mm256_max_ps(t, _mm256_setzero_ps()), _mm256_set1_ps(255.5f));
        alpha = _mm256_cvttps_epi32(clamped);
        if (whole != nullptr) {
            *whole = _mm256_round_ps(clamped, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        }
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
// pair's threshold rounds it. `s` is the block's input; `count` pixels
// are noted.
__attribute__((target("avx2"))) void roundNotedTies8(const std::uint8_t* s, std::uint8_t* o,
                                                     const TiePixels& ties, int count,
                                                     const std::uint8_t* firstDown) {
    for (int k = 0; k < count; k += 8) {
        const int left = count - k;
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
        for (int lane = 0; lane < std::min(left, 8); ++lane) {
            std::memcpy(o + at[lane], &pixel[lane], 4);
        }
    }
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
// 0 or, with preserveRgb, unpremultiplied there. `sourceAlpha` and
// `alpha` are the source and new alphas as floats. Returns the lanes at a
// tie, which are left rounded down.
template <bool PreserveRgb>
__attribute__((target("avx2"))) inline int rescale8(Pixels8& p, __m256 sourceAlpha, __m256 alpha) {
    // N: the new alpha, D where it equals the source alpha, 255 where the
    // colour is unpremultiplied. N / D is then exactly 1 for kept colour and 0
    // for cleared colour. Taken in float lanes from the alphas as floats, so
    // that the division waits for no conversion of the new alpha.
    const __m256 full = _mm256_set1_ps(255.0f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 d =
        _mm256_blendv_ps(sourceAlpha, full, _mm256_cmp_ps(sourceAlpha, zero, _CMP_EQ_OQ));
    __m256 numerator = _mm256_blendv_ps(alpha, d, _mm256_cmp_ps(alpha, sourceAlpha, _CMP_EQ_OQ));
    if constexpr (PreserveRgb) {
        numerator = _mm256_blendv_ps(numerator, full, _mm256_cmp_ps(alpha, zero, _CMP_EQ_OQ));
    }
    const __m256 factor = _mm256_div_ps(numerator, d);
    const __m256i denominator = divisorOf(p.a);
    // The ties of rescaled colour depend on the pair. A step whose D are all
    // odd has none (2 c N = (2 k + 1) D has no solution then), as for an
    // opaque source; every other rounds down and tells its tie lanes.
    const __m256 up = _mm256_set1_ps(0.5f + kTieBias);
    const __m256 r = _mm256_mul_ps(_mm256_cvtepi32_ps(p.r), factor);
    const __m256 g = _mm256_mul_ps(_mm256_cvtepi32_ps(p.g), factor);
    const __m256 b = _mm256_mul_ps(_mm256_cvtepi32_ps(p.b), factor);
    if (_mm256_testc_si256(denominator, _mm256_set1_epi32(1))) {
        p.r = roundWith(r, up);
        p.g = roundWith(g, up);
        p.b = roundWith(b, up);
        return 0;
    }
    const __m256 down = _mm256_set1_ps(0.5f - kTieBias);
    p.r = roundWith(r, down);
    p.g = roundWith(g, down);
    p.b = roundWith(b, down);
    const __m256i apart = _mm256_or_si256(_mm256_or_si256(_mm256_sub_epi32(roundWith(r, up), p.r),
                                                          _mm256_sub_epi32(roundWith(g, up), p.g)),
                                          _mm256_sub_epi32(roundWith(b, up), p.b));
    return _mm256_movemask_ps(
        _mm256_castsi256_ps(_mm256_cmpgt_epi32(apart, _mm256_setzero_si256())));  // apart is 0 or 1
}

// The tie lanes of each step of a block, a byte a step. A step notes its
// own with one store whose place depends on no other step: a list of tie
// pixels packed as the steps go made each step's last instructions wait
// for the count of the ones before it, and for a table lookup and a lane
// permute, at the end of its longest chain.
struct TieSteps {
    alignas(64) std::uint8_t lanes[TiePixels::kBlock / 8];
};

// The tie pixels of the block's first `steps` steps listed in `ties` with
// the N and D of their step (the source alpha read from `s`, the new alpha
// from `o`, as rescale8 takes them); returns how many.
template <bool PreserveRgb>
int listTies8(const std::uint8_t* s, const std::uint8_t* o, const TieSteps& tieSteps,
              std::int64_t steps, TiePixels& ties) {
    int count = 0;
    for (std::int64_t word = 0; word < (steps + 7) / 8; ++word) {
        std::uint64_t lanes;
        std::memcpy(&lanes, tieSteps.lanes + 8 * word, 8);
        while (lanes != 0) {
            // Each byte of the word holds the tie lanes of eight pixels, so
            // bit b of the word is pixel 64 word + b.
            const auto pixel = static_cast<int>(64 * word + std::countr_zero(lanes));
            lanes &= lanes - 1;
            const int a = s[4 * pixel];
            const int alpha = o[4 * pixel];
            const int denominator = a == 0 ? 255 : a;
            int numerator = alpha == a ? denominator : alpha;
            if (PreserveRgb && alpha == 0) {
                numerator = 255;
            }
            ties.noted[count++] = (pixel << 16) | (numerator << 8) | denominator;
        }
    }
    return count;
}

// The three read streams of a step asked for 512 pixels (2 KiB of each)
// ahead, as the 512-bit runs ask for theirs: over the planes of a painted
// document that measured about a tenth faster than the processor's own
// prefetching alone.
inline void prefetchAhead(const std::uint8_t* s, const float* pa, const float* pb) {
    constexpr std::int64_t kAhead = 512;  // pixels
    _mm_prefetch(reinterpret_cast<const char*>(pa + kAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(pb + kAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(s + 4 * kAhead), _MM_HINT_T0);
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
    TieSteps tieSteps;
    // Block by block, the ties of each rounded after it.
    for (std::int64_t block = 0; j + 8 <= n; block = j) {
        const std::int64_t end = std::min(n, block + TiePixels::kBlock);
        if constexpr (!OutputStraight) {
            std::memset(tieSteps.lanes, 0, sizeof tieSteps.lanes);
        }
        for (; j + 8 <= end; j += 8) {
            prefetchAhead(s + 4 * j, pa + j, pb + j);
            const __m256 planeA = _mm256_loadu_ps(pa + j);
            const __m256 planeB = _mm256_loadu_ps(pb + j);
            const __m256i px = loadBytes(s + 4 * j);
            Pixels8 p;
            __m256 sourceAlpha = _mm256_setzero_ps();
            __m256 alphaWhole = _mm256_setzero_ps();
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
                    sourceAlpha = _mm256_cvtepi32_ps(p.a);
                    if (newAlpha8<OutputStraight>(sourceAlpha, planeA, planeB, alpha,
                                                  &alphaWhole)) {
                        break;
                    }
                    editableQuad<Editable8, false, OutputStraight, PreserveRgb>(s + 4 * j, pa + j,
                                                                                pb + j, o + 4 * j);
                    editableQuad<Editable8, false, OutputStraight, PreserveRgb>(
                        s + 4 * j + 16, pa + j + 4, pb + j + 4, o + 4 * j + 16);
                    continue;
            }
            if constexpr (OutputStraight) {
                unpremultiply8(p, ties);
            } else {
                tieSteps.lanes[(j - block) / 8] =
                    static_cast<std::uint8_t>(rescale8<PreserveRgb>(p, sourceAlpha, alphaWhole));
            }
            p.a = alpha;
            storeSaturated8(o + 4 * j, p);
        }
        if constexpr (!OutputStraight) {
            const int count = listTies8<PreserveRgb>(s + 4 * block, o + 4 * block, tieSteps,
                                                     (j - block) / 8, tiePixels);
            roundNotedTies8(s + 4 * block, o + 4 * block, tiePixels, count, ties.firstDown);
        }
    }
    return j;
}

}  // namespace

Editable8Run editable8Run(EditableModes modes, bool stream) {
    static const Editable8Run kRuns[8] = {
        premultipliedRun8<false, false>,   premultipliedRun8<false, true>,
        premultipliedRun8<true, false>,    premultipliedRun8<true, true>,
        straightRun8<false, false, false>, straightRun8<false, true, false>,
        straightRun8<true, false, false>,  straightRun8<true, true, false>,
    };
    // Streaming pays with straight input only. Premultiplied input waits on
    // its arithmetic (the ties' gather, the divisions), and streaming its
    // stores measured slower. By [output straight, preserveRgb].
    static const Editable8Run kStreaming[4] = {
        straightRun8<false, false, true>, straightRun8<false, true, true>,
        straightRun8<true, false, true>, straightRun8<true, true, true>};
    if (stream && modes.inputStraight) {
        return kStreaming[(modes.outputStraight ? 2 : 0) + (modes.preserveRgb ? 1 : 0)];
    }
    return editableFor(modes, kRuns);
}

}  // namespace brenvallis::ae::lanes

#endif
