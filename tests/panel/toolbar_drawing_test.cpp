// The toolbar's drawing as the recording DRAWBOT keeps it: value texts,
// fonts, icon geometry, Playback colours, the open list over the strip,
// the do-not-draw flag, and resources released whichever call fails.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "panel/toolbar_drawing.h"
#include "tests/panel/toolbar_test_host.h"

namespace brenvallis {
namespace {

using simhost::DrawbotOp;
using simhost::DrawbotOpKind;
using simhost::DrawbotSurfaceRecord;
using testing::ToolbarTestHost;

// The tests compare these channel by channel with ==, so each literal must give exactly the float
// that the drawing passes on. A nearly equal shade counts as another colour.
constexpr DRAWBOT_ColorRGBA kAccent{0.38f, 0.74f, 1.0f, 1.0f};
constexpr DRAWBOT_ColorRGBA kEditingInk{0.9f, 0.91f, 0.93f, 1.0f};
constexpr DRAWBOT_ColorRGBA kPlaybackInk{0.43f, 0.44f, 0.46f, 1.0f};
constexpr DRAWBOT_ColorRGBA kFrameGrey{0.29f, 0.31f, 0.34f, 1.0f};
constexpr DRAWBOT_ColorRGBA kSelectedFill{0.1f, 0.29f, 0.43f, 1.0f};
constexpr DRAWBOT_ColorRGBA kDarkWell{0.15f, 0.16f, 0.18f, 1.0f};

// Leaves alpha out, for the hardness rings that share one ink but each have their own alpha.
bool sameRgb(const DRAWBOT_ColorRGBA& a, const DRAWBOT_ColorRGBA& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
bool sameColour(const DRAWBOT_ColorRGBA& a, const DRAWBOT_ColorRGBA& b) {
    return sameRgb(a, b) && a.alpha == b.alpha;
}

bool isDrawing(const DrawbotOp& op) {
    return op.kind == DrawbotOpKind::PaintRect || op.kind == DrawbotOpKind::FillPath ||
           op.kind == DrawbotOpKind::DrawString;
}

// The toolbar draws with its state pushed once; the strip and the Stroke
// Stack push again inside it.
std::vector<const DrawbotOp*> toolbarOps(const DrawbotSurfaceRecord& s) {
    // The pointers lead into s.ops and hold only while that vector is left alone. Finish with them
    // before the same surface is drawn again, or copy the values out as discsAt does.
    std::vector<const DrawbotOp*> ops;
    for (const DrawbotOp& op : s.ops) {
        if (isDrawing(op) && op.depth == 1) {
            ops.push_back(&op);
        }
    }
    return ops;
}

// Goes through toolbarOps, so the texts of the strip and the Stroke Stack, drawn at a greater
// depth, never mix with the toolbar's own.
std::vector<std::string> toolbarTexts(const DrawbotSurfaceRecord& s) {
    std::vector<std::string> texts;
    for (const DrawbotOp* op : toolbarOps(s)) {
        if (op->kind == DrawbotOpKind::DrawString) {
            texts.push_back(op->text);
        }
    }
    return texts;
}

// The toolbar's layout origin in the recording: the area's corner, 12 up.
constexpr float kOx = static_cast<float>(testing::kArea.left);
// With the area's corner at (100, 50) the origin is (100, 38), so toolbar point (8, 20) is
// recorded at (108, 58). Toolbar y 12 is the area's top edge.
constexpr float kOy = static_cast<float>(testing::kArea.top) - 12.0f;

// Takes toolbar coordinates and returns the first match in drawing order, or null. The tolerance
// is needed for boxes such as the one at 419.2, whose sums are not exact in float.
const DrawbotOp* findRect(const std::vector<const DrawbotOp*>& ops, float x, float y, float w,
                          float h) {
    for (const DrawbotOp* op : ops) {
        if (op->kind == DrawbotOpKind::PaintRect && std::abs(op->rect.left - (x + kOx)) < 1e-3f &&
            std::abs(op->rect.top - (y + kOy)) < 1e-3f && std::abs(op->rect.width - w) < 1e-3f &&
            std::abs(op->rect.height - h) < 1e-3f) {
            return op;
        }
    }
    return nullptr;
}

// The filled circles (40-gons) centred on a toolbar point, in drawing order.
struct Disc {
    float radius;
    DRAWBOT_ColorRGBA colour;
};
// Works back from vertices to centre and radius, as the recording keeps only the polygon. A disc
// of radius 7.5 at (188, 61) has vertex 0 at (295.5, 99) and vertex 10 at (288, 106.5). Vertex 10
// gives the centre's x, vertex 0 its y, and 295.5 - 100 - 188 gives the radius.
std::vector<Disc> discsAt(const std::vector<const DrawbotOp*>& ops, float cx, float cy) {
    std::vector<Disc> discs;
    for (const DrawbotOp* op : ops) {
        const auto p = op->polygon();
        // The size is tested before vertices 0 and 10 are read, since other operations may have
        // fewer points.
        if (op->kind != DrawbotOpKind::FillPath || p.size() != 40) {
            continue;
        }
        // Vertex 0 lies to the right of the centre, vertex 10 below it.
        const float x = p[10].x - kOx;
        const float y = p[0].y - kOy;
        if (std::abs(x - cx) < 1e-3f && std::abs(y - cy) < 1e-3f) {
            discs.push_back({p[0].x - kOx - cx, op->color});
        }
    }
    return discs;
}

TEST(ToolbarValueText, OneDecimalAndPercentWithoutATrailingZero) {
    struct Case {
        PF_ParamIndex param;
        double value;
        const char* text;
    };
    // The trailing zero is judged after rounding, so 99.96 becomes 100.0 and then 100%, and 0.04
    // becomes 0%. Brush size keeps its decimal even when it is zero. 12.25 is exact in binary, a
    // true tie, and goes to the even digit: 12.2.
    const Case cases[] = {
        {ae::kParamBrushSize, 100, "100.0"},  {ae::kParamBrushSize, 1, "1.0"},
        {ae::kParamBrushSize, 12.25, "12.2"}, {ae::kParamHardness, 100, "100%"},
        {ae::kParamOpacity, 37.5, "37.5%"},   {ae::kParamFlow, 12.0, "12%"},
        {ae::kParamFlow, 12.5, "12.5%"},      {ae::kParamHardness, 0.04, "0%"},
        {ae::kParamOpacity, 99.96, "100%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toolbarValueText(c.param, c.value), c.text) << c.value;
    }
}

TEST(ToolbarIconLevels, SizeByItsLogarithmAndNotANumberAsZero) {
    // Levels run from 0 at size 1 to 10 at 8192, which is 2^13. Size 100 has a logarithm of about
    // 6.64; 6.64 / 13 * 10 is 5.1, so level 5. Sizes outside the range are clamped, but NaN fails
    // every comparison and needs its own answer.
    const std::pair<double, int> sizes[] = {{1, 0},     {0.25, 0}, {100, 5},
                                            {8192, 10}, {1e9, 10}, {NAN, 0}};
    for (const auto& [size, level] : sizes) {
        EXPECT_EQ(sizeIconLevel(size), level) << size;
    }
    // Here the value is a share from 0 to 1 rounded to tenths: 0.04 is nearest to 0 and 0.06 to
    // 0.1, level 1.
    const std::pair<double, int> levels[] = {{0, 0},  {0.04, 0}, {0.06, 1}, {1, 10},
                                             {2, 10}, {-1, 0},   {NAN, 0}};
    for (const auto& [v, level] : levels) {
        EXPECT_EQ(toolbarIconLevel(v), level) << v;
    }
}

class ToolbarDrawing : public ::testing::Test {
  protected:
    // Uses EXPECT because gtest's fatal ASSERT macros work only in functions that return void.
    // After a failed draw the caller therefore still runs, on whatever was recorded.
    std::vector<const DrawbotOp*> drawToolbar() {
        const auto o = t.draw();
        EXPECT_EQ(o.err, PF_Err_NONE);
        EXPECT_TRUE(o.handled());
        return toolbarOps(t.drawn());
    }
    ToolbarTestHost t;
};

TEST_F(ToolbarDrawing, TextsInOrderWithTheirFonts) {
    t.host.drawbot.setDefaultFontSize(12.0f);  // above 11: f is 11
    t.setValue(ae::kParamBrushSize, 37.5);
    t.setValue(ae::kParamHardness, 12.0);
    t.setValue(ae::kParamOpacity, 12.5);
    t.setValue(ae::kParamFlow, 100.0);
    t.setChoice(ae::kParamPressureTarget, 3);
    drawToolbar();
    const std::vector<std::string> expected{
        "Editing Mode", "Erase",   "Restore", "37.5", "Size",    "12%",    "Hardness",
        "12.5%",        "Opacity", "100%",    "Flow", "Opacity", "Single", "Constant"};
    EXPECT_EQ(toolbarTexts(t.drawn()), expected);
    const float f = 11.0f;
    const std::pair<std::string, float> fonts[] = {{"Editing Mode", 9.0f}, {"Erase", f},
                                                   {"37.5", 1.25f * f},    {"Hardness", 1.4f * f},
                                                   {"Opacity", 1.4f * f},  {"Single", f}};
    for (const auto& [text, size] : fonts) {
        // Stops at the first operation with that text. Opacity appears twice, and the first is the
        // slider's label at 1.4 f; the target's name uses another size and is looked up by its
        // position below.
        for (const DrawbotOp* op : toolbarOps(t.drawn())) {
            if (op->kind == DrawbotOpKind::DrawString && op->text == text) {
                EXPECT_FLOAT_EQ(op->fontSize, size) << text;
                break;
            }
        }
    }
    // The target's name: font 4, left-aligned at (419, 107), width 51.
    const DrawbotOp* target = nullptr;
    for (const DrawbotOp* op : toolbarOps(t.drawn())) {
        // An exact comparison works because 419 and the area's offset are whole numbers that float
        // holds exactly.
        if (op->kind == DrawbotOpKind::DrawString && op->origin.x == 419.0f + kOx) {
            target = op;
        }
    }
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->text, "Opacity");
    EXPECT_FLOAT_EQ(target->fontSize, 1.1f * f);
    EXPECT_EQ(target->origin.y, 107.0f + kOy);
    EXPECT_EQ(target->alignment, kDRAWBOT_TextAlignment_Left);
    EXPECT_EQ(target->truncation, kDRAWBOT_TextTruncation_EndEllipsis);
    EXPECT_EQ(target->truncationWidth, 51.0f);
}

TEST_F(ToolbarDrawing, SizeDiscFollowsTheLogarithmOfTheSize) {
    // The radius is 2 plus 1.1 for each icon level, so size 100 at level 5 gives 7.5. The
    // unrounded logarithm would give about 7.6, well outside the tolerance.
    const std::pair<double, float> cases[] = {{1, 2.0f}, {100, 7.5f}, {8192, 13.0f}};
    for (const auto& [size, radius] : cases) {
        t.setValue(ae::kParamBrushSize, size);
        const auto discs = discsAt(drawToolbar(), 188, 61);
        ASSERT_EQ(discs.size(), 1u) << size;
        EXPECT_NEAR(discs[0].radius, radius, 1e-4f) << size;
        EXPECT_TRUE(sameColour(discs[0].colour, kEditingInk));
    }
}

TEST_F(ToolbarDrawing, HardnessRingsStackToTheSmoothstepAroundTheCore) {
    t.setValue(ae::kParamHardness, 100);
    auto discs = discsAt(drawToolbar(), 252, 61);
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_NEAR(discs[0].radius, 13.0f, 1e-4f);

    // At hardness 0 the solid core shrinks to radius 0.6 and eight rings fill the space out to 13.
    // At hardness 100 the core reaches 13 itself and no ring is drawn.
    t.setValue(ae::kParamHardness, 0);
    discs = discsAt(drawToolbar(), 252, 61);
    ASSERT_EQ(discs.size(), 9u);
    double covered = 0.0;
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(discs[k].radius, 13.0 - (13.0 - 0.6) * k / 8.0, 1e-4) << k;
        EXPECT_TRUE(sameRgb(discs[k].colour, kEditingInk));
        // Each disc also covers everything inside it, so the alphas add up by the over rule: a new
        // layer takes its share of what is still uncovered. Ring 0 has u = 0.0625 and covers about
        // 0.011; ring 1 must bring that to 0.092, so its own alpha is about 0.082.
        covered = covered + (1.0 - covered) * discs[k].colour.alpha;
        const double u = (k + 0.5) / 8.0;
        EXPECT_NEAR(covered, u * u * (3.0 - 2.0 * u), 1e-6) << k;
    }
    EXPECT_NEAR(discs[8].radius, 0.6f, 1e-5f);
    EXPECT_TRUE(sameColour(discs[8].colour, kEditingInk));
}

TEST_F(ToolbarDrawing, FlowDiscsAtHalfFlow) {
    t.setValue(ae::kParamFlow, 50);
    const auto ops = drawToolbar();
    // The five discs sit 6 pixels apart around x 380, at 368, 374, 380, 386 and 392. At half flow
    // the second and fourth are still drawn, with alpha 0, so each centre has exactly one disc.
    const float alphas[] = {0.5f, 0.0f, 1.0f, 0.0f, 0.5f};
    for (int i = 0; i < 5; ++i) {
        const auto discs = discsAt(ops, 380.0f + 6.0f * static_cast<float>(i - 2), 61);
        ASSERT_EQ(discs.size(), 1u) << i;
        EXPECT_NEAR(discs[0].radius, 5.5f, 1e-5f);
        EXPECT_FLOAT_EQ(discs[0].colour.alpha, alphas[i]) << i;
    }
}

TEST_F(ToolbarDrawing, OpacityTriangleCoversTheCheckerByTheLevel) {
    // The alpha is the rounded level and not the raw value, so 33 percent gives level 3 and alpha
    // 0.3.
    const std::pair<double, float> cases[] = {{0, 0.0f}, {100, 1.0f}, {33, 0.3f}};
    for (const auto& [opacity, alpha] : cases) {
        t.setValue(ae::kParamOpacity, opacity);
        const DrawbotOp* triangle = nullptr;
        // The vector is a temporary that ends with the loop, but op points into the host's
        // recording, so triangle stays usable afterwards.
        for (const DrawbotOp* op : drawToolbar()) {
            const auto p = op->polygon();
            if (p.size() == 3 && p[0].x == 304.0f + kOx && p[0].y == 49.0f + kOy) {
                triangle = op;
            }
        }
        ASSERT_NE(triangle, nullptr);
        const auto p = triangle->polygon();
        EXPECT_EQ(p[1].x, 328.0f + kOx);
        EXPECT_EQ(p[2].y, 73.0f + kOy);
        EXPECT_FLOAT_EQ(triangle->color.alpha, alpha) << opacity;
    }
}

TEST_F(ToolbarDrawing, CapsuleAndInfinityAreBandsOfTheirCurves) {
    const auto ops = drawToolbar();
    const DrawbotOp* capsule = nullptr;
    const DrawbotOp* infinity = nullptr;
    for (const DrawbotOp* op : ops) {
        // The point counts tell the shapes apart: 84 is two edges of two ends with 21 points each,
        // 96 is two edges of 48 points.
        const std::size_t n = op->polygon().size();
        capsule = n == 84 ? op : capsule;
        infinity = n == 96 ? op : infinity;
    }
    ASSERT_NE(capsule, nullptr);
    const auto c = capsule->polygon();
    const auto near = [](DRAWBOT_PointF32 p, float x, float y) {
        return std::abs(p.x - (x + kOx)) < 2e-4f && std::abs(p.y - (y + kOy)) < 2e-4f;
    };
    // Outer edge from the top of the right end round to the top of the left
    // end, then the inner edge back.
    EXPECT_TRUE(near(c[0], 392, 54.5f));
    // Each end is a half circle around (392, 61) or (368, 61), with radius 6.5 outside and 5.5
    // inside. Point 10 is halfway round the right end, at 392 + 6.5.
    EXPECT_TRUE(near(c[10], 398.5f, 61));
    EXPECT_TRUE(near(c[20], 392, 67.5f));
    EXPECT_TRUE(near(c[21], 368, 67.5f));
    EXPECT_TRUE(near(c[41], 368, 54.5f));
    EXPECT_TRUE(near(c[42], 368, 55.5f));
    EXPECT_TRUE(near(c[83], 392, 55.5f));
    EXPECT_TRUE(sameColour(capsule->color, kFrameGrey));
    EXPECT_NE(findRect(ops, 368, 54.5f, 24, 1), nullptr);  // the top edge

    ASSERT_NE(infinity, nullptr);
    const auto b = infinity->polygon();
    // The inner edge runs backwards, so point k faces point 95 - k. Each pair must be 2 pixels
    // apart with its midpoint on the figure eight around (128, 86); for k = 0 that midpoint is
    // (136.5, 86).
    for (int k = 0; k < 48; ++k) {
        const float d = std::hypot(b[k].x - b[95 - k].x, b[k].y - b[95 - k].y);
        EXPECT_NEAR(d, 2.0f, 1e-3f) << k;
        const float mx = (b[k].x + b[95 - k].x) / 2 - kOx;
        const float my = (b[k].y + b[95 - k].y) / 2 - kOy;
        const double a = k * 2.0 * 3.14159265358979323846 / 48.0;
        EXPECT_NEAR(mx, 128.0 + 8.5 * std::cos(a), 1e-3) << k;
        EXPECT_NEAR(my, 86.0 + 8.0 * std::sin(a) * std::cos(a), 1e-3) << k;
    }
}

TEST_F(ToolbarDrawing, PressureMarkerSitsOnTheTargetSlider) {
    t.setChoice(ae::kParamPressureTarget, 2);  // Hardness
    auto ops = drawToolbar();
    // The marker sits 21 right of and 12 above its slider's icon: Hardness at (252, 61) gives
    // (273, 49), and Size at (188, 61) would give (209, 49). It is an accent disc with a dark one
    // on top, which leaves a ring.
    auto marker = discsAt(ops, 273, 49);
    ASSERT_EQ(marker.size(), 2u);
    EXPECT_NEAR(marker[0].radius, 7.0f, 1e-5f);
    EXPECT_TRUE(sameColour(marker[0].colour, kAccent));
    EXPECT_TRUE(sameColour(marker[1].colour, kDarkWell));
    EXPECT_TRUE(discsAt(ops, 209, 49).empty());
    // With brush pressure off the marker goes, although the target is still Hardness.
    t.setCheckbox(ae::kParamBrushPressure, false);
    EXPECT_TRUE(discsAt(drawToolbar(), 273, 49).empty());
}

TEST_F(ToolbarDrawing, PlaybackUsesThePlaybackInkAndNoAccentButOnTheHoveredModeButton) {
    t.setCheckbox(ae::kParamEnablePainting, false);
    t.setChoice(ae::kParamEraseRestore, ae::kPopupRestore);
    t.setChoice(ae::kParamBrushDuration, ae::kPopupSingle);
    auto ops = drawToolbar();
    for (const DrawbotOp* op : ops) {
        EXPECT_FALSE(sameColour(op->color, kAccent));
        EXPECT_FALSE(sameColour(op->color, kSelectedFill));
        if (op->kind == DrawbotOpKind::DrawString) {
            EXPECT_TRUE(sameColour(op->color, kPlaybackInk)) << op->text;
        }
    }
    EXPECT_EQ(toolbarTexts(t.drawn()).front(), "Playback Mode");
    bool playTriangle = false;
    for (const DrawbotOp* op : ops) {
        const auto p = op->polygon();
        playTriangle |= p.size() == 3 && p[0].x == 23 + kOx && p[0].y == 29 + kOy &&
                        p[1].y == 55 + kOy && p[2].x == 42 + kOx;
    }
    EXPECT_TRUE(playTriangle);

    // The point lies inside the mode button's box, x 8 to 52 and y 20 to 64. Hover may bring back
    // the accent for that frame alone, hence the count of exactly one.
    t.events.hover(t.context, t.toolbar(30, 40));
    ops = drawToolbar();
    int accents = 0;
    for (const DrawbotOp* op : ops) {
        accents += sameColour(op->color, kAccent) ? 1 : 0;
    }
    EXPECT_EQ(accents, 1);
    const DrawbotOp* frame = findRect(ops, 8, 20, 44, 44);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(sameColour(frame->color, kAccent));
}

TEST_F(ToolbarDrawing, TheOpenListIsDrawnLastOverTheStrip) {
    t.setChoice(ae::kParamPressureTarget, 3);
    t.events.press(t.context, t.toolbar(448, 100));
    ASSERT_TRUE(t.state()->dropdownOpen);
    drawToolbar();
    const auto& ops = t.drawn().ops;
    std::size_t stripEnd = 0;
    std::size_t listFrame = 0;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].kind == DrawbotOpKind::PopState && ops[i].depth == 1) {
            // Keeps the first such pop. 0 can stand for not found, as the recording opens with a
            // push.
            stripEnd = stripEnd == 0 ? i : stripEnd;
        }
        // The list's frame starts at toolbar y 116 and is four rows of 22 high, 88 in all.
        if (ops[i].kind == DrawbotOpKind::PaintRect && ops[i].rect.top == 116 + kOy &&
            ops[i].rect.height == 88) {
            listFrame = i;
        }
    }
    ASSERT_GT(stripEnd, 0u);
    EXPECT_GT(listFrame, stripEnd);
    const auto toolbar = toolbarOps(t.drawn());
    // Choice 3 is the third row, index 2, so its well starts at 117 + 2 * 22 = 161.
    const DrawbotOp* lit = findRect(toolbar, 417, 161, 62, 20);
    ASSERT_NE(lit, nullptr);
    EXPECT_TRUE(sameColour(lit->color, kSelectedFill));
    EXPECT_TRUE(sameColour(findRect(toolbar, 417, 117, 62, 20)->color, kDarkWell));
    const auto texts = toolbarTexts(t.drawn());
    // The last four texts must be the list's rows in order, so no other toolbar text may be drawn
    // after them.
    const std::vector<std::string> rows(texts.end() - 4, texts.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"Size", "Hardness", "Opacity", "Flow"}));
    // The target box is framed in accent while the list is open.
    EXPECT_TRUE(sameColour(findRect(toolbar, 416, 92, 64, 22)->color, kAccent));
}

