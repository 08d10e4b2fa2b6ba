// The Stroke Stack's model without a host: tables of band points, each over
// a given state, stroke list and row view, against the cursor and the Info
// lines the band's rules give; and the lines themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "panel/panel_event.h"
#include "panel/stroke_stack_model.h"
#include "panel/stroke_stack_panel.h"
#include "sdk/bv_helpers.h"

namespace brenvallis {
namespace {

// Band points: the list's rows are 23 pixels from y 59, its columns start
// at x 40 (On), 64 (stroke), 106 (mode), 158 (colour), 213 (opacity), 268
// (hardness), 322 (lifetime), 378 (start) and 424 (end); the buttons sit in
// the column at x 6..33 and the page buttons below the list.
constexpr std::int32_t kRow0 = 70;
// One row height further down each time: 70, 93, 116 and 139 lie 11 pixels below the top of rows
// 0, 1, 2 and 3. With three strokes in the list, row 3 is the first row that shows none.
constexpr std::int32_t kRow1 = 93;
constexpr std::int32_t kRow2 = 116;
constexpr std::int32_t kRow3 = 139;

// One layer frame is 2 units at time scale 60: 30 frames a second.
constexpr StackTiming kTiming{60, 2};

// Sets only what the tables tell strokes apart by; the other fields keep the values a new Stroke
// has. A test that depends on times, opacity, hardness or a set colour has to write them itself.
Stroke makeStroke(PaintMode mode, StrokeLifetime lifetime, std::uint64_t id) {
    Stroke s;
    s.mode = mode;
    s.lifetime = lifetime;
    s.id = id;
    return s;
}

// Row 0: an Erase stroke shown for frame 60; row 1: an inversion; row 2: a
// grey Restore stroke over frames 30..74.
std::vector<Stroke> threeStrokes() {
    // The colour is left unset on this stroke. The hover table reads it as 0.000 for Erase,
    // against the 0.750 set on the Restore stroke.
    Stroke erase = makeStroke(PaintMode::Erase, StrokeLifetime::Single, 1);
    erase.opacity = 0.5f;
    erase.hardness = 0.25f;
    erase.start = 60;  // 2 s at 1/30 s
    erase.timeScale = 30;
    // No times are set here, since a Constant stroke has no start or end to show. This stroke is
    // in the list for the cells that do nothing: mode, colour, hardness, start and end.
    Stroke invert = makeStroke(PaintMode::Invert, StrokeLifetime::Constant, 2);
    Stroke restore = makeStroke(PaintMode::Restore, StrokeLifetime::Range, 3);
    restore.colour = 0.75f;
    // Strokes count time in their own scale, here 30 to the second, while the layer counts 60.
    // Start 30 is one second, or layer frame 30, and 45 units are 45 frames, so the last frame is
    // 30 + 45 - 1 = 74.
    restore.start = 30;
    restore.timeScale = 30;
    restore.length = 45;  // 1.5 s: frames 30 to 74
    return {erase, invert, restore};
}

// Frame cells can also be typed into, which is why their hint differs from the one for colour,
// opacity and hardness; the tables tell the two kinds of cell apart by it.
const char* const kFrameHint =
    "Click to type; drag: one frame per pixel; Shift: 10x; Ctrl: 0.1x; Esc cancels";
const char* const kValueHint =
    "Drag left/right; Shift: 10x; Ctrl: 0.1x; Esc restores the starting value";

// One point of the band with the state it is seen in, and the answer expected. The label also
// names the generated test, so two cases may not have labels that give the same name.
struct HoverCase {
    const char* label;
    PF_Point point;
    // The row view entry shown in row 0. A start of 11 with only three entries leaves the page
    // empty, and the list then answers nothing.
    std::uint64_t pageStart;
    // Selects the stroke with id 1, the first in the list. It can move later but not earlier, so
    // the two move buttons answer differently for it.
    bool selectFirst;
    PF_CursorType cursor;
    const char* title;  // null: no Info lines
    const char* hint;
};

// A button that cannot act now keeps its Info lines and only loses the clickable cursor, as Delete
// does without a selection. A cell that has nothing to edit, such as the mode of an inversion,
// gives neither cursor nor lines.
const HoverCase kHoverCases[] = {
    {"Invert acts always",
     {20, 70},
     0,
     false,
     kCursorClickable,
     "Invert mask",
     "Append an inversion to the layer's ordered stroke stack"},
    {"Delete without a selection",
     {20, 210},
     0,
     false,
     kCursorDefault,
     "Delete selected strokes",
     "Delete the selected group in one edit; After Effects Undo can restore it"},
    {"Delete with a selection",
     {20, 210},
     0,
     true,
     kCursorClickable,
     "Delete selected strokes",
     "Delete the selected group in one edit; After Effects Undo can restore it"},
    {"Move later of the first stroke",
     {20, 170},
     0,
     true,
     kCursorClickable,
     "Move selected strokes later",
     "Move the selection one position, preserving relative order"},
    {"Move earlier of the first stroke",
     {20, 130},
     0,
     true,
     kCursorDefault,
     "Move selected strokes earlier",
     "Move the selection one position, preserving relative order"},
    {"Previous page on the first page",
     {50, 320},
     0,
     false,
     kCursorDefault,
     "Previous stroke page",
     "Selection is retained across pages"},
    {"Next page on the only page",
     {90, 320},
     0,
     false,
     kCursorDefault,
     "Next stroke page",
     "Selection is retained across pages"},
    {"Clear all",
     {20, 280},
     0,
     false,
     kCursorClickable,
     "Clear all strokes",
     "Confirmation required; After Effects Undo can restore cleared strokes"},
    {"Frame filter, its last pixel",
     {469, 29},
     0,
     false,
     kCursorClickable,
     "Current frame filter",
     "Show only lifetimes active at this frame; selection outside the filter is retained"},
    {"On column",
     {50, kRow0},
     0,
     false,
     kCursorClickable,
     "Brenvallis stroke visibility",
     "Drag vertically in On; Esc restores touched strokes"},
    {"Stroke column",
     {80, kRow1},
     0,
     false,
     kCursorClickable,
     "Brenvallis stroke selection",
     "Shift-click selects a range across pages; drag stroke names to reorder the selected "
     "group"},
    {"Mode of an Erase stroke",
     {130, kRow0},
     0,
     false,
     kCursorClickable,
     "Brenvallis stroke mode",
     "Click to switch Erase/Restore and reset Colour to 0/1"},
    {"Mode of an inversion", {130, kRow1}, 0, false, kCursorDefault, nullptr, nullptr},
    {"Colour by mode",
     {180, kRow0},
     0,
     false,
     kCursorHorizontalDrag,
     "Brenvallis stroke colour: 0.000",
     kValueHint},
    {"Colour set",
     {180, kRow2},
     0,
     false,
     kCursorHorizontalDrag,
     "Brenvallis stroke colour: 0.750",
     kValueHint},
    {"Opacity",
     {240, kRow0},
     0,
     false,
     kCursorHorizontalDrag,
     "Brenvallis stroke opacity: 0.500",
     kValueHint},
    {"Hardness",
     {290, kRow0},
     0,
     false,
     kCursorHorizontalDrag,
     "Brenvallis stroke hardness: 0.250",
     kValueHint},
    {"Colour of an inversion", {180, kRow1}, 0, false, kCursorDefault, nullptr, nullptr},
    {"Lifetime",
     {350, kRow1},
     0,
     false,
     kCursorClickable,
     "Brenvallis stroke lifetime",
     "Click to cycle Constant, Single, Range; drag Start/End frame numbers"},
    {"Start of a Single stroke",
     {400, kRow0},
     0,
     false,
     kCursorHorizontalDrag,
     "Brenvallis stroke start frame: 60.000",
     kFrameHint},
    {"Start of a Constant stroke", {400, kRow1}, 0, false, kCursorDefault, nullptr, nullptr},
    {"End of a Single stroke", {440, kRow0}, 0, false, kCursorDefault, nullptr, nullptr},
    {"End of a Range",
     {469, kRow2},
     0,
     false,
     kCursorHorizontalDrag,
     "Brenvallis stroke end frame: 74.000",
     kFrameHint},
    {"Start of a Range",
     {378, kRow2},
     0,
     false,
     kCursorHorizontalDrag,
     "Brenvallis stroke start frame: 30.000",
     kFrameHint},
    {"Past the list's right edge", {470, kRow2}, 0, false, kCursorDefault, nullptr, nullptr},
    {"A row without a stroke", {50, kRow3}, 0, false, kCursorDefault, nullptr, nullptr},
    {"Left of the list", {36, kRow0}, 0, false, kCursorDefault, nullptr, nullptr},
    {"The header", {100, 45}, 0, false, kCursorDefault, nullptr, nullptr},
    {"A second page past the rows", {50, kRow0}, 11, false, kCursorDefault, nullptr, nullptr},
};

// GoogleTest finds this overload by the type of the argument and prints the label in a failure
// instead of the bytes of the struct.
void PrintTo(const HoverCase& c, std::ostream* os) {
    *os << c.label;
}

// Adds nothing to the base class; a suite name of its own keeps the hover cases apart from the
// other tables.
class StackHoverTable : public ::testing::TestWithParam<HoverCase> {};

TEST_P(StackHoverTable, AnswersCursorAndInfoLines) {
    const HoverCase& c = GetParam();
    const std::vector<Stroke> strokes = threeStrokes();
    // An entry is the index of a stroke in the list, and its place is the row that shows it. Here
    // the two agree, so row 2 shows stroke 2.
    const std::vector<std::uint64_t> rows{0, 1, 2};
    StrokeStackPanelState state;
    state.pageStart = c.pageStart;
    if (c.selectFirst) {
        // The selection holds stroke ids, not indexes: 1 is the Erase stroke at index 0.
        state.selection.insert(1);
    }
    const StackHoverAnswer answer =
        answerStackHover(state, StackView{strokes, rows}, c.point, kTiming);
    EXPECT_EQ(answer.cursor, c.cursor);
    // A null title in the table stands for an answer without lines, which is not the same as lines
    // with empty text.
    if (c.title == nullptr) {
        EXPECT_EQ(answer.info, std::nullopt);
    } else {
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(answer.info, (StackInfoText{c.title, c.hint}));
    }
}

// The generator turns the label into the test's name, so a failing point is named by what it is
// and not by its number in the table.
INSTANTIATE_TEST_SUITE_P(Points, StackHoverTable, ::testing::ValuesIn(kHoverCases),
                         [](const auto& c) { return testing::caseNameOf(c.param.label); });

TEST(StackHover, ReadsTheRowsOfThePageShown) {
    // Fourteen rows over the three strokes: the second page's first row is
    // row view entry 11, which shows the Range.
    const std::vector<Stroke> strokes = threeStrokes();
    // The other entries show stroke 0, a Single stroke whose end cell answers nothing. If the page
    // start were left out of the look-up, row 0 would show that stroke and the end frame below
    // would not appear.
    std::vector<std::uint64_t> rows(14, 0);
    rows[11] = 2;
    StrokeStackPanelState state;
    state.pageStart = 11;
    const StackHoverAnswer end =
        answerStackHover(state, StackView{strokes, rows}, {440, kRow0}, kTiming);
    // Row 0 of this page is entry 11 + 0 = 11, so the end cell belongs to the Range and can be
    // dragged.
    EXPECT_EQ(end.cursor, kCursorHorizontalDrag);
    EXPECT_STREQ(end.info->title(), "Brenvallis stroke end frame: 74.000");
    // Row 2 of the second page is the last of the fourteen; row 3 is none.
    EXPECT_EQ(answerStackHover(state, StackView{strokes, rows}, {50, kRow2}, kTiming).cursor,
              kCursorClickable);
    // Row 3 would be entry 11 + 3 = 14, one past the last of the fourteen.
    EXPECT_EQ(answerStackHover(state, StackView{strokes, rows}, {50, kRow3}, kTiming).info,
              std::nullopt);
    // Previous page acts on the second page, Next page no longer does.
    EXPECT_EQ(answerStackHover(state, StackView{strokes, rows}, {50, 320}, kTiming).cursor,
              kCursorClickable);
    // Entries 11 to 13 fit on this page, so no later page is left to turn to.
    EXPECT_EQ(answerStackHover(state, StackView{strokes, rows}, {90, 320}, kTiming).cursor,
              kCursorDefault);
}

// A row view can name an index the list does not have: here entry 1 is 3, while the strokes are 0
// to 2. The index must be checked against the list before it is used, and the row then answers as
// an empty one.
TEST(StackHover, ARowNamingNoStrokeShowsNothing) {
    const std::vector<Stroke> strokes = threeStrokes();
    const std::vector<std::uint64_t> rows{0, 3};
    const StackHoverAnswer answer =
        answerStackHover(StrokeStackPanelState{}, StackView{strokes, rows}, {50, kRow1}, kTiming);
    EXPECT_EQ(answer, (StackHoverAnswer{kCursorDefault, std::nullopt}));
}

TEST(StackHover, NoButtonActsWhileLockedOrPainting) {
    const std::vector<Stroke> strokes = threeStrokes();
    const std::vector<std::uint64_t> rows{0, 1, 2};
    // Each round sets one of the two flags and clears the other, so either alone must stop the
    // buttons. The point is on Invert, which acts in any other state the hover table tries.
    for (const bool painting : {false, true}) {
        StrokeStackPanelState state;
        state.locked = !painting;
        state.painting = painting;
        EXPECT_EQ(answerStackHover(state, StackView{strokes, rows}, {20, 70}, kTiming).cursor,
                  kCursorDefault);
    }
}

// A time becomes a frame as start / timeScale seconds times scale / step frames a second. The end
// adds the length and takes one frame off, because the last frame shown is meant: (30 + 45) / 30 x
// 30 - 1 = 74.
TEST(StackTiming, FramesOfALifetime) {
    Stroke s = makeStroke(PaintMode::Erase, StrokeLifetime::Range, 1);
    s.start = 30;
    s.timeScale = 30;
    s.length = 45;
    EXPECT_DOUBLE_EQ(strokeFrameAt(kTiming, s, false), 30.0);
    EXPECT_DOUBLE_EQ(strokeFrameAt(kTiming, s, true), 74.0);
    // At 24 frames a second (one frame 1001 units at 24000): 1 s is 23.976 frames.
    s.start = 30;
    // 24000 / 1001 is about 23.976. The result is not rounded to a whole frame, so a start between
    // two frames keeps its fraction.
    EXPECT_NEAR(strokeFrameAt(StackTiming{24000, 1001}, s, false), 23.976, 1e-3);
    // Three numbers are divided by or make the rate meaningless when zero: the layer's step, the
    // layer's scale and the stroke's own scale. Any of them at zero answers frame 0, and for the
    // end without the usual step back to -1.
    EXPECT_DOUBLE_EQ(strokeFrameAt(StackTiming{60, 0}, s, true), 0.0);
    EXPECT_DOUBLE_EQ(strokeFrameAt(StackTiming{0, 2}, s, true), 0.0);
    s.timeScale = 0;
    EXPECT_DOUBLE_EQ(strokeFrameAt(kTiming, s, false), 0.0);
}

// The argument tells the two reasons for a locked band apart: true while a stroke is being
// painted, false for Playback. Both comparisons take in the title and the hint.
TEST(StackInfoLines, LockedNoticeSaysWhy) {
    EXPECT_EQ(lockedNotice(true),
              (StackInfoText{"Brenvallis: painting",
                             "The new stroke joins the stack when the brush is released"}));
    EXPECT_EQ(lockedNotice(false),
              (StackInfoText{"Brenvallis: Playback",
                             "Stroke stack editing and navigation are locked. Switch to Editing "
                             "to make changes."}));
}

// None is an answer the hit test gives for most of the band, so it has to be accepted here and
// must yield no lines.
TEST(StackInfoLines, NoButtonNoLines) {
    EXPECT_EQ(stackButtonInfo(StackButtonId::None), std::nullopt);
}

// The interaction a state holds when a key or a drag event arrives.
enum class Going { Nothing, Reorder, Sweep, Scrub, Typing };

// Puts a fresh state into one interaction by setting just the members that mark it. Start from a
// new state each time, since nothing set earlier is cleared.
void setGoing(StrokeStackPanelState& state, Going going, bool focus) {
    state.hasFocus = focus;
    switch (going) {
        case Going::Reorder:
            state.reorderActive = true;
            break;
        case Going::Sweep:
            state.visibilityDragActive = true;
            break;
        case Going::Scrub:
            state.scrubKind = ScrubKind::Opacity;
            break;
        case Going::Typing:
            // Typing keeps the kind of the frame cell it came from and adds a flag. Code that
            // looks at the kind alone would take typing for a scrub that is still being dragged.
            state.scrubKind = ScrubKind::StartFrame;
            state.typing = true;
            break;
        case Going::Nothing:
            break;
    }
}

// A key press against a state: what is going on, whether the band has the focus, and the action
// expected.
struct KeyCase {
    const char* label;
    Going going;
    bool focus;
    std::int32_t key;
    PF_Modifiers modifiers;
    StackKeyAction action;
};

using Key = StackKeyAction;
// Escape ends a drag whether or not the band has the focus, and also with Shift held. The paging
// keys are stricter: they need the focus, no modifier and nothing going on, so that a page cannot
// turn under a drag or while a number is being typed. The -1 stands for a key that is no control
// code.
const KeyCase kKeyCases[] = {
    {"Escape ends a reorder", Going::Reorder, true, PF_ControlCode_Escape, 0, Key::EndReorder},
    {"Escape undoes a sweep", Going::Sweep, false, PF_ControlCode_Escape, 0, Key::CancelValueDrag},
    {"Escape undoes a scrub", Going::Scrub, true, PF_ControlCode_Escape, PF_Mod_SHIFT_KEY,
     Key::CancelValueDrag},
    {"Escape with nothing going", Going::Nothing, true, PF_ControlCode_Escape, 0, Key::None},
    {"Home", Going::Nothing, true, PF_ControlCode_Home, 0, Key::PageFirst},
    {"End", Going::Nothing, true, PF_ControlCode_End, 0, Key::PageLast},
    {"PageUp", Going::Nothing, true, PF_ControlCode_PageUp, 0, Key::PageBack},
    {"PageDown", Going::Nothing, true, PF_ControlCode_PageDown, 0, Key::PageForward},
    {"PageDown without the focus", Going::Nothing, false, PF_ControlCode_PageDown, 0, Key::None},
    {"PageDown with Shift", Going::Nothing, true, PF_ControlCode_PageDown, PF_Mod_SHIFT_KEY,
     Key::None},
    {"Home during a reorder", Going::Reorder, true, PF_ControlCode_Home, 0, Key::None},
    {"End during a sweep", Going::Sweep, true, PF_ControlCode_End, 0, Key::None},
    {"PageUp while typing", Going::Typing, true, PF_ControlCode_PageUp, 0, Key::None},
    {"A character", Going::Nothing, true, -1, 0, Key::None},
    {"Tab", Going::Nothing, true, PF_ControlCode_Tab, 0, Key::None},
};

// Without this overload a failing key case would be printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.label;
}

// The state is built in the test body from the case, so the fixture itself has nothing to set up.
class StackKeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(StackKeyTable, AnswersTheKeysAction) {
    const KeyCase& c = GetParam();
    StrokeStackPanelState state;
    setGoing(state, c.going, c.focus);
    // The call only names the action; carrying it out is left to the caller, so the table needs no
    // strokes and no rows.
    EXPECT_EQ(answerStackKey(state, c.key, c.modifiers), c.action);
}

INSTANTIATE_TEST_SUITE_P(Keys, StackKeyTable, ::testing::ValuesIn(kKeyCases),
                         [](const auto& c) { return testing::caseNameOf(c.param.label); });

// A drag event with the tag it carries, the interaction the state holds and whether the band is
// stopped. The answer is the kind of drag to go on with, or None to end it.
struct DragCase {
    const char* label;
    Going going;
    A_intptr_t tag;
    bool stopped;
    StackDragKind drag;
};

// The tag and the state have to agree before a drag goes on. A sweep's tag while a reorder is held
// answers None, and so does a scrub's tag once the cell has turned to typing. Stopping the band
// ends even a matching drag.
const DragCase kDragCases[] = {
    {"Sweep goes on", Going::Sweep, BV_FourCC('B', 'V', 'E', 'N'), false,
     StackDragKind::Visibility},
    {"Reorder goes on", Going::Reorder, BV_FourCC('B', 'V', 'R', 'O'), false,
     StackDragKind::Reorder},
    {"Scrub goes on", Going::Scrub, BV_FourCC('B', 'V', 'S', 'C'), false, StackDragKind::Scrub},
    {"A scrub turned to typing ends", Going::Typing, BV_FourCC('B', 'V', 'S', 'C'), false,
     StackDragKind::None},
    {"A sweep's tag over a reorder ends", Going::Reorder, BV_FourCC('B', 'V', 'E', 'N'), false,
     StackDragKind::None},
    {"A reorder's tag over a scrub ends", Going::Scrub, BV_FourCC('B', 'V', 'R', 'O'), false,
     StackDragKind::None},
    {"A locked band ends a sweep", Going::Sweep, BV_FourCC('B', 'V', 'E', 'N'), true,
     StackDragKind::None},
    {"The toolbar's tag is none of the band's", Going::Scrub, BV_FourCC('B', 'V', 'T', 'D'), false,
     StackDragKind::None},
    {"No tag", Going::Reorder, 0, false, StackDragKind::None},
};

void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.label;
}

