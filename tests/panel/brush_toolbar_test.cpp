// The brush toolbar: its hit boxes, slider arithmetic and Info texts as
// tables, and its events (clicks, slider drags, the pressure-target list,
// Playback, the parameter array's absence) through the simulated host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "panel/brush_toolbar.h"
#include "panel/panel_event.h"
#include "tests/panel/toolbar_test_host.h"

namespace brenvallis {
namespace {

using testing::ToolbarTestHost;
using Id = ToolbarControlId;

// The points sit on and just past the edges, so the table pins where a box begins and ends.
// Buttons and sliders include their left and top edges and exclude the right and bottom ones: the
// mode button answers at x 8 and 51 but not at 52, and the sliders answer at y 111 but not at 112.
// Neighbouring sliders meet without a gap or an overlap, so x 219 is Size and x 220 is Hardness.
TEST(BrushToolbarHitTest, BoxesAndTheirFloatBoundaries) {
    struct Case {
        float x, y;
        Id id;
    };
    // Single is made of two parts: one reaching 14 units from (82, 86) with the limit included,
    // and a label band on rows 102 to 115. That is why (68, 86) hits and (67, 86) misses, while
    // (60, 102) hits although it lies further left. Erase ends exactly where Single starts, so at
    // x 82 row 71 is Erase and row 72 is Single.
    const Case cases[] = {
        {7, 30, Id::None},
        {8, 20, Id::Mode},
        {51, 63, Id::Mode},
        {52, 30, Id::None},
        {30, 64, Id::None},
        {60, 20, Id::Erase},
        {103, 71, Id::Erase},
        {104, 30, Id::None},
        {106, 30, Id::Restore},
        {149, 71, Id::Restore},
        {150, 30, Id::None},
        {155, 50, Id::None},
        {156, 20, Id::Size},
        {219, 111, Id::Size},
        {220, 111, Id::Hardness},
        {284, 60, Id::Opacity},
        {411, 50, Id::Flow},
        {412, 50, Id::None},
        {200, 112, Id::None},
        {200, 19, Id::None},
        {419, 50, Id::None},
        {420, 50, Id::PressureToggle},
        {476, 50, Id::PressureToggle},
        {477, 50, Id::None},
        {440, 23, Id::None},
        {440, 24, Id::PressureToggle},
        {440, 80, Id::PressureToggle},
        {440, 81, Id::None},
        {416, 92, Id::PressureTarget},
        {479, 113, Id::PressureTarget},
        {480, 100, Id::None},
        {416, 114, Id::None},
        {415, 100, Id::None},
        {82, 72, Id::Single},
        {82, 71, Id::Erase},
        {68, 86, Id::Single},
        {67, 86, Id::None},
        {96, 86, Id::Single},
        {60, 102, Id::Single},
        {103, 115, Id::Single},
        {103, 116, Id::None},
        {104, 102, Id::None},
        {128, 72, Id::Constant},
        {128, 100, Id::Constant},
        {149, 115, Id::Constant},
        {150, 115, Id::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hitTestToolbarPoint(c.x, c.y), c.id) << c.x << ", " << c.y;
    }
}

// A panel point must lie in the area, and it is looked up after the area's corner is taken off and
// 12 is added to y. With the corner at (100, 50), {170, 153} becomes area (70, 103) and then
// toolbar (70, 115), the last row of the Single label.
TEST(BrushToolbarHitTest, PanelPointsAreTwelveRowsAboveTheLayoutAndInsideTheArea) {
    const PF_Rect area{100, 50, 588, 594};
    // Area (30, 8) is toolbar (30, 20): the mode button's top row.
    EXPECT_EQ(hitTestToolbar(area, {130, 58}), Id::Mode);
    // Area y 7 becomes toolbar y 19, one row above the button's first row.
    EXPECT_EQ(hitTestToolbar(area, {130, 57}), Id::None);
    // The Single label band runs to toolbar y 116, area y 104.
    EXPECT_EQ(hitTestToolbar(area, {170, 153}), Id::Single);
    // The same box outside the area rectangle hits nothing.
    const PF_Rect narrow{100, 50, 120, 594};
    // The right edge is now 120, so h 130 is outside even though the mode button's box would still
    // match it.
    EXPECT_EQ(hitTestToolbar(narrow, {130, 58}), Id::None);
}

// The stored choice counts from 1 and the list rows from 0, so the row is the value less one, held
// within 0 to 3. A value outside the menu must still give a row that exists: -3 and 0 fall on the
// first row, 5 and 99 on the last.
TEST(BrushToolbarRules, PressureTargetRows) {
    const std::pair<PF_ParamValue, std::int32_t> cases[] = {{-3, 0}, {0, 0}, {1, 0}, {2, 1},
                                                            {3, 2},  {4, 3}, {5, 3}, {99, 3}};
    for (const auto& [value, row] : cases) {
        EXPECT_EQ(pressureTargetIndex(value), row) << value;
    }
}

// One pixel is worth 1 for Size and 0.5 for the percentages; Ctrl multiplies that by 0.1 and Shift
// by 10. Flow 50 with dx -1 and Shift is therefore 50 - 1 * 0.5 * 10 = 45. The result is then held
// to 1..8192 for Size and 0..100 for the others.
TEST(BrushToolbarRules, SliderStepsScaleByModifiersAndStopAtTheLimits) {
    constexpr PF_Modifiers kCtrl = PF_Mod_CMD_CTRL_KEY;
    constexpr PF_Modifiers kShift = PF_Mod_SHIFT_KEY;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        PF_ParamIndex param;
        double from, dx;
        PF_Modifiers mods;
        double to;
    };
    // The last rows guard against NaN, which would pass through an ordinary addition and stay in
    // the parameter. Size starts from its minimum, so 1 + 10 gives 11; Opacity starts from 0 and
    // gets 10 * 0.5 = 5; Flow would reach -2 and is held at 0.
    const Case cases[] = {
        {ae::kParamBrushSize, 100, 10, 0, 110},
        {ae::kParamBrushSize, 100, 10, kCtrl, 101},
        {ae::kParamBrushSize, 100, 10, kShift, 200},
        {ae::kParamBrushSize, 100, 10, kCtrl | kShift, 101},  // Ctrl wins
        {ae::kParamHardness, 50, 10, 0, 55},
        {ae::kParamOpacity, 50, -3, 0, 48.5},
        {ae::kParamFlow, 50, -1, kShift, 45},
        {ae::kParamBrushSize, 5, -10, 0, 1},
        {ae::kParamBrushSize, 8190, 10, 0, 8192},
        {ae::kParamHardness, 98, 10, 0, 100},
        {ae::kParamOpacity, 3, -10, 0, 0},
        // A value that is no number steps from the lowest one, as it paints.
        {ae::kParamBrushSize, kNaN, 10, 0, 11},
        {ae::kParamOpacity, kNaN, 10, 0, 5},
        {ae::kParamFlow, kNaN, -4, 0, 0},
    };
    // The modifiers are printed with the values because several rows differ in nothing else.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(toolbarSliderStep(c.param, c.from, c.dx, c.mods), c.to)
            << c.param << " " << c.from << " " << c.dx << " " << c.mods;
    }
}

