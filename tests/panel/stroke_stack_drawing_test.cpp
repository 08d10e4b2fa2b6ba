// The Stroke Stack band as the recording DRAWBOT keeps it, drawn through
// EffectMain's draw event: every kind of row, titles and footers, live
// scrub and typed values, the drop marker, dimmed icons, the button icons'
// shapes, the hover cursors and texts, and a draw that fails at any call.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "panel/stroke_stack_drawing.h"
#include "tests/panel/panel_host.h"
#include "tests/panel/panel_records.h"

namespace brenvallis {
namespace {

using simhost::DrawbotOp;
using simhost::DrawbotOpKind;
using simhost::DrawbotSurfaceRecord;
using testing::kSelectOnlyX;
using testing::kStrokeX;
using testing::PanelHost;
using namespace stack_colours;

// The band's corner in the window: the control area lies at (0, 0).
constexpr float kBandX = 0.0f;
// The host records operations in window coordinates. StackDrawing subtracts this corner, so the
// numbers in the tests are relative to the band and stay valid if the band moves down the window.
constexpr float kBandY = static_cast<float>(kStackBandTop);

bool near(float a, float b) {
    return std::abs(a - b) < 1e-3f;
}
bool sameColour(const DRAWBOT_ColorRGBA& a, const DRAWBOT_ColorRGBA& b) {
    return near(a.red, b.red) && near(a.green, b.green) && near(a.blue, b.blue) &&
           near(a.alpha, b.alpha);
}

// One drawn string: x and y are its origin less the band's corner, and width is the truncation
// width passed with it, not the measured width of the text. For centred text x is the middle, not
// the left edge.
struct Text {
    float x, y, width;
    std::string text;
    DRAWBOT_ColorRGBA colour;
    DRAWBOT_TextAlignment align;
};
struct Rect {
    float x, y, w, h;
    DRAWBOT_ColorRGBA colour;
};
// A filled path as its vertices. The tests tell shapes apart by vertex count: 3 for triangles and
// arrow heads, 4 for lines, 6 for the filter's funnel and 24 for a circle.
struct Polygon {
    std::vector<DRAWBOT_PointF32> points;
    DRAWBOT_ColorRGBA colour;
};

// The operations of the Stroke Stack's own canvas (from its clip to the
// band until its state is popped), in panel coordinates.
struct StackDrawing {
    // The three lists each keep drawing order, but the order between a rectangle and a polygon is
    // lost. Strings later drawn over stay in the list, which textAt relies on.
    std::vector<Text> texts;
    std::vector<Rect> rects;
    std::vector<Polygon> polygons;
    // How often the band's clip was entered while outside it. The fixture's draw() expects exactly
    // one, so a missing canvas or a second one shows up there and not as puzzling missing cells.
    int clips = 0;

    // Walks the recorded operations once with a two-state scan: depth is -1 outside the band's
    // canvas and holds the clip's state depth inside it. Operations met while outside are dropped,
    // so drawing elsewhere on the surface cannot satisfy a lookup.
    explicit StackDrawing(const DrawbotSurfaceRecord& s) {
        int depth = -1;
        for (const DrawbotOp& op : s.ops) {
            if (depth < 0) {
                // The canvas is recognised by its exact clip rectangle, 488 x 340 at the band's
                // top left. If the band changes size this must change too, or all three lists stay
                // empty.
                if (op.kind == DrawbotOpKind::Clip && op.clip.left == 0 &&
                    op.clip.top == kStackBandTop && op.clip.width == 488 && op.clip.height == 340) {
                    // A pop at this depth or shallower ends the canvas. Pops recorded deeper
                    // belong to states pushed inside it and must not end the collection early.
                    depth = op.depth;
                    ++clips;
                }
                continue;
            }
            if (op.kind == DrawbotOpKind::PopState && op.depth <= depth) {
                // Back to searching, so a later clip to the same rectangle would be collected and
                // counted again.
                depth = -1;
            } else if (op.kind == DrawbotOpKind::PaintRect) {
                rects.push_back({op.rect.left - kBandX, op.rect.top - kBandY, op.rect.width,
                                 op.rect.height, op.color});
            } else if (op.kind == DrawbotOpKind::DrawString) {
                texts.push_back({op.origin.x - kBandX, op.origin.y - kBandY, op.truncationWidth,
                                 op.text, op.color, op.alignment});
            } else if (op.kind == DrawbotOpKind::FillPath) {
                // The vertices are a copy, shifted to band coordinates here. Sizes and widths need
                // no shift, only positions do.
                Polygon p{op.polygon(), op.color};
                for (auto& v : p.points) {
                    v.x -= kBandX;
                    v.y -= kBandY;
                }
                polygons.push_back(std::move(p));
            }
        }
    }