class StackDragTable : public ::testing::TestWithParam<DragCase> {};

TEST_P(StackDragTable, AnswersWhetherTheDragGoesOn) {
    const DragCase& c = GetParam();
    StrokeStackPanelState state;
    // The focus is set throughout because no case here varies it.
    setGoing(state, c.going, true);
    // The state goes in by address, as a drag event can also arrive when there is none.
    EXPECT_EQ(answerStackDragEvent(&state, c.tag, c.stopped), c.drag);
}

INSTANTIATE_TEST_SUITE_P(Drags, StackDragTable, ::testing::ValuesIn(kDragCases),
                         [](const auto& c) { return testing::caseNameOf(c.param.label); });

// The case with a null state, which must be caught before any member is read.
TEST(StackDrag, WithoutStateEveryDragEnds) {
    for (const A_intptr_t tag : {BV_FourCC('B', 'V', 'E', 'N'), BV_FourCC('B', 'V', 'R', 'O'),
                                 BV_FourCC('B', 'V', 'S', 'C')}) {
        EXPECT_EQ(answerStackDragEvent(nullptr, tag, false), StackDragKind::None);
        // Shows that the tag by itself is one of the band's drags, so the None above comes from
        // the missing state and not from an unknown tag.
        EXPECT_NE(stackDragOfTag(tag), StackDragKind::None);
    }
}

