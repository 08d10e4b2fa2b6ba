#include "core/dab_coverage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brenvallis {
namespace {

// Exact values worked by hand: at these distances and hardnesses every step
// of the rule is exact in float and in double alike.
struct FalloffCase {
    double d2;
    float hardness;
    double expected;
};

TEST(DabCoverageTest, FalloffIsOneInTheCoreAndSmoothstepBeyondInBothPrecisions) {
    const FalloffCase cases[] = {
        {1.0, 0.5f, 0.0},     // on the rim of a soft dab: t = 0
        {1.0, 1.0f, 1.0},     // a hard dab is flat up to its rim
        {0.0, 0.0f, 1.0},     // the centre of the softest dab
        {0.25, 0.0f, 0.5},    // t = 0.5: 0.25 x (3 - 1)
        {0.5625, 0.5f, 0.5},  // distance 0.75 in a dab with core 0.5: t = 0.5
        {0.25, 0.5f, 1.0},    // exactly on the core's edge
    };
    for (const FalloffCase& c : cases) {
        EXPECT_EQ(dabFalloff(float(c.d2), dabFalloffShape<float>(c.hardness)), float(c.expected))
            << c.d2 << " " << c.hardness;
        EXPECT_EQ(dabFalloff(c.d2, dabFalloffShape<double>(c.hardness)), c.expected)
            << c.d2 << " " << c.hardness;
    }
    // Distance sqrt(0.75) beyond a core of 0.5: t = (1 - 0.866...) / 0.5.
    const double t = (1.0 - std::sqrt(0.75)) / 0.5;
    EXPECT_EQ(dabFalloff(0.75, dabFalloffShape<double>(0.5f)), t * t * (3.0 - 2.0 * t));
    EXPECT_NEAR(dabFalloff(0.75f, dabFalloffShape<float>(0.5f)), t * t * (3.0 - 2.0 * t), 1e-6);
}

TEST(DabCoverageTest, StrokeValueClosesItsShareOfTheGapAndNeverFalls) {
    struct Case {
        float b, level, strength, expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, 0.5f},  {0.5f, 1.0f, 0.5f, 0.75f}, {0.25f, 1.0f, 1.0f, 1.0f},
        {0.2f, 0.3f, 0.5f, 0.25f}, {0.5f, 0.3f, 1.0f, 0.5f},  // above the level: unchanged
        {0.3f, 0.3f, 1.0f, 0.3f},  {0.4f, 1.0f, 0.0f, 0.4f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(raiseStrokeValue(c.b, c.level, c.strength), c.expected)
            << c.b << " " << c.level << " " << c.strength;
    }
    EXPECT_EQ(raiseStrokeValue(0.5f, std::nanf(""), 1.0f), 0.5f);
}

TEST(DabCoverageTest, FullCoverageTakesEveryPlaneValueToTheLevel) {
    for (float x : {0.0f, 0.3f, 0.7f, 1.0f}) {
        EXPECT_EQ(blendTowardZero(x, 1.0f), 0.0f);
        EXPECT_EQ(blendTowardOne(x, 1.0f), 1.0f);
        EXPECT_EQ(blendTowardLevel(x, 1.0f, 0.5f), 0.5f);
        EXPECT_EQ(blendTowardLevel(x, 0.0f, 0.5f), x);
        EXPECT_EQ(invertCoverage(x), 1.0f - x);
    }
}

}  // namespace
}  // namespace brenvallis
