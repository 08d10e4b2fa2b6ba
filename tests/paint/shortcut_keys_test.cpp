// The '[', ']' and 'O' keys: the factors of each modifier, the limits, the
// overlay switch, and the repeat table that makes one key press count once
// however often the host delivers it.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "paint/shortcut_keys.h"
#include "paint_test_support.h"

namespace brenvallis::paint_testing {
namespace {

// The cast through unsigned char matters where char is signed: a character above 0x7F would
// otherwise be sign-extended and overwrite the flag bits that it is combined with.
A_long character(char c) {
    return static_cast<A_long>(PF_KEYCODE_FLAG_Printable | static_cast<unsigned char>(c));
}

// Key times no other test of the process uses: the repeat table is the
// process's.
std::uint32_t freshKeyTime() {
    // Steps of 1000 leave room between two calls, so a test may also use times shortly after its
    // own, such as t + 40 or m + 1, without meeting the next test's key. The first value handed
    // out is 0x40000000 + 1000.
    static std::uint32_t next = 0x40000000u;
    return next += 1000;
}

TEST(ShortcutKeyValueTest, FactorsAndLimits) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char key;
        std::uint32_t modifierClass;
        double value, next;
    };
    // Growing multiplies and shrinking divides by the same factor, so '[' undoes ']': 100 * 1.1 =
    // 110 and 110 / 1.1 = 100, where a factor of 0.9 would give 99. Results are then held between
    // 1 and 8192: 8000 * 1.1 = 8800 becomes 8192, and 1.5 / 2 = 0.75 becomes 1.
    const Case cases[] = {
        {']', 0, 100, 110},
        {']', 0x200, 100, 200},
        {']', 0x100, 100, 101},
        {'[', 0, 110, 100},
        {'[', 0x200, 100, 50},
        {'[', 0x100, 101, 100},
        {'[', 0, 1, 1},
        {'[', 0x200, 1.5, 1},
        {']', 0, 8000, 8192},
        {']', 0x200, 8192, 8192},
        {'O', 0, 0, 1},
        {'O', 0, 1, 0},
        // A size that is not a number steps from the lowest.
        {']', 0, kNaN, 1.1},
        {'[', 0, kNaN, 1},
    };
    for (const Case& c : cases) {
        // 1.1 and 1.01 have no exact binary form, so the comparison has to allow a few units in
        // the last place.
        EXPECT_DOUBLE_EQ(shortcutKeyValue(c.key, c.modifierClass, c.value), c.next)
            << c.key << " " << c.modifierClass << " on " << c.value;
    }
}

// Builds a press that differs from its neighbours only in times and value; modifierClass keeps its
// default unless a test sets it.
ShortcutKeyPress keyPress(std::uint32_t eventTime, std::uint32_t messageTime, double value,
                          std::int64_t timeNs) {
    ShortcutKeyPress p;
    p.effect = 7;
    p.eventTime = eventTime;
    p.messageTime = messageTime;
    p.character = ']';
    p.paramIndex = 3;
    p.value = value;
    p.timeNs = timeNs;
    return p;
}

TEST(ShortcutRepeatFilterTest, OnePressCountsOnceHoweverOftenItArrives) {
    ShortcutRepeatFilter filter;
    int changes = 0;
    // The counter shows whether the filter ran the change at all. A repeat must not only return
    // empty, it must also leave this function uncalled.
    const auto grow = [&](double v) {
        ++changes;
        return v * 2;
    };
    constexpr std::int64_t ms = 1'000'000;
    struct Step {
        const char* name;
        ShortcutKeyPress press;
        bool taken;
    };
    // Both presses carry event time 5000 and message time 900, so when withShift follows
    // otherEffect only the effect and the modifier tell them apart.
    ShortcutKeyPress otherEffect = keyPress(5000, 900, 1200, 300 * ms);
    otherEffect.effect = 8;
    ShortcutKeyPress withShift = keyPress(5000, 900, 1200, 300 * ms);
    withShift.modifierClass = 0x200;
    // The rows share one filter, so their order matters. The press at 140 ms turns 200 into 400;
    // the untimed copies at 150 and 170 ms carry one of those two values and are dropped. At 171
    // ms the value 300 matches neither, so it counts and becomes 600. At 204 ms the value 600
    // would match, but 33 ms have passed.
    const Step steps[] = {
        {"a press", keyPress(1000, 500, 100, 100 * ms), true},
        {"the same press again", keyPress(1000, 500, 200, 101 * ms), false},
        {"the same event time, another message", keyPress(1000, 520, 200, 110 * ms), false},
        {"a press 40 ms later", keyPress(1040, 540, 200, 140 * ms), true},
        {"no time, same message, within 32 ms, the new value", keyPress(0, 540, 400, 150 * ms),
         false},
        {"no time, same message, within 32 ms, the old value", keyPress(0, 540, 200, 170 * ms),
         false},
        {"no time, same message, within 32 ms, another value", keyPress(0, 540, 300, 171 * ms),
         true},
        {"no time, same message, 33 ms on", keyPress(0, 540, 600, 204 * ms), true},
        {"another effect", otherEffect, true},
        {"another modifier", withShift, true},
    };
    int expected = 0;
    for (const Step& s : steps) {
        const std::optional<double> r = filter.takeOnce(s.press, grow);
        EXPECT_EQ(r.has_value(), s.taken) << s.name;
        expected += s.taken ? 1 : 0;
        EXPECT_EQ(changes, expected) << s.name;
    }
}

