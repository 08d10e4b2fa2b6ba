#include "host/compositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gpu/kernels/cpu_executor.h"
#include "gpu/kernels/kernel_params.h"
#include "host/compositor_vector.h"
#include "host/compositor_world.h"

namespace brenvallis::ae {
namespace {

using testing::PaddedWorld;

enum class Depth { k8, k16, kFloat };

// One pixel composited under one mode combination; expected values worked out
// by hand from the rules (8-bit m = 255, 16-bit m = 32768; products in double,
// + 0.5, truncated).
struct PixelCase {
    const char* name;
    Depth depth;
    bool editable;
    bool inRect;
    bool sourcePresent;
    bool inputStraight;
    bool outputStraight;
    bool preserveRgb;
    double source[4];
    float pa;
    float pb;
    double expected[4];
};

// clang-format off
const PixelCase kPixelCases[] = {
    // name                                   depth        edit  inRect src   inS    outS   keep   source                          pa     pb     expected
    {"8 premultiplied half coverage",        Depth::k8,   false, false, true,  false, false, false, {200, 100, 50, 25},             0.0f,  0.5f,  {100, 50, 25, 13}},
    {"8 premultiplied full coverage copies", Depth::k8,   false, false, true,  false, false, false, {7, 200, 3, 9},                 0.0f,  1.0f,  {7, 200, 3, 9}},
    {"8 premultiplied no coverage clears",   Depth::k8,   false, false, true,  false, false, false, {7, 200, 3, 9},                 0.0f,  0.0f,  {0, 0, 0, 0}},
    {"8 straight output unpremultiplies",    Depth::k8,   false, false, true,  false, true,  false, {128, 64, 0, 128},              0.0f,  1.0f,  {128, 128, 0, 255}},
    {"8 straight output zero alpha keeps",   Depth::k8,   false, false, true,  false, true,  false, {0, 10, 20, 30},                0.0f,  0.5f,  {0, 10, 20, 30}},
    {"8 preserveRgb at zero alpha",          Depth::k8,   false, false, true,  false, false, true,  {128, 64, 32, 16},              0.0f,  0.0f,  {0, 128, 64, 32}},
    {"8 preserveRgb with alpha left",        Depth::k8,   false, false, true,  false, false, true,  {128, 64, 32, 16},              0.0f,  0.5f,  {64, 32, 16, 8}},
    {"8 straight in premultiplied out",      Depth::k8,   false, false, true,  true,  false, false, {128, 200, 100, 0},             0.0f,  1.0f,  {128, 100, 50, 0}},
    {"8 straight in and out scales alpha",   Depth::k8,   false, false, true,  true,  true,  false, {201, 10, 20, 30},              0.0f,  0.5f,  {101, 10, 20, 30}},
    {"8 straight no coverage keeps colour",  Depth::k8,   false, false, true,  true,  true,  true,  {201, 10, 20, 30},              0.0f,  0.0f,  {0, 10, 20, 30}},
    {"8 editable untouched keeps alpha",     Depth::k8,   true,  true,  true,  false, false, false, {77, 50, 60, 70},               0.0f,  1.0f,  {77, 50, 60, 70}},
    {"8 editable interpolates to same",      Depth::k8,   true,  true,  true,  false, false, false, {128, 40, 50, 60},              0.25f, 0.75f, {128, 40, 50, 60}},
    {"8 editable from zero alpha",           Depth::k8,   true,  true,  true,  false, false, false, {0, 100, 0, 255},               0.5f,  1.0f,  {128, 50, 0, 128}},
    {"8 editable rescales colour",           Depth::k8,   true,  true,  true,  false, false, false, {255, 200, 100, 50},            0.0f,  0.5f,  {128, 100, 50, 25}},
    {"8 editable clamps above one",          Depth::k8,   true,  true,  true,  false, false, false, {128, 64, 32, 2},               1.5f,  1.5f,  {255, 128, 64, 4}},
    {"8 editable clamps below zero",         Depth::k8,   true,  true,  true,  false, false, false, {128, 64, 32, 2},               -0.5f, -0.5f, {0, 0, 0, 0}},
    {"8 editable missing source in rect",    Depth::k8,   true,  true,  false, false, false, false, {0, 0, 0, 0},                   0.5f,  0.9f,  {128, 0, 0, 0}},
    {"8 editable missing source outside",    Depth::k8,   true,  false, false, false, false, false, {0, 0, 0, 0},                   0.5f,  0.9f,  {0, 0, 0, 0}},
    {"8 editable outside rect preserves",    Depth::k8,   true,  false, true,  false, false, false, {200, 100, 50, 25},             0.0f,  0.5f,  {100, 50, 25, 13}},
    {"8 editable straight output",           Depth::k8,   true,  true,  true,  false, true,  false, {128, 64, 32, 2},               0.0f,  1.0f,  {128, 128, 64, 4}},
    {"16 premultiplied half coverage",       Depth::k16,  false, false, true,  false, false, false, {32768, 1001, 0, 7},            0.0f,  0.5f,  {16384, 501, 0, 4}},
    {"16 editable untouched alpha zero",     Depth::k16,  true,  true,  true,  false, false, false, {0, 5, 6, 7},                   0.0f,  1.0f,  {0, 5, 6, 7}},
    {"16 editable untouched alpha max",      Depth::k16,  true,  true,  true,  false, false, false, {32768, 100, 200, 300},         0.0f,  1.0f,  {32768, 100, 200, 300}},
    {"16 straight output clamps to max",     Depth::k16,  false, false, true,  false, true,  false, {16384, 1000, 20000, 16384},    0.0f,  1.0f,  {16384, 2000, 32768, 32768}},
    {"16 editable interpolates to same",     Depth::k16,  true,  true,  true,  false, false, false, {16384, 11, 22, 33},            0.25f, 0.75f, {16384, 11, 22, 33}},
    {"16 straight in and out",               Depth::k16,  false, false, true,  true,  true,  false, {32768, 1, 2, 3},               0.0f,  0.25f, {8192, 1, 2, 3}},
    {"float premultiplied half coverage",    Depth::kFloat, false, false, true, false, false, false, {0.8f, 0.4f, 0.2f, 0.1f},      0.0f,  0.5f,  {0.4f, 0.2f, 0.1f, 0.05f}},
    {"float full coverage keeps overrange",  Depth::kFloat, false, false, true, false, false, false, {0.5, 3.0, -1.0, 0.25},        0.0f,  1.0f,  {0.5, 3.0, -1.0, 0.25}},
    {"float straight output unclamped",      Depth::kFloat, false, false, true, false, true,  false, {0.5, 0.25, 2.0, -0.5},        0.0f,  1.0f,  {0.5, 0.5, 4.0, -1.0}},
    {"float editable clamps alpha",          Depth::kFloat, true,  true,  true, false, false, false, {0.75, 0.375, 0.75, 0.0},      0.0f,  2.0f,  {1.0, 0.5, 1.0, 0.0}},
    {"float straight in and out",            Depth::kFloat, false, false, true, true,  true,  false, {0.5, 0.1f, 0.2f, 0.3f},       0.0f,  0.5f,  {0.25, 0.1f, 0.2f, 0.3f}},
    {"float editable missing source",        Depth::kFloat, true,  true,  false, false, false, false, {0, 0, 0, 0},                 0.25f, 0.5f,  {0.25, 0.0, 0.0, 0.0}},
    {"float straight in premultiplied out",  Depth::kFloat, false, false, true, true,  false, false, {0.5, 0.5, 1.5, -0.25},        0.0f,  1.0f,  {0.5, 0.25, 0.75, -0.125}},
};
// clang-format on

// Coverage planes with the values the compositor treats specially mixed into
// an even spread over 0..1; both planes drawn from one generator in turn.
void fillRandomPlanes(std::mt19937& rng, std::vector<float>& pa, std::vector<float>& pb) {
    const float specials[] = {0.0f, 1.0f, 0.5f, 0.25f};
    for (std::size_t k = 0; k < pa.size(); ++k) {
        pa[k] = rng() % 3 == 0 ? specials[rng() % 4] : float(rng() % 1000) / 999.0f;
        pb[k] = rng() % 3 == 0 ? specials[rng() % 4] : float(rng() % 1000) / 999.0f;
    }
}

// The processor's instructions with the 8-bit Editable steps in their
// widest form, or kept to the eight-pixel one.
CpuFeatures editableSteps(bool wide) {
    return wide ? CpuFeatures::processor() : CpuFeatures::processor().withoutAvx512();
}

// An Editable request over the whole w x h layer, its alpha modes from the
// three bits of `modes` (straight input, straight output, preserved colour).
CompositeRequest editableRequest(const CompositeWorld* input, CompositeWorld output,
                                 const std::vector<float>& pa, const std::vector<float>& pb,
                                 std::int32_t w, std::int32_t h, int modes) {
    CompositeRequest r;
    r.input = input;
    r.output = output;
    r.planeA = pa.data();
    r.planeB = pb.data();
    r.layerRect = CompositeRect{0, 0, w, h};
    r.editable = true;
    r.inputStraight = modes & 1;
    r.outputStraight = modes & 2;
    r.preserveRgb = modes & 4;
    return r;
}

template <class C>
void runPixelCase(const PixelCase& c, int (*composite)(const CompositeRequest&)) {
    // Output is one pixel; the source sits at (0, 0) of a 1 x 1 input, or the
    // output reads past it when the case wants no source.
    PaddedWorld<C> input(1, 1);
    input.set(0, 0, static_cast<C>(c.source[0]), static_cast<C>(c.source[1]),
              static_cast<C>(c.source[2]), static_cast<C>(c.source[3]));
    PaddedWorld<C> output(1, 1);
    CompositeWorld inputView = input.view();

    CompositeRequest r;
    r.input = &inputView;
    r.output = output.view();
    r.planeA = &c.pa;
    r.planeB = &c.pb;
    r.sourceOffsetX = c.sourcePresent ? 0 : 5;
    r.layerRect = c.inRect ? CompositeRect{0, 0, 1, 1} : CompositeRect{3, 3, 9, 9};
    r.editable = c.editable;
    r.inputStraight = c.inputStraight;
    r.outputStraight = c.outputStraight;
    r.preserveRgb = c.preserveRgb;
    ASSERT_EQ(composite(r), 0) << c.name;
    const C* p = output.pixel(0, 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p[k], static_cast<C>(c.expected[k])) << c.name << ", channel " << k;
    }
    EXPECT_TRUE(output.paddingIntact()) << c.name;
}

TEST(CompositorTest, PixelTable) {
    for (const PixelCase& c : kPixelCases) {
        switch (c.depth) {
            case Depth::k8:
                runPixelCase<std::uint8_t>(c, compositeMask8);
                break;
            case Depth::k16:
                runPixelCase<std::uint16_t>(c, compositeMask16);
                break;
            case Depth::kFloat:
                runPixelCase<float>(c, compositeMaskFloat);
                break;
        }
    }
}

TEST(CompositorTest, PixelTableCasesHoldInsideLongRows) {
    // The same cases in the middle of a row of 19 equal pixels, so that the
    // four-pixel steps and the scalar tails of every path see them too.
    for (const PixelCase& c : kPixelCases) {
        if (c.depth != Depth::k8 || !c.sourcePresent) {
            continue;
        }
        const std::int32_t w = 19;
        PaddedWorld<std::uint8_t> input(w, 2);
        PaddedWorld<std::uint8_t> output(w, 2);
        std::vector<float> pa(2 * w, c.pa), pb(2 * w, c.pb);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < w; ++x) {
                input.set(x, y, static_cast<std::uint8_t>(c.source[0]),
                          static_cast<std::uint8_t>(c.source[1]),
                          static_cast<std::uint8_t>(c.source[2]),
                          static_cast<std::uint8_t>(c.source[3]));
            }
        }
        CompositeWorld inputView = input.view();
        CompositeRequest r;
        r.input = &inputView;
        r.output = output.view();
        r.planeA = pa.data();
        r.planeB = pb.data();
        r.layerRect = c.inRect ? CompositeRect{0, 0, w, 2} : CompositeRect{-9, -9, -1, -1};
        r.editable = c.editable;
        r.inputStraight = c.inputStraight;
        r.outputStraight = c.outputStraight;
        r.preserveRgb = c.preserveRgb;
        ASSERT_EQ(compositeMask8(r), 0);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int k = 0; k < 4; ++k) {
                    ASSERT_EQ(output.pixel(x, y)[k], static_cast<std::uint8_t>(c.expected[k]))
                        << c.name << " at " << x << "," << y << " channel " << k;
                }
            }
        }
        EXPECT_TRUE(output.paddingIntact());
    }
}