// The texts depend on three things: the control, whether editing is on, and the current values.
// Playback overrides the controls: with editing off, Size and the pressure target share one title
// and one hint, and only the mode button has a hint of its own.
TEST(BrushToolbarRules, InfoTexts) {
    BrushToolbarValues v;
    // 37.25 lies exactly halfway between two one-decimal numbers, and the expected text is 37.2,
    // so this value also pins the rounding.
    v.size = 37.25;
    v.hardness = 100;
    v.opacity = 12.5;
    v.flow = 0;
    // A copy that differs only in the pressure switch, which changes the toggle's title and the
    // target's hint but not the target's title.
    BrushToolbarValues noPressure = v;
    noPressure.pressure = false;
    // Shared by Size, Hardness and Opacity. Flow has a hint of its own because it also explains
    // that the amount counts per dab.
    const std::string sliderHint =
        "Drag left/right; Ctrl for fine steps; Shift for coarse steps; Esc restores value";
    struct Case {
        Id id;
        bool editing;
        const BrushToolbarValues* values;
        const char* title;
        std::string hint;
    };
    const Case cases[] = {
        {Id::Mode, true, &v, "Brenvallis: Editing",
         "Click for Playback; the existing mask stays applied"},
        {Id::Mode, false, &v, "Brenvallis: Playback",
         "Click for Editing to enable painting and the brush toolbar"},
        {Id::Size, false, &v, "Brenvallis: Playback",
         "Click the play icon to enable Editing and the stroke stack"},
        {Id::PressureTarget, false, &v, "Brenvallis: Playback",
         "Click the play icon to enable Editing and the stroke stack"},
        {Id::PressureToggle, true, &v, "Brenvallis pressure: on",
         "Enable pen pressure; choose Size, Hardness, Opacity or Flow below"},
        {Id::PressureToggle, true, &noPressure, "Brenvallis pressure: off",
         "Enable pen pressure; choose Size, Hardness, Opacity or Flow below"},
        {Id::PressureTarget, true, &v, "Brenvallis pressure target",
         "Choose which setting pressure scales up to its configured value; applies to new "
         "strokes"},
        {Id::PressureTarget, true, &noPressure, "Brenvallis pressure target",
         "Enable tablet pressure to choose its target"},
        {Id::Size, true, &v, "Brenvallis Size: 37.2 px", sliderHint},
        {Id::Hardness, true, &v, "Brenvallis Hardness: 100.0%", sliderHint},
        {Id::Opacity, true, &v, "Brenvallis Opacity: 12.5%", sliderHint},
        {Id::Flow, true, &v, "Brenvallis Flow: 0.0%",
         "Amount per brush dab; drag left/right; Ctrl fine; Shift coarse; Esc restores value"},
        {Id::Erase, true, &v, "Brenvallis: Erase", "Paint toward black"},
        {Id::Restore, true, &v, "Brenvallis: Restore", "Paint toward white"},
        {Id::Single, true, &v, "Brenvallis: Single frame",
         "New strokes affect only the current frame"},
        {Id::Constant, true, &v, "Brenvallis: Constant duration", "New strokes affect every frame"},
    };
    for (const Case& c : cases) {
        const auto lines = toolbarInfoLines(c.id, c.editing, *c.values);
        // An assertion rather than an expectation, because the next lines dereference the
        // optional.
        ASSERT_TRUE(lines.has_value()) << static_cast<int>(c.id);
        EXPECT_EQ(lines->title, c.title);
        EXPECT_EQ(lines->hint, c.hint);
    }
    // A point on no control has no text in either mode, which callers see as an empty optional,
    // not as empty strings.
    EXPECT_FALSE(toolbarInfoLines(Id::None, true, v).has_value());
    EXPECT_FALSE(toolbarInfoLines(Id::None, false, v).has_value());
}

