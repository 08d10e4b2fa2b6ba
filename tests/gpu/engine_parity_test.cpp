// The GPU path (preparation and kernels, on the CPU executor) against the
// CPU engine over random stroke stacks. The two place the same dabs (one dab
// walk) and blend by the same rules, but the kernels evaluate a dab's
// falloff in double and the CPU engine in float, so they agree within a
// tolerance, not bit for bit.
//
// Measured over 1,000 stacks (BV_STRESS=25, 316,859 dabs): every plane
// value within 9.7e-6 of the other engine's (99.99% within 1e-6), except
// rim pixels that one engine's dab takes in and the other's leaves out (a
// pixel centre on the dab's ellipse): 178 of them, one per 1,800 dabs, all
// from hard brushes on whole pixel positions (none in 100,000 dabs placed
// anywhere); the default run of 40 stacks has one per 700 dabs. Each value
// beyond the tolerance must lie at such a rim pixel (dab_rim.h): anywhere
// else the GPU path drew something the CPU engine did not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/raster.h"
#include "dab_rim.h"
#include "gpu_raster_support.h"

namespace brenvallis::gpu {
namespace {

constexpr double kPlaneTolerance = 1e-5;
constexpr double kRimPixelsPerDab = 1.0 / 400.0;

int stressRuns(int normal) {
    const char* env = std::getenv("BV_STRESS");
    return env != nullptr && std::atoi(env) > 0 ? normal * std::atoi(env) : normal;
}

// Strokes as users make them: mouse points on whole pixels (at their
// centres) with whole sizes, or pen points anywhere; hard and soft brushes;
// every pressure target, grey levels, pixel aspect 2 and Invert entries.
Stroke randomStroke(std::mt19937& rng, const RasterGeometry& g) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Stroke s;
    const bool onPixels = rng() % 2 == 0;
    s.mode =
        rng() % 12 == 0 ? PaintMode::Invert : (rng() % 2 ? PaintMode::Restore : PaintMode::Erase);
    if (s.mode != PaintMode::Invert && rng() % 4 == 0) {
        s.colour = unit(rng);
    }
    s.size = onPixels ? float(1 + rng() % 40) : 1.0f + 40.0f * unit(rng);
    s.hardness = rng() % 2 == 0 ? 1.0f : unit(rng);
    s.opacity = rng() % 3 == 0 ? 1.0f : unit(rng);
    s.flow = rng() % 3 == 0 ? 1.0f : unit(rng);
    s.pixelAspect = rng() % 4 == 0 ? 2.0f : 1.0f;
    s.pressureTarget = static_cast<PressureTarget>(rng() % 4);
    if (s.mode == PaintMode::Invert) {
        return s;
    }
    const auto place = [&](float v) { return onPixels ? std::round(v) + 0.5f : v; };
    float x = place(float(g.originX + g.width * g.pixelWidth * unit(rng)));
    float y = place(float(g.originY + g.height * g.pixelHeight * unit(rng)));
    const int n = 1 + int(rng() % 30);
    const bool pressure = rng() % 2 == 0;
    for (int i = 0; i < n; ++i) {
        s.points.pushBack({x, y, pressure ? unit(rng) : 1.0f});
        x = place(x + 30.0f * (unit(rng) - 0.5f));
        y = place(y + 30.0f * (unit(rng) - 0.5f));
    }
    return s;
}

TEST(EngineParityTest, TheGpuPathAgreesWithTheCpuEngineWithinTheTolerance) {
    std::mt19937 rng(2024);
    std::uint64_t rimValues = 0, dabs = 0;
    for (int doc = 0, docs = stressRuns(40); doc < docs; ++doc) {
        RasterGeometry g;
        g.width = 96 + int(rng() % 64);
        g.height = 64 + int(rng() % 64);
        g.originX = doc % 2 ? 0.0 : -7.0;
        g.originY = doc % 3 ? 0.0 : 3.0;
        g.pixelWidth = g.pixelHeight = doc % 4 == 0 ? 2.0 : 1.0;
        std::vector<Stroke> strokes;
        for (int i = 0, n = 1 + int(rng() % 8); i < n; ++i) {
            strokes.push_back(randomStroke(rng, g));
        }
        std::unique_ptr<RasterCache> cache;
        const RasterPlanes cpu = renderMaskRaster(cache, strokes, g, {});
        const testing::GpuPlanes gpu = testing::renderWithKernels(strokes, g);
        dabs += gpu.dabs;
        const std::vector<testing::RimDab> placed = testing::dabsOfStrokes(strokes, g);
        for (std::size_t i = 0; i < gpu.a.size(); ++i) {
            const int beyond =
                !(std::fabs(double(cpu.planeA[i]) - double(gpu.a[i])) <= kPlaneTolerance) +
                !(std::fabs(double(cpu.planeB[i]) - double(gpu.b[i])) <= kPlaneTolerance);
            if (beyond == 0) {
                continue;
            }
            rimValues += std::uint64_t(beyond);
            const std::int32_t x = std::int32_t(i % std::size_t(g.width));
            const std::int32_t y = std::int32_t(i / std::size_t(g.width));
            EXPECT_TRUE(testing::onADabRim(placed, g, x, y))
                << "stack " << doc << ": pixel " << x << ", " << y << " differs off every dab's rim"
                << " (A " << cpu.planeA[i] << " / " << gpu.a[i] << ", B " << cpu.planeB[i] << " / "
                << gpu.b[i] << ")";
        }
    }
    ASSERT_GT(dabs, 5000u);
    // A rim pixel differs in both of its plane values.
    EXPECT_LE(double(rimValues) / 2.0, kRimPixelsPerDab * double(dabs))
        << rimValues << " values beyond " << kPlaneTolerance << " for " << dabs << " dabs";
}

}  // namespace
}  // namespace brenvallis::gpu
