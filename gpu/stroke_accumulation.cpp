/*
 * Keeps a render state's stroke values in step with the stroke being drawn and merges them into
 * the planes once that stroke is committed. New dabs are cut into batches, each dab is entered in
 * the bins of the tiles it overlaps, and the bins are flattened into the lists a kernel launch
 * reads. Bins last for one batch, while the dirty flags, dirty tiles and dirty rectangle grow
 * across batches and calls until a clear or a commit forgets them together. Those three tell clear
 * and commit where to launch, so they are extended before the launch that stamps there.
 */
#include "gpu/stroke_accumulation.h"

#include <algorithm>

#include "gpu/dab_pixel_bounds.h"
#include "gpu/device.h"
#include "gpu/kernel_launch.h"
#include "gpu/pending_stroke.h"
#include "gpu/stroke_preparation.h"
#include "gpu/upload_staging.h"

namespace brenvallis::gpu {

namespace {

// Both sides are widened before the product: 65536 by 65536 is 2^32, which 32 bits cannot hold.
std::uint64_t pixelCount(const RasterGeometry& g) {
    return std::uint64_t(g.width) * std::uint64_t(g.height);
}

std::uint64_t planesAddress(const RenderState& state) {
    return state.coverage.address;
}

// The stroke values follow the (A, B) pairs of every pixel.
std::uint64_t strokeValuesAddress(const RenderState& state) {
    // Each pixel's pair takes 8 bytes, so in a 100 by 50 raster the stroke values begin 40000
    // bytes after the planes.
    return state.coverage.address + pixelCount(state.geometry) * 8;
}

unsigned int blocksOver(std::int32_t pixels) {
    // Rounds up so that a partly covered block at the edge is still launched. The sum is made in
    // 64 bits because a pixel count near the 32-bit limit would overflow it.
    return static_cast<unsigned int>((std::int64_t(pixels) + kBlockSize - 1) / kBlockSize);
}

unsigned int recordCount(std::size_t n) {
    return static_cast<unsigned int>(n);
}

// The tile's number, row by row.
std::uint64_t tileIndex(std::int32_t column, std::int32_t row, std::int32_t tilesX) {
    // With 10 tiles across, column 5 of row 2 is tile 25; tileRecord turns that number back into a
    // position.
    return std::uint64_t(row) * std::uint64_t(tilesX) + std::uint64_t(column);
}

TileRecord tileRecord(std::uint64_t index, std::int32_t tilesX) {
    const auto columns = std::uint64_t(tilesX);
    // Tile 25 with 10 across is column 5, row 2, so its origin is pixel (320, 128). The two zeros
    // are first and count, which accumulateDabs fills in and the clear and commit lists leave at
    // zero.
    return TileRecord{std::int32_t(index % columns) * kTileSize,
                      std::int32_t(index / columns) * kTileSize, 0, 0};
}

// Calls visit(index) for each tile the rectangle overlaps, row by row.
template <typename Visit>
void forEachTileUnder(const PixelRect& r, std::int32_t tilesX, Visit&& visit) {
    // The last column and row are inclusive: x 60 with width 10 ends at pixel 69, giving columns 0
    // and 1. An empty rectangle can still yield a tile (x 70 with width 0 gives column 1 to 1), so
    // callers test for empty first.
    const std::int32_t c0 = r.x / kTileSize, c1 = (r.x + r.width - 1) / kTileSize;
    const std::int32_t r0 = r.y / kTileSize, r1 = (r.y + r.height - 1) / kTileSize;
    for (std::int32_t row = r0; row <= r1; ++row) {
        for (std::int32_t column = c0; column <= c1; ++column) {
            visit(tileIndex(column, row, tilesX));
        }
    }
}

bool flaggedDirty(const RenderState& state, std::uint64_t index) {
    // The size test matters when accumulateDabs has returned early for want of dabs: the flags may
    // then have no entry for a tile that only the end dab touches.
    return index < state.dirtyFlags.size() && state.dirtyFlags[index] != 0;
}

void emptyTouchedBins(RenderState& state) {
    // Only the listed bins can hold anything, so the cost follows the tiles touched and not the
    // raster. Afterwards every bin is empty, which accumulateDabs relies on to recognise the first
    // touch of a tile.
    for (std::uint64_t index : state.touchedBins) {
        state.tileBins[index].clear();
    }
    state.touchedBins.clear();
}

void forgetDirtyTiles(RenderState& state) {
    // The list says which flags are set, so the flags are reset before the list is emptied.
    for (std::uint64_t index : state.dirtyTiles) {
        state.dirtyFlags[index] = 0;
    }
    state.dirtyTiles.clear();
    state.dirtyRect = PixelRect{};
}

// Kernels run over the tiles when these cover fewer pixels than the
// rectangle; a list of no tiles means the rectangle.
bool tilesAreSmaller(std::size_t tiles, const PixelRect& area) {
    // Three tiles are 12288 pixels, fewer than the 20000 of a 200 by 100 rectangle, so the tiles
    // win; on a tie the rectangle is used.
    return tiles != 0 && std::uint64_t(tiles) * kTilePixels <
                             std::uint64_t(area.width) * std::uint64_t(area.height);
}

}  // namespace

std::size_t dabBatchSize(const std::vector<Dab>& dabs, std::size_t start, double pixelAspect,
                         const RasterGeometry& g) {
    std::uint64_t work = 0;
    std::size_t n = 0;
    while (start + n < dabs.size() && n < kBatchDabs) {
        const std::uint64_t w = tileWork(dabPixelBounds(dabs[start + n], pixelAspect, g));
        // The first dab is taken whatever its size, so the result is at least 1 while dabs remain
        // and the caller's loop moves on. The limit equals 2048 tiles: of dabs overlapping 1000
        // tiles each, two fit and the third opens the next batch. A dab with empty bounds adds no
        // work but still counts towards kBatchDabs.
        if (n > 0 && work + w > kBatchTileWork) {
            break;
        }
        work += w;
        ++n;
    }
    return n;
}

PixelRect joinRects(const PixelRect& a, const PixelRect& b) {
    if (a.empty()) {
        return b.empty() ? PixelRect{} : b;
    }
    if (b.empty()) {
        return a;
    }
    // The result is the bounding box, so it can hold pixels of neither input: (0, 0) sized 10 by
    // 10 and (20, 5) sized 10 by 10 give (0, 0) sized 30 by 15.
    const std::int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const std::int32_t x1 = std::max(a.x + a.width, b.x + b.width);
    const std::int32_t y1 = std::max(a.y + a.height, b.y + b.height);
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

std::uint64_t tileWork(const PixelRect& r) {
    if (r.empty()) {
        return 0;
    }
    // Whole tiles count however little of them is covered: x 60 with width 10 spans two columns,
    // so within one row the work is 8192.
    const std::uint64_t columns =
        std::uint64_t((r.x + r.width - 1) / kTileSize - r.x / kTileSize) + 1;
    const std::uint64_t rows =
        std::uint64_t((r.y + r.height - 1) / kTileSize - r.y / kTileSize) + 1;
    return kTilePixels * columns * rows;
}

PixelRect endDabRect(const StrokeParams& p) {
    return PixelRect{p.endX0, p.endY0, p.endX1 - p.endX0, p.endY1 - p.endY0};
}

void buildDirtyTileList(RenderState& state, bool forCommit) {
    const std::int32_t tilesX = tilesAcross(state.geometry.width);
    state.clearList.clear();
    for (std::uint64_t index : state.dirtyTiles) {
        state.clearList.push_back(tileRecord(index, tilesX));
    }
    const PixelRect end = endDabRect(state.pending);
    // A clear leaves the end dab out because it was never stamped into the stroke values.
    if (!forCommit || state.pending.hasEndDab == 0 || end.empty()) {
        return;
    }
    forEachTileUnder(end, tilesX, [&](std::uint64_t index) {
        // Skipping tiles already listed keeps one record per tile, so the commit launch does not
        // visit a tile twice.
        if (!flaggedDirty(state, index)) {
            state.clearList.push_back(tileRecord(index, tilesX));
        }
    });
}

void Device::accumulateStroke(RenderState& state, const Stroke& stroke,
                              const MemoryCallbacks& callbacks, UploadStaging& staging,
                              const AbortCheck& abort) {
    PreparedStroke& prepared = state.prepared;
    prepareStroke(state.strokeCache, stroke, state.geometry, abort, prepared);
    // The stroke's old contribution goes before all its dabs are stamped again.
    if (prepared.restart) {
        clearCoverage(state, callbacks, staging);
    }
    // Must be set before accumulateDabs, which places the dabs with its pixel aspect and hands it
    // whole to the kernel.
    state.pending = pendingStrokeParams(stroke, prepared, state.geometry);
    if (prepared.visible && stroke.mode != PaintMode::Invert) {
        accumulateDabs(state, prepared.dabs, callbacks, staging, abort);
    }
    // The end dab moves as the stroke grows, so it is never stamped into the
    // stroke values: the commit and apply kernels stamp it as they go.
    state.commitRect = state.pending.hasEndDab != 0
                           ? joinRects(state.dirtyRect, endDabRect(state.pending))
                           : state.dirtyRect;
}

void Device::accumulateDabs(RenderState& state, const std::vector<Dab>& dabs,
                            const MemoryCallbacks& callbacks, UploadStaging& staging,
                            const AbortCheck& abort) {
    if (dabs.empty()) {
        return;
    }
    const RasterGeometry& g = state.geometry;
    const std::int32_t tilesX = tilesAcross(g.width);
    const std::size_t tiles = std::size_t(tilesX) * std::size_t(tilesAcross(g.height));
    // Bins left from the last call are emptied before the resize, while their indices still fit;
    // after shrinking to a smaller raster they could point past the end.
    emptyTouchedBins(state);
    state.tileBins.resize(tiles);
    state.dirtyFlags.resize(tiles, 0);
    for (std::size_t start = 0; start < dabs.size();) {
        // Between batches the dirty rectangle and tiles already cover everything launched so far.
        if (abort && abort()) {
            fail(FailureKind::Aborted);
        }
        const std::size_t count = dabBatchSize(dabs, start, state.pending.pixelAspect, g);
        emptyTouchedBins(state);
        state.placedDabList.clear();
        for (std::size_t j = 0; j < count; ++j) {
            // The kernel stamps the dab inside the very box its tiles and
            // the commit rectangle come from.
            const PlacedDab placed = placeDab(dabs[start + j], state.pending.pixelAspect, g);
            // Added even when its box proves empty, so that j remains the dab's index in
            // placedDabList, which is what the bins store.
            state.placedDabList.push_back(placed);
            const PixelRect r = boxRect(placed.box);
            if (r.empty()) {
                continue;
            }
            state.dirtyRect = joinRects(state.dirtyRect, r);
            forEachTileUnder(r, tilesX, [&](std::uint64_t index) {
                std::vector<std::int32_t>& bin = state.tileBins[index];
                // An empty bin means the first touch in this batch, so touchedBins names each tile
                // once. The dirty flag below outlives the batch and does the same for dirtyTiles.
                // As j only rises, each bin keeps its dabs in stroke order.
                if (bin.empty()) {
                    state.touchedBins.push_back(index);
                }
                bin.push_back(std::int32_t(j));
                if (state.dirtyFlags[index] == 0) {
                    state.dirtyTiles.push_back(index);
                    state.dirtyFlags[index] = 1;
                }
            });
        }
        state.accumulateList.clear();
        state.dabIndexList.clear();
        for (std::uint64_t index : state.touchedBins) {
            // The bins are laid end to end and each record points at its own run: bins {0, 2} and
            // {2} become the index list 0, 2, 2 with records first 0, count 2 and first 2, count
            // 1.
            const std::vector<std::int32_t>& bin = state.tileBins[index];
            TileRecord record = tileRecord(index, tilesX);
            record.first = std::int32_t(state.dabIndexList.size());
            record.count = std::int32_t(bin.size());
            state.accumulateList.push_back(record);
            state.dabIndexList.insert(state.dabIndexList.end(), bin.begin(), bin.end());
        }
        // A batch whose dabs all have empty boxes touches no tile and needs no launch, but start
        // still advances past it.
        if (!state.accumulateList.empty()) {
            launchAccumulate(state, callbacks, staging);
        }
        start += count;
    }
}

void Device::launchAccumulate(RenderState& state, const MemoryCallbacks& callbacks,
                              UploadStaging& staging) {
    const CUstream stream = staging.stream();
    const std::uint64_t dabBytes = state.placedDabList.size() * sizeof(PlacedDab);
    const std::uint64_t recordBytes = state.accumulateList.size() * sizeof(TileRecord);
    const std::uint64_t indexBytes = state.dabIndexList.size() * sizeof(std::int32_t);
    // Sizes are ensured before any address is read, for the uploads as well as for the kernel
    // arguments, in case a buffer that has to grow moves.
    ensureBuffer(state.dabs, dabBytes, callbacks, stream, state.event, true);
    ensureBuffer(state.tileRecords, recordBytes, callbacks, stream, state.event, true);
    ensureBuffer(state.dabIndices, indexBytes, callbacks, stream, state.event, true);
    staging.upload(state.dabs.address, state.placedDabList.data(), dabBytes);
    staging.upload(state.tileRecords.address, state.accumulateList.data(), recordBytes);
    staging.upload(state.dabIndices.address, state.dabIndexList.data(), indexBytes);
    std::uint64_t values = strokeValuesAddress(state);
    std::uint64_t dabsAt = state.dabs.address;
    std::uint64_t recordsAt = state.tileRecords.address;
    std::uint64_t indicesAt = state.dabIndices.address;
    KernelGeometry geometry = kernelGeometry(state.geometry);
    StrokeParams stroke = state.pending;
    // The array holds pointers to the arguments, so each is a named local that lives across the
    // launch, and their order has to match the kernel's parameters.
    void* arguments[] = {&values, &dabsAt, &recordsAt, &indicesAt, &geometry, &stroke};
    launchKernel(driver_, kernels_.accumulate, recordCount(state.accumulateList.size()), 4, 4,
                 stream, arguments);
}

// Uploads clearList as the launch's tile records.
void Device::uploadClearList(RenderState& state, const MemoryCallbacks& callbacks,
                             UploadStaging& staging) {
    // Both callers come here only after tilesAreSmaller has returned true, so the list has at
    // least one record. The buffer is the one launchAccumulate uses for its own records.
    const std::uint64_t bytes = state.clearList.size() * sizeof(TileRecord);
    ensureBuffer(state.tileRecords, bytes, callbacks, staging.stream(), state.event, true);
    staging.upload(state.tileRecords.address, state.clearList.data(), bytes);
}

void Device::clearCoverage(RenderState& state, const MemoryCallbacks& callbacks,
                           UploadStaging& staging) {
    // An empty rectangle means no dab has been stamped since the last clear or commit, so nothing
    // is launched.
    if (!state.dirtyRect.empty()) {
        buildDirtyTileList(state, false);
        std::uint64_t values = strokeValuesAddress(state);
        KernelGeometry geometry = kernelGeometry(state.geometry);
        if (!tilesAreSmaller(state.clearList.size(), state.dirtyRect)) {
            PixelRect rect = state.dirtyRect;
            void* arguments[] = {&values, &geometry, &rect};
            launchKernel(driver_, kernels_.clearCoverage, blocksOver(rect.width),
                         blocksOver(rect.height), 1, staging.stream(), arguments);
        } else {
            uploadClearList(state, callbacks, staging);
            std::uint64_t tiles = state.tileRecords.address;
            void* arguments[] = {&values, &geometry, &tiles};
            launchKernel(driver_, kernels_.clearCoverageTiles, recordCount(state.clearList.size()),
                         4, 4, staging.stream(), arguments);
        }
    }
    forgetDirtyTiles(state);
}

void Device::commitStroke(RenderState& state, const MemoryCallbacks& callbacks,
                          UploadStaging& staging) {
    if (state.pending.active != 0) {
        const bool invert = state.pending.mode == static_cast<std::int32_t>(PaintMode::Invert);
        // An invert applies to the whole raster and has no dabs to bound it, so the tile list is
        // ignored for it below.
        PixelRect area = invert ? PixelRect{0, 0, state.geometry.width, state.geometry.height}
                                : state.commitRect;
        // Asking for the commit list adds the tiles that only the end dab reaches; without them
        // the tile launch would cut that dab off.
        buildDirtyTileList(state, true);
        std::uint64_t planes = planesAddress(state);
        std::uint64_t values = strokeValuesAddress(state);
        KernelGeometry geometry = kernelGeometry(state.geometry);
        StrokeParams stroke = state.pending;
        if (invert || !tilesAreSmaller(state.clearList.size(), area)) {
            // The area is empty when neither the dabs nor the end dab reached the raster; the
            // commit then launches nothing.
            if (!area.empty()) {
                void* arguments[] = {&planes, &values, &geometry, &stroke, &area};
                launchKernel(driver_, kernels_.commit, blocksOver(area.width),
                             blocksOver(area.height), 1, staging.stream(), arguments);
            }
        } else {
            uploadClearList(state, callbacks, staging);
            std::uint64_t tiles = state.tileRecords.address;
            void* arguments[] = {&planes, &values, &geometry, &stroke, &tiles};
            launchKernel(driver_, kernels_.commitTiles, recordCount(state.clearList.size()), 4, 4,
                         staging.stream(), arguments);
        }
        forgetDirtyTiles(state);
    } else {
        // Not visible at this time: it never raised a stroke value, and the
        // planes stay as they are.
        clearCoverage(state, callbacks, staging);
    }
    // Reset last, since both branches above still read pending, clearCoverage through
    // buildDirtyTileList.
    state.commitRect = PixelRect{};
    state.pending = StrokeParams{};
    // The next stroke accumulated is another one.
    state.strokeCache.reset();
}

}  // namespace brenvallis::gpu
