#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/mask_format.h"
#include "core/stroke.h"

namespace brenvallis::ae {

// The store's checks of blob bytes in place; the layout, its field offsets
// and readU32LE / writeU32LE are core/mask_format.h's.

// Whether the `size` bytes at `bytes` are `base` with its stroke count raised
// by one and the records of the one-stroke blob `stroke` after it: what a
// paced write puts in the handle. Both blobs hold at least a header.
inline bool holdsBaseWithStroke(const std::uint8_t* bytes, std::uint64_t size, const MaskBlob& base,
                                const MaskBlob& stroke) noexcept {
    if (size != base.size() + stroke.size() - kMaskHeaderSize) {
        return false;
    }
    return std::memcmp(bytes, base.data(), kMaskCountOffset) == 0 &&
           readU32LE(bytes + kMaskCountOffset) ==
               std::uint64_t{readU32LE(base.data() + kMaskCountOffset)} + 1 &&
           std::memcmp(bytes + kMaskHeaderSize, base.data() + kMaskHeaderSize,
                       base.size() - kMaskHeaderSize) == 0 &&
           std::memcmp(bytes + base.size(), stroke.data() + kMaskHeaderSize,
                       stroke.size() - kMaskHeaderSize) == 0;
}

// The offset of the last stroke's record in the version-5 blob of `strokes`:
// 16 plus the size of every stroke but the last (16 for zero or one stroke).
inline std::uint64_t serializedPrefixSize(const std::vector<Stroke>& strokes) noexcept {
    std::uint64_t offset = kMaskHeaderSize;
    for (std::size_t i = 0; i + 1 < strokes.size(); ++i) {
        offset +=
            kMaskRecordSize + kMaskPointSize * static_cast<std::uint64_t>(strokes[i].points.size());
    }
    return offset;
}

}  // namespace brenvallis::ae
