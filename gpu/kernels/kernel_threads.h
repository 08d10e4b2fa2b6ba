#pragma once

// What one thread of each kernel does, given its block and thread index:
// the launch shapes (the raster, a rectangle, a list of 64 x 64 tiles) and
// the memory each kernel reads and writes. The device entry points and the
// CPU executor both call these.
//
// Memory: planes holds one (A, B) float pair per raster pixel, row-major;
// strokeValues one float s per pixel; pixel (x, y) has index y x width + x.

#include <cstdint>

#include "core/host_device.h"
#include "gpu/kernels/kernel_params.h"
#include "gpu/kernels/pixel_rules.h"

namespace brenvallis::gpu {

struct ThreadIndex {
    std::uint32_t blockX, blockY, blockZ;
    std::uint32_t threadX, threadY;
    std::uint32_t blockDimX, blockDimY;
};

// Tile kernels run blocks of 16 x 16 threads over 4 x 4 blocks per tile.
inline constexpr std::int32_t kTileBlockSpan = 16;

BV_HOST_DEVICE inline std::int64_t pixelIndex(const KernelGeometry& g, std::int32_t x,
                                              std::int32_t y) {
    return std::int64_t(y) * g.width + x;
}

// Raster and rectangle launches: thread (i, j) of the launch grid.
BV_HOST_DEVICE inline std::int64_t gridColumn(const ThreadIndex& t) {
    return std::int64_t(t.blockX) * t.blockDimX + t.threadX;
}
BV_HOST_DEVICE inline std::int64_t gridRow(const ThreadIndex& t) {
    return std::int64_t(t.blockY) * t.blockDimY + t.threadY;
}

// The raster pixel of a raster launch's thread; false beyond the raster.
BV_HOST_DEVICE inline bool rasterThreadPixel(const ThreadIndex& t, const KernelGeometry& g,
                                             std::int32_t& x, std::int32_t& y) {
    const std::int64_t i = gridColumn(t), j = gridRow(t);
    if (i >= g.width || j >= g.height) {
        return false;
    }
    x = std::int32_t(i);
    y = std::int32_t(j);
    return true;
}

// The pixel of a rectangle launch's thread; false beyond the rectangle.
BV_HOST_DEVICE inline bool rectThreadPixel(const ThreadIndex& t, const PixelRect& r,
                                           std::int32_t& x, std::int32_t& y) {
    const std::int64_t i = gridColumn(t), j = gridRow(t);
    if (i >= r.width || j >= r.height) {
        return false;
    }
    x = r.x + std::int32_t(i);
    y = r.y + std::int32_t(j);
    return true;
}

// The pixel of a tile launch's thread: block x picks the tile, blocks y and
// z the 16 x 16 square within it; false beyond the raster.
BV_HOST_DEVICE inline bool tileThreadPixel(const ThreadIndex& t, const TileRecord* tiles,
                                           const KernelGeometry& g, std::int32_t& x,
                                           std::int32_t& y) {
    const TileRecord& tile = tiles[t.blockX];
    x = tile.x0 + kTileBlockSpan * std::int32_t(t.blockY) + std::int32_t(t.threadX);
    y = tile.y0 + kTileBlockSpan * std::int32_t(t.blockZ) + std::int32_t(t.threadY);
    return x < g.width && y < g.height;
}

BV_HOST_DEVICE inline void initializeThread(const ThreadIndex& t, float* planes,
                                            float* strokeValues, const KernelGeometry& g) {
    std::int32_t x, y;
    if (!rasterThreadPixel(t, g, x, y)) {
        return;
    }
    const std::int64_t i = pixelIndex(g, x, y);
    planes[2 * i] = 0.0f;
    planes[2 * i + 1] = 1.0f;
    strokeValues[i] = 0.0f;
}

BV_HOST_DEVICE inline void clearCoverageThread(const ThreadIndex& t, float* strokeValues,
                                               const KernelGeometry& g, const PixelRect& rect) {
    std::int32_t x, y;
    if (rectThreadPixel(t, rect, x, y)) {
        strokeValues[pixelIndex(g, x, y)] = 0.0f;
    }
}

BV_HOST_DEVICE inline void clearCoverageTilesThread(const ThreadIndex& t, float* strokeValues,
                                                    const KernelGeometry& g,
                                                    const TileRecord* tiles) {
    std::int32_t x, y;
    if (tileThreadPixel(t, tiles, g, x, y)) {
        strokeValues[pixelIndex(g, x, y)] = 0.0f;
    }
}

// The tile's dabs in the order of its range of the index list, each at the
// pixels of its box; a stroke value that reaches exactly 1 ignores the rest.
BV_HOST_DEVICE inline void accumulateThread(const ThreadIndex& t, float* strokeValues,
                                            const PlacedDab* dabs, const TileRecord* tiles,
                                            const std::int32_t* dabIndices, const KernelGeometry& g,
                                            const StrokeParams& p) {
    std::int32_t x, y;
    if (!tileThreadPixel(t, tiles, g, x, y)) {
        return;
    }
    const TileRecord& tile = tiles[t.blockX];
    const std::int64_t i = pixelIndex(g, x, y);
    float s = strokeValues[i];
    if (s != 1.0f && tile.count >= 1) {
        const std::int64_t end = std::int64_t(tile.first) + tile.count;
        for (std::int64_t k = tile.first; k < end && s != 1.0f; ++k) {
            const PlacedDab& d = dabs[dabIndices[k]];
            if (d.box.contains(x, y)) {
                s = stampDab(g, p, d.dab.x, d.dab.y, d.dab.radius, d.dab.pressure, x, y, s);
            }
        }
    }
    strokeValues[i] = s;
}

BV_HOST_DEVICE inline void commitPixel(float* planes, float* strokeValues, const KernelGeometry& g,
                                       const StrokeParams& p, std::int32_t x, std::int32_t y) {
    const std::int64_t i = pixelIndex(g, x, y);
    const CoveragePair ab =
        applyStroke(g, p, x, y, {planes[2 * i], planes[2 * i + 1]}, strokeValues[i]);
    planes[2 * i] = ab.a;
    planes[2 * i + 1] = ab.b;
    strokeValues[i] = 0.0f;
}

BV_HOST_DEVICE inline void commitThread(const ThreadIndex& t, float* planes, float* strokeValues,
                                        const KernelGeometry& g, const StrokeParams& p,
                                        const PixelRect& rect) {
    std::int32_t x, y;
    if (rectThreadPixel(t, rect, x, y)) {
        commitPixel(planes, strokeValues, g, p, x, y);
    }
}

BV_HOST_DEVICE inline void commitTilesThread(const ThreadIndex& t, float* planes,
                                             float* strokeValues, const KernelGeometry& g,
                                             const StrokeParams& p, const TileRecord* tiles) {
    std::int32_t x, y;
    if (tileThreadPixel(t, tiles, g, x, y)) {
        commitPixel(planes, strokeValues, g, p, x, y);
    }
}

BV_HOST_DEVICE inline const float* worldPixelAt(const WorldView& w, std::int64_t column,
                                                std::int64_t row) {
    const auto* base = reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(w.data));
    return reinterpret_cast<const float*>(base + row * w.rowBytes + 16 * column);
}

