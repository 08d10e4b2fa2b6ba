// Composition events through EffectMain: routing by window and event type,
// the session's life with its context, the brush at pen-down, the Alt flip,
// the cursor, the keys and the ways a stroke ends.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "paint_test_support.h"
#include "sdk/bv_helpers.h"

namespace brenvallis::paint_testing {
namespace {

// Expected in the second plugin_state slot of a composition context, next to the session's address
// in the first. A zero there means that the context has no painting session.
constexpr A_intptr_t kCompSessionTag = BV_FourCC('B', 'V', 'C', 'X');
constexpr A_long kRightButton = platform::kVirtualKeyRightButton;

A_long character(char c) {
    // The cast to unsigned char keeps a character with its high bit set from being sign-extended
    // into the flag bits above it.
    return static_cast<A_long>(PF_KEYCODE_FLAG_Printable | static_cast<unsigned char>(c));
}

// Adds nothing to PaintTest; it gives these tests a suite name of their own.
class CompEventsTest : public PaintTest {};

TEST_F(CompEventsTest, EventsRouteByWindowAndNeedTheirRecords) {
    EXPECT_EQ(events.context(comp).plugin_state[1], kCompSessionTag);
    EXPECT_NE(events.context(comp).plugin_state[0], 0);

    // Effect Controls and other windows never reach the painting session.
    const auto ec = events.openEffectControls(ae::kParamEraseRestore, PF_Rect{0, 0, 488, 544});
    EXPECT_EQ(events.context(ec).plugin_state[1], 0);
    PF_EventExtra click{};
    click.e_type = PF_Event_DO_CLICK;
    EXPECT_EQ(events.send(ec, click).err, PF_Err_NONE);
    EXPECT_EQ(events.context(ec).plugin_state[1], 0);
    // The context's window type is changed by hand to send the same click as from a layer window,
    // and put back afterwards so that the context ends as the kind it was opened as.
    events.context(ec).w_type = PF_Window_LAYER;
    EXPECT_EQ(events.send(ec, click).err, PF_Err_NONE);
    events.context(ec).w_type = PF_Window_EFFECT;

    // No event record, no context, no parameters: 516 and nothing changes.
    EXPECT_EQ(EffectMain(PF_Cmd_EVENT, host().in.get(), host().out.get(), params.array(), nullptr,
                         nullptr),
              PF_Err_BAD_CALLBACK_PARAM);
    PF_EventExtra orphan{};
    EXPECT_EQ(EffectMain(PF_Cmd_EVENT, host().in.get(), host().out.get(), params.array(), nullptr,
                         &orphan),
              PF_Err_BAD_CALLBACK_PARAM);
    PF_EventExtra noParams{};
    noParams.e_type = PF_Event_DO_CLICK;
    // The left button is down, so this click would start a stroke if its parameters were there.
    // The empty mask below shows that it did not.
    input.setButtons(true, false, false);
    EXPECT_EQ(events.send(comp, noParams, false).err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(mask(), simhost::writeMaskBytes({}));
}

TEST_F(CompEventsTest, TheNewStrokeTakesTheBrushAndTheNextId) {
    params[ae::kParamEraseRestore].u.pd.value = ae::kPopupRestore;
    params[ae::kParamBrushSize].u.fs_d.value = 10000.0;  // radius clamped to 4096
    params[ae::kParamHardness].u.fs_d.value = 25.0;
    params[ae::kParamOpacity].u.fs_d.value = 150.0;
    params[ae::kParamFlow].u.fs_d.value = -3.0;
    params[ae::kParamPressureTarget].u.pd.value = 3;
    host().in->pixel_aspect_ratio = PF_RationalScale{10, 11};
    // Alt at pen-down inverts the popup's Restore.
    press(5, 6, PF_Mod_OPT_ALT_KEY);
    release(5, 6, PF_Mod_OPT_ALT_KEY);
    // The slider values in the stroke's own units: the size is halved to 5000 and limited to 4096,
    // 25 percent becomes 0.25, 150 and -3 are limited to 1 and 0, and the popup's 3, counted from
    // one, is stored as 2.
    MaskStrokeRecord expected = brushRecord(1, pointsAt({{5, 6}}));
    expected.mode = 0;
    expected.size = 4096.0f;
    expected.hardness = 0.25f;
    expected.opacity = 1.0f;
    expected.flow = 0.0f;
    // The division is done in double and narrowed afterwards. The masks are compared byte by byte,
    // so another order of rounding could fail the test.
    expected.pixelAspect = static_cast<float>(10.0 / 11.0);
    expected.pressureTarget = 2;
    EXPECT_EQ(mask(), simhost::writeMaskBytes({expected}));
    EXPECT_EQ(selected(), 1);
}

// A slider that holds no number gives the brush its lowest value, as the
// toolbar shows it, so the stroke still meets the stroke rules.
TEST_F(CompEventsTest, ASliderThatIsNotANumberPaintsAtItsLowestValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        PF_ParamIndex param;
        // A pointer to member lets one loop set the field that belongs to each slider, while the
        // rest of the expected stroke keeps the values of brushRecord.
        float MaskStrokeRecord::*field;
        float lowest;
    };
    const Row rows[] = {
        {ae::kParamBrushSize, &MaskStrokeRecord::size, 0.5f},
        {ae::kParamHardness, &MaskStrokeRecord::hardness, 0.0f},
        {ae::kParamOpacity, &MaskStrokeRecord::opacity, 0.0f},
        {ae::kParamFlow, &MaskStrokeRecord::flow, 0.0f},
    };
    std::vector<MaskStrokeRecord> expected;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.param);
        const double before = params[r.param].u.fs_d.value;
        params[r.param].u.fs_d.value = nan;
        const EventOutcome down = press(5, 6);
        EXPECT_EQ(down.err, PF_Err_NONE);
        EXPECT_TRUE(down.sendDrag);
        release(5, 6);
        // Each slider gets its old value back before the next row, so every stroke has exactly one
        // field at its lowest. The lowest radius is 0.5.
        params[r.param].u.fs_d.value = before;
        MaskStrokeRecord s = brushRecord(expected.size() + 1, pointsAt({{5, 6}}));
        s.*r.field = r.lowest;
        expected.push_back(s);
        EXPECT_EQ(mask(), simhost::writeMaskBytes(expected));
    }
}

