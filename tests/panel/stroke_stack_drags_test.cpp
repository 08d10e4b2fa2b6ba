// The Stroke Stack's drags and typed frames through EffectMain: sweeps of
// the On column, reorders of the selected group with the auto-scroll on the
// host's fake clock, value scrubs with their modifiers and throttle, and
// typing, each checked on the decoded stack and the undo record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panel/stroke_stack_panel.h"
#include "panel_host.h"
#include "sdk/ae_flags.h"

namespace {

using namespace brenvallis;
using brenvallis::testing::EventOutcome;
using brenvallis::testing::kLifetimeX;
using brenvallis::testing::kOnX;
using brenvallis::testing::kSelectOnlyX;
using brenvallis::testing::kStrokeX;
using brenvallis::testing::PanelHost;
using Ids = std::vector<std::uint64_t>;

constexpr std::int32_t kHardnessX = 290;
constexpr std::int32_t kStartX = 400;
constexpr std::int32_t kEndX = 445;

A_long character(char c) {
    return static_cast<A_long>(PF_KeyCode_CHAR_FLAG | static_cast<A_u_long>(c));
}

std::vector<Stroke> strokes(std::size_t n) {
    std::vector<Stroke> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        s[i].id = i + 1;
        s[i].points.pushBack(Point{static_cast<float>(i), 1.0f, 1.0f});
    }
    return s;
}

// Frames of one time unit each on a 24 scale, so frame n is time n.
Stroke rangeOver(std::uint64_t id, std::int64_t first, std::int64_t last) {
    Stroke s;
    s.id = id;
    s.lifetime = StrokeLifetime::Range;
    s.start = first;
    s.length = static_cast<std::uint32_t>(last - first + 1);
    s.timeScale = 24;
    return s;
}

class StrokeStackDragsTest : public ::testing::Test {
  protected:
    StrokeStackDragsTest() {
        p.host.in->time_scale = 24;
        p.host.in->local_time_step = 1;
    }

    bool wroteStrokes(const EventOutcome& o) {
        return std::find(o.changed.begin(), o.changed.end(), ae::kParamMaskStrokes) !=
               o.changed.end();
    }
    std::vector<bool> enabledFlags() {
        std::vector<bool> on;
        for (const Stroke& s : p.mask()) {
            on.push_back(s.enabled);
        }
        return on;
    }
    std::pair<double, double> frames(std::size_t i) {
        const Stroke s = p.mask()[i];
        return {static_cast<double>(s.start), static_cast<double>(s.start + s.length - 1)};
    }

    PanelHost p;
};

TEST_F(StrokeStackDragsTest, ASweepSwitchesEveryRowItPassesOnceAndEscapeRestoresThemInOneWrite) {
    p.setMask(strokes(8));
    EventOutcome o = p.events.press(p.panel, PanelHost::rowPoint(2, kOnX));
    EXPECT_EQ(o.continueRefcon0, kVisibilityDragTag);
    EXPECT_TRUE(wroteStrokes(o));
    o = p.events.drag(p.panel, PanelHost::rowPoint(6, kOnX));  // jumps over 3..5 at once
    EXPECT_TRUE(wroteStrokes(o));
    o = p.events.drag(p.panel, PanelHost::rowPoint(3, kOnX));  // back: each stroke once
    EXPECT_FALSE(wroteStrokes(o));
    EXPECT_TRUE(o.handled());
    EXPECT_EQ(enabledFlags(),
              (std::vector<bool>{true, true, false, false, false, false, false, true}));
    EXPECT_EQ(p.lastInfoTitle(), "Brenvallis: disabling visited strokes");

    const std::size_t steps = p.params.undoSteps();
    o = p.events.keyDown(p.panel, PF_ControlCode_Escape);
    EXPECT_TRUE(wroteStrokes(o));
    EXPECT_EQ(p.params.undoSteps(), steps + 1);
    EXPECT_EQ(enabledFlags(), std::vector<bool>(8, true));
    o = p.events.drag(p.panel, PanelHost::rowPoint(7, kOnX));  // the host's drag ends now
    EXPECT_FALSE(o.sendDrag);
    EXPECT_FALSE(wroteStrokes(o));
    EXPECT_TRUE(enabledFlags()[7]);
}

