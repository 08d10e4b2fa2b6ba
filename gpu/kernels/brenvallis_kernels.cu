// The seven kernels of the plug-in's module, compiled by clang in CUDA mode
// to PTX (sm_61, 64-bit addresses) and embedded in the plug-in. Each entry
// hands its thread's index to the body that the CPU executor runs too.

#include "gpu/kernels/kernel_threads.h"

// Built without the CUDA headers: clang's own spellings.
#define __global__ __attribute__((global))

using namespace brenvallis::gpu;

namespace {

__attribute__((device)) inline std::uint32_t special(int value) {
    return static_cast<std::uint32_t>(value);
}

__attribute__((device)) inline ThreadIndex deviceThreadIndex() {
    return {special(__nvvm_read_ptx_sreg_ctaid_x()), special(__nvvm_read_ptx_sreg_ctaid_y()),
            special(__nvvm_read_ptx_sreg_ctaid_z()), special(__nvvm_read_ptx_sreg_tid_x()),
            special(__nvvm_read_ptx_sreg_tid_y()),   special(__nvvm_read_ptx_sreg_ntid_x()),
            special(__nvvm_read_ptx_sreg_ntid_y())};
}

}  // namespace

extern "C" {

__global__ void BVInitialize(float* planes, float* strokeValues, KernelGeometry geometry) {
    initializeThread(deviceThreadIndex(), planes, strokeValues, geometry);
}

__global__ void BVClearCoverage(float* strokeValues, KernelGeometry geometry, PixelRect rect) {
    clearCoverageThread(deviceThreadIndex(), strokeValues, geometry, rect);
}

__global__ void BVClearCoverageTiles(float* strokeValues, KernelGeometry geometry,
                                     const TileRecord* tiles) {
    clearCoverageTilesThread(deviceThreadIndex(), strokeValues, geometry, tiles);
}

__global__ void BVAccumulate(float* strokeValues, const PlacedDab* dabs, const TileRecord* tiles,
                             const int* dabIndices, KernelGeometry geometry, StrokeParams stroke) {
    accumulateThread(deviceThreadIndex(), strokeValues, dabs, tiles, dabIndices, geometry, stroke);
}

__global__ void BVCommit(float* planes, float* strokeValues, KernelGeometry geometry,
                         StrokeParams stroke, PixelRect rect) {
    commitThread(deviceThreadIndex(), planes, strokeValues, geometry, stroke, rect);
}

__global__ void BVCommitTiles(float* planes, float* strokeValues, KernelGeometry geometry,
                              StrokeParams stroke, const TileRecord* tiles) {
    commitTilesThread(deviceThreadIndex(), planes, strokeValues, geometry, stroke, tiles);
}

__global__ void BVApply(const float* planes, const float* strokeValues, KernelGeometry geometry,
                        StrokeParams pending, WorldView input, WorldView output,
                        ApplyParams apply) {
    applyThread(deviceThreadIndex(), planes, strokeValues, geometry, pending, input, output, apply);
}

}  // extern "C"
