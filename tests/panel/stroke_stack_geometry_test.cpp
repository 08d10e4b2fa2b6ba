/*
 * Checks where the Stroke Stack's band and its parts lie, and how an event that falls on the band
 * is rewritten for a while. The geometry functions run over tables of pixels: first the band cut
 * out of a control area, then the buttons, columns and rows inside it. The redirect tests share
 * one event that a StackAreaRedirect changes when it is built and puts back when it is destroyed,
 * so they read the event inside that object's scope and again after it. Many points sit on an
 * edge, so a rectangle that shifts by one pixel fails here.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/params.h"
#include "panel/stroke_stack_geometry.h"

namespace {

using namespace brenvallis;

// The band starts 204 pixels below the area's top and is at most 488 wide and 340 high; a smaller
// area cuts it short. For the area {30, 100, 518, 644} the top is 100 + 204 = 304 and the bottom
// 304 + 340 = 644.
TEST(StrokeStackGeometryTest, TheBandLiesBelowTheStripWithinTheArea) {
    struct Case {
        const char* name;
        PF_Rect area;
        PF_Rect band;
    };
    const Case cases[] = {
        {"the full area", {0, 0, 488, 544}, {0, 204, 488, 544}},
        {"placed in the window", {30, 100, 518, 644}, {30, 304, 518, 644}},
        {"wider and taller", {0, 0, 600, 700}, {0, 204, 488, 544}},
        {"300 high: 96 left", {0, 0, 488, 300}, {0, 204, 488, 300}},
        {"narrow", {10, 0, 110, 544}, {10, 204, 110, 544}},
    };
    for (const Case& c : cases) {
        const PF_Rect b = stackBandOf(c.area);
        EXPECT_EQ(b.left, c.band.left) << c.name;
        EXPECT_EQ(b.top, c.band.top) << c.name;
        EXPECT_EQ(b.right, c.band.right) << c.name;
        EXPECT_EQ(b.bottom, c.band.bottom) << c.name;
        EXPECT_FALSE(rectIsEmpty(b)) << c.name;
    }
    // At a height of 204 nothing is left below the strip. At 150 the band's top would even lie
    // under its bottom, and that must count as empty too, not as a rectangle of negative height.
    EXPECT_TRUE(rectIsEmpty(stackBandOf(PF_Rect{0, 0, 488, 204})));
    EXPECT_TRUE(rectIsEmpty(stackBandOf(PF_Rect{0, 0, 488, 150})));
}

TEST(StrokeStackGeometryTest, ButtonsAreHitInsideTheirRectangles) {
    struct Case {
        int x, y;
        StackButtonId id;
    };
    // Left and top pixels belong to a button, right and bottom ones do not: Invert covers x 6 to
    // 33 and y 60 to 87. The page buttons cover x 40 to 71 and 80 to 111, so a point in the gap
    // between them, such as x 72, hits nothing.
    const Case cases[] = {
        {6, 60, StackButtonId::Invert},         {33, 87, StackButtonId::Invert},
        {34, 60, StackButtonId::None},          {6, 88, StackButtonId::None},
        {6, 124, StackButtonId::MoveEarlier},   {20, 160, StackButtonId::MoveLater},
        {20, 223, StackButtonId::Delete},       {20, 276, StackButtonId::ClearAll},
        {40, 312, StackButtonId::PreviousPage}, {71, 339, StackButtonId::PreviousPage},
        {72, 320, StackButtonId::None},         {80, 312, StackButtonId::NextPage},
        {111, 339, StackButtonId::NextPage},    {112, 339, StackButtonId::None},
        {440, 4, StackButtonId::FrameFilter},   {469, 29, StackButtonId::FrameFilter},
        {470, 29, StackButtonId::None},         {469, 30, StackButtonId::None},
        {5, 70, StackButtonId::None},           {100, 100, StackButtonId::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hitTestStackButton(c.x, c.y), c.id) << c.x << ", " << c.y;
    }
}

TEST(StrokeStackGeometryTest, ColumnsAndRows) {
    struct Column {
        int x;
        ScrubKind kind;
    };
    // A column runs up to the pixel before the next one starts, so 212 is still Colour and 213
    // already Opacity. The lifetime column, 322 to 377, has no value to drag and answers None like
    // the space outside the columns.
    const Column columns[] = {
        {157, ScrubKind::None},       {158, ScrubKind::Colour},     {212, ScrubKind::Colour},
        {213, ScrubKind::Opacity},    {267, ScrubKind::Opacity},    {268, ScrubKind::Hardness},
        {321, ScrubKind::Hardness},   {322, ScrubKind::None},       {377, ScrubKind::None},
        {378, ScrubKind::StartFrame}, {423, ScrubKind::StartFrame}, {424, ScrubKind::EndFrame},
        {469, ScrubKind::EndFrame},   {470, ScrubKind::None},       {50, ScrubKind::None},
    };
    for (const Column& c : columns) {
        EXPECT_EQ(scrubKindAtX(c.x), c.kind) << c.x;
    }
    struct Row {
        int x, y, row;
    };
    // The row is (y - 59) / 23 rounded down, for the eleven rows of y 59 to 311. The fourth point
    // has y 59 + 92 + 22 = 173, the last pixel of row 4. Outside x 40 to 469 the answer is -1
    // whatever y is.
    const Row rows[] = {
        {40, 59, 0},    {469, 81, 0},  {100, 82, 1},   {100, 59 + 23 * 4 + 22, 4},
        {100, 311, 10}, {100, 58, -1}, {100, 312, -1}, {39, 100, -1},
        {470, 100, -1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(stackRowAt(r.x, r.y), r.row) << r.x << ", " << r.y;
    }
}

// Holds the event that the redirect tests hand over by reference, filled so that a field put back
// wrongly can be told from one put back rightly.
class StackAreaRedirectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        event.e_type = PF_Event_DO_CLICK;
        event.effect_win.index = ae::kParamEraseRestore;
        event.effect_win.area = PF_EA_CONTROL;
        // This frame is 488 by 544, the full size, so the band covers y 224 to 563 and x 10 to 497
        // in the tests below.
        event.effect_win.current_frame = PF_Rect{10, 20, 498, 564};
        event.effect_win.param_title_frame = PF_Rect{1, 2, 3, 4};
        event.effect_win.horiz_offset = 7;
    }
    // Call this only after the redirect has been destroyed; while it lives, the index and the
    // frame's top are still the band's.
    void expectRestored() {
        EXPECT_EQ(event.effect_win.index, ae::kParamEraseRestore);
        EXPECT_EQ(event.effect_win.area, PF_EA_CONTROL);
        EXPECT_EQ(event.effect_win.current_frame.top, 20);
        EXPECT_EQ(event.effect_win.current_frame.bottom, 564);
        EXPECT_EQ(event.effect_win.param_title_frame.right, 3);
        EXPECT_EQ(event.effect_win.horiz_offset, 7);
    }
    PF_EventExtra event{};
};

TEST_F(StackAreaRedirectTest, AClickInTheBandNamesTheStrokeStackUntilTheEnd) {
    event.u.do_click.screen_point = PF_Point{100, 224};  // the band's first row of pixels
    {
        // The inner block ends the redirect's life before the fields are compared. While it lives
        // the frame's top moves from 20 to 224 and the left and right edges stay, as the area is
        // no wider than the band.
        StackAreaRedirect redirect(event, false);
        EXPECT_TRUE(redirect.redirected());
        EXPECT_TRUE(redirect.isStrokeStackEvent());
        EXPECT_EQ(event.effect_win.index, ae::kParamStrokeStack);
        EXPECT_EQ(event.effect_win.current_frame.top, 224);
        EXPECT_EQ(event.effect_win.current_frame.left, 10);
        EXPECT_EQ(event.effect_win.current_frame.right, 498);
        event.effect_win.horiz_offset = 99;  // whatever the handling does meanwhile
    }
    expectRestored();
}

TEST_F(StackAreaRedirectTest, TheFieldsComeBackWhenTheHandlingThrows) {
    event.u.do_click.screen_point = PF_Point{100, 300};
    try {
        StackAreaRedirect redirect(event, false);
        event.effect_win.param_title_frame = PF_Rect{};
        event.effect_win.area = PF_EA_NONE;
        // Leaving the try block destroys the redirect before the handler is entered, so the fields
        // must be back by the time they are checked. The two writes above must be undone as well.
        throw std::runtime_error("Stroke ID limit reached");
    } catch (const std::runtime_error&) {
    }
    expectRestored();
}

TEST_F(StackAreaRedirectTest, OnlyEventsOfTheBandAreRedirected) {
    struct Case {
        const char* name;
        PF_EventType type;
        PF_Point point;
        PF_ParamIndex index;
        PF_EffectArea area;
        bool redirected;
    };
    // The first two points miss by one pixel: y 223 is just above the band, and x 498 is the
    // frame's right edge, which no longer belongs to it. A draw counts wherever its point lies,
    // here (0, 0).
    const Case cases[] = {
        {"a click above the band", PF_Event_DO_CLICK, {100, 223}, 2, PF_EA_CONTROL, false},
        {"a click right of it", PF_Event_DO_CLICK, {498, 300}, 2, PF_EA_CONTROL, false},
        {"a cursor event in it", PF_Event_ADJUST_CURSOR, {100, 300}, 2, PF_EA_CONTROL, true},
        {"a draw anywhere", PF_Event_DRAW, {0, 0}, 2, PF_EA_CONTROL, true},
        {"another parameter", PF_Event_DO_CLICK, {100, 300}, 3, PF_EA_CONTROL, false},
        {"the title", PF_Event_DO_CLICK, {100, 300}, 2, PF_EA_PARAM_TITLE, false},
    };
    for (const Case& c : cases) {
        // The cases overwrite the index and the area, so the event is filled afresh for each round
        // instead of carrying over what the round before left.
        SetUp();
        event.e_type = c.type;
        event.effect_win.index = c.index;
        event.effect_win.area = c.area;
        // The two points are members of one union, so the point must be written to the member that
        // belongs to the event's type.
        if (c.type == PF_Event_ADJUST_CURSOR) {
            event.u.adjust_cursor.screen_point = c.point;
        } else {
            event.u.do_click.screen_point = c.point;
        }
        // The redirect ends with each round of the loop, before the next round fills the event
        // again.
        StackAreaRedirect redirect(event, c.type == PF_Event_DRAW);
        EXPECT_EQ(redirect.redirected(), c.redirected) << c.name;
        EXPECT_EQ(redirect.isStrokeStackEvent(), c.redirected) << c.name;
    }
    // An area of 204 pixels leaves no band: not even a draw is the Stroke Stack's.
    SetUp();
    event.effect_win.current_frame = PF_Rect{0, 0, 488, 204};
    event.e_type = PF_Event_DRAW;
    // The second argument marks a draw, which is otherwise redirected without a look at its point;
    // an empty band must be ruled out before that.
    StackAreaRedirect redirect(event, true);
    EXPECT_FALSE(redirect.redirected());
}

}  // namespace
