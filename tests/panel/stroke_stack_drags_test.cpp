// The Stroke Stack's drags and typed frames through EffectMain: sweeps of
// the On column, reorders of the selected group with the auto-scroll on the
// host's fake clock, value scrubs with their modifiers and throttle, and
// typing with the line editor's keys, each checked on the decoded stack,
// the writes and the undo record.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "panel/stroke_stack_panel.h"
#include "panel_host.h"
#include "sdk/ae_flags.h"

namespace {

using namespace brenvallis;
using brenvallis::testing::EventOutcome;
using brenvallis::testing::kColourX;
using brenvallis::testing::kLifetimeX;
using brenvallis::testing::kOnX;
using brenvallis::testing::kSelectOnlyX;
using brenvallis::testing::kStrokeX;
using brenvallis::testing::PanelHost;
using Ids = std::vector<std::uint64_t>;

constexpr std::int32_t kHardnessX = 290;
constexpr std::int32_t kStartX = 400;
constexpr std::int32_t kEndX = 445;

// The key code of a typed character: its code with the printable flag, which sets it apart from
// control keys. The flag is combined in unsigned arithmetic and converted at the end.
A_long character(char c) {
    return static_cast<A_long>(PF_KEYCODE_FLAG_Printable | static_cast<A_u_long>(c));
}

// One key of a typing case: digits, '-' and 'x' are typed as characters;
// B Backspace, D Delete, H Home, N End, < Left, > Right, A Ctrl+A, ^ Ctrl+5,
// E Enter, T Tab, R Return.
EventOutcome typeKey(PanelHost& p, char k) {
    switch (k) {
        case 'B':
            return p.events.keyDown(p.panel, PF_ControlCode_Backspace);
        case 'D':
            return p.events.keyDown(p.panel, PF_ControlCode_Delete);
        case 'H':
            return p.events.keyDown(p.panel, PF_ControlCode_Home);
        case 'N':
            return p.events.keyDown(p.panel, PF_ControlCode_End);
        case '<':
            return p.events.keyDown(p.panel, PF_ControlCode_Left);
        case '>':
            return p.events.keyDown(p.panel, PF_ControlCode_Right);
        case 'A':
            return p.events.keyDown(p.panel, character('A'), PF_Mod_CMD_CTRL_KEY);
        case '^':
            return p.events.keyDown(p.panel, character('5'), PF_Mod_CMD_CTRL_KEY);
        case 'E':
            return p.events.keyDown(p.panel, PF_ControlCode_Enter);
        case 'T':
            return p.events.keyDown(p.panel, PF_ControlCode_Tab);
        case 'R':
            return p.events.keyDown(p.panel, PF_ControlCode_Return);
        // Characters without a case above are typed as themselves. Letters used as commands, such
        // as 'B' or 'E', therefore cannot be typed as text through this helper.
        default:
            return p.events.keyDown(p.panel, character(k));
    }
}

// The keys in turn; the last key's outcome.
EventOutcome typeKeys(PanelHost& p, const std::string& keys) {
    // An empty string sends nothing and returns this default outcome.
    EventOutcome last;
    for (char k : keys) {
        last = typeKey(p, k);
    }
    return last;
}

// Ids run from 1, so the stroke at position i has id i + 1; the tests below rely on this when they
// turn row numbers into ids. Each stroke gets one point whose first coordinate is its position.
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
    // Both ends belong to the range, hence the + 1: frames 18 to 20 have length 3. last must not
    // lie before first, or the cast wraps to a huge length.
    s.length = static_cast<std::uint32_t>(last - first + 1);
    s.timeScale = 24;
    return s;
}

// Ids first..last in order.
Ids idRun(std::uint64_t first, std::uint64_t last) {
    Ids ids;
    for (std::uint64_t id = first; id <= last; ++id) {
        ids.push_back(id);
    }
    return ids;
}

// Chains the runs in the order given, to spell out the expected stack after a reorder.
Ids joined(std::initializer_list<Ids> parts) {
    Ids all;
    for (const Ids& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Panel y of the middle of page row r, and of the drop gap g (nearest to it).
constexpr std::int32_t rowY(std::int32_t r) {
    return kStackListTop + kStackRowHeight * r + 11;
}
// The first three terms give the middle of row g - 1, where the drop gap changes from g - 1 to g.
// Five pixels more puts the pointer clearly inside gap g.
constexpr std::int32_t gapY(std::int32_t g) {
    return kStackListTop - kStackRowHeight / 2 + kStackRowHeight * g + 5;
}

// Each test drives one panel on a simulated host and reads results back from three places: the
// decoded strokes, the parameters an event reported as changed, and the number of undo steps. The
// host runs on frames of one unit at scale 24, the same as rangeOver's.
class StrokeStackDragsTest : public ::testing::Test {
  protected:
    StrokeStackDragsTest() {
        p.host.in->time_scale = 24;
        p.host.in->local_time_step = 1;
    }

    // True when the event reported "Mask Strokes" among its changed parameters, whatever else it
    // changed.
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
    // The reverse of rangeOver: length 3 from start 18 reads as 18 to 20. It reports time units,
    // which are frames only while a frame is one unit long.
    std::pair<double, double> frames(std::size_t i) {
        const Stroke s = p.mask()[i];
        return {static_cast<double>(s.start), static_cast<double>(s.start + s.length - 1)};
    }

    PanelHost p;
};

// The stroke pressed first sets the direction: it was enabled, so the sweep disables. The jump
// from row 2 to row 6 also takes the rows between, and going back to row 3 changes nothing because
// each of those strokes was already visited.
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
    // The sweep had written twice, but Escape puts all five strokes back in a single further undo
    // step. It does not take the earlier steps off the record.
    EXPECT_EQ(p.params.undoSteps(), steps + 1);
    EXPECT_EQ(enabledFlags(), std::vector<bool>(8, true));
    // Escape ends the panel's drag at once, but the host learns of it from the reply to its next
    // drag event. Row 7 lies in the On column and must stay untouched all the same.
    o = p.events.drag(p.panel, PanelHost::rowPoint(7, kOnX));  // the host's drag ends now
    EXPECT_FALSE(o.sendDrag);
    EXPECT_FALSE(wroteStrokes(o));
    EXPECT_TRUE(enabledFlags()[7]);
}

// Leaving the column breaks the path. The return at row 5 is not joined to row 2, so rows 3 and 4
// stay disabled while 5 is enabled.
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
    // The tap makes id 3 the stroke shown by the selection slider; the next line then widens the
    // selection behind the panel's back without moving that slider.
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
    // The target is kept as the id of the stroke below the gap. Until the release the drag changes
    // only panel state, so the undo count stands still.
    EXPECT_EQ(p.state()->reorderTargetId, 2u);
    EXPECT_EQ(p.params.undoSteps(), steps);
    o = p.events.release(p.panel, PanelHost::at(kStrokeX, 71));
    EXPECT_TRUE(wroteStrokes(o));
    EXPECT_EQ(p.params.undoSteps(), steps + 1);
    // Without 3 and 6 the order is 1, 2, 4, 5, 7, 8, and the group goes in before id 2, keeping
    // its own inner order.
    EXPECT_EQ(p.maskIds(), (Ids{1, 3, 6, 2, 4, 5, 7, 8}));
    EXPECT_EQ(p.selectedStroke(), 2);  // the synced stroke (id 3) at its new place
    EXPECT_FALSE(p.state()->reorderActive);

    // Onto its own place: nothing moves and nothing is written.
    p.events.press(p.panel, PanelHost::rowPoint(1, kStrokeX));
    // This drag makes the press a real reorder before the pointer returns. At panel y 72 the gap
    // is 1 again, directly before the group itself, so the new order equals the old one.
    p.events.drag(p.panel, PanelHost::at(kStrokeX, 110));
    o = p.events.release(p.panel, PanelHost::at(kStrokeX, 72));
    EXPECT_FALSE(wroteStrokes(o));
    EXPECT_EQ(p.maskIds(), (Ids{1, 3, 6, 2, 4, 5, 7, 8}));
}