// Printed in full, 1e300 has 301 digits before the decimal point, far more than a title may hold.
// The text is cut to 99 characters, and the cut keeps the start.
TEST(BrushToolbarRules, SliderInfoLineStaysWithinItsBuffer) {
    BrushToolbarValues v;
    v.size = 1e300;
    const auto lines = toolbarInfoLines(Id::Size, true, v);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(lines->title.size(), 99u);
    // Searching backwards from position 0 can match only there, so this is a test for the prefix.
    EXPECT_EQ(lines->title.rfind("Brenvallis Size: 1000000", 0), 0u);
}

// Each test gets a new fixture and with it a new simulated host, so parameter values and toolbar
// state do not carry over from one test to the next. Inside a test they do, and many steps below
// rely on what an earlier event left behind.
class BrushToolbarEvents : public ::testing::Test {
  protected:
    // Toolbar points of the controls.
    static constexpr PF_Point kSize{188, 60};
    static constexpr PF_Point kHardness{252, 60};
    static constexpr PF_Point kMode{30, 40};
    static constexpr PF_Point kErase{82, 40};
    static constexpr PF_Point kRestore{128, 40};
    static constexpr PF_Point kToggle{448, 52};
    static constexpr PF_Point kTarget{448, 100};
    static constexpr PF_Point kSingle{82, 86};
    static constexpr PF_Point kConstant{128, 86};

    // Turns a toolbar point into the point the host would put in an event, so the tests can use
    // the same numbers as the hit box table.
    PF_Point at(PF_Point toolbarPoint) const { return t.toolbar(toolbarPoint.h, toolbarPoint.v); }
    // Moves a point sideways only, the direction a slider drag measures.
    PF_Point right(PF_Point p, int dx) const { return {p.h + dx, p.v}; }
    // A row of the open list, in area coordinates.
    PF_Point row(int r) const { return t.area(440, 104 + 22 * r + 5); }

    ToolbarTestHost t;
};

// The pointer goes 4 pixels and then, with the release, on to 10, so the release has to apply the
// remaining movement itself. Size goes from 100 to 110 over the two events, and Hardness from 50
// by 10 * 0.5 to 55. A drag that stopped listening at the release would end at 104 or 52.
TEST_F(BrushToolbarEvents, DraggingASliderStepsItsValueAndEndsOnRelease) {
    struct Case {
        PF_Point control;
        PF_ParamIndex param;
        PF_Modifiers mods;
        double expected;
        const char* info;
    };
    const Case cases[] = {
        {kSize, ae::kParamBrushSize, PF_Mod_NONE, 110, "Brenvallis Size: 110.0 px"},
        {kSize, ae::kParamBrushSize, PF_Mod_CMD_CTRL_KEY, 101, "Brenvallis Size: 101.0 px"},
        {kSize, ae::kParamBrushSize, PF_Mod_SHIFT_KEY, 200, "Brenvallis Size: 200.0 px"},
        {kHardness, ae::kParamHardness, PF_Mod_NONE, 55, "Brenvallis Hardness: 55.0%"},
    };
    for (const Case& c : cases) {
        // Three rows drag the same Size parameter, so the value is set again before each pass.
        t.setValue(c.param, c.param == ae::kParamBrushSize ? 100 : 50);
        const PF_Point start = at(c.control);
        const auto press = t.events.press(t.context, start);
        EXPECT_TRUE(press.sendDrag);
        // The tag is what the host hands back with each following drag event, and by it the
        // toolbar recognises the drag as its own.
        EXPECT_EQ(press.continueRefcon0, kToolbarDragTag);
        EXPECT_TRUE(press.outFlags & PF_OutFlag_REFRESH_UI);
        EXPECT_TRUE(press.changed.empty());  // a press moves nothing
        const auto drag = t.events.drag(t.context, right(start, 4), c.mods);
        EXPECT_TRUE(drag.sendDrag);
        EXPECT_EQ(drag.continueRefcon0, kToolbarDragTag);
        EXPECT_EQ(drag.changed, std::vector<PF_ParamIndex>{c.param});
        // Drops the texts shown so far, so that the single line counted below is the one from the
        // release.
        t.takeInfo();
        const auto release = t.events.release(t.context, right(start, 10), c.mods);
        EXPECT_FALSE(release.sendDrag);
        // A zero tag together with no request for more events tells the host that the drag is
        // over.
        EXPECT_EQ(release.continueRefcon0, 0);
        // The mask is compared with the whole flag value, so the check holds only if every bit of
        // it is set.
        EXPECT_EQ(release.eventOut & PF_EO_UPDATE_NOW, PF_EO_UPDATE_NOW);
        EXPECT_DOUBLE_EQ(t.value(c.param), c.expected);
        const auto info = t.takeInfo();
        ASSERT_EQ(info.size(), 1u);
        EXPECT_EQ(info[0].title, c.info);
        // -1 stands for no drag, since 0 is a valid parameter index.
        EXPECT_EQ(t.state()->draggedParam, -1);
        EXPECT_FALSE(t.events.dragging(t.context));
    }
}