// Every box the hit test answers for is the box the drawing frames, with
// its well one pixel inside; round buttons hit their drawn disc.
TEST_F(ToolbarDrawing, TheFramedBoxesAreTheBoxesHit) {
    using Id = ToolbarControlId;
    t.events.press(t.context, t.toolbar(448, 100));  // the list open too
    const auto ops = drawToolbar();
    struct Box {
        Id id;
        float x, y, w, h;
    };
    const Box boxes[] = {
        {Id::Mode, 8, 20, 44, 44},
        {Id::PressureToggle, 419.2f, 23.2f, 57.6f, 57.6f},
        {Id::PressureTarget, 416, 92, 64, 22},
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(static_cast<int>(b.id));
        EXPECT_NE(findRect(ops, b.x, b.y, b.w, b.h), nullptr);
        EXPECT_NE(findRect(ops, b.x + 1, b.y + 1, b.w - 2, b.h - 2), nullptr);
        const float right = b.x + b.w;
        const float bottom = b.y + b.h;
        EXPECT_EQ(hitTestToolbarPoint(b.x, b.y), b.id);
        // Boxes include their left and top edges and exclude the right and bottom ones. Nextafter
        // steps to the neighbouring float, so the mode button is hit just below 52 but not at 52.
        EXPECT_EQ(hitTestToolbarPoint(std::nextafter(right, 0.0f), std::nextafter(bottom, 0.0f)),
                  b.id);
        EXPECT_NE(hitTestToolbarPoint(std::nextafter(b.x, 0.0f), b.y), b.id);
        EXPECT_NE(hitTestToolbarPoint(b.x, std::nextafter(b.y, 0.0f)), b.id);
        EXPECT_NE(hitTestToolbarPoint(right, b.y), b.id);
        EXPECT_NE(hitTestToolbarPoint(b.x, bottom), b.id);
    }
    struct Round {
        Id id;
        float cx, cy, radius;
    };
    const Round rounds[] = {
        {Id::Erase, 82, 42, 12},
        {Id::Restore, 128, 42, 12},
        {Id::Single, 82, 86, 14},
        {Id::Constant, 128, 86, 14},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(static_cast<int>(r.id));
        const auto discs = discsAt(ops, r.cx, r.cy);
        // Disc 0 is the frame and disc 1 the well drawn on it, 2 pixels smaller. Icons may add
        // more discs at the same centre, so the count is only a minimum.
        ASSERT_GE(discs.size(), 2u);
        EXPECT_NEAR(discs[0].radius, r.radius, 1e-3f);
        EXPECT_NEAR(discs[1].radius, r.radius - 2, 1e-3f);
        EXPECT_EQ(hitTestToolbarPoint(r.cx, r.cy), r.id);
    }
    // The duration buttons are hit on their whole disc, up to its top.
    EXPECT_EQ(hitTestToolbarPoint(128 - 14, 86), Id::Constant);
    EXPECT_EQ(hitTestToolbarPoint(std::nextafter(128.0f - 14.0f, 0.0f), 86), Id::None);
    // The open list: four 20-pixel wells 22 apart, each the row hit there.
    EXPECT_NE(findRect(ops, 416, 116, 64, 88), nullptr);
    for (int row = 0; row < 4; ++row) {
        const float top = 117.0f + 22.0f * static_cast<float>(row);
        EXPECT_NE(findRect(ops, 417, top, 62, 20), nullptr) << row;
        // Toolbar y 116 + 22 r is area y 104 + 22 r.
        const PF_Point first = t.area(416, 104 + 22 * row);
        const PF_Point last = t.area(479, 104 + 22 * row + 21);
        // A row takes in its 20-pixel well and one pixel above and below, so neighbouring rows
        // leave no gap. Row 1 answers for area y 126 to 147.
        EXPECT_EQ(toolbarListRowAt(testing::kArea, first), row);
        EXPECT_EQ(toolbarListRowAt(testing::kArea, last), row);
    }
    // 103 is the pixel above the list and 192, which is 104 + 88, the first one below it. Both
    // give no row, not the nearest one.
    EXPECT_EQ(toolbarListRowAt(testing::kArea, t.area(440, 103)), std::nullopt);
    EXPECT_EQ(toolbarListRowAt(testing::kArea, t.area(440, 192)), std::nullopt);
}