TEST_F(StrokeStackDragsTest, AReleaseWithinTwoPixelsOfThePressMovesNothing) {
    p.setMask(strokes(4));
    const PF_Point press = PanelHost::rowPoint(0, kStrokeX);
    p.events.press(p.panel, press);
    // No drag event comes between, so the release has to judge the distance from the press by
    // itself.
    const EventOutcome o = p.events.release(p.panel, PF_Point{press.h, press.v + 2});
    EXPECT_FALSE(wroteStrokes(o));
    EXPECT_EQ(p.maskIds(), (Ids{1, 2, 3, 4}));
}

// A press becomes a reorder once the pointer is more than 2 pixels from it,
// up or down: a scattered selection is then gathered at the drop gap.
TEST_F(StrokeStackDragsTest, AReleaseThreePixelsFromThePressMovesTheGroup) {
    // Gathering {1, 3} at either gap gives 1, 3, 2, 4, so a move is visible even at the top of the
    // list. Two pixels down is already gap 1, so it is the distance, and not the gap, that keeps
    // the order there.
    struct Case {
        std::int32_t dy;
        Ids ids;
    };
    const Case cases[] = {
        {2, {1, 2, 3, 4}},
        {-2, {1, 2, 3, 4}},
        {3, {1, 3, 2, 4}},   // panel y 73: gap 1, before stroke 2
        {-3, {1, 3, 2, 4}},  // panel y 67: gap 0, before stroke 1
    };
    for (const Case& c : cases) {
        // The panel and its state carry over from case to case; the stack, the synced stroke and
        // the selection are set afresh each time.
        p.setMask(strokes(4));
        p.tapRow(0, kSelectOnlyX);
        p.state()->selection = {1, 3};
        const PF_Point press = PanelHost::rowPoint(0, kStrokeX);
        p.events.press(p.panel, press);
        const EventOutcome o = p.events.release(p.panel, PF_Point{press.h, press.v + c.dy});
        EXPECT_EQ(wroteStrokes(o), c.ids != (Ids{1, 2, 3, 4})) << c.dy;
        EXPECT_EQ(p.maskIds(), c.ids) << c.dy;
    }
}

// The clock counts microseconds, so the second drag comes 299 ms after the first page turn and the
// third exactly 300 ms after it. A held pointer turns pages only when the host sends an event;
// advancing the clock does nothing by itself.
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
    // Gap 8 on the page that starts at 22 is position 30, the end of the stack, so id 1 goes
    // behind id 30.
    EXPECT_EQ(ids.back(), 1u);
    EXPECT_EQ(ids.front(), 2u);
}

// The drop place is remembered as an id. After id 2 has gone, its old position holds id 3, and a
// remembered position would drop the group there; an id that is no longer found cancels the move.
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