TEST_F(CompEventsTest, AStackAtTheIdLimitRefusesANewStroke) {
    MaskStrokeRecord top =
        brushRecord(std::numeric_limits<std::uint64_t>::max(), pointsAt({{1, 1}}));
    loadMask(simhost::writeMaskBytes({top}));
    const Bytes before = mask();
    const EventOutcome o = press(10, 10);
    EXPECT_EQ(o.err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host().out.returnMessage(), "Brenvallis: Stroke ID limit reached");
    EXPECT_NE(o.outFlags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    // Without sendDrag no continuation follows, so a refused stroke receives no further points.
    EXPECT_FALSE(o.sendDrag);
    EXPECT_EQ(mask(), before);
}

TEST_F(CompEventsTest, SingleStrokesCoverTheLayerFrameOfTheirPenDown) {
    struct Row {
        A_long time, timeStep, localStep;
        std::int64_t start;
        std::uint32_t length;
    };
    // The start is the time rounded down to a multiple of the step, and down means towards minus
    // infinity: 250 gives 200, but -50 gives -100 and not 0. In the last row the step's size is
    // 2147483648, which does not fit a signed 32-bit number; hence the unsigned length.
    const Row rows[] = {
        {250, 100, 0, 200, 100},
        {-50, 100, 0, -100, 100},
        {250, 7, -100, 200, 100},  // the local step wins, by its size
        {std::numeric_limits<A_long>::min(), 0, std::numeric_limits<A_long>::min(),
         std::numeric_limits<A_long>::min(), 0x80000000u},
    };
    params[ae::kParamBrushDuration].u.pd.value = ae::kPopupSingle;
    host().in->time_scale = 600;
    std::vector<MaskStrokeRecord> expected;
    for (const Row& r : rows) {
        host().in->current_time = r.time;
        host().in->time_step = r.timeStep;
        host().in->local_time_step = r.localStep;
        press(7, 8);
        // Each row paints a whole stroke, so the ids count on and the expected mask keeps the
        // strokes of the earlier rows. A later frame must not change the range of a stroke already
        // painted.
        release(7, 8);
        MaskStrokeRecord s = brushRecord(expected.size() + 1, pointsAt({{7, 8}}));
        s.lifetime = 1;
        s.start = r.start;
        s.timeScale = 600;
        s.length = r.length;
        expected.push_back(s);
        EXPECT_EQ(mask(), simhost::writeMaskBytes(expected)) << r.time;
    }
    // Without a frame duration no Single stroke starts.
    host().in->time_step = host().in->local_time_step = 0;
    const EventOutcome o = press(7, 8);
    // The click is taken, so the host does nothing else with it, but no stroke is begun and no
    // parameter changes; the user is told why in the Info text.
    EXPECT_TRUE(o.handled());
    EXPECT_FALSE(o.sendDrag);
    EXPECT_TRUE(o.changed.empty());
    ASSERT_FALSE(events.infoTexts().empty());
    EXPECT_EQ(events.infoTexts().back().title, "Brenvallis: Single duration unavailable");
    EXPECT_EQ(events.infoTexts().back().hint,
              "The host did not provide a valid layer-frame duration");
}

// The popup's mode at pen-down is the stroke's through all its drags; Alt
// held flips it to the other one either way.
TEST_F(CompEventsTest, ThePopupsModeHoldsThroughTheDragsAndAltFlipsEitherWay) {
    struct Row {
        PF_ParamValue popup;
        PaintMode mode;
        PaintMode withAlt;
    };
    const Row rows[] = {
        {ae::kPopupErase, PaintMode::Erase, PaintMode::Restore},
        {ae::kPopupRestore, PaintMode::Restore, PaintMode::Erase},
    };
    int y = 10;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.popup);
        params[ae::kParamEraseRestore].u.pd.value = r.popup;
        press(10, y);
        EXPECT_EQ(strokes().back().mode, r.mode);
        for (int k = 1; k <= 3; ++k) {
            // The 40 ms between events give the write pacing time to let each drag through, so
            // strokes() shows the state after this very event.
            wait(40'000);
            drag(10 + 5 * k, y);
            EXPECT_EQ(strokes().back().mode, r.mode) << "drag " << k;
        }
        wait(40'000);
        // Alt flips the whole current stroke and not just the points from here on, which is why
        // one mode per stroke is compared. The next drag without Alt turns it back.
        drag(30, y, PF_Mod_OPT_ALT_KEY);
        EXPECT_EQ(strokes().back().mode, r.withAlt);
        wait(40'000);
        drag(35, y);
        wait(40'000);
        release(35, y);
        EXPECT_EQ(strokes().back().mode, r.mode);
        // The press at 10 and the drags at 15, 20, 25, 30 and 35 make six points. The release
        // repeats the position of the last drag and adds none.
        EXPECT_EQ(strokes().back().points.size(), 6u);
        y += 30;
    }
    EXPECT_EQ(strokes().size(), 2u);
}

TEST_F(CompEventsTest, AltFlipsTheStrokeAtOnceAndBackButNotOnTheLastEvent) {
    live.setLatency(1'000'000);  // the pacer holds every ordinary write back
    press(10, 10);
    wait(5'000);
    // With a latency of one second an ordinary new point is held back. This shows that the pacing
    // is at work, so the writes below can only come from the change of mode.
    EXPECT_TRUE(drag(11, 10).changed.empty());
    wait(5'000);
    const EventOutcome flip = drag(12, 10, PF_Mod_OPT_ALT_KEY);
    EXPECT_FALSE(flip.changed.empty());
    // A flip changes how all of the stroke looks, so it goes past the pacing and asks for an
    // update at once. Going back to Erase is a flip as well and is written in the same way.
    EXPECT_NE(flip.eventOut & PF_EO_UPDATE_NOW, 0);
    EXPECT_EQ(strokes().back().mode, PaintMode::Restore);
    wait(5'000);
    EXPECT_FALSE(drag(13, 10).changed.empty());
    EXPECT_EQ(strokes().back().mode, PaintMode::Erase);
    wait(5'000);
    // Alt on the closing event is ignored, so the stroke keeps the mode of its last drag. Its
    // points were written with that drag too, and the mask is not the first change reported here.
    const EventOutcome up = release(13, 10, PF_Mod_OPT_ALT_KEY);
    EXPECT_EQ(strokes().back().mode, PaintMode::Erase);
    EXPECT_TRUE(up.changed.empty() || up.changed[0] != ae::kParamMaskStrokes);
}

TEST_F(CompEventsTest, AStrokeThatNeverMovesIsWrittenOnceWithOnePoint) {
    const std::size_t before = params.recordedSteps();
    press(30, 30);
    for (int k = 0; k < 5; ++k) {
        wait(50'000);
        // A drag that does not move adds no point and reports no change, however long the pen
        // rests, so the undo list does not fill with equal steps.
        EXPECT_TRUE(drag(30, 30).changed.empty());
    }
    release(30, 30);
    ASSERT_EQ(strokes().size(), 1u);
    EXPECT_EQ(strokes()[0].points.size(), 1u);
    // The pen-down write and the selection at pen-up.
    const auto entries = params.undoEntries();
    ASSERT_EQ(params.recordedSteps(), before + 2);
    EXPECT_EQ(entries.back().changed, std::vector<PF_ParamIndex>{ae::kParamSelectedStroke});
}

TEST_F(CompEventsTest, CursorAndClicksFollowTheMouseButtons) {
    const EventOutcome over = events.hover(comp, {40, 30});
    EXPECT_EQ(over.cursor, 8);
    EXPECT_TRUE(over.handled());
    EXPECT_EQ(over.invalidations, 1);
    // Within 16 ms the view is not invalidated again.
    wait(10'000);
    // The hover is still handled; what is saved is the repeated invalidation, here 10 ms after the
    // last one.
    EXPECT_EQ(events.hover(comp, {41, 30}).invalidations, 0);

    // A hover carries no press of its own, so the right button is set in the system's key state.
    // While it is held the plugin leaves both the event and the cursor alone.
    system.pressKey(kRightButton);
    const EventOutcome right = events.hover(comp, {40, 30});
    EXPECT_FALSE(right.handled());
    EXPECT_EQ(right.cursor, PF_Cursor_NONE);
    // Left and right together start nothing.
    input.setButtons(true, false, true);
    const EventOutcome both = events.press(comp, {40, 30});
    EXPECT_FALSE(both.sendDrag);
    EXPECT_TRUE(both.changed.empty());
    input.setButtons(false, false, false);

    // A Ctrl-click is a brush-size drag, never a stroke.
    EXPECT_TRUE(press(40, 30, PF_Mod_CMD_CTRL_KEY).changed.empty());
    EXPECT_EQ(strokes().size(), 0u);
}

TEST_F(CompEventsTest, OnlyTheShortcutKeysAreTaken) {
    struct Row {
        A_long code;
        PF_Modifiers mods;
        bool taken;
    };
    const Row rows[] = {
        {character('['), PF_Mod_NONE, true},
        {character(']'), PF_Mod_SHIFT_KEY | PF_Mod_CMD_CTRL_KEY, true},
        {character('O'), PF_Mod_NONE, true},
        {character('O'), PF_Mod_CMD_CTRL_KEY, false},
        {character('['), PF_Mod_OPT_ALT_KEY, false},
        {character('x'), PF_Mod_NONE, false},
        {PF_ControlCode_Escape, PF_Mod_NONE, false},
    };
    // Starting a stroke first puts the whole table, Escape included, to the test while painting.
    press(10, 10);  // Escape while painting is not taken either
    for (const Row& r : rows) {
        // The same key can go either way by its modifiers: O is taken alone but not with Ctrl, and
        // a bracket is taken with Shift and Ctrl but not with Alt.
        EXPECT_EQ(events.keyDown(comp, r.code, r.mods).handled(), r.taken) << r.code;
    }
}

TEST_F(CompEventsTest, MouseExitKeepsTheStrokeButDeactivationEndsIt) {
    press(10, 10);
    const EventOutcome exited = events.mouseExited(comp);
    EXPECT_EQ(exited.err, PF_Err_NONE);
    wait(40'000);
    // Leaving the view does not end the stroke, so the drag that follows still writes.
    EXPECT_FALSE(drag(20, 10).changed.empty());
    const Bytes written = mask();

    // Deactivation ends the stroke without a pen-up. The late drag is therefore neither handled
    // nor continued, what was written stays, and the selection that a pen-up would make never
    // happens, so it remains 0.
    events.deactivate(comp);
    wait(40'000);
    const EventOutcome d = drag(30, 10);
    EXPECT_FALSE(d.sendDrag);
    EXPECT_FALSE(d.handled());
    EXPECT_EQ(mask(), written);
    EXPECT_EQ(selected(), 0);
}

TEST_F(CompEventsTest, ContinuationsThatArriveAsClicksGrowTheStrokeToo) {
    // From here on the simulated host delivers drag and release events as clicks. The session has
    // to know them by the running stroke and not by their event type, or each one would begin a
    // stroke of its own.
    events.setContinuationsAsClicks(true);
    press(10, 10);
    wait(40'000);
    EXPECT_TRUE(drag(20, 10).sendDrag);
    wait(40'000);
    EXPECT_FALSE(release(30, 10).sendDrag);
    ASSERT_EQ(strokes().size(), 1u);
    // The press, the drag and the release each gave one point, so the closing event's position is
    // counted as well.
    EXPECT_EQ(strokes()[0].points.size(), 3u);
    EXPECT_EQ(selected(), 1);
}

TEST_F(CompEventsTest, PointsAtTheMappingLimitDoNotMap) {
    // Zoomed out, window point 32,766 is still inside the 16.16 range.
    events.view(comp).setTransform(simhost::ViewTransform::affine(4.0, 0, 0));
    // One pixel decides: a press at 32767 starts nothing, while 32766 is mapped and begins a
    // stroke.
    EXPECT_FALSE(press(32767, 10).sendDrag);
    EXPECT_TRUE(press(32766, 10).sendDrag);
    release(32766, 10);
    ASSERT_EQ(strokes().size(), 1u);
    // The layer point is 32766 / 4 = 8191.5, which a float holds exactly, so the values can be
    // compared without a tolerance.
    EXPECT_EQ(strokes()[0].points[0].x, 32766.0f / 4.0f);
}

}  // namespace
}  // namespace brenvallis::paint_testing
