#pragma once

// The per-pixel arithmetic of the kernels, written once for the device and
// for the CPU executor: stamping a dab into a stroke value, applying a stroke
// to the coverage pair (A, B) of a pixel, and combining the pair with an
// incoming pixel into an output pixel. Every operation rounds on its own in
// the order written (the build never contracts to fused multiply-add);
// "double" steps are float64, the rest float32.

#include <cstdint>

#include "core/dab_coverage.h"
#include "core/host_device.h"
#include "gpu/kernels/kernel_params.h"

namespace brenvallis::gpu {

inline constexpr std::int32_t kModeInvert = 2;
inline constexpr std::int32_t kPressureHardness = 1;
inline constexpr std::int32_t kPressureOpacity = 2;
inline constexpr std::int32_t kPressureFlow = 3;

// The layer position of a raster pixel's centre.
BV_HOST_DEVICE inline double pixelCentreX(const KernelGeometry& g, std::int32_t x) {
    return g.originX + g.pixelWidth * (double(x) + 0.5);
}
BV_HOST_DEVICE inline double pixelCentreY(const KernelGeometry& g, std::int32_t y) {
    return g.originY + g.pixelHeight * (double(y) + 0.5);
}

// The stroke value s of pixel (x, y), one of the pixels a dab centred at
// (dx0, dy0) of radius r and pressure q touches (its dabPixelBox), after
// the dab: its falloff there (0 outside its ellipse, whose x radius is
// r / pixelAspect) times its flow closes that share of the gap to its
// level. Pressure scales the setting the stroke's target names; for Size it
// already scaled r.
BV_HOST_DEVICE inline float stampDab(const KernelGeometry& g, const StrokeParams& p, double dx0,
                                     double dy0, double r, double q, std::int32_t x, std::int32_t y,
                                     float s) {
    float k = 0.0f;
    const double u = p.pixelAspect * (pixelCentreX(g, x) - dx0);
    const double v = pixelCentreY(g, y) - dy0;
    const double d2 = (u / r) * (u / r) + (v / r) * (v / r);
    if (!(d2 > 1.0)) {
        const float h =
            p.pressureTarget == kPressureHardness ? float(q * double(p.hardness)) : p.hardness;
        const double falloff = dabFalloff(d2, dabFalloffShape<double>(h));
        const double w = p.pressureTarget == kPressureFlow ? q * double(p.flow) : double(p.flow);
        k = float(w * falloff);
    }
    const float level = p.pressureTarget == kPressureOpacity ? float(q) : 1.0f;
    return raiseStrokeValue(s, level, k);
}

struct CoveragePair {
    float a;
    float b;
};

// A pixel's pair after the stroke (active or not), given its stroke value:
// an Invert stroke flips both; any other stamps its end dab on the fly and
// blends with coverage opacity x s toward its target level.
BV_HOST_DEVICE inline CoveragePair applyStroke(const KernelGeometry& g, const StrokeParams& p,
                                               std::int32_t x, std::int32_t y, CoveragePair ab,
                                               float s) {
    if (p.active == 0) {
        return ab;
    }
    if (p.mode == kModeInvert) {
        return {invertCoverage(ab.a), invertCoverage(ab.b)};
    }
    // The end dab's box (dabPixelBox) comes with the stroke.
    if (p.hasEndDab != 0 && p.endX0 <= x && x < p.endX1 && p.endY0 <= y && y < p.endY1) {
        s = stampDab(g, p, p.endX, p.endY, p.endRadius, p.endPressure, x, y, s);
    }
    const float c = p.opacity * s;
    return {blendCoverage(ab.a, c, p.targetLevel), blendCoverage(ab.b, c, p.targetLevel)};
}

// A 16-byte pixel: three colour channels, treated alike, and alpha.
struct WorldPixel {
    float c0;
    float c1;
    float c2;
    float alpha;
};

// The output pixel for an input pixel under the mask pair (A, B). Inside the
// editable layer rectangle the new alpha is the mask at the incoming alpha,
// A + (B - A) a; elsewhere the incoming alpha is scaled by B. Colour is
// converted between straight and premultiplied as the flags ask.
BV_HOST_DEVICE inline WorldPixel applyPixel(const ApplyParams& ap, bool insideLayer,
                                            const WorldPixel& in, CoveragePair ab) {
    const float a = in.alpha;
    const float B = ab.b;
    const bool straightIn = ap.inputStraight != 0;
    if (ap.incomingEditable == 0 && straightIn == (ap.outputStraight != 0) &&
        (straightIn || ap.preserveRgbOfZeroAlpha == 0)) {
        if (B == 1.0f) {
            return in;
        }
        if (straightIn) {
            return {in.c0, in.c1, in.c2, a * B};
        }
        return {in.c0 * B, in.c1 * B, in.c2 * B, a * B};
    }
    float na = a * B;
    if (insideLayer) {
        if (ab.a == 0.0f && B == 1.0f) {
            na = a;
        } else {
            double m = double(ab.a) + (double(B) - double(ab.a)) * double(a);
            m = m > 1.0 ? 1.0 : (m < 0.0 ? 0.0 : m);
            na = float(m);
        }
    }
    double g = 1.0;
    if (ap.outputStraight != 0 || (ap.preserveRgbOfZeroAlpha != 0 && na == 0.0f)) {
        g = (!straightIn && a > 0.0f) ? 1.0 / double(a) : 1.0;
    } else if (straightIn) {
        g = double(na);
    } else if (insideLayer) {
        g = na == a ? 1.0 : (a <= 0.0f ? double(na) : double(na) / double(a));
    } else {
        return {in.c0 * B, in.c1 * B, in.c2 * B, na};
    }
    if (g == 1.0) {
        return {in.c0, in.c1, in.c2, na};
    }
    return {float(g * double(in.c0)), float(g * double(in.c1)), float(g * double(in.c2)), na};
}

}  // namespace brenvallis::gpu