// Escape has to write the value from before the press, not undo just the last step. Only the
// toolbar knows that the drag was given up, because the host goes on sending drag events until it
// is told to stop.
TEST_F(BrushToolbarEvents, EscapeMidDragRestoresTheStartAndTheRestOfTheDragChangesNothing) {
    const PF_Point start = at(kSize);
    t.events.press(t.context, start);
    t.events.drag(t.context, right(start, 30));
    EXPECT_DOUBLE_EQ(t.value(ae::kParamBrushSize), 130);
    // Counted after the drag has written, so the one added step below belongs to the restore
    // alone.
    const std::size_t steps = t.params.undoSteps();
    const auto escape = t.events.keyDown(t.context, PF_ControlCode_Escape);
    EXPECT_TRUE(escape.handled());
    EXPECT_TRUE(escape.outFlags & PF_OutFlag_REFRESH_UI);
    EXPECT_EQ(escape.changed, std::vector<PF_ParamIndex>{ae::kParamBrushSize});
    EXPECT_DOUBLE_EQ(t.value(ae::kParamBrushSize), 100);
    EXPECT_EQ(t.params.undoSteps(), steps + 1);
    // The host still sends the drag: it ends at its next event.
    const auto after = t.events.drag(t.context, right(start, 60));
    // The event still counts as handled, although it does nothing but end the drag.
    EXPECT_TRUE(after.handled());
    EXPECT_FALSE(after.sendDrag);
    EXPECT_EQ(after.continueRefcon0, 0);
    EXPECT_TRUE(after.changed.empty());
    EXPECT_DOUBLE_EQ(t.value(ae::kParamBrushSize), 100);
    // Escape without a drag is not the toolbar's.
    testing::gRouting = {};
    // With no drag and no open list the key must pass on, or the toolbar would swallow Escape from
    // the rest of the panel.
    t.events.keyDown(t.context, PF_ControlCode_Escape);
    EXPECT_EQ(testing::gRouting.toolbarTaken, 0);
}

// The switch can change between two events of one drag, so every step has to look at it again. The
// movement of 40 pixels is dropped whole: Size stays at 100 instead of going to 140.
TEST_F(BrushToolbarEvents, EditingSwitchedOffEndsADragAtItsNextEvent) {
    const PF_Point start = at(kSize);
    t.events.press(t.context, start);
    t.setCheckbox(ae::kParamEnablePainting, false);
    const auto o = t.events.drag(t.context, right(start, 40));
    EXPECT_TRUE(o.handled());
    EXPECT_FALSE(o.sendDrag);
    EXPECT_EQ(o.continueRefcon0, 0);
    EXPECT_TRUE(o.changed.empty());
    EXPECT_EQ(t.state()->draggedParam, -1);
    EXPECT_DOUBLE_EQ(t.value(ae::kParamBrushSize), 100);
}

// Three different places can fail here: a missing suite during a click, the redraw request during
// a hover, and a missing suite during a draw. Each error must come out as the event's result with
// its own number.
TEST_F(BrushToolbarEvents, RedrawFailuresReachTheHost) {
    t.host.basic.withhold(kPFAppSuite, kPFAppSuiteVersion6);
    EXPECT_EQ(t.events.press(t.context, at(kRestore)).err, PF_Err_INVALID_CALLBACK);
    // The suite is given back before the next step, so that each failure has a single cause.
    t.host.basic.withhold(kPFAppSuite, kPFAppSuiteVersion6, false);
    t.events.setInvalidateError(PF_Err_OUT_OF_MEMORY);
    // Size was not hovered before, so this event needs a redraw, and the redraw is the call that
    // fails.
    EXPECT_EQ(t.events.hover(t.context, at(kSize)).err, PF_Err_OUT_OF_MEMORY);
    t.events.setInvalidateError(PF_Err_NONE);
    t.host.basic.withhold(kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1);
    EXPECT_EQ(t.draw().err, PF_Err_INVALID_CALLBACK);
    t.host.basic.withhold(kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1, false);
    // The failed draw must still give back the suites it had acquired before the missing one.
    EXPECT_EQ(t.host.basic.outstanding(), 0);
}

