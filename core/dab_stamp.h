#pragma once

// What one dab does to the stroke buffer of one tile, a row of 8-column
// chunks at a time: the falloff, the rise toward the dab's level, and the
// skips that change no value. There is a portable form and, where the
// processor has it, an AVX2 form; each pixel goes through the same float
// operations in the same order in both, so both give the bits of
// dabFalloff and raiseStrokeValue pixel by pixel.

#include <cstdint>

#include "core/dab_coverage.h"
#include "core/raster_tile.h"

namespace brenvallis {

inline constexpr int kStampLanes = 8;
inline constexpr int kStampChunks = kTileSize / kStampLanes;
static_assert(kStampChunks <= 8, "one bit per chunk of a row in a byte");

// A squared distance that is never inside a dab: columns and chunks a dab's
// box leaves out hold it.
inline constexpr float kOutsideDab = 2.0f;

// Where one dab lies in one tile: its centre and radius in layer pixels, the
// raster's pixel centres (column c at originX + (c + 0.5) x pixelWidth, row r
// likewise), and the tile-local columns c0 .. c1 - 1 and rows r0 .. r1 - 1 of
// the pixels whose centres lie in the dab's box, within the tile.
struct DabPlacement {
    double x = 0.0, y = 0.0;
    double radius = 1.0;  // in y; radius / aspect in x
    double aspect = 1.0;
    double originX = 0.0, originY = 0.0;
    double pixelWidth = 1.0, pixelHeight = 1.0;
    std::int32_t x0 = 0, y0 = 0;  // the tile's first raster column and row
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
};

// What a dab does where it reaches: the level it raises values toward, its
// flow, and its falloff.
struct DabStampRule {
    float level = 1.0f;
    float flow = 0.0f;
    DabFalloffShape<float> shape{};
};

// One dab in the tile's own columns and rows, as the stamping loops read it:
// a pixel (r, c) lies at squared normalised distance d2 = u2[c] + w2[r] from
// the dab's centre, where u2 and w2 are the squares of (cx - x) x aspect /
// radius and (cy - y) / radius, each taken in double and rounded to float.
struct DabFootprint {
    // The u2 of every column of the chunks chunk0 / 8 .. chunk1 / 8 - 1;
    // kOutsideDab for columns outside c0 .. c1 - 1.
    alignas(32) float u2[kTileSize];
    // Per chunk, the smallest and largest u2 of its columns; kOutsideDab for
    // chunks outside chunk0 .. chunk1.
    alignas(32) float chunkMin[kStampChunks];
    alignas(32) float chunkMax[kStampChunks];
    // The w2 of rows row0 .. row1 - 1 (the vector form may fill up to three
    // further entries).
    alignas(32) float w2[kTileSize + 4];
    int chunk0 = 0, chunk1 = 0;  // whole chunks, in columns
    int row0 = 0, row1 = 0;
    DabStampRule rule;
};

// A tile's stroke buffer (kTileSize x kTileSize, row stride kTileSize,
// rising only) and, per row, one bit per chunk whose pixels are all at 1
// already: levels are at most 1, so no dab can change them again and later
// dabs skip them without looking.
struct StrokeBufferView {
    float* values;
    std::uint8_t* fullChunks;
};

// One pixel under a dab at squared normalised distance d2: inside the dab
// (d2 <= 1) the value closes the share falloff x flow of its gap to the
// level; outside it stays.
inline float stampPixel(float b, float d2, float level, float flow,
                        const DabFalloffShape<float>& shape) {
    const float raised = raiseStrokeValue(b, level, dabFalloff(d2, shape) * flow);
    return d2 <= 1.0f ? raised : b;
}

// The footprint of a dab, portable form.
void measureFootprintPortable(const DabPlacement& dab, DabFootprint& out);

// The footprint stamped into the buffer, portable form.
void stampFootprintPortable(const DabFootprint& dab, const StrokeBufferView& buffer);

// Whether this build and processor run the AVX2 forms.
bool avx2StampingAvailable();

// The AVX2 forms of the two above, only when avx2StampingAvailable().
void measureFootprintAvx2(const DabPlacement& dab, DabFootprint& out);
void stampFootprintAvx2(const DabFootprint& dab, const StrokeBufferView& buffer);

// One dab measured and stamped into the buffer by the fastest forms this
// processor runs.
void stampDabInTile(const DabPlacement& dab, const DabStampRule& rule,
                    const StrokeBufferView& buffer);

}  // namespace brenvallis
