/*
 * Exercises the rules a Stroke keeps: which field values it accepts, what level it paints toward,
 * when it is visible and when two strokes count as equal. Most tests start from a default Stroke,
 * which must itself be valid, change a field or two and check the message, result or exception.
 * Times are fractions of a value over a scale, so the tests for normalizeTime and its ordering
 * underpin the visibility tests further down. Exact message texts and the order of the checks are
 * part of the contract here, so rewording or reordering checks breaks tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/stroke.h"

namespace brenvallis {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Turns the outcome of validate into a string that can be compared, with "" standing for
// acceptance. Another exception type, such as RenderAborted, is not caught and fails the calling
// test.
std::string validateMessage(const Stroke& s, bool checkPoints = true) {
    try {
        s.validate(AbortCheck{}, checkPoints);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

// Fields other than the points keep their defaults, so a validation failure can come only from the
// points passed in.
Stroke withPoints(std::initializer_list<Point> pts) {
    Stroke s;
    for (const Point& p : pts) {
        s.points.pushBack(p);
    }
    return s;
}

TEST(StrokeRulesTest, DefaultStrokeIsValid) {
    EXPECT_EQ(validateMessage(Stroke{}), "");
    EXPECT_EQ(validateMessage(withPoints({{1, 2, 1}, {3, 4, 0}})), "");
}

TEST(StrokeRulesTest, EachCheckHasItsMessage) {
    struct Case {
        const char* expected;
        std::function<void(Stroke&)> spoil;
    };
    // Each entry breaks a default stroke in one way. Enum casts probe both sides of the valid
    // range, and nextafter(1, 2) is the smallest float above 1, so an upper bound loosened even by
    // one step is noticed. Colour -0.5 is refused although -1 passes in BoundaryValuesPass:
    // negative colours are not a valid range, -1 is a single special value.
    const Case cases[] = {
        {"Unknown paint mode", [](Stroke& s) { s.mode = static_cast<PaintMode>(3); }},
        {"Unknown paint mode", [](Stroke& s) { s.mode = static_cast<PaintMode>(-1); }},
        {"Invalid stroke value", [](Stroke& s) { s.colour = kNaN; }},
        {"Invalid stroke value", [](Stroke& s) { s.colour = -kInf; }},
        {"Invalid stroke value", [](Stroke& s) { s.colour = -0.5f; }},
        {"Invalid stroke value", [](Stroke& s) { s.colour = std::nextafter(1.0f, 2.0f); }},
        {"Unknown pressure target",
         [](Stroke& s) { s.pressureTarget = static_cast<PressureTarget>(4); }},
        {"Unknown pressure target",
         [](Stroke& s) { s.pressureTarget = static_cast<PressureTarget>(-1); }},
        {"Unknown stroke duration", [](Stroke& s) { s.lifetime = static_cast<StrokeLifetime>(3); }},
        {"Unknown stroke duration",
         [](Stroke& s) { s.lifetime = static_cast<StrokeLifetime>(-2); }},
        {"Invalid stroke frame interval", [](Stroke& s) { s.timeScale = 0; }},
        {"Invalid stroke frame interval", [](Stroke& s) { s.length = 0; }},
        {"Invalid brush settings", [](Stroke& s) { s.size = 0.0f; }},
        {"Invalid brush settings", [](Stroke& s) { s.size = -0.0f; }},
        {"Invalid brush settings", [](Stroke& s) { s.size = kInf; }},
        {"Invalid brush settings", [](Stroke& s) { s.pixelAspect = kNaN; }},
        {"Invalid brush settings", [](Stroke& s) { s.pixelAspect = -1.0f; }},
        {"Invalid brush settings", [](Stroke& s) { s.hardness = -0.01f; }},
        {"Invalid brush settings", [](Stroke& s) { s.opacity = 1.5f; }},
        {"Invalid brush settings", [](Stroke& s) { s.flow = kNaN; }},
        {"Invert cannot have points",
         [](Stroke& s) {
             // Invert is itself a valid mode, so the mode check passes and the presence of a point
             // is what gets refused.
             s.mode = PaintMode::Invert;
             s.points.pushBack({});
         }},
        {"Non-finite stroke point",
         [](Stroke& s) {
             s.points.pushBack({kNaN, 0, 1});
         }},
        {"Non-finite stroke point",
         [](Stroke& s) {
             s.points.pushBack({0, -kInf, 1});
         }},
        {"Invalid stroke pressure",
         [](Stroke& s) {
             s.points.pushBack({0, 0, kNaN});
         }},
        {"Invalid stroke pressure",
         [](Stroke& s) {
             // The literal rounds to the negative float closest to zero, so this fails only if the
             // lower bound is exactly 0. Negative zero, by contrast, is accepted as a pressure in
             // the next test.
             s.points.pushBack({0, 0, -1e-45f});
         }},
        {"Invalid stroke pressure",
         [](Stroke& s) {
             s.points.pushBack({0, 0, std::nextafter(1.0f, 2.0f)});
         }},
        {"Invalid stroke pressure",
         [](Stroke& s) {
             // Infinite pressure gets the pressure message, not the non-finite one, because that
             // one covers x and y alone.
             s.points.pushBack({0, 0, kInf});
         }},
    };
    for (const Case& c : cases) {
        // A new stroke per case keeps one case's damage from masking the next.
        Stroke s;
        c.spoil(s);
        EXPECT_EQ(validateMessage(s), c.expected);
    }
}

TEST(StrokeRulesTest, BoundaryValuesPass) {
    // Counterpart of the table above: the outermost values still accepted. Negative zero compares
    // equal to 0, so it passes where 0 is allowed (colour, flow, pressure) and fails for size,
    // which must be above 0; the smallest denormal is therefore the least size that passes.
    const std::function<void(Stroke&)> fine[] = {
        [](Stroke& s) { s.colour = -1.0f; },
        [](Stroke& s) { s.colour = 0.0f; },
        [](Stroke& s) { s.colour = -0.0f; },
        [](Stroke& s) { s.colour = 1.0f; },
        [](Stroke& s) { s.hardness = 0.0f; },
        [](Stroke& s) { s.flow = -0.0f; },
        [](Stroke& s) { s.opacity = 0.0f; },
        [](Stroke& s) { s.size = std::numeric_limits<float>::denorm_min(); },
        [](Stroke& s) { s.pressureTarget = PressureTarget::Flow; },
        [](Stroke& s) { s.mode = PaintMode::Invert; },
        [](Stroke& s) {
            // Close to the largest finite float: coordinates have to be finite, with no tighter
            // limit.
            s.points.pushBack({-3e38f, 3e38f, -0.0f});
        },
        [](Stroke& s) {
            s.points.pushBack({0, 0, 1.0f});
        },
        [](Stroke& s) {
            // Extreme timing values are valid in themselves, so code that adds start and length
            // must cope with the overflow.
            s.timeScale = UINT32_MAX;
            s.length = UINT32_MAX;
            s.start = INT64_MIN;
        },
    };
    for (const auto& f : fine) {
        Stroke s;
        f(s);
        EXPECT_EQ(validateMessage(s), "");
    }
}

TEST(StrokeRulesTest, TheFirstFailingCheckIsReported) {
    // Spoil everything, then mend one check at a time from the top: each
    // step reports the next check in order.
    Stroke s;
    s.mode = static_cast<PaintMode>(2);
    // One point that fails both point checks, NaN in x and pressure 5, supplies the last two
    // messages in the list.
    s.points.pushBack({kNaN, 0, 5});
    s.mode = static_cast<PaintMode>(7);
    s.colour = 2.0f;
    s.pressureTarget = static_cast<PressureTarget>(9);
    s.lifetime = static_cast<StrokeLifetime>(5);
    s.timeScale = 0;
    s.size = 0;
    s.hardness = 2;
    // The brush message appears twice because size and hardness are both broken and share it;
    // mending size alone leaves it in place.
    const char* order[] = {
        "Unknown paint mode",      "Invalid stroke value",          "Unknown pressure target",
        "Unknown stroke duration", "Invalid stroke frame interval", "Invalid brush settings",
        "Invalid brush settings",  "Invert cannot have points",     "Non-finite stroke point",
        "Invalid stroke pressure"};
    // Entry i removes the cause of message i, so both arrays must keep the same length and order.
    // The first repair picks Invert on purpose: it satisfies the mode check but conflicts with the
    // point, which surfaces at step 7 once the brush is mended. Switching to Restore then lets the
    // point itself be examined.
    const std::function<void()> mend[] = {
        [&] { s.mode = PaintMode::Invert; },
        [&] { s.colour = 0.5f; },
        [&] { s.pressureTarget = PressureTarget::Opacity; },
        [&] { s.lifetime = StrokeLifetime::Range; },
        [&] { s.timeScale = 24; },
        [&] { s.size = 3; },
        [&] { s.hardness = 0.5f; },
        [&] { s.mode = PaintMode::Restore; },
        [&] { s.points.mutableAt(0).x = 1; },
        [&] { s.points.mutableAt(0).pressure = 1; },
    };
    for (std::size_t i = 0; i < std::size(order); ++i) {
        EXPECT_EQ(validateMessage(s), order[i]) << "step " << i;
        mend[i]();
    }
    EXPECT_EQ(validateMessage(s), "");
}

TEST(StrokeRulesTest, PositionIsCheckedBeforePressureAndPointsInOrder) {
    // Point 1 has pressure 2 and point 2 an infinite x. The pressure message wins, so each point
    // is checked completely before the next, rather than all positions first.
    Stroke s = withPoints({{0, 0, 1}, {0, 0, 2}, {kInf, 0, 1}});
    EXPECT_EQ(validateMessage(s), "Invalid stroke pressure");
    Stroke t = withPoints({{0, 0, 1}, {kNaN, 0, 2}});
    EXPECT_EQ(validateMessage(t), "Non-finite stroke point");
    // A bad point far into a long stroke is still found.
    Stroke u;
    u.points.resize(5000);
    u.points.mutableAt(4321).pressure = -1;
    EXPECT_EQ(validateMessage(u), "Invalid stroke pressure");
    // The same broken stroke passes when checkPoints is false, as its points are then not
    // examined.
    EXPECT_EQ(validateMessage(u, false), "");
}

TEST(StrokeRulesTest, PointChecksAskTheAbortCheckEvery1024Points) {
    Stroke s;
    s.points.resize(2048);
    int asked = 0;
    // The comma expression counts the call and returns false, meaning carry on. With 2048 points
    // the check is asked before points 0 and 1024; one more point adds a third call, before point
    // 2048.
    s.validate([&] { return ++asked, false; }, true);
    EXPECT_EQ(asked, 2);
    s.points.resize(2049);
    asked = 0;
    s.validate([&] { return ++asked, false; }, true);
    EXPECT_EQ(asked, 3);
    asked = 0;
    s.validate([&] { return ++asked, false; }, false);
    EXPECT_EQ(asked, 0);
    // Asked before point 1024 is looked at: a bad point there is not reported.
    s.points.mutableAt(1024).x = kNaN;
    asked = 0;
    // The second call answers true just before the NaN at index 1024 would be read, so the abort
    // wins over the validation error.
    EXPECT_THROW(s.validate([&] { return ++asked == 2; }, true), RenderAborted);
    EXPECT_EQ(validateMessage(s), "Non-finite stroke point");
}

TEST(StrokeRulesTest, TargetLevel) {
    struct Case {
        PaintMode mode;
        float colour;
        float level;
    };
    // Colour -1 lets the mode choose the level: 0 for Erase, 1 for Restore. A colour from 0 to 1
    // overrides that, so Restore with colour 0 paints toward 0. Invert gives 0 whatever valid
    // colour is set.
    const Case cases[] = {
        {PaintMode::Erase, -1.0f, 0.0f},  {PaintMode::Restore, -1.0f, 1.0f},
        {PaintMode::Erase, 0.25f, 0.25f}, {PaintMode::Restore, 0.0f, 0.0f},
        {PaintMode::Invert, 0.75f, 0.0f}, {PaintMode::Invert, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Stroke s;
        s.mode = c.mode;
        s.colour = c.colour;
        EXPECT_EQ(s.targetLevel(), c.level);
    }
    Stroke bad;
    bad.mode = static_cast<PaintMode>(3);
    EXPECT_THROW(bad.targetLevel(), std::invalid_argument);
    bad.mode = PaintMode::Invert;
    // A NaN colour throws even for Invert, whose result does not otherwise depend on the colour.
    bad.colour = kNaN;
    EXPECT_THROW(bad.targetLevel(), std::invalid_argument);
}

TEST(StrokeRulesTest, NormalizeTimeFloorsAndCarries) {
    struct Case {
        std::int64_t value;
        std::uint32_t scale;
        // Added to the value in units of 1/scale before dividing: -1 with offset 6 over 5 is 5/5,
        // so whole 1 and remainder 0.
        std::uint32_t offset;
        std::int64_t whole;
        std::int64_t remainder;
        bool overflow;
    };
    // Division rounds toward minus infinity, keeping the remainder in [0, scale). C++ would give
    // -7/3 as -2 remainder -1; the expected result is -3 remainder 2. Overflow concerns the whole
    // part, not the sum: INT64_MAX plus UINT32_MAX does not fit 64 signed bits, yet after division
    // by UINT32_MAX the result does. When the whole part itself would be 2^63, it stays at
    // INT64_MAX with the flag set.
    const Case cases[] = {
        {7, 3, 0, 2, 1, false},
        {-7, 3, 0, -3, 2, false},
        {-6, 3, 0, -2, 0, false},  // exact multiple: no adjustment
        {-3, 1, 0, -3, 0, false},
        {0, 5, 0, 0, 0, false},
        {-1, 5, 6, 1, 0, false},
        {INT64_MIN, 1, 0, INT64_MIN, 0, false},
        {INT64_MIN, 2, 1, INT64_MIN / 2, 1, false},
        {INT64_MAX, 1, 1, INT64_MAX, 0, true},
        {INT64_MAX, 1, 0, INT64_MAX, 0, false},
        {INT64_MAX, UINT32_MAX, UINT32_MAX, INT64_MAX / UINT32_MAX + 1, INT64_MAX % UINT32_MAX,
         false},
    };
    for (const Case& c : cases) {
        const NormalizedTime t = normalizeTime(c.value, c.scale, c.offset);
        EXPECT_EQ(t.whole, c.whole) << c.value << "/" << c.scale;
        EXPECT_EQ(t.remainder, c.remainder) << c.value << "/" << c.scale;
        EXPECT_EQ(t.scale, c.scale);
        EXPECT_EQ(t.overflow, c.overflow) << c.value << "/" << c.scale;
    }
}

TEST(StrokeRulesTest, NormalizedTimeOrder) {
    // Equal times in different scales must be unordered both ways: with equal whole parts, 1*6
    // against 2*3 gives 6 on each side.
    const NormalizedTime a = normalizeTime(1, 3, 0);  // 1/3
    const NormalizedTime b = normalizeTime(2, 6, 0);  // 1/3
    const NormalizedTime c = normalizeTime(1, 2, 0);  // 1/2
    // The true value, 2^63, cannot be stored. It still has to sort after ordinary times and not
    // before itself.
    const NormalizedTime big = normalizeTime(INT64_MAX, 1, 1);
    EXPECT_FALSE(a.less(b));
    EXPECT_FALSE(b.less(a));
    EXPECT_TRUE(a.less(c));
    EXPECT_FALSE(c.less(a));
    EXPECT_TRUE(c.less(big));
    EXPECT_FALSE(big.less(c));
    EXPECT_FALSE(big.less(big));

    // Remainders and scales near 2^32: the cross products exceed the signed
    // 64-bit range and must be compared as unsigned.
    const NormalizedTime justBelowOne =
        normalizeTime(4294967294, 4294967295u, 0);                           // 1 - 1/(2^32-1)
    // With n = 4294967294 this is (n-1)/n and the one above is n/(n+1). The cross products are
    // n*n-1 and n*n, one apart and near 2^64, so rounding through double would lose the
    // difference.
    const NormalizedTime lower = normalizeTime(4294967293, 4294967294u, 0);  // 1 - 1/(2^32-2)
    EXPECT_TRUE(lower.less(justBelowOne));
    EXPECT_FALSE(justBelowOne.less(lower));
    const NormalizedTime same = normalizeTime(-1, 4294967295u, 4294967295u);  // also 1 - 1/(2^32-1)
    EXPECT_EQ(same.whole, 0);
    EXPECT_EQ(same.remainder, 4294967294);
    EXPECT_FALSE(same.less(justBelowOne));
    EXPECT_FALSE(justBelowOne.less(same));
    Stroke range;
    range.lifetime = StrokeLifetime::Range;
    // The range starts at the time called lower and ends one unit later, at exactly 1. The time
    // just below 1 lies inside, and the start itself counts as visible.
    range.start = 4294967293;
    range.timeScale = 4294967294u;
    range.length = 1;
    EXPECT_TRUE(range.isVisibleAt(4294967294, 4294967295u));
    EXPECT_FALSE(range.isVisibleAt(4294967292, 4294967293u));  // 1 - 1/(2^32-3): earlier
    EXPECT_TRUE(range.isVisibleAt(4294967293, 4294967294u));
}

TEST(StrokeRulesTest, VisibilityIsExact) {
    struct Case {
        StrokeLifetime lifetime;
        std::int64_t start;
        std::uint32_t timeScale;
        std::uint32_t length;
        std::int64_t t;
        std::uint32_t scale;
        bool visible;
    };
    // Visibility is the half-open span from start/timeScale to (start+length)/timeScale. A stroke
    // at 10/24 with length 1 shows at 21/48, which is 10.5/24, but not at 22/48, which is 11/24.
    // The INT64_MAX rows have an end that does not fit 64 bits; the stroke must still show at its
    // start.
    const Case cases[] = {
        {StrokeLifetime::Single, 10, 24, 1, 10, 24, true},
        {StrokeLifetime::Single, 10, 24, 1, 20, 48, true},
        {StrokeLifetime::Single, 10, 24, 1, 21, 48, true},
        {StrokeLifetime::Single, 10, 24, 1, 11, 24, false},
        {StrokeLifetime::Single, 10, 24, 1, 19, 48, false},
        {StrokeLifetime::Single, 10, 24, 1, 22, 48, false},
        {StrokeLifetime::Range, -5, 10, 10, -5, 10, true},
        {StrokeLifetime::Range, -5, 10, 10, -1, 2, true},
        {StrokeLifetime::Range, -5, 10, 10, 5, 10, false},
        {StrokeLifetime::Range, -5, 10, 10, -6, 10, false},
        {StrokeLifetime::Range, -3, 1, 1, -3, 1, true},
        {StrokeLifetime::Range, -3, 1, 1, -2, 1, false},
        {StrokeLifetime::Range, -3, 1, 1, -5, 2, true},
        {StrokeLifetime::Range, -3, 1, 1, -7, 2, false},
        {StrokeLifetime::Range, -7, 3, 2, -7, 3, true},  // [-7/3, -5/3)
        {StrokeLifetime::Range, -7, 3, 2, -5, 3, false},
        {StrokeLifetime::Range, -7, 3, 2, -2, 1, true},
        {StrokeLifetime::Single, INT64_MAX, 1, 1, INT64_MAX, 1, true},
        {StrokeLifetime::Single, INT64_MAX, 1, 1, INT64_MAX - 1, 1, false},
        {StrokeLifetime::Range, INT64_MIN, 1, UINT32_MAX, INT64_MIN, 1, true},
        {StrokeLifetime::Range, 0, UINT32_MAX, UINT32_MAX, 1, 1, false},
        {StrokeLifetime::Range, 0, UINT32_MAX, UINT32_MAX, UINT32_MAX - 1, UINT32_MAX, true},
    };
    for (const Case& c : cases) {
        Stroke s;
        s.lifetime = c.lifetime;
        s.start = c.start;
        s.timeScale = c.timeScale;
        s.length = c.length;
        EXPECT_EQ(s.isVisibleAt(c.t, c.scale), c.visible)
            << "start " << c.start << "/" << c.timeScale << " len " << c.length << " at " << c.t
            << "/" << c.scale;
    }
}

TEST(StrokeRulesTest, VisibilityChecksComeBeforeEnabledAndConstant) {
    Stroke s;
    // A default stroke is visible at an arbitrary time.
    EXPECT_TRUE(s.isVisibleAt(123, 7));
    s.enabled = false;
    EXPECT_FALSE(s.isVisibleAt(123, 7));
    // The stroke is still disabled here, yet the call must throw instead of returning false: bad
    // timing is reported before enabled is consulted.
    s.timeScale = 0;
    // The inner handler checks the text and rethrows, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        {
            try {
                s.isVisibleAt(0, 1);
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Invalid stroke frame interval");
                throw;
            }
        },
        std::invalid_argument);
    Stroke c;
    try {
        // The queried scale is checked even for a default stroke, whose visibility does not depend
        // on time. ADD_FAILURE catches a call that returns normally.
        c.isVisibleAt(0, 0);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid visibility time scale");
    }
    // Both the lifetime and the queried scale are now wrong; the lifetime is reported first.
    c.lifetime = static_cast<StrokeLifetime>(3);
    c.enabled = false;
    try {
        c.isVisibleAt(0, 0);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unknown stroke duration");
    }
}

TEST(StrokeRulesTest, SameSettingsComparesWhatPaints) {
    Stroke a = withPoints({{1, 1, 1}});
    Stroke b;
    b.id = 99;
    EXPECT_TRUE(a.sameSettings(b));  // points and id are not compared
    b.colour = 0.0f;                 // Erase by mode paints toward 0 as well
    EXPECT_TRUE(a.sameSettings(b));
    b.colour = 0.5f;
    EXPECT_FALSE(a.sameSettings(b));

    // Each entry moves one setting away from its default. Should a default change to the value
    // used here, that entry would no longer differ and its expectation would fail.
    const std::function<void(Stroke&)> differences[] = {
        [](Stroke& s) { s.mode = PaintMode::Restore; },
        [](Stroke& s) { s.size = 41; },
        [](Stroke& s) { s.hardness = 0.5f; },
        [](Stroke& s) { s.opacity = 0.5f; },
        [](Stroke& s) { s.flow = 0.5f; },
        [](Stroke& s) { s.pixelAspect = 2; },
        [](Stroke& s) { s.lifetime = StrokeLifetime::Single; },
        [](Stroke& s) { s.start = 1; },
        [](Stroke& s) { s.timeScale = 2; },
        [](Stroke& s) { s.length = 2; },
        [](Stroke& s) { s.enabled = false; },
        [](Stroke& s) { s.pressureTarget = PressureTarget::Flow; },
    };
    for (const auto& d : differences) {
        Stroke c;
        d(c);
        EXPECT_FALSE(Stroke{}.sameSettings(c));
    }
    // NaN is unequal to itself, so a stroke with a NaN size does not even match itself.
    Stroke nan;
    nan.size = kNaN;
    EXPECT_FALSE(nan.sameSettings(nan));
    // Differing modes answer before an invalid colour would throw.
    Stroke badColour;
    badColour.mode = PaintMode::Restore;
    badColour.colour = 7.0f;
    EXPECT_FALSE(Stroke{}.sameSettings(badColour));
    // With equal modes the comparison goes on to the target levels, and colour 7 throws there.
    Stroke badColour2 = badColour;
    EXPECT_THROW(badColour.sameSettings(badColour2), std::invalid_argument);
}

TEST(StrokeRulesTest, EqualsWithPoints) {
    Stroke a = withPoints({{1, 2, 0.5f}, {3, 4, 1}});
    Stroke b = a;
    b.id = 5;
    b.points.mutablePoints(false);  // private copy with equal points
    // Without separate storage the next expectation would pass through the shared-storage shortcut
    // and never compare points.
    ASSERT_NE(a.points.storage(), b.points.storage());
    EXPECT_TRUE(a.equalsWithPoints(b, {}));
    b.points.mutableAt(1).pressure = 0.75f;
    EXPECT_FALSE(a.equalsWithPoints(b, {}));
    // The one point matches the first of a's two, so the difference in length has to be noticed.
    EXPECT_FALSE(a.equalsWithPoints(withPoints({{1, 2, 0.5f}}), {}));

    Stroke n = withPoints({{kNaN, 0, 1}});
    Stroke sameStorage = n;
    int asked = 0;
    // This check would abort on its first call, so a true result also shows that it was not
    // called.
    EXPECT_TRUE(n.equalsWithPoints(sameStorage, [&] { return ++asked, true; }));
    EXPECT_EQ(asked, 0);  // shared storage: no point is looked at
    Stroke separate = n;
    separate.points.mutablePoints(false);
    // Once the storage is separate the NaN coordinate is compared by value and makes the strokes
    // unequal, unlike the shared case above.
    EXPECT_FALSE(n.equalsWithPoints(separate, {}));
    // The abort check is asked before the first point can settle the answer, so the call throws
    // instead of returning false.
    EXPECT_THROW(n.equalsWithPoints(separate, [] { return true; }), RenderAborted);
}

TEST(StrokeRulesTest, HasConstantSpacing) {
    // Pressure that drives hardness leaves the spacing constant even at 0.5. With the default
    // target a single pressure other than 1 is enough to lose it, NaN included, while a stroke
    // without points counts as constant.
    Stroke hardness = withPoints({{0, 0, 0.5f}});
    hardness.pressureTarget = PressureTarget::Hardness;
    EXPECT_TRUE(hardness.hasConstantSpacing());
    EXPECT_FALSE(withPoints({{0, 0, 1}, {0, 0, 0.99f}}).hasConstantSpacing());
    EXPECT_FALSE(withPoints({{0, 0, kNaN}}).hasConstantSpacing());
    EXPECT_TRUE(withPoints({{0, 0, 1}, {5, 5, 1}}).hasConstantSpacing());
    EXPECT_TRUE(Stroke{}.hasConstantSpacing());
}

}  // namespace
}  // namespace brenvallis
