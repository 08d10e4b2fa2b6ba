#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/stroke.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace brenvallis {

// Bit-level point checks shared by the stroke rules and the mask format.
// A float is non-finite when its exponent bits are all ones.

enum class PointFault { None, NonFinitePosition, BadPressure };

namespace point_bits {

inline constexpr std::uint32_t kExponent = 0x7f800000u;
inline constexpr std::uint32_t kOne = 0x3f800000u;      // 1.0f
inline constexpr std::uint32_t kNegZero = 0x80000000u;  // -0.0f

inline bool nonFinite(std::uint32_t bits) noexcept {
    return (bits & kExponent) == kExponent;
}

// 0 <= pressure <= 1 on the bit pattern: +0 .. 1.0, or -0.0.
inline bool badPressure(std::uint32_t bits) noexcept {
    return bits > kOne && bits != kNegZero;
}

}  // namespace point_bits

inline PointFault pointFault(const Point& p) noexcept {
    std::uint32_t w[3];
    std::memcpy(w, &p, sizeof w);
    if (point_bits::nonFinite(w[0]) || point_bits::nonFinite(w[1])) {
        return PointFault::NonFinitePosition;
    }
    if (point_bits::badPressure(w[2])) {
        return PointFault::BadPressure;
    }
    return PointFault::None;
}

// True when any of the n points is invalid. Runs at memory speed: four
// points (twelve words) at a time, with the pressure lanes picked by mask.
// `stored` holds n points laid out as Point (as the blob stores them on a
// little-endian machine), at any alignment.
inline bool anyBadPoint(const void* stored, std::size_t n) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(stored);
    std::size_t i = 0;
    std::uint32_t bad = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i exponent = _mm_set1_epi32(static_cast<int>(point_bits::kExponent));
    const __m128i one = _mm_set1_epi32(static_cast<int>(point_bits::kOne));
    const __m128i negZero = _mm_set1_epi32(static_cast<int>(point_bits::kNegZero));
    const __m128i zero = _mm_setzero_si128();
    // Words 0..11 hold x y p x | y p x y | p x y p.
    const __m128i pressure0 = _mm_set_epi32(0, -1, 0, 0);
    const __m128i pressure1 = _mm_set_epi32(0, 0, -1, 0);
    const __m128i pressure2 = _mm_set_epi32(-1, 0, 0, -1);
    __m128i acc = _mm_setzero_si128();
    const auto wordsBad = [&](__m128i w, __m128i pressureLanes) {
        const __m128i nonFinite = _mm_cmpeq_epi32(_mm_and_si128(w, exponent), exponent);
        // Pressure within 0..1: -0.0 counts as 0; then as signed words the
        // valid ones are exactly 0 .. 0x3f800000.
        const __m128i v = _mm_andnot_si128(_mm_cmpeq_epi32(w, negZero), w);
        const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(v, one), _mm_cmpgt_epi32(zero, v));
        return _mm_or_si128(nonFinite, _mm_and_si128(outside, pressureLanes));
    };
    for (; i + 4 <= n; i += 4) {
        const unsigned char* p = bytes + 12 * i;
        const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i w2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        acc = _mm_or_si128(acc, wordsBad(w0, pressure0));
        acc = _mm_or_si128(acc, wordsBad(w1, pressure1));
        acc = _mm_or_si128(acc, wordsBad(w2, pressure2));
    }
    bad = static_cast<std::uint32_t>(_mm_movemask_epi8(acc));
#endif
    for (; i < n; ++i) {
        std::uint32_t w[3];
        std::memcpy(w, bytes + 12 * i, sizeof w);
        bad |= static_cast<std::uint32_t>(point_bits::nonFinite(w[0]));
        bad |= static_cast<std::uint32_t>(point_bits::nonFinite(w[1]));
        bad |= static_cast<std::uint32_t>(point_bits::badPressure(w[2]));
    }
    return bad != 0;
}

inline bool anyBadPoint(const Point* points, std::size_t n) noexcept {
    return anyBadPoint(static_cast<const void*>(points), n);
}

// Index of the first invalid point of n, or n when all are valid, with its
// fault. Scans in blocks and looks closer only at a block that failed.
inline std::size_t firstBadPoint(const Point* points, std::size_t n, PointFault& fault) noexcept {
    constexpr std::size_t kBlock = 1024;
    for (std::size_t base = 0; base < n; base += kBlock) {
        const std::size_t count = n - base < kBlock ? n - base : kBlock;
        if (!anyBadPoint(points + base, count)) {
            continue;
        }
        for (std::size_t i = base; i < base + count; ++i) {
            const PointFault f = pointFault(points[i]);
            if (f != PointFault::None) {
                fault = f;
                return i;
            }
        }
    }
    fault = PointFault::None;
    return n;
}

// Throws the stroke rules' point message for the first invalid point.
inline void checkStrokePoints(const Point* points, std::size_t n) {
    PointFault fault;
    if (firstBadPoint(points, n, fault) != n) {
        failValidation(fault == PointFault::NonFinitePosition ? "Non-finite stroke point"
                                                              : "Invalid stroke pressure");
    }
}

}  // namespace brenvallis