TEST(ShortcutRepeatFilterTest, ARepeatWithItsOwnTimeIsRecordedUnderThatTimeToo) {
    ShortcutRepeatFilter filter;
    const auto same = [](double v) { return v; };
    ASSERT_TRUE(filter.takeOnce(keyPress(1000, 500, 100, 0), same));
    // The host's second copy of the press: same message, its own time.
    EXPECT_FALSE(filter.takeOnce(keyPress(1003, 500, 100, 1'000'000), same));
    // A third copy with that time only is still the same press.
    EXPECT_FALSE(filter.takeOnce(keyPress(1003, 777, 100, 90'000'000), same));
    // The rejected copy still got a row of its own, with the next sequence number and the first
    // press's old value. That row is what lets the third copy match by event time, although its
    // message differs and 90 ms have passed.
    const auto rows = filter.rows();
    EXPECT_EQ(rows[0].eventTime, 1000u);
    EXPECT_EQ(rows[1].eventTime, 1003u);
    EXPECT_EQ(rows[1].sequence, 2u);
    EXPECT_EQ(rows[1].oldValue, 100.0);
}

TEST(ShortcutRepeatFilterTest, SixtyFourRowsOverwrittenOldestFirst) {
    ShortcutRepeatFilter filter;
    const auto same = [](double v) { return v; };
    // Message time 0 keeps these presses apart. With a shared nonzero message they would be taken
    // for copies of each other, as 1003 is in the test above; here only the event times 1000 to
    // 1063 count.
    for (std::uint32_t k = 0; k < 64; ++k) {
        ASSERT_TRUE(filter.takeOnce(keyPress(1000 + k, 0, 1, 0), same));
    }
    // Finding a repeat does not make its row younger: the row of 1000 is still the first to be
    // overwritten by the next new press.
    EXPECT_FALSE(filter.takeOnce(keyPress(1000, 0, 1, 0), same)) << "still held";
    ASSERT_TRUE(filter.takeOnce(keyPress(2000, 0, 1, 0), same));  // takes the row of 1000
    EXPECT_TRUE(filter.takeOnce(keyPress(1000, 0, 1, 0), same)) << "forgotten";
    EXPECT_FALSE(filter.takeOnce(keyPress(1063, 0, 1, 0), same));
    const auto rows = filter.rows();
    EXPECT_EQ(rows[0].eventTime, 2000u);
    EXPECT_EQ(rows[1].eventTime, 1000u) << "the row of 1001 was the oldest then";
}

class ShortcutKeysTest : public PaintTest {
  protected:
    void SetUp() override {
        PaintTest::SetUp();
        // From 100 the plain steps are easy to follow: 110, 121, 133.1.
        params[ae::kParamBrushSize].u.fs_d.value = 100.0;
    }
    double brushSize() { return params[ae::kParamBrushSize].u.fs_d.value; }
    // Each call uses a new time for both the message and the event, so two calls in a row are two
    // presses and not a repeat.
    EventOutcome key(char c, PF_Modifiers mods = PF_Mod_NONE) {
        const std::uint32_t t = freshKeyTime();
        input.setMessageTime(t);
        return events.keyDown(comp, character(c), mods, t);
    }
};

