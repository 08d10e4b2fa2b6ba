#pragma once

// Writes every output pixel from the input layer's pixel and the two coverage
// planes under the alpha modes, for 8-bit ('argb'), 16-bit ('ae16') and 32-bit
// float ('ae32') ARGB worlds. Rows run in bands of 32 on the worker pool.

#include <cstdint>
#include <functional>

#include "core/cpu_features.h"

namespace brenvallis::ae {

// A pixel world as the compositor sees it: pixel (x, y) lies at
// data + y * rowBytes + x * (pixel size). Channels are alpha, red, green, blue.
struct CompositeWorld {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t rowBytes = 0;
    void* data = nullptr;
};

// The host's rectangle, right and bottom exclusive.
struct CompositeRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// One compositing call.
struct CompositeRequest {
    const CompositeWorld* input = nullptr;  // may be absent
    CompositeWorld output;
    const float* planeA = nullptr;  // output width x height, row-major
    const float* planeB = nullptr;
    // Output pixel (j, i) reads source pixel (j + sourceOffsetX, i + sourceOffsetY)
    // and stands at (pixelOriginX + j, pixelOriginY + i) in layer-rectangle
    // coordinates.
    std::int64_t sourceOffsetX = 0;
    std::int64_t sourceOffsetY = 0;
    std::int64_t pixelOriginX = 0;
    std::int64_t pixelOriginY = 0;
    CompositeRect layerRect;      // only used when editable
    bool editable = false;        // Incoming Alpha is Editable
    bool inputStraight = false;   // Input Alpha is Straight
    bool outputStraight = false;  // Output Alpha is Straight
    bool preserveRgb = false;     // keep the colour of zero-alpha pixels
    // Asks the host whether to stop (called on the calling thread only, through
    // a throttle); empty: never. After a stop, *abortResult (when given and
    // non-zero) is what the host answered.
    std::function<bool()> abortCheck;
    const int* abortResult = nullptr;
    // The instruction sets the vector forms may use; each gives the same bits.
    CpuFeatures cpu = CpuFeatures::processor();
};

// Output pixels from this many on are worth spreading over the pool.
inline constexpr std::int64_t kParallelCompositePixels = 262'144;
inline constexpr std::int32_t kCompositeBandRows = 32;

// Render's composite pass per pixel format: 0, 516 (bad output world) or the
// host's abort result (517 when it gave none). Rows written before a stop stay
// written.
int compositeMask8(const CompositeRequest& request);
int compositeMask16(const CompositeRequest& request);
int compositeMaskFloat(const CompositeRequest& request);

// The band drivers behind them.
int applyMaskToWorld8(const CompositeRequest& request);
int applyMaskToWorld16(const CompositeRequest& request);
int applyMaskToWorldFloat(const CompositeRequest& request);

// Row kernels over rows [firstRow, endRow): 0, or 517 when the abort check said
// stop (polled once per row).
int applyMaskRows8(const CompositeRequest& request, std::int32_t firstRow, std::int32_t endRow,
                   const std::function<bool()>& abortCheck);
int applyMaskRows16(const CompositeRequest& request, std::int32_t firstRow, std::int32_t endRow,
                    const std::function<bool()>& abortCheck);
int applyMaskRowsFloat(const CompositeRequest& request, std::int32_t firstRow, std::int32_t endRow,
                       const std::function<bool()>& abortCheck);

// The straight path over a run of `count` pixels (channels A, R, G, B): a
// coverage of exactly 1 copies the pixel, any other scales its alpha and keeps
// its colour.
void scaleAlphaByCoverage8(const std::uint8_t* source, const float* coverage, std::uint8_t* out,
                           std::int64_t count);
void scaleAlphaByCoverage16(const std::uint16_t* source, const float* coverage, std::uint16_t* out,
                            std::int64_t count);
void scaleAlphaByCoverageFloat(const float* source, const float* coverage, float* out,
                               std::int64_t count);

}  // namespace brenvallis::ae
