// 8-bit Editable in 512-bit lanes, sixteen pixels a step, where the
// processor has them: the same float arithmetic and tie rules as the runs
// of eight pixels (compositor_editable8_runs.cpp), a step's masks held in
// mask registers. The unpremultiplied ties take the source alpha's own
// threshold, looked up by byte permutes from the 256 entries of (255, D)
// held in four registers.

#include <algorithm>
#include <cstdint>

#include "host/compositor_editable8_ties.h"
#include "host/compositor_lanes.h"

#if defined(BV_COMPOSITOR_X86)

namespace brenvallis::ae::lanes {
namespace {

#define BV_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi")))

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
    if ((outOfRange | near) != 0) {
        return false;
    }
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
    if constexpr (PreserveRgb) {
        numerator =
            _mm512_mask_mov_epi32(numerator, _mm512_cmpeq_epi32_mask(alpha, _mm512_setzero_si512()),
                                  _mm512_set1_epi32(255));
    }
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
                    for (int k = 0; k < 16; k += 4) {
                        editableQuad<Editable8, false, OutputStraight, PreserveRgb>(
                            s + 4 * (j + k), pa + j + k, pb + j + k, o + 4 * (j + k));
                    }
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
    return j + editable8Run(EditableModes{false, OutputStraight, PreserveRgb}, false)(
                   s + 4 * j, pa + j, pb + j, o + 4 * j, n - j);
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
            for (int k = 0; k < 16; k += 4) {
                editableQuad<Editable8, true, OutputStraight, PreserveRgb>(
                    s + 4 * (j + k), pa + j + k, pb + j + k, o + 4 * (j + k));
            }
            continue;
        }
        if constexpr (OutputStraight) {
            p.a = alpha;
        } else {
            straightToPremultiplied16x8<PreserveRgb>(p, alpha);
        }
        storeSaturated16x8<Stream>(o + 4 * j, p);
    }
    return j + editable8Run(EditableModes{true, OutputStraight, PreserveRgb}, false)(
                   s + 4 * j, pa + j, pb + j, o + 4 * j, n - j);
}

}  // namespace

Editable8Run editable8WideRun(EditableModes modes, bool stream) {
    static const Editable8Run kRuns[8] = {
        premultipliedRun16x8<false, false>,   premultipliedRun16x8<false, true>,
        premultipliedRun16x8<true, false>,    premultipliedRun16x8<true, true>,
        straightRun16x8<false, false, false>, straightRun16x8<false, true, false>,
        straightRun16x8<true, false, false>,  straightRun16x8<true, true, false>,
    };
    // As the eight-pixel runs, only straight input streams. By [output
    // straight, preserveRgb].
    static const Editable8Run kStreaming[4] = {
        straightRun16x8<false, false, true>, straightRun16x8<false, true, true>,
        straightRun16x8<true, false, true>, straightRun16x8<true, true, true>};
    if (stream && modes.inputStraight) {
        return kStreaming[(modes.outputStraight ? 2 : 0) + (modes.preserveRgb ? 1 : 0)];
    }
    return editableFor(modes, kRuns);
}

}  // namespace brenvallis::ae::lanes

#endif
