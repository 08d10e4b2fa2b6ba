#pragma once

// The complete GPU-side state of one render stream (one effect instance on
// one device), kept between frames so that the next frame draws only what
// changed.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/raster_geometry.h"
#include "core/stroke.h"
#include "gpu/kernels/kernel_params.h"
#include "gpu/stroke_cache.h"
#include "gpu/stroke_preparation.h"
#include "sdk/cuda_driver.h"

namespace brenvallis::gpu {

// Device memory from the host's allocator; its capacity counts against the
// device's budget while allocated.
struct DeviceBuffer {
    std::uint64_t address = 0;  // 0 = none
    std::uint64_t capacity = 0;
};

struct RenderState {
    // Per raster pixel, row-major: first the (A, B) float pairs of all
    // pixels, then the float stroke values s.
    DeviceBuffer coverage;
    DeviceBuffer dabs;         // the PlacedDab records of the current batch
    DeviceBuffer tileRecords;  // the TileRecord list of the current launch
    DeviceBuffer dabIndices;   // the int32 dab-index list of the current batch
    void* staging = nullptr;   // host memory, the source of every upload
    std::uint64_t stagingCapacity = 0;
    CUevent event = nullptr;  // blocking synchronisation, no timing

    std::vector<std::vector<std::int32_t>> tileBins;  // per 64 x 64 tile
    std::vector<std::uint64_t> touchedBins;
    std::vector<std::uint64_t> dirtyTiles;
    std::vector<std::uint8_t> dirtyFlags;  // 1 while the tile is in dirtyTiles
    std::vector<TileRecord> accumulateList;
    std::vector<TileRecord> clearList;
    std::vector<std::int32_t> dabIndexList;
    std::vector<PlacedDab> placedDabList;  // the current batch, for dabs

    std::unique_ptr<RenderState> next;  // the device's parked chain

    std::vector<Stroke> snapshot;  // the strokes as last rendered
    RasterGeometry geometry;
    StrokeCache strokeCache;
    PreparedStroke prepared;  // the latest preparation; its dab storage is reused
    StrokeParams pending;
    PixelRect dirtyRect;
    PixelRect commitRect;
    const void* ownerKey = nullptr;  // the effect instance that last used it
    bool valid = false;              // coverage, snapshot and geometry agree

    // Forgets what the state drew (its buffers stay for reuse).
    void invalidate() noexcept {
        valid = false;
        strokeCache.reset();
        snapshot.clear();
    }
};

}  // namespace brenvallis::gpu
