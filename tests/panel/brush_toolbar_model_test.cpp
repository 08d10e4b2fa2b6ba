// The brush toolbar's model without a host: tables of events (clicks, cursor
// moves, drag steps, keys, the open pressure-target list, the panel's
// focus and a missing parameter array), each from a given state and given
// parameter values, against the answer the toolbar's rules give.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/params.h"
#include "panel/brush_toolbar_model.h"
#include "panel/panel_event.h"

namespace brenvallis {
namespace {

using Id = ToolbarControlId;
using Kind = ToolbarEventKind;
using Drag = ToolbarDragAnswer;

// The control area: 488 x 544 at (100, 50) in the panel.
constexpr PF_Rect kArea{100, 50, 588, 594};

// Toolbar points (area y + 12) of the controls.
struct ToolbarPoint {
    int x, y;
};
// Each of these points hits one control in the cases below, so a change to the toolbar's layout
// has to keep the point inside its control or move it here.
constexpr ToolbarPoint kMode{30, 40};
constexpr ToolbarPoint kErase{82, 40};
constexpr ToolbarPoint kRestore{128, 40};
constexpr ToolbarPoint kSize{188, 60};
constexpr ToolbarPoint kOpacity{316, 60};
constexpr ToolbarPoint kToggle{448, 52};
constexpr ToolbarPoint kTarget{448, 100};
constexpr ToolbarPoint kSingle{82, 86};
constexpr ToolbarPoint kConstant{128, 86};
constexpr ToolbarPoint kGap{153, 60};  // between the buttons and the sliders

// The toolbar's y is 12 more than the area's, so 12 comes off before the area's top goes on: kSize
// {188, 60} is area y 48 and panel point (288, 98).
PF_Point panelPoint(ToolbarPoint p) {
    return {kArea.left + p.x, kArea.top + p.y - 12};
}

// Base of the click, cursor and drag events. It sets the left button even for a plain cursor move;
// helpers and cases that need something else change the copy they get back.
ToolbarInput pointer(Kind kind, PF_Point point) {
    ToolbarInput in;
    in.kind = kind;
    in.onControlArea = true;
    in.area = kArea;
    in.point = point;
    in.leftButtonOnly = true;
    return in;
}
// Goes through panelPoint, so the cases name a control and the toolbar still receives panel
// coordinates.
ToolbarInput press(ToolbarPoint p) {
    return pointer(Kind::Click, panelPoint(p));
}
ToolbarInput hover(ToolbarPoint p) {
    return pointer(Kind::Cursor, panelPoint(p));
}
// A press or hover at an area point (the list's rows lie below the toolbar).
ToolbarInput pressArea(int ax, int ay) {
    return pointer(Kind::Click, {kArea.left + ax, kArea.top + ay});
}
ToolbarInput hoverArea(int ax, int ay) {
    return pointer(Kind::Cursor, {kArea.left + ax, kArea.top + ay});
}
// Clears leftButtonOnly as well as setting middleOrRightButton, because pointer() has already set
// the first and the two flags would otherwise contradict each other.
ToolbarInput rightPress(ToolbarPoint p) {
    ToolbarInput in = press(p);
    in.leftButtonOnly = false;
    in.middleOrRightButton = true;
    return in;
}
// A press that is also its own last event, meaning the button is already up when it arrives. A
// slider must then not start a drag.
ToolbarInput lastPress(ToolbarPoint p) {
    ToolbarInput in = press(p);
    in.lastTime = true;
    return in;
}
// A drag event of the toolbar's drag at panel x.
ToolbarInput dragTo(int x, PF_Modifiers modifiers = PF_Mod_NONE, bool last = false) {
    // Here x is a panel x and not relative to the area, the same scale as lastX in the state. The
    // y stays at 100 for every step, since the expected answers depend on x alone.
    ToolbarInput in = pointer(Kind::Drag, {x, 100});
    // Both flags are needed for a step of the toolbar's own drag. The "another drag" case clears
    // only continuesDrag and expects the event to be let go.
    in.continuesDrag = true;
    in.belongsToDrag = true;
    in.modifiers = modifiers;
    in.lastTime = last;
    return in;
}
// Carries no point and no button. The cases pass -1 for a character, which is a key press without
// a control code.
ToolbarInput key(std::int32_t controlKey) {
    ToolbarInput in;
    in.kind = Kind::Key;
    in.onControlArea = true;
    in.area = kArea;
    in.controlKey = controlKey;
    return in;
}
// For events that need nothing beyond their kind and the area. It leaves the point and the buttons
// at their defaults.
ToolbarInput ofKind(Kind kind) {
    ToolbarInput in;
    in.kind = kind;
    in.onControlArea = true;
    in.area = kArea;
    return in;
}

// The state holds the hovered control as a plain integer, hence the cast; 0 stands for no hover,
// as the focus cases show.
ToolbarState hovering(Id id) {
    ToolbarState s;
    s.hoverId = static_cast<std::int32_t>(id);
    return s;
}
// A drag under way: the parameter, its value when the drag began (what Escape writes back) and the
// x of the last step, from which the next one is measured. A param of -1 means that no drag is
// going, though the other two fields may still hold old values.
ToolbarState dragging(PF_ParamIndex param, double start, std::int32_t lastX) {
    ToolbarState s;
    s.draggedParam = param;
    s.dragStartValue = start;
    s.lastX = lastX;
    return s;
}
// Rows count from 0 while the parameter's values count from 1, so row 2 stands for target 3.
ToolbarState listOpen(std::int32_t row) {
    ToolbarState s;
    s.dropdownOpen = true;
    s.highlightedRow = row;
    return s;
}
// A copy of a value with one change made.
template <typename T, typename Change>
T with(T value, Change change) {
    // The value came in as a copy, so a const state or event can be the starting point and stays
    // unchanged for the other cases.
    change(value);
    return value;
}

// Defaults: Editing, Erase, every slider at 100, pressure on for Size, Constant.
const BrushToolbarValues kEditing{};
// Fields that are not named keep their defaults, so this differs from kEditing in the one flag
// only.
const BrushToolbarValues kPlayback{.editing = false};
const BrushToolbarValues kNoPressure{.pressure = false};
// Lies away from both the default and the limits, so a drag can go either way and a value read
// from here can't be mistaken for the default 100.
const BrushToolbarValues kHalf{.size = 50, .hardness = 50, .opacity = 50, .flow = 50};

// The defaults describe an event that is let go with a fresh state. A case whose state should
// survive has to name it: leaving out .state means a default ToolbarState and not "unchanged".
struct Expected {
    ToolbarState state;
    bool taken = false;
    bool handled = false;
    // Separate from redrawNow: keys in the open list expect only refreshUi, a changed highlight
    // under the pointer only redrawNow, and a button click both.
    bool refreshUi = false;
    bool redrawNow = false;
    // Untouched is the answer wherever no drag is started, stepped or ended, which includes
    // hovers, keys and clicks in the open list.
    Drag drag = Drag::Untouched;
    // Filled only for cursor moves that land on the toolbar or meet the open list. Empty means
    // that the answer must not set a cursor at all, which differs from setting the default one.
    std::optional<PF_CursorType> cursor;
    // One event writes at most one parameter. Empty also covers a drag step that can't move the
    // value any further.
    std::optional<ToolbarParamWrite> write;
    // Null means that no info lines may be given. Only the title is compared, so other text in the
    // lines can change without failing a case.
    const char* info = nullptr;  // the title line
    // Expected for clicks, hovers and draws that the toolbar itself takes, and not for drag steps,
    // keys or answers of the open list.
    bool keepState = false;
    bool draw = false;
    // In the cases that expect this the state stays as it was before and every other flag is off:
    // the event can't be answered without the values.
    bool needsParams = false;
};

struct Case {
    const char* name;
    ToolbarState before;
    ToolbarInput input;
    // Null stands for a missing parameter array. The case stores only the address, so the values
    // must outlive the loop that checks the table.
    const BrushToolbarValues* values;
    Expected expected;
};

void check(const Case& c) {
    // Adds the case's name to each failure below, since all cases of a table fail on the same
    // lines.
    SCOPED_TRACE(c.name);
    // The answer depends on these three arguments alone, so each case stands by itself and the
    // order within a table doesn't matter.
    const ToolbarAnswer a = answerToolbarEvent(c.before, c.input, c.values);
    const Expected& e = c.expected;
    EXPECT_EQ(a.state, e.state);
    EXPECT_EQ(a.taken, e.taken);
    EXPECT_EQ(a.handled, e.handled);
    EXPECT_EQ(a.refreshUi, e.refreshUi);
    EXPECT_EQ(a.redrawNow, e.redrawNow);
    EXPECT_EQ(a.drag, e.drag);
    EXPECT_EQ(a.cursor, e.cursor);
    EXPECT_EQ(a.write, e.write);
    EXPECT_EQ(a.info.has_value(), e.info != nullptr);
    // EXPECT_EQ doesn't stop the function when the line above fails, so both sides are tested
    // again before the title is read.
    if (a.info && e.info != nullptr) {
        EXPECT_EQ(a.info->title, e.info);
    }
    EXPECT_EQ(a.keepState, e.keepState);
    EXPECT_EQ(a.draw, e.draw);
    EXPECT_EQ(a.needsParams, e.needsParams);
}

constexpr PF_CursorType kDefault = kCursorDefault;
constexpr PF_CursorType kClick = kCursorClickable;
constexpr PF_CursorType kHDrag = kCursorHorizontalDrag;

// Lets the tables name the parameter and its new value in one expression. Flags are written as 0
// or 1 and go through the same double as the slider values.
ToolbarParamWrite write(PF_ParamIndex index, double value) {
    return {index, value};
}

TEST(BrushToolbarModel, ClicksOnTheControls) {
    // Serves as the state before most clicks and also equals the default expected state, so cases
    // that leave the state alone needn't name it.
    const ToolbarState fresh;
    // A button click writes its parameter, refreshes the parameter UI,
    // redraws, ends any drag and shows the lines of the value it set.
    const Expected button{.taken = true,
                          .handled = true,
                          .refreshUi = true,
                          .redrawNow = true,
                          .drag = Drag::End,
                          .keepState = true};
    // Fills in the two parts that differ from button to button. The title must show the value
    // after the write: the mode button pressed in Editing writes 0 and already says "Playback".
    auto clicked = [&](ToolbarParamWrite w, const char* info) {
        Expected e = button;
        e.write = w;
        e.info = info;
        return e;
    };
    // The slider press uses kHalf and kOpacity, so the drag record starts at value 50 and panel x
    // 100 + 316 = 416, and nothing is written yet. With the button already up the press leaves no
    // record and answers End. Where a button ends an old drag record, only the parameter goes to
    // -1; start 3 and x 7 stay.
    const Case cases[] = {
        {"mode to Playback", fresh, press(kMode), &kEditing,
         clicked(write(ae::kParamEnablePainting, 0), "Brenvallis: Playback")},
        {"mode to Editing", fresh, press(kMode), &kPlayback,
         clicked(write(ae::kParamEnablePainting, 1), "Brenvallis: Editing")},
        {"mode ends a drag record", dragging(ae::kParamFlow, 3, 7), press(kMode), &kEditing,
         with(clicked(write(ae::kParamEnablePainting, 0), "Brenvallis: Playback"),
              [](Expected& e) { e.state = dragging(-1, 3, 7); })},
        {"erase", fresh, press(kErase), &kEditing,
         clicked(write(ae::kParamEraseRestore, ae::kPopupErase), "Brenvallis: Erase")},
        {"restore", fresh, press(kRestore), &kEditing,
         clicked(write(ae::kParamEraseRestore, ae::kPopupRestore), "Brenvallis: Restore")},
        {"pressure off", fresh, press(kToggle), &kEditing,
         clicked(write(ae::kParamBrushPressure, 0), "Brenvallis pressure: off")},
        {"pressure on", fresh, press(kToggle), &kNoPressure,
         clicked(write(ae::kParamBrushPressure, 1), "Brenvallis pressure: on")},
        {"single", fresh, press(kSingle), &kEditing,
         clicked(write(ae::kParamBrushDuration, ae::kPopupSingle), "Brenvallis: Single frame")},
        {"constant", fresh, press(kConstant), &kEditing,
         clicked(write(ae::kParamBrushDuration, ae::kPopupConstant),
                 "Brenvallis: Constant duration")},
        // A slider press starts the toolbar's drag from the value and x it has.
        {"slider press starts a drag",
         fresh,
         press(kOpacity),
         &kHalf,
         {.state = dragging(ae::kParamOpacity, 50, kArea.left + kOpacity.x),
          .taken = true,
          .handled = true,
          .refreshUi = true,
          .redrawNow = true,
          .drag = Drag::Continue,
          .info = "Brenvallis Opacity: 50.0%",
          .keepState = true}},
        {"slider press with the button already up",
         fresh,
         lastPress(kSize),
         &kEditing,
         {.taken = true,
          .handled = true,
          .refreshUi = true,
          .redrawNow = true,
          .drag = Drag::End,
          .info = "Brenvallis Size: 100.0 px",
          .keepState = true}},
        // The target box opens the list on the current target, without a refresh.
        {"target opens the list",
         fresh,
         press(kTarget),
         &kHalf,
         {.state = listOpen(0),
          .taken = true,
          .handled = true,
          .redrawNow = true,
          .drag = Drag::End,
          .keepState = true}},
        {"target opens on Flow",
         fresh,
         press(kTarget),
         ([] {
             // Static, because the case keeps only the address and a plain local would be gone
             // once the lambda returns. Target 4 must open the list with row 3 lit.
             static const BrushToolbarValues v{.pressureTarget = 4};
             return &v;
         })(),
         {.state = listOpen(3),
          .taken = true,
          .handled = true,
          .redrawNow = true,
          .drag = Drag::End,
          .keepState = true}},
        {"target with pressure off",
         fresh,
         press(kTarget),
         &kNoPressure,
         {.taken = true, .handled = true, .keepState = true}},
        // Taken without effect: nothing there, Playback, another button.
        {"gap", fresh, press(kGap), &kEditing, {.taken = true, .keepState = true}},
        {"slider in Playback", fresh, press(kSize), &kPlayback, {.taken = true, .keepState = true}},
        {"right button",
         fresh,
         rightPress(kRestore),
         &kEditing,
         {.taken = true, .keepState = true}},
        {"a click between the controls keeps the hover",
         hovering(Id::Size),
         press(kGap),
         &kEditing,
         {.state = hovering(Id::Size), .taken = true, .keepState = true}},
    };
    // All rows run even when one fails, since check() uses only EXPECT macros.
    for (const Case& c : cases) {
        check(c);
    }
}

// A redraw is expected only when the hovered control changes, while the cursor and any info lines
// are given again on each move over the toolbar.
TEST(BrushToolbarModel, CursorMovesSetTheCursorTheHoverAndTheInfoLines) {
    const ToolbarState fresh;
    // In Playback the slider gets no hover and the default cursor, but its title still says
    // "Playback"; the mode button stays live, as it is the way back to Editing. The toolbar covers
    // area y 0 to 111, so y 111 is taken even with no control there and y 112 is let go. A move
    // over another area leaves the hover alone, unlike a click there.
    const Case cases[] = {
        {"slider",
         fresh,
         hover(kSize),
         &kEditing,
         {.state = hovering(Id::Size),
          .taken = true,
          .handled = true,
          .redrawNow = true,
          .cursor = kHDrag,
          .info = "Brenvallis Size: 100.0 px",
          .keepState = true}},
        {"button",
         fresh,
         hover(kRestore),
         &kEditing,
         {.state = hovering(Id::Restore),
          .taken = true,
          .handled = true,
          .redrawNow = true,
          .cursor = kClick,
          .info = "Brenvallis: Restore",
          .keepState = true}},
        {"the same hover redraws nothing",
         hovering(Id::Size),
         hover(kSize),
         &kEditing,
         {.state = hovering(Id::Size),
          .taken = true,
          .handled = true,
          .cursor = kHDrag,
          .info = "Brenvallis Size: 100.0 px",
          .keepState = true}},
        {"gap drops the hover",
         hovering(Id::Size),
         hover(kGap),
         &kEditing,
         {.taken = true,
          .handled = true,
          .redrawNow = true,
          .cursor = kDefault,
          .keepState = true}},
        {"gap without a hover",
         fresh,
         hover(kGap),
         &kEditing,
         {.taken = true, .handled = true, .cursor = kDefault, .keepState = true}},
        {"Playback slider",
         fresh,
         hover(kSize),
         &kPlayback,
         {.taken = true,
          .handled = true,
          .cursor = kDefault,
          .info = "Brenvallis: Playback",
          .keepState = true}},
        {"Playback mode",
         fresh,
         hover(kMode),
         &kPlayback,
         {.state = hovering(Id::Mode),
          .taken = true,
          .handled = true,
          .redrawNow = true,
          .cursor = kClick,
          .info = "Brenvallis: Playback",
          .keepState = true}},
        {"target with pressure off",
         fresh,
         hover(kTarget),
         &kNoPressure,
         {.taken = true,
          .handled = true,
          .cursor = kDefault,
          .info = "Brenvallis pressure target",
          .keepState = true}},
        // Below the toolbar's 112 rows: the hover goes and the event is let go.
        {"below the toolbar",
         hovering(Id::Size),
         hoverArea(188, 112),
         &kEditing,
         {.handled = true, .redrawNow = true}},
        {"below the toolbar without a hover", fresh, hoverArea(188, 112), &kEditing, {}},
        {"last toolbar row",
         fresh,
         hoverArea(30, 111),
         &kEditing,
         {.taken = true, .handled = true, .cursor = kDefault, .keepState = true}},
        {"another area",
         hovering(Id::Size),
         with(hover(kSize), [](ToolbarInput& in) { in.onControlArea = false; }),
         &kEditing,
         {.state = hovering(Id::Size)}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// The change in x since the last step is turned into a change of the parameter's present value.
// Size moves 1 per pixel and percentages 0.5; Ctrl divides the step by ten and Shift multiplies it
// by ten.
TEST(BrushToolbarModel, DragStepsMoveTheSliderByTheRulesAndEndOnRelease) {
    const int x0 = 300;
    // Starts at the size that kEditing holds, so 4 px to the right gives 100 + 4 = 104, and 10 px
    // with Ctrl gives 100 + 10 * 0.1 = 101.
    const ToolbarState sizeDrag = dragging(ae::kParamBrushSize, 100, x0);
    // Starts at the opacity that kHalf holds: 2 px to the left with Shift gives 50 - 2 * 0.5 * 10
    // = 40, and 1 px to the right gives 50.5.
    const ToolbarState opacityDrag = dragging(ae::kParamOpacity, 50, x0);
    // The parameter is at 100 while the drag record says it began at 50. This shows that a step
    // builds on the present value: from the start, 20 px would give 60 and a write.
    const BrushToolbarValues full{.opacity = 100};
    // Each step moves lastX on but keeps dragStartValue, so Escape can still go back to the
    // beginning. Without a drag the step is answered even when the values are missing; with one,
    // missing values leave the record whole and ask for the parameters. When Editing is found off,
    // the record ends without a write and lastX stays at 300.
    const Case cases[] = {
        {"4 px right",
         sizeDrag,
         dragTo(x0 + 4),
         &kEditing,
         {.state = dragging(ae::kParamBrushSize, 100, x0 + 4),
          .taken = true,
          .handled = true,
          .redrawNow = true,
          .drag = Drag::Continue,
          .write = write(ae::kParamBrushSize, 104),
          .info = "Brenvallis Size: 104.0 px"}},
        {"Ctrl is fine",
         sizeDrag,
         dragTo(x0 + 10, PF_Mod_CMD_CTRL_KEY),
         &kEditing,
         {.state = dragging(ae::kParamBrushSize, 100, x0 + 10),
          .taken = true,
          .handled = true,
          .redrawNow = true,
          .drag = Drag::Continue,
          .write = write(ae::kParamBrushSize, 101),
          .info = "Brenvallis Size: 101.0 px"}},
        {"Shift is coarse, percentages half a step",
         opacityDrag,
         dragTo(x0 - 2, PF_Mod_SHIFT_KEY),
         &kHalf,
         {.state = dragging(ae::kParamOpacity, 50, x0 - 2),
          .taken = true,
          .handled = true,
          .redrawNow = true,
          .drag = Drag::Continue,
          .write = write(ae::kParamOpacity, 40),
          .info = "Brenvallis Opacity: 40.0%"}},
        {"release",
         opacityDrag,
         dragTo(x0 + 1, PF_Mod_NONE, true),
         &kHalf,
         {.state = with(opacityDrag,
                        [](ToolbarState& s) {
                            // The release is itself a step: it writes its value first and then
                            // ends the drag, with -1 as the mark for none.
                            s.draggedParam = -1;
                            // x0 + 1, the x of the release. It stays in the record after the drag
                            // is over.
                            s.lastX = 301;
                        }),
          .taken = true,
          .handled = true,
          .redrawNow = true,
          .drag = Drag::End,
          .write = write(ae::kParamOpacity, 50.5),
          .info = "Brenvallis Opacity: 50.5%"}},
        // At the limit nothing is written: no text, no redraw until the end.
        {"at the limit",
         opacityDrag,
         dragTo(x0 + 20),
         &full,
         {.state = dragging(ae::kParamOpacity, 50, x0 + 20),
          .taken = true,
          .handled = true,
          .drag = Drag::Continue}},
        {"release at the limit",
         opacityDrag,
         dragTo(x0 + 20, PF_Mod_NONE, true),
         &full,
         {.state = with(opacityDrag,
                        [](ToolbarState& s) {
                            // The drag ends here even though the value could not move. Unlike a
                            // step at the limit, the release still redraws and shows the value,
                            // but writes nothing.
                            s.draggedParam = -1;
                            // x0 + 20: the x is followed at the limit too, so a later move back
                            // counts from where the pointer is and not from where the limit was
                            // reached.
                            s.lastX = 320;
                        }),
          .taken = true,
          .handled = true,
          .redrawNow = true,
          .drag = Drag::End,
          .info = "Brenvallis Opacity: 100.0%"}},
        {"Editing found off",
         sizeDrag,
         dragTo(x0 + 4),
         &kPlayback,
         {.state = with(sizeDrag, [](ToolbarState& s) { s.draggedParam = -1; }),
          .taken = true,
          .handled = true,
          .drag = Drag::End}},
        {"no drag going",
         ToolbarState{},
         dragTo(x0 + 4),
         &kEditing,
         {.taken = true, .handled = true, .drag = Drag::End}},
        {"no drag going, no parameters",
         ToolbarState{},
         dragTo(x0 + 4),
         nullptr,
         {.taken = true, .handled = true, .drag = Drag::End}},
        {"a drag going, no parameters",
         sizeDrag,
         dragTo(x0 + 4),
         nullptr,
         {.state = sizeDrag, .needsParams = true}},
        // A click that continues the toolbar's drag is a step as well.
        {"continuing click",
         sizeDrag,
         with(dragTo(x0 + 3), [](ToolbarInput& in) { in.kind = Kind::Click; }),
         &kEditing,
         {.state = dragging(ae::kParamBrushSize, 100, x0 + 3),
          .taken = true,
          .handled = true,
          .redrawNow = true,
          .drag = Drag::Continue,
          .write = write(ae::kParamBrushSize, 103),
          .info = "Brenvallis Size: 103.0 px"}},
        // Another part's drag is not the toolbar's.
        {"another drag",
         sizeDrag,
         with(dragTo(x0 + 3), [](ToolbarInput& in) { in.continuesDrag = false; }),
         &kEditing,
         {.state = sizeDrag}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// Escape is a key and not a drag event, so the answer leaves the drag setting untouched and clears
// only the toolbar's own record.
TEST(BrushToolbarModel, EscapeDuringADragPutsBackItsStart) {
    const ToolbarState sizeDrag = dragging(ae::kParamBrushSize, 100, 300);
    // kHalf has size 50 while the record says 100, so the expected write of 100 can only come from
    // dragStartValue. Other keys during a drag are let go with the record whole, and Escape
    // without a drag does nothing.
    const Case cases[] = {
        {"escape",
         sizeDrag,
         key(PF_ControlCode_Escape),
         &kHalf,
         {.state = with(sizeDrag, [](ToolbarState& s) { s.draggedParam = -1; }),
          .taken = true,
          .handled = true,
          .refreshUi = true,
          .write = write(ae::kParamBrushSize, 100)}},
        {"escape without parameters",
         sizeDrag,
         key(PF_ControlCode_Escape),
         nullptr,
         {.state = sizeDrag, .needsParams = true}},
        {"escape without a drag", ToolbarState{}, key(PF_ControlCode_Escape), &kEditing, {}},
        {"another key", sizeDrag, key(PF_ControlCode_Return), &kEditing, {.state = sizeDrag}},
        {"a character", sizeDrag, key(-1), &kEditing, {.state = sizeDrag}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// While the list is open it gets the event before the buttons and sliders do. Only left clicks,
// cursor moves without another button and its own keys are its concern; the rest is let go with
// the list still open.
TEST(BrushToolbarModel, TheOpenListTakesKeysThePointerAndClicksFirst) {
    // Closing clears only the open flag. The lit row stays at 2 and does no harm, since opening
    // the list sets it again from the current target.
    const ToolbarState closed = with(listOpen(2), [](ToolbarState& s) { s.dropdownOpen = false; });
    // Used also for Up on row 0 and Down on row 3, where the highlight stops at the end and
    // doesn't wrap round, yet the key is still taken.
    const Expected keyMoved{.taken = true, .handled = true, .refreshUi = true};
    // Picking writes the row plus one: Return on row 2 writes 3. A click at area y 170 is (170 -
    // 104) / 22 = row 3 and writes 4, while the lit row stays 0 because the click doesn't move it.
    // Past the list the highlight stays and the cursor goes to default. A key without parameters
    // is let go and doesn't ask for them.
    auto withState = [](Expected e, ToolbarState s) {
        e.state = s;
        return e;
    };
    // Rows lie at area y 104 + 22 r, x 416..479.
    const Case cases[] = {
        {"up", listOpen(2), key(PF_ControlCode_Up), &kEditing, withState(keyMoved, listOpen(1))},
        {"up at the top", listOpen(0), key(PF_ControlCode_Up), &kEditing,
         withState(keyMoved, listOpen(0))},
        {"down", listOpen(2), key(PF_ControlCode_Down), &kEditing,
         withState(keyMoved, listOpen(3))},
        {"down at the bottom", listOpen(3), key(PF_ControlCode_Down), &kEditing,
         withState(keyMoved, listOpen(3))},
        {"return picks the row",
         listOpen(2),
         key(PF_ControlCode_Return),
         &kEditing,
         {.state = closed,
          .taken = true,
          .handled = true,
          .refreshUi = true,
          .write = write(ae::kParamPressureTarget, 3)}},
        {"enter picks the row",
         listOpen(2),
         key(PF_ControlCode_Enter),
         &kEditing,
         {.state = closed,
          .taken = true,
          .handled = true,
          .refreshUi = true,
          .write = write(ae::kParamPressureTarget, 3)}},
        {"escape closes", listOpen(2), key(PF_ControlCode_Escape), &kEditing,
         withState(keyMoved, closed)},
        {"a character is let go", listOpen(2), key(-1), &kEditing, {.state = listOpen(2)}},
        {"a key without parameters",
         listOpen(2),
         key(PF_ControlCode_Down),
         nullptr,
         {.state = listOpen(2)}},
        {"pointer onto row 1",
         listOpen(2),
         hoverArea(440, 104 + 22 + 5),
         &kEditing,
         {.state = listOpen(1),
          .taken = true,
          .handled = true,
          .redrawNow = true,
          .cursor = kClick}},
        {"pointer on the lit row",
         listOpen(2),
         hoverArea(479, 104 + 44),
         &kEditing,
         {.state = listOpen(2), .taken = true, .handled = true, .cursor = kClick}},
        {"pointer past the list",
         listOpen(2),
         hoverArea(440, 192),
         &kEditing,
         {.state = listOpen(2), .taken = true, .handled = true, .cursor = kDefault}},
        {"pointer left of the list",
         listOpen(2),
         hoverArea(415, 150),
         &kEditing,
         {.state = listOpen(2), .taken = true, .handled = true, .cursor = kDefault}},
        {"pointer with the right button",
         listOpen(2),
         with(hoverArea(440, 110), [](ToolbarInput& in) { in.middleOrRightButton = true; }),
         &kEditing,
         {.state = listOpen(2)}},
        {"click on row 3",
         listOpen(0),
         pressArea(440, 104 + 66),
         &kEditing,
         {.state = with(listOpen(0), [](ToolbarState& s) { s.dropdownOpen = false; }),
          .taken = true,
          .handled = true,
          .refreshUi = true,
          .redrawNow = true,
          .write = write(ae::kParamPressureTarget, 4)}},
        {"click elsewhere only closes",
         listOpen(2),
         pressArea(45, 155),
         &kEditing,
         {.state = closed, .taken = true, .handled = true, .redrawNow = true}},
        {"right click is let go",
         listOpen(2),
         rightPress(kSize),
         &kEditing,
         {.state = listOpen(2)}},
        // Editing or pressure found off closes the list; the event goes on.
        {"pressure found off",
         listOpen(2),
         key(PF_ControlCode_Return),
         &kNoPressure,
         {.state = closed}},
        {"Editing found off, a hover",
         listOpen(2),
         hover(kSize),
         &kPlayback,
         {.state = closed,
          .taken = true,
          .handled = true,
          .cursor = kDefault,
          .info = "Brenvallis: Playback",
          .keepState = true}},
    };
    // listOpen() and with() build a fresh state for each case, so no case sees a list that an
    // earlier one closed.
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(BrushToolbarModel, FocusDrawsAndMissingParameters) {
    // Sets every field the cases look at to something other than its default, so that each
    // expected state shows which fields an event clears and which it must leave alone.
    const ToolbarState busy = with(listOpen(3), [](ToolbarState& s) {
        s.hoverId = static_cast<std::int32_t>(Id::Flow);
        s.draggedParam = ae::kParamFlow;
        s.dragStartValue = 20;
        s.lastX = 9;
    });
    // Losing the pointer clears the hover only, so an open list and a drag go on. Without
    // parameters, a click on the toolbar asks for them with the hover kept, but one at area y 300
    // lies below the toolbar and needs no values: it drops the hover and is let go. A draw needs
    // the values too, unless it is for another area.
    const Case cases[] = {
        {"deactivate",
         busy,
         ofKind(Kind::Deactivate),
         &kEditing,
         {.state = with(busy,
                        [](ToolbarState& s) {
                            // Losing the focus closes the list and drops the drag and the hover,
                            // but writes nothing: unlike Escape, it doesn't put back the start
                            // value of 20.
                            s.dropdownOpen = false;
                            s.draggedParam = -1;
                            s.hoverId = 0;
                        })}},
        {"pointer left",
         busy,
         ofKind(Kind::PointerLeft),
         nullptr,
         {.state = with(busy, [](ToolbarState& s) { s.hoverId = 0; })}},
        {"draw",
         ToolbarState{},
         ofKind(Kind::Draw),
         &kEditing,
         {.taken = true, .keepState = true, .draw = true}},
        {"draw without parameters",
         ToolbarState{},
         ofKind(Kind::Draw),
         nullptr,
         {.needsParams = true}},
        {"draw of another area",
         ToolbarState{},
         with(ofKind(Kind::Draw), [](ToolbarInput& in) { in.onControlArea = false; }),
         nullptr,
         {}},
        {"click without parameters",
         hovering(Id::Size),
         press(kSize),
         nullptr,
         {.state = hovering(Id::Size), .needsParams = true}},
        {"hover without parameters", ToolbarState{}, hover(kSize), nullptr, {.needsParams = true}},
        {"click below the toolbar without parameters",
         hovering(Id::Size),
         pressArea(30, 300),
         nullptr,
         {}},
        {"click of another area forgets the pointer",
         busy,
         with(press(kSize), [](ToolbarInput& in) { in.onControlArea = false; }),
         &kNoPressure,
         {.state = with(busy,
                        [](ToolbarState& s) {
                            // A click on another area clears the same three fields as losing the
                            // focus. The event itself is let go, so that area can have it.
                            s.dropdownOpen = false;
                            s.draggedParam = -1;
                            s.hoverId = 0;
                        })}},
        {"other events", busy, ofKind(Kind::Other), &kEditing, {.state = busy}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(BrushToolbarModel, ListRowsAtAreaPoints) {
    struct RowCase {
        int ax, ay;
        // Empty where the point is on no row.
        std::optional<std::int32_t> row;
    };
    // Rows are 22 high from area y 104 and both ranges leave out their end: y 125 is still row 0,
    // 126 is row 1, and 192 would be a fifth row that doesn't exist. Likewise x 416 and 479 are
    // in, 415 and 480 out.
    const RowCase cases[] = {
        {416, 104, 0},
        {479, 125, 0},
        {440, 126, 1},
        {440, 147, 1},
        {440, 148, 2},
        {440, 170, 3},
        {440, 191, 3},
        {440, 192, std::nullopt},
        {440, 103, std::nullopt},
        {415, 110, std::nullopt},
        {480, 110, std::nullopt},
    };
    for (const RowCase& c : cases) {
        // The function takes panel points, so the area's corner is added to the numbers of the
        // table.
        EXPECT_EQ(toolbarListRowAt(kArea, {kArea.left + c.ax, kArea.top + c.ay}), c.row)
            << c.ax << ", " << c.ay;
    }
    // Outside the area rectangle there is no row, even where the list would be.
    const PF_Rect narrow{100, 50, 520, 594};
    // Panel point (540, 160) is area point (440, 110), which is row 0 in kArea, but this rectangle
    // ends at x 520.
    EXPECT_EQ(toolbarListRowAt(narrow, {100 + 440, 50 + 110}), std::nullopt);
}

// withToolbarWrite returns changed values and leaves kEditing as it was, so each check starts
// again from the defaults.
TEST(BrushToolbarModel, AWriteReadsBackAsTheValueItSets) {
    const BrushToolbarValues v = withToolbarWrite(kEditing, write(ae::kParamEnablePainting, 0));
    EXPECT_FALSE(v.editing);
    // The written number 0 must come back as false, as for the editing flag above.
    EXPECT_FALSE(withToolbarWrite(kEditing, write(ae::kParamBrushPressure, 0)).pressure);
    // The target keeps the parameter's own count from 1; only the list's rows are shifted to start
    // at 0.
    EXPECT_EQ(withToolbarWrite(kEditing, write(ae::kParamPressureTarget, 3)).pressureTarget, 3);
    EXPECT_EQ(withToolbarWrite(kEditing, write(ae::kParamBrushDuration, 2)).duration, 2);
    EXPECT_EQ(withToolbarWrite(kEditing, write(ae::kParamEraseRestore, 2)).eraseRestore, 2);
    // Slider values keep their fraction, which the half steps of a percentage drag and the fine
    // steps with Ctrl rely on.
    EXPECT_EQ(withToolbarWrite(kEditing, write(ae::kParamFlow, 37.5)).flow, 37.5);
    EXPECT_EQ(withToolbarWrite(kEditing, write(ae::kParamHardness, 1.5)).hardness, 1.5);
}

}  // namespace
}  // namespace brenvallis