TEST_F(StrokeStackDragsTest, ASweepFromADisabledStrokeEnablesAndRestartsWhereItComesBack) {
    std::vector<Stroke> s = strokes(8);
    for (Stroke& k : s) {
        k.enabled = false;
    }
    p.setMask(s);
    p.events.press(p.panel, PanelHost::rowPoint(1, kOnX));
    p.events.drag(p.panel, PanelHost::rowPoint(2, kOnX));
    p.events.drag(p.panel, PanelHost::rowPoint(3, kStrokeX));  // left the column
    p.events.drag(p.panel, PanelHost::rowPoint(5, kOnX));      // back in at row 5 only
    const EventOutcome o = p.events.release(p.panel, PanelHost::rowPoint(5, kOnX));
    EXPECT_FALSE(o.sendDrag);
    EXPECT_EQ(enabledFlags(),
              (std::vector<bool>{false, true, true, false, false, true, false, false}));
    EXPECT_FALSE(p.state()->visibilityDragActive);
}

TEST_F(StrokeStackDragsTest, AReorderGathersTheSelectionAtTheDropGapInOneWriteAtRelease) {
    p.setMask(strokes(8));
    p.tapRow(2, kSelectOnlyX);
    p.state()->selection = {3, 6};  // strokes 2 and 5
    EventOutcome o = p.events.press(p.panel, PanelHost::rowPoint(2, kStrokeX));
    EXPECT_EQ(o.continueRefcon0, kReorderDragTag);
    EXPECT_EQ(p.state()->selection.size(), 2u);  // pressing a selected stroke keeps the group
    const std::size_t steps = p.params.undoSteps();
    // Panel y 70 is gap 0 and 71 gap 1 (before stroke 1).
    o = p.events.drag(p.panel, PanelHost::at(kStrokeX, 70));
    EXPECT_EQ(p.state()->dropGap, 0);
    o = p.events.drag(p.panel, PanelHost::at(kStrokeX, 71));
    EXPECT_EQ(p.state()->dropGap, 1);
    EXPECT_EQ(p.state()->reorderTargetId, 2u);
    EXPECT_EQ(p.params.undoSteps(), steps);
    o = p.events.release(p.panel, PanelHost::at(kStrokeX, 71));
    EXPECT_TRUE(wroteStrokes(o));
    EXPECT_EQ(p.params.undoSteps(), steps + 1);
    EXPECT_EQ(p.maskIds(), (Ids{1, 3, 6, 2, 4, 5, 7, 8}));
    EXPECT_EQ(p.selectedStroke(), 2);  // the synced stroke (id 3) at its new place
    EXPECT_FALSE(p.state()->reorderActive);

    // Onto its own place: nothing moves and nothing is written.
    p.events.press(p.panel, PanelHost::rowPoint(1, kStrokeX));
    p.events.drag(p.panel, PanelHost::at(kStrokeX, 110));
    o = p.events.release(p.panel, PanelHost::at(kStrokeX, 72));
    EXPECT_FALSE(wroteStrokes(o));
    EXPECT_EQ(p.maskIds(), (Ids{1, 3, 6, 2, 4, 5, 7, 8}));
}

TEST_F(StrokeStackDragsTest, AReleaseWithinTwoPixelsOfThePressMovesNothing) {
    p.setMask(strokes(4));
    const PF_Point press = PanelHost::rowPoint(0, kStrokeX);
    p.events.press(p.panel, press);
    const EventOutcome o = p.events.release(p.panel, PF_Point{press.h, press.v + 2});
    EXPECT_FALSE(wroteStrokes(o));
    EXPECT_EQ(p.maskIds(), (Ids{1, 2, 3, 4}));
}

