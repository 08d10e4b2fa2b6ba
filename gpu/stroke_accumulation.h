#pragma once

// How one stroke moves through a render state on the device: its dabs are
// binned into the 64 x 64 tiles they touch and stamped into the stroke
// values in bounded batches; when a later stroke follows, it is committed
// into the planes. Every launch covers only the stroke's footprint: its
// dirty tiles, or its bounding rectangle when that is smaller. The device's
// accumulateStroke, accumulateDabs, commitStroke and clearCoverage
// (gpu/device.h) do the work; the rules they share are here.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/raster_geometry.h"
#include "gpu/kernels/kernel_params.h"
#include "gpu/render_state.h"

namespace brenvallis::gpu {

inline constexpr std::int32_t kTileSize = 64;
inline constexpr std::uint64_t kTilePixels = 64 * 64;
// A batch stamps at most this many dabs, and at most this much tile work
// beyond its first dab, so one launch's upload and a tile's dab loop stay
// bounded and the host can stop a long stroke between batches.
inline constexpr std::size_t kBatchDabs = 256;
inline constexpr std::uint64_t kBatchTileWork = 8'388'608;

inline KernelGeometry kernelGeometry(const RasterGeometry& g) {
    return KernelGeometry{g.width, g.height, g.originX, g.originY, g.pixelWidth, g.pixelHeight};
}

inline std::int32_t tilesAcross(std::int32_t pixels) {
    return (pixels + kTileSize - 1) / kTileSize;
}

// The smallest rectangle holding both; an empty one is ignored.
PixelRect joinRects(const PixelRect& a, const PixelRect& b);

// 4096 for each tile the rectangle overlaps (0 when it is empty).
std::uint64_t tileWork(const PixelRect& r);

// The pending stroke's end-dab rectangle, from its x0 <= x < x1 bounds.
PixelRect endDabRect(const StrokeParams& pending);

// How many dabs from start the next batch stamps: at most kBatchDabs, and
// no more tile work beyond the first dab than kBatchTileWork.
std::size_t dabBatchSize(const std::vector<Dab>& dabs, std::size_t start, double pixelAspect,
                         const RasterGeometry& geometry);

// clearList: a record for each dirty tile, in order of first touch; for a
// commit also the tiles under the end dab that no other dab made dirty.
void buildDirtyTileList(RenderState& state, bool forCommit);

}  // namespace brenvallis::gpu
