// The kernels on the CPU executor against pixels computed by hand from the
// stamping, commit and apply rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kernel_launch_support.h"

namespace brenvallis::gpu {
namespace {

using testing::blocksFor;
using testing::Coverage;
using testing::kernelGeometry;
using testing::Launch;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

StrokeParams hardStroke(float flow = 1.0f) {
    StrokeParams p;
    p.flow = flow;
    p.active = 1;
    return p;
}

// All dabs, each in the box it carries, into the stroke values of one
// 64 x 64 tile at (x0, y0).
void accumulatePlaced(Coverage& c, const StrokeParams& p, const std::vector<PlacedDab>& dabs,
                      int x0 = 0, int y0 = 0) {
    std::vector<std::int32_t> indices(dabs.size());
    for (std::size_t i = 0; i < dabs.size(); ++i) {
        indices[i] = static_cast<std::int32_t>(i);
    }
    const TileRecord tile{x0, y0, 0, static_cast<std::int32_t>(dabs.size())};
    Launch()
        .address(c.s.data())
        .address(dabs.data())
        .address(&tile)
        .address(indices.data())
        .value(c.geometry)
        .value(p)
        .run("BVAccumulate", 1, 4, 4);
}

// The same with each dab's box as the host gives it (dabPixelBox).
void accumulate(Coverage& c, const StrokeParams& p, const std::vector<Dab>& dabs, int x0 = 0,
                int y0 = 0) {
    std::vector<PlacedDab> placed;
    for (const Dab& d : dabs) {
        placed.push_back({d, dabPixelBox(c.geometry, d.x, d.y, d.radius, p.pixelAspect)});
    }
    accumulatePlaced(c, p, placed, x0, y0);
}

TEST(KernelCpuTest, InitializeSetsEveryRasterPixelAndNothingBeyond) {
    Coverage c(kernelGeometry(37, 21));
    c.initialize();
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 37; ++x) {
            ASSERT_EQ(c.a(x, y), 0.0f);
            ASSERT_EQ(c.b(x, y), 1.0f);
            ASSERT_EQ(c.value(x, y), 0.0f);
        }
    }
    EXPECT_TRUE(c.guardsIntact());
}

