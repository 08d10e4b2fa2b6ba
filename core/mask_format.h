#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "core/stroke.h"

namespace brenvallis {

// The binary mask format: the only byte form of a stroke stack. Little-endian,
// no padding, no alignment; versions 1 to 5 are read, version 5 is written.
//
//   header  "ALPHAMSK" | version u32 | count u32                  (16 bytes)
//   count x ( stroke record (28/48/60/64/68 bytes by version)
//             + pointCount points (8 bytes in version 1, else 12) )
//
// A one-stroke blob is a complete version-5 document with count 1; its bytes
// from offset 16 on are exactly the stroke's bytes inside any version-5
// document, which is what lets the store append or replace the last stroke
// in place.

inline constexpr std::array<char, 8> kMaskMagic = {'A', 'L', 'P', 'H', 'A', 'M', 'S', 'K'};
inline constexpr std::uint32_t kMaskVersion = 5;
inline constexpr std::size_t kMaskHeaderSize = 16;
inline constexpr std::size_t kMaskRecordSize = 68;  // version 5
inline constexpr std::size_t kMaskPointSize = 12;   // versions 2 to 5
inline constexpr std::size_t kMaskOneStrokePrefix = kMaskHeaderSize + kMaskRecordSize;  // 84
inline constexpr std::size_t kMaskMaxBytes = 64u * 1024u * 1024u;
// Version-5 records that fit after the header: 986,894.
inline constexpr std::size_t kMaskMaxStrokes = (kMaskMaxBytes - kMaskHeaderSize) / kMaskRecordSize;
// Points of a one-stroke blob that fit: 5,592,398.
inline constexpr std::size_t kMaskMaxStrokePoints =
    (kMaskMaxBytes - kMaskOneStrokePrefix) / kMaskPointSize;
// "BVM5:" and two digits per byte of the largest blob: 134,217,733.
inline constexpr std::size_t kMaskTextHeaderSize = 5;
inline constexpr std::size_t kMaskTextMaxLength = kMaskTextHeaderSize + 2 * kMaskMaxBytes;

static_assert(kMaskMaxStrokes == 986'894);
static_assert(kMaskMaxStrokePoints == 5'592'398);
static_assert(kMaskTextMaxLength == 134'217'733);

// The 16-byte header at the start of every blob.
struct MaskHeader {
    std::array<char, 8> magic = kMaskMagic;  // offset 0
    std::uint32_t version = kMaskVersion;    // offset 8
    std::uint32_t count = 0;                 // offset 12
};
inline constexpr std::size_t kMaskVersionOffset = 8;
inline constexpr std::size_t kMaskCountOffset = 12;

// The little-endian 32-bit field at p (unaligned), as every field of the
// format is stored.
inline std::uint32_t readU32LE(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void writeU32LE(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// One stroke record, all fields of version 5. Older versions store a prefix
// of it (see maskRecordSize); absent fields read as the Stroke defaults.
struct MaskStrokeRecord {
    static constexpr std::size_t kMode = 0;             // int32      v1+
    static constexpr std::size_t kSize = 4;             // float32    v1+
    static constexpr std::size_t kHardness = 8;         // float32    v1+
    static constexpr std::size_t kOpacity = 12;         // float32    v1+
    static constexpr std::size_t kFlow = 16;            // float32    v1+
    static constexpr std::size_t kPixelAspect = 20;     // float32    v1+
    static constexpr std::size_t kPointCount = 24;      // uint32     v1+
    static constexpr std::size_t kLifetime = 28;        // int32      v2+
    static constexpr std::size_t kStart = 32;           // int64      v2+ (low word first)
    static constexpr std::size_t kTimeScale = 40;       // uint32     v2+
    static constexpr std::size_t kLength = 44;          // uint32     v2+
    static constexpr std::size_t kEnabled = 48;         // uint32 0/1 v3+
    static constexpr std::size_t kId = 52;              // uint64     v3+ (low word first)
    static constexpr std::size_t kColour = 60;          // float32    v4+
    static constexpr std::size_t kPressureTarget = 64;  // int32      v5

    std::int32_t mode = 0;
    float size = 40.0f;
    float hardness = 1.0f;
    float opacity = 1.0f;
    float flow = 1.0f;
    float pixelAspect = 1.0f;
    std::uint32_t pointCount = 0;
    std::int32_t lifetime = 0;
    std::int64_t start = 0;
    std::uint32_t timeScale = 1;
    std::uint32_t length = 1;
    std::uint32_t enabled = 1;
    std::uint64_t id = 0;
    float colour = -1.0f;
    std::int32_t pressureTarget = 0;
};

// Record size of a version (28, 48, 60, 64, 68), 0 for an unknown version.
constexpr std::size_t maskRecordSize(std::uint32_t version) noexcept {
    constexpr std::size_t sizes[] = {0, 28, 48, 60, 64, 68};
    return version >= 1 && version <= 5 ? sizes[version] : 0;
}

// Point size of a version: 8 (x, y) in version 1, else 12 (x, y, pressure).
constexpr std::size_t maskPointSize(std::uint32_t version) noexcept {
    return version == 1 ? 8 : 12;
}

// Decodes a blob; every stroke is validated with its points. Throws
// std::invalid_argument for malformed content, std::length_error above 64 MiB.
std::vector<Stroke> readMaskBinary(const std::uint8_t* data, std::size_t size);

// Leaves the elements that a container adds without a value uninitialised
// (a vector's resize and sized constructor would zero them first); in all
// else it is std::allocator.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    UninitialisedAllocator() noexcept = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    // Only an element made without a value is left uninitialised; one made
    // from a value is made as std::allocator makes it.
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U>
    bool operator==(const UninitialisedAllocator<U>&) const noexcept {
        return true;
    }
};

// The bytes of a blob. Whoever sizes one writes every byte it adds, so
// that no byte is written twice: `MaskBlob(n)` and `resize(n)` leave the
// new bytes undefined.
using MaskBlob = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// The same bytes, whichever vector holds them.
inline bool operator==(const MaskBlob& a, const std::vector<std::uint8_t>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The version-5 blob of a stroke list.
MaskBlob writeMaskBinary(const std::vector<Stroke>& strokes);

// The same bytes as writeMaskBinary, without checking the points of storages
// shared with `previous`, a list already known to be valid. Strokes kept in
// the order `previous` has them cost no more than a look or two each; the
// storages of `previous` are sorted only for a stroke found nowhere near
// where the one before it was.
MaskBlob writeMaskBinaryReusingValidated(const std::vector<Stroke>& strokes,
                                         const std::vector<Stroke>& previous);

// The one-stroke blob of a stroke (84 + 12n bytes).
MaskBlob writeStrokeBinary(const Stroke& stroke);

// The stroke's one-stroke blob, copying its first `reusedPoints` points from
// `previous` (an earlier one-stroke blob of the same stroke) unchecked, and
// checking only the points after them. Falls back to writeStrokeBinary when
// `previous` cannot serve.
MaskBlob appendStrokeBinary(const Stroke& stroke, const std::uint8_t* previous,
                            std::size_t previousSize, std::size_t reusedPoints);
MaskBlob appendStrokeBinary(const Stroke& stroke, const MaskBlob& previous,
                            std::size_t reusedPoints);

// The text form: "BVM5:" and the blob in lower-case hex, high nibble first.
std::string writeMaskText(const std::vector<Stroke>& strokes);

// Decodes the text form ("BVM1:" to "BVM5:", hex digits of either case).
std::vector<Stroke> readMaskText(const char* text, std::size_t length);

// 0..15 for 0-9, a-f, A-F; throws std::invalid_argument otherwise.
int hexDigitValue(char c);

}  // namespace brenvallis
