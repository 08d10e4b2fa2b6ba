#include "core/dab_stamp.h"

#include <algorithm>

#include "core/cpu_features.h"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define BV_STAMP_AVX2 1
#include <immintrin.h>
#else
#define BV_STAMP_AVX2 0
#endif

namespace brenvallis {

namespace {

// Whether every pixel of a chunk is at 1 already.
inline bool chunkAtOne(const float* px) {
    int below = 0;
    for (int l = 0; l < kStampLanes; ++l) {
        below |= px[l] < 1.0f ? 1 : 0;
    }
    return below == 0;
}

// Whether a chunk has a pixel below the level: one at the level stays as it is.
inline bool chunkBelow(const float* px, float level) {
    int below = 0;
    for (int l = 0; l < kStampLanes; ++l) {
        below |= px[l] < level ? 1 : 0;
    }
    return below != 0;
}

}  // namespace

// Each distance as the pixel rule takes it: the centre's offset in double,
// scaled, squared and rounded to float.
void measureFootprintPortable(const DabPlacement& dab, DabFootprint& out) {
    out.chunk0 = dab.c0 & ~(kStampLanes - 1);
    out.chunk1 = std::min(kTileSize, (dab.c1 + kStampLanes - 1) & ~(kStampLanes - 1));
    for (int lc = out.chunk0; lc < out.chunk1; ++lc) {
        out.u2[lc] = kOutsideDab;
    }
    for (int lc = dab.c0; lc < dab.c1; ++lc) {
        const double cx = dab.originX + (double(dab.x0 + lc) + 0.5) * dab.pixelWidth;
        const double u = (cx - dab.x) * dab.aspect / dab.radius;
        out.u2[lc] = float(u * u);
    }
    for (int chunk = 0; chunk < kStampChunks; ++chunk) {
        const int cc = chunk * kStampLanes;
        float lo = kOutsideDab, hi = kOutsideDab;
        if (cc >= out.chunk0 && cc < out.chunk1) {
            lo = hi = out.u2[cc];
            for (int l = 1; l < kStampLanes; ++l) {
                lo = std::min(lo, out.u2[cc + l]);
                hi = std::max(hi, out.u2[cc + l]);
            }
        }
        out.chunkMin[chunk] = lo;
        out.chunkMax[chunk] = hi;
    }
    out.row0 = dab.r0;
    out.row1 = dab.r1;
    for (int lr = dab.r0; lr < dab.r1; ++lr) {
        const double cy = dab.originY + (double(dab.y0 + lr) + 0.5) * dab.pixelHeight;
        const double w = (cy - dab.y) / dab.radius;
        out.w2[lr] = float(w * w);
    }
}

// Fixed-length loops over a chunk, which the compiler turns into vector code
// for the processor every build runs on. Float addition is monotonic, so when
// a chunk's smallest u2 fails d2 <= 1 the whole chunk is outside the dab, and
// when its largest passes d2 <= h2 the whole chunk is in the hard core
// (falloff 1): both decided by the same test as pixel by pixel.
void stampFootprintPortable(const DabFootprint& dab, const StrokeBufferView& buffer) {
    const float level = dab.rule.level;
    const float flow = dab.rule.flow;
    const DabFalloffShape<float>& shape = dab.rule.shape;
    const unsigned spanBits =
        ((1u << (dab.chunk1 / kStampLanes)) - 1u) & ~((1u << (dab.chunk0 / kStampLanes)) - 1u);
    for (int r = dab.row0; r < dab.row1; ++r) {
        std::uint8_t& full = buffer.fullChunks[r];
        if ((full & spanBits) == spanBits) {
            continue;
        }
        const float w2 = dab.w2[r];
        float* row = buffer.values + r * kTileSize;
        for (int cc = dab.chunk0; cc < dab.chunk1; cc += kStampLanes) {
            const int chunk = cc / kStampLanes;
            const unsigned bit = 1u << chunk;
            if ((full & bit) || dab.chunkMin[chunk] + w2 > 1.0f) {
                continue;
            }
            float* px = row + cc;
            if (!chunkBelow(px, level)) {
                if (level == 1.0f) {
                    full = std::uint8_t(full | bit);
                }
                continue;
            }
            if (dab.chunkMax[chunk] + w2 <= shape.hardSquared) {
                for (int l = 0; l < kStampLanes; ++l) {
                    px[l] = raiseStrokeValue(px[l], level, flow);  // falloff x flow, falloff 1
                }
            } else {
                const float* u2 = dab.u2 + cc;
                for (int l = 0; l < kStampLanes; ++l) {
                    px[l] = stampPixel(px[l], u2[l] + w2, level, flow, shape);
                }
            }
            if (chunkAtOne(px)) {
                full = std::uint8_t(full | bit);
            }
        }
    }
}

bool avx2StampingAvailable() {
    return BV_STAMP_AVX2 && haveAvx2();
}

#if BV_STAMP_AVX2

// Four columns or rows a step in double, each lane through the operations of
// the portable form in its order.
__attribute__((target("avx2"))) void measureFootprintAvx2(const DabPlacement& dab,
                                                          DabFootprint& out) {
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d aspect = _mm256_set1_pd(dab.aspect);
    const __m256d radius = _mm256_set1_pd(dab.radius);
    const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
    out.chunk0 = dab.c0 & ~(kStampLanes - 1);
    out.chunk1 = std::min(kTileSize, (dab.c1 + kStampLanes - 1) & ~(kStampLanes - 1));
    {
        const __m256d origin = _mm256_set1_pd(dab.originX);
        const __m256d pixel = _mm256_set1_pd(dab.pixelWidth);
        const __m256d centre = _mm256_set1_pd(dab.x);
        const __m128i first = _mm_set1_epi32(dab.c0 - 1), end = _mm_set1_epi32(dab.c1);
        const __m128 outside = _mm_set1_ps(kOutsideDab);
        for (int lc = out.chunk0; lc < out.chunk1; lc += 4) {
            const __m128i local = _mm_add_epi32(_mm_set1_epi32(lc), steps);
            const __m256d index = _mm256_cvtepi32_pd(_mm_add_epi32(local, _mm_set1_epi32(dab.x0)));
            const __m256d cx =
                _mm256_add_pd(origin, _mm256_mul_pd(_mm256_add_pd(index, half), pixel));
            const __m256d u =
                _mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(cx, centre), aspect), radius);
            const __m128 u2 = _mm256_cvtpd_ps(_mm256_mul_pd(u, u));
            const __m128i in =
                _mm_and_si128(_mm_cmpgt_epi32(local, first), _mm_cmplt_epi32(local, end));
            _mm_store_ps(out.u2 + lc, _mm_blendv_ps(outside, u2, _mm_castsi128_ps(in)));
        }
    }
    for (int chunk = 0; chunk < kStampChunks; ++chunk) {
        const int cc = chunk * kStampLanes;
        if (cc < out.chunk0 || cc >= out.chunk1) {
            out.chunkMin[chunk] = out.chunkMax[chunk] = kOutsideDab;
            continue;
        }
        __m256 lo = _mm256_load_ps(out.u2 + cc), hi = lo;
        lo = _mm256_min_ps(lo, _mm256_permute2f128_ps(lo, lo, 1));
        hi = _mm256_max_ps(hi, _mm256_permute2f128_ps(hi, hi, 1));
        lo = _mm256_min_ps(lo, _mm256_permute_ps(lo, 0x4e));
        hi = _mm256_max_ps(hi, _mm256_permute_ps(hi, 0x4e));
        lo = _mm256_min_ps(lo, _mm256_permute_ps(lo, 0xb1));
        hi = _mm256_max_ps(hi, _mm256_permute_ps(hi, 0xb1));
        out.chunkMin[chunk] = _mm256_cvtss_f32(lo);
        out.chunkMax[chunk] = _mm256_cvtss_f32(hi);
    }
    out.row0 = dab.r0;
    out.row1 = dab.r1;
    const __m256d origin = _mm256_set1_pd(dab.originY);
    const __m256d pixel = _mm256_set1_pd(dab.pixelHeight);
    const __m256d centre = _mm256_set1_pd(dab.y);
    for (int lr = dab.r0; lr < dab.r1; lr += 4) {
        const __m256d index = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(dab.y0 + lr), steps));
        const __m256d cy = _mm256_add_pd(origin, _mm256_mul_pd(_mm256_add_pd(index, half), pixel));
        const __m256d w = _mm256_div_pd(_mm256_sub_pd(cy, centre), radius);
        _mm_storeu_ps(out.w2 + lr, _mm256_cvtpd_ps(_mm256_mul_pd(w, w)));
    }
}