TEST(CompositorTest, SourceOffsetsClearColumnsAndRowsWithoutSource) {
    // Input 3 x 2 placed at output column 2, row 1 of a 6 x 4 output.
    PaddedWorld<std::uint8_t> input(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            input.set(x, y, 255, static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(y),
                      1);
        }
    }
    PaddedWorld<std::uint8_t> output(6, 4);
    std::vector<float> pa(24, 0.0f), pb(24, 1.0f);
    CompositeWorld inputView = input.view();
    CompositeRequest r;
    r.input = &inputView;
    r.output = output.view();
    r.planeA = pa.data();
    r.planeB = pb.data();
    r.sourceOffsetX = -2;
    r.sourceOffsetY = -1;

    for (bool straight : {false, true}) {
        r.inputStraight = r.outputStraight = straight;
        ASSERT_EQ(compositeMask8(r), 0);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                const std::uint8_t* p = output.pixel(x, y);
                if (inside) {
                    EXPECT_EQ(p[0], 255);
                    EXPECT_EQ(p[1], 10 * (x - 2));
                    EXPECT_EQ(p[2], y - 1);
                } else {
                    EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
                }
            }
        }
        EXPECT_TRUE(output.paddingIntact());
    }
}

TEST(CompositorTest, EditableRectangleUsesPixelOrigin) {
    // No input at all: inside the layer rectangle alpha is plane A, outside
    // the pixel is cleared. The output stands at layer (10, 20).
    PaddedWorld<std::uint16_t> output(4, 3);
    std::vector<float> pa(12, 0.5f), pb(12, 1.0f);
    CompositeRequest r;
    r.output = output.view();
    r.planeA = pa.data();
    r.planeB = pb.data();
    r.pixelOriginX = 10;
    r.pixelOriginY = 20;
    r.layerRect = CompositeRect{11, 21, 13, 22};
    r.editable = true;
    ASSERT_EQ(compositeMask16(r), 0);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool inRect = (x == 1 || x == 2) && y == 1;
            EXPECT_EQ(output.pixel(x, y)[0], inRect ? 16384 : 0) << x << "," << y;
            EXPECT_EQ(output.pixel(x, y)[1], 0);
        }
    }
    EXPECT_TRUE(output.paddingIntact());
}

TEST(CompositorTest, BadOutputWorldIsRefused) {
    float plane = 1.0f;
    CompositeRequest r;
    r.planeA = r.planeB = &plane;
    r.output = CompositeWorld{-1, 1, 16, &plane};
    EXPECT_EQ(compositeMask8(r), 516);
    r.output = CompositeWorld{1, -1, 16, &plane};
    EXPECT_EQ(compositeMaskFloat(r), 516);
    r.output = CompositeWorld{2, 2, 16, nullptr};
    EXPECT_EQ(compositeMask16(r), 516);
    // An empty world needs no pixels.
    r.output = CompositeWorld{0, 5, 0, nullptr};
    EXPECT_EQ(compositeMask8(r), 0);
    r.output = CompositeWorld{5, 0, 0, nullptr};
    EXPECT_EQ(compositeMask8(r), 0);
}

TEST(CompositorTest, OneAndThirtyThreeRowsAreFullyWritten) {
    for (std::int32_t height : {1, 33}) {
        PaddedWorld<float> input(3, height);
        PaddedWorld<float> output(3, height);
        std::vector<float> pa(3 * height, 0.0f), pb(3 * height, 0.5f);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < 3; ++x) {
                input.set(x, y, 1.0f, 0.5f, 0.25f, 2.0f);
            }
        }
        CompositeWorld inputView = input.view();
        CompositeRequest r;
        r.input = &inputView;
        r.output = output.view();
        r.planeA = pa.data();
        r.planeB = pb.data();
        ASSERT_EQ(compositeMaskFloat(r), 0);
        for (int y = 0; y < height; ++y) {
            EXPECT_EQ(output.pixel(2, y)[0], 0.5f) << y;
            EXPECT_EQ(output.pixel(2, y)[3], 1.0f) << y;
        }
        EXPECT_TRUE(output.paddingIntact());
    }
}

