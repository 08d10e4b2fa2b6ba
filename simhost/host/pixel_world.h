// Pixel worlds of the simulated host: 8-bit, 16-bit and 32-bit float ARGB,
// with padding at the end of every row (filled with a marker the plug-in must
// never write), an origin, and the pixel format "PF World Suite" reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/ae_world.h"

namespace brenvallis::simhost {

enum class PixelDepth { k8, k16, k32 };

int bytesPerPixel(PixelDepth depth);
PF_PixelFormat pixelFormatOf(PixelDepth depth);
const char* depthName(PixelDepth depth);  // "8", "16", "32"

// A straight-alpha RGBA pixel of 0..1 channels, the exchange form between
// images and worlds of any depth.
struct UnitPixel {
    double a = 0, r = 0, g = 0, b = 0;
};

class PixelWorld {
  public:
    static constexpr unsigned char kPaddingMarker = 0x5A;

    // padBytes extra bytes end every row (a multiple of the channel size).
    PixelWorld(std::int32_t width, std::int32_t height, PixelDepth depth,
               std::int32_t padBytes = 12);
    ~PixelWorld();
    PixelWorld(const PixelWorld&) = delete;
    PixelWorld& operator=(const PixelWorld&) = delete;

    PF_EffectWorld* world() { return &world_; }
    const PF_EffectWorld* world() const { return &world_; }
    PixelDepth depth() const { return depth_; }
    std::int32_t width() const { return world_.width; }
    std::int32_t height() const { return world_.height; }
    void setOrigin(std::int32_t x, std::int32_t y) {
        world_.origin_x = x;
        world_.origin_y = y;
    }

    unsigned char* pixelBytes(std::int32_t x, std::int32_t y);
    const unsigned char* pixelBytes(std::int32_t x, std::int32_t y) const;

    // Channel k (0 alpha, 1 red, 2 green, 3 blue) of pixel (x, y) as stored.
    double channel(std::int32_t x, std::int32_t y, int k) const;
    void setChannels(std::int32_t x, std::int32_t y, double a, double r, double g, double b);

    // Writes a straight 0..1 pixel in the world's own encoding, premultiplied
    // when asked (8-bit and 16-bit rounded to the nearest step; 16-bit has
    // 32768 steps).
    void setUnit(std::int32_t x, std::int32_t y, const UnitPixel& p, bool premultiply);
    // The pixel as straight 0..1 values (un-premultiplied when asked).
    UnitPixel unit(std::int32_t x, std::int32_t y, bool premultiplied) const;

    // Every pixel byte, rows concatenated without their padding: the form two
    // runs compare exactly.
    std::vector<unsigned char> rawPixels() const;
    bool paddingIntact() const;
    void fill(unsigned char byte);  // pixels only

  private:
    PixelDepth depth_;
    std::vector<unsigned char> storage_;
    PF_EffectWorld world_{};
};

}  // namespace brenvallis::simhost
