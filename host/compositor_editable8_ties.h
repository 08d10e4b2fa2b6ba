#pragma once

// How 8-bit Editable rounds premultiplied colour at its exact ties, shared
// by its eight- and sixteen-pixel runs; compositor_editable8_ties.cpp works
// the rules out and says why they give the double rule's bits.

#include <cstdint>

namespace brenvallis::ae::lanes {

// The offset either side of + 0.5 that tells a tie's two roundings apart
// (compositor_editable8_ties.cpp says why it is safe).
inline constexpr float kTieBias = 1.0f / 1024.0f;

// Unpremultiplied colour (N = 255) has its ties by the source alpha alone,
// and only 7 of the 128 even alphas have ties that go both ways. Those need
// no threshold of their own: two shared ones separate each such alpha's up
// ties from its down ties. So per alpha one of four thresholds (none up, the
// two shared, all up), told by two bit sets; bit d of a set is bit
// 31 - d / 8 of word d % 8, so that a permute by d and a shift left by d / 8
// bring it to the sign bit.
struct TieRules {
    // Entry N x 128 + D / 2: only even D have ties (2 c N = (2 k + 1) D), so
    // an odd D may read its even neighbour's entry, and the table is 32 KiB,
    // within the first-level cache. Four bytes over so that dword gathers
    // stay inside.
    std::uint8_t firstDown[256 * 128 + 4];
    std::uint8_t unpremultipliedByAlpha[256];  // entry (255, D) by D
    std::uint32_t unpremultipliedHigh[8];      // the upper threshold or all up
    std::uint32_t unpremultipliedLow[8];       // the lower shared one or all up
    std::uint8_t unpremultipliedThresholds[4];
};

// The rules, worked out on first use.
const TieRules& tieRules();

// The tie pixels of a block of up to kBlock pixels of a run, rounded after
// them. A gather of the thresholds in every step costs a quarter of a run
// over soft alphas, while a step of sixteen holds 0.6 tie pixels on
// average: so each step rounds every lane down and notes its tie pixels
// (their place in the block and their N and D, in one word), and the noted
// pixels are then rounded by their thresholds, a vector of them at a time.
struct TiePixels {
    static constexpr std::int64_t kBlock = 4096;  // pixels, a whole number of steps
    // Place in the block x 2^16 + N x 2^8 + D.
    alignas(64) std::int32_t noted[kBlock + 16];
    int count = 0;
};

}  // namespace brenvallis::ae::lanes
