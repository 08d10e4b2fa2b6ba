#pragma once

// Vector forms of the compositor's two fast paths. Each handles a leading run
// of the pixels and returns how many it did (0 when `cpu` lacks the
// instructions); the caller finishes the rest with the scalar rule. Results are
// bit-identical to the scalar rule: the integer depths take channel x
// coverage + 0.5 truncated (coverage clamped to 0..1), the float depth
// multiplies in float.
//
// With `stream` the stores bypass the caches, for frames far larger than
// them, where that was measured faster: not in the 16-bit steps, the float
// Editable steps, nor 8-bit Editable with premultiplied input, which store
// normally. The output must then start on a streamAlignment() boundary
// (editable8Vector finds the boundary itself, and covers every pixel of a
// run of sixteen or more), and finishStreamingStores() must follow before
// the pixels are handed on.

#include <cstdint>

#include "core/cpu_features.h"

namespace brenvallis::ae {

// Premultiplied path: all four channels times the coverage.
std::int64_t coverPremultiplied8Vector(const std::uint8_t* source, const float* coverage,
                                       std::uint8_t* out, std::int64_t count, bool stream,
                                       CpuFeatures cpu);
std::int64_t coverPremultiplied16Vector(const std::uint16_t* source, const float* coverage,
                                        std::uint16_t* out, std::int64_t count, bool stream,
                                        CpuFeatures cpu);
std::int64_t coverPremultipliedFloatVector(const float* source, const float* coverage, float* out,
                                           std::int64_t count, bool stream, CpuFeatures cpu);

// Straight path: alpha times the coverage, colour copied.
std::int64_t coverAlpha8Vector(const std::uint8_t* source, const float* coverage, std::uint8_t* out,
                               std::int64_t count, bool stream, CpuFeatures cpu);
std::int64_t coverAlpha16Vector(const std::uint16_t* source, const float* coverage,
                                std::uint16_t* out, std::int64_t count, bool stream,
                                CpuFeatures cpu);
std::int64_t coverAlphaFloatVector(const float* source, const float* coverage, float* out,
                                   std::int64_t count, bool stream, CpuFeatures cpu);

// Editable incoming alpha inside the layer rectangle, every pixel with a
// source pixel: the general rule under the given Input and Output Alpha and
// preserve-colour flags, with its bits. 8-bit in float lanes with the exact
// ties of premultiplied colour rounded as the double rule rounds them, and
// the double lanes for steps whose new alpha lies too near a rounding step;
// 16-bit with the rule's double-precision arithmetic, straight colour in
// exact integer lanes; float in double lanes. At 8 and 16 bits, steps of
// eight untouched pixels (plane A 0, plane B 1) or erased ones (both 0) take
// no arithmetic for their alpha, nor for a colour that is copied or
// cleared (sixteen a step at 8 bits, in 512-bit lanes, where `cpu` has
// AVX-512); float copies untouched steps (with no NaN source alpha) when
// premultiplied in and out. The output may be the source itself.
struct EditableModes {
    bool inputStraight = false;
    bool outputStraight = false;
    bool preserveRgb = false;
};
std::int64_t editable8Vector(const std::uint8_t* source, const float* planeA, const float* planeB,
                             std::uint8_t* out, std::int64_t count, EditableModes modes,
                             bool stream, CpuFeatures cpu);
std::int64_t editable16Vector(const std::uint16_t* source, const float* planeA, const float* planeB,
                              std::uint16_t* out, std::int64_t count, EditableModes modes,
                              CpuFeatures cpu);
std::int64_t editableFloatVector(const float* source, const float* planeA, const float* planeB,
                                 float* out, std::int64_t count, EditableModes modes,
                                 CpuFeatures cpu);

void finishStreamingStores();

// Byte alignment that streaming stores need; 0 when they are not available.
std::int64_t streamAlignment();

}  // namespace brenvallis::ae
