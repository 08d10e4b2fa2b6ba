#pragma once

// One frame of the mask drawn on a GPU device. The device keeps, per
// effect instance, the planes of every stroke but the last and the last
// stroke's values between frames, so a frame replays only what changed:
// the last stroke's new dabs (Same), the strokes appended since (Continue),
// or everything from a fresh raster (Full). BVApply composites the planes
// and the pending stroke into the host's output world.

#include <cstdint>
#include <vector>

#include "core/raster_geometry.h"
#include "core/render_abort.h"
#include "core/stroke.h"
#include "gpu/device.h"
#include "gpu/memory_callbacks.h"
#include "gpu/render_status.h"

namespace brenvallis::gpu {

// A host GPU world as the render reads or writes it, in downsampled layer
// pixels.
struct RenderWorld {
    std::uint64_t data = 0;  // device address; 0 when the world has no pixels
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t rowBytes = 0;
    std::int64_t originX = 0;
    std::int64_t originY = 0;
};

struct RenderJob {
    CUstream stream = nullptr;       // the host's queue: all work of the render goes here
    const void* ownerKey = nullptr;  // the effect instance; keys the render-state cache
    RenderWorld input;
    RenderWorld output;
    std::uint8_t inputStraight = 0;  // 0 or 1
    std::uint8_t outputStraight = 0;
    std::uint8_t incomingEditable = 0;
    std::uint8_t preserveRgbOfZeroAlpha = 0;
    std::int64_t layerLeft = 0;  // right and bottom exclusive
    std::int64_t layerTop = 0;
    std::int64_t layerRight = 0;
    std::int64_t layerBottom = 0;
};

struct RenderCounters {
    bool reused = false;                // drawn from the previous frame's state
    std::uint64_t strokesReplayed = 0;  // strokes accumulated by a full replay
};

// Frames larger than this many pixels are refused as out of memory.
inline constexpr std::uint64_t kMaxRenderPixels = 44'739'242;

// Draws the strokes (bottom first) at the raster into the job's output
// world and returns when the output is complete. Never throws.
RenderStatus render(Device& device, const std::vector<Stroke>& strokes,
                    const RasterGeometry& geometry, const RenderJob& job,
                    const MemoryCallbacks& callbacks, const AbortCheck& abort,
                    RenderCounters& counters) noexcept;

// Failure{Invalid}, {Unavailable} or {OutOfMemory} for inputs no render
// can take.
void validateRenderInputs(const RasterGeometry& geometry, const RenderJob& job,
                          const MemoryCallbacks& callbacks);

// The replay itself, into the state the render acquired; throws.
void renderStrokes(Device& device, RenderState& state, const std::vector<Stroke>& strokes,
                   const RasterGeometry& geometry, const RenderJob& job,
                   const MemoryCallbacks& callbacks, const AbortCheck& abort,
                   RenderCounters& counters);

// Whether the first n strokes of both lists paint the same; the abort check
// is asked at every 64th stroke.
bool strokePrefixEqual(const std::vector<Stroke>& snapshot, const std::vector<Stroke>& strokes,
                       std::size_t n, const AbortCheck& abort);

// Makes the snapshot describe the strokes just rendered. Incremental: only
// the last stroke's new points and the appended strokes are copied.
void syncStrokeSnapshot(std::vector<Stroke>& snapshot, const std::vector<Stroke>& strokes,
                        bool incremental);

}  // namespace brenvallis::gpu