// A click, or its release, with the complete target expected. Fields that do not apply keep their
// empty value: row -1, no button and no scrub.
struct ClickCase {
    const char* label;
    PF_Point point;
    // False for the press and true for the release. The same cell can answer differently: a
    // stroke's name starts a reorder when pressed and selects when released.
    bool lastTime;
    bool selectFirst;
    StackClickKind kind;
    std::int32_t row;      // -1 for none
    StackButtonId button;  // for Button
    // A button that cannot act is still reported as the button, with this set to false, so the
    // click is not passed on to something else.
    bool buttonActs;
    ScrubKind scrub;
};

using Click = StackClickKind;
// Values scrub on the press and select on the release. Frame cells answer Scrub both times, since
// a release that never moved opens typing. Cells with nothing to edit, such as the hardness of an
// inversion, fall back to selecting the stroke. Many points are the first or last pixel of a
// column: 40 and 63 for On, 64 and 105 for the name, 106 and 157 for the mode.
const ClickCase kClickCases[] = {
    {"Invert",
     {20, 70},
     false,
     false,
     Click::Button,
     -1,
     StackButtonId::Invert,
     true,
     ScrubKind::None},
    {"Delete without a selection",
     {20, 210},
     false,
     false,
     Click::Button,
     -1,
     StackButtonId::Delete,
     false,
     ScrubKind::None},
    {"Delete with a selection",
     {33, 223},
     false,
     true,
     Click::Button,
     -1,
     StackButtonId::Delete,
     true,
     ScrubKind::None},
    {"Below Delete",
     {20, 224},
     false,
     true,
     Click::None,
     -1,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"Next page on the only page",
     {111, 339},
     false,
     false,
     Click::Button,
     -1,
     StackButtonId::NextPage,
     false,
     ScrubKind::None},
    {"Frame filter",
     {440, 4},
     false,
     false,
     Click::Button,
     -1,
     StackButtonId::FrameFilter,
     true,
     ScrubKind::None},
    {"On cell",
     {40, kRow0},
     false,
     false,
     Click::Visibility,
     0,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"On cell released",
     {63, kRow1},
     true,
     false,
     Click::Visibility,
     1,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"Name pressed",
     {64, kRow2},
     false,
     false,
     Click::Reorder,
     2,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"Name released",
     {105, kRow2},
     true,
     false,
     Click::Select,
     2,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"Mode of Erase",
     {106, kRow0},
     false,
     false,
     Click::SwitchMode,
     0,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"Mode of Restore released",
     {157, kRow2},
     true,
     false,
     Click::SwitchMode,
     2,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"Mode of an inversion",
     {130, kRow1},
     false,
     false,
     Click::Select,
     1,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"Colour",
     {158, kRow0},
     false,
     false,
     Click::Scrub,
     0,
     StackButtonId::None,
     false,
     ScrubKind::Colour},
    {"Colour released",
     {180, kRow0},
     true,
     false,
     Click::Select,
     0,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"Opacity",
     {213, kRow2},
     false,
     false,
     Click::Scrub,
     2,
     StackButtonId::None,
     false,
     ScrubKind::Opacity},
    {"Hardness",
     {321, kRow0},
     false,
     false,
     Click::Scrub,
     0,
     StackButtonId::None,
     false,
     ScrubKind::Hardness},
    {"Hardness of an inversion",
     {290, kRow1},
     false,
     false,
     Click::Select,
     1,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"Lifetime",
     {322, kRow1},
     false,
     false,
     Click::CycleLifetime,
     1,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"Lifetime released",
     {377, kRow0},
     true,
     false,
     Click::CycleLifetime,
     0,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"Start of a Single stroke",
     {378, kRow0},
     false,
     false,
     Click::Scrub,
     0,
     StackButtonId::None,
     false,
     ScrubKind::StartFrame},
    {"Start released types",
     {400, kRow0},
     true,
     false,
     Click::Scrub,
     0,
     StackButtonId::None,
     false,
     ScrubKind::StartFrame},
    {"Start of a Constant stroke",
     {400, kRow1},
     false,
     false,
     Click::Select,
     1,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"End of a Single stroke",
     {424, kRow0},
     false,
     false,
     Click::Select,
     0,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"End of a Range released types",
     {469, kRow2},
     true,
     false,
     Click::Scrub,
     2,
     StackButtonId::None,
     false,
     ScrubKind::EndFrame},
    {"Right of the list",
     {470, kRow2},
     false,
     false,
     Click::None,
     -1,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"A row without a stroke",
     {50, kRow3},
     false,
     false,
     Click::None,
     -1,
     StackButtonId::None,
     false,
     ScrubKind::None},
    {"Above the list",
     {50, 58},
     false,
     false,
     Click::None,
     -1,
     StackButtonId::None,
     false,
     ScrubKind::None},
};

