// The Stroke Stack's model without a host: tables of band points, each over
// a given state, stroke list and row view, against the cursor and the Info
// lines the band's rules give; and the lines themselves.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "panel/panel_event.h"
#include "panel/stroke_stack_model.h"

namespace brenvallis {
namespace {

// Band points: the list's rows are 23 pixels from y 59, its columns start
// at x 40 (On), 64 (stroke), 106 (mode), 158 (colour), 213 (opacity), 268
// (hardness), 322 (lifetime), 378 (start) and 424 (end); the buttons sit in
// the column at x 6..33 and the page buttons below the list.
constexpr std::int32_t kRow0 = 70;
constexpr std::int32_t kRow1 = 93;
constexpr std::int32_t kRow2 = 116;
constexpr std::int32_t kRow3 = 139;

// One layer frame is 2 units at time scale 60: 30 frames a second.
constexpr StackTiming kTiming{60, 2};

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
    Stroke erase = makeStroke(PaintMode::Erase, StrokeLifetime::Single, 1);
    erase.opacity = 0.5f;
    erase.hardness = 0.25f;
    erase.start = 60;  // 2 s at 1/30 s
    erase.timeScale = 30;
    Stroke invert = makeStroke(PaintMode::Invert, StrokeLifetime::Constant, 2);
    Stroke restore = makeStroke(PaintMode::Restore, StrokeLifetime::Range, 3);
    restore.colour = 0.75f;
    restore.start = 30;
    restore.timeScale = 30;
    restore.length = 45;  // 1.5 s: frames 30 to 74
    return {erase, invert, restore};
}

const char* const kFrameHint =
    "Click to type; drag: one frame per pixel; Shift: 10x; Ctrl: 0.1x; Esc cancels";
const char* const kValueHint =
    "Drag left/right; Shift: 10x; Ctrl: 0.1x; Esc restores the starting value";

struct HoverCase {
    const char* label;
    PF_Point point;
    std::uint64_t pageStart;
    bool selectFirst;
    PF_CursorType cursor;
    const char* title;  // null: no Info lines
    const char* hint;
};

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

void PrintTo(const HoverCase& c, std::ostream* os) {
    *os << c.label;
}

class StackHoverTable : public ::testing::TestWithParam<HoverCase> {};

TEST_P(StackHoverTable, AnswersCursorAndInfoLines) {
    const HoverCase& c = GetParam();
    const std::vector<Stroke> strokes = threeStrokes();
    const std::vector<std::uint64_t> rows{0, 1, 2};
    StrokeStackPanelState state;
    state.pageStart = c.pageStart;
    if (c.selectFirst) {
        state.selection.insert(1);
    }
    const StackHoverAnswer answer =
        answerStackHover(state, StackView{strokes, rows}, c.point, kTiming);
    EXPECT_EQ(answer.cursor, c.cursor);
    if (c.title == nullptr) {
        EXPECT_EQ(answer.info, std::nullopt);
    } else {
        EXPECT_EQ(answer.info, (StackInfoText{c.title, c.hint}));
    }
}

INSTANTIATE_TEST_SUITE_P(Points, StackHoverTable, ::testing::ValuesIn(kHoverCases),
                         [](const auto& c) { return testing::caseNameOf(c.param.label); });

TEST(StackHover, ReadsTheRowsOfThePageShown) {
    // Fourteen rows over the three strokes: the second page's first row is
    // row view entry 11, which shows the Range.
    const std::vector<Stroke> strokes = threeStrokes();
    std::vector<std::uint64_t> rows(14, 0);
    rows[11] = 2;
    StrokeStackPanelState state;
    state.pageStart = 11;
    const StackHoverAnswer end =
        answerStackHover(state, StackView{strokes, rows}, {440, kRow0}, kTiming);
    EXPECT_EQ(end.cursor, kCursorHorizontalDrag);
    EXPECT_EQ(end.info->title, "Brenvallis stroke end frame: 74.000");
    // Row 2 of the second page is the last of the fourteen; row 3 is none.
    EXPECT_EQ(answerStackHover(state, StackView{strokes, rows}, {50, kRow2}, kTiming).cursor,
              kCursorClickable);
    EXPECT_EQ(answerStackHover(state, StackView{strokes, rows}, {50, kRow3}, kTiming).info,
              std::nullopt);
    // Previous page acts on the second page, Next page no longer does.
    EXPECT_EQ(answerStackHover(state, StackView{strokes, rows}, {50, 320}, kTiming).cursor,
              kCursorClickable);
    EXPECT_EQ(answerStackHover(state, StackView{strokes, rows}, {90, 320}, kTiming).cursor,
              kCursorDefault);
}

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
    for (const bool painting : {false, true}) {
        StrokeStackPanelState state;
        state.locked = !painting;
        state.painting = painting;
        EXPECT_EQ(answerStackHover(state, StackView{strokes, rows}, {20, 70}, kTiming).cursor,
                  kCursorDefault);
    }
}

TEST(StackTiming, FramesOfALifetime) {
    Stroke s = makeStroke(PaintMode::Erase, StrokeLifetime::Range, 1);
    s.start = 30;
    s.timeScale = 30;
    s.length = 45;
    EXPECT_DOUBLE_EQ(strokeFrameAt(kTiming, s, false), 30.0);
    EXPECT_DOUBLE_EQ(strokeFrameAt(kTiming, s, true), 74.0);
    // At 24 frames a second (one frame 1001 units at 24000): 1 s is 23.976 frames.
    s.start = 30;
    EXPECT_NEAR(strokeFrameAt(StackTiming{24000, 1001}, s, false), 23.976, 1e-3);
    EXPECT_DOUBLE_EQ(strokeFrameAt(StackTiming{60, 0}, s, true), 0.0);
    EXPECT_DOUBLE_EQ(strokeFrameAt(StackTiming{0, 2}, s, true), 0.0);
    s.timeScale = 0;
    EXPECT_DOUBLE_EQ(strokeFrameAt(kTiming, s, false), 0.0);
}

TEST(StackInfoLines, LockedNoticeSaysWhy) {
    EXPECT_EQ(lockedNotice(true),
              (StackInfoText{"Brenvallis: painting",
                             "The new stroke joins the stack when the brush is released"}));
    EXPECT_EQ(lockedNotice(false),
              (StackInfoText{"Brenvallis: Playback",
                             "Stroke stack editing and navigation are locked. Switch to Editing "
                             "to make changes."}));
}

TEST(StackInfoLines, NoButtonNoLines) {
    EXPECT_EQ(stackButtonInfo(StackButtonId::None), std::nullopt);
}

}  // namespace
}  // namespace brenvallis