TEST_F(StrokeStackDragsTest, HeldBelowTheListTheReorderTurnsAPageAtOnceThenEvery300Ms) {
    p.setMask(strokes(30));  // pages start at 0, 11, 22
    p.events.press(p.panel, PanelHost::rowPoint(0, kStrokeX));
    const PF_Point below = PanelHost::at(kStrokeX, 330);
    p.events.drag(p.panel, below);
    EXPECT_EQ(p.state()->pageStart, 11u);
    p.clock.advance(299'000);
    p.events.drag(p.panel, below);
    EXPECT_EQ(p.state()->pageStart, 11u);
    p.clock.advance(1'000);
    p.events.drag(p.panel, below);
    EXPECT_EQ(p.state()->pageStart, 22u);
    p.clock.advance(300'000);
    p.events.drag(p.panel, below);
    EXPECT_EQ(p.state()->pageStart, 22u);  // never past the last page
    EXPECT_EQ(p.state()->dropGap, 8);      // below the page's eight rows: the end
    const EventOutcome o = p.events.release(p.panel, below);
    EXPECT_TRUE(wroteStrokes(o));
    const Ids ids = p.maskIds();
    EXPECT_EQ(ids.back(), 1u);
    EXPECT_EQ(ids.front(), 2u);
}

TEST_F(StrokeStackDragsTest, AReorderWhoseTargetTheHostsUndoRemovedMovesNothing) {
    p.setMask(strokes(5));
    p.events.press(p.panel, PanelHost::rowPoint(4, kStrokeX));
    p.events.drag(p.panel, PanelHost::at(kStrokeX, 71));  // before stroke 1 (id 2)
    EXPECT_EQ(p.state()->reorderTargetId, 2u);
    std::vector<Stroke> without = strokes(5);
    without.erase(without.begin() + 1);
    p.setMask(without);
    const EventOutcome o = p.events.release(p.panel, PanelHost::at(kStrokeX, 71));
    EXPECT_FALSE(wroteStrokes(o));
    EXPECT_EQ(p.maskIds(), (Ids{1, 3, 4, 5}));
}

TEST_F(StrokeStackDragsTest, ScrubStepsWithCtrlAndShift) {
    struct Case {
        const char* name;
        PF_Modifiers mods;
        float hardness;
    };
    const Case cases[] = {
        {"plain", PF_Mod_NONE, 0.8f},
        {"Shift 10x, limited", PF_Mod_SHIFT_KEY, 1.0f},
        {"Ctrl 0.1x", PF_Mod_CMD_CTRL_KEY, 0.53f},
        {"Ctrl wins over Shift", PF_Mod_CMD_CTRL_KEY | PF_Mod_SHIFT_KEY, 0.53f},
    };
    for (const Case& c : cases) {
        std::vector<Stroke> s = strokes(1);
        s[0].hardness = 0.5f;
        p.setMask(s);
        const PF_Point press = PanelHost::rowPoint(0, kHardnessX);
        p.events.press(p.panel, press);
        p.events.drag(p.panel, PF_Point{press.h + 10, press.v}, c.mods);
        p.clock.advance(20'000);
        p.events.release(p.panel, PF_Point{press.h + 30, press.v}, c.mods);
        EXPECT_FLOAT_EQ(p.mask()[0].hardness, c.hardness) << c.name;
        EXPECT_EQ(p.state()->scrubKind, ScrubKind::None) << c.name;
    }
}

TEST_F(StrokeStackDragsTest, AScrubWritesAtMostEvery16MsAndAtRelease) {
    std::vector<Stroke> s = strokes(1);
    s[0].opacity = 0.0f;
    p.setMask(s);
    const PF_Point press = PanelHost::rowPoint(0, 240);  // Opacity
    p.events.press(p.panel, press);
    int writes = 0;
    for (int ms = 1; ms <= 100; ++ms) {  // a 1 kHz stream, a pixel each
        p.clock.advance(1'000);
        writes += wroteStrokes(p.events.drag(p.panel, PF_Point{press.h + ms, press.v})) ? 1 : 0;
    }
    EXPECT_GE(writes, 6);
    EXPECT_LE(writes, 7);  // 100 ms / 16 ms, the first at once
    const EventOutcome o = p.events.release(p.panel, PF_Point{press.h + 100, press.v});
    EXPECT_TRUE(wroteStrokes(o));
    EXPECT_NE(o.outFlags & PF_OutFlag_REFRESH_UI, 0);
    EXPECT_FLOAT_EQ(p.mask()[0].opacity, 1.0f);
}

TEST_F(StrokeStackDragsTest, EscapeRestoresTheScrubbedValueAndAnEndPastTheStartMovesIt) {
    std::vector<Stroke> s = {rangeOver(1, 18, 20)};
    p.setMask(s);
    const PF_Point press = PanelHost::rowPoint(0, kEndX);
    p.events.press(p.panel, press);
    p.events.drag(p.panel, PF_Point{press.h - 5, press.v});
    EXPECT_EQ(frames(0), (std::pair<double, double>{15, 15}));  // the start follows
    EXPECT_EQ(p.params[ae::kParamEndFrame].u.sd.value, 15);
    const EventOutcome o = p.events.keyDown(p.panel, PF_ControlCode_Escape);
    EXPECT_TRUE(wroteStrokes(o));
    EXPECT_EQ(frames(0), (std::pair<double, double>{18, 20}));
    EXPECT_EQ(p.mask()[0].lifetime, StrokeLifetime::Range);
}

TEST_F(StrokeStackDragsTest, AScrubWhoseStrokeIsGoneEndsWithoutWriting) {
    std::vector<Stroke> s = strokes(2);
    s[1].hardness = 0.2f;
    p.setMask(s);
    const PF_Point press = PanelHost::rowPoint(1, kHardnessX);
    p.events.press(p.panel, press);
    p.setMask(strokes(1));  // the host's Undo took the stroke away
    const EventOutcome o = p.events.drag(p.panel, PF_Point{press.h + 20, press.v});
    EXPECT_FALSE(o.sendDrag);
    EXPECT_FALSE(wroteStrokes(o));
    EXPECT_EQ(p.state()->scrubKind, ScrubKind::None);
    EXPECT_EQ(p.mask().size(), 1u);
}

TEST_F(StrokeStackDragsTest, AFrameCellReleasedWithinAPixelOpensTyping) {
    p.setMask({rangeOver(1, 10, 20)});
    const PF_Point press = PanelHost::rowPoint(0, kStartX);
    p.events.press(p.panel, press);
    p.events.release(p.panel, PF_Point{press.h + 1, press.v});
    ASSERT_TRUE(p.state()->typing);
    EXPECT_TRUE(p.state()->typedTextSelected);
    EXPECT_EQ(p.state()->typedText, "10");
    EXPECT_EQ(p.lastInfoTitle(), "Brenvallis frame entry");
    p.events.keyDown(p.panel, PF_ControlCode_Escape);
    EXPECT_FALSE(p.state()->typing);

    p.events.press(p.panel, press);
    p.events.release(p.panel, PF_Point{press.h + 2, press.v});  // a scrub of two frames
    EXPECT_FALSE(p.state()->typing);
    EXPECT_EQ(frames(0), (std::pair<double, double>{12, 20}));
}

TEST_F(StrokeStackDragsTest, TypedFramesCommitOnEnterClampedAndRefusedWhenTooLong) {
    struct Case {
        const char* name;
        std::string keys;  // 'E' stands for Enter
        std::pair<double, double> frames;
    };
    const Case cases[] = {
        {"a lone minus changes nothing", "-E", {10, 20}},
        {"an End before the start takes the start along", "3E", {3, 3}},
        {"seven nines are limited", "9999999E", {10, 1'000'000}},
        {"an eighth digit is refused", "01234567E", {10, 123'456}},
        {"a minus after a digit is refused", "2-5E", {10, 25}},
    };
    for (const Case& c : cases) {
        p.setMask({rangeOver(1, 10, 20)});
        p.host.in->local_time_step = 1;
        p.events.press(p.panel, PanelHost::rowPoint(0, kEndX));
        p.events.release(p.panel, PanelHost::rowPoint(0, kEndX));
        ASSERT_TRUE(p.state()->typing) << c.name;
        for (char k : c.keys) {
            p.events.keyDown(p.panel, k == 'E' ? PF_ControlCode_Enter : character(k));
        }
        EXPECT_FALSE(p.state()->typing) << c.name;
        EXPECT_EQ(frames(0), c.frames) << c.name;
    }

    // 5001 frames of 2^20 units pass the length limit: the field stays open.
    p.setMask({rangeOver(1, 0, 0)});
    p.host.in->local_time_step = 1 << 20;
    p.host.in->time_scale = 24 << 20;
    p.events.press(p.panel, PanelHost::rowPoint(0, kEndX));
    p.events.release(p.panel, PanelHost::rowPoint(0, kEndX));
    for (char k : std::string("5000")) {
        p.events.keyDown(p.panel, character(k));
    }
    const auto bytes = p.maskBytes();
    const EventOutcome o = p.events.keyDown(p.panel, PF_ControlCode_Return);
    EXPECT_EQ(o.err, PF_Err_NONE);
    EXPECT_TRUE(p.state()->typing);
    EXPECT_EQ(p.state()->typedText, "5000");
    EXPECT_EQ(p.lastInfoTitle(), "Frame range is too long");
    EXPECT_EQ(p.maskBytes(), bytes);
    // A click elsewhere commits first; failing again, it keeps the field.
    p.events.press(p.panel, PanelHost::rowPoint(3, kOnX));
    EXPECT_TRUE(p.state()->typing);
}

TEST_F(StrokeStackDragsTest, AScrubOfAStrokeTheHostsUndoTookAwayEndsWithoutWriting) {
    p.setMask(strokes(2));
    p.tapButton(StackButtonId::Invert);  // an inversion, id 3, selected
    p.tapRow(2, kLifetimeX);             // Single at the current frame
    ASSERT_EQ(p.mask()[2].lifetime, StrokeLifetime::Single);
    const PF_Point press = PanelHost::rowPoint(2, kStartX);
    p.events.press(p.panel, press);
    EXPECT_TRUE(wroteStrokes(p.events.drag(p.panel, PF_Point{press.h + 5, press.v})));
    ASSERT_EQ(frames(2), (std::pair<double, double>{5, 5}));
    // The host's Undo, three times: the scrub, the lifetime, the inversion.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(p.params.undo());
    }
    ASSERT_EQ(p.maskIds(), (Ids{1, 2}));
    const std::size_t steps = p.params.undoSteps();
    p.clock.advance(20'000);
    const EventOutcome o = p.events.drag(p.panel, PF_Point{press.h + 9, press.v});
    EXPECT_EQ(o.err, PF_Err_NONE);
    EXPECT_FALSE(o.sendDrag);
    EXPECT_FALSE(wroteStrokes(o));
    EXPECT_EQ(p.state()->scrubKind, ScrubKind::None);
    EXPECT_EQ(p.params.undoSteps(), steps);
    EXPECT_EQ(p.maskIds(), (Ids{1, 2}));
    EXPECT_FALSE(p.events.drag(p.panel, PF_Point{press.h + 12, press.v}).sent);
}

TEST_F(StrokeStackDragsTest, AScrubWhoseEditFailsEndsTheDragWithItsMessage) {
    // Frames of 2^20 units: a range of 5001 frames passes the length limit.
    p.host.in->local_time_step = 1 << 20;
    p.host.in->time_scale = 24 << 20;
    Stroke s = rangeOver(1, 0, 0);
    s.length = 1u << 20;
    s.timeScale = 24u << 20;
    p.setMask({s});
    const auto bytes = p.maskBytes();
    const PF_Point press = PanelHost::rowPoint(0, kEndX);
    p.events.press(p.panel, press);
    p.host.out.reset();
    const EventOutcome o = p.events.drag(p.panel, PF_Point{press.h + 5000, press.v});
    EXPECT_EQ(o.err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(p.host.out.returnMessage(), "Brenvallis: Stroke frame range is too long");
    EXPECT_FALSE(o.sendDrag);
    EXPECT_FALSE(p.events.dragging(p.panel));
    EXPECT_EQ(p.state()->scrubKind, ScrubKind::None);
    EXPECT_EQ(p.maskBytes(), bytes);
}

TEST_F(StrokeStackDragsTest, OnlyATooLongRangeKeepsTypingOpenAndOtherFailuresReportThemselves) {
    p.setMask({rangeOver(1, 10, 20)});
    p.events.press(p.panel, PanelHost::rowPoint(0, kEndX));
    p.events.release(p.panel, PanelHost::rowPoint(0, kEndX));
    ASSERT_TRUE(p.state()->typing);
    p.events.keyDown(p.panel, character('5'));
    // The layer's frame duration is gone by the time Enter is pressed.
    p.host.in->time_step = 0;
    p.host.in->local_time_step = 0;
    const auto bytes = p.maskBytes();
    p.events.clearInfoTexts();
    p.host.out.reset();
    const EventOutcome o = p.events.keyDown(p.panel, PF_ControlCode_Enter);
    EXPECT_EQ(o.err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(p.host.out.returnMessage(), "Brenvallis: Layer frame duration unavailable");
    EXPECT_FALSE(p.state()->typing);
    EXPECT_NE(p.lastInfoTitle(), "Frame range is too long");
    EXPECT_EQ(p.maskBytes(), bytes);
}

}  // namespace