void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.label;
}

class StackClickTable : public ::testing::TestWithParam<ClickCase> {};

TEST_P(StackClickTable, AnswersWhatTheClickLandsOn) {
    const ClickCase& c = GetParam();
    const std::vector<Stroke> strokes = threeStrokes();
    // The row view is in list order here, which lets the test work out the expected position from
    // the row alone.
    const std::vector<std::uint64_t> rows{0, 1, 2};
    StrokeStackPanelState state;
    if (c.selectFirst) {
        // This is the id of the first stroke, and it makes the Delete button act.
        state.selection.insert(1);
    }
    StackClickTarget expected;
    expected.kind = c.kind;
    expected.button = c.button;
    expected.buttonActs = c.buttonActs;
    expected.row = c.row;
    // The test on the sign comes first because -1 cast to an unsigned type would be a huge index
    // and not the value that stands for no stroke.
    expected.position = c.row >= 0 ? static_cast<std::uint64_t>(c.row) : kNoStrokeIndex;
    expected.scrub = c.scrub;
    // The whole target is compared, so a field filled in where it does not apply fails the case
    // too.
    EXPECT_EQ(answerStackClick(state, StackView{strokes, rows}, c.point, c.lastTime), expected);
}

// Labels are used as test names here as well, so they must differ within this table.
INSTANTIATE_TEST_SUITE_P(Clicks, StackClickTable, ::testing::ValuesIn(kClickCases),
                         [](const auto& c) { return testing::caseNameOf(c.param.label); });

