/*
 * Copies pixels between straight RGBA images and pixel worlds by way of channel values from 0 to
 * 1, so that neither side depends on the other's bit depth. The caller states whether the world is
 * premultiplied, and that flag is passed on with each pixel read or written. Both functions that
 * return an image make it at 8 bits a channel and the size of the world.
 */
#include "simhost/images/world_images.h"

#include <algorithm>
#include <cmath>

namespace brenvallis::simhost {
namespace {

// Rounds to the nearest level, so 0.5 becomes 128. Clamping first keeps values beyond 0..1 from
// wrapping round.
std::uint8_t toByte(double v) {
    return static_cast<std::uint8_t>(std::floor(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5));
}

}  // namespace

void imageToWorld(const RgbaImage& image, PixelWorld& world, bool premultiply) {
    // Only the area common to both, from the top left, is copied; nothing is scaled, and world
    // pixels outside it are not touched.
    for (int y = 0; y < std::min(image.height, world.height()); ++y) {
        for (int x = 0; x < std::min(image.width, world.width()); ++x) {
            world.setUnit(x, y,
                          UnitPixel{image.unit(x, y, 3), image.unit(x, y, 0), image.unit(x, y, 1),
                                    image.unit(x, y, 2)},
                          premultiply);
        }
    }
}

RgbaImage worldToImage(const PixelWorld& world, bool premultiplied) {
    RgbaImage image;
    image.width = world.width();
    image.height = world.height();
    image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const UnitPixel u = world.unit(x, y, premultiplied);
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            p[0] = toByte(u.r);
            p[1] = toByte(u.g);
            p[2] = toByte(u.b);
            p[3] = toByte(u.a);
        }
    }
    return image;
}

RgbaImage worldOverCheckerboard(const PixelWorld& world, bool premultiplied) {
    RgbaImage image;
    image.width = world.width();
    image.height = world.height();
    image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const UnitPixel u = world.unit(x, y, premultiplied);
            const double a = std::clamp(u.a, 0.0, 1.0);
            // Integer division numbers the squares: pixel (9, 3) is in square (1, 0), whose odd
            // sum makes it the darker grey.
            const double checker = ((x / 8 + y / 8) % 2 == 0) ? 0.82 : 0.55;
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            // A straight red of 1 at alpha 0.25 over the light grey gives 0.25 + 0.82 x 0.75 =
            // 0.865, stored as 221.
            p[0] = toByte(u.r * a + checker * (1.0 - a));
            p[1] = toByte(u.g * a + checker * (1.0 - a));
            p[2] = toByte(u.b * a + checker * (1.0 - a));
            p[3] = 255;
        }
    }
    return image;
}

}  // namespace brenvallis::simhost
