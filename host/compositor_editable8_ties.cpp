#include "host/compositor_editable8_ties.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

// 8-bit Editable's premultiplied colour in float lanes, and its ties.
//
// Premultiplied colour is kept, cleared or scaled by the rule's factor F,
// and each of these is q = c x N / D rounded half up, with N the new alpha
// (255 where the colour is unpremultiplied) and D the source alpha (255
// where it is 0: the factor is then the new alpha alone, and an
// unpremultiplied colour is kept). Away from ties q + 0.5 lies at least
// 1 / (2D) >= 1 / 510 from an integer, and the float product x = c x fl(N / D)
// lies within 5e-5 of q (q <= 256; beyond, the result is 255 either way), so
// x + 0.5 + b and x + 0.5 - b, b = 2^-10, truncate to the rule's value. At an
// exact tie (q = k + 0.5, only for D even) the first gives k + 1 and the
// second k, and the double rule goes either way:
//
// With F = fl(fl(N / 255) / fl(D / 255)) = (N / D)(1 - e):
// - e <= 0: c F >= k + 0.5, so the product rounds to at least k + 0.5 and
//   adding 0.5 reaches k + 1: up.
// - e > 0: c F = (k + 0.5)(1 - e) lies below k + 0.5, and anything below
//   k + 0.5 plus 0.5 stays below k + 1, so the tie rounds up only when c F
//   rounds back onto k + 0.5. For k >= 1 that is when (k + 0.5) e is at most
//   half the spacing of doubles there, 2^(p - 53) for k + 0.5 in
//   [2^p, 2^(p + 1)) (at exactly half, k + 0.5 is the even neighbour):
//   m e <= 2^-53 with m = (k + 0.5) / 2^p = 1 + m8 / 256, m8 the top eight
//   bits of the significand (k + 0.5 has no more). For k = 0 the doubles
//   below 0.5 are twice as dense, and the two roundings give up exactly when
//   e < 1.5 x 2^-53.
// So a pair's ties round up exactly when m8 is below one threshold, the
// pair's entry in `firstDown`: 255 where every tie rounds up, 0 where none
// does.

namespace brenvallis::ae::lanes {
namespace {

std::uint8_t firstDownOf(int n, int d) {
    if (n == 0 || d == 0) {
        return 255;  // no ties
    }
    const double f = (static_cast<double>(n) / 255.0) / (static_cast<double>(d) / 255.0);
    // F = significand x 2^-shift; 45 <= shift <= 60 for 1/255 <= F <= 255.
    const auto bits = std::bit_cast<std::uint64_t>(f);
    const std::uint64_t significand =
        (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = 1075 - static_cast<int>(bits >> 52);
    // E = (N / D - F) D 2^shift = N 2^shift - significand D, so that
    // e = E / (N 2^shift). Both terms wrap alike; E itself is below 2^17.
    const auto error = static_cast<std::int64_t>((static_cast<std::uint64_t>(n) << shift) -
                                                 significand * static_cast<std::uint64_t>(d));
    if (error <= 0) {
        return 255;
    }
    // k >= 1: up iff (256 + m8) e 2^53 <= 256, i.e. 256 + m8 <= N 2^(shift - 45) / E.
    const std::int64_t bound = (static_cast<std::int64_t>(n) << (shift - 45)) / error;
    if (bound - 255 >= 2) {
        return static_cast<std::uint8_t>(std::min<std::int64_t>(bound - 255, 255));
    }
    // Only a tie at 0.5 may still round up: e 2^53 < 1.5, i.e. 2E 2^53 < 3N 2^shift.
    const bool halfUp = shift <= 53
                            ? (2 * error) << (53 - shift) < 3 * n
                            : 2 * error < (static_cast<std::int64_t>(3 * n) << (shift - 53));
    return halfUp ? 1 : 0;
}

// The top eight significand bits of a float.
int topSignificandBits(float v) {
    return static_cast<int>((std::bit_cast<std::uint32_t>(v) >> 15) & 0xFF);
}

}  // namespace

const TieRules& tieRules() {
    static const TieRules rules = [] {
        TieRules t{};
        for (int n = 0; n < 256; ++n) {
            for (int d = 0; d < 256; d += 2) {
                t.firstDown[n * 128 + d / 2] = firstDownOf(n, d);
            }
        }
        for (int d = 0; d < 256; ++d) {
            t.unpremultipliedByAlpha[d] = firstDownOf(255, d);
        }
        // Per even alpha, the m8 of its ties that round up and down; a shared
        // threshold u serves it when every up m8 is below u and no down one.
        struct Split {
            int d, highestUp, lowestDown;
        };
        std::vector<Split> splits;
        std::uint8_t kind[256] = {};  // 0 none up, 3 all up, 1 and 2 shared
        for (int d = 2; d < 256; d += 2) {
            Split split{d, -1, 256};
            for (int c = 0; c < 256; ++c) {
                // 255 c / d + 0.5 = (510 c + d) / 2d, a tie when that is whole.
                const int twice = 510 * c + d;
                if (twice % (2 * d) != 0 || twice / (2 * d) > 255) {
                    continue;
                }
                const int m8 = topSignificandBits(static_cast<float>(twice / (2 * d)) - 0.5f);
                if (m8 < t.unpremultipliedByAlpha[d]) {
                    split.highestUp = std::max(split.highestUp, m8);
                } else {
                    split.lowestDown = std::min(split.lowestDown, m8);
                }
            }
            if (split.lowestDown == 256) {
                kind[d] = 3;
            } else if (split.highestUp >= 0) {
                splits.push_back(split);
            }
        }
        // The fewest shared thresholds, lowest first: each is the lowest down
        // m8 of the alphas not yet served.
        std::sort(splits.begin(), splits.end(),
                  [](const Split& x, const Split& y) { return x.lowestDown < y.lowestDown; });
        int shared = 0;
        int threshold[2] = {0, 0};
        for (const Split& split : splits) {
            if (shared == 0 || split.highestUp >= threshold[shared - 1]) {
                // Two are enough (the tests go through every tie).
                shared = std::min(shared + 1, 2);
                threshold[shared - 1] = split.lowestDown;
            }
            kind[split.d] = static_cast<std::uint8_t>(shared);
        }
        t.unpremultipliedThresholds[0] = 0;
        t.unpremultipliedThresholds[1] = static_cast<std::uint8_t>(threshold[0]);
        t.unpremultipliedThresholds[2] = static_cast<std::uint8_t>(threshold[1]);
        t.unpremultipliedThresholds[3] = 255;
        for (int d = 0; d < 256; ++d) {
            const std::uint32_t bit = 1u << (31 - d / 8);
            if (kind[d] & 2) {
                t.unpremultipliedHigh[d % 8] |= bit;
            }
            if (kind[d] & 1) {
                t.unpremultipliedLow[d % 8] |= bit;
            }
        }
        return t;
    }();
    return rules;
}

}  // namespace brenvallis::ae::lanes