// At 100 a drag to the right cannot raise Opacity, so the step has nothing to write, redraw or
// report. The release still redraws once and shows the value, because it ends the drag whatever
// the value did.
TEST_F(BrushToolbarEvents, AStepAtTheLimitWritesNothingAndShowsItsTextOnlyAtTheEnd) {
    t.setValue(ae::kParamOpacity, 100);
    const PF_Point start = at({316, 60});
    t.events.press(t.context, start);
    // Empties the record of texts, so that the drag below can be shown to add none.
    t.takeInfo();
    const auto up = t.events.drag(t.context, right(start, 20));
    EXPECT_TRUE(up.changed.empty());
    EXPECT_TRUE(up.handled());
    EXPECT_EQ(up.invalidations, 0);  // nothing changed: no redraw
    EXPECT_TRUE(t.takeInfo().empty());
    const auto release = t.events.release(t.context, right(start, 25));
    EXPECT_TRUE(release.changed.empty());
    EXPECT_EQ(release.invalidations, 1);
    const auto info = t.takeInfo();
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].title, "Brenvallis Opacity: 100.0%");
}

// The flag means that no further event of this click will follow. A drag begun here would never
// see its release and would stay marked as going, so the click only shows the value.
TEST_F(BrushToolbarEvents, ASliderClickWithTheLastTimeFlagStartsNoDrag) {
    PF_EventExtra click{};
    click.e_type = PF_Event_DO_CLICK;
    click.u.do_click.screen_point = at(kSize);
    click.u.do_click.last_time = 1;
    const auto o = t.events.send(t.context, click);
    EXPECT_FALSE(o.sendDrag);
    EXPECT_EQ(o.continueRefcon0, 0);
    EXPECT_TRUE(o.outFlags & PF_OutFlag_REFRESH_UI);
    EXPECT_EQ(t.state()->draggedParam, -1);
    const auto info = t.takeInfo();
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].title, "Brenvallis Size: 100.0 px");
}

// The rows run in order on one host, and each starts from what the previous one left. The second
// Restore and the second Constant therefore click a value that is already set: no undo step is
// added, but the button still redraws and shows its text. The mode rows come last, since the other
// buttons do nothing in Playback.
TEST_F(BrushToolbarEvents, ButtonsSetTheirParametersAndAClickOnTheCurrentValueWritesNothing) {
    struct Case {
        PF_Point control;
        PF_ParamIndex param;
        PF_ParamValue after;
        const char* info;
    };
    // Defaults: Erase, Constant, pressure on.
    const Case cases[] = {
        {kRestore, ae::kParamEraseRestore, ae::kPopupRestore, "Brenvallis: Restore"},
        {kRestore, ae::kParamEraseRestore, ae::kPopupRestore, "Brenvallis: Restore"},
        {kErase, ae::kParamEraseRestore, ae::kPopupErase, "Brenvallis: Erase"},
        {kSingle, ae::kParamBrushDuration, ae::kPopupSingle, "Brenvallis: Single frame"},
        {kConstant, ae::kParamBrushDuration, ae::kPopupConstant, "Brenvallis: Constant duration"},
        {kConstant, ae::kParamBrushDuration, ae::kPopupConstant, "Brenvallis: Constant duration"},
        {kToggle, ae::kParamBrushPressure, 0, "Brenvallis pressure: off"},
        {kToggle, ae::kParamBrushPressure, 1, "Brenvallis pressure: on"},
        {kMode, ae::kParamEnablePainting, 0, "Brenvallis: Playback"},
        {kMode, ae::kParamEnablePainting, 1, "Brenvallis: Editing"},
    };
    for (const Case& c : cases) {
        // Read before the click, because whether an undo step is due depends on the value actually
        // changing.
        const PF_ParamValue before = t.integer(c.param);
        const std::size_t steps = t.params.undoSteps();
        const auto o = t.events.press(t.context, at(c.control));
        EXPECT_TRUE(o.handled());
        EXPECT_TRUE(o.outFlags & PF_OutFlag_REFRESH_UI);
        EXPECT_EQ(o.invalidations, 1);
        EXPECT_FALSE(o.sendDrag);
        EXPECT_EQ(t.integer(c.param), c.after) << c.info;
        EXPECT_EQ(t.params.undoSteps(), steps + (before != c.after ? 1 : 0)) << c.info;
        const auto info = t.takeInfo();
        ASSERT_EQ(info.size(), 1u);
        EXPECT_EQ(info[0].title, c.info);
    }
}