TEST(StackClick, ARowOfTheSecondPageNamesItsStroke) {
    const std::vector<Stroke> strokes = threeStrokes();
    std::vector<std::uint64_t> rows(13, 0);
    // Row 1 of the page that starts at 11 is entry 12. The other entries show stroke 0, so leaving
    // out the page start would give position 0.
    rows[12] = 2;
    StrokeStackPanelState state;
    state.pageStart = 11;
    const StackClickTarget target =
        answerStackClick(state, StackView{strokes, rows}, {440, kRow1}, true);
    EXPECT_EQ(target.kind, StackClickKind::Scrub);
    EXPECT_EQ(target.row, 1);
    // The position is the stroke's index in the list, 2, and neither the row on the page, 1, nor
    // the entry of the row view, 12.
    EXPECT_EQ(target.position, 2u);
    EXPECT_EQ(target.scrub, ScrubKind::EndFrame);
}

// One step of a drag down or up the On column: the row reached before, the point now and the rows
// to change.
struct SweepCase {
    const char* label;
    // The row the step before ended on, or -1 when the sweep has just begun or had left the list.
    std::int32_t lastDragRow;
    PF_Point point;
    // The values are the first and last row to change and the row to remember. A fast drag skips
    // rows, so the step fills them in: from row 0 to y 139, row 3, it is {0, 3, 3}. A last row of
    // -1 below a first of 0 means none. Leaving over the top from row 3 still covers rows 0 to 3
    // but remembers -1, so coming back starts afresh.
    StackSweepStep step;
};

// Rows are 23 pixels from y 59; the list ends at y 311 (row 10); the On
// column is x 40..63.
const SweepCase kSweepCases[] = {
    {"A first row", -1, {50, 70}, {0, 0, 0}},
    {"Down three rows", 0, {50, 139}, {0, 3, 3}},
    {"Back up five rows", 5, {63, 70}, {0, 5, 0}},
    {"The list's last pixel", -1, {40, 311}, {10, 10, 10}},
    {"Into the stroke column", 2, {64, 139}, {0, -1, -1}},
    {"Left of the On column", 2, {39, 139}, {0, -1, -1}},
    {"Above the list, fresh", -1, {50, 58}, {0, -1, -1}},
    {"Below the list, fresh", -1, {50, 312}, {0, -1, -1}},
    {"Out over the top", 3, {50, 20}, {0, 3, -1}},
    {"Out past the bottom", 3, {50, 400}, {3, 10, -1}},
};

// Prints the label, as the step's three numbers alone would not say which path was tried.
void PrintTo(const SweepCase& c, std::ostream* os) {
    *os << c.label;
}

