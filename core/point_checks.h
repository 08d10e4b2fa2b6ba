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
    return (bits > kOne) & (bits != kNegZero);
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

// Whether a stroke's settings pass every rule that Stroke::validate checks
// before the points (`hasPoints`: the stroke has at least one), tested on
// the bit patterns at once with no branch between the rules. A stroke that
// fails goes through validate itself for the first message.
inline bool settingsPass(const Stroke& s, bool hasPoints) noexcept {
    using point_bits::badPressure;
    constexpr std::uint32_t kLargestFinite = 0x7f7fffffu;
    constexpr std::uint32_t kMinusOne = 0xbf800000u;  // -1.0f
    const auto bits = [](float v) {
        std::uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    // Finite and above 0: the bit patterns 1 .. largest finite.
    const auto positive = [&](float v) { return bits(v) - 1u < kLargestFinite; };
    // Finite and within 0..1 (-0.0 counts as 0): the pressure test.
    const auto unit = [&](float v) { return !badPressure(bits(v)); };
    const auto mode = static_cast<std::uint32_t>(s.mode);
    const bool values = (mode < 3) & ((bits(s.colour) == kMinusOne) | unit(s.colour)) &
                        (static_cast<std::uint32_t>(s.pressureTarget) <= 3) &
                        (static_cast<std::uint32_t>(s.lifetime) < 3) & (s.timeScale != 0) &
                        (s.length != 0);
    const bool brush = positive(s.size) & positive(s.pixelAspect) & unit(s.hardness) &
                       unit(s.opacity) & unit(s.flow);
    const bool invertWithPoints =
        (mode == static_cast<std::uint32_t>(PaintMode::Invert)) & hasPoints;
    return values & brush & !invertWithPoints;
}

// True when any of the n points is invalid. Runs at memory speed: four
// points (twelve words) at a time, the last four again where n is not a
// multiple of four. `stored` holds n points laid out as Point (as the blob
// stores them on a little-endian machine), at any alignment.
inline bool anyBadPoint(const void* stored, std::size_t n) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(stored);
#if defined(__SSE2__) || defined(_M_X64)
    if (n >= 4) {
        // One test for every lane, unsigned compares made signed by flipping
        // the sign bit: a word w is bad when (w & keep) > limit and it is not
        // -0.0. For x and y, keep drops the sign and limit is the largest
        // finite float, so only infinities and NaNs pass it (and no masked
        // word is -0.0). For the pressure, the whole word above 1.0 is bad
        // (negatives are large as unsigned), except -0.0, which counts as 0.
        // Words 0..11 of four points hold x y p x | y p x y | p x y p.
        constexpr int kXY = 0x7fffffff;
        constexpr int kP = -1;
        constexpr int kFlip = static_cast<int>(0x80000000u);
        constexpr int kXYLimit = 0x7f7fffff ^ kFlip;
        constexpr int kPLimit = static_cast<int>(point_bits::kOne) ^ kFlip;
        const __m128i keep0 = _mm_set_epi32(kXY, kP, kXY, kXY);
        const __m128i keep1 = _mm_set_epi32(kXY, kXY, kP, kXY);
        const __m128i keep2 = _mm_set_epi32(kP, kXY, kXY, kP);
        const __m128i limit0 = _mm_set_epi32(kXYLimit, kPLimit, kXYLimit, kXYLimit);
        const __m128i limit1 = _mm_set_epi32(kXYLimit, kXYLimit, kPLimit, kXYLimit);
        const __m128i limit2 = _mm_set_epi32(kPLimit, kXYLimit, kXYLimit, kPLimit);
        const __m128i flip = _mm_set1_epi32(kFlip);
        __m128i acc = _mm_setzero_si128();
        const auto wordsBad = [&](const unsigned char* p, __m128i keep, __m128i limit) {
            const __m128i w =
                _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), keep);
            const __m128i above = _mm_cmpgt_epi32(_mm_xor_si128(w, flip), limit);
            acc = _mm_or_si128(acc, _mm_andnot_si128(_mm_cmpeq_epi32(w, flip), above));
        };
        const auto fourPoints = [&](const unsigned char* p) {
            wordsBad(p, keep0, limit0);
            wordsBad(p + 16, keep1, limit1);
            wordsBad(p + 32, keep2, limit2);
        };
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            fourPoints(bytes + 12 * i);
        }
        if (i != n) {
            fourPoints(bytes + 12 * (n - 4));
        }
        return _mm_movemask_epi8(acc) != 0;
    }
#endif
    std::uint32_t bad = 0;
    for (std::size_t i = 0; i < n; ++i) {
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