// Clicks on switched-off controls are still taken by the toolbar, so that they do not reach what
// else listens in the panel. The hover stays at 0 too, or a control that cannot be used would be
// drawn as active.
TEST_F(BrushToolbarEvents, InPlaybackOnlyTheModeButtonReacts) {
    t.setCheckbox(ae::kParamEnablePainting, false);
    for (const PF_Point control : {kSize, kRestore, kToggle, kTarget, kSingle}) {
        const auto hover = t.events.hover(t.context, at(control));
        EXPECT_EQ(hover.cursor, kCursorDefault);
        EXPECT_TRUE(hover.handled());
        const auto info = t.takeInfo();
        ASSERT_EQ(info.size(), 1u);
        EXPECT_EQ(info[0].title, "Brenvallis: Playback");
        EXPECT_EQ(info[0].hint, "Click the play icon to enable Editing and the stroke stack");
        // Clears the routing counts, since the hover just before was routed too.
        testing::gRouting = {};
        const auto click = t.events.press(t.context, at(control));
        EXPECT_EQ(testing::gRouting.toolbarTaken, 1);
        EXPECT_TRUE(click.changed.empty());
        EXPECT_FALSE(click.sendDrag);
        EXPECT_EQ(t.state()->hoverId, 0);
    }
    // The mode button has to stay live in Playback, as it is the toolbar's way back to Editing.
    const auto hover = t.events.hover(t.context, at(kMode));
    EXPECT_EQ(hover.cursor, kCursorClickable);
    EXPECT_EQ(t.state()->hoverId, static_cast<int>(Id::Mode));
    // Checked access, so a missing text fails the test with an exception instead of reading past
    // the end.
    EXPECT_EQ(t.takeInfo().at(0).hint,
              "Click for Editing to enable painting and the brush toolbar");
    t.events.press(t.context, at(kMode));
    EXPECT_EQ(t.checkbox(ae::kParamEnablePainting), 1);
}

// A redraw is asked for only when the hovered control changes, not for every movement of the
// pointer. The point {153, 60} lies in the gap between Restore, which ends at 149, and Size, which
// starts at 156.
TEST_F(BrushToolbarEvents, CursorsAndHoverFollowThePointer) {
    struct Case {
        PF_Point point;
        PF_CursorType cursor;
        Id hover;
    };
    const Case cases[] = {
        {kSize, kCursorHorizontalDrag, Id::Size},
        {kMode, kCursorClickable, Id::Mode},
        {kTarget, kCursorClickable, Id::PressureTarget},
        {{153, 60}, kCursorDefault, Id::None},
    };
    for (const Case& c : cases) {
        const auto o = t.events.hover(t.context, at(c.point));
        EXPECT_EQ(o.cursor, c.cursor);
        EXPECT_EQ(t.state()->hoverId, static_cast<int>(c.hover));
        EXPECT_EQ(o.invalidations, 1);  // every case changes the hover
    }
    // Another point in the same gap: the hover was None and stays None, so nothing is redrawn.
    const auto same = t.events.hover(t.context, at({152, 61}));
    EXPECT_EQ(same.invalidations, 0);
    t.events.hover(t.context, at(kSize));
    // The pointer below the toolbar drops the hover and lets the event go.
    testing::gRouting = {};
    const auto below = t.events.hover(t.context, t.area(188, 112));
    EXPECT_EQ(testing::gRouting.toolbarTaken, 0);
    EXPECT_EQ(below.invalidations, 1);
    EXPECT_EQ(t.state()->hoverId, 0);
    t.events.hover(t.context, at(kSize));
    t.events.mouseExited(t.context);
    EXPECT_EQ(t.state()->hoverId, 0);
}

// Area row 111 is toolbar row 123, well below the last box, yet the toolbar still takes the click.
// The next row goes to the strip, and the toolbar's count stays at 1.
TEST_F(BrushToolbarEvents, TheToolbarOwnsAreaRowsUpTo111) {
    t.events.press(t.context, t.area(30, 111));
    EXPECT_EQ(testing::gRouting.toolbarTaken, 1);
    t.events.press(t.context, t.area(45, 112));
    EXPECT_EQ(testing::gRouting.toolbarTaken, 1);
    EXPECT_EQ(testing::gRouting.stripTaken, 1);
}

// The box still takes the click, but there is nothing to redraw, no refresh and no list. The hint
// tells the user what has to be switched on first.
TEST_F(BrushToolbarEvents, PressureTargetBoxIsInertWhilePressureIsOff) {
    t.setCheckbox(ae::kParamBrushPressure, false);
    const auto hover = t.events.hover(t.context, at(kTarget));
    EXPECT_EQ(hover.cursor, kCursorDefault);
    EXPECT_EQ(t.takeInfo().at(0).hint, "Enable tablet pressure to choose its target");
    const auto click = t.events.press(t.context, at(kTarget));
    EXPECT_TRUE(click.handled());
    EXPECT_EQ(click.invalidations, 0);
    EXPECT_FALSE(click.outFlags & PF_OutFlag_REFRESH_UI);
    EXPECT_FALSE(t.state()->dropdownOpen);
}

