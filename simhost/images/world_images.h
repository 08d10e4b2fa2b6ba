// Between PNG images and pixel worlds: a straight RGBA image (8 or 16 bits a
// channel) into a layer world (premultiplied or not), a world out as a straight image, or
// composited over a checkerboard so that its alpha can be seen.
#pragma once

#include "simhost/host/pixel_world.h"
#include "simhost/images/png_image.h"

namespace brenvallis::simhost {

void imageToWorld(const RgbaImage& image, PixelWorld& world, bool premultiply);
RgbaImage worldToImage(const PixelWorld& world, bool premultiplied);
// Opaque image of the world over grey squares of 8 pixels.
RgbaImage worldOverCheckerboard(const PixelWorld& world, bool premultiplied);

}  // namespace brenvallis::simhost