// No state is needed for this table: a step depends on the remembered row and the point only.
class StackSweepTable : public ::testing::TestWithParam<SweepCase> {};

TEST_P(StackSweepTable, AnswersTheRowsSwept) {
    const SweepCase& c = GetParam();
    // The answer counts rows on the page, from 0 to 10, without asking whether a row shows a
    // stroke; the caller has to see to that.
    EXPECT_EQ(answerSweepStep(c.lastDragRow, c.point), c.step);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, StackSweepTable, ::testing::ValuesIn(kSweepCases),
                         [](const auto& c) { return testing::caseNameOf(c.param.label); });

// A reorder drag pressed on row 0 (y 70) over a snapshot of `count` strokes
// with ids 1.., every one a row.
void pressReorder(StrokeStackPanelState& state, std::size_t count) {
    // These are the members a press on row 0 leaves behind. The start at y 70 is what later steps
    // measure their travel from.
    state.reorderActive = true;
    state.reorderStartY = 70;
    state.reorderTargetIndex = 0;
    state.dropGap = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Ids run one ahead of the indexes, so a target at index 1 has id 2. That leaves 0 free to
        // mean no stroke, the end of the list.
        state.reorderSnapshot.push_back(
            makeStroke(PaintMode::Erase, StrokeLifetime::Constant, i + 1));
        // The rows of the snapshot are kept next to its strokes; here row and index are the same,
        // as nothing is filtered out.
        state.reorderSnapshotRows.push_back(i);
    }
}

// One step after a press at y 70: the pointer's height, whether the button was let go, and the
// state the step must leave.
struct ReorderCase {
    const char* label;
    std::int32_t y;
    bool release;
    // The first value is true where the gap or the moved flag has changed, so at y 40 it is true
    // although the gap stays 0. The second is true only for a release after the drag has moved.
    StackReorderStep step;
    bool moved;
    // The gap is (y - 48) / 23 rounded down and kept between 0 and the rows on the page. At y 100
    // it is 52 / 23, gap 2; at y 300 it would be 10, and the three rows hold it at 3.
    std::int32_t gap;
    std::uint64_t targetIndex;
    // The id of the stroke that will follow the drop. Behind the last stroke there is none, so the
    // id is 0 while the index is 3, the number of strokes.
    std::uint64_t targetId;
};

// Drop gaps are 23 pixels from y 48, half a row above the list.
const ReorderCase kReorderCases[] = {
    {"Two pixels down is no move, past half a row a new gap",
     72,
     false,
     {true, false},
     false,
     1,
     1,
     2},
    {"Three pixels moves", 73, false, {true, false}, true, 1, 1, 2},
    {"Two pixels up is no move", 68, false, {false, false}, false, 0, 0, 1},
    {"Released unmoved drops nothing", 68, true, {false, false}, false, 0, 0, 1},
    {"Released moved drops", 100, true, {true, true}, true, 2, 2, 3},
    {"Past the last row: the end", 117, false, {true, false}, true, 3, 3, 0},
    {"Far below: the end", 300, true, {true, true}, true, 3, 3, 0},
    {"Above the list: gap 0", 40, false, {true, false}, true, 0, 0, 1},
};

// The label tells a pointer height from its neighbour one pixel away, which matters for the cases
// at y 72 and 73.
void PrintTo(const ReorderCase& c, std::ostream* os) {
    *os << c.label;
}

class StackReorderTable : public ::testing::TestWithParam<ReorderCase> {};

