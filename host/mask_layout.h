#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/mask_format.h"
#include "core/stroke.h"

namespace brenvallis::ae {

// Offsets of the version-5 blob header that the store patches in place:
// the version and the stroke count (core/mask_format.h has the layout).
inline constexpr std::size_t kMaskVersionOffset = 8;
inline constexpr std::size_t kMaskCountOffset = 12;

// The largest handle the store accepts (64 MiB).
inline constexpr std::uint64_t kMaxMaskHandleBytes = kMaskMaxBytes;

// The little-endian 32-bit field at p (unaligned).
inline std::uint32_t readU32LE(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void writeU32LE(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The offset of the last stroke's record in the version-5 blob of `strokes`:
// 16 plus the size of every stroke but the last (16 for zero or one stroke).
inline std::uint64_t serializedPrefixSize(const std::vector<Stroke>& strokes) noexcept {
    std::uint64_t offset = kMaskHeaderSize;
    for (std::size_t i = 0; i + 1 < strokes.size(); ++i) {
        offset += kMaskRecordSize + kMaskPointSize * static_cast<std::uint64_t>(strokes[i].points.size());
    }
    return offset;
}

} // namespace brenvallis::ae
