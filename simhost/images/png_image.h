// PNG files for the simulated host's tools. Images are straight RGBA; a
// 16-bit PNG is read at 16 bits a channel so that deep worlds keep all of its
// levels, every other PNG at 8. Images are written at 8 bits a channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simhost/tools/file_bytes.h"

namespace brenvallis::simhost {

struct RgbaImage {
    int width = 0;
    int height = 0;
    int bitsPerChannel = 8;             // 8: `rgba` holds the pixels; 16: `rgba16`
    std::vector<std::uint8_t> rgba;     // width x height x 4 (R, G, B, A), rows top first
    std::vector<std::uint16_t> rgba16;  // the same layout at 16 bits

    // Channel k (0 red, 1 green, 2 blue, 3 alpha) of pixel (x, y), 0..1.
    double unit(int x, int y, int k) const;
};

// No limit on the pixel count.
inline constexpr std::int64_t kAnyPixelCount = -1;

// Decodes a PNG held in memory. False with a reason in `error` (never empty)
// when it is not a decodable PNG, when the header's width x height exceeds
// `maxPixels` (checked before any pixel memory is taken; `width` and
// `height` are then set), or when the decoder runs out of memory.
bool decodePng(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels, RgbaImage& image,
               std::string& error);

// The file's bytes decoded; the reason names the file.
bool readPng(const std::string& path, RgbaImage& image, std::string& error,
             std::int64_t maxPixels = kAnyPixelCount);

// An 8-bit image as PNG bytes (empty when it cannot be encoded).
std::vector<std::uint8_t> encodePng(const RgbaImage& image);
FileStatus writePng(const std::string& path, const RgbaImage& image);

}  // namespace brenvallis::simhost