// Stroke values after the dabs, at one pixel each, from the stamping rule:
// hard dabs are flat at their flow, soft ones fall off by smoothstep beyond
// the hard core, pressure scales the target setting.
TEST(KernelCpuTest, StampedStrokeValuesMatchTheRule) {
    struct Case {
        const char* what;
        StrokeParams stroke;
        std::vector<Dab> dabs;
        int x, y;
        float before;
        float expected;
    };
    StrokeParams soft = hardStroke();
    soft.hardness = 0.0f;
    StrokeParams half = hardStroke();
    half.hardness = 0.5f;
    StrokeParams opacity = hardStroke();
    opacity.pressureTarget = 2;
    StrokeParams flow = hardStroke(0.8f);
    flow.pressureTarget = 3;
    StrokeParams flowTarget = hardStroke();
    flowTarget.pressureTarget = 3;
    StrokeParams hardness = hardStroke();
    hardness.pressureTarget = 1;
    StrokeParams aspect = hardStroke();
    aspect.pixelAspect = 2.0;
    const Dab centre4{4.5, 4.5, 4.0, 1.0};
    const Case cases[] = {
        {"hard dab, flow 0.5", hardStroke(0.5f), {{4, 4, 2, 1}}, 3, 3, 0.0f, 0.5f},
        {"hard dab covers d2 = 0.625", hardStroke(0.5f), {{4, 4, 2, 1}}, 5, 3, 0.0f, 0.5f},
        {"hard dab misses d2 = 1.125", hardStroke(0.5f), {{4, 4, 2, 1}}, 2, 2, 0.0f, 0.0f},
        {"a second dab closes half the gap",
         hardStroke(0.5f),
         {{4, 4, 2, 1}, {4, 4, 2, 1}},
         3,
         3,
         0.0f,
         0.75f},
        {"soft dab at its centre", soft, {centre4}, 4, 4, 0.0f, 1.0f},
        {"soft dab half way out", soft, {centre4}, 6, 4, 0.0f, 0.5f},
        {"soft dab on its edge", soft, {centre4}, 8, 4, 0.0f, 0.0f},
        {"hard dab on its edge", hardStroke(), {centre4}, 8, 4, 0.0f, 1.0f},
        {"hard core of hardness 0.5", half, {centre4}, 6, 4, 0.0f, 1.0f},
        {"rim of hardness 0.5", half, {centre4}, 7, 4, 0.0f, 0.5f},
        {"opacity pressure 0.3", opacity, {{4.5, 4.5, 4, 0.3}}, 4, 4, 0.0f, 0.3f},
        {"opacity pressure never lowers", opacity, {{4.5, 4.5, 4, 0.3}}, 4, 4, 0.5f, 0.5f},
        {"flow pressure 0.5 of 0.8", flow, {{4.5, 4.5, 4, 0.5}}, 4, 4, 0.0f, 0.4f},
        {"hardness pressure 0.5", hardness, {{4.5, 4.5, 4, 0.5}}, 7, 4, 0.0f, 0.5f},
        {"aspect 2: 5 pixels in x", aspect, {{20.5, 12.5, 10, 1}}, 25, 12, 0.0f, 1.0f},
        {"aspect 2: not 6", aspect, {{20.5, 12.5, 10, 1}}, 26, 12, 0.0f, 0.0f},
        {"aspect 2: 10 pixels in y", aspect, {{20.5, 12.5, 10, 1}}, 20, 22, 0.0f, 1.0f},
        {"radius 0", hardStroke(), {{4.5, 4.5, 0, 1}}, 4, 4, 0.0f, 0.0f},
        {"negative radius", hardStroke(), {{4.5, 4.5, -3, 1}}, 4, 4, 0.0f, 0.0f},
        // Exactly 1 ignores the rest of the tile's dabs: the dab of pressure
        // NaN after it, under a Flow target, would spoil any value, 1 too.
        {"1 skips the rest", flowTarget, {centre4, {4.5, 4.5, 4, kNaN}}, 4, 4, 0.0f, 1.0f},
        {"below 1 takes them", flow, {centre4, {4.5, 4.5, 4, kNaN}}, 4, 4, 0.0f, kNaN},
        // A centre that is not a number has no pixel box (as in the CPU
        // engine), so it touches nothing.
        {"a NaN centre touches nothing", hardStroke(0.5f), {{kNaN, 4.5, 4, 1}}, 4, 4, 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        Coverage cov(kernelGeometry(48, 24));
        cov.initialize();
        cov.value(c.x, c.y) = c.before;
        accumulate(cov, c.stroke, c.dabs);
        const float got = cov.value(c.x, c.y);
        EXPECT_TRUE(std::memcmp(&got, &c.expected, 4) == 0 ||
                    (got != got && c.expected != c.expected))
            << c.what << ": " << got;
    }
}

// A flat dab of radius 2 at (4, 4): the 4 x 4 pixels around it but the
// corners, and nothing else; the planes are not touched.
TEST(KernelCpuTest, AccumulateWritesOnlyTheStrokeValuesOfItsTiles) {
    Coverage c(kernelGeometry(70, 70));
    c.initialize();
    accumulate(c, hardStroke(0.5f), {{4, 4, 2, 1}});
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 70; ++x) {
            const bool block = x >= 2 && x <= 5 && y >= 2 && y <= 5;
            const bool corner = (x == 2 || x == 5) && (y == 2 || y == 5);
            ASSERT_EQ(c.value(x, y), block && !corner ? 0.5f : 0.0f) << x << "," << y;
            ASSERT_EQ(c.a(x, y), 0.0f);
            ASSERT_EQ(c.b(x, y), 1.0f);
        }
    }
    // The partial tile at the raster's corner: its 6 x 6 pixels only.
    Coverage edge(kernelGeometry(70, 70));
    std::fill(edge.s.begin(), edge.s.begin() + 70 * 70, 0.0f);
    accumulate(edge, hardStroke(), {{67, 67, 100, 1}}, 64, 64);
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 70; ++x) {
            ASSERT_EQ(edge.value(x, y), x >= 64 && y >= 64 ? 1.0f : 0.0f) << x << "," << y;
        }
    }
    EXPECT_TRUE(edge.guardsIntact());

    // A tile without dabs writes its values back unchanged.
    Coverage none(kernelGeometry(16, 16));
    none.initialize();
    none.value(3, 3) = 0.25f;
    accumulate(none, hardStroke(), {});
    EXPECT_EQ(none.value(3, 3), 0.25f);
}