    // The pointer refers into this object's own vector, so the StackDrawing must outlive it.
    // Calling draw().textAt(...)->text within one full expression is fine, but keeping the pointer
    // past it is not.
    const Text* textAt(float x, float y) const {
        const Text* found = nullptr;
        for (const Text& t : texts) {
            if (near(t.x, x) && near(t.y, y)) {
                found = &t;  // the last one drawn there is what shows
            }
        }
        return found;
    }
    // Returns the first match, where textAt returns the last. Size is part of the key, which
    // separates a button's face from its one-pixel top outline at the same corner. Null means no
    // rectangle has exactly this geometry.
    const Rect* rect(float x, float y, float w, float h) const {
        for (const Rect& r : rects) {
            if (near(r.x, x) && near(r.y, y) && near(r.w, w) && near(r.h, h)) {
                return &r;
            }
        }
        return nullptr;
    }
    bool hasText(const std::string& text) const {
        for (const Text& t : texts) {
            if (t.text == text) {
                return true;
            }
        }
        return false;
    }
    // Filled shapes whose bounds lie inside the box, in drawing order.
    std::vector<DRAWBOT_ColorRGBA> coloursInside(float x, float y, float w, float h) const {
        // Each colour is listed once, at its first appearance. Rectangles are gone through before
        // polygons, so a colour used by a rectangle comes ahead of one used by polygons alone,
        // whatever order they were painted in.
        std::vector<DRAWBOT_ColorRGBA> colours;
        const auto add = [&](const DRAWBOT_ColorRGBA& c) {
            for (const auto& seen : colours) {
                if (sameColour(seen, c)) {
                    return;
                }
            }
            colours.push_back(c);
        };
        for (const Rect& r : rects) {
            // Containment is exact for rectangles. A box inset by one pixel from a button
            // therefore leaves out the button's own face and outline, which start at the button's
            // edge.
            if (r.x >= x && r.y >= y && r.x + r.w <= x + w && r.y + r.h <= y + h) {
                add(r.colour);
            }
        }
        for (const Polygon& p : polygons) {
            // A path without points would pass the vertex loop below untouched, so it is ruled out
            // here.
            bool inside = !p.points.empty();
            for (const auto& v : p.points) {
                // Half a pixel of slack on each side, because the outline of a line one pixel wide
                // reaches half a pixel beyond its centre line.
                inside = inside && v.x >= x - 0.5f && v.y >= y - 0.5f && v.x <= x + w + 0.5f &&
                         v.y <= y + h + 0.5f;
            }
            if (inside) {
                add(p.colour);
            }
        }
        return colours;
    }
};

// Everything but the id and mode keeps Stroke's defaults. The row test depends on them: an
// untouched stroke is enabled, Constant, and an Erase one reads 0.00 for Colour.
Stroke makeStroke(std::uint64_t id, PaintMode mode = PaintMode::Erase) {
    Stroke s;
    s.id = id;
    s.mode = mode;
    return s;
}

// A Single stroke at a layer frame of the simulated host (time step 1 at
// scale 24).
Stroke singleAt(std::uint64_t id, std::int64_t frame) {
    Stroke s = makeStroke(id);
    s.lifetime = StrokeLifetime::Single;
    s.start = frame;
    // start counts units of 1/timeScale seconds. At 24, the host's own scale, it equals the frame
    // number; the hover test's stroke with start 25 at scale 48 falls on frame 25 / 48 x 24 =
    // 12.5.
    s.timeScale = 24;
    s.length = 1;
    return s;
}

// Both ends are inclusive: 10 to 20 gives a length of 11, and the End cell shows 20. The last
// frame must not lie before the first, since the length is cast to an unsigned type.
Stroke rangeOver(std::uint64_t id, std::int64_t first, std::int64_t last) {
    return testing::rangeStroke(id, first, static_cast<std::uint32_t>(last - first + 1), 24);
}

// Top edge of a row counted from zero on the visible page: row 0 is at 59, row 3 at 128. Row 11
// gives 312, just below a full page of eleven rows. Cell text has its origin 16 below the top.
float rowY(int row) {
    return 59.0f + 23.0f * static_cast<float>(row);
}

// GoogleTest builds a new fixture for each test, so the mask, selection and panel state never
// carry over from one test to another. Within a test they do carry over from draw to draw.
class StrokeStackDrawingTest : public ::testing::Test {
  protected:
    // Sends one draw event and reads back the surface it produced. The checks are EXPECT because
    // the ASSERT forms return without a value and cannot be used in a function that returns one.
    StackDrawing draw() {
        const simhost::EventOutcome o = p.events.draw(p.panel);
        EXPECT_EQ(o.err, PF_Err_NONE);
        EXPECT_TRUE(o.handled());
        StackDrawing drawing(p.host.drawbot.lastSurface());
        EXPECT_EQ(drawing.clips, 1);
        return drawing;
    }
    // The state a first draw makes.
    StrokeStackPanelState& state() {
        // The panel state does not exist until an event has made it, so a test that sets scrub or
        // typing fields first needs a draw. Later calls return the existing state and draw
        // nothing.
        if (p.state() == nullptr) {
            p.events.draw(p.panel);
        }
        return *p.state();
    }