TEST(CompositorTest, AbortStopsBetweenRowsAndReturnsTheHostAnswer) {
    const std::int32_t w = 4, h = 40;
    PaddedWorld<std::uint8_t> input(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            input.set(x, y, 200, 100, 50, 25);
        }
    }
    std::vector<float> pa(w * h, 0.0f), pb(w * h, 1.0f);
    CompositeWorld inputView = input.view();

    for (int hostAnswer : {517, 0}) {
        PaddedWorld<std::uint8_t> output(w, h);
        int stored = 0;
        int asked = 0;
        CompositeRequest r;
        r.input = &inputView;
        r.output = output.view();
        r.planeA = pa.data();
        r.planeB = pb.data();
        // The first question says go on, every later one says stop.
        r.abortCheck = [&] {
            if (asked++ == 0) {
                return false;
            }
            stored = hostAnswer;
            return true;
        };
        r.abortResult = &stored;
        EXPECT_EQ(compositeMask8(r), 517);
        ASSERT_GE(asked, 2);
        // The throttle asks again at the 33rd row at the latest; rows before
        // the stop are written, the rest untouched.
        int written = 0;
        while (written < h && output.pixel(0, written)[0] == 200) {
            ++written;
        }
        EXPECT_GE(written, 1);
        EXPECT_LE(written, 32);
        for (int y = written; y < h; ++y) {
            EXPECT_EQ(output.pixel(0, y)[0], PaddedWorld<std::uint8_t>::kMarker);
        }
    }
}

TEST(CompositorTest, AbortReturnsStoredNonCancelAnswer) {
    PaddedWorld<std::uint8_t> output(2, 2);
    std::vector<float> plane(4, 1.0f);
    int stored = 0;
    CompositeRequest r;
    r.output = output.view();
    r.planeA = r.planeB = plane.data();
    r.abortCheck = [&] {
        stored = 7;
        return true;
    };
    r.abortResult = &stored;
    EXPECT_EQ(compositeMask16(r), 7);
}

// Straightforward transcription of the per-pixel rule, checked against every
// path of the compositor (fast paths, vector steps, tails) on random worlds.
template <class C>
struct Reference {
    static constexpr bool kFloat = std::is_same_v<C, float>;
    static constexpr double kMax = std::is_same_v<C, std::uint8_t> ? 255.0 : 32768.0;

    static double norm(C c) { return kFloat ? double(c) : double(c) / kMax; }
    static C unit(double v) {
        if (v > 1.0) {
            return kFloat ? C(1) : C(kMax);
        }
        if (v < 0.0) {
            return C(0);
        }
        if constexpr (kFloat) {
            return float(v);
        } else {
            return C(std::int32_t(v * kMax + 0.5));
        }
    }
    static C scale(C c, double l) {
        if (l == 1.0) {
            return c;
        }
        if constexpr (kFloat) {
            return float(l * double(c));
        } else {
            return C(std::int32_t(std::min(std::max(double(c) * l, 0.0), kMax) + 0.5));
        }
    }
    static C cover(C c, float pb) {
        if constexpr (kFloat) {
            return c * pb;
        } else {
            return C(std::int32_t(double(c) * double(pb) + 0.5));
        }
    }

    static void pixel(const CompositeRequest& r, const C* src, bool inRect, float pa, float pb,
                      C* out) {
        const C a = src[0];
        const double as = norm(a);
        C na;
        if (inRect) {
            na = (pa == 0.0f && pb == 1.0f) ? a : unit(double(pa) + (double(pb) - double(pa)) * as);
        } else {
            na = cover(a, pb);
        }
        out[0] = na;
        for (int k = 1; k < 4; ++k) {
            if (r.outputStraight || (r.preserveRgb && na == 0)) {
                out[k] = scale(src[k], (!r.inputStraight && as > 0) ? 1.0 / as : 1.0);
            } else if (inRect || r.inputStraight) {
                double l = norm(na);
                if (!r.inputStraight) {
                    l = na == a ? 1.0 : (as > 0 ? l / as : l);
                }
                out[k] = scale(src[k], l);
            } else {
                out[k] = cover(src[k], pb);
            }
        }
    }
};

template <class C>
void compareWithReference(int (*composite)(const CompositeRequest&), std::uint32_t seed) {
    std::mt19937 rng(seed);
    const std::int32_t w = 23, h = 7, iw = 19, ih = 6;
    PaddedWorld<C> input(iw, ih);
    auto channel = [&](bool alpha) -> C {
        if constexpr (std::is_same_v<C, float>) {
            const float specials[] = {0.0f, 1.0f, 0.5f, -0.25f, 1.75f};
            if (rng() % 4 == 0) {
                return specials[rng() % 5];
            }
            return float(rng() % 100000) / 70000.0f;
        } else {
            const double m = std::is_same_v<C, std::uint8_t> ? 255 : 32768;
            if (rng() % 4 == 0) {
                return alpha ? C(m) : C(0);
            }
            return C(rng() % std::uint32_t(m + 1));
        }
    };
    for (int y = 0; y < ih; ++y) {
        for (int x = 0; x < iw; ++x) {
            const C a = channel(true);
            input.set(x, y, a, channel(false), channel(false), channel(false));
        }
    }
    std::vector<float> pa(w * h), pb(w * h);
    fillRandomPlanes(rng, pa, pb);
    CompositeWorld inputView = input.view();

    for (int modes = 0; modes < 16; ++modes) {
        PaddedWorld<C> output(w, h);
        CompositeRequest r;
        r.input = &inputView;
        r.output = output.view();
        r.planeA = pa.data();
        r.planeB = pb.data();
        r.sourceOffsetX = -3;
        r.sourceOffsetY = 0;
        r.pixelOriginX = 100;
        r.pixelOriginY = 50;
        r.layerRect = CompositeRect{101, 51, 120, 55};
        r.editable = modes & 1;
        r.inputStraight = modes & 2;
        r.outputStraight = modes & 4;
        r.preserveRgb = modes & 8;
        ASSERT_EQ(composite(r), 0);
        const C zero[4] = {};
        for (int i = 0; i < h; ++i) {
            for (int j = 0; j < w; ++j) {
                const std::int64_t sx = j + r.sourceOffsetX, sy = i + r.sourceOffsetY;
                const bool present = sx >= 0 && sx < iw && sy >= 0 && sy < ih;
                const std::int64_t x = r.pixelOriginX + j, y = r.pixelOriginY + i;
                const bool inRect = r.editable && x >= 101 && x < 120 && y >= 51 && y < 55;
                C expected[4] = {};
                if (present || inRect) {
                    Reference<C>::pixel(r, present ? input.pixel(int(sx), int(sy)) : zero, inRect,
                                        pa[i * w + j], pb[i * w + j], expected);
                }
                const C* got = output.pixel(j, i);
                for (int k = 0; k < 4; ++k) {
                    if constexpr (std::is_same_v<C, float>) {
                        ASSERT_EQ(std::memcmp(&got[k], &expected[k], sizeof(float)), 0)
                            << "modes " << modes << " at " << j << "," << i << " ch " << k << ": "
                            << got[k] << " vs " << expected[k];
                    } else {
                        ASSERT_EQ(got[k], expected[k])
                            << "modes " << modes << " at " << j << "," << i << " ch " << k;
                    }
                }
            }
        }
        EXPECT_TRUE(output.paddingIntact());
    }
}

TEST(CompositorTest, EveryModeCombinationMatchesThePixelRule) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        compareWithReference<std::uint8_t>(compositeMask8, seed);
        compareWithReference<std::uint16_t>(compositeMask16, seed);
        compareWithReference<float>(compositeMaskFloat, seed);
    }
}

