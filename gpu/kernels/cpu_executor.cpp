/*
 * Replays one kernel launch as ordinary loops. The kernel name picks a branch, which unpacks the
 * parameters by position into typed values and pointers, then calls that kernel's thread function
 * once for each thread of the grid. Positions and types here must match the parameter order the
 * launch was built with, as nothing checks them.
 */
#include "gpu/kernels/cpu_executor.h"

#include <cstdint>
#include <cstring>

#include "gpu/kernels/kernel_threads.h"

namespace brenvallis::gpu {

namespace {

// Parameter i read as the kernel receives it.
template <typename T>
T value(void* const* parameters, int i) {
    T v;
    // Copies exactly sizeof(T) bytes, so the slot needs no alignment for T but must hold at least
    // that many.
    std::memcpy(&v, parameters[i], sizeof v);
    return v;
}

// Parameter i as an address: the slot holds a 64-bit integer, not a host pointer, so it is read at
// that width first.
template <typename T>
T* pointer(void* const* parameters, int i) {
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(value<std::uint64_t>(parameters, i)));
}

// Every thread of the grid in turn.
template <typename Body>
void forEachThread(const unsigned int grid[3], const unsigned int block[3], Body&& body) {
    // A grid of 2 x 1 x 1 with 16 x 16 blocks makes 512 calls over columns 0 to 31; for a raster
    // 20 wide, the thread function itself drops columns 20 to 31.
    ThreadIndex t{};
    t.blockDimX = block[0];
    t.blockDimY = block[1];
    for (t.blockZ = 0; t.blockZ < grid[2]; ++t.blockZ) {
        for (t.blockY = 0; t.blockY < grid[1]; ++t.blockY) {
            for (t.blockX = 0; t.blockX < grid[0]; ++t.blockX) {
                for (t.threadY = 0; t.threadY < block[1]; ++t.threadY) {
                    for (t.threadX = 0; t.threadX < block[0]; ++t.threadX) {
                        body(t);
                    }
                }
            }
        }
    }
}

}  // namespace

CUresult runKernelOnCpu(const char* kernel, const unsigned int grid[3], const unsigned int block[3],
                        void* const* p) {
    // The kernels use two-dimensional blocks only.
    if (block[2] != 1) {
        // ThreadIndex has no z thread index, so a deeper block could not be told apart layer by
        // layer.
        return CUDA_ERROR_INVALID_VALUE;
    }
    // The whole name must match: BVCommit is also the beginning of BVCommitTiles.
    const auto is = [&](const char* name) { return std::strcmp(kernel, name) == 0; };
    if (is("BVInitialize")) {
        float* planes = pointer<float>(p, 0);
        float* s = pointer<float>(p, 1);
        const auto g = value<KernelGeometry>(p, 2);
        forEachThread(grid, block,
                      [&](const ThreadIndex& t) { initializeThread(t, planes, s, g); });
    } else if (is("BVClearCoverage")) {
        float* s = pointer<float>(p, 0);
        const auto g = value<KernelGeometry>(p, 1);
        const auto rect = value<PixelRect>(p, 2);
        forEachThread(grid, block,
                      [&](const ThreadIndex& t) { clearCoverageThread(t, s, g, rect); });
    } else if (is("BVClearCoverageTiles")) {
        float* s = pointer<float>(p, 0);
        const auto g = value<KernelGeometry>(p, 1);
        // Block x indexes this list, so grid[0] must not exceed its length.
        const TileRecord* tiles = pointer<const TileRecord>(p, 2);
        forEachThread(grid, block,
                      [&](const ThreadIndex& t) { clearCoverageTilesThread(t, s, g, tiles); });
    } else if (is("BVAccumulate")) {
        float* s = pointer<float>(p, 0);
        const PlacedDab* dabs = pointer<const PlacedDab>(p, 1);
        const TileRecord* tiles = pointer<const TileRecord>(p, 2);
        // Each tile's first and count select a range of this list, whose entries index dabs.
        const std::int32_t* indices = pointer<const std::int32_t>(p, 3);
        const auto g = value<KernelGeometry>(p, 4);
        const auto stroke = value<StrokeParams>(p, 5);
        forEachThread(grid, block, [&](const ThreadIndex& t) {
            accumulateThread(t, s, dabs, tiles, indices, g, stroke);
        });
    } else if (is("BVCommit")) {
        // Commit rewrites the planes and zeroes the stroke value, so a pixel visited twice would
        // have an Invert stroke applied twice.
        float* planes = pointer<float>(p, 0);
        float* s = pointer<float>(p, 1);
        const auto g = value<KernelGeometry>(p, 2);
        const auto stroke = value<StrokeParams>(p, 3);
        const auto rect = value<PixelRect>(p, 4);
        forEachThread(grid, block,
                      [&](const ThreadIndex& t) { commitThread(t, planes, s, g, stroke, rect); });
    } else if (is("BVCommitTiles")) {
        float* planes = pointer<float>(p, 0);
        float* s = pointer<float>(p, 1);
        const auto g = value<KernelGeometry>(p, 2);
        const auto stroke = value<StrokeParams>(p, 3);
        const TileRecord* tiles = pointer<const TileRecord>(p, 4);
        forEachThread(grid, block, [&](const ThreadIndex& t) {
            commitTilesThread(t, planes, s, g, stroke, tiles);
        });
    } else if (is("BVApply")) {
        const float* planes = pointer<const float>(p, 0);
        const float* s = pointer<const float>(p, 1);
        const auto g = value<KernelGeometry>(p, 2);
        const auto pending = value<StrokeParams>(p, 3);
        // A world is passed by value with its pixel address inside, hence value and not pointer.
        const auto input = value<WorldView>(p, 4);
        const auto output = value<WorldView>(p, 5);
        const auto apply = value<ApplyParams>(p, 6);
        forEachThread(grid, block, [&](const ThreadIndex& t) {
            applyThread(t, planes, s, g, pending, input, output, apply);
        });
    } else {
        // No thread has run by now, so memory is unchanged.
        return CUDA_ERROR_NOT_FOUND;
    }
    // All threads have finished here; a grid with a zero dimension also succeeds, having run none.
    return CUDA_SUCCESS;
}

}  // namespace brenvallis::gpu
