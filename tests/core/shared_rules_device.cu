// Kernels over the rules that the CPU engine shares with the GPU renderer,
// compiled in clang's CUDA mode exactly as the renderer's kernels are: proof
// that the shared headers stay within what the device build offers. With
// BV_DEVICE_WALK the dab walk is compiled too; its spacing integral calls
// log1p, expm1, log and fmod, which a linked device build takes from the
// device math library.

#include "core/dab_coverage.h"
#include "core/dab_pixel_box.h"
#include "core/dab_walk.h"

// Built without the CUDA headers, as the kernels are: clang's own spellings.
#define __global__ __attribute__((global))
#define __device__ __attribute__((device))
#define BV_THREAD_X int(__nvvm_read_ptx_sreg_tid_x())

using namespace brenvallis;

extern "C" __global__ void bvTestStampFloat(float* values, const float* d2, float hardness,
                                            float level, float flow) {
    const int i = BV_THREAD_X;
    const DabFalloffShape<float> shape = dabFalloffShape<float>(hardness);
    const float raised = raiseStrokeValue(values[i], level, dabFalloff(d2[i], shape) * flow);
    values[i] = d2[i] <= 1.0f ? raised : values[i];
}

extern "C" __global__ void bvTestStampDouble(float* values, const double* d2, float hardness,
                                             float level, double flow) {
    const int i = BV_THREAD_X;
    const DabFalloffShape<double> shape = dabFalloffShape<double>(hardness);
    values[i] = raiseStrokeValue(values[i], level, float(flow * dabFalloff(d2[i], shape)));
}

extern "C" __global__ void bvTestBlend(float* planes, const float* s, float opacity, float level,
                                       int invert) {
    const int i = BV_THREAD_X;
    const float c = opacity * s[i];
    planes[2 * i] = invert ? invertCoverage(planes[2 * i]) : blendCoverage(planes[2 * i], c, level);
    planes[2 * i + 1] =
        invert ? invertCoverage(planes[2 * i + 1]) : blendCoverage(planes[2 * i + 1], c, level);
}

extern "C" __global__ void bvTestPixelIndices(int* out, const double* v, double origin,
                                              double pixel, int count) {
    const int i = BV_THREAD_X;
    out[2 * i] = firstPixelIndex(v[i], origin, pixel, count);
    out[2 * i + 1] = endPixelIndex(v[i], origin, pixel, count);
}

struct DeviceGrid {
    int width, height;
    double originX, originY, pixelWidth, pixelHeight;
};

extern "C" __global__ void bvTestDabPixelBox(int* out, const double* dabs, DeviceGrid grid,
                                             double aspect) {
    const int i = BV_THREAD_X;
    const DabPixelBox box =
        dabPixelBox(grid, dabs[3 * i], dabs[3 * i + 1], dabs[3 * i + 2], aspect);
    out[i] = box.contains(grid.width / 2, grid.height / 2) ? box.c1 - box.c0 : -1;
}

extern "C" __global__ void bvTestConstantSpacing(double* out, const DabSegment* segments,
                                                 DabReachBox box, double radius) {
    const int i = BV_THREAD_X;
    const DabSpacing rule{radius * 0.25, true, true};
    double tmin = 0.0, tmax = 1.0;
    if (!clipSegmentToReach(segments[i], box, radius, radius, tmin, tmax)) {
        return;
    }
    const DabIndexRange range = segmentDabIndices(segments[i], rule, tmin, tmax);
    const DabSample d = constantSpacingDab(segments[i], rule, range.first);
    out[3 * i] = d.x;
    out[3 * i + 1] = d.y;
    out[3 * i + 2] = range.last - range.first;
}

#ifdef BV_DEVICE_WALK
struct DeviceEmit {
    double* out;
    int* n;
    __device__ void operator()(double x, double y, double p) const {
        out[3 * *n] = x;
        out[3 * *n + 1] = y;
        out[3 * *n + 2] = p;
        ++*n;
    }
};
struct NoPoll {
    __device__ void operator()() const {}
};

extern "C" __global__ void bvTestWalk(double* out, int* n, DabPath path, DabReachBox box) {
    walkPathDabs(path, 0, &box, DeviceEmit{out, n}, NoPoll{});
    if (pathHasClosingDab(path)) {
        DeviceEmit{out, n}(path.points[path.count - 1].x, path.points[path.count - 1].y, 1.0);
    }
}
#endif