// The output pixel of raster pixel (x, y) from the input pixel at the same
// layer position, the planes, and the pending stroke evaluated in registers
// only (planes and stroke values stay as they are).
BV_HOST_DEVICE inline void applyThread(const ThreadIndex& t, const float* planes,
                                       const float* strokeValues, const KernelGeometry& g,
                                       const StrokeParams& pending, const WorldView& input,
                                       const WorldView& output, const ApplyParams& ap) {
    std::int32_t x, y;
    if (!rasterThreadPixel(t, g, x, y)) {
        return;
    }
    float* out = const_cast<float*>(worldPixelAt(output, x, y));
    const std::int64_t X = output.originX + x, Y = output.originY + y;
    const std::int64_t column = X - input.originX, row = Y - input.originY;
    const bool insideInput =
        input.data != 0 && column >= 0 && column < input.width && row >= 0 && row < input.height;
    const bool insideLayer = ap.incomingEditable != 0 && ap.layerLeft <= X && X < ap.layerRight &&
                             ap.layerTop <= Y && Y < ap.layerBottom;
    if (!insideInput && !insideLayer) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    WorldPixel in{0.0f, 0.0f, 0.0f, 0.0f};
    if (insideInput) {
        const float* p = worldPixelAt(input, column, row);
        in = {p[0], p[1], p[2], p[3]};
    }
    const std::int64_t i = pixelIndex(g, x, y);
    const CoveragePair ab =
        applyStroke(g, pending, x, y, {planes[2 * i], planes[2 * i + 1]}, strokeValues[i]);
    const WorldPixel o = applyPixel(ap, insideLayer, in, ab);
    out[0] = o.c0;
    out[1] = o.c1;
    out[2] = o.c2;
    out[3] = o.alpha;
}

}  // namespace brenvallis::gpu
