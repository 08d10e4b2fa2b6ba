#pragma once

// A stroke stack drawn by the kernels on the CPU executor, the plain way:
// each stroke prepared afresh, its dabs stamped over every tile of the
// raster, and committed over the whole raster. What the replay does in
// bounded batches over dirty tiles gives the same values, since a dab that
// misses a pixel leaves it exactly as it was.

#include <cstdint>
#include <vector>

#include "core/raster_geometry.h"
#include "core/stroke.h"
#include "gpu/dab_pixel_bounds.h"
#include "gpu/kernels/kernel_params.h"
#include "gpu/pending_stroke.h"
#include "gpu/stroke_preparation.h"
#include "kernel_launch_support.h"

namespace brenvallis::gpu::testing {

inline KernelGeometry kernelGeometry(const RasterGeometry& g) {
    return KernelGeometry{g.width, g.height, g.originX, g.originY, g.pixelWidth, g.pixelHeight};
}

struct GpuPlanes {
    std::vector<float> a;
    std::vector<float> b;
    std::uint64_t dabs = 0;  // stamped, end dabs included
};

inline GpuPlanes renderWithKernels(const std::vector<Stroke>& strokes, const RasterGeometry& g) {
    const KernelGeometry kg = kernelGeometry(g);
    Coverage c(kg);
    c.initialize();
    const std::int32_t tilesX = (g.width + 63) / 64, tilesY = (g.height + 63) / 64;
    GpuPlanes out;
    for (const Stroke& stroke : strokes) {
        StrokeCache cache;
        const PreparedStroke prepared = prepareStroke(cache, stroke, g, {});
        const StrokeParams pending = pendingStrokeParams(stroke, prepared, g);
        const PixelRect all{0, 0, g.width, g.height};
        Launch()
            .address(c.s.data())
            .value(kg)
            .value(all)
            .run("BVClearCoverage", blocksFor(g.width), blocksFor(g.height), 1);
        if (prepared.visible && stroke.mode != PaintMode::Invert && !prepared.dabs.empty()) {
            std::vector<TileRecord> tiles;
            for (std::int32_t ty = 0; ty < tilesY; ++ty) {
                for (std::int32_t tx = 0; tx < tilesX; ++tx) {
                    tiles.push_back({64 * tx, 64 * ty, 0, std::int32_t(prepared.dabs.size())});
                }
            }
            std::vector<PlacedDab> placed;
            for (const Dab& d : prepared.dabs) {
                placed.push_back(placeDab(d, pending.pixelAspect, g));
            }
            std::vector<std::int32_t> indices(prepared.dabs.size());
            for (std::size_t i = 0; i < indices.size(); ++i) {
                indices[i] = std::int32_t(i);
            }
            Launch()
                .address(c.s.data())
                .address(placed.data())
                .address(tiles.data())
                .address(indices.data())
                .value(kg)
                .value(pending)
                .run("BVAccumulate", unsigned(tiles.size()), 4, 4);
        }
        out.dabs += prepared.dabs.size() + (prepared.hasEndDab ? 1 : 0);
        Launch()
            .address(c.planes.data())
            .address(c.s.data())
            .value(kg)
            .value(pending)
            .value(all)
            .run("BVCommit", blocksFor(g.width), blocksFor(g.height), 1);
    }
    const std::size_t n = std::size_t(g.width) * g.height;
    out.a.resize(n);
    out.b.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.a[i] = c.planes[2 * i];
        out.b[i] = c.planes[2 * i + 1];
    }
    return out;
}

}  // namespace brenvallis::gpu::testing
