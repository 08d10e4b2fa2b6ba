#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/stroke.h"

namespace brenvallis {

// Bit-level point checks shared by the stroke rules and the mask format.
// A float is non-finite when its exponent bits are all ones.

enum class PointFault { None, NonFinitePosition, BadPressure };

namespace point_bits {

inline constexpr std::uint32_t kExponent = 0x7f800000u;
inline constexpr std::uint32_t kOne = 0x3f800000u;       // 1.0f
inline constexpr std::uint32_t kNegZero = 0x80000000u;   // -0.0f

inline bool nonFinite(std::uint32_t bits) noexcept { return (bits & kExponent) == kExponent; }

// 0 <= pressure <= 1 on the bit pattern: +0 .. 1.0, or -0.0.
inline bool badPressure(std::uint32_t bits) noexcept { return bits > kOne && bits != kNegZero; }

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

// True when any of the n points is invalid; branch-free so it runs at
// memory speed over large blocks.
inline bool anyBadPoint(const Point* points, std::size_t n) noexcept {
    std::uint32_t bad = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t w[3];
        std::memcpy(w, points + i, sizeof w);
        bad |= static_cast<std::uint32_t>((w[0] & point_bits::kExponent) == point_bits::kExponent);
        bad |= static_cast<std::uint32_t>((w[1] & point_bits::kExponent) == point_bits::kExponent);
        bad |= static_cast<std::uint32_t>(w[2] > point_bits::kOne) &
               static_cast<std::uint32_t>(w[2] != point_bits::kNegZero);
    }
    return bad != 0;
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