// The list highlights the row of the stored value under the same limits as the row lookup, so a
// stored 7 opens on row 3. Keys move the highlight only; the parameter is written by Enter or
// Return, and Escape leaves even an out-of-range value as it was.
TEST_F(BrushToolbarEvents, TheListOpensOnTheCurrentTargetAndItsKeysStayInRange) {
    const std::pair<PF_ParamValue, std::int32_t> opens[] = {{0, 0}, {3, 2}, {7, 3}};
    for (const auto& [value, row] : opens) {
        t.setChoice(ae::kParamPressureTarget, value);
        const auto click = t.events.press(t.context, at(kTarget));
        EXPECT_TRUE(click.handled());
        // Opening the list changes no parameter, so the host is not asked to refresh.
        EXPECT_FALSE(click.outFlags & PF_OutFlag_REFRESH_UI);
        EXPECT_TRUE(t.takeInfo().empty());
        ASSERT_TRUE(t.state()->dropdownOpen);
        EXPECT_EQ(t.state()->highlightedRow, row);
        t.events.keyDown(t.context, PF_ControlCode_Escape);
        EXPECT_FALSE(t.state()->dropdownOpen);
        EXPECT_EQ(t.choice(ae::kParamPressureTarget), value);
    }
    t.setChoice(ae::kParamPressureTarget, 4);
    t.events.press(t.context, at(kTarget));
    t.events.keyDown(t.context, PF_ControlCode_Down);
    EXPECT_EQ(t.state()->highlightedRow, 3);
    // Five steps from row 3 are two more than needed, which shows that the highlight stops at the
    // top and does not wrap round.
    for (int k = 0; k < 5; ++k) {
        t.events.keyDown(t.context, PF_ControlCode_Up);
    }
    EXPECT_EQ(t.state()->highlightedRow, 0);
    t.events.keyDown(t.context, PF_ControlCode_Down);
    // A character key leaves the list open and is not taken.
    testing::gRouting = {};
    t.events.keyDown(t.context, static_cast<A_long>(PF_KEYCODE_FLAG_Printable | 'a'));
    EXPECT_EQ(testing::gRouting.toolbarTaken, 0);
    EXPECT_TRUE(t.state()->dropdownOpen);
    const auto enter = t.events.keyDown(t.context, PF_ControlCode_Enter);
    EXPECT_TRUE(enter.handled());
    EXPECT_TRUE(enter.outFlags & PF_OutFlag_REFRESH_UI);
    EXPECT_EQ(enter.changed, std::vector<PF_ParamIndex>{ae::kParamPressureTarget});
    // The highlight was moved down once from row 0, and row 1 is stored as choice 2.
    EXPECT_EQ(t.choice(ae::kParamPressureTarget), 2);
    EXPECT_FALSE(t.state()->dropdownOpen);
    // Return on the row already chosen writes nothing.
    t.events.press(t.context, at(kTarget));
    const auto same = t.events.keyDown(t.context, PF_ControlCode_Return);
    EXPECT_TRUE(same.changed.empty());
    EXPECT_FALSE(t.state()->dropdownOpen);
}

// While the list is open it gets the pointer first, ahead of the toolbar's own boxes and the strip
// below. row(2) lies at area y 104 + 44 + 5 = 153, and (153 - 104) / 22 gives 2 again.
TEST_F(BrushToolbarEvents, TheOpenListFollowsThePointerAndClicks) {
    t.events.press(t.context, at(kTarget));
    const auto onRow2 = t.events.hover(t.context, row(2));
    EXPECT_EQ(onRow2.cursor, kCursorClickable);
    EXPECT_EQ(onRow2.invalidations, 1);
    EXPECT_EQ(t.state()->highlightedRow, 2);
    const auto again = t.events.hover(t.context, row(2));
    EXPECT_EQ(again.invalidations, 0);
    const auto off = t.events.hover(t.context, t.area(300, 150));
    EXPECT_EQ(off.cursor, kCursorDefault);
    // Leaving the list changes the cursor but keeps the last highlight, so the keys go on from
    // there.
    EXPECT_EQ(t.state()->highlightedRow, 2);
    // A click on a row picks it, with a refresh.
    const auto pick = t.events.press(t.context, row(3));
    EXPECT_EQ(t.choice(ae::kParamPressureTarget), 4);
    EXPECT_TRUE(pick.outFlags & PF_OutFlag_REFRESH_UI);
    EXPECT_FALSE(t.state()->dropdownOpen);
    // A click anywhere else only closes the list: the strip does not see it.
    t.events.press(t.context, at(kTarget));
    testing::gRouting = {};
    const auto away = t.events.press(t.context, t.area(45, 155));
    EXPECT_EQ(testing::gRouting.toolbarTaken, 1);
    EXPECT_FALSE(away.outFlags & PF_OutFlag_REFRESH_UI);
    EXPECT_TRUE(away.changed.empty());
    EXPECT_FALSE(t.state()->dropdownOpen);
    // Rows lie only inside the list: (ay - 104) / 22 over ay 104..191.
    t.events.press(t.context, at(kTarget));
    t.events.press(t.context, t.area(440, 192));
    // Row 192 would give (192 - 104) / 22 = 4, a fifth row that does not exist; the click is
    // outside the list and the choice stays as it was.
    EXPECT_EQ(t.choice(ae::kParamPressureTarget), 4);
}

