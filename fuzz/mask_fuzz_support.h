#pragma once

// Shared by the mask fuzz targets: exact equality of two decoded stroke
// lists (floats by their bits) and the re-encode round trips.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/mask_format.h"

namespace brenvallis::fuzz {

inline std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

inline void requireSameStrokes(const std::vector<Stroke>& a, const std::vector<Stroke>& b) {
    require(a.size() == b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Stroke& s = a[i];
        const Stroke& t = b[i];
        require(s.mode == t.mode && bits(s.size) == bits(t.size) &&
                bits(s.hardness) == bits(t.hardness) && bits(s.opacity) == bits(t.opacity) &&
                bits(s.flow) == bits(t.flow) && bits(s.pixelAspect) == bits(t.pixelAspect) &&
                s.lifetime == t.lifetime && s.start == t.start && s.timeScale == t.timeScale &&
                s.length == t.length && s.enabled == t.enabled && s.id == t.id &&
                bits(s.colour) == bits(t.colour) && s.pressureTarget == t.pressureTarget);
        require(s.points.size() == t.points.size());
        for (std::size_t k = 0; k < s.points.size(); ++k) {
            require(bits(s.points[k].x) == bits(t.points[k].x) &&
                    bits(s.points[k].y) == bits(t.points[k].y) &&
                    bits(s.points[k].pressure) == bits(t.points[k].pressure));
        }
    }
}

// A decoded list must encode (it is valid), decode back to itself in both
// forms, and the one-stroke writers must agree with each other.
inline void roundTrip(const std::vector<Stroke>& strokes) {
    const MaskBlob blob = writeMaskBinary(strokes);
    requireSameStrokes(strokes, readMaskBinary(blob.data(), blob.size()));
    require(writeMaskBinaryReusingValidated(strokes, strokes) == blob);

    const std::string text = writeMaskText(strokes);
    require(text.size() == 5 + 2 * blob.size());
    requireSameStrokes(strokes, readMaskText(text.data(), text.size()));

    for (const Stroke& s : strokes) {
        const MaskBlob one = writeStrokeBinary(s);
        require(appendStrokeBinary(s, one, s.points.size()) == one);
        if (!s.points.empty()) {
            Stroke shorter = s;
            shorter.points.resize(s.points.size() / 2);
            const MaskBlob previous = writeStrokeBinary(shorter);
            require(appendStrokeBinary(s, previous, shorter.points.size()) == one);
        }
    }
}

}  // namespace brenvallis::fuzz
