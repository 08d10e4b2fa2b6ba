#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/mask_format.h"
#include "core/stroke.h"
#include "sdk/ae_effect.h"

namespace brenvallis::ae::store_testing {

using Bytes = std::vector<std::uint8_t>;

// A stroke with `n` points whose coordinates depend on `seed`, so two
// strokes with different seeds differ in their point bytes.
inline Stroke makeStroke(std::size_t n, int seed, PaintMode mode = PaintMode::Erase) {
    Stroke s;
    s.mode = mode;
    s.size = 10.0f + static_cast<float>(seed % 50);
    s.id = static_cast<std::uint64_t>(seed) + 1;
    auto& pts = s.points.mutablePoints(false);
    pts.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        pts.push_back(Point{static_cast<float>(seed) + 0.5f * static_cast<float>(i),
                            static_cast<float>(i % 97) - static_cast<float>(seed % 13), 0.5f});
    }
    return s;
}

inline std::vector<Stroke> makeStrokes(std::size_t count, std::size_t pointsEach, int seed = 0) {
    std::vector<Stroke> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(makeStroke(pointsEach, seed + static_cast<int>(i)));
    }
    return out;
}

inline std::uint32_t u32At(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline void putU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The version-4 form of a version-5 blob whose strokes all have the Size
// pressure target: each record loses its last field (4 bytes).
inline Bytes toVersion4(const Bytes& v5) {
    Bytes out(v5.begin(), v5.begin() + 16);
    putU32(out, 8, 4);
    std::size_t at = 16;
    for (std::uint32_t i = 0; i < u32At(v5, 12); ++i) {
        const std::uint32_t points = u32At(v5, at + 24);
        out.insert(out.end(), v5.begin() + static_cast<std::ptrdiff_t>(at),
                   v5.begin() + static_cast<std::ptrdiff_t>(at + 64));
        out.insert(out.end(), v5.begin() + static_cast<std::ptrdiff_t>(at + 68),
                   v5.begin() + static_cast<std::ptrdiff_t>(at + 68 + 12 * points));
        at += 68 + 12 * points;
    }
    return out;
}

// The 16 bytes of the empty document, written out by hand.
inline const Bytes kEmptyDocument = {'A', 'L', 'P', 'H', 'A', 'M', 'S', 'K', 5, 0, 0, 0, 0, 0, 0, 0};

inline PF_ProgPtr fakeEffectRef(std::uintptr_t n) {
    return reinterpret_cast<PF_ProgPtr>(std::uintptr_t{0x5100000} + 64 * n);
}

} // namespace brenvallis::ae::store_testing
