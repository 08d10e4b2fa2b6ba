#pragma once

// The parameter blocks of the seven kernels, passed by value as kernel
// parameters: the host fills them, the kernels (on the device and on the
// CPU executor) read them. Little-endian, with fixed offsets; pointers are
// 64-bit device addresses.

#include <cstddef>
#include <cstdint>

#include "core/dab_pixel_box.h"

namespace brenvallis::gpu {

// The raster: the pixel centre of (x, y) lies at layer position
// (originX + pixelWidth (x + 0.5), originY + pixelHeight (y + 0.5)).
struct KernelGeometry {
    std::int32_t width = 0;
    std::int32_t height = 0;
    double originX = 0.0;
    double originY = 0.0;
    double pixelWidth = 1.0;
    double pixelHeight = 1.0;
};

// The stroke being accumulated, committed or applied.
struct StrokeParams {
    double endX = 0.0;  // end dab centre, layer units
    double endY = 0.0;
    double endRadius = 0.0;
    double endPressure = 1.0;
    double pixelAspect = 1.0;
    float hardness = 1.0f;
    float flow = 1.0f;
    float opacity = 1.0f;
    float targetLevel = 0.0f;         // 0 toward 0, 1 toward 1, else the grey level
    std::int32_t mode = 0;            // PaintMode; only Invert (2) is told apart
    std::int32_t active = 0;          // 0: the stroke changes nothing
    std::int32_t hasEndDab = 0;       // 0 or 1
    std::int32_t pressureTarget = 0;  // Size 0, Hardness 1, Opacity 2, Flow 3
    std::int32_t endX0 = 0;           // the pixels the end dab may touch: x0 <= x < x1
    std::int32_t endY0 = 0;
    std::int32_t endX1 = 0;
    std::int32_t endY1 = 0;
};

// Empty when width or height is 0 or less.
struct PixelRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
};

// A 64 x 64 tile (its pixel origin, multiples of 64) and its range of the
// dab-index list (0 and 0 in the lists for clearing and committing).
struct TileRecord {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t first = 0;
    std::int32_t count = 0;
};

// Centre in layer units; radius in y (the x extent is radius / pixelAspect).
struct Dab {
    double x = 0.0;
    double y = 0.0;
    double radius = 0.0;
    double pressure = 0.0;
};

// A dab as the accumulate kernel reads it: with the pixels it touches
// (dabPixelBox), the box its tiles and the commit rectangle were made from.
struct PlacedDab {
    Dab dab;
    DabPixelBox box;
};

// A host GPU world of 16-byte pixels: three float colour channels at bytes
// 0, 4 and 8 (treated alike), alpha at byte 12.
struct WorldView {
    std::uint64_t data = 0;  // device address of the first pixel; 0 = no pixels
    std::int64_t rowBytes = 0;
    std::int64_t originX = 0;  // layer x of column 0, downsampled layer pixels
    std::int64_t originY = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct ApplyParams {
    std::int64_t layerLeft = 0;  // downsampled layer pixels, right and bottom exclusive
    std::int64_t layerTop = 0;
    std::int64_t layerRight = 0;
    std::int64_t layerBottom = 0;
    std::int32_t inputStraight = 0;
    std::int32_t outputStraight = 0;
    std::int32_t incomingEditable = 0;
    std::int32_t preserveRgbOfZeroAlpha = 0;
};

static_assert(sizeof(KernelGeometry) == 40 && alignof(KernelGeometry) == 8);
static_assert(offsetof(KernelGeometry, originX) == 8 &&
              offsetof(KernelGeometry, pixelHeight) == 32);
static_assert(sizeof(StrokeParams) == 88 && alignof(StrokeParams) == 8);
static_assert(offsetof(StrokeParams, pixelAspect) == 32 && offsetof(StrokeParams, hardness) == 40);
static_assert(offsetof(StrokeParams, targetLevel) == 52 && offsetof(StrokeParams, mode) == 56);
static_assert(offsetof(StrokeParams, pressureTarget) == 68 && offsetof(StrokeParams, endX0) == 72);
static_assert(offsetof(StrokeParams, endY1) == 84);
static_assert(sizeof(PixelRect) == 16 && alignof(PixelRect) == 4);
static_assert(sizeof(TileRecord) == 16 && offsetof(TileRecord, count) == 12);
static_assert(sizeof(Dab) == 32 && offsetof(Dab, pressure) == 24);
static_assert(sizeof(PlacedDab) == 48 && offsetof(PlacedDab, box) == 32);
static_assert(sizeof(WorldView) == 40 && alignof(WorldView) == 8);
static_assert(offsetof(WorldView, originY) == 24 && offsetof(WorldView, height) == 36);
static_assert(sizeof(ApplyParams) == 48 && alignof(ApplyParams) == 8);
static_assert(offsetof(ApplyParams, inputStraight) == 32 &&
              offsetof(ApplyParams, preserveRgbOfZeroAlpha) == 44);

}  // namespace brenvallis::gpu