// Editable rows long enough for the eight-pixel steps: the planes come in
// runs (untouched, erased, equal planes, or mixed with the special values),
// so whole steps of each kind and steps that mix them all occur; the sources
// mix the extreme alphas with random ones. Every Input Alpha, Output Alpha
// and preserve-colour combination must give the pixel rule's bits.
template <class C>
void compareEditableRuns(int (*composite)(const CompositeRequest&), std::uint32_t seed) {
    std::mt19937 rng(seed);
    const std::int32_t w = 211, h = 3, iw = 205, ih = 3;
    PaddedWorld<C> input(iw, ih);
    auto channel = [&]() -> C {
        if constexpr (std::is_same_v<C, float>) {
            const float specials[] = {0.0f, 1.0f, 0.5f, -0.25f, 1.75f, -0.0f};
            if (rng() % 4 == 0) {
                return specials[rng() % 6];
            }
            return float(rng() % 100000) / 90000.0f;
        } else {
            const std::uint32_t m = std::is_same_v<C, std::uint8_t> ? 255 : 32768;
            // Alpha and colour at 0 and at the maximum are the edges of the
            // rule (a colour above its alpha can occur in a premultiplied
            // world too, and must stay clamped).
            if (rng() % 4 == 0) {
                return C(rng() % 2 ? m : 0);
            }
            return C(rng() % (m + 1));
        }
    };
    for (int y = 0; y < ih; ++y) {
        for (int x = 0; x < iw; ++x) {
            const C a = channel();
            input.set(x, y, a, channel(), channel(), channel());
        }
    }
    std::vector<float> pa(std::size_t(w) * h), pb(std::size_t(w) * h);
    for (std::size_t k = 0; k < pa.size();) {
        const std::size_t run = std::min<std::size_t>(pa.size() - k, 5 + rng() % 20);
        const int kind = int(rng() % 4);
        const float level = float(rng() % 1000) / 999.0f;
        for (std::size_t e = k + run; k < e; ++k) {
            switch (kind) {
                case 0:
                    pa[k] = 0.0f;
                    pb[k] = 1.0f;
                    break;
                case 1:
                    pa[k] = 0.0f;
                    pb[k] = 0.0f;
                    break;
                case 2:
                    pa[k] = level;
                    pb[k] = level;
                    break;
                default: {
                    std::vector<float> one(1), other(1);
                    fillRandomPlanes(rng, one, other);
                    pa[k] = one[0];
                    pb[k] = other[0];
                }
            }
        }
    }
    CompositeWorld inputView = input.view();
    for (int modes = 0; modes < 8; ++modes) {
        PaddedWorld<C> output(w, h);
        CompositeRequest r = editableRequest(&inputView, output.view(), pa, pb, w, h, modes);
        r.sourceOffsetX = -2;
        r.pixelOriginX = 10;
        r.layerRect = CompositeRect{13, -5, 10 + w - 3, 99};
        ASSERT_EQ(composite(r), 0);
        const C zero[4] = {};
        for (int i = 0; i < h; ++i) {
            for (int j = 0; j < w; ++j) {
                const std::int64_t sx = j + r.sourceOffsetX;
                const bool present = sx >= 0 && sx < iw;
                const bool inRect = j + 10 >= 13 && j + 10 < 10 + w - 3;
                C expected[4] = {};
                if (present || inRect) {
                    Reference<C>::pixel(r, present ? input.pixel(int(sx), i) : zero, inRect,
                                        pa[i * w + j], pb[i * w + j], expected);
                }
                const C* got = output.pixel(j, i);
                ASSERT_EQ(std::memcmp(got, expected, sizeof expected), 0)
                    << "modes " << modes << " at " << j << "," << i << ": alpha " << double(got[0])
                    << " vs " << double(expected[0]) << ", red " << double(got[1]) << " vs "
                    << double(expected[1]) << "; planes " << pa[i * w + j] << ", " << pb[i * w + j];
            }
        }
        EXPECT_TRUE(output.paddingIntact());
    }
}

TEST(CompositorTest, EditableRowsMatchThePixelRuleAtEveryDepth) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        compareEditableRuns<std::uint8_t>(compositeMask8, seed);
        compareEditableRuns<std::uint16_t>(compositeMask16, seed);
        compareEditableRuns<float>(compositeMaskFloat, seed);
    }
}

TEST(CompositorThreadedTest, ParallelBandsEqualSerialRows) {
    // 512 x 512 is the first size spread over the pool; the result must not
    // depend on who wrote which band.
    const std::int32_t w = 512, h = 512;
    PaddedWorld<std::uint8_t> input(w, h);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto a = std::uint8_t(rng());
            input.set(x, y, a, std::uint8_t(rng() % (a + 1)), std::uint8_t(rng() % (a + 1)), 3);
        }
    }
    std::vector<float> pa(w * h), pb(w * h);
    for (int k = 0; k < w * h; ++k) {
        pa[k] = float(rng() % 1001) / 1000.0f;
        pb[k] = float(rng() % 1001) / 1000.0f;
    }
    CompositeWorld inputView = input.view();
    for (bool editable : {false, true}) {
        PaddedWorld<std::uint8_t> parallel(w, h), serial(w, h);
        CompositeRequest r;
        r.input = &inputView;
        r.planeA = pa.data();
        r.planeB = pb.data();
        r.editable = editable;
        r.layerRect = CompositeRect{0, 0, w, h / 2};
        r.output = parallel.view();
        ASSERT_EQ(compositeMask8(r), 0);
        r.output = serial.view();
        ASSERT_EQ(applyMaskRows8(r, 0, h, {}), 0);
        for (int y = 0; y < h; ++y) {
            ASSERT_EQ(std::memcmp(parallel.pixel(0, y), serial.pixel(0, y), w * 4), 0) << y;
        }
        EXPECT_TRUE(parallel.paddingIntact());
    }
}

}  // namespace
}  // namespace brenvallis::ae

namespace brenvallis::ae {
namespace {

// Coverages where the rounding of channel x coverage + 0.5 is closest to a
// step: k / (2c) and its neighbouring floats, powers of two around the
// smallest coverage that can still give 1, and the special values.
std::vector<float> edgeCoverages() {
    std::vector<float> v = {0.0f,
                            -0.0f,
                            1.0f,
                            0.5f,
                            0.25f,
                            -0.5f,
                            1.5f,
                            1e-40f,
                            std::nanf(""),
                            std::ldexp(1.0f, -8),
                            std::ldexp(1.0f, -9),
                            std::ldexp(1.0f, -10)};
    for (int den : {2, 3, 254, 255, 256, 510, 32768, 65536}) {
        for (int k = 0; k <= den; k += (den > 600 ? 97 : 1)) {
            const float f = float(k) / float(den);
            v.push_back(f);
            v.push_back(std::nextafter(f, 0.0f));
            v.push_back(std::nextafter(f, 2.0f));
        }
    }
    return v;
}

template <class C>
C scalarCover(C c, float pb) {
    const float p = pb > 1.0f ? 1.0f : (pb >= 0.0f ? pb : 0.0f);
    return C(std::int32_t(double(c) * double(p) + 0.5));
}

TEST(CompositorTest, VectorStepsEqualTheScalarRuleAtRoundingEdges) {
    const std::vector<float> coverages = edgeCoverages();
    const std::size_t n = coverages.size();
    for (int channelStep : {1, 37}) {
        for (int c0 = 0; c0 < 256; c0 += channelStep) {
            // Every pixel holds the same channels; each sees another coverage.
            std::vector<std::uint8_t> src8(4 * n), out8Buffer(4 * n + 64), alpha8Buffer(4 * n + 64);
            for (std::size_t k = 0; k < n; ++k) {
                src8[4 * k] = std::uint8_t(c0);
                src8[4 * k + 1] = std::uint8_t(255 - c0);
                src8[4 * k + 2] = std::uint8_t((c0 * 7) & 255);
                src8[4 * k + 3] = 255;
            }
            // Streaming stores need the output on a line boundary; every
            // other channel value tries them.
            const bool stream = c0 % 2 == 1;
            auto lineAligned = [](std::vector<std::uint8_t>& b) {
                auto a = reinterpret_cast<std::uintptr_t>(b.data());
                return b.data() + (64 - a % 64) % 64;
            };
            std::uint8_t* out8 = lineAligned(out8Buffer);
            std::uint8_t* alpha8 = lineAligned(alpha8Buffer);
            const std::int64_t done8 = coverPremultiplied8Vector(
                src8.data(), coverages.data(), out8, n, stream, CpuFeatures::processor());
            const std::int64_t doneAlpha8 = coverAlpha8Vector(src8.data(), coverages.data(), alpha8,
                                                              n, stream, CpuFeatures::processor());
            finishStreamingStores();
            for (std::int64_t k = 0; k < done8; ++k) {
                for (int ch = 0; ch < 4; ++ch) {
                    ASSERT_EQ(out8[4 * k + ch],
                              scalarCover<std::uint8_t>(src8[4 * k + ch], coverages[k]))
                        << "channel " << int(src8[4 * k + ch]) << " coverage " << coverages[k];
                }
            }
            for (std::int64_t k = 0; k < doneAlpha8; ++k) {
                ASSERT_EQ(alpha8[4 * k], scalarCover<std::uint8_t>(src8[4 * k], coverages[k]))
                    << coverages[k];
                ASSERT_EQ(std::memcmp(&alpha8[4 * k + 1], &src8[4 * k + 1], 3), 0);
            }
        }
    }
    // 16-bit over a spread of channel values, float over a few.
    std::vector<std::uint16_t> src16(4 * n), out16(4 * n), alpha16(4 * n);
    for (std::uint32_t c0 = 0; c0 <= 65535; c0 += 251) {
        for (std::size_t k = 0; k < n; ++k) {
            src16[4 * k] = std::uint16_t(c0);
            src16[4 * k + 1] = std::uint16_t(65535 - c0);
            src16[4 * k + 2] = 32768;
            src16[4 * k + 3] = std::uint16_t(c0 / 3);
        }
        const std::int64_t done = coverPremultiplied16Vector(
            src16.data(), coverages.data(), out16.data(), n, false, CpuFeatures::processor());
        const std::int64_t doneAlpha = coverAlpha16Vector(
            src16.data(), coverages.data(), alpha16.data(), n, false, CpuFeatures::processor());
        for (std::int64_t k = 0; k < done; ++k) {
            for (int ch = 0; ch < 4; ++ch) {
                ASSERT_EQ(out16[4 * k + ch],
                          scalarCover<std::uint16_t>(src16[4 * k + ch], coverages[k]))
                    << src16[4 * k + ch] << " x " << coverages[k];
            }
        }
        for (std::int64_t k = 0; k < doneAlpha; ++k) {
            ASSERT_EQ(alpha16[4 * k], scalarCover<std::uint16_t>(src16[4 * k], coverages[k]));
            ASSERT_EQ(std::memcmp(&alpha16[4 * k + 1], &src16[4 * k + 1], 6), 0);
        }
    }
    std::vector<float> srcF(4 * n), outF(4 * n), alphaF(4 * n);
    for (std::size_t k = 0; k < n; ++k) {
        srcF[4 * k] = 0.7f;
        srcF[4 * k + 1] = -3.25f;
        srcF[4 * k + 2] = 1e30f;
        srcF[4 * k + 3] = float(k) / 7.0f;
    }
    for (bool stream : {false, true}) {
        // Streaming stores need the output on a line boundary.
        std::vector<float> outBuffer(4 * n + 16), alphaBuffer(4 * n + 16);
        auto aligned = [](std::vector<float>& b) {
            auto a = reinterpret_cast<std::uintptr_t>(b.data());
            return b.data() + ((64 - a % 64) % 64) / sizeof(float);
        };
        float* out = stream ? aligned(outBuffer) : outF.data();
        float* alpha = stream ? aligned(alphaBuffer) : alphaF.data();
        const std::int64_t done = coverPremultipliedFloatVector(
            srcF.data(), coverages.data(), out, n, stream, CpuFeatures::processor());
        const std::int64_t doneAlpha = coverAlphaFloatVector(srcF.data(), coverages.data(), alpha,
                                                             n, stream, CpuFeatures::processor());
        finishStreamingStores();
        for (std::int64_t k = 0; k < done; ++k) {
            for (int ch = 0; ch < 4; ++ch) {
                const float expected =
                    coverages[k] == 1.0f ? srcF[4 * k + ch] : srcF[4 * k + ch] * coverages[k];
                ASSERT_EQ(std::memcmp(&out[4 * k + ch], &expected, 4), 0) << coverages[k];
            }
        }
        for (std::int64_t k = 0; k < doneAlpha; ++k) {
            const float expected = coverages[k] == 1.0f ? srcF[4 * k] : srcF[4 * k] * coverages[k];
            ASSERT_EQ(std::memcmp(&alpha[4 * k], &expected, 4), 0);
            ASSERT_EQ(std::memcmp(&alpha[4 * k + 1], &srcF[4 * k + 1], 12), 0);
        }
    }
}

}  // namespace
}  // namespace brenvallis::ae