// A pixel is worth 0.01, with Shift 0.1 and with Ctrl 0.001, so 30 pixels from 0.5 give 0.8 or
// 0.53. With Shift, the first 10 pixels already ask for 1.5 and are limited to 1, which leaves the
// release nothing to write.
TEST_F(StrokeStackDragsTest, ScrubStepsWithCtrlAndShift) {
    struct Case {
        const char* name;
        PF_Modifiers mods;
        float hardness;
        int writes;  // of the drag and the release, each one undo record
    };
    const Case cases[] = {
        {"plain", PF_Mod_NONE, 0.8f, 2},
        {"Shift 10x, limited", PF_Mod_SHIFT_KEY, 1.0f, 1},  // at 1 already at release
        {"Ctrl 0.1x", PF_Mod_CMD_CTRL_KEY, 0.53f, 2},
        {"Ctrl wins over Shift", PF_Mod_CMD_CTRL_KEY | PF_Mod_SHIFT_KEY, 0.53f, 2},
    };
    for (const Case& c : cases) {
        std::vector<Stroke> s = strokes(1);
        s[0].hardness = 0.5f;
        p.setMask(s);
        const PF_Point press = PanelHost::rowPoint(0, kHardnessX);
        p.events.press(p.panel, press);
        const std::size_t steps = p.params.undoSteps();
        int writes = wroteStrokes(p.events.drag(p.panel, PF_Point{press.h + 10, press.v}, c.mods));
        // More than the 16 ms between writes, so the throttle plays no part in the counts.
        p.clock.advance(20'000);
        writes += wroteStrokes(p.events.release(p.panel, PF_Point{press.h + 30, press.v}, c.mods));
        EXPECT_FLOAT_EQ(p.mask()[0].hardness, c.hardness) << c.name;
        EXPECT_EQ(p.state()->scrubKind, ScrubKind::None) << c.name;
        EXPECT_EQ(writes, c.writes) << c.name;
        EXPECT_EQ(p.params.undoSteps(), steps + static_cast<std::size_t>(c.writes)) << c.name;
    }
}

// The pointer moves 100 pixels at 0.01 each, from 0 to 1. The last write of the stream is at 97
// ms, so the final three pixels reach the stroke through the release, which does not wait for the
// interval.
TEST_F(StrokeStackDragsTest, AScrubWritesAtMostEvery16MsAndAtRelease) {
    std::vector<Stroke> s = strokes(1);
    s[0].opacity = 0.0f;
    p.setMask(s);
    const PF_Point press = PanelHost::rowPoint(0, 240);  // Opacity
    p.events.press(p.panel, press);
    const std::size_t steps = p.params.undoSteps();
    int writes = 0;
    for (int ms = 1; ms <= 100; ++ms) {  // a 1 kHz stream, a pixel each
        p.clock.advance(1'000);
        writes += wroteStrokes(p.events.drag(p.panel, PF_Point{press.h + ms, press.v})) ? 1 : 0;
    }
    // At 1, 17, 33, 49, 65, 81 and 97 ms: the first at once, then every 16.
    EXPECT_EQ(writes, 7);
    EXPECT_EQ(p.params.undoSteps(), steps + 7);
    const EventOutcome o = p.events.release(p.panel, PF_Point{press.h + 100, press.v});
    EXPECT_TRUE(wroteStrokes(o));
    EXPECT_EQ(p.params.undoSteps(), steps + 8);
    EXPECT_NE(o.outFlags & PF_OutFlag_REFRESH_UI, 0);
    EXPECT_FLOAT_EQ(p.mask()[0].opacity, 1.0f);
}

// End goes down 5 frames from 20 to 15, which is before the start at 18. The start is pulled along
// to 15, giving a range of one frame.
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
    // Escape brings back the start as well, although the scrub was on the End cell: restoring End
    // alone would leave 15 to 20.
    EXPECT_EQ(frames(0), (std::pair<double, double>{18, 20}));
    EXPECT_EQ(p.mask()[0].lifetime, StrokeLifetime::Range);
}

// The stroke is removed between the press and the first drag, so the scrub must look its stroke up
// again at each event and not rely on the row it was pressed in.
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

// One pixel across still counts as a click and opens the field with its text selected, ready to be
// replaced. Two pixels is a scrub at one frame a pixel, so the start goes from 10 to 12 and no
// field opens.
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

// The field opens with "20" selected, so the first digit replaces it. In "01234567" the leading
// zero counts towards the seven digits, so the 7 is refused and 123456 remains. In "4BE" the
// erased text is empty, which commits as no change, just as a lone minus does.
TEST_F(StrokeStackDragsTest, TypedFramesCommitOnEnterClampedAndRefusedWhenTooLong) {
    struct Case {
        const char* name;
        std::string keys;  // as typeKey reads them; the last one commits
        std::pair<double, double> frames;
        bool writes;  // the commit writes "Mask Strokes", one undo record
    };
    const Case cases[] = {
        {"a lone minus changes nothing", "-E", {10, 20}, false},
        {"an End before the start takes the start along", "3E", {3, 3}, true},
        {"seven nines are limited", "9999999E", {10, 1'000'000}, true},
        {"an eighth digit is refused", "01234567E", {10, 123'456}, true},
        {"a minus after a digit is refused", "2-5E", {10, 25}, true},
        {"a minus before seven digits is refused", "1234567H-E", {10, 1'000'000}, true},
        {"a negative text is limited", "-1234567E", {-1'000'000, -1'000'000}, true},
        {"the same frame again writes nothing", "20E", {10, 20}, false},
        {"a digit typed over the text and erased commits nothing", "4BE", {10, 20}, false},
        {"Tab commits", "15T", {10, 15}, true},
        {"Return commits", "15R", {10, 15}, true},
    };
    for (const Case& c : cases) {
        p.setMask({rangeOver(1, 10, 20)});
        // Each case starts from the same stack and opens the field with a press and a release on
        // the same spot.
        p.host.in->local_time_step = 1;
        p.events.press(p.panel, PanelHost::rowPoint(0, kEndX));
        p.events.release(p.panel, PanelHost::rowPoint(0, kEndX));
        ASSERT_TRUE(p.state()->typing) << c.name;
        const std::size_t steps = p.params.undoSteps();
        const EventOutcome commit = typeKeys(p, c.keys);
        EXPECT_FALSE(p.state()->typing) << c.name;
        EXPECT_EQ(frames(0), c.frames) << c.name;
        EXPECT_EQ(wroteStrokes(commit), c.writes) << c.name;
        // A commit that changes nothing must not add an undo step either.
        EXPECT_EQ(p.params.undoSteps(), steps + (c.writes ? 1 : 0)) << c.name;
    }

    // 5001 frames of 2^20 units pass the length limit: the field stays open.
    p.setMask({rangeOver(1, 0, 0)});
    // Step and scale both grow by 2^20, so there are still 24 frames a second but each is 2^20
    // units long. Frames 0 to 5000 then need 5001 x 2^20 = 5,243,928,576 units, more than a 32-bit
    // length can hold.
    p.host.in->local_time_step = 1 << 20;
    p.host.in->time_scale = 24 << 20;
    p.events.press(p.panel, PanelHost::rowPoint(0, kEndX));
    p.events.release(p.panel, PanelHost::rowPoint(0, kEndX));
    for (char k : std::string("5000")) {
        p.events.keyDown(p.panel, character(k));
    }
    // Taken after the typing, so the comparison covers the failed commit alone.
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

// Three separate edits stand behind the stroke under the pointer: the inversion that made it, its
// lifetime and the scrub. Undoing all three during the drag takes the stroke away while the host
// still believes the drag is going.
TEST_F(StrokeStackDragsTest, AScrubOfAStrokeTheHostsUndoTookAwayEndsWithoutWriting) {
    p.setMask(strokes(2));
    p.tapButton(StackButtonId::Invert);  // an inversion, id 3, selected
    p.tapRow(2, kLifetimeX);             // Single at the current frame
    ASSERT_EQ(p.mask()[2].lifetime, StrokeLifetime::Single);
    const PF_Point press = PanelHost::rowPoint(2, kStartX);
    p.events.press(p.panel, press);
    EXPECT_TRUE(wroteStrokes(p.events.drag(p.panel, PF_Point{press.h + 5, press.v})));
    // A Single stroke covers one frame, so scrubbing its Start from 0 to 5 carries the end along.
    ASSERT_EQ(frames(2), (std::pair<double, double>{5, 5}));
    // The host's Undo, three times: the scrub, the lifetime, the inversion.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(p.params.undo());
    }
    ASSERT_EQ(p.maskIds(), (Ids{1, 2}));
    const std::size_t steps = p.params.undoSteps();
    // Past the throttle interval, so the missing write is due to the missing stroke and not to the
    // scrub waiting its turn.
    p.clock.advance(20'000);
    const EventOutcome o = p.events.drag(p.panel, PF_Point{press.h + 9, press.v});
    EXPECT_EQ(o.err, PF_Err_NONE);
    EXPECT_FALSE(o.sendDrag);
    EXPECT_FALSE(wroteStrokes(o));
    EXPECT_EQ(p.state()->scrubKind, ScrubKind::None);
    EXPECT_EQ(p.params.undoSteps(), steps);
    EXPECT_EQ(p.maskIds(), (Ids{1, 2}));
    // The previous reply ended the host's drag, so this one is not sent to the panel at all.
    EXPECT_FALSE(p.events.drag(p.panel, PF_Point{press.h + 12, press.v}).sent);
}

// Typing the same range leaves a field open to be corrected; a scrub has no field to keep, so it
// ends and the error goes to the host with its message.
TEST_F(StrokeStackDragsTest, AScrubWhoseEditFailsEndsTheDragWithItsMessage) {
    // Frames of 2^20 units: a range of 5001 frames passes the length limit.
    p.host.in->local_time_step = 1 << 20;
    p.host.in->time_scale = 24 << 20;
    Stroke s = rangeOver(1, 0, 0);
    // One frame at the enlarged scale. Dragging End by 5000 pixels asks for frame 5000, hence 5001
    // frames.
    s.length = 1u << 20;
    s.timeScale = 24u << 20;
    p.setMask({s});
    const auto bytes = p.maskBytes();
    const PF_Point press = PanelHost::rowPoint(0, kEndX);
    p.events.press(p.panel, press);
    // Clears what earlier events left in the output record, so the message read below comes from
    // this drag.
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
    // Empties the recorded titles, so that the check below cannot pass or fail on a title from
    // opening the field.
    p.events.clearInfoTexts();
    p.host.out.reset();
    const EventOutcome o = p.events.keyDown(p.panel, PF_ControlCode_Enter);
    EXPECT_EQ(o.err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(p.host.out.returnMessage(), "Brenvallis: Layer frame duration unavailable");
    EXPECT_FALSE(p.state()->typing);
    EXPECT_NE(p.lastInfoTitle(), "Frame range is too long");
    EXPECT_EQ(p.maskBytes(), bytes);
}

// When the pointer leaves above or below, the sweep runs on to the edge row of the page and its
// path is broken there. In the first case the writes come from the press, row 5, leaving the list
// and row 0; the second event at 330 and the release find nothing new. Row 1 stays enabled because
// the return at row 0 is not joined to row 10.
TEST_F(StrokeStackDragsTest, ASweepThatLeavesTheListVerticallyEndsAtTheEdgeRowAndStartsAgain) {
    struct Case {
        const char* name;
        std::int32_t pressRow;
        std::vector<std::int32_t> path;  // panel y in the On column; released at the last
        std::vector<std::size_t> disabled;
        int writes;  // events that wrote, the press included, each one undo record
    };
    const Case cases[] = {
        // Out below: rows to the last one shown; back in at row 0 alone, not 0..10.
        {"out below and back at the top",
         2,
         {rowY(5), 330, 330, rowY(0), rowY(0)},
         {0, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         4},
        // The list's last pixel is still on it: back at the top, every row
        // between is swept.
        {"to the list's last pixel and back at the top",
         2,
         {rowY(5), kStackListBottom, rowY(0), rowY(0)},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         4},
        // Out above: rows up to row 0; back in at row 9 alone, not 0..9.
        {"out above and back lower down",
         5,
         {rowY(7), 40, rowY(9), rowY(9)},
         {0, 1, 2, 3, 4, 5, 6, 7, 9},
         4},
    };
    for (const Case& c : cases) {
        p.setMask(strokes(15));  // rows 11..14 on the next page, never reached
        const std::size_t steps = p.params.undoSteps();
        int writes = wroteStrokes(p.events.press(p.panel, PanelHost::rowPoint(c.pressRow, kOnX)));
        for (std::size_t i = 0; i < c.path.size(); ++i) {
            const PF_Point at = PanelHost::at(kOnX, c.path[i]);
            // The last point of the path goes in as the release, so it is also part of the sweep.
            const EventOutcome o =
                i + 1 < c.path.size() ? p.events.drag(p.panel, at) : p.events.release(p.panel, at);
            writes += wroteStrokes(o) ? 1 : 0;
        }
        std::vector<bool> expected(15, true);
        for (std::size_t k : c.disabled) {
            expected[k] = false;
        }
        EXPECT_EQ(enabledFlags(), expected) << c.name;
        EXPECT_EQ(writes, c.writes) << c.name;
        EXPECT_EQ(p.params.undoSteps(), steps + static_cast<std::size_t>(c.writes)) << c.name;
        // Unlike a reorder, a sweep held outside the list does not turn the page.
        EXPECT_EQ(p.state()->pageStart, 0u) << c.name;
        EXPECT_FALSE(p.state()->visibilityDragActive) << c.name;
    }
}

// With "Current Frame Only" on, a new current time shows the first page
// again; a frame typed into a stroke of a later page turns back to it.
TEST_F(StrokeStackDragsTest, AFrameTypedIntoAStrokeOfALaterPageTurnsBackToIt) {
    std::vector<Stroke> alive;
    for (std::uint64_t id = 1; id <= 15; ++id) {
        alive.push_back(rangeOver(id, 0, 100));
    }
    p.setMask(alive);
    p.params[ae::kParamCurrentFrameOnly].u.bd.value = 1;
    p.host.in->current_time = 5;
    p.tapRow(0, kStrokeX);  // focus, by a selection click
    p.events.keyDown(p.panel, PF_ControlCode_End);
    ASSERT_EQ(p.state()->pageStart, 11u);
    p.events.press(p.panel, PanelHost::rowPoint(2, kEndX));  // stroke 14
    p.events.release(p.panel, PanelHost::rowPoint(2, kEndX));
    ASSERT_TRUE(p.state()->typing);
    p.host.in->current_time = 6;
    // The change of time takes effect when the panel is drawn: this is what sets the page back to
    // 0 while the field stays open.
    p.events.draw(p.panel);
    ASSERT_EQ(p.state()->pageStart, 0u);
    typeKeys(p, "50E");
    EXPECT_EQ(frames(13), (std::pair<double, double>{0, 50}));
    // The page follows the edited stroke, so the user sees the result of the commit.
    EXPECT_EQ(p.state()->pageStart, 11u);
    EXPECT_EQ(p.selectedStroke(), 14);
}

// The drag starts on one page and ends on another. The group is remembered by id, so ids 1 and 3
// move although neither is on the page shown at the drop.
TEST_F(StrokeStackDragsTest, AReorderAcrossPagesWritesOnceAtReleaseOntoAMiddleGapOfTheLaterPage) {
    p.setMask(strokes(30));
    p.tapRow(0, kSelectOnlyX);
    p.state()->selection = {1, 3};
    const std::size_t steps = p.params.undoSteps();
    p.events.press(p.panel, PanelHost::rowPoint(0, kStrokeX));
    std::vector<EventOutcome> during;
    during.push_back(p.events.drag(p.panel, PanelHost::at(kStrokeX, 330)));  // turns to 11
    EXPECT_EQ(p.state()->pageStart, 11u);
    // Back inside the list the page stays at 11, and gap 4 counts from its first row: 11 + 4 is
    // position 15, id 16.
    during.push_back(p.events.drag(p.panel, PanelHost::at(kStrokeX, gapY(4))));
    EXPECT_EQ(p.state()->dropGap, 4);
    EXPECT_EQ(p.state()->reorderTargetId, 16u);  // row 15, the fifth of the page
    for (const EventOutcome& o : during) {
        EXPECT_FALSE(wroteStrokes(o));
        EXPECT_EQ(o.continueRefcon0, kReorderDragTag);
    }
    EXPECT_EQ(p.params.undoSteps(), steps);
    const EventOutcome o = p.events.release(p.panel, PanelHost::at(kStrokeX, gapY(4)));
    EXPECT_TRUE(wroteStrokes(o));
    EXPECT_EQ(p.params.undoSteps(), steps + 1);
    // 13 unselected strokes lay before stroke 16; the group follows them.
    EXPECT_EQ(p.maskIds(), joined({{2}, idRun(4, 15), {1, 3}, idRun(16, 30)}));
    EXPECT_EQ(p.selectedStroke(), 14);  // the synced stroke, id 1, at position 13
}

// The mirror of holding below the list: the first event above it turns back at once, and the next
// turn needs the full 300 ms.
TEST_F(StrokeStackDragsTest, HeldAboveTheListTheReorderTurnsBackAPageAtATimeToTheFirst) {
    p.setMask(strokes(30));
    p.tapButton(StackButtonId::NextPage);
    p.tapButton(StackButtonId::NextPage);
    ASSERT_EQ(p.state()->pageStart, 22u);
    p.events.press(p.panel, PanelHost::rowPoint(0, kStrokeX));  // id 23 alone
    const std::size_t steps = p.params.undoSteps();
    const PF_Point above = PanelHost::at(kStrokeX, 40);
    // Turning a page changes only what is shown, so no write is reported.
    EXPECT_FALSE(wroteStrokes(p.events.drag(p.panel, above)));
    EXPECT_EQ(p.state()->pageStart, 11u);
    EXPECT_EQ(p.state()->dropGap, 0);
    p.clock.advance(299'000);
    p.events.drag(p.panel, above);
    EXPECT_EQ(p.state()->pageStart, 11u);
    p.clock.advance(1'000);
    p.events.drag(p.panel, above);
    EXPECT_EQ(p.state()->pageStart, 0u);
    p.clock.advance(300'000);
    p.events.drag(p.panel, above);
    EXPECT_EQ(p.state()->pageStart, 0u);  // never before the first page
    // Above the list the gap is 0, so the target is the first stroke of whichever page is showing;
    // on the first page that is id 1.
    EXPECT_EQ(p.state()->reorderTargetId, 1u);
    EXPECT_EQ(p.params.undoSteps(), steps);
    EXPECT_TRUE(wroteStrokes(p.events.release(p.panel, above)));
    EXPECT_EQ(p.params.undoSteps(), steps + 1);
    EXPECT_EQ(p.maskIds(), joined({{23}, idRun(1, 22), idRun(24, 30)}));
}

// Rows and positions differ while the filter hides strokes. The gap must be looked up among the
// visible rows and turned into a stroke id, because a row number used as a position would drop the
// group in the wrong place.
TEST_F(StrokeStackDragsTest, WithCurrentFrameOnlyTheDropGapMapsThroughTheSnapshotsRows) {
    // Every second stroke lives only at frame 100: the 20 rows now are the
    // strokes at even positions, pages at 0 and 11.
    std::vector<Stroke> s = strokes(40);
    for (std::size_t i = 1; i < s.size(); i += 2) {
        s[i].lifetime = StrokeLifetime::Single;
        s[i].start = 100;
        s[i].length = 1;
        s[i].timeScale = 24;
    }
    p.host.in->current_time = 0;
    p.setMask(s);
    p.tapButton(StackButtonId::FrameFilter);
    ASSERT_NE(p.params[ae::kParamCurrentFrameOnly].u.bd.value, 0);
    p.events.press(p.panel, PanelHost::rowPoint(0, kStrokeX));  // id 1 alone
    const std::size_t steps = p.params.undoSteps();
    p.events.drag(p.panel, PanelHost::at(kStrokeX, 330));
    EXPECT_EQ(p.state()->pageStart, 11u);
    p.events.drag(p.panel, PanelHost::at(kStrokeX, gapY(4)));
    // Row 15 is the stroke at position 30, id 31 (not id 16 at position 15).
    EXPECT_EQ(p.state()->reorderTargetId, 31u);
    p.events.drag(p.panel, PanelHost::at(kStrokeX, gapY(11)));
    EXPECT_EQ(p.state()->dropGap, 9);  // the page's nine rows: the end
    // 0 stands for the end of the list. It cannot be mistaken for a stroke, since the ids here
    // start at 1.
    EXPECT_EQ(p.state()->reorderTargetId, 0u);
    p.events.drag(p.panel, PanelHost::at(kStrokeX, gapY(4)));
    EXPECT_EQ(p.params.undoSteps(), steps);
    EXPECT_TRUE(wroteStrokes(p.events.release(p.panel, PanelHost::at(kStrokeX, gapY(4)))));
    EXPECT_EQ(p.params.undoSteps(), steps + 1);
    // The move is made in the full stack: id 30 is hidden, and id 1 still lands between it and its
    // visible target 31.
    EXPECT_EQ(p.maskIds(), joined({idRun(2, 30), {1}, idRun(31, 40)}));
}

// A reorder writes nothing before its release, so Escape has nothing to put back and needs no
// write, unlike Escape from a sweep or a scrub.
TEST_F(StrokeStackDragsTest, EscapeEndsAReorderWithoutMovingOrWriting) {
    p.setMask(strokes(8));
    p.events.press(p.panel, PanelHost::rowPoint(1, kStrokeX));
    p.events.drag(p.panel, PanelHost::at(kStrokeX, gapY(5)));
    // Makes sure the pointer has travelled far enough for a real reorder; otherwise the checks
    // below would hold for a mere click.
    ASSERT_TRUE(p.state()->reorderMoved);
    const auto bytes = p.maskBytes();
    const std::size_t steps = p.params.undoSteps();
    const EventOutcome esc = p.events.keyDown(p.panel, PF_ControlCode_Escape);
    EXPECT_TRUE(esc.handled());
    EXPECT_FALSE(wroteStrokes(esc));
    EXPECT_FALSE(p.state()->reorderActive);
    // The host's next drag event ends its drag; nothing moves at all.
    const EventOutcome o = p.events.drag(p.panel, PanelHost::at(kStrokeX, gapY(6)));
    EXPECT_FALSE(o.sendDrag);
    EXPECT_FALSE(wroteStrokes(o));
    EXPECT_FALSE(p.events.dragging(p.panel));
    EXPECT_EQ(p.maskBytes(), bytes);
    EXPECT_EQ(p.maskIds(), idRun(1, 8));
    EXPECT_EQ(p.params.undoSteps(), steps);
}

// The scrub starts from the shown 0, so 30 pixels give 0.3. Escape must return the stored -1:
// writing back 0 would look the same in the cell but replace the mode's own level with a fixed
// one.
TEST_F(StrokeStackDragsTest, EscapeOfAColourScrubPutsBackTheStoredModeLevelNotTheShownOne) {
    std::vector<Stroke> s = strokes(1);
    s[0].mode = PaintMode::Erase;
    s[0].colour = -1.0f;  // the mode's own level, shown as 0
    p.setMask(s);
    const PF_Point press = PanelHost::rowPoint(0, kColourX);
    p.events.press(p.panel, press);
    p.events.drag(p.panel, PF_Point{press.h + 30, press.v});
    ASSERT_FLOAT_EQ(p.mask()[0].colour, 0.3f);
    const std::size_t steps = p.params.undoSteps();
    const EventOutcome o = p.events.keyDown(p.panel, PF_ControlCode_Escape);
    EXPECT_TRUE(wroteStrokes(o));
    EXPECT_EQ(p.params.undoSteps(), steps + 1);
    EXPECT_EQ(p.mask()[0].colour, -1.0f);
    EXPECT_EQ(p.state()->scrubKind, ScrubKind::None);
}

// The interval is inclusive: at 15,999 microseconds the value waits, at 16,000 it is written. A
// waiting value is not lost, as scrubValue already holds 0.52 and the release writes it.
TEST_F(StrokeStackDragsTest, AScrubWritesAgainExactly16MsAfterItsLastWrite) {
    struct Case {
        std::int64_t afterMicros;
        bool writes;
    };
    const Case cases[] = {{15'999, false}, {16'000, true}, {16'001, true}};
    for (const Case& c : cases) {
        std::vector<Stroke> s = strokes(1);
        s[0].opacity = 0.5f;
        p.setMask(s);
        const PF_Point press = PanelHost::rowPoint(0, 240);  // Opacity
        p.events.press(p.panel, press);
        // The first drag writes at once and starts the interval, so the clock is advanced from
        // here.
        ASSERT_TRUE(wroteStrokes(p.events.drag(p.panel, PF_Point{press.h + 1, press.v})));
        const std::size_t steps = p.params.undoSteps();
        p.clock.advance(c.afterMicros);
        const EventOutcome o = p.events.drag(p.panel, PF_Point{press.h + 2, press.v});
        EXPECT_EQ(wroteStrokes(o), c.writes) << c.afterMicros;
        EXPECT_EQ(p.params.undoSteps(), steps + (c.writes ? 1 : 0)) << c.afterMicros;
        EXPECT_FLOAT_EQ(p.mask()[0].opacity, c.writes ? 0.52f : 0.51f) << c.afterMicros;
        EXPECT_DOUBLE_EQ(p.state()->scrubValue, 0.52) << c.afterMicros;  // held either way
        p.events.release(p.panel, PF_Point{press.h + 2, press.v});
        EXPECT_FLOAT_EQ(p.mask()[0].opacity, 0.52f) << c.afterMicros;
    }
}

// A pixel with Ctrl is a tenth of a frame. The fractions have to be kept between events: rounding
// after each step would drop every tenth and the frame would stay at 10.
TEST_F(StrokeStackDragsTest, ACtrlFrameScrubAddsTenthsUnroundedUntilTheyMakeAFrame) {
    p.setMask({rangeOver(1, 10, 20)});
    const PF_Point press = PanelHost::rowPoint(0, kStartX);
    p.events.press(p.panel, press);
    // Three pixels down pass the threshold without any movement across, so the scrub starts with
    // its value still at 10.
    p.events.drag(p.panel, PF_Point{press.h, press.v + 3});  // a scrub now, no value yet
    const std::size_t steps = p.params.undoSteps();
    int writes = 0;
    for (int px = 1; px <= 10; ++px) {
        p.clock.advance(20'000);  // each step is due to be applied
        const PF_Point at{press.h + px, press.v + 3};
        writes += wroteStrokes(p.events.drag(p.panel, at, PF_Mod_CMD_CTRL_KEY)) ? 1 : 0;
        // Up to 4 pixels the value is at most 10.4, which is nearest to frame 10. Close to 10.5
        // binary rounding may decide, so the later steps are covered by the write count alone.
        if (px <= 4) {
            EXPECT_EQ(frames(0), (std::pair<double, double>{10, 20})) << px;
        }
    }
    // Compared with a tolerance, because ten additions of 0.1 do not give exactly 1 in binary.
    EXPECT_NEAR(p.state()->scrubValue, 11.0, 1e-9);
    EXPECT_EQ(frames(0), (std::pair<double, double>{11, 20}));
    EXPECT_EQ(writes, 1);  // only the step that reached frame 11
    p.clock.advance(20'000);
    // Released without Ctrl at the same x. Movement is counted from the previous event, so nothing
    // is added; measured from the press, ten plain pixels would move the start ten frames.
    EXPECT_FALSE(wroteStrokes(p.events.release(p.panel, PF_Point{press.h + 10, press.v + 3})));
    EXPECT_EQ(p.params.undoSteps(), steps + 1);
}

// Distance across and distance up or down have separate limits, but the value follows movement
// across alone. Three pixels up or down therefore makes a scrub that changes nothing and writes
// nothing, and also keeps the field from opening.
TEST_F(StrokeStackDragsTest, AFramePressBecomesAScrubAtTwoPixelsAcrossOrThreeUpOrDown) {
    struct Case {
        const char* name;
        std::int32_t dx;
        std::int32_t dy;
        bool typing;
        std::pair<double, double> frames;
    };
    const Case cases[] = {
        {"1 px across", 1, 0, true, {10, 20}},
        {"2 px down", 0, 2, true, {10, 20}},
        {"2 px up", 0, -2, true, {10, 20}},
        {"3 px down scrubs nothing", 0, 3, false, {10, 20}},
        {"3 px up scrubs nothing", 0, -3, false, {10, 20}},
        {"2 px across scrubs two frames", 2, 0, false, {12, 20}},
    };
    for (const Case& c : cases) {
        p.setMask({rangeOver(1, 10, 20)});
        const PF_Point press = PanelHost::rowPoint(0, kStartX);
        p.events.press(p.panel, press);
        const std::size_t steps = p.params.undoSteps();
        const EventOutcome o = p.events.release(p.panel, PF_Point{press.h + c.dx, press.v + c.dy});
        EXPECT_FALSE(o.sendDrag) << c.name;
        EXPECT_EQ(p.state()->typing, c.typing) << c.name;
        EXPECT_EQ(frames(0), c.frames) << c.name;
        // Among these cases the start differs from 10 exactly when the scrub moved it.
        const bool wrote = c.frames.first != 10;
        EXPECT_EQ(wroteStrokes(o), wrote) << c.name;
        EXPECT_EQ(p.params.undoSteps(), steps + (wrote ? 1 : 0)) << c.name;
        if (c.typing) {
            EXPECT_EQ(p.state()->typedText, "10") << c.name;
            // Closes the field, so the next case does not begin with typing open.
            p.events.keyDown(p.panel, PF_ControlCode_Escape);
        }
    }
}

// Each case starts with "10" selected and the caret at 2. For "H>>><" the caret goes 0, 1, 2,
// stays at 2, then returns to 1. For "-12H5" the caret is before the minus, where no digit may
// stand, so the 5 goes in behind it and the caret ends at 2.
TEST_F(StrokeStackDragsTest, TheFrameFieldsKeysEditTheTextCaretAndSelection) {
    struct Case {
        const char* name;
        std::string keys;  // as typeKey reads them, on "10" selected
        std::string text;
        std::uint64_t caret;
        bool selected;
    };
    const Case cases[] = {
        {"Backspace with the text selected clears it", "B", "", 0, false},
        {"Delete with the text selected clears it", "D", "", 0, false},
        {"Backspace erases before the caret", "NB", "1", 1, false},
        {"Backspace at the start erases nothing", "HB", "10", 0, false},
        {"Delete erases at the caret", "HD", "0", 0, false},
        {"Delete at the end erases nothing", "ND", "10", 2, false},
        {"Left with the text selected goes to the start", "<", "10", 0, false},
        {"Right with the text selected goes to the end", ">", "10", 2, false},
        {"Left and Right step one, within the text", "H>>><", "10", 1, false},
        {"Left stops at the start", "H<", "10", 0, false},
        {"End", "HN", "10", 2, false},
        {"Ctrl+A selects the text again", "NBA", "1", 1, true},
        {"a digit replaces the selected text", "4", "4", 1, false},
        {"a digit that replaced the text, then Backspace, clears it", "4B", "", 0, false},
        {"a digit goes in at the caret", "H5", "510", 1, false},
        {"a digit at the start of a negative text goes after the minus", "-12H5", "-512", 2, false},
        {"a minus goes in only at the start", "N-", "10", 2, false},
        {"a minus at the start of a positive text", "H-", "-10", 1, false},
        {"a second minus is refused", "-1H-", "-1", 0, false},
        {"seven digits at most", "12345678", "1234567", 7, false},
        {"eight characters with a leading minus", "-12345678", "-1234567", 8, false},
        {"a full negative text takes no digit at its start", "-1234567H9", "-1234567", 0, false},
        {"a minus does not go before seven digits", "1234567H-", "1234567", 0, false},
        {"a minus goes before six digits", "123456H-", "-123456", 1, false},
        {"another character changes nothing", "x", "10", 2, true},
        {"a digit with Ctrl changes nothing", "^", "10", 2, true},
    };
    for (const Case& c : cases) {
        p.setMask({rangeOver(1, 10, 20)});
        p.events.press(p.panel, PanelHost::rowPoint(0, kStartX));
        p.events.release(p.panel, PanelHost::rowPoint(0, kStartX));
        ASSERT_TRUE(p.state()->typing) << c.name;
        const auto bytes = p.maskBytes();
        const std::size_t steps = p.params.undoSteps();
        const EventOutcome o = typeKeys(p, c.keys);
        // Refused keys count as handled too, so a key that changes nothing is still kept from the
        // host.
        EXPECT_TRUE(o.handled()) << c.name;
        EXPECT_TRUE(p.state()->typing) << c.name;
        EXPECT_EQ(p.state()->typedText, c.text) << c.name;
        EXPECT_EQ(p.state()->caret, c.caret) << c.name;
        EXPECT_EQ(p.state()->typedTextSelected, c.selected) << c.name;
        // Editing the text touches neither the strokes nor the undo record; that is left to the
        // commit.
        EXPECT_EQ(p.maskBytes(), bytes) << c.name;
        EXPECT_EQ(p.params.undoSteps(), steps) << c.name;
        p.events.keyDown(p.panel, PF_ControlCode_Escape);
        EXPECT_FALSE(p.state()->typing) << c.name;
        EXPECT_EQ(p.maskBytes(), bytes) << c.name;
    }
}

// The failure lies in storing the result and not in the typed number, so keeping the field open
// would not help the user. It closes, the error goes to the host, and the stack keeps its old
// bytes.
TEST_F(StrokeStackDragsTest, ATypedCommitTheWriterFailsClosesTheFieldAndReportsOnce) {
    p.setMask({rangeOver(1, 10, 20)});
    p.events.press(p.panel, PanelHost::rowPoint(0, kEndX));
    p.events.release(p.panel, PanelHost::rowPoint(0, kEndX));
    ASSERT_TRUE(p.state()->typing);
    p.events.keyDown(p.panel, character('5'));
    const auto bytes = p.maskBytes();
    const std::size_t steps = p.params.undoSteps();
    p.events.clearInfoTexts();
    // The writer's lock of "Mask Strokes" (the only one of the commit) fails.
    p.host.heap.failNthLock(1);
    const EventOutcome o = p.events.keyDown(p.panel, PF_ControlCode_Enter);
    // 0 switches the planned failure off again, so the second Enter runs under normal conditions.
    p.host.heap.failNthLock(0);
    EXPECT_EQ(o.err, PF_Err_OUT_OF_MEMORY);
    EXPECT_FALSE(p.state()->typing);
    EXPECT_NE(p.lastInfoTitle(), "Frame range is too long");
    EXPECT_EQ(p.maskBytes(), bytes);
    EXPECT_EQ(p.params.undoSteps(), steps);
    // The field is closed: a further Enter reaches no field and writes nothing.
    const EventOutcome again = p.events.keyDown(p.panel, PF_ControlCode_Enter);
    EXPECT_EQ(again.err, PF_Err_NONE);
    EXPECT_FALSE(wroteStrokes(again));
    EXPECT_EQ(p.maskBytes(), bytes);
}

// A sweep or a reorder whose write fails ends there, at a drag event as at
// the release: the error reaches the host once, the host's drag ends, the
// panel shows and pages the stack again, and a later Escape puts nothing
// back.
TEST_F(StrokeStackDragsTest, ADragWhoseWriteFailsEndsWithItsMessage) {
    struct Case {
        const char* name;
        std::int32_t x;
        PF_Point to;  // where the failing event lies
        bool release;
    };
    const Case cases[] = {
        {"a sweep's drag event", kOnX, PanelHost::rowPoint(4, kOnX), false},
        {"a sweep's release", kOnX, PanelHost::rowPoint(4, kOnX), true},
        {"a reorder's release", kStrokeX, PanelHost::at(kStrokeX, gapY(5)), true},
    };
    for (const Case& c : cases) {
        p.setMask(strokes(30));
        p.events.press(p.panel, PanelHost::rowPoint(1, c.x));
        // For the sweep this is a second successful write; for the reorder it only moves the
        // pointer far enough. The bytes and undo steps are taken after it, so they show the state
        // the failure has to leave behind.
        p.events.drag(p.panel, PanelHost::rowPoint(2, c.x));
        const auto bytes = p.maskBytes();
        const std::size_t steps = p.params.undoSteps();
        p.host.heap.failNthLock(1);  // the writer's lock of "Mask Strokes"
        const EventOutcome o =
            c.release ? p.events.release(p.panel, c.to) : p.events.drag(p.panel, c.to);
        p.host.heap.failNthLock(0);
        EXPECT_EQ(o.err, PF_Err_OUT_OF_MEMORY) << c.name;
        EXPECT_FALSE(o.sendDrag) << c.name;
        EXPECT_FALSE(p.events.dragging(p.panel)) << c.name;
        EXPECT_FALSE(p.state()->visibilityDragActive) << c.name;
        EXPECT_FALSE(p.state()->reorderActive) << c.name;
        EXPECT_EQ(p.maskBytes(), bytes) << c.name;
        // Paging works again, and Escape finds no drag to undo.
        EXPECT_FALSE(wroteStrokes(p.events.keyDown(p.panel, PF_ControlCode_Escape))) << c.name;
        p.events.keyDown(p.panel, PF_ControlCode_End);
        // 30 strokes at 11 rows a page put the last page at 22. Reaching it shows that the keys
        // page the list again once the drag is over.
        EXPECT_EQ(p.state()->pageStart, 22u) << c.name;
        p.events.keyDown(p.panel, PF_ControlCode_Home);
        EXPECT_EQ(p.maskBytes(), bytes) << c.name;
        EXPECT_EQ(p.params.undoSteps(), steps) << c.name;
    }
}

// The typed entry keeps the scrub's kind for its commit, but no drag is
// going: a scrub event the host sends then (as a drag event, a release or a
// continuation click) ends the host's drag and neither scrubs the stroke
// nor disturbs the field.
TEST_F(StrokeStackDragsTest, AScrubEventWhileTypingEndsTheHostsDragAndLeavesFieldAndStroke) {
    struct Case {
        const char* name;
        PF_EventType type;
        bool lastTime;
    };
    const Case cases[] = {
        {"a drag event", PF_Event_DRAG, false},
        {"a release", PF_Event_DRAG, true},
        {"a continuation click", PF_Event_DO_CLICK, false},
    };
    for (const Case& c : cases) {
        p.setMask({rangeOver(1, 10, 20)});
        const PF_Point press = PanelHost::rowPoint(0, kStartX);
        p.events.press(p.panel, press);
        p.events.release(p.panel, press);
        ASSERT_TRUE(p.state()->typing) << c.name;
        p.events.keyDown(p.panel, character('7'));
        const auto bytes = p.maskBytes();
        const std::size_t steps = p.params.undoSteps();

        // The event is built by hand to look like part of a running scrub: it carries the scrub's
        // tag and asks for more drags, although the release has already ended that drag. last_time
        // alone tells the release from the plain drag event.
        PF_EventExtra stray{};
        stray.e_type = c.type;
        // 50 pixels across would move the start by 50 frames if the event were taken as a scrub.
        stray.u.do_click.screen_point = PF_Point{press.h + 50, press.v};
        stray.u.do_click.continue_refcon[0] = kValueScrubTag;
        stray.u.do_click.send_drag = 1;
        stray.u.do_click.last_time = c.lastTime ? 1 : 0;
        const EventOutcome o = p.events.send(p.panel, stray);
        EXPECT_EQ(o.err, PF_Err_NONE) << c.name;
        EXPECT_TRUE(o.handled()) << c.name;
        EXPECT_FALSE(o.sendDrag) << c.name;
        // A zero tag together with sendDrag off leaves the host nothing to continue.
        EXPECT_EQ(o.continueRefcon0, 0) << c.name;
        EXPECT_EQ(p.maskBytes(), bytes) << c.name;
        EXPECT_EQ(p.params.undoSteps(), steps) << c.name;
        ASSERT_TRUE(p.state()->typing) << c.name;
        EXPECT_EQ(p.state()->typedText, "7") << c.name;

        // The field commits what was typed, as if nothing had come between.
        p.events.keyDown(p.panel, PF_ControlCode_Enter);
        EXPECT_FALSE(p.state()->typing) << c.name;
        EXPECT_EQ(frames(0), (std::pair<double, double>{7, 20})) << c.name;
    }
}

}  // namespace
