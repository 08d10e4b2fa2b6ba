#pragma once

// The per-pixel rules of painting, shared by the CPU engine and the GPU
// kernels: how much of the gap to its level a dab closes at a pixel (the
// falloff), how a stroke value rises under it, and how a finished stroke's
// coverage maps a plane value. The CPU engine evaluates the falloff in
// float, the kernels in double; the rule is the same.

#include "core/host_device.h"

namespace brenvallis {

// A dab's hardness in the form the falloff reads it, in the precision of the
// evaluation: the squared radius of the hard core and the width of the soft
// rim (1 - hardness, taken in float), both relative to the dab's radius.
template <typename Real>
struct DabFalloffShape {
    Real hardSquared;
    Real softSpan;
};

template <typename Real>
BV_HOST_DEVICE inline DabFalloffShape<Real> dabFalloffShape(float hardness) {
    return {Real(hardness) * Real(hardness), Real(1.0f - hardness)};
}

// The falloff k at squared normalised distance d2 (d2 <= 1 inside the dab):
// 1 in the hard core, else smoothstep of the distance beyond it,
// t^2 (3 - 2t) with t = (1 - sqrt(d2)) / softSpan. The smoothstep is
// evaluated either way, so vector code can select instead of branching.
template <typename Real>
BV_HOST_DEVICE inline Real dabFalloff(Real d2, const DabFalloffShape<Real>& shape) {
    const Real t = (Real(1) - hd::sqrt(d2)) / shape.softSpan;
    const Real smooth = t * t * (Real(3) - Real(2) * t);
    return d2 <= shape.hardSquared ? Real(1) : smooth;
}

// A stroke value b under a dab of the given strength (falloff times flow)
// toward `level`: it closes that share of the gap and never falls.
BV_HOST_DEVICE inline float raiseStrokeValue(float b, float level, float strength) {
    return b + hd::max(0.0f, level - b) * strength;
}

// A plane value x under a stroke of coverage v (stroke value x opacity),
// one rule for each kind of target level.
BV_HOST_DEVICE inline float blendTowardZero(float x, float v) {
    return x * (1.0f - v);
}
BV_HOST_DEVICE inline float blendTowardOne(float x, float v) {
    return x + (1.0f - x) * v;
}
BV_HOST_DEVICE inline float blendTowardLevel(float x, float v, float level) {
    return x * (1.0f - v) + level * v;
}

// The new plane value after a stroke with coverage v and target level L.
BV_HOST_DEVICE inline float blendCoverage(float x, float v, float level) {
    if (level == 0.0f) {
        return blendTowardZero(x, v);
    }
    if (level == 1.0f) {
        return blendTowardOne(x, v);
    }
    return blendTowardLevel(x, v, level);
}

// A plane value after an Invert stroke.
BV_HOST_DEVICE inline float invertCoverage(float x) {
    return 1.0f - x;
}

}  // namespace brenvallis