TEST_P(StackReorderTable, AnswersTheDropGap) {
    const ReorderCase& c = GetParam();
    StrokeStackPanelState state;
    pressReorder(state, 3);
    // The step both answers and changes the state, so it is called once and the members are
    // compared after it. Three pixels of travel count as a move: y 72 is two away from the press
    // and y 73 is three.
    EXPECT_EQ(answerReorderStep(state, c.y, 1'000'000'000, c.release), c.step);
    EXPECT_EQ(state.reorderMoved, c.moved);
    EXPECT_EQ(state.dropGap, c.gap);
    EXPECT_EQ(state.reorderTargetIndex, c.targetIndex);
    EXPECT_EQ(state.reorderTargetId, c.targetId);
    EXPECT_EQ(state.pageStart, 0u);  // three rows: one page
}

INSTANTIATE_TEST_SUITE_P(Reorders, StackReorderTable, ::testing::ValuesIn(kReorderCases),
                         [](const auto& c) { return testing::caseNameOf(c.param.label); });

// Follows one drag held off the list through its pages. The calls build on each other, because the
// state remembers when it last turned a page, so their order matters.
TEST(StackReorder, HeldOffTheListTurnsAPageAtOnceThenEvery300ms) {
    StrokeStackPanelState state;
    pressReorder(state, 25);  // pages at 0, 11 and 22
    // Times are in nanoseconds: 300'000'000 is the 300 ms between two turns.
    constexpr std::int64_t t0 = 5'000'000'000;
    // Below the list (y 312 and on): a page at once.
    EXPECT_TRUE(answerReorderStep(state, 312, t0, false).shown);
    EXPECT_EQ(state.pageStart, 11u);
    EXPECT_EQ(state.dropGap, 11);  // the gap after the page's last row
    // The target is counted on the page just turned to: page start 11 plus gap 11 is index 22, and
    // the stroke there has id 23.
    EXPECT_EQ(state.reorderTargetIndex, 22u);
    EXPECT_EQ(state.reorderTargetId, 23u);
    // One nanosecond short of the interval nothing turns; the next call, at the full interval,
    // does.
    answerReorderStep(state, 312, t0 + 299'999'999, false);
    EXPECT_EQ(state.pageStart, 11u);
    answerReorderStep(state, 312, t0 + 300'000'000, false);
    EXPECT_EQ(state.pageStart, 22u);
    // The last page holds three rows; it goes no further.
    answerReorderStep(state, 400, t0 + 900'000'000, false);
    EXPECT_EQ(state.pageStart, 22u);
    // The gap goes no further than the rows the page has. Page start 22 plus gap 3 is 25, the end
    // of the list, which has no stroke and so the id 0.
    EXPECT_EQ(state.dropGap, 3);
    EXPECT_EQ(state.reorderTargetIndex, 25u);
    EXPECT_EQ(state.reorderTargetId, 0u);
    // On the list nothing turns, however long it is held.
    answerReorderStep(state, 311, t0 + 2'000'000'000, false);
    // The last row's lowest pixel, y 311, is still on the list, so more than a second of waiting
    // turns nothing.
    EXPECT_EQ(state.pageStart, 22u);
    // Above it (y 58 and less) a page back.
    answerReorderStep(state, 58, t0 + 2'000'000'000, false);
    // This call has the same time as the one before and turns at once, since the last turn lies
    // far more than 300 ms back.
    EXPECT_EQ(state.pageStart, 11u);
}

// A pointer position after a press on a frame cell, and whether the press still counts as a click
// or has become a scrub.
struct HoldCase {
    const char* label;
    bool movedBefore;
    PF_Point point;
    bool release;
    // Up to one pixel sideways and two up or down the press holds, and letting go there opens
    // typing. Two sideways or three up or down make it a scrub, even if the button is let go in
    // the same step.
    StackScrubHold hold;
    // The flag is never taken back: once the pointer has moved, a return to the press is still a
    // scrub and does not open typing.
    bool movedAfter;
};

// Pressed at (100, 200).
const HoldCase kHoldCases[] = {
    {"Held at the press", false, {100, 200}, false, StackScrubHold::Held, false},
    {"Held one right, two down", false, {101, 202}, false, StackScrubHold::Held, false},
    {"Held one left, two up", false, {99, 198}, false, StackScrubHold::Held, false},
    {"Released near: typing", false, {101, 202}, true, StackScrubHold::OpenTyping, false},
    {"Two right scrubs", false, {102, 200}, false, StackScrubHold::Scrubs, true},
    {"Two left scrubs", false, {98, 200}, true, StackScrubHold::Scrubs, true},
    {"Three down scrubs", false, {100, 203}, false, StackScrubHold::Scrubs, true},
    {"Once moved, back at the press", true, {100, 200}, true, StackScrubHold::Scrubs, true},
};

// Prints the label in place of the struct's bytes when a hold case fails.
void PrintTo(const HoldCase& c, std::ostream* os) {
    *os << c.label;
}

class StackScrubHoldTable : public ::testing::TestWithParam<HoldCase> {};

TEST_P(StackScrubHoldTable, AnswersWhetherThePressHolds) {
    const HoldCase& c = GetParam();
    StrokeStackPanelState state;
    // A frame cell is used because typing can only be opened there; colour, opacity and hardness
    // have none.
    state.scrubKind = ScrubKind::StartFrame;
    state.scrubStartX = 100;
    state.scrubStartY = 200;
    state.scrubMoved = c.movedBefore;
    // This call may set the moved flag, which is why the flag is read only afterwards.
    EXPECT_EQ(answerScrubHold(state, c.point, c.release), c.hold);
    EXPECT_EQ(state.scrubMoved, c.movedAfter);
}

INSTANTIATE_TEST_SUITE_P(Holds, StackScrubHoldTable, ::testing::ValuesIn(kHoldCases),
                         [](const auto& c) { return testing::caseNameOf(c.param.label); });

// One horizontal move of a scrub, with the value before and after it.
struct ScrubMoveCase {
    const char* label;
    ScrubKind kind;
    double value;
    std::int32_t dx;  // from x 100
    PF_Modifiers modifiers;
    // False when the value ends where it began, be it for lack of travel or because a limit
    // already held it, so nothing has to be written.
    bool changed;
    double after;
};

// A pixel is worth 0.01 for colour, opacity and hardness and one frame for start and end. Shift
// makes that ten times as much and Ctrl a tenth; with both held Ctrl wins. Opacity 0.5 with ten
// pixels and Shift would be 1.5 and stops at 1. Frames keep fractions, 10 + 3 x 0.1 = 10.3, and
// stop at a million either way.
const ScrubMoveCase kScrubMoveCases[] = {
    {"Opacity ten pixels", ScrubKind::Opacity, 0.5, 10, 0, true, 0.6},
    {"Opacity with Shift clamps at 1", ScrubKind::Opacity, 0.5, 10, PF_Mod_SHIFT_KEY, true, 1.0},
    {"Opacity with Ctrl", ScrubKind::Opacity, 0.5, 10, PF_Mod_CMD_CTRL_KEY, true, 0.51},
    {"Ctrl over Shift", ScrubKind::Colour, 0.5, -10, PF_Mod_CMD_CTRL_KEY | PF_Mod_SHIFT_KEY, true,
     0.49},
    {"Opacity held at 1", ScrubKind::Opacity, 1.0, 5, 0, false, 1.0},
    {"Hardness held at 0", ScrubKind::Hardness, 0.0, -3, 0, false, 0.0},
    {"No travel", ScrubKind::Hardness, 0.3, 0, 0, false, 0.3},
    {"Start five frames", ScrubKind::StartFrame, 10.0, 5, 0, true, 15.0},
    {"Start with Shift", ScrubKind::StartFrame, 10.0, -3, PF_Mod_SHIFT_KEY, true, -20.0},
    {"End with Ctrl", ScrubKind::EndFrame, 10.0, 3, PF_Mod_CMD_CTRL_KEY, true, 10.3},
    {"End clamps at the limit", ScrubKind::EndFrame, 999'999.0, 5, 0, true, 1'000'000.0},
    {"Start held at minus the limit", ScrubKind::StartFrame, -1'000'000.0, -1, 0, false,
     -1'000'000.0},
};

void PrintTo(const ScrubMoveCase& c, std::ostream* os) {
    *os << c.label;
}

class StackScrubMoveTable : public ::testing::TestWithParam<ScrubMoveCase> {};

TEST_P(StackScrubMoveTable, AnswersTheScrubbedValue) {
    const ScrubMoveCase& c = GetParam();
    StrokeStackPanelState state;
    state.scrubKind = c.kind;
    state.scrubValue = c.value;
    state.scrubLastX = 100;
    EXPECT_EQ(moveScrubValue(state, 100 + c.dx, c.modifiers), c.changed);
    // Steps of 0.01 and 0.1 have no exact binary form, so the value is compared within a small
    // distance.
    EXPECT_NEAR(state.scrubValue, c.after, 1e-9);
    // The flag marks a value still to be written; a move that changed nothing must not set it.
    EXPECT_EQ(state.scrubDirty, c.changed);
    // The last x follows the pointer even when a limit held the value. Travel beyond the limit is
    // thus not stored up, and the first pixel back takes effect: from opacity 1, five right and
    // one left gives 0.99.
    EXPECT_EQ(state.scrubLastX, 100 + c.dx);
}

INSTANTIATE_TEST_SUITE_P(Moves, StackScrubMoveTable, ::testing::ValuesIn(kScrubMoveCases),
                         [](const auto& c) { return testing::caseNameOf(c.param.label); });

// The arguments are the last write and the present time in microseconds, with -1 for no write so
// far. A clock that has gone back counts as due; waiting for it to catch up could hold writes back
// for as long as it was set back.
TEST(StackScrub, WritesAtMostEvery16ms) {
    EXPECT_TRUE(scrubThrottleDue(-1, 0));          // never yet
    EXPECT_FALSE(scrubThrottleDue(1000, 16'999));  // 15.999 ms
    EXPECT_TRUE(scrubThrottleDue(1000, 17'000));   // 16 ms
    EXPECT_FALSE(scrubThrottleDue(1000, 1000));
    EXPECT_TRUE(scrubThrottleDue(1000, 999));  // the clock went back
}

// The argument is the visibility the sweep gives to the strokes it visits. Only the title depends
// on it here; the hint explains the drag itself.
TEST(StackInfoLines, DragLines) {
    EXPECT_STREQ(sweepInfo(true).title(), "Brenvallis: enabling visited strokes");
    EXPECT_STREQ(sweepInfo(false).title(), "Brenvallis: disabling visited strokes");
    EXPECT_STREQ(
        sweepInfo(false).hint(),
        "Drag vertically in On; each stroke is changed once; Esc restores touched strokes");
}

TEST(StackInfoLines, TakeNoMemoryAndKeepATitleOf99Characters) {
    // Shown after an edit is written, the lines must not be able to fail.
    static_assert(
        noexcept(sweepInfo(true))&& noexcept(scrubInfo(ScrubKind::Opacity, 0.0))&& noexcept(
            stackButtonInfo(StackButtonId::Delete))&& noexcept(lockedNotice(true)));
    // 1e200 alone needs more than two hundred digits, far beyond the 99 characters a title holds.
    // The text is cut off at the end and its beginning stays readable.
    const StackInfoText huge = scrubInfo(ScrubKind::Opacity, 1e200);
    EXPECT_EQ(std::strlen(huge.title()), 99u);
    // A search from the back that may start only at position 0 finds the prefix there or nowhere,
    // so this asks whether the title begins with it.
    EXPECT_EQ(std::string(huge.title()).rfind("Brenvallis stroke opacity: ", 0), 0u);
    // Equality has to look at both texts, and a title that is only the beginning of another is not
    // equal to it.
    EXPECT_NE(StackInfoText("a", "b"), StackInfoText("a", "c"));
    EXPECT_NE(StackInfoText("a", "b"), StackInfoText("ab", "b"));
}

// An event with its drag tag and the two facts the first decision rests on: whether the band is
// stopped and whether a state exists.
struct RouteCase {
    const char* label;
    StackEventKind kind;
    A_intptr_t tag;
    bool stopped;
    bool hasState;
    StackRoute route;
};

// The sweep stands for the band's own drags in this table, and the toolbar's tag for a drag that
// belongs to someone else.
constexpr A_intptr_t kSweepTag = BV_FourCC('B', 'V', 'E', 'N');
constexpr A_intptr_t kToolbarTag = BV_FourCC('B', 'V', 'T', 'D');

using Route = StackRoute;
using Event = StackEventKind;
// A tag of the band's own sends a drag or click on to the drag even when the band is stopped or
// there is no state, because answerStackDragEvent then answers None and the drag gets ended
// properly. Another tag makes a drag event ignored, but a click still goes to the band. Keys need
// a state and a band that is not stopped.
const RouteCase kRouteCases[] = {
    {"A drag event of a sweep", Event::Drag, kSweepTag, false, true, Route::ContinueDrag},
    {"A click carrying a sweep", Event::Click, kSweepTag, false, true, Route::ContinueDrag},
    {"Stopped, the drag is still the drag's to end", Event::Drag, kSweepTag, true, false,
     Route::ContinueDrag},
    {"A drag event of the toolbar", Event::Drag, kToolbarTag, false, true, Route::Ignore},
    {"A drag event without a tag", Event::Drag, 0, false, true, Route::Ignore},
    {"A fresh click", Event::Click, 0, false, false, Route::Band},
    {"A click of another tag", Event::Click, kToolbarTag, true, true, Route::Band},
    {"A draw", Event::Draw, 0, true, false, Route::Band},
    {"A cursor event", Event::Cursor, 0, false, false, Route::Band},
    {"A key", Event::Key, 0, false, true, Route::Key},
    {"A key while stopped", Event::Key, 0, true, true, Route::Ignore},
    {"A key before any state", Event::Key, 0, false, false, Route::Ignore},
    {"Anything else", Event::Other, kSweepTag, false, true, Route::Ignore},
};

// Names the failing route case by its label, as the two flags would say little on their own.
void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.label;
}

// Holds no state: the route depends on the four values of the case alone.
class StackRouteTable : public ::testing::TestWithParam<RouteCase> {};

TEST_P(StackRouteTable, AnswersWhereTheEventGoes) {
    const RouteCase& c = GetParam();
    // Whether there is a state is passed as a plain flag, so the decision can be made before one
    // is looked at.
    EXPECT_EQ(answerStackRoute(c.kind, c.tag, c.stopped, c.hasState), c.route);
}

INSTANTIATE_TEST_SUITE_P(Routes, StackRouteTable, ::testing::ValuesIn(kRouteCases),
                         [](const auto& c) { return testing::caseNameOf(c.param.label); });

// The second step, for events routed to the band. A draw goes ahead even when stopped, or the band
// would be left unpainted; a cursor event or a click then leads to the notice and changes nothing.
TEST(StackBand, ADrawIsDrawnEvenStoppedAndTheRestOnlySaysWhy) {
    EXPECT_EQ(answerBandEvent(Event::Draw, true), StackBandAction::Draw);
    EXPECT_EQ(answerBandEvent(Event::Draw, false), StackBandAction::Draw);
    EXPECT_EQ(answerBandEvent(Event::Cursor, true), StackBandAction::LockedNotice);
    EXPECT_EQ(answerBandEvent(Event::Click, true), StackBandAction::LockedNotice);
    EXPECT_EQ(answerBandEvent(Event::Cursor, false), StackBandAction::Hover);
    EXPECT_EQ(answerBandEvent(Event::Click, false), StackBandAction::Click);
}

}  // namespace
}  // namespace brenvallis