// The list is checked against both switches when an event arrives, so a Return that comes after
// one was turned off closes it without choosing anything.
TEST_F(BrushToolbarEvents, TheListClosesWhenEditingOrPressureIsFoundOff) {
    for (const PF_ParamIndex off : {ae::kParamEnablePainting, ae::kParamBrushPressure}) {
        t.setCheckbox(off, true);
        t.events.press(t.context, at(kTarget));
        ASSERT_TRUE(t.state()->dropdownOpen);
        t.setCheckbox(off, false);
        t.events.keyDown(t.context, PF_ControlCode_Return);
        EXPECT_FALSE(t.state()->dropdownOpen);
        EXPECT_EQ(t.choice(ae::kParamPressureTarget), 1);
        // Switched on again, or the list could not open in the next pass or after the loop.
        t.setCheckbox(off, true);
    }
    t.events.press(t.context, at(kTarget));
    // Losing the focus closes the list as well, with no parameter involved.
    t.events.deactivate(t.context);
    EXPECT_FALSE(t.state()->dropdownOpen);
}

// The click record does not say which button was used, so the toolbar looks at the key state of
// the system, simulated here. The click is kept from the other listeners, yet it is not reported
// to the host as handled.
TEST_F(BrushToolbarEvents, ClicksOfOtherButtonsAreTakenWithoutEffect) {
    t.system.pressKey(platform::kVirtualKeyRightButton);
    const auto o = t.events.press(t.context, at(kRestore));
    EXPECT_EQ(testing::gRouting.toolbarTaken, 1);
    EXPECT_TRUE(o.changed.empty());
    EXPECT_FALSE(o.handled());
    EXPECT_EQ(t.choice(ae::kParamEraseRestore), ae::kPopupErase);
}

// The last argument of send leaves out the parameter array. Events that need a value have to fail
// with an error instead of reading through a null pointer, and the failure must not disturb a drag
// that is going on.
TEST_F(BrushToolbarEvents, WithoutParametersAnEventItMustActOnIsRefused) {
    // A fresh click, a draw and a cursor event in the toolbar.
    for (const PF_EventType type : {PF_Event_DO_CLICK, PF_Event_DRAW, PF_Event_ADJUST_CURSOR}) {
        PF_EventExtra e{};
        e.e_type = type;
        // The event data is a union, and the cursor event keeps its point at another offset than a
        // click, so the member has to match the type.
        if (type == PF_Event_ADJUST_CURSOR) {
            e.u.adjust_cursor.screen_point = at(kSize);
        } else {
            e.u.do_click.screen_point = at(kSize);
        }
        EXPECT_EQ(t.events.send(t.context, e, false).err, PF_Err_BAD_CALLBACK_PARAM) << type;
    }
    // A drag step and Escape during a drag, before any parameter is read.
    const PF_Point start = at(kSize);
    t.events.press(t.context, start);
    PF_EventExtra drag{};
    drag.e_type = PF_Event_DRAG;
    drag.u.do_click.screen_point = right(start, 5);
    // The host returns these two fields from the previous reply; without them the event would not
    // look like a step of this drag.
    drag.u.do_click.send_drag = 1;
    drag.u.do_click.continue_refcon[0] = kToolbarDragTag;
    EXPECT_EQ(t.events.send(t.context, drag, false).err, PF_Err_BAD_CALLBACK_PARAM);
    PF_EventExtra escape{};
    escape.e_type = PF_Event_KEYDOWN;
    escape.u.key_down.keycode = PF_ControlCode_Escape;
    EXPECT_EQ(t.events.send(t.context, escape, false).err, PF_Err_BAD_CALLBACK_PARAM);
    // Both refused events leave the drag as it was, so it can go on once parameters arrive again.
    EXPECT_EQ(t.state()->draggedParam, ae::kParamBrushSize);
    // A drag event whose drag is no longer going ends without parameters.
    t.events.deactivate(t.context);
    const auto ended = t.events.send(t.context, drag, false);
    EXPECT_EQ(ended.err, PF_Err_NONE);
    EXPECT_FALSE(ended.sendDrag);
    EXPECT_TRUE(ended.handled());
}

// The same point is sent to the custom control of another parameter and to a composition window.
// Position alone is not enough for the toolbar to take an event: window and parameter have to
// match too.
TEST_F(BrushToolbarEvents, EventsOfOtherAreasAndWindowsAreNotTaken) {
    const auto other = t.events.openEffectControls(ae::kParamStrokeStack, testing::kArea);
    t.events.press(other, at(kRestore));
    const auto comp = t.events.openComp();
    t.events.press(comp, at(kRestore));
    EXPECT_EQ(testing::gRouting.toolbarTaken, 0);
    EXPECT_EQ(t.choice(ae::kParamEraseRestore), ae::kPopupErase);
}

// State is made only when an event concerns the toolbar, so passing over the rest of the panel
// allocates none. Closing must free it, and the count at the end shows that no context was closed
// with state still attached.
TEST_F(BrushToolbarEvents, TheStateLivesFromTheFirstUseToCloseContext) {
    EXPECT_EQ(t.state(), nullptr);
    t.events.hover(t.context, t.area(10, 300));  // below the toolbar: no state
    EXPECT_EQ(t.state(), nullptr);
    t.draw();
    ASSERT_NE(t.state(), nullptr);
    EXPECT_EQ(t.state()->draggedParam, -1);
    EXPECT_EQ(t.state()->hoverId, 0);
    t.events.close(t.context);
    EXPECT_EQ(t.events.closedWithState(), 0);
}

}  // namespace
}  // namespace brenvallis