namespace brenvallis::ae {
namespace {

// The GPU apply kernel over the same planes and pixels, run by the CPU
// executor from the kernel's own source. GPU worlds keep the colour at bytes
// 0, 4 and 8 (blue, green, red) and alpha at byte 12; these float worlds
// keep alpha first, then red, green and blue.
std::vector<float> gpuApply(const CompositeRequest& r, PaddedWorld<float>& input,
                            const std::vector<float>& pa, const std::vector<float>& pb,
                            std::int32_t w, std::int32_t h) {
    std::vector<float> in(std::size_t(input.width()) * input.height() * 4),
        out(std::size_t(w) * h * 4);
    for (std::int32_t y = 0; y < input.height(); ++y) {
        for (std::int32_t x = 0; x < input.width(); ++x) {
            const float* p = input.pixel(x, y);
            float* q = &in[(std::size_t(y) * input.width() + x) * 4];
            q[0] = p[3], q[1] = p[2], q[2] = p[1], q[3] = p[0];
        }
    }
    std::vector<float> planes(2 * pa.size()), strokeValues(pa.size(), 0.0f);
    for (std::size_t k = 0; k < pa.size(); ++k) {
        planes[2 * k] = pa[k], planes[2 * k + 1] = pb[k];
    }
    const gpu::KernelGeometry geometry{w, h, 0.0, 0.0, 1.0, 1.0};
    const gpu::StrokeParams pending;  // none
    const gpu::WorldView inputView{reinterpret_cast<std::uintptr_t>(in.data()),
                                   std::int64_t(input.width()) * 16,
                                   r.pixelOriginX - r.sourceOffsetX,
                                   r.pixelOriginY - r.sourceOffsetY,
                                   input.width(),
                                   input.height()};
    const gpu::WorldView outputView{reinterpret_cast<std::uintptr_t>(out.data()),
                                    std::int64_t(w) * 16,
                                    r.pixelOriginX,
                                    r.pixelOriginY,
                                    w,
                                    h};
    const gpu::ApplyParams apply{r.layerRect.left,   r.layerRect.top, r.layerRect.right,
                                 r.layerRect.bottom, r.inputStraight, r.outputStraight,
                                 r.editable,         r.preserveRgb};
    const std::uint64_t planesAt = reinterpret_cast<std::uintptr_t>(planes.data());
    const std::uint64_t valuesAt = reinterpret_cast<std::uintptr_t>(strokeValues.data());
    const void* arguments[] = {&planesAt,  &valuesAt,   &geometry, &pending,
                               &inputView, &outputView, &apply};
    const unsigned int grid[3] = {unsigned(w + 15) / 16, unsigned(h + 15) / 16, 1};
    const unsigned int block[3] = {16, 16, 1};
    EXPECT_EQ(gpu::runKernelOnCpu("BVApply", grid, block, const_cast<void* const*>(arguments)),
              CUDA_SUCCESS);
    return out;
}

TEST(CompositorTest, FloatWorldsMatchTheGpuApplyKernel) {
    std::mt19937 rng(99);
    const std::int32_t w = 29, h = 9, iw = 25, ih = 8;
    PaddedWorld<float> input(iw, ih);
    const float specials[] = {0.0f, 1.0f, 0.5f, 0.25f, -0.125f, 1.5f, 3.0f};
    auto value = [&] {
        return rng() % 3 == 0 ? specials[rng() % 7] : float(rng() % 100000) / 77777.0f;
    };
    for (int y = 0; y < ih; ++y) {
        for (int x = 0; x < iw; ++x) {
            input.set(x, y, value(), value(), value(), value());
        }
    }
    std::vector<float> pa(w * h), pb(w * h);
    fillRandomPlanes(rng, pa, pb);
    CompositeWorld inputView = input.view();
    for (int modes = 0; modes < 16; ++modes) {
        PaddedWorld<float> output(w, h);
        CompositeRequest r;
        r.input = &inputView;
        r.output = output.view();
        r.planeA = pa.data();
        r.planeB = pb.data();
        r.sourceOffsetX = -2;
        r.sourceOffsetY = 1;
        r.pixelOriginX = -4;
        r.pixelOriginY = 7;
        r.layerRect = CompositeRect{0, 8, 20, 14};
        r.editable = modes & 1;
        r.inputStraight = modes & 2;
        r.outputStraight = modes & 4;
        r.preserveRgb = modes & 8;
        ASSERT_EQ(compositeMaskFloat(r), 0);
        const std::vector<float> kernel = gpuApply(r, input, pa, pb, w, h);
        for (int i = 0; i < h; ++i) {
            for (int j = 0; j < w; ++j) {
                const float* k = &kernel[(std::size_t(i) * w + j) * 4];
                const float expected[4] = {k[3], k[2], k[1], k[0]};
                ASSERT_EQ(std::memcmp(output.pixel(j, i), expected, 16), 0)
                    << "modes " << modes << " at " << j << "," << i;
            }
        }
    }
}

}  // namespace
}  // namespace brenvallis::ae

