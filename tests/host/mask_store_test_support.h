#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/mask_format.h"
#include "core/stroke.h"
#include "sdk/ae_effect.h"

namespace brenvallis::ae::store_testing {

using Bytes = MaskBlob;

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
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline void putU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The handle after a paced write, built from the rule: the committed bytes
// with the count raised by one, then the one-stroke blob without its header.
inline Bytes withPending(const Bytes& committed, const Bytes& oneStroke) {
    Bytes b = committed;
    putU32(b, 12, u32At(committed, 12) + 1);
    b.insert(b.end(), oneStroke.begin() + 16, oneStroke.end());
    return b;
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

// Fixtures are written by hand as spaced hex digits.
inline Bytes hexBytes(const std::string& text) {
    Bytes out;
    int high = -1;
    for (char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        }
        if (v < 0) {
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

// A version-1 blob: one Restore stroke (size 5, hardness 0.5, opacity 1,
// flow 0.25, aspect 1) with the points (1, 2) and (3, 4).
inline const Bytes kVersion1Blob = hexBytes(
    "41 4c 50 48 41 4d 53 4b  01 00 00 00  01 00 00 00"     // header: version 1, one stroke
    "01 00 00 00  00 00 a0 40  00 00 00 3f  00 00 80 3f"    // Restore, 5, 0.5, 1
    "00 00 80 3e  00 00 80 3f  02 00 00 00"                 // 0.25, 1, two points
    "00 00 80 3f  00 00 00 40  00 00 40 40  00 00 80 40");  // (1, 2) (3, 4)

// The same stroke as a version-5 blob: every later field at its default
// (Constant, start 0, scale 1, length 1, enabled, id 0, colour -1, Size) and
// each point with pressure 1.
inline const Bytes kVersion1AsVersion5 = hexBytes(
    "41 4c 50 48 41 4d 53 4b  05 00 00 00  01 00 00 00"
    "01 00 00 00  00 00 a0 40  00 00 00 3f  00 00 80 3f"
    "00 00 80 3e  00 00 80 3f  02 00 00 00  00 00 00 00"
    "00 00 00 00  00 00 00 00  01 00 00 00  01 00 00 00"
    "01 00 00 00  00 00 00 00  00 00 00 00  00 00 80 bf"
    "00 00 00 00"
    "00 00 80 3f  00 00 00 40  00 00 80 3f"
    "00 00 40 40  00 00 80 40  00 00 80 3f");

// The 16 bytes of the empty document, written out by hand.
inline const Bytes kEmptyDocument = {'A', 'L', 'P', 'H', 'A', 'M', 'S', 'K',
                                     5,   0,   0,   0,   0,   0,   0,   0};

// `normal` steps, times BV_STRESS when it is set to a positive number (a
// longer local run).
inline int stressSteps(int normal) {
    const char* env = std::getenv("BV_STRESS");
    return env != nullptr && std::atoi(env) > 0 ? normal * std::atoi(env) : normal;
}

inline PF_ProgPtr fakeEffectRef(std::uintptr_t n) {
    return reinterpret_cast<PF_ProgPtr>(std::uintptr_t{0x5100000} + 64 * n);
}

}  // namespace brenvallis::ae::store_testing
