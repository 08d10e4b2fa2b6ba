// Mouse buttons, message time and the pointer history over a simulated
// system: which keys are read in which order, and how the history is cut,
// sign-extended and ordered.
#include "platform/pointer_state.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "platform/simulated_system.h"

namespace brenvallis::platform {
namespace {

constexpr int L = kVirtualKeyLeftButton;
constexpr int M = kVirtualKeyMiddleButton;
constexpr int R = kVirtualKeyRightButton;

// The keys asked for since the count was last zero, in order; only the first keyReadCount entries
// are meaningful.
std::vector<int> reads(const SimulatedSystem& s) {
    return {s.keyReads.begin(), s.keyReads.begin() + static_cast<long>(s.keyReadCount)};
}

// The left-only test goes on to the middle key only if left is down, and to the right key only if
// middle is up. With left and middle held it reads L, M and stops; with left and right held it
// needs all three reads to say no. The other test stops at M when the middle button is down.
TEST(PointerStateTest, ButtonTestsReadLeftMiddleRightAndStopOnceDecided) {
    struct Case {
        std::vector<int> held;
        bool leftOnly;
        std::vector<int> leftOnlyReads;
        bool middleOrRight;
        std::vector<int> middleOrRightReads;
    };
    const Case cases[] = {
        {{}, false, {L}, false, {M, R}},          {{L}, true, {L, M, R}, false, {M, R}},
        {{L, R}, false, {L, M, R}, true, {M, R}}, {{L, M}, false, {L, M}, true, {M}},
        {{R}, false, {L}, true, {M, R}},          {{M}, false, {L}, true, {M}},
        {{L, M, R}, false, {L, M}, true, {M}},
    };
    for (const Case& c : cases) {
        SimulatedSystem s;
        for (int key : c.held) {
            s.pressKey(key);
        }
        EXPECT_EQ(isLeftButtonOnlyDown(s), c.leftOnly) << testing::PrintToString(c.held);
        EXPECT_EQ(reads(s), c.leftOnlyReads) << testing::PrintToString(c.held);
        // Starts the record afresh, so the next list holds only the second function's reads.
        s.keyReadCount = 0;
        EXPECT_EQ(isMiddleOrRightButtonDown(s), c.middleOrRight) << testing::PrintToString(c.held);
        EXPECT_EQ(reads(s), c.middleOrRightReads) << testing::PrintToString(c.held);
    }
}

// Down means the sign bit of the 16-bit state. 0x7FFF has every other bit set and still counts as
// up, while -128 is 0xFF80 and counts as down.
TEST(PointerStateTest, OnlyTheHighBitOfTheKeyStateMeansDown) {
    const struct {
        std::int16_t state;
        bool down;
    } cases[] = {{0, false}, {1, false}, {0x7FFF, false}, {-128, true}, {-127, true}, {-1, true}};
    for (const auto& c : cases) {
        SimulatedSystem s;
        s.keys[L] = c.state;
        EXPECT_EQ(isLeftButtonOnlyDown(s), c.down) << c.state;
    }
}

// Zero stands for a missing time; any other value, even the largest, passes through unchanged.
TEST(PointerStateTest, AnEventTimeOfZeroTakesTheMessageTime) {
    SimulatedSystem s;
    s.messageTimeValue = 777;
    EXPECT_EQ(messageTimeOr(0, s), 777u);
    EXPECT_EQ(messageTimeOr(5, s), 5u);
    EXPECT_EQ(messageTimeOr(0xFFFFFFFFu, s), 0xFFFFFFFFu);
}

// The low 16 bits are what the system is asked about: -5 becomes 65531 and 70000 becomes 4464. The
// one recorded point does not matter here, as only the query is checked.
TEST(PointerStateTest, TheQueryIsTheAskedPointCutToSixteenBits) {
    SimulatedSystem s;
    s.movePoints = {{0, 0, 9, 0}};
    collectMouseHistory(-5, 70000, 1234, s);
    EXPECT_EQ(s.lastMoveQuery.x, 65531);
    EXPECT_EQ(s.lastMoveQuery.y, 70000 & 0xFFFF);
    EXPECT_EQ(s.lastMoveQuery.time, 1234u);
    EXPECT_EQ(s.lastMoveQuery.extraInfo, 0u);
    EXPECT_EQ(s.lastMoveCapacity, 64);
}

TEST(PointerStateTest, HistoryComesOldestFirstAndEndsAtTheAskedPoint) {
    SimulatedSystem s;
    // Newest first, as the system returns them; left of and above the
    // primary monitor in display points.
    s.movePoints = {{65531, 20, 100, 7}, {65535, 65535, 90, 0}, {32767, 32768, 80, 0}};
    // Coordinates come back as unsigned 16-bit values and are sign-extended: 65531 is -5, 65535 is
    // -1 and 32768 is -32768, while 32767 stays positive. The newest point matches the asked one
    // despite its extra info of 7.
    const MouseHistory h = collectMouseHistory(-5, 20, 100, s);
    ASSERT_EQ(h.count, 3u);
    const MouseHistoryPoint expected[] = {{32767, -32768, 80}, {-1, -1, 90}, {-5, 20, 100}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(h.points[i].x, expected[i].x) << i;
        EXPECT_EQ(h.points[i].y, expected[i].y) << i;
        EXPECT_EQ(h.points[i].time, expected[i].time) << i;
    }
    // Slots past the count stay zero.
    EXPECT_EQ(h.points[3].x, 0);
    EXPECT_EQ(h.points[3].time, 0u);
}

// The newest point must equal the asked x, y and time exactly, or the whole history is dropped.
// The last case asks for 65546, which is cut to 10 for the query and finds the point, yet 10 is
// not the full value asked for, so the history is empty.
TEST(PointerStateTest, HistoryThatDoesNotEndExactlyAtTheAskedPointIsEmpty) {
    const struct {
        const char* what;
        std::int32_t x, y;
        std::uint32_t time;
    } cases[] = {
        {"x one off", 11, 20, 100},
        {"y one off", 10, 21, 100},
        {"time one later", 10, 20, 101},
        {"time one earlier", 10, 20, 99},
        {"x beyond 16 bits", 10 + 65536, 20, 100},
    };
    for (const auto& c : cases) {
        SimulatedSystem s;
        s.movePoints = {{10, 20, 100, 0}, {9, 19, 90, 0}};
        EXPECT_EQ(collectMouseHistory(c.x, c.y, c.time, s).count, 0u) << c.what;
    }
}

// -1 is a failed query and 65 is more than the 64 points there is room for; the latter is rejected
// outright, not cut to 64.
TEST(PointerStateTest, HistoryCountsOutsideOneToSixtyFourAreEmpty) {
    const struct {
        int result;
        std::uint64_t count;
    } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {64, 64}, {65, 0}};
    for (const auto& c : cases) {
        SimulatedSystem s;
        for (int i = 0; i < 64; ++i) {
            // Newest first, one pixel and 10 ms apart: point 0 is the asked 300 at 5000 and point
            // 63 is 237 at 4370. Reversed, 237 comes first and 300 last.
            s.movePoints.push_back({300 - i, 40, static_cast<std::uint32_t>(5000 - 10 * i), 0});
        }
        // The reported result is set apart from the 64 points present, so each count can be tried
        // on the same data.
        s.movePointsResult = c.result;
        const MouseHistory h = collectMouseHistory(300, 40, 5000, s);
        EXPECT_EQ(h.count, c.count) << c.result;
        if (h.count == 64) {
            EXPECT_EQ(h.points[0].x, 300 - 63);
            EXPECT_EQ(h.points[63].x, 300);
            EXPECT_EQ(h.points[63].time, 5000u);
        }
    }
}

TEST(PointerStateTest, TheInstalledSystemAnswersUntilItIsRestored) {
    SimulatedSystem s;
    s.pressKey(L);
    System& before = currentSystem();
    {
        ScopedSystem scoped(s);
        EXPECT_EQ(&currentSystem(), &s);
        // Called without a system, the function asks the installed one, where the left button is
        // held.
        EXPECT_TRUE(isLeftButtonOnlyDown());
    }
    EXPECT_EQ(&currentSystem(), &before);
    // Outside the scope the native system is current, so a test that leaves its own installed
    // would fail here.
    EXPECT_EQ(&currentSystem(), &nativeSystem());
}

}  // namespace
}  // namespace brenvallis::platform