TEST_F(ShortcutKeysTest, BracketsScaleTheBrushByTheirModifiersFactor) {
    struct Case {
        char key;
        PF_Modifiers mods;
        double from, to;
    };
    // Ctrl wins over Shift when both are held, giving 101 and not 200, and Caps Lock is ignored.
    const Case cases[] = {
        {']', PF_Mod_NONE, 100, 110},
        {']', PF_Mod_SHIFT_KEY, 100, 200},
        {']', PF_Mod_CMD_CTRL_KEY, 100, 101},
        {']', PF_Mod_CMD_CTRL_KEY | PF_Mod_SHIFT_KEY, 100, 101},
        {'[', PF_Mod_NONE, 110, 100},
        {'[', PF_Mod_SHIFT_KEY, 100, 50},
        {'[', PF_Mod_CMD_CTRL_KEY, 101, 100},
        {']', PF_Mod_NONE, 8000, 8192},
        {']', PF_Mod_CAPS_LOCK_KEY, 100, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.key << " " << c.mods << " on " << c.from);
        params[ae::kParamBrushSize].u.fs_d.value = c.from;
        const EventOutcome o = key(c.key, c.mods);
        EXPECT_TRUE(o.handled());
        EXPECT_NE(o.outFlags & PF_OutFlag_REFRESH_UI, 0);
        EXPECT_EQ(o.changed, std::vector<PF_ParamIndex>{ae::kParamBrushSize});
        EXPECT_DOUBLE_EQ(brushSize(), c.to);
    }
    // At the limit nothing changes, and the host is told nothing changed.
    params[ae::kParamBrushSize].u.fs_d.value = 1.0;
    // 1 / 1.1 is about 0.91 and is raised to 1 again, so the key is consumed without a change.
    const EventOutcome o = key('[');
    EXPECT_TRUE(o.handled());
    EXPECT_EQ(o.outFlags & PF_OutFlag_REFRESH_UI, 0);
    EXPECT_TRUE(o.changed.empty());
    EXPECT_EQ(brushSize(), 1.0);
}

TEST_F(ShortcutKeysTest, OTogglesTheOverlay) {
    ASSERT_EQ(params[ae::kParamShowMaskOverlay].u.bd.value, 0);
    EventOutcome o = key('O');
    EXPECT_TRUE(o.handled());
    EXPECT_EQ(o.changed, std::vector<PF_ParamIndex>{ae::kParamShowMaskOverlay});
    EXPECT_EQ(params[ae::kParamShowMaskOverlay].u.bd.value, 1);
    // Shift makes no difference to 'O', while Ctrl leaves the key unhandled and the switch as it
    // was.
    o = key('O', PF_Mod_SHIFT_KEY);
    EXPECT_EQ(params[ae::kParamShowMaskOverlay].u.bd.value, 0);
    o = key('O', PF_Mod_CMD_CTRL_KEY);
    EXPECT_FALSE(o.handled());
    EXPECT_EQ(params[ae::kParamShowMaskOverlay].u.bd.value, 0);
}

TEST_F(ShortcutKeysTest, ARepeatedDeliveryOfOnePressChangesTheSizeOnce) {
    const std::uint32_t t = freshKeyTime();
    input.setMessageTime(t);
    EXPECT_EQ(events.keyDown(comp, character(']'), PF_Mod_NONE, t).changed.size(), 1u);
    // The size is already 110 when the copy arrives, so a second step would show as 121.
    const EventOutcome again = events.keyDown(comp, character(']'), PF_Mod_NONE, t);
    EXPECT_TRUE(again.handled());
    EXPECT_TRUE(again.changed.empty());
    EXPECT_EQ(again.outFlags & PF_OutFlag_REFRESH_UI, 0);
    EXPECT_DOUBLE_EQ(brushSize(), 110.0);
    // The next press, 40 ms on.
    clock.advance(40'000);
    input.setMessageTime(t + 40);
    events.keyDown(comp, character(']'), PF_Mod_NONE, t + 40);
    EXPECT_DOUBLE_EQ(brushSize(), 121.0);
}

TEST_F(ShortcutKeysTest, KeysWithoutATimeRepeatWithinTheirMessageFor32Ms) {
    // Without stamping, and with no time passed to keyDown, the event has no time to match by. The
    // message time, the elapsed time and the value decide instead.
    events.setStampMessageTimes(false);
    const std::uint32_t m = freshKeyTime();
    input.setMessageTime(m);
    events.keyDown(comp, character(']'));
    ASSERT_DOUBLE_EQ(brushSize(), 110.0);
    clock.advance(20'000);
    EXPECT_TRUE(events.keyDown(comp, character(']')).changed.empty());
    EXPECT_DOUBLE_EQ(brushSize(), 110.0);
    clock.advance(13'000);  // 33 ms after the press
    EXPECT_FALSE(events.keyDown(comp, character(']')).changed.empty());
    EXPECT_DOUBLE_EQ(brushSize(), 121.0);
    // Another message is another press.
    input.setMessageTime(m + 1);
    // The clock has not moved since the last press, so the new message time alone makes this one
    // count.
    events.keyDown(comp, character(']'));
    EXPECT_DOUBLE_EQ(brushSize(), 133.1);
}

}  // namespace
}  // namespace brenvallis::paint_testing