TEST_F(ToolbarDrawing, NothingAtAllUnderTheDoNotDrawFlag) {
    const auto o = t.draw(PF_EI_DONT_DRAW);
    EXPECT_EQ(o.err, PF_Err_NONE);
    // The event still reaches the toolbar, as the routing count shows, but it must not be reported
    // as handled when nothing was drawn.
    EXPECT_FALSE(o.handled());
    EXPECT_EQ(testing::gRouting.toolbarTaken, 1);
    EXPECT_TRUE(t.drawn().ops.empty());
    EXPECT_EQ(t.host.basic.outstanding(), 0);
}

TEST_F(ToolbarDrawing, BackgroundRulesAndClipCoverTheArea) {
    drawToolbar();
    const auto& ops = t.drawn().ops;
    ASSERT_GE(ops.size(), 3u);
    // The order matters: the state is pushed before the clip is set, so the pop at the end can
    // undo the clip, and the background comes after the clip and fills the same rectangle.
    EXPECT_EQ(ops[0].kind, DrawbotOpKind::PushState);
    EXPECT_EQ(ops[1].kind, DrawbotOpKind::Clip);
    EXPECT_EQ(ops[1].clip.left, 100);
    EXPECT_EQ(ops[1].clip.top, 50);
    EXPECT_EQ(ops[1].clip.width, 488);
    EXPECT_EQ(ops[1].clip.height, 544);
    EXPECT_EQ(ops[2].rect.left, 100.0f);
    EXPECT_EQ(ops[2].rect.top, 50.0f);
    EXPECT_EQ(ops[2].rect.width, 488.0f);
    EXPECT_EQ(ops[2].rect.height, 544.0f);
    const auto toolbar = toolbarOps(t.drawn());
    // The two upright rules run from y 20 down 103 pixels and end at 123, where the level rule
    // begins.
    EXPECT_NE(findRect(toolbar, 155, 20, 1, 103), nullptr);
    EXPECT_NE(findRect(toolbar, 413, 20, 1, 103), nullptr);
    EXPECT_NE(findRect(toolbar, 8, 123, 472, 1), nullptr);
    EXPECT_EQ(ops.back().kind, DrawbotOpKind::PopState);
}