namespace brenvallis::ae {
namespace {

// Frames of 16 MiB and more are written with streaming stores; rows that
// start off a cache line take a scalar lead first.
template <class C>
void compareLargeWorld(int (*composite)(const CompositeRequest&), std::int32_t w, std::int32_t h) {
    std::mt19937 rng(5);
    PaddedWorld<C> input(w, h, 1);
    PaddedWorld<C> output(w, h, 1);
    std::vector<float> pa(std::size_t(w) * h, 0.0f), pb(std::size_t(w) * h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const double m = std::is_same_v<C, float>           ? 1.0
                             : std::is_same_v<C, std::uint16_t> ? 32768.0
                                                                : 255.0;
            input.set(x, y, C(m * (rng() % 256) / 255.0), C(m * (rng() % 256) / 255.0),
                      C(m * (x % 7) / 7.0), C(0));
            // Long runs of 1 and 0 (copied or cleared lines) between soft ones.
            const int band = (x / 40 + y / 3) % 3;
            pb[std::size_t(y) * w + x] = band == 0   ? 1.0f
                                         : band == 1 ? 0.0f
                                                     : float(rng() % 1000) / 999.0f;
        }
    }
    CompositeWorld inputView = input.view();
    // The premultiplied path, then the straight one.
    for (bool straight : {false, true}) {
        CompositeRequest r;
        r.input = &inputView;
        r.output = output.view();
        r.planeA = pa.data();
        r.planeB = pb.data();
        r.inputStraight = r.outputStraight = straight;
        ASSERT_EQ(composite(r), 0);
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                C expected[4];
                Reference<C>::pixel(r, input.pixel(x, y), false, 0.0f, pb[std::size_t(y) * w + x],
                                    expected);
                ASSERT_EQ(std::memcmp(output.pixel(x, y), expected, sizeof expected), 0)
                    << (straight ? "straight " : "premultiplied ") << x << "," << y;
            }
        }
        EXPECT_TRUE(output.paddingIntact());
    }
}

TEST(CompositorThreadedTest, LargeFramesStreamTheirStoresAndMatchThePixelRule) {
    compareLargeWorld<std::uint8_t>(compositeMask8, 2051, 2080);    // 17 MB
    compareLargeWorld<float>(compositeMaskFloat, 1031, 1030);       // 17 MB
    compareLargeWorld<std::uint16_t>(compositeMask16, 1447, 1450);  // 16.8 MB
}

// An Editable frame of 17 MB under every mode, in the widest steps and in the
// eight-pixel ones. With straight input its stores stream, from a lead that
// differs row by row (the rows start 20 bytes apart modulo a line), and every
// row's last pixels come from a step of their own. Every fifth row is
// checked, each pass starting one row further, which meets all sixteen leads.
TEST(CompositorThreadedTest, LargeEditableFramesStreamTheirStoresAndMatchThePixelRule) {
    constexpr std::int32_t w = 2051, h = 2080;
    std::mt19937 rng(9);
    PaddedWorld<std::uint8_t> input(w, h, 1);
    PaddedWorld<std::uint8_t> output(w, h, 1);
    std::vector<float> pa(std::size_t(w) * h), pb(std::size_t(w) * h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const auto alpha = static_cast<std::uint8_t>(rng() % 256);
            const auto colour = [&] { return static_cast<std::uint8_t>(rng() % (alpha + 1u)); };
            input.set(x, y, alpha, colour(), colour(), colour());
            // Untouched, erased and soft bands, each several lines wide.
            const std::size_t k = std::size_t(y) * w + x;
            switch ((x / 40 + y / 3) % 3) {
                case 0:
                    pa[k] = 0.0f, pb[k] = 1.0f;
                    break;
                case 1:
                    pa[k] = 0.0f, pb[k] = 0.0f;
                    break;
                default:
                    pb[k] = float(rng() % 1000) / 999.0f;
                    pa[k] = pb[k] * float(rng() % 1000) / 999.0f;
            }
        }
    }
    CompositeWorld inputView = input.view();
    for (int pass = 0; pass < 16; ++pass) {
        const int modes = pass % 8;
        CompositeRequest r = editableRequest(&inputView, output.view(), pa, pb, w, h, modes);
        r.cpu = editableSteps(pass < 8);
        ASSERT_EQ(compositeMask8(r), 0);
        for (std::int32_t y = pass % 5; y < h; y += 5) {
            for (std::int32_t x = 0; x < w; ++x) {
                const std::size_t k = std::size_t(y) * w + x;
                std::uint8_t expected[4];
                Reference<std::uint8_t>::pixel(r, input.pixel(x, y), true, pa[k], pb[k], expected);
                ASSERT_EQ(std::memcmp(output.pixel(x, y), expected, 4), 0)
                    << "modes " << modes << (pass < 8 ? "" : ", eight-pixel steps") << ", " << x
                    << "," << y;
            }
        }
        EXPECT_TRUE(output.paddingIntact());
    }
}

}  // namespace
}  // namespace brenvallis::ae