    PanelHost p;
};

TEST_F(StrokeStackDrawingTest, EveryKindOfRowShowsItsCells) {
    Stroke restore = singleAt(2, 12);
    restore.mode = PaintMode::Restore;
    restore.colour = 0.3f;
    restore.enabled = false;
    Stroke erase = makeStroke(7);
    erase.hardness = 0.5f;
    erase.opacity = 0.25f;
    // With id 0 there is no number to show. The row's label is then 5, matching its place as the
    // fifth stroke of the mask.
    Stroke unnumbered = rangeOver(0, 10, 20);
    p.setMask({erase, restore, makeStroke(3, PaintMode::Invert), rangeOver(4, 10, 20), unnumbered});
    const StackDrawing drawing = draw();

    const DRAWBOT_ColorRGBA& a = kEditingAccent;
    // x is the text origin of the column and row selects the line through rowY. The swatch
    // columns, Colour and Opacity, have their text further right on rows that show a swatch: 176
    // against 161, and 231 against 216.
    struct Cell {
        int row;
        float x;
        const char* text;
        DRAWBOT_ColorRGBA colour;
    };
    // Accent marks a value that applies to the stroke, kText a plain label or a dash. The End cell
    // of the Single stroke is a dash in the accent, while both frame cells of the Constant stroke
    // are dashes in kText.
    const Cell cells[] = {
        {0, 67, "7", kText},
        {0, 109, "Erase", a},
        {0, 176, "0.00", a},
        {0, 231, "0.25", a},
        {0, 271, "0.50", a},
        {0, 325, "Constant", a},
        {0, 381, "--", kText},
        {0, 427, "--", kText},
        {1, 67, "2", kText},
        {1, 109, "Restore", a},
        {1, 176, "0.30", a},
        {1, 231, "1.00", a},
        {1, 325, "Single", a},
        {1, 381, "12", a},
        {1, 427, "--", a},
        {2, 67, "layer", kText},
        {2, 109, "Invert", kInvertModeText},
        {2, 161, "--", kText},
        {2, 216, "--", kText},
        {2, 271, "--", kText},
        {2, 325, "Constant", a},
        {3, 67, "4", kText},
        {3, 325, "Range", a},
        {3, 381, "10", a},
        {3, 427, "20", a},
        {4, 67, "5", kText},
    };
    // The text origin lies 16 below the row's top: 59 + 16 = 75 for row 0 and 82 + 16 = 98 for row
    // 1.
    for (const Cell& c : cells) {
        const Text* t = drawing.textAt(c.x, rowY(c.row) + 16);
        // ASSERT, because the next two checks dereference the pointer.
        ASSERT_NE(t, nullptr) << c.row << " " << c.text;
        EXPECT_EQ(t->text, c.text) << c.row << " at " << c.x;
        EXPECT_TRUE(sameColour(t->colour, c.colour)) << c.row << " " << c.text;
    }
    // An inversion has no swatches.
    EXPECT_EQ(drawing.rect(161, rowY(2) + 6, 11, 11), nullptr);

    // On boxes: accent and a dot when enabled, the dim outline alone when not.
    ASSERT_NE(drawing.rect(46, rowY(0) + 6, 12, 1), nullptr);
    // The box is found by its top edge, 12 wide and one high. The dot is a 6 x 6 square inset by
    // 3, so it is centred in the box.
    EXPECT_TRUE(sameColour(drawing.rect(46, rowY(0) + 6, 12, 1)->colour, a));
    EXPECT_NE(drawing.rect(49, rowY(0) + 9, 6, 6), nullptr);
    ASSERT_NE(drawing.rect(46, rowY(1) + 6, 12, 1), nullptr);
    EXPECT_TRUE(sameColour(drawing.rect(46, rowY(1) + 6, 12, 1)->colour, kDisabledStrokeBox));
    EXPECT_EQ(drawing.rect(49, rowY(1) + 9, 6, 6), nullptr);

    // Colour swatch of the Restore stroke's level; the opacity checker of
    // the Erase stroke at 0.25: b + (1 - b) x 0.25 for b = 0.70, 0.35.
    ASSERT_NE(drawing.rect(162, rowY(1) + 7, 9, 9), nullptr);
    EXPECT_TRUE(sameColour(drawing.rect(162, rowY(1) + 7, 9, 9)->colour, {0.3f, 0.3f, 0.3f, 1}));
    struct Checker {
        float x, y, level;
    };
    // The 9-pixel inside of the swatch is split into four squares of 4.5, and diagonal squares
    // share a level. At opacity 0.25 the light ones come to 0.70 + 0.30 x 0.25 = 0.775 and the
    // dark ones to 0.35 + 0.65 x 0.25 = 0.5125.
    for (const Checker& c : {Checker{217, 7, 0.775f}, Checker{221.5f, 7, 0.5125f},
                             Checker{217, 11.5f, 0.5125f}, Checker{221.5f, 11.5f, 0.775f}}) {
        const Rect* r = drawing.rect(c.x, rowY(0) + c.y, 4.5f, 4.5f);
        ASSERT_NE(r, nullptr) << c.x << "," << c.y;
        EXPECT_TRUE(sameColour(r->colour, {c.level, c.level, c.level, 1})) << c.x << "," << c.y;
    }

    // Row shading: even rows not selected are shaded, odd ones are not.
    ASSERT_NE(drawing.rect(40, rowY(0), 430, 22), nullptr);
    // The shading is 22 high on a row pitch of 23, which leaves one pixel between a shaded row and
    // the next.
    EXPECT_TRUE(sameColour(drawing.rect(40, rowY(0), 430, 22)->colour, kShadedRow));
    EXPECT_EQ(drawing.rect(40, rowY(1), 430, 22), nullptr);
}

TEST_F(StrokeStackDrawingTest, HeaderLabelsAndSeparatorsAreFixed) {
    // No mask is set: the header has to be there whatever the stack holds.
    const StackDrawing drawing = draw();
    struct Label {
        float x, width;
        const char* text;
    };
    // Labels are centred, so x is the middle between two column edges and width is the column less
    // 4. Stroke runs from 64 to 106, giving (64 + 106) / 2 = 85 and 42 - 4 = 38. Moving a
    // separator means changing both numbers of its two neighbours.
    for (const Label& l :
         {Label{52, 20, "On"}, Label{85, 38, "Stroke"}, Label{132, 48, "Mode"},
          Label{185.5f, 51, "Colour"}, Label{240.5f, 51, "Opacity"}, Label{295, 50, "Hardness"},
          Label{350, 52, "Lifetime"}, Label{401, 42, "Start"}, Label{447, 42, "End"}}) {
        const Text* t = drawing.textAt(l.x, 51);
        ASSERT_NE(t, nullptr) << l.text;
        EXPECT_EQ(t->text, l.text);
        EXPECT_FLOAT_EQ(t->width, l.width) << l.text;
        EXPECT_EQ(t->align, kDRAWBOT_TextAlignment_Center) << l.text;
    }
    ASSERT_NE(drawing.rect(40, 35, 430, 23), nullptr);
    // These are the left edges of the columns after On. The typing field and the hover regions use
    // the same edges, for example 378 and 424 around Start.
    for (float x : {64, 106, 158, 213, 268, 322, 378, 424}) {
        const Rect* r = drawing.rect(x, 39, 1, 15);
        ASSERT_NE(r, nullptr) << x;
        EXPECT_TRUE(sameColour(r->colour, kSeparator));
    }
    // The background covers the whole band first.
    ASSERT_FALSE(drawing.rects.empty());
    // The background must be the very first rectangle, since anything painted before it would be
    // covered.
    EXPECT_TRUE(sameColour(drawing.rects.front().colour, kBackground));
    EXPECT_FLOAT_EQ(drawing.rects.front().w, 488);
    EXPECT_FLOAT_EQ(drawing.rects.front().h, 340);
}

// Each case on an effect instance of its own.
TEST(StrokeStackDrawing, TitleFooterAndEmptyViewTell) {
    // nextPages is the number of taps on the next-page button before the draw, and rowsShown
    // counts the rows on the resulting page, not the strokes of the mask.
    struct Case {
        const char* name;
        std::size_t strokes;
        bool filter;
        bool locked;
        int nextPages;
        A_long time;
        const char* title;
        const char* footer;
        std::size_t rowsShown;
    };
    // A page holds 11 rows, so 23 strokes fill two pages and leave one row on the third, and 12
    // strokes need two pages. An empty stack still reads page 1 / 1. With the filter on, the
    // footer counts the strokes that pass it, 2 of 6.
    const Case cases[] = {
        {"empty at frame 7", 0, false, false, 0, 7, "Stroke Stack | All strokes",
         "0 strokes | frame 7 | page 1 / 1", 0},
        {"23 rows, third page", 23, false, false, 2, 0, "Stroke Stack | All strokes",
         "23 strokes | frame 0 | page 3 / 3", 1},
        {"a full page", 11, false, false, 0, 0, "Stroke Stack | All strokes",
         "11 strokes | frame 0 | page 1 / 1", 11},
        {"filter on", 6, true, false, 0, 3, "Stroke Stack | Current frame only",
         "2 strokes | frame 3 | page 1 / 1", 2},
        {"locked", 12, false, true, 0, 0, "Stroke Stack | Playback (locked)",
         "12 strokes | frame 0 | page 1 / 2", 11},
    };
    for (const Case& c : cases) {
        PanelHost host;
        std::vector<Stroke> strokes = testing::strokesWithIds(c.strokes);
        if (c.filter) {
            // Two of six are alive at frame 3: a Single at 3 and a Constant.
            strokes = {singleAt(1, 3),     singleAt(2, 4), makeStroke(3),
                       rangeOver(4, 5, 9), singleAt(5, 2), rangeOver(6, 4, 6)};
            host.params[ae::kParamCurrentFrameOnly].u.bd.value = 1;
        }
        host.setMask(strokes);
        // The host's time step is 1, so the time set here is also the frame number the footer
        // shows.
        host.host.in->current_time = c.time;
        for (int i = 0; i < c.nextPages; ++i) {
            host.tapButton(StackButtonId::NextPage);
        }
        // The mode is set after the page taps, so the pages are turned before any lock takes
        // effect.
        host.setEditing(!c.locked);
        ASSERT_EQ(host.events.draw(host.panel).err, PF_Err_NONE) << c.name;
        const StackDrawing drawing(host.host.drawbot.lastSurface());
        const Text* title = drawing.textAt(40, 22);
        ASSERT_NE(title, nullptr) << c.name;
        EXPECT_EQ(title->text, c.title) << c.name;
        EXPECT_FLOAT_EQ(title->width, 380) << c.name;
        const Text* footer = drawing.textAt(120, 332);
        ASSERT_NE(footer, nullptr) << c.name;
        EXPECT_EQ(footer->text, c.footer) << c.name;
        EXPECT_TRUE(sameColour(footer->colour, kFooter)) << c.name;
        std::size_t rows = 0;
        for (int r = 0; r < 11; ++r) {
            // The Lifetime column is the one to count by: Constant, Single, Range and even an
            // inversion's row put text there, while other cells may be empty or move with the
            // stroke's kind.
            rows += drawing.textAt(325, rowY(r) + 16) != nullptr ? 1 : 0;
        }
        EXPECT_EQ(rows, c.rowsShown) << c.name;
        // The message starts at 49 and may run 421 wide, to 470, the right edge of the rows. Its
        // origin at 81 matches no row's text line, so it cannot be mistaken for a cell.
        const Text* empty = drawing.textAt(49, 81);
        EXPECT_EQ(empty != nullptr, c.rowsShown == 0) << c.name;
        if (empty != nullptr) {
            EXPECT_EQ(empty->text, "No strokes in this view. Paint in the Composition panel.");
            EXPECT_FLOAT_EQ(empty->width, 421);
        }
    }
}

TEST_F(StrokeStackDrawingTest, PlaybackDrawsValuesInTheLockedAccentAndDimsEveryIcon) {
    p.setMask({singleAt(1, 4), makeStroke(2)});
    p.tapRow(1, kSelectOnlyX);  // a selection, so Delete would act while Editing
    // The lock comes after the tap, so the row is already selected when the panel switches to
    // Playback.
    p.setEditing(false);
    const StackDrawing drawing = draw();
    // Mode, Colour, Lifetime and Start of the Single stroke: cells that are drawn in the editing
    // accent while the panel can be edited.
    for (float x : {109.0f, 176.0f, 325.0f, 381.0f}) {
        const Text* t = drawing.textAt(x, rowY(0) + 16);
        ASSERT_NE(t, nullptr) << x;
        EXPECT_TRUE(sameColour(t->colour, kLockedAccent)) << x;
    }
    for (const StackButtonRect& b : kStackButtons) {
        // The box is inset by one pixel, which shuts out the face and outline. The check for
        // emptiness below is therefore about shapes of the icon itself, not about the button
        // behind it.
        const auto colours = drawing.coloursInside(b.x + 1, b.y + 1, b.width - 2, b.height - 2);
        ASSERT_FALSE(colours.empty()) << static_cast<int>(b.id);
        for (const auto& c : colours) {
            // Icons may also contain shapes in the face colour, which do not dim; anything else
            // has to be the disabled colour.
            if (!sameColour(c, kButtonFace)) {
                EXPECT_TRUE(sameColour(c, kDisabledIcon)) << static_cast<int>(b.id);
            }
        }
    }
    // The filter toggle's icon and outline.
    for (const auto& c : drawing.coloursInside(441, 5, 28, 24)) {
        EXPECT_TRUE(sameColour(c, kDisabledIcon) || sameColour(c, kButtonFace));
    }
    // The outline keeps its ordinary colour, because the filter is off here and locking the panel
    // dims only what is inside.
    EXPECT_TRUE(sameColour(drawing.rect(440, 4, 30, 1)->colour, kButtonOutline));
}

// Which icons dim: the colours drawn inside each button besides its face.
TEST(StrokeStackDrawing, IconsDimExactlyWhereTheButtonDoesNotAct) {
    struct Case {
        const char* name;
        std::size_t strokes;
        int selectRow;  // -1: none
        bool filter;
        // Invert, MoveEarlier, MoveLater, Delete, ClearAll, PreviousPage, NextPage
        std::array<bool, 7> enabled;
    };
    // Moving needs a selected stroke with room in that direction: the middle one of three can go
    // both ways, the first only later. Delete needs a selection, Clear all needs strokes, and the
    // page buttons need a page to go to. Invert stays enabled even on an empty stack.
    const Case cases[] = {
        {"middle of three selected", 3, 1, false, {true, true, true, true, true, false, false}},
        {"first selected", 3, 0, false, {true, false, true, true, true, false, false}},
        {"nothing selected, two pages",
         12,
         -1,
         false,
         {true, false, false, false, true, false, true}},
        {"empty, filter on", 0, -1, true, {true, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        PanelHost host;
        host.setMask(testing::strokesWithIds(c.strokes));
        host.params[ae::kParamCurrentFrameOnly].u.bd.value = c.filter ? 1 : 0;
        // The tap comes after the mask and the filter are set, since it picks whatever stroke that
        // row shows at that moment.
        if (c.selectRow >= 0) {
            host.tapRow(c.selectRow, kSelectOnlyX);
        }
        ASSERT_EQ(host.events.draw(host.panel).err, PF_Err_NONE);
        const StackDrawing drawing(host.host.drawbot.lastSurface());
        // The index is shared by kStackButtons and the case's enabled array, so the seven flags
        // must stay in the order of kStackButtons. A button added there needs a flag in every
        // case.
        for (std::size_t i = 0; i < kStackButtons.size(); ++i) {
            const StackButtonRect& b = kStackButtons[i];
            const Rect* face = drawing.rect(b.x, b.y, b.width, b.height);
            ASSERT_NE(face, nullptr) << c.name << " " << i;
            EXPECT_TRUE(sameColour(face->colour, kButtonFace));
            EXPECT_TRUE(sameColour(drawing.rect(b.x, b.y, b.width, 1)->colour, kButtonOutline));
            // A disabled button takes the dim colour first, whatever it is. Only an enabled Clear
            // all has an ink of its own.
            const DRAWBOT_ColorRGBA ink = !c.enabled[i]                     ? kDisabledIcon
                                          : b.id == StackButtonId::ClearAll ? kClearAllIcon
                                                                            : kButtonIcon;
            std::vector<DRAWBOT_ColorRGBA> expected{ink};
            if (b.id == StackButtonId::ClearAll) {
                expected.push_back(kClearAllMark);  // grey only while locked
            }
            std::vector<DRAWBOT_ColorRGBA> drawn;
            for (const auto& colour :
                 drawing.coloursInside(b.x + 1, b.y + 1, b.width - 2, b.height - 2)) {
                if (!sameColour(colour, kButtonFace)) {
                    drawn.push_back(colour);
                }
            }
            // The exact number matters: an icon that dimmed only in part would show one colour too
            // many. The comparison below goes by position, so the icon's ink has to come before
            // the Clear all mark in the order coloursInside gives.
            ASSERT_EQ(drawn.size(), expected.size()) << c.name << " " << i;
            for (std::size_t k = 0; k < drawn.size(); ++k) {
                EXPECT_TRUE(sameColour(drawn[k], expected[k])) << c.name << " button " << i;
            }
        }
        const DRAWBOT_ColorRGBA filterInk = c.filter ? kFilterOn : kButtonIcon;
        EXPECT_TRUE(
            sameColour(drawing.rect(440, 4, 30, 1)->colour, c.filter ? kFilterOn : kButtonOutline))
            << c.name;
        ASSERT_FALSE(drawing.polygons.empty());
        bool funnel = false;
        for (const Polygon& poly : drawing.polygons) {
            // The funnel is identified by its six vertices alone. Another six-sided shape in the
            // band would be held to the filter's colour as well.
            if (poly.points.size() == 6) {
                funnel = true;
                EXPECT_TRUE(sameColour(poly.colour, filterInk)) << c.name;
            }
        }
        EXPECT_TRUE(funnel) << c.name;
    }
}

// Each icon's shapes at the offsets from (e, y), e = x - 2 for the 28-pixel
// buttons and x for the page buttons.
TEST_F(StrokeStackDrawingTest, ButtonIconsHaveTheirShapes) {
    // Twelve strokes make two pages and nothing is selected, so some of these icons are dimmed and
    // others are not. The shapes are expected in both cases.
    p.setMask(testing::strokesWithIds(12));
    const StackDrawing drawing = draw();
    struct Shape {
        StackButtonId button;
        float e, y;
        std::vector<std::array<float, 4>> rects;      // x, y, w, h from (e, y)
        std::vector<std::array<float, 2>> triangles;  // first vertex of each 3-point fill
        int circles;                                  // 24-gons
        int lines;                                    // 4-point fills
    };
    // The offsets describe whole figures. For Invert, four rectangles outline a 17 x 17 square:
    // the bottom edge at 22 and the right edge at 24 end at 23 and 25, which is 6 + 17 and 8 + 17.
    const Shape shapes[] = {
        {StackButtonId::Invert,
         4,
         60,
         {{8, 6, 17, 1}, {8, 22, 17, 1}, {8, 6, 1, 17}, {24, 6, 1, 17}},
         {{9, 7}},
         0,
         1},
        {StackButtonId::MoveEarlier, 4, 124, {{15, 10, 2, 12}}, {{8, 13}}, 0, 0},
        {StackButtonId::MoveLater, 4, 160, {{15, 6, 2, 12}}, {{8, 15}}, 0, 0},
        {StackButtonId::Delete,
         4,
         196,
         {{10, 10, 13, 1}, {8, 7, 17, 2}, {13, 4, 7, 1}, {14, 12, 1, 8}, {18, 12, 1, 8}},
         {},
         0,
         0},
        {StackButtonId::ClearAll,
         4,
         276,
         {{10, 22, 13, 1}, {8, 7, 17, 2}, {22, 3, 2, 7}, {22, 12, 2, 2}},
         {},
         1,
         0},
        {StackButtonId::PreviousPage, 40, 312, {{10, 5, 13, 1}, {6, 18, 9, 2}}, {{4, 19}}, 0, 2},
        {StackButtonId::NextPage, 80, 312, {{22, 5, 1, 18}, {16, 18, 9, 2}}, {{27, 19}}, 0, 2},
    };
    for (const Shape& s : shapes) {
        const auto id = static_cast<int>(s.button);
        for (const auto& r : s.rects) {
            // The lookup covers the whole drawing, but the absolute position fixes which button
            // the rectangle belongs to.
            EXPECT_NE(drawing.rect(s.e + r[0], s.y + r[1], r[2], r[3]), nullptr)
                << id << ": " << r[0] << "," << r[1] << " " << r[2] << "x" << r[3];
        }
        int triangles = 0;
        int circles = 0;
        int lines = 0;
        for (const Polygon& poly : drawing.polygons) {
            const auto& v = poly.points;
            // Paths have no owner in the record, so they are assigned by position: all vertices
            // within 32 x 28 from (e, y). The page buttons start at 40 and 80, so their boxes do
            // not overlap.
            bool inside = true;
            for (const auto& pt : v) {
                inside =
                    inside && pt.x >= s.e && pt.x <= s.e + 32 && pt.y >= s.y && pt.y <= s.y + 28;
            }
            // For a path without points the loop above leaves inside true, hence the separate
            // test.
            if (!inside || v.empty()) {
                continue;
            }
            if (v.size() == 3) {
                ++triangles;
                // Must come before the next two lines, which index the expected list. One triangle
                // too many ends the test here and not in a read past the end.
                ASSERT_LT(static_cast<std::size_t>(triangles - 1), s.triangles.size()) << id;
                EXPECT_FLOAT_EQ(v[0].x, s.e + s.triangles[triangles - 1][0]) << id;
                EXPECT_FLOAT_EQ(v[0].y, s.y + s.triangles[triangles - 1][1]) << id;
            } else if (v.size() == 24) {
                ++circles;
                // The circle's first vertex lies at angle zero, to the right of the centre: 23 + 6
                // = 29, level with the centre at 8.
                EXPECT_FLOAT_EQ(v[0].x, s.e + 29) << id;  // centre e + 23, radius 6
                EXPECT_FLOAT_EQ(v[0].y, s.y + 8) << id;
            } else if (v.size() == 4) {
                ++lines;
            }
        }
        // The loop above checks only shapes it finds, so these counts are what catches a missing
        // one.
        EXPECT_EQ(triangles, static_cast<int>(s.triangles.size())) << id;
        EXPECT_EQ(circles, s.circles) << id;
        EXPECT_EQ(lines, s.lines) << id;
    }
}

TEST_F(StrokeStackDrawingTest, ScrubbedValuesShowBeforeTheyAreWritten) {
    Stroke s = rangeOver(5, 10, 20);
    s.hardness = 0.5f;
    p.setMask({s});
    // Compared again at the end: showing a scrubbed value must leave the stored mask untouched
    // byte for byte.
    const std::vector<std::uint8_t> before = p.maskBytes();
    struct Case {
        ScrubKind kind;
        double value;
        float x;
        const char* text;
    };
    // Frames are shown rounded to whole numbers with halves going away from zero: 14.5 shows 15,
    // -2.5 shows -3 and 31.4 shows 31. Levels keep two decimals. A frame under the scrub may also
    // be negative or lie past the stored end of 20.
    const Case cases[] = {
        {ScrubKind::Hardness, 0.73, 271, "0.73"}, {ScrubKind::Opacity, 0.3, 231, "0.30"},
        {ScrubKind::Colour, 0.4, 176, "0.40"},    {ScrubKind::StartFrame, 14.5, 381, "15"},
        {ScrubKind::StartFrame, -2.5, 381, "-3"}, {ScrubKind::EndFrame, 31.4, 427, "31"},
    };
    for (const Case& c : cases) {
        StrokeStackPanelState& st = state();
        // The scrub is set directly in the panel state, with no mouse events, so the draw alone is
        // tested. It takes kind, stroke id and value together to replace a cell.
        st.scrubKind = c.kind;
        st.scrubStrokeId = 5;
        st.scrubValue = c.value;
        const StackDrawing drawing = draw();
        const Text* t = drawing.textAt(c.x, rowY(0) + 16);
        ASSERT_NE(t, nullptr) << c.text;
        EXPECT_EQ(t->text, c.text);
        if (c.kind == ScrubKind::Colour) {
            EXPECT_TRUE(
                sameColour(drawing.rect(162, rowY(0) + 7, 9, 9)->colour, {0.4f, 0.4f, 0.4f, 1}));
        }
        if (c.kind == ScrubKind::Opacity) {
            // 0.70 + 0.30 x 0.3
            EXPECT_TRUE(sameColour(drawing.rect(217, rowY(0) + 7, 4.5f, 4.5f)->colour,
                                   {0.79f, 0.79f, 0.79f, 1}));
        }
        // Another stroke's id, or no scrub, shows the stored value.
        st.scrubStrokeId = 6;
        // No stroke has id 6, so the scrub applies to no row although its kind and value are still
        // set. In the Hardness case the cell goes back from 0.73 to 0.50.
        EXPECT_EQ(draw().textAt(271, rowY(0) + 16)->text, "0.50");
        // Without this the kind and id of one case would remain in the state that the next case
        // draws from.
        st.resetInteraction();
    }
    EXPECT_EQ(p.maskBytes(), before);
}

TEST_F(StrokeStackDrawingTest, TheTypingFieldCoversTheFrameWithTextCaretOrSelection) {
    p.setMask({makeStroke(1), rangeOver(2, 10, 20)});
    // x0 and x1 are the edges of the frame column, 378 to 424 for Start and 424 to 470 for End.
    // caretX is empty when no caret may be drawn.
    struct Case {
        ScrubKind kind;
        const char* text;
        std::uint64_t caret;
        bool selected;
        float x0, x1;
        std::optional<float> caretX;
    };
    // Text starts at x0 + 3. Two characters put the caret 12 further, at 378 + 15 = 393, which is
    // 6 each. Eight would put it at 381 + 48 = 429, outside the column, so it is held at 424 - 3 =
    // 421. With caret 0 it sits at the text's start, 427.
    const Case cases[] = {
        {ScrubKind::StartFrame, "12", 2, false, 378, 424, 393.0f},  // x0 + 15
        {ScrubKind::StartFrame, "12", 2, true, 378, 424, std::nullopt},
        {ScrubKind::StartFrame, "-1234567", 8, false, 378, 424, 421.0f},  // stops at x1 - 3
        {ScrubKind::EndFrame, "7", 0, false, 424, 470, 427.0f},
    };
    // Row 1 holds stroke 2, the one whose id the typing state names. Its top is 82.
    const float y = rowY(1);
    for (const Case& c : cases) {
        StrokeStackPanelState& st = state();
        st.scrubKind = c.kind;
        st.scrubStrokeId = 2;
        st.scrubValue = 10;
        st.typing = true;
        st.typedText = c.text;
        st.caret = c.caret;
        st.typedTextSelected = c.selected;
        const StackDrawing drawing = draw();
        // The field lies one pixel inside the column on each side: for Start it is at (379, 84)
        // and 44 x 19. The selected state is told by its fill alone, since the outline is the
        // accent either way.
        const Rect* field = drawing.rect(c.x0 + 1, y + 2, c.x1 - c.x0 - 2, 19);
        ASSERT_NE(field, nullptr) << c.text;
        EXPECT_TRUE(sameColour(field->colour, c.selected ? kTypedTextSelected : kTypingCaretField));
        const Rect* top = drawing.rect(c.x0 + 1, y + 2, c.x1 - c.x0 - 2, 1);
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(sameColour(top->colour, kEditingAccent));
        // This is the same origin as the frame value beneath the field. Because textAt returns the
        // last string drawn there, finding the typed text also shows that it was painted over the
        // stored value.
        const Text* t = drawing.textAt(c.x0 + 3, y + 16);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->text, c.text);
        EXPECT_FLOAT_EQ(t->width, c.x1 - c.x0 - 6);
        // The caret: a line 1 wide from y + 5 to y + 18.
        std::optional<float> caret;
        for (const Polygon& poly : drawing.polygons) {
            // The caret is recorded as a four-point path. Points 0 and 1 are the ends of one long
            // side, and points 0 and 2 lie on opposite sides, so their mean x is the centre line
            // and their distance the width.
            if (poly.points.size() == 4 && near(poly.points[0].y, y + 5) &&
                near(poly.points[1].y, y + 18)) {
                caret = (poly.points[0].x + poly.points[2].x) / 2;
                EXPECT_FLOAT_EQ(std::abs(poly.points[0].x - poly.points[2].x), 1.0f);
            }
        }
        // Checked on its own, because the comparison below is skipped when either is empty.
        EXPECT_EQ(caret.has_value(), c.caretX.has_value()) << c.text;
        if (caret && c.caretX) {
            EXPECT_FLOAT_EQ(*caret, *c.caretX) << c.text;
        }
        // The field is drawn after the frame value it covers.
        const Text* other = drawing.textAt(c.kind == ScrubKind::StartFrame ? 427 : 381, y + 16);
        ASSERT_NE(other, nullptr);
        // The value of the neighbouring frame column stays visible: typing in one column must not
        // blank the other.
        EXPECT_EQ(other->text, c.kind == ScrubKind::StartFrame ? "20" : "10");
        st.resetInteraction();
    }
}

TEST_F(StrokeStackDrawingTest, TheDropMarkerShowsOnlyOnceTheReorderMoved) {
    p.setMask(testing::strokesWithIds(14));
    // Pressing on a stroke's name starts a possible reorder. It is not yet a move, so a plain
    // click shows no marker.
    p.events.press(p.panel, PanelHost::rowPoint(2, kStrokeX));
    StrokeStackPanelState& st = *p.state();
    ASSERT_TRUE(st.reorderActive);
    // The bar is 2 high and centred on the line l, so its rectangle starts at l - 1. It spans the
    // full width of the rows, 40 to 470.
    const auto marker = [](const StackDrawing& d, float l) { return d.rect(40, l - 1, 430, 2); };
    EXPECT_EQ(marker(draw(), rowY(2)), nullptr);  // not moved yet

    st.reorderMoved = true;
    // Gaps are numbered by the row they lie above, so gap 11 is the line under row 10: 59 + 23 x
    // 11 = 312, with the bar starting at 311.
    st.dropGap = 11;  // below the last row of a full page
    const StackDrawing drawing = draw();
    const Rect* bar = marker(drawing, 59 + 23 * 11);
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->y, 311);
    EXPECT_TRUE(sameColour(bar->colour, kEditingAccent));
    bool tip = false;
    for (const Polygon& poly : drawing.polygons) {
        // The bar's left end carries a triangle pointing right: from (40, 308) to the point (46,
        // 312) and back at 316, which is centred on the line at 312.
        if (poly.points.size() == 3 && near(poly.points[0].x, 40) && near(poly.points[0].y, 308) &&
            near(poly.points[1].x, 46) && near(poly.points[1].y, 312) &&
            near(poly.points[2].y, 316)) {
            tip = true;
        }
    }
    EXPECT_TRUE(tip);

    // The drag shows the snapshot: strokes written meanwhile do not show.
    p.setMask(testing::strokesWithIds(3));
    // The mask now holds 3 strokes, but the footer still counts 14 over two pages, because rows
    // and totals both come from what was captured when the press began.
    EXPECT_EQ(draw().textAt(120, 332)->text, "14 strokes | frame 0 | page 1 / 2");
    p.events.release(p.panel, PanelHost::rowPoint(2, kStrokeX));
}

// at is a window point, as the event carries it. A null title means that the Info panel must
// receive nothing at all; a null hint only means that the hint is not compared.
struct HoverCase {
    const char* name;
    PF_Point at;
    PF_CursorType cursor;
    const char* title;           // nullptr: no text
    const char* hint = nullptr;  // checked when given
};

TEST_F(StrokeStackDrawingTest, HoverSetsTheCursorAndTellsWhatTheCellDoes) {
    Stroke restore = singleAt(2, 12);
    restore.mode = PaintMode::Restore;
    restore.colour = 0.3f;
    Stroke half = makeStroke(5);
    // The scale differs from the host's on purpose: 25 at scale 48 is no whole frame, so the hover
    // text can show that it reports 12.500 and not the rounded number.
    half.lifetime = StrokeLifetime::Single;
    half.timeScale = 48;
    half.start = 25;  // frame 12.5
    p.setMask(
        {makeStroke(1), restore, makeStroke(3, PaintMode::Invert), rangeOver(4, 10, 20), half});
    // Column edges belong to the column on their right: 322 to 377 is Lifetime and 378 is already
    // Start. A cell that does nothing has cursor 2 and no text, while Delete with nothing selected
    // has the same cursor but still explains itself. Lifetime stays clickable on an inversion,
    // unlike Mode and Hardness.
    const HoverCase cases[] = {
        {"Delete with nothing selected", PanelHost::buttonPoint(StackButtonId::Delete), 2,
         "Delete selected strokes"},
        {"Invert", PanelHost::buttonPoint(StackButtonId::Invert), 23, "Invert mask"},
        {"filter", PanelHost::buttonPoint(StackButtonId::FrameFilter), 23, "Current frame filter"},
        {"On", PanelHost::rowPoint(0, 50), 23, "Brenvallis stroke visibility",
         "Drag vertically in On; Esc restores touched strokes"},
        {"Stroke", PanelHost::rowPoint(0, 80), 23, "Brenvallis stroke selection",
         "Shift-click selects a range across pages; drag stroke names to reorder the selected "
         "group"},
        {"Mode", PanelHost::rowPoint(0, 130), 23, "Brenvallis stroke mode",
         "Click to switch Erase/Restore and reset Colour to 0/1"},
        {"Mode of an inversion", PanelHost::rowPoint(2, 130), 2, nullptr},
        {"Hardness of an inversion", PanelHost::rowPoint(2, 290), 2, nullptr},
        {"Lifetime", PanelHost::rowPoint(2, 350), 23, "Brenvallis stroke lifetime",
         "Click to cycle Constant, Single, Range; drag Start/End frame numbers"},
        {"Lifetime's first pixel", PanelHost::rowPoint(0, 322), 23, "Brenvallis stroke lifetime"},
        {"Lifetime's last pixel", PanelHost::rowPoint(0, 377), 23, "Brenvallis stroke lifetime"},
        {"Start of a Constant stroke at its first pixel", PanelHost::rowPoint(0, 378), 2, nullptr},
        {"Colour", PanelHost::rowPoint(1, 180), 52, "Brenvallis stroke colour: 0.300"},
        {"Opacity", PanelHost::rowPoint(1, 240), 52, "Brenvallis stroke opacity: 1.000"},
        {"Start of a Constant stroke", PanelHost::rowPoint(0, 400), 2, nullptr},
        {"Start of a Single stroke", PanelHost::rowPoint(1, 400), 52,
         "Brenvallis stroke start frame: 12.000"},
        {"End of a Single stroke", PanelHost::rowPoint(1, 440), 2, nullptr},
        {"End of a Range", PanelHost::rowPoint(3, 440), 52, "Brenvallis stroke end frame: 20.000"},
        {"Start unrounded", PanelHost::rowPoint(4, 400), 52,
         "Brenvallis stroke start frame: 12.500"},
        {"a row with no stroke", PanelHost::rowPoint(6, 80), 2, nullptr},
        {"the title", PanelHost::at(100, 20), 2, nullptr},
    };
    for (const HoverCase& c : cases) {
        // The texts accumulate in the host, so they are cleared for the counts below to speak of
        // this hover alone.
        p.events.clearInfoTexts();
        const simhost::EventOutcome o = p.events.hover(p.panel, c.at);
        EXPECT_EQ(o.err, PF_Err_NONE) << c.name;
        EXPECT_TRUE(o.handled()) << c.name;
        EXPECT_EQ(o.cursor, c.cursor) << c.name;
        // Hovering must not mark any parameter as changed.
        EXPECT_EQ(o.changed.size(), 0u) << c.name;
        if (c.title == nullptr) {
            EXPECT_TRUE(p.events.infoTexts().empty()) << c.name;
        } else {
            // Exactly one text per hover; the index used below depends on it.
            ASSERT_EQ(p.events.infoTexts().size(), 1u) << c.name;
            EXPECT_EQ(p.events.infoTexts()[0].title, c.title) << c.name;
            if (c.hint != nullptr) {
                EXPECT_EQ(p.events.infoTexts()[0].hint, c.hint) << c.name;
            }
        }
    }
    // The frame cell's hint names typing; the value cells' name Escape.
    p.events.clearInfoTexts();
    // Row 1 is the Single stroke, whose Start can be both typed and dragged.
    p.events.hover(p.panel, PanelHost::rowPoint(1, 400));
    EXPECT_EQ(p.events.infoTexts().at(0).hint,
              "Click to type; drag: one frame per pixel; Shift: 10x; Ctrl: 0.1x; Esc cancels");
}

// A host without the Info panel callback: the cursor alone, for a button,
// a value and a clickable cell.
TEST_F(StrokeStackDrawingTest, HoverWithoutAnInfoCallbackOnlySetsTheCursor) {
    p.setMask({makeStroke(1), singleAt(2, 12)});
    // Drawn once up front, so that the hover events below meet a panel whose state already exists.
    p.events.draw(p.panel);  // the panel's state
    const HoverCase cases[] = {
        {"Invert", PanelHost::buttonPoint(StackButtonId::Invert), 23, nullptr},
        {"Colour", PanelHost::rowPoint(1, 180), 52, nullptr},
        {"Stroke", PanelHost::rowPoint(0, 80), 23, nullptr},
    };
    for (const HoverCase& c : cases) {
        p.events.clearInfoTexts();
        // The event is built by hand because the callbacks must be null, and value initialisation
        // leaves them so. Going through p.events.hover would supply the text callback.
        PF_EventExtra e{};
        e.e_type = PF_Event_ADJUST_CURSOR;
        e.u.adjust_cursor.screen_point = c.at;
        // Set to a known starting value, so a cursor found afterwards was put there by the effect.
        e.u.adjust_cursor.set_cursor = PF_Cursor_NONE;
        e.contextH = p.events.contextHandle(p.panel);
        e.effect_win.index = ae::kParamEraseRestore;
        e.effect_win.area = PF_EA_CONTROL;
        e.effect_win.current_frame = PF_Rect{0, 0, 488, 544};
        // Every callback null, info_draw_text among them.
        const PF_Err err = p.params.run([&](PF_ParamDef** params) {
            return p.host.command(PF_Cmd_EVENT, params, nullptr, &e);
        });
        EXPECT_EQ(err, PF_Err_NONE) << c.name;
        EXPECT_NE(e.evt_out_flags & PF_EO_HANDLED_EVENT, 0) << c.name;
        EXPECT_EQ(e.u.adjust_cursor.set_cursor, c.cursor) << c.name;
        EXPECT_TRUE(p.params.lastChanged().empty()) << c.name;
        EXPECT_TRUE(p.events.infoTexts().empty()) << c.name;
    }
    // Returning without an Info text must still give back whatever was acquired through the host.
    EXPECT_EQ(p.host.basic.outstanding(), 0);
}

TEST_F(StrokeStackDrawingTest, EveryFailingCallReleasesWhatTheDrawHeld) {
    p.setMask({makeStroke(1), rangeOver(2, 10, 20), makeStroke(3, PaintMode::Invert)});
    // The selection, together with the End field being typed into on row 1 with its caret showing,
    // makes the draw pass through more of its branches, so more calls get their turn to fail.
    p.tapRow(0, kSelectOnlyX);
    StrokeStackPanelState& st = *p.state();
    st.scrubKind = ScrubKind::EndFrame;
    st.scrubStrokeId = 2;
    st.typing = true;
    st.typedText = "42";
    st.caret = 1;
    // The counter runs on across draws, so the length of one complete draw is the difference
    // between two readings.
    const int before = p.host.drawbot.calls();
    draw();
    const int total = p.host.drawbot.calls() - before;
    // Guards the loop below: a draw that gave up early would make few calls and leave little to
    // test.
    ASSERT_GT(total, 300);
    int failed = 0;
    for (int n = 1; n <= total; ++n) {
        // The count starts when the failure is armed, so n from 1 to total reaches each call of an
        // undisturbed draw in turn. 41 serves as a recognisable error that has to come back from
        // the draw unchanged.
        p.host.drawbot.failNthCall(n, 41);
        const simhost::EventOutcome o = p.events.draw(p.panel);
        // Disarmed at once, so a failure that was not reached cannot strike in the next round.
        p.host.drawbot.failNthCall(0);
        // Not every failed call has to make the draw fail, so the result is checked only when
        // there is an error, and the failures are counted to be judged after the loop.
        if (o.err != PF_Err_NONE) {
            EXPECT_EQ(o.err, 41) << n;
            ++failed;
        }
        // When the failing call is itself a release, the object stays alive through no fault of
        // the draw. Those are counted as refused, and the number still alive must equal them
        // exactly.
        ASSERT_EQ(p.host.drawbot.liveObjects(), p.host.drawbot.refusedReleases()) << n;
        ASSERT_EQ(p.host.basic.outstanding(), 0) << n;
    }
    // Shows that errors are really passed on: a draw that swallowed them would pass the checks
    // inside the loop.
    EXPECT_GT(failed, total / 2);
    EXPECT_EQ(p.host.drawbot.misuses(), 0);
    // The state the draw read is as it was.
    EXPECT_TRUE(st.typing);
    // The failed draws read the typing state many times over; neither the text nor the typing mode
    // may be lost by it.
    EXPECT_EQ(st.typedText, "42");
}

}  // namespace
}  // namespace brenvallis