TEST_F(ToolbarDrawing, EveryFailingCallReleasesWhatTheDrawHeld) {
    // A release that is made to fail leaves its object alive, so this test keeps its own count of
    // live objects below.
    t.expectTidyDrawing = false;
    t.events.press(t.context, t.toolbar(448, 100));  // the list open too
    const int before = t.host.drawbot.calls();
    drawToolbar();
    // One full draw gives the number of calls to go through. The list stays open and the values
    // stay the same, so later draws follow the same sequence up to the failing call.
    const int total = t.host.drawbot.calls() - before;
    ASSERT_GT(total, 100);
    int failed = 0;
    for (int n = 1; n <= total; ++n) {
        t.host.drawbot.failNthCall(n, 41);
        const auto o = t.draw();
        // Disarms the failure before anything is checked, as a draw may end before call n is
        // reached.
        t.host.drawbot.failNthCall(0);
        // A failing release on the way out goes unreported; every other
        // failure ends the draw with its own number.
        if (o.err != PF_Err_NONE) {
            EXPECT_EQ(o.err, 41) << n;
            ++failed;
        }
        // Both counts grow over the whole loop. Each refused release may leave just one object
        // alive, so any surplus is something the failed draw forgot to give back.
        ASSERT_EQ(t.host.drawbot.liveObjects(), t.host.drawbot.refusedReleases()) << n;
        ASSERT_EQ(t.host.basic.outstanding(), 0) << n;
    }
    EXPECT_GT(failed, total / 2);
    // Shows that the loop did hit release calls; without this the comparison above could hold as 0
    // == 0.
    EXPECT_GT(t.host.drawbot.refusedReleases(), 0);
    EXPECT_EQ(t.host.drawbot.misuses(), 0);
}

}  // namespace
}  // namespace brenvallis
