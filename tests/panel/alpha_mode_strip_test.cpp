// The alpha-mode strip: its option table and hit tests, its Info texts,
// its clicks and cursor events (also in Playback) and its drawing as the
// recording DRAWBOT keeps it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "panel/alpha_mode_strip.h"
#include "panel/panel_event.h"
#include "tests/panel/toolbar_test_host.h"

namespace brenvallis {
namespace {

using simhost::DrawbotOp;
using simhost::DrawbotOpKind;
using simhost::DrawbotSurfaceRecord;
using testing::ToolbarTestHost;

// Colours the drawing tests expect. They are compared without a tolerance, so a change of shade in
// the strip has to be repeated here digit for digit.
constexpr DRAWBOT_ColorRGBA kAccent{0.38f, 0.74f, 1.0f, 1.0f};
constexpr DRAWBOT_ColorRGBA kLightInk{0.9f, 0.91f, 0.93f, 1.0f};
constexpr DRAWBOT_ColorRGBA kFrameGrey{0.29f, 0.31f, 0.34f, 1.0f};
constexpr DRAWBOT_ColorRGBA kSelectedFill{0.1f, 0.29f, 0.43f, 1.0f};
constexpr DRAWBOT_ColorRGBA kDarkWell{0.15f, 0.16f, 0.18f, 1.0f};
constexpr DRAWBOT_ColorRGBA kCheckerDark{0.32f, 0.32f, 0.32f, 1.0f};
constexpr DRAWBOT_ColorRGBA kCheckerLight{0.72f, 0.72f, 0.72f, 1.0f};

// Exact float comparison is deliberate: a colour is passed through to the record, not computed.
bool sameColour(const DRAWBOT_ColorRGBA& a, const DRAWBOT_ColorRGBA& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// The index of an option in the table, -1 for none.
int optionIndex(const AlphaModeOption* o) {
    // The subtraction gives an index only for a pointer into kAlphaModeOptions itself; a pointer
    // to a copy of an option would have no meaning here.
    return o == nullptr ? -1 : static_cast<int>(o - kAlphaModeOptions.data());
}

// Points are relative to the area's top left corner. Each edge is tested by a pair of neighbouring
// points, one inside and one outside, so a shift of one pixel in a boundary fails.
TEST(AlphaModeStripHitTest, ButtonsAndLabelBands) {
    struct Case {
        float ax, ay;
        int option;
    };
    // A button reaches 21 pixels from its centre, both ends included: for the centre (45, 155)
    // that is column 66 and rows 134 to 176. A label band starts 34 left of the centre and stops
    // before 34 right of it, so option 0 owns columns 11 to 78 and option 1 begins at 79.
    const Case cases[] = {
        {45, 155, 0},
        {45, 134, 0},
        {45, 133, -1},
        {66, 155, 0},
        {67, 155, -1},
        {45, 176, 0},
        {45, 177, -1},
        {113, 155, 1},
        {79, 155, -1},
        {202, 155, 2},
        {270, 155, 3},
        {359, 155, 4},
        {427, 155, 5},
        {448, 155, 5},
        {449, 155, -1},
        // Label bands, at most 68 wide, rows y + 66 up to y + 85.
        {11, 178, 0},
        {10, 178, -1},
        {78, 196, 0},
        {78, 197, -1},
        {79, 190, 1},
        {168, 180, 2},
        {167, 180, -1},
        {235, 180, 2},
        {236, 180, 3},
        {325, 190, 4},
        {324, 190, -1},
        {393, 190, 5},
        {461, 190, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(optionIndex(hitTestAlphaModePoint(c.ax, c.ay)), c.option) << c.ax << ", " << c.ay;
    }
    // hitTestAlphaMode takes panel points and subtracts the area's corner: (145, 205) less (100,
    // 50) is (45, 155), the centre of the first button.
    const PF_Rect area{100, 50, 588, 594};
    EXPECT_EQ(optionIndex(hitTestAlphaMode(area, {145, 205})), 0);
    // The same point is now in row 155 of an area that ends at row 149, so it must miss although
    // the button's geometry would accept it.
    const PF_Rect shortArea{100, 50, 588, 200};  // rows 0..149
    EXPECT_EQ(optionIndex(hitTestAlphaMode(shortArea, {145, 205})), -1);
}

// The expected pairs follow the order of kAlphaModeOptions, and the loop is bounded by that table.
// An option added there needs its pair at the same index here.
TEST(AlphaModeStripInfo, TitlesNameTheSettingAndTheOption) {
    const std::pair<const char*, const char*> expected[] = {
        {"Brenvallis incoming alpha: Preserve",
         "Preserve incoming alpha; painting scales the visibility of the incoming pixels"},
        {"Brenvallis incoming alpha: Editable",
         "Treat incoming alpha as editable; Restore raises it using the colour available at "
         "this effect"},
        {"Brenvallis input alpha: Premultiplied",
         "Interpret incoming RGB as already multiplied by alpha"},
        {"Brenvallis input alpha: Straight", "Interpret incoming RGB independently of alpha"},
        {"Brenvallis output alpha: Premultiplied", "Output RGB multiplied by the resulting alpha"},
        {"Brenvallis output alpha: Straight", "Output RGB independently of the resulting alpha"},
    };
    for (std::size_t i = 0; i < kAlphaModeOptions.size(); ++i) {
        const AlphaModeInfoLines lines = alphaModeInfoLines(kAlphaModeOptions[i]);
        EXPECT_EQ(lines.title, expected[i].first);
        EXPECT_EQ(lines.hint, expected[i].second);
    }
}

// Each test gets a fresh host, so parameter values start at their defaults and do not carry over
// from one test to the next.
class AlphaModeStripEvents : public ::testing::Test {
  protected:
    // The centre of option i's button, as a panel point.
    PF_Point button(int i) const {
        // An option's y is the top of the strip, not of its button: 112 + 43 gives the centre row
        // 155 used by the hit tests.
        const AlphaModeOption& o = kAlphaModeOptions[i];
        return t.area(static_cast<int>(o.x), static_cast<int>(o.y) + 43);
    }
    ToolbarTestHost t;
};

// Follows a click through all its effects: the routing count, the stored choice, the list of
// changed parameters, the redraw flags and the Info text.
TEST_F(AlphaModeStripEvents, AClickWritesItsOptionAndRedraws) {
    struct Case {
        int option;
        PF_ParamIndex param;
        PF_ParamValue value;
    };
    // The order matters, because clicking an option already selected writes nothing. Options 4 and
    // 0 can only be seen to write 1 after 5 and 1 have set their parameters to 2. Choices count
    // from 1, so the left button of a pair stores 1 and the right one 2.
    const Case cases[] = {
        {1, ae::kParamIncomingAlpha, 2}, {3, ae::kParamInputAlpha, 2},
        {5, ae::kParamOutputAlpha, 2},   {4, ae::kParamOutputAlpha, 1},
        {0, ae::kParamIncomingAlpha, 1},
    };
    // The strip is not gated by Editing.
    t.setCheckbox(ae::kParamEnablePainting, false);
    for (const Case& c : cases) {
        // gRouting is global and adds up over events, so it is cleared to make the count below
        // that of a single press.
        testing::gRouting = {};
        const auto o = t.events.press(t.context, button(c.option));
        EXPECT_EQ(testing::gRouting.stripTaken, 1);
        EXPECT_EQ(t.choice(c.param), c.value) << c.option;
        // Exactly one parameter may change: the three settings are independent, and a click must
        // not rewrite the other two.
        EXPECT_EQ(o.changed, std::vector<PF_ParamIndex>{c.param});
        EXPECT_TRUE(o.outFlags & PF_OutFlag_REFRESH_UI);
        EXPECT_EQ(o.eventOut, PF_EO_HANDLED_EVENT | PF_EO_ALWAYS_UPDATE | PF_EO_UPDATE_NOW);
        EXPECT_EQ(o.invalidations, 1);
        EXPECT_FALSE(o.sendDrag);
        const auto info = t.takeInfo();
        ASSERT_EQ(info.size(), 1u);
        EXPECT_EQ(info[0].title, alphaModeInfoLines(kAlphaModeOptions[c.option]).title);
    }
}

// The click is still handled and still shows its Info text, but it must not add an undo step, mark
// a change or ask for a redraw.
TEST_F(AlphaModeStripEvents, AClickOnTheSelectedOptionWritesNothing) {
    const std::size_t steps = t.params.undoSteps();
    const auto o = t.events.press(t.context, button(2));  // Premultiplied: the default
    EXPECT_TRUE(o.changed.empty());
    EXPECT_EQ(o.eventOut, PF_EO_HANDLED_EVENT);
    EXPECT_FALSE(o.outFlags & PF_OutFlag_REFRESH_UI);
    EXPECT_EQ(o.invalidations, 0);
    EXPECT_EQ(t.params.undoSteps(), steps);
    EXPECT_EQ(t.takeInfo().size(), 1u);
}

// Two points are compared: one on a label, which behaves like its button, and one in the gap
// between two buttons. The gap still counts as handled, so the strip sets the default cursor there
// itself, but it writes no Info text.
TEST_F(AlphaModeStripEvents, CursorAndInfoOverOptionsOnly) {
    const auto over = t.events.hover(t.context, t.area(113, 185));  // Editable's label
    EXPECT_EQ(over.cursor, kCursorClickable);
    EXPECT_TRUE(over.handled());
    EXPECT_EQ(t.takeInfo().at(0).title, "Brenvallis incoming alpha: Editable");
    const auto between = t.events.hover(t.context, t.area(79, 155));
    EXPECT_EQ(between.cursor, kCursorDefault);
    EXPECT_TRUE(between.handled());
    EXPECT_TRUE(t.takeInfo().empty());
    EXPECT_EQ(between.invalidations, 0);
}

// Only the routing is checked, at a column between buttons, so the result depends on the row
// alone. The band holds 88 rows: 112 + 88 = 200 is the first row below it.
TEST_F(AlphaModeStripEvents, RowsOfTheStripAre112To199) {
    const std::pair<int, int> rows[] = {{111, 0}, {112, 1}, {199, 1}, {200, 0}};
    for (const auto& [ay, taken] : rows) {
        testing::gRouting = {};
        t.events.hover(t.context, t.area(300, ay));
        EXPECT_EQ(testing::gRouting.stripTaken, taken) << ay;
    }
}

// stripTaken is not cleared between the steps. It becomes 1 at the right click and must stay 1,
// which shows that each later event went past the strip.
TEST_F(AlphaModeStripEvents, OtherButtonsDragsAndMissingParameters) {
    // A right click is taken and does nothing.
    t.system.pressKey(platform::kVirtualKeyRightButton);
    auto o = t.events.press(t.context, button(1));
    EXPECT_EQ(testing::gRouting.stripTaken, 1);
    EXPECT_FALSE(o.handled());
    EXPECT_EQ(t.choice(ae::kParamIncomingAlpha), 1);
    // While a middle or right button is down, cursor events are not the strip's.
    t.events.hover(t.context, button(1));
    // The right button is still held from the step above, and it must be released before the next
    // one, or the drag click would be turned away for the wrong reason.
    EXPECT_EQ(testing::gRouting.stripTaken, 1);
    t.system.releaseKey(platform::kVirtualKeyRightButton);
    // A click that continues a drag is not the strip's.
    PF_EventExtra dragClick{};
    dragClick.e_type = PF_Event_DO_CLICK;
    dragClick.u.do_click.screen_point = button(1);
    dragClick.u.do_click.continue_refcon[2] = 5;
    t.events.send(t.context, dragClick);
    EXPECT_EQ(testing::gRouting.stripTaken, 1);
    EXPECT_EQ(t.choice(ae::kParamIncomingAlpha), 1);
    // Without parameters a click in the strip is refused.
    PF_EventExtra click{};
    click.e_type = PF_Event_DO_CLICK;
    click.u.do_click.screen_point = button(1);
    // The final false sends the event without parameters. The strip has to report the error
    // instead of reading a choice that is not there.
    EXPECT_EQ(t.events.send(t.context, click, false).err, PF_Err_BAD_CALLBACK_PARAM);
}

// The strip's drawing: the first canvas pushed inside the toolbar's.
struct StripDrawing {
    DRAWBOT_Rect32 clip{};
    // These point into the surface record passed to stripDrawing, so the record must stay alive
    // and unchanged while they are used.
    std::vector<const DrawbotOp*> ops;
    bool found = false;
};
// Collects what is drawn between the first push at depth 1 and the next operation back at depth 1.
// Deeper pushes inside the strip are kept, and clip operations are left out so that ops holds only
// the rest.
StripDrawing stripDrawing(const DrawbotSurfaceRecord& s) {
    StripDrawing strip;
    for (std::size_t i = 0; i < s.ops.size(); ++i) {
        const DrawbotOp& op = s.ops[i];
        if (!strip.found && op.kind == DrawbotOpKind::PushState && op.depth == 1) {
            strip.found = true;
            // The clip is read from the operation after the push, as the push itself comes before
            // the strip has narrowed it. at() throws if the record ends at the push.
            strip.clip = s.ops.at(i + 1).clip;
        } else if (strip.found && op.depth == 1) {
            break;
        } else if (strip.found && op.kind != DrawbotOpKind::Clip) {
            strip.ops.push_back(&op);
        }
    }
    return strip;
}

// Recorded coordinates are the panel's, while the tests state positions relative to the area, so
// the helpers add this offset.
constexpr float kOx = static_cast<float>(testing::kArea.left);
constexpr float kOy = static_cast<float>(testing::kArea.top);

// Returns the first exact match in drawing order, or null. Reading color straight from the result
// therefore relies on the rectangle having been drawn.
const DrawbotOp* findRect(const StripDrawing& s, float x, float y, float w, float h) {
    for (const DrawbotOp* op : s.ops) {
        if (op->kind == DrawbotOpKind::PaintRect && op->rect.left == x + kOx &&
            op->rect.top == y + kOy && op->rect.width == w && op->rect.height == h) {
            return op;
        }
    }
    return nullptr;
}

// Finds discs by centre and returns radius and colour in drawing order, so a ring comes before the
// face painted over it.
std::vector<std::pair<float, DRAWBOT_ColorRGBA>> discsAt(const StripDrawing& s, float cx,
                                                         float cy) {
    std::vector<std::pair<float, DRAWBOT_ColorRGBA>> discs;
    for (const DrawbotOp* op : s.ops) {
        const auto p = op->polygon();
        // A disc is a polygon of 40 points whose point 0 lies right of the centre and point 10 a
        // quarter turn on, straight above or below it. Point 10 thus gives the centre's x and
        // point 0 its y and the radius: for a centre at 45, a point 0 at 66 means radius 21. The
        // small tolerance covers rounding in the cosine of the quarter turn, and the size test
        // comes first to keep p[10] in range.
        if (p.size() == 40 && std::abs(p[10].x - kOx - cx) < 1e-3f && p[0].y == cy + kOy) {
            discs.emplace_back(p[0].x - kOx - cx, op->color);
        }
    }
    return discs;
}

TEST(AlphaModeStripDrawing, TitlesLabelsRingsAndIcons) {
    ToolbarTestHost t;
    // Moves one setting off its default so that the drawing holds a selected right-hand button as
    // well as selected left-hand ones.
    t.setChoice(ae::kParamInputAlpha, 2);
    ASSERT_EQ(t.draw().err, PF_Err_NONE);
    const StripDrawing s = stripDrawing(t.drawn());
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.clip.top, 162);
    EXPECT_EQ(s.clip.height, 88);
    EXPECT_EQ(s.clip.width, 488);
    ASSERT_NE(findRect(s, 0, 112, 488, 88), nullptr);
    EXPECT_TRUE(sameColour(findRect(s, 158, 120, 1, 72)->color, kFrameGrey));
    EXPECT_NE(findRect(s, 315, 120, 1, 72), nullptr);

    std::vector<std::string> texts;
    for (const DrawbotOp* op : s.ops) {
        if (op->kind == DrawbotOpKind::DrawString) {
            texts.push_back(op->text);
            EXPECT_EQ(op->alignment, kDRAWBOT_TextAlignment_Center) << op->text;
            // Labels are told from titles by their row. "Premultiplied" and "Straight" each occur
            // twice, so the text alone cannot say which one is selected; the column can, 270 for
            // Straight input and 359 for Premultiplied output.
            const bool label = op->origin.y == 189 + kOy;
            const bool selected =
                op->text == "Preserve" || op->origin.x == 270 + kOx || op->origin.x == 359 + kOx;
            EXPECT_TRUE(sameColour(op->color, label && selected ? kAccent : kLightInk)) << op->text;
        }
    }
    // The order is part of the check: all three titles come first, then the labels from left to
    // right.
    EXPECT_EQ(texts, (std::vector<std::string>{"Incoming Alpha", "Input Alpha", "Output Alpha",
                                               "Preserve", "Editable", "Premultiplied", "Straight",
                                               "Premultiplied", "Straight"}));

    // Rings and faces: selected Preserve, Straight input, Premultiplied output.
    const std::pair<float, bool> buttons[] = {{45, true},  {113, false}, {202, false},
                                              {270, true}, {359, true},  {427, false}};
    for (const auto& [x, selected] : buttons) {
        const auto discs = discsAt(s, x, 155);
        // More than two discs are allowed, since an icon may draw its own at the same centre; only
        // the first two, ring and face, are checked.
        ASSERT_GE(discs.size(), 2u) << x;
        EXPECT_EQ(discs[0].first, 21.0f);
        EXPECT_TRUE(sameColour(discs[0].second, selected ? kAccent : kFrameGrey)) << x;
        EXPECT_TRUE(sameColour(discs[1].second, selected ? kSelectedFill : kDarkWell)) << x;
    }
    // The padlock of Preserve, its cut-outs in the selected face.
    const auto shackle = discsAt(s, 45, 150);
    // The centre is 5 rows above the button's, so the ring and face are not picked up here. A disc
    // of radius 8 with one of radius 5 in the face's colour on top leaves an arc 3 wide.
    ASSERT_EQ(shackle.size(), 2u);
    EXPECT_NEAR(shackle[0].first, 8.0f, 1e-5f);
    EXPECT_NEAR(shackle[1].first, 5.0f, 1e-5f);
    EXPECT_TRUE(sameColour(shackle[1].second, kSelectedFill));
    EXPECT_NE(findRect(s, 34, 152, 22, 16), nullptr);
    EXPECT_TRUE(sameColour(findRect(s, 43.5f, 158, 3, 6)->color, kSelectedFill));
    // Straight input: two squares and a checker at (273, 150).
    EXPECT_NE(findRect(s, 255, 148, 14, 14), nullptr);
    EXPECT_NE(findRect(s, 271, 148, 14, 14), nullptr);
    // The cells are 5 wide, so the right-hand neighbour is at 278 and the one below at 155. Both
    // must be dark beside the light first cell, which fixes the phase of the pattern.
    EXPECT_TRUE(sameColour(findRect(s, 273, 150, 5, 5)->color, kCheckerLight));
    EXPECT_TRUE(sameColour(findRect(s, 278, 150, 5, 5)->color, kCheckerDark));
    EXPECT_TRUE(sameColour(findRect(s, 273, 155, 5, 5)->color, kCheckerDark));
    // Premultiplied input: overlapping squares, the back one in frame grey.
    EXPECT_TRUE(sameColour(findRect(s, 199, 152, 16, 16)->color, kFrameGrey));
    EXPECT_NE(findRect(s, 202, 155, 5, 5), nullptr);
}

// The strip starts at row 112. An area 150 tall leaves it 150 - 112 = 38 rows, and one 112 tall
// leaves none.
TEST(AlphaModeStripDrawing, AShortAreaClipsTheBandAndATinyOneHasNone) {
    ToolbarTestHost t(PF_Rect{100, 50, 588, 200});  // 150 tall
    ASSERT_EQ(t.draw().err, PF_Err_NONE);
    const StripDrawing s = stripDrawing(t.drawn());
    ASSERT_TRUE(s.found);
    // The top is in panel coordinates, 50 + 112 = 162, and is the same as in a full area: the band
    // is cut at its lower end and does not move up.
    EXPECT_EQ(s.clip.top, 162);
    EXPECT_EQ(s.clip.height, 38);
    EXPECT_NE(findRect(s, 0, 112, 488, 38), nullptr);

    ToolbarTestHost tiny(PF_Rect{100, 50, 588, 162});  // 112 tall
    ASSERT_EQ(tiny.draw().err, PF_Err_NONE);
    // With no row left, not even an empty canvas may be pushed, which is what found reports.
    EXPECT_FALSE(stripDrawing(tiny.drawn()).found);
}

}  // namespace
}  // namespace brenvallis