namespace brenvallis::ae {
namespace {

// Runs the 8-bit row kernel over an Editable world (the layer rectangle its
// whole output) under every mode combination and compares every pixel with
// the pixel rule.
void compareEditable8(PaddedWorld<std::uint8_t>& input, const std::vector<float>& pa,
                      const std::vector<float>& pb, const char* what) {
    const std::int32_t w = input.width(), h = input.height();
    CompositeWorld inputView = input.view();
    // Every mode under the widest steps the processor has, then under the
    // eight-pixel ones.
    for (int pass = 0; pass < 16; ++pass) {
        const int modes = pass % 8;
        PaddedWorld<std::uint8_t> output(w, h);
        CompositeRequest r = editableRequest(&inputView, output.view(), pa, pb, w, h, modes);
        r.cpu = editableSteps(pass < 8);
        ASSERT_EQ(applyMaskRows8(r, 0, h, {}), 0);
        for (std::int32_t i = 0; i < h; ++i) {
            for (std::int32_t j = 0; j < w; ++j) {
                const std::size_t k = std::size_t(i) * w + j;
                std::uint8_t expected[4];
                Reference<std::uint8_t>::pixel(r, input.pixel(j, i), true, pa[k], pb[k], expected);
                const std::uint8_t* got = output.pixel(j, i);
                ASSERT_EQ(std::memcmp(got, expected, 4), 0)
                    << what << (pass < 8 ? "" : ", eight-pixel steps") << ", modes " << modes
                    << ", source (" << int(input.pixel(j, i)[0]) << ", "
                    << int(input.pixel(j, i)[1]) << ", " << int(input.pixel(j, i)[2]) << ", "
                    << int(input.pixel(j, i)[3]) << "), planes " << pa[k] << ", " << pb[k]
                    << ": got (" << int(got[0]) << ", " << int(got[1]) << ", " << int(got[2])
                    << ", " << int(got[3]) << "), expected (" << int(expected[0]) << ", "
                    << int(expected[1]) << ", " << int(expected[2]) << ", " << int(expected[3])
                    << ")";
            }
        }
        EXPECT_TRUE(output.paddingIntact());
    }
}

// Every colour channel under every source alpha and every new alpha: equal
// planes of a' / 255 give the new alpha a', and each row holds every source
// alpha with every channel value.
TEST(CompositorTest, EightBitEditableColourOfEveryAlphaPairAndChannel) {
    constexpr int kChannelsPerAlpha = 88;  // three channels a pixel: 264 values
    const std::int32_t w = 256 * kChannelsPerAlpha, h = 16;
    PaddedWorld<std::uint8_t> input(w, h);
    for (std::int32_t i = 0; i < h; ++i) {
        for (std::int32_t j = 0; j < w; ++j) {
            const int a = j / kChannelsPerAlpha, c = j % kChannelsPerAlpha;
            input.set(j, i, std::uint8_t(a), std::uint8_t(c), std::uint8_t(c + kChannelsPerAlpha),
                      std::uint8_t(c + 2 * kChannelsPerAlpha));
        }
    }
    std::vector<float> planes(std::size_t(w) * h);
    for (int first = 0; first < 256; first += h) {
        for (std::int32_t i = 0; i < h; ++i) {
            std::fill_n(planes.begin() + std::size_t(i) * w, w, float((first + i) / 255.0));
        }
        compareEditable8(input, planes, planes, "every alpha pair");
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// New alphas whose v x 255 + 0.5 lies near an integer, for every source
// alpha: the planes are solved for a rounding step and then moved by up to
// four floats either way (rows 0 mod 4), or by 0.002 to 0.02 of a step, just
// past where the float lanes stop trusting themselves (rows 1 mod 4); random
// planes (rows 2 mod 4); untouched, out-of-range and NaN planes mixed in
// (rows 3 mod 4).
TEST(CompositorTest, EightBitEditableAlphaNearItsRoundingSteps) {
    std::mt19937 rng(11);
    const std::int32_t w = 259, h = 200;  // 32 steps of eight and a tail a row
    PaddedWorld<std::uint8_t> input(w, h);
    std::vector<float> pa(std::size_t(w) * h), pb(std::size_t(w) * h);
    auto nudge = [&](float f) {
        for (int n = int(rng() % 9) - 4; n != 0; n += n > 0 ? -1 : 1) {
            f = std::nextafter(f, n > 0 ? 2.0f : -2.0f);
        }
        return f;
    };
    for (std::int32_t i = 0; i < h; ++i) {
        for (std::int32_t j = 0; j < w; ++j) {
            const int a = j % 256;
            const std::uint8_t c = std::uint8_t(rng());
            input.set(j, i, std::uint8_t(a), c, std::uint8_t(rng()), std::uint8_t(255 - c));
            const std::size_t k = std::size_t(i) * w + j;
            // v x 255 at a rounding step, or just past the float lanes' margin.
            double target = double(rng() % 257) - 0.5;
            if (i % 4 == 1) {
                target += (rng() % 2 ? 1 : -1) * (0.002 + double(rng() % 1000) * 0.000018);
            }
            const float planeA = float(double(rng() % 1400) / 1000.0 - 0.2);
            pa[k] = a == 0 ? float(target / 255.0) : planeA;
            pb[k] = a == 0 ? float(rng() % 1001) / 1000.0f
                           : float(double(planeA) + (target - 255.0 * double(planeA)) / a);
            if (i % 4 == 0) {
                pa[k] = nudge(pa[k]);
                pb[k] = nudge(pb[k]);
            } else if (i % 4 == 2) {
                pa[k] = float(rng() % 1001) / 1000.0f;
                pb[k] = float(rng() % 1001) / 1000.0f;
            } else if (i % 4 == 3) {
                const float specials[] = {0.0f, 1.0f, 4.5f, -4.5f, std::nanf(""), 0.5f};
                pa[k] = specials[rng() % 6];
                pb[k] = specials[rng() % 6];
            }
        }
    }
    compareEditable8(input, pa, pb, "alpha near a step");
}

// The float lanes trust a new alpha only while |A| + |B| <= 2 and v x 255 +
// 0.5 lies more than 2^-13 from an integer. Rows of every source alpha with
// planes of one |A| + |B| (well inside that range, at its edge or just past
// it) solved so that v x 255 + 0.5 lies one distance of a table above or
// below a random rounding step, the distances straddling the margin; then
// rows of planes whose float value lies 2^-15 across a step from the rule's.
TEST(CompositorTest, EightBitEditableAlphaAtTheFloatLanesMargin) {
    const double sums[] = {0.7, 1.0, 1.5, 1.99, 2.0, 2.01};
    const double distances[] = {0.0, 1e-5, 3e-5, 0.6e-4, 1.2e-4, 1.3e-4, 1.6e-4, 3e-4, 1e-3};
    struct Across {
        int a;
        float planeA, planeB;
    };
    const Across across[] = {{202, 1.05217803f, -0.258739769f},  {237, 1.50062799f, 0.00206200895f},
                             {234, -0.282314003f, 0.980464101f}, {205, 1.638188f, -0.1044361f},
                             {245, -0.991235971f, 0.258825958f}, {252, 1.40826797f, 0.120139666f}};
    const std::int32_t solved = std::int32_t(std::size(sums) * std::size(distances) * 2);
    std::mt19937 rng(17);
    const std::int32_t w = 259, h = solved + std::int32_t(std::size(across));
    PaddedWorld<std::uint8_t> input(w, h);
    std::vector<float> pa(std::size_t(w) * h), pb(std::size_t(w) * h);
    for (std::int32_t i = 0; i < h; ++i) {
        for (std::int32_t j = 0; j < w; ++j) {
            const std::size_t k = std::size_t(i) * w + j;
            if (i >= solved) {
                const Across& x = across[i - solved];
                input.set(j, i, std::uint8_t(x.a), std::uint8_t(rng()), std::uint8_t(rng()),
                          std::uint8_t(rng()));
                pa[k] = x.planeA;
                pb[k] = x.planeB;
                continue;
            }
            const double sum = sums[i / (2 * std::size(distances))];
            const double distance = distances[i / 2 % std::size(distances)] * (i % 2 ? 1 : -1);
            const int a = j % 256;
            input.set(j, i, std::uint8_t(a), std::uint8_t(rng()), std::uint8_t(rng()),
                      std::uint8_t(rng()));
            // A = sa x, B = sb (sum - x): A (255 - a) + B a = step - 0.5 + distance
            // solved for x in [0, sum] under the last signs that allow it.
            const double right = double(1 + rng() % 255) - 0.5 + distance;
            double planeA = 0.0, planeB = right / 255.0;
            for (const int sa : {1, -1}) {
                for (const int sb : {1, -1}) {
                    const double x = (right - sb * sum * a) / (sa * (255.0 - a) - sb * a);
                    if (x >= 0.0 && x <= sum) {
                        planeA = sa * x;
                        planeB = sb * (sum - x);
                    }
                }
            }
            pa[k] = float(planeA);
            pb[k] = float(planeB);
        }
    }
    compareEditable8(input, pa, pb, "alpha at the float lanes' margin");
}

}  // namespace
}  // namespace brenvallis::ae

namespace brenvallis::ae {
namespace {

// The exact ties of premultiplied colour: c x n / d + 0.5 whole, d the source
// alpha and n the new alpha (the colour rescaled), or n = 255 (the colour
// unpremultiplied). The double rule rounds them up for some alpha pairs and
// down for others, and for some pairs by the channel; here every such tie,
// three channels of one pair to a pixel, and the pixels shuffled so that each
// eight-pixel step mixes pairs. Half the pixels reach their new alpha through
// equal planes, half through plane B alone.
TEST(CompositorTest, EightBitEditableColourTiesOfMixedPairsInEveryStep) {
    std::mt19937 rng(5);
    struct Pixel {
        int d, n, c[3];
    };
    std::vector<Pixel> pixels;
    auto addTies = [&](int d, int n, int ratio) {
        std::vector<int> ties;
        for (int c = 0; c < 256; ++c) {
            const int twice = 2 * c * ratio + d;
            if (twice % (2 * d) == 0 && twice / (2 * d) <= 256) {
                ties.push_back(c);
            }
        }
        for (std::size_t k = 0; k < ties.size(); k += 3) {
            Pixel p{d, n, {}};
            for (int e = 0; e < 3; ++e) {
                p.c[e] = k + e < ties.size() ? ties[k + e] : int(rng() % 256);
            }
            pixels.push_back(p);
        }
    };
    for (int d = 2; d < 256; d += 2) {
        for (int n = 1; n < 256; ++n) {
            addTies(d, n, n);
        }
        addTies(d, int(rng() % 256), 255);
    }
    std::shuffle(pixels.begin(), pixels.end(), rng);

    const std::int32_t w = 251, h = std::int32_t((pixels.size() + w - 1) / w);
    PaddedWorld<std::uint8_t> input(w, h);
    std::vector<float> pa(std::size_t(w) * h), pb(std::size_t(w) * h);
    for (std::size_t k = 0; k < pa.size(); ++k) {
        const Pixel p =
            k < pixels.size() ? pixels[k] : Pixel{int(rng() % 256), int(rng() % 256), {0, 0, 0}};
        input.set(std::int32_t(k % w), std::int32_t(k / w), std::uint8_t(p.d), std::uint8_t(p.c[0]),
                  std::uint8_t(p.c[1]), std::uint8_t(p.c[2]));
        // Plane B alone gives v = (n / d)(d / 255), which rounds to n.
        const bool planeBOnly = k % 2 == 1 && p.d > 0 && p.n <= 4 * p.d;
        pa[k] = planeBOnly ? 0.0f : float(p.n / 255.0);
        pb[k] = planeBOnly ? float(double(p.n) / p.d) : pa[k];
    }
    compareEditable8(input, pa, pb, "ties of mixed pairs");
}

// A run written over its own source has the bytes of one written apart,
// and as many of them, under every mode, in both step widths: random source
// alphas and new alphas put tie pixels in most blocks. The runs end in a
// tail of their own, after a whole copied block as well (the last block
// then shorter than a step of sixteen), or are shorter than that step.
TEST(CompositorTest, EightBitEditableRunOverItsOwnSource) {
    for (const std::int64_t n : {std::int64_t{9001}, std::int64_t{1037}, std::int64_t{13}}) {
        std::mt19937 rng(9);
        std::vector<std::uint8_t> source(4 * n);
        std::vector<float> planes(n);
        for (std::int64_t k = 0; k < n; ++k) {
            for (int ch = 0; ch < 4; ++ch) {
                source[4 * k + ch] = std::uint8_t(rng() % 256);
            }
            planes[k] = float(double(rng() % 256) / 255.0);
        }
        for (const bool wide : {true, false}) {
            const CpuFeatures cpu = editableSteps(wide);
            for (int m = 0; m < 8; ++m) {
                const EditableModes modes{(m & 1) != 0, (m & 2) != 0, (m & 4) != 0};
                std::vector<std::uint8_t> apart(source.size());
                const std::int64_t done =
                    editable8Vector(source.data(), planes.data(), planes.data(), apart.data(), n,
                                    modes, false, cpu);
                std::vector<std::uint8_t> over = source;
                ASSERT_EQ(editable8Vector(over.data(), planes.data(), planes.data(), over.data(), n,
                                          modes, false, cpu),
                          done)
                    << n << " pixels, modes " << m;
                EXPECT_EQ(std::memcmp(over.data(), apart.data(), std::size_t(4 * done)), 0)
                    << n << " pixels, modes " << m << (wide ? "" : ", eight-pixel steps");
            }
        }
    }
}

}  // namespace
}  // namespace brenvallis::ae

namespace brenvallis::ae {
namespace {

// 16-bit channels and alphas above 32768 (outside the format, but a world
// can hold them): the rule keeps a channel wherever its factor is exactly 1
// (new alpha equal to the source's, or 32768 for straight input) and an
// untouched pixel's alpha, without clamping. Rows of eight-pixel steps:
// untouched, erased, equal planes at the source alpha, planes of 1, and
// mixed planes.
TEST(CompositorTest, SixteenBitEditableKeepsValuesAboveTheMaximumAsTheRule) {
    std::mt19937 rng(21);
    const std::int32_t w = 67, h = 6;
    const std::uint16_t alphas[] = {0, 1, 16384, 32767, 32768, 32769, 40000, 65535};
    PaddedWorld<std::uint16_t> input(w, h);
    std::vector<float> pa(std::size_t(w) * h), pb(std::size_t(w) * h);
    for (std::int32_t i = 0; i < h; ++i) {
        for (std::int32_t j = 0; j < w; ++j) {
            const std::uint16_t a = j % 3 == 0 ? std::uint16_t(rng()) : alphas[rng() % 8];
            input.set(j, i, a, std::uint16_t(32768 + rng() % 32768), std::uint16_t(rng()),
                      std::uint16_t(rng() % 2 ? 65535 : rng()));
            const std::size_t k = std::size_t(i) * w + j;
            const float own = float(std::min<int>(a, 32768) / 32768.0);
            const float planes[][2] = {
                {0.0f, 1.0f},
                {0.0f, 0.0f},
                {own, own},
                {1.0f, 1.0f},
                {float(rng() % 1001) / 1000.0f, float(rng() % 1001) / 1000.0f}};
            const auto& choice = planes[i < 4 ? i : rng() % 5];
            pa[k] = choice[0];
            pb[k] = choice[1];
        }
    }
    CompositeWorld inputView = input.view();
    for (int modes = 0; modes < 8; ++modes) {
        PaddedWorld<std::uint16_t> output(w, h);
        const CompositeRequest r = editableRequest(&inputView, output.view(), pa, pb, w, h, modes);
        ASSERT_EQ(applyMaskRows16(r, 0, h, {}), 0);
        for (std::int32_t i = 0; i < h; ++i) {
            for (std::int32_t j = 0; j < w; ++j) {
                const std::size_t k = std::size_t(i) * w + j;
                std::uint16_t expected[4];
                Reference<std::uint16_t>::pixel(r, input.pixel(j, i), true, pa[k], pb[k], expected);
                const std::uint16_t* got = output.pixel(j, i);
                ASSERT_EQ(std::memcmp(got, expected, sizeof expected), 0)
                    << "modes " << modes << " at " << j << "," << i << ": source alpha "
                    << input.pixel(j, i)[0] << ", planes " << pa[k] << ", " << pb[k] << ": got ("
                    << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3]
                    << "), expected (" << expected[0] << ", " << expected[1] << ", " << expected[2]
                    << ", " << expected[3] << ")";
            }
        }
        EXPECT_TRUE(output.paddingIntact());
    }
}

}  // namespace
}  // namespace brenvallis::ae

namespace brenvallis::ae {
namespace {

// Editable pixels with values beyond what painted planes and pixel worlds
// normally hold: equal planes of infinity (the rule takes plane A itself,
// above 1, whatever the source alpha) and, in float worlds, a NaN source
// alpha under untouched planes (the rule's colour factor is then NaN). Each
// case fills rows of 37 equal pixels, so that whole steps of eight and of
// sixteen and a tail all meet it, in both 8-bit step widths. Expected values
// worked out by hand from the rule; NaN stands for any NaN.
struct NonFiniteCase {
    const char* name;
    Depth depth;
    int modes;  // straight input, straight output, preserved colour
    double source[4];
    float pa;
    float pb;
    double expected[4];
};

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// clang-format off
const NonFiniteCase kNonFiniteCases[] = {
    // name                                        depth          modes source                       pa    pb    expected
    {"8 infinite planes rescale colour",           Depth::k8,     0,    {128, 64, 32, 2},            kInf, kInf, {255, 128, 64, 4}},
    {"8 infinite planes straight in",              Depth::k8,     1,    {128, 64, 32, 2},            kInf, kInf, {255, 64, 32, 2}},
    {"8 infinite planes straight out",             Depth::k8,     2,    {128, 64, 32, 2},            kInf, kInf, {255, 128, 64, 4}},
    {"8 infinite planes straight in and out",      Depth::k8,     3,    {128, 64, 32, 2},            kInf, kInf, {255, 64, 32, 2}},
    {"16 infinite planes rescale colour",          Depth::k16,    0,    {16384, 1000, 20000, 16384}, kInf, kInf, {32768, 2000, 32768, 32768}},
    {"16 infinite planes straight in",             Depth::k16,    1,    {16384, 1000, 20000, 16384}, kInf, kInf, {32768, 1000, 20000, 16384}},
    {"16 infinite planes straight in and out",     Depth::k16,    3,    {16384, 1000, 20000, 16384}, kInf, kInf, {32768, 1000, 20000, 16384}},
    {"float infinite planes rescale colour",       Depth::kFloat, 0,    {0.5, 0.25, 0.5, 1.0},       kInf, kInf, {1.0, 0.5, 1.0, 2.0}},
    {"float untouched NaN alpha",                  Depth::kFloat, 0,    {kNaN, 0.25, 0.5, 1.0},      0.0f, 1.0f, {kNaN, kNaN, kNaN, kNaN}},
    {"float untouched NaN alpha preserved colour", Depth::kFloat, 4,    {kNaN, 0.25, 0.5, 1.0},      0.0f, 1.0f, {kNaN, kNaN, kNaN, kNaN}},
};
// clang-format on

template <class C>
void runNonFiniteCase(const NonFiniteCase& c, int (*composite)(const CompositeRequest&)) {
    const std::int32_t w = 37, h = 2;
    PaddedWorld<C> input(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            input.set(x, y, C(c.source[0]), C(c.source[1]), C(c.source[2]), C(c.source[3]));
        }
    }
    const std::vector<float> pa(std::size_t(w) * h, c.pa), pb(std::size_t(w) * h, c.pb);
    CompositeWorld inputView = input.view();
    for (const bool wide : {true, false}) {
        PaddedWorld<C> output(w, h);
        CompositeRequest r = editableRequest(&inputView, output.view(), pa, pb, w, h, c.modes);
        r.cpu = editableSteps(wide);
        ASSERT_EQ(composite(r), 0) << c.name;
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                for (int k = 0; k < 4; ++k) {
                    const double got = double(output.pixel(x, y)[k]);
                    if (std::isnan(c.expected[k])) {
                        ASSERT_TRUE(std::isnan(got))
                            << c.name << " at " << x << "," << y << " channel " << k << ": " << got;
                    } else {
                        ASSERT_EQ(got, c.expected[k])
                            << c.name << (wide ? "" : ", eight-pixel steps") << " at " << x << ","
                            << y << " channel " << k;
                    }
                }
            }
        }
        EXPECT_TRUE(output.paddingIntact()) << c.name;
    }
}

TEST(CompositorTest, EditableStepsFollowTheRuleForNonFiniteValues) {
    for (const NonFiniteCase& c : kNonFiniteCases) {
        switch (c.depth) {
            case Depth::k8:
                runNonFiniteCase<std::uint8_t>(c, compositeMask8);
                break;
            case Depth::k16:
                runNonFiniteCase<std::uint16_t>(c, compositeMask16);
                break;
            case Depth::kFloat:
                runNonFiniteCase<float>(c, compositeMaskFloat);
                break;
        }
    }
}

}  // namespace
}  // namespace brenvallis::ae