// The kernel stamps a dab at the pixels of the box it carries and nowhere
// else, even where its ellipse reaches further: the box is what the host
// made the commit rectangle from.
TEST(KernelCpuTest, ADabIsStampedOnlyInsideTheBoxItCarries) {
    Coverage c(kernelGeometry(20, 20));
    c.initialize();
    // A flat dab of radius 4 at (10, 10) reaches pixels 6 .. 13 across; its
    // box is given as columns 8 .. 11 and rows 7 .. 9.
    DabPixelBox box;
    box.c0 = 8;
    box.c1 = 12;
    box.r0 = 7;
    box.r1 = 10;
    accumulatePlaced(c, hardStroke(), {{{10.0, 10.0, 4.0, 1.0}, box}});
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(c.value(x, y), x >= 8 && x < 12 && y >= 7 && y < 10 ? 1.0f : 0.0f)
                << x << "," << y;
        }
    }
}

// Coverage pairs after a commit: the level rules on both planes, Invert,
// an inactive stroke, and the end dab stamped inside its rectangle only.
TEST(KernelCpuTest, CommitBlendsTheStrokeIntoBothPlanesAndResetsItsValues) {
    struct Case {
        const char* what;
        float level, opacity;
        std::int32_t mode, active;
        float a, b, s;
        float ea, eb;
    };
    const Case cases[] = {
        {"erase", 0.0f, 1.0f, 0, 1, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
        {"restore", 1.0f, 1.0f, 1, 1, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {"grey 0.5", 0.5f, 1.0f, 0, 1, 0.0f, 1.0f, 1.0f, 0.5f, 0.5f},
        {"erase at opacity 0.5", 0.0f, 0.5f, 0, 1, 0.25f, 0.75f, 1.0f, 0.125f, 0.375f},
        {"restore at opacity 0.5", 1.0f, 0.5f, 1, 1, 0.25f, 0.75f, 1.0f, 0.625f, 0.875f},
        {"grey 0.5 at half coverage", 0.5f, 1.0f, 0, 1, 0.0f, 1.0f, 0.5f, 0.25f, 0.75f},
        {"invert ignores s", 0.0f, 1.0f, 2, 1, 0.25f, 0.5f, 0.75f, 0.75f, 0.5f},
        {"inactive", 0.0f, 1.0f, 0, 0, 0.25f, 0.75f, 1.0f, 0.25f, 0.75f},
    };
    for (bool tiles : {false, true}) {
        for (const Case& c : cases) {
            Coverage cov(kernelGeometry(20, 20));
            cov.a(5, 5) = c.a;
            cov.b(5, 5) = c.b;
            cov.value(5, 5) = c.s;
            StrokeParams p;
            p.targetLevel = c.level;
            p.opacity = c.opacity;
            p.mode = c.mode;
            p.active = c.active;
            if (tiles) {
                const TileRecord tile{0, 0, 0, 0};
                Launch()
                    .address(cov.planes.data())
                    .address(cov.s.data())
                    .value(cov.geometry)
                    .value(p)
                    .address(&tile)
                    .run("BVCommitTiles", 1, 4, 4);
            } else {
                const PixelRect rect{5, 5, 1, 1};
                Launch()
                    .address(cov.planes.data())
                    .address(cov.s.data())
                    .value(cov.geometry)
                    .value(p)
                    .value(rect)
                    .run("BVCommit", 1, 1, 1);
                EXPECT_NE(cov.value(6, 5), cov.value(6, 5)) << "outside the rectangle";
            }
            EXPECT_EQ(cov.a(5, 5), c.ea) << c.what;
            EXPECT_EQ(cov.b(5, 5), c.eb) << c.what;
            EXPECT_EQ(cov.value(5, 5), 0.0f) << c.what;
        }
    }
}

TEST(KernelCpuTest, TheEndDabIsStampedOnTheFlyInsideItsRectangle) {
    Coverage cov(kernelGeometry(16, 16));
    cov.initialize();
    StrokeParams p = hardStroke(0.5f);
    p.hasEndDab = 1;
    p.endX = 8.5;
    p.endY = 8.5;
    p.endRadius = 3.0;
    p.endX0 = 6;
    p.endY0 = 6;
    p.endX1 = 9;  // excludes column 9, which the dab would reach
    p.endY1 = 12;
    const PixelRect rect{0, 0, 16, 16};
    Launch()
        .address(cov.planes.data())
        .address(cov.s.data())
        .value(cov.geometry)
        .value(p)
        .value(rect)
        .run("BVCommit", 1, 1, 1);
    EXPECT_EQ(cov.a(8, 8), 0.0f);
    EXPECT_EQ(cov.b(8, 8), 0.5f) << "erased by half: the end dab at flow 0.5";
    EXPECT_EQ(cov.b(9, 8), 1.0f) << "outside the end dab's rectangle";
    EXPECT_EQ(cov.b(2, 2), 1.0f);
}

TEST(KernelCpuTest, ClearsResetStrokeValuesOfTheRectangleOrTheTilesOnly) {
    Coverage cov(kernelGeometry(130, 70));
    const PixelRect rect{3, 4, 20, 2};
    Launch().address(cov.s.data()).value(cov.geometry).value(rect).run("BVClearCoverage", 2, 1, 1);
    const TileRecord tiles[] = {{128, 64, 0, 0}, {64, 0, 0, 0}};
    Launch()
        .address(cov.s.data())
        .value(cov.geometry)
        .address(tiles)
        .run("BVClearCoverageTiles", 2, 4, 4);
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 130; ++x) {
            const bool inRect = x >= 3 && x < 23 && y >= 4 && y < 6;
            const bool inTiles = (x >= 128 && y >= 64) || (x >= 64 && x < 128 && y < 64);
            if (inRect || inTiles) {
                ASSERT_EQ(cov.value(x, y), 0.0f) << x << "," << y;
            } else {
                ASSERT_NE(cov.value(x, y), cov.value(x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(cov.guardsIntact());
}

// Output pixels of BVApply from the apply rule, for one input pixel (colour
// c in all three channels, alpha a) under one pair (A, B).
struct ApplyCase {
    const char* what;
    bool editable, inStraight, outStraight, preserve;
    bool insideInput, insideLayer;
    float A, B, c, a;
    float ec, ea;
};

void runApply(const ApplyCase& k) {
    const KernelGeometry g = kernelGeometry(1, 1);
    std::vector<float> planes = {k.A, k.B}, s = {0.0f};
    float in[4] = {k.c, k.c, k.c, k.a};
    float out[4] = {kNaN, kNaN, kNaN, kNaN};
    WorldView input{k.insideInput ? reinterpret_cast<std::uintptr_t>(in) : 0, 16, 10, 20, 1, 1};
    WorldView output{reinterpret_cast<std::uintptr_t>(out), 16, 10, 20, 1, 1};
    ApplyParams ap;
    ap.layerLeft = k.insideLayer ? 10 : 11;
    ap.layerTop = 20;
    ap.layerRight = 12;
    ap.layerBottom = 21;
    ap.inputStraight = k.inStraight;
    ap.outputStraight = k.outStraight;
    ap.incomingEditable = k.editable;
    ap.preserveRgbOfZeroAlpha = k.preserve;
    StrokeParams none;
    Launch()
        .address(planes.data())
        .address(s.data())
        .value(g)
        .value(none)
        .value(input)
        .value(output)
        .value(ap)
        .run("BVApply", 1, 1, 1);
    const float expected[4] = {k.ec, k.ec, k.ec, k.ea};
    EXPECT_EQ(std::memcmp(out, expected, 16), 0)
        << k.what << ": " << out[0] << " " << out[3] << " for " << k.ec << " " << k.ea;
}

TEST(KernelCpuTest, ApplyCombinesPlanesAndInputUnderEveryAlphaMode) {
    const ApplyCase cases[] = {
        // Preserve: the incoming alpha scaled by B.
        {"preserve, premultiplied, B = 1", 0, 0, 0, 0, 1, 0, 0.3f, 1.0f, 0.4f, 0.8f, 0.4f, 0.8f},
        {"preserve, premultiplied, B = 0", 0, 0, 0, 0, 1, 0, 0.0f, 0.0f, 0.4f, 0.8f, 0.0f, 0.0f},
        {"preserve, premultiplied, B = 0.5", 0, 0, 0, 0, 1, 0, 0.0f, 0.5f, 0.4f, 0.8f, 0.2f, 0.4f},
        {"preserve, straight, B = 0.5", 0, 1, 1, 0, 1, 0, 0.0f, 0.5f, 0.4f, 0.8f, 0.4f, 0.4f},
        {"preserve, straight in, premultiplied out", 0, 1, 0, 0, 1, 0, 0.0f, 0.5f, 0.5f, 0.5f,
         0.125f, 0.25f},
        {"preserve, premultiplied in, straight out", 0, 0, 1, 0, 1, 0, 0.0f, 0.5f, 0.25f, 0.5f,
         0.5f, 0.25f},
        // Editable inside the layer: alpha A + (B - A) a.
        {"editable, untouched", 1, 0, 0, 0, 1, 1, 0.0f, 1.0f, 0.4f, 0.8f, 0.4f, 0.8f},
        {"editable, new alpha equals the old", 1, 0, 0, 0, 1, 1, 0.25f, 0.75f, 0.4f, 0.5f, 0.4f,
         0.5f},
        {"editable, alpha halved", 1, 0, 0, 0, 1, 1, 0.0f, 0.5f, 0.4f, 1.0f, 0.2f, 0.5f},
        {"editable, from transparent", 1, 0, 0, 0, 1, 1, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f},
        {"editable, clamped above 1", 1, 0, 0, 0, 1, 1, 1.5f, 1.5f, 0.5f, 0.5f, 1.0f, 1.0f},
        {"editable, clamped below 0", 1, 0, 0, 0, 1, 1, -0.5f, -0.5f, 0.5f, 0.5f, 0.0f, 0.0f},
        {"editable, straight in, premultiplied out", 1, 1, 0, 0, 1, 1, 0.0f, 0.5f, 0.5f, 1.0f,
         0.25f, 0.5f},
        {"editable, premultiplied in, straight out", 1, 0, 1, 0, 1, 1, 0.0f, 0.5f, 0.25f, 0.5f,
         0.5f, 0.25f},
        {"editable, straight in and out", 1, 1, 1, 0, 1, 1, 0.0f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f},
        {"editable, outside the input", 1, 0, 0, 0, 0, 1, 0.75f, 1.0f, 0.5f, 0.5f, 0.0f, 0.75f},
        // Editable but outside the layer rectangle: scaled by B.
        {"editable, outside the layer", 1, 0, 0, 0, 1, 0, 0.25f, 0.5f, 0.4f, 0.8f, 0.2f, 0.4f},
        // Keeping colour where alpha ends at 0.
        {"preserve colour at zero alpha", 1, 0, 0, 1, 1, 1, 0.0f, 0.0f, 0.25f, 0.5f, 0.5f, 0.0f},
        {"preserve colour, alpha not zero", 1, 0, 0, 1, 1, 1, 0.0f, 0.5f, 0.4f, 1.0f, 0.2f, 0.5f},
        {"preserve colour, not editable", 0, 0, 0, 1, 1, 0, 0.0f, 0.0f, 0.25f, 0.5f, 0.5f, 0.0f},
        // Outside both the input and the editable rectangle: transparent.
        {"outside everything", 1, 0, 0, 0, 0, 0, 0.0f, 1.0f, 0.5f, 0.5f, 0.0f, 0.0f},
        {"no input, not editable", 0, 0, 0, 0, 0, 1, 0.0f, 1.0f, 0.5f, 0.5f, 0.0f, 0.0f},
    };
    for (const ApplyCase& k : cases) {
        runApply(k);
    }
}

// Preserve with premultiplied input and output and B = 1 hands the input on
// bit for bit, whatever it holds.
TEST(KernelCpuTest, ApplyPassesTheInputOnBitForBitWhereNothingChanges) {
    const float specials[] = {kNaN,
                              -0.0f,
                              std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::denorm_min(),
                              1e30f,
                              -3.0f};
    for (float v : specials) {
        const KernelGeometry g = kernelGeometry(1, 1);
        std::vector<float> planes = {0.25f, 1.0f}, s = {0.0f};
        float in[4] = {v, 0.5f, v, v}, out[4] = {};
        WorldView input{reinterpret_cast<std::uintptr_t>(in), 16, 0, 0, 1, 1};
        WorldView output{reinterpret_cast<std::uintptr_t>(out), 16, 0, 0, 1, 1};
        Launch()
            .address(planes.data())
            .address(s.data())
            .value(g)
            .value(StrokeParams{})
            .value(input)
            .value(output)
            .value(ApplyParams{})
            .run("BVApply", 1, 1, 1);
        EXPECT_EQ(std::memcmp(in, out, 16), 0) << v;
    }
}

// The pending stroke is applied in registers: what the output shows, with
// the planes and stroke values left as they were.
TEST(KernelCpuTest, ApplyEvaluatesThePendingStrokeWithoutWritingIt) {
    Coverage cov(kernelGeometry(8, 8));
    cov.initialize();
    cov.value(3, 3) = 1.0f;
    const std::vector<float> planesBefore = cov.planes, sBefore = cov.s;
    std::vector<float> in(8 * 8 * 4, 1.0f), out(8 * 8 * 4, kNaN);
    WorldView input{reinterpret_cast<std::uintptr_t>(in.data()), 128, 0, 0, 8, 8};
    WorldView output{reinterpret_cast<std::uintptr_t>(out.data()), 128, 0, 0, 8, 8};
    StrokeParams pending = hardStroke();
    pending.targetLevel = 0.0f;
    Launch()
        .address(cov.planes.data())
        .address(cov.s.data())
        .value(cov.geometry)
        .value(pending)
        .value(input)
        .value(output)
        .value(ApplyParams{})
        .run("BVApply", 1, 1, 1);
    EXPECT_EQ(out[(3 * 8 + 3) * 4 + 3], 0.0f) << "erased where s = 1";
    EXPECT_EQ(out[(3 * 8 + 4) * 4 + 3], 1.0f);
    EXPECT_EQ(std::memcmp(cov.planes.data(), planesBefore.data(), planesBefore.size() * 4), 0);
    EXPECT_EQ(std::memcmp(cov.s.data(), sBefore.data(), sBefore.size() * 4), 0);
}

TEST(KernelCpuTest, AnUnknownKernelIsNotFound) {
    const unsigned int grid[3] = {1, 1, 1}, block[3] = {16, 16, 1};
    EXPECT_EQ(runKernelOnCpu("BVNothing", grid, block, nullptr), CUDA_ERROR_NOT_FOUND);
}

}  // namespace
}  // namespace brenvallis::gpu