// One chunk is one vector. The chunks a row reaches come from one compare of
// the eight chunk minimums; within a chunk the square root and the division
// run only when a pixel inside the dab lies beyond the hard core, and each
// lane takes the operations of stampPixel in its order (no fused multiply-add
// is enabled here).
//
// The full bits only spare work, so each dab keeps only the checks that can
// pay: a dab toward a level below 1 looks for chunks already at the level; a
// dab toward 1 marks the chunks it brings to 1, which needs a strength of at
// least one half (a smaller share of the gap below 1 rounds back down), and
// it finds chunks at 1 already marked (by the dab that brought them there) or
// changes nothing in them.
template <bool LookFirst, bool MarkFull>
__attribute__((target("avx2"))) inline void stampChunksAvx2(const DabFootprint& dab,
                                                            const StrokeBufferView& buffer) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 three = _mm256_set1_ps(3.0f);
    const __m256 level = _mm256_set1_ps(dab.rule.level);
    const __m256 flow = _mm256_set1_ps(dab.rule.flow);
    const __m256 hardSquared = _mm256_set1_ps(dab.rule.shape.hardSquared);
    const __m256 softSpan = _mm256_set1_ps(dab.rule.shape.softSpan);
    const __m256 chunkMin = _mm256_load_ps(dab.chunkMin);
    for (int r = dab.row0; r < dab.row1; ++r) {
        unsigned full = buffer.fullChunks[r];
        const __m256 w2 = _mm256_set1_ps(dab.w2[r]);
        const __m256 reach = _mm256_cmp_ps(_mm256_add_ps(chunkMin, w2), one, _CMP_LE_OQ);
        unsigned work = unsigned(_mm256_movemask_ps(reach)) & ~full;
        float* row = buffer.values + r * kTileSize;
        while (work != 0) {
            const int chunk = __builtin_ctz(work);
            work &= work - 1;
            float* px = row + chunk * kStampLanes;
            const __m256 b = _mm256_loadu_ps(px);
            if (LookFirst) {
                const __m256 below = _mm256_cmp_ps(b, level, _CMP_LT_OQ);
                if (_mm256_testz_ps(below, below)) {
                    continue;
                }
            }
            const __m256 d2 = _mm256_add_ps(_mm256_load_ps(dab.u2 + chunk * kStampLanes), w2);
            const __m256 inside = _mm256_cmp_ps(d2, one, _CMP_LE_OQ);
            const __m256 core = _mm256_cmp_ps(d2, hardSquared, _CMP_LE_OQ);
            __m256 strength = flow;                // falloff 1 x flow
            if (!_mm256_testc_ps(core, inside)) {  // a pixel inside lies beyond the core
                const __m256 t = _mm256_div_ps(_mm256_sub_ps(one, _mm256_sqrt_ps(d2)), softSpan);
                const __m256 smooth =
                    _mm256_mul_ps(_mm256_mul_ps(t, t), _mm256_sub_ps(three, _mm256_mul_ps(two, t)));
                strength = _mm256_mul_ps(_mm256_blendv_ps(smooth, one, core), flow);
            }
            // max(gap, 0) takes 0 unless the gap is above it, as hd::max(0, gap).
            const __m256 gap = _mm256_max_ps(_mm256_sub_ps(level, b), zero);
            const __m256 raised = _mm256_add_ps(b, _mm256_mul_ps(gap, strength));
            const __m256 out = _mm256_blendv_ps(b, raised, inside);
            _mm256_storeu_ps(px, out);
            if (MarkFull) {
                const __m256 belowOne = _mm256_cmp_ps(out, one, _CMP_LT_OQ);
                if (_mm256_testz_ps(belowOne, belowOne)) {
                    full |= 1u << chunk;
                }
            }
        }
        if (MarkFull) {
            buffer.fullChunks[r] = std::uint8_t(full);
        }
    }
}

__attribute__((target("avx2"))) void stampFootprintAvx2(const DabFootprint& dab,
                                                        const StrokeBufferView& buffer) {
    if (dab.rule.level != 1.0f) {
        stampChunksAvx2<true, false>(dab, buffer);
    } else if (dab.rule.flow >= 0.5f) {
        stampChunksAvx2<false, true>(dab, buffer);
    } else {
        stampChunksAvx2<false, false>(dab, buffer);
    }
}

#else

void measureFootprintAvx2(const DabPlacement& dab, DabFootprint& out) {
    measureFootprintPortable(dab, out);
}

void stampFootprintAvx2(const DabFootprint& dab, const StrokeBufferView& buffer) {
    stampFootprintPortable(dab, buffer);
}

#endif

void stampDabInTile(const DabPlacement& dab, const DabStampRule& rule,
                    const StrokeBufferView& buffer) {
    DabFootprint footprint;
    footprint.rule = rule;
    if (avx2StampingAvailable()) {
        measureFootprintAvx2(dab, footprint);
        stampFootprintAvx2(footprint, buffer);
    } else {
        measureFootprintPortable(dab, footprint);
        stampFootprintPortable(footprint, buffer);
    }
}

}  // namespace brenvallis
