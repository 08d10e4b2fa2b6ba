/*
 * Draws through a canvas on a simulated host and checks the recorded drawing operations, the
 * objects still alive and the suites still acquired. A test opens a draw, builds the canvas in an
 * inner scope so that its destructor runs, then ends the draw and reads what was recorded. That
 * order matters: the canvas needs an open draw for its drawing reference, and its closing pop has
 * to come before the draw ends. The brush cache is tested through the canvas that owns it, and
 * failures are injected either by withholding a suite or by making the nth call fail.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "entry/effect_main.h"
#include "host/host_error.h"
#include "panel/drawbot_canvas.h"
#include "sdk/ae_suites.h"
#include "simhost/host/sim_host.h"

namespace {

using brenvallis::BrushCache;
using brenvallis::DrawbotCanvas;
using brenvallis::TextAlign;
using brenvallis::ae::HostError;
using brenvallis::simhost::DrawbotObjectKind;
using brenvallis::simhost::DrawbotOp;
using brenvallis::simhost::DrawbotOpKind;
using brenvallis::simhost::SimHost;

constexpr DRAWBOT_ColorRGBA kWhite{1, 1, 1, 1};

// Holds one host and one draw event for a test, so several draws can follow each other and the
// object counts add up across them.
class DrawbotCanvasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        event.contextH = &contextMaster;
        event.e_type = PF_Event_DRAW;
        // Left, top, right and bottom: the frame is 488 by 544 with its corner at (100, 200). The
        // corner is not zero, so a shape drawn without the offset shows up as misplaced.
        event.effect_win.current_frame = PF_UnionableRect{100, 200, 588, 744};
    }
    void beginDraw() { host.drawbot.beginDraw(context, 800, 800); }
    // Ends the draw and returns what it drew.
    const std::vector<DrawbotOp>& endDraw() {
        // The result refers to the host's own record of the last surface, so it has to be read or
        // copied before another draw.
        host.drawbot.endDraw(context);
        return host.drawbot.lastSurface().ops;
    }
    // The drawing operations, without the canvas's own state and clip.
    std::vector<DrawbotOp> drawn() {
        // A copy, which stays valid when a loop starts its next draw.
        std::vector<DrawbotOp> ops;
        for (const DrawbotOp& op : endDraw()) {
            if (op.kind != DrawbotOpKind::PushState && op.kind != DrawbotOpKind::PopState &&
                op.kind != DrawbotOpKind::Clip) {
                ops.push_back(op);
            }
        }
        return ops;
    }

    SimHost host{&EffectMain, &PluginDataEntryFunction2};
    PF_Context context{};
    PF_Context* contextMaster = &context;  // the host's handle points here
    PF_EventExtra event{};
};

// The counts are taken inside the scope while the canvas holds its resources, and again after it
// to show that they are gone. The five operations are push, clip, two texts and pop.
TEST_F(DrawbotCanvasTest, ClipsToTheFrameAndReleasesEverythingInReverse) {
    host.drawbot.setDefaultFontSize(13.0f);
    beginDraw();
    {
        DrawbotCanvas canvas(host.in.get(), &event);
        EXPECT_EQ(canvas.originX(), 100.0f);
        EXPECT_EQ(canvas.originY(), 200.0f);
        EXPECT_EQ(canvas.width(), 488.0f);
        EXPECT_EQ(canvas.height(), 544.0f);
        EXPECT_EQ(host.basic.outstanding(), 5);
        canvas.drawText(0, 0, 10, "x", kWhite);
        canvas.drawText(0, 0, 10, "y", {0, 0, 0, 1});
        // Two texts in two colours need a brush each but share a single font.
        EXPECT_EQ(host.drawbot.liveObjects(DrawbotObjectKind::Brush), 2);
        EXPECT_EQ(host.drawbot.liveObjects(DrawbotObjectKind::Font), 1);
    }
    const auto& ops = endDraw();
    ASSERT_EQ(ops.size(), 5u);
    EXPECT_EQ(ops[0].kind, DrawbotOpKind::PushState);
    EXPECT_EQ(ops[1].kind, DrawbotOpKind::Clip);
    EXPECT_EQ(ops[1].clip.left, 100);
    EXPECT_EQ(ops[1].clip.top, 200);
    EXPECT_EQ(ops[1].clip.width, 488);
    EXPECT_EQ(ops[1].clip.height, 544);
    EXPECT_EQ(ops[2].fontSize, 11.0f);  // the host's 13, at most 11
    EXPECT_EQ(ops[4].kind, DrawbotOpKind::PopState);
    EXPECT_EQ(host.basic.outstanding(), 0);
    const std::array<std::pair<const char*, A_long>, 5> suites{{
        {kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2},
        {kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1},
        {kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1},
        {kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2},
        {kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1},
    }};
    // One release for each suite: none would leak it, and two would take away a reference the
    // canvas does not own.
    for (const auto& [name, version] : suites) {
        EXPECT_EQ(host.basic.releaseCount(name, version), 1) << name;
    }
    EXPECT_TRUE(host.drawbot.tidy());
}

// A host size of 0 gives no usable font, so it falls back to 11 instead of winning as the smaller
// number.
TEST_F(DrawbotCanvasTest, FontSizeIsTheSmallerOfTheHostsAndEleven) {
    const std::array<std::pair<float, float>, 4> cases{{{13, 11}, {9, 9}, {11, 11}, {0, 11}}};
    for (const auto& [hostSize, expected] : cases) {
        host.drawbot.setDefaultFontSize(hostSize);
        beginDraw();
        {
            DrawbotCanvas canvas(host.in.get(), &event);
            canvas.drawText(1, 2, 0, "Stroke", kWhite);
        }
        const auto ops = drawn();
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].fontSize, expected) << hostSize;
    }
}

// The eight operations are four outline bars, one line, one circle and two texts, in the order of
// the calls, and the indexes below rely on that.
TEST_F(DrawbotCanvasTest, PrimitivesDrawTheirShapesAtTheOrigin) {
    beginDraw();
    {
        DrawbotCanvas canvas(host.in.get(), &event);
        // The outline is painted as four filled bars one unit thick, all inside the rectangle: for
        // a height of 4 at y 200 the bottom bar is at 203, and for a width of 10 at x 100 the
        // right bar is at 109.
        canvas.strokeRect(0, 0, 10, 4, kWhite);
        canvas.drawLine(0, 0, 10, 0, 2, kWhite);
        canvas.drawLine(10, 10, 10, 10, 2, kWhite);  // length 0: nothing
        const std::array<DRAWBOT_PointF32, 2> two{{{0, 0}, {5, 5}}};
        canvas.fillPolygon(two, kWhite);  // fewer than 3 points: nothing
        canvas.fillCircle(20, 30, 5, kWhite);
        canvas.drawText(40, 22, 0, "Stroke Stack", kWhite, TextAlign::Right);
        canvas.drawText(0, 0, 50, "\xC3\xA9 \xFF", kWhite);  // UTF-8, then a byte that is not
    }
    const auto ops = drawn();
    ASSERT_EQ(ops.size(), 8u);
    // The last byte makes the whole string invalid as UTF-8, so each byte becomes one character,
    // and the valid pair before it is not decoded either.
    EXPECT_EQ(ops[7].text16, (std::u16string{0xC3, 0xA9, 0x20, 0xFF}));
    const std::array<DRAWBOT_RectF32, 4> outline{
        {{100, 200, 10, 1}, {100, 203, 10, 1}, {100, 200, 1, 4}, {109, 200, 1, 4}}};
    for (std::size_t i = 0; i < outline.size(); ++i) {
        EXPECT_EQ(ops[i].kind, DrawbotOpKind::PaintRect);
        EXPECT_EQ(ops[i].rect.left, outline[i].left) << i;
        EXPECT_EQ(ops[i].rect.top, outline[i].top) << i;
        EXPECT_EQ(ops[i].rect.width, outline[i].width) << i;
        EXPECT_EQ(ops[i].rect.height, outline[i].height) << i;
    }
    const auto quad = ops[4].polygon();
    // A line is a filled quad with half the thickness on each side: a thickness of 2 around y 200
    // gives 201 and 199.
    const std::array<DRAWBOT_PointF32, 4> expectedQuad{
        {{100, 201}, {110, 201}, {110, 199}, {100, 199}}};
    ASSERT_EQ(quad.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].x, expectedQuad[i].x) << i;
        EXPECT_EQ(quad[i].y, expectedQuad[i].y) << i;
    }
    EXPECT_EQ(ops[4].fillType, kDRAWBOT_FillType_Winding);
    const auto circle = ops[5].polygon();
    ASSERT_EQ(circle.size(), 24u);
    EXPECT_EQ(circle[0].x, 125.0f);  // first vertex right of the centre
    EXPECT_EQ(circle[0].y, 230.0f);
    // The circle is a polygon with 24 corners, 15 degrees apart, so corner 6 is at 90 degrees. The
    // result of sine and cosine is not exact there, hence the tolerance.
    EXPECT_NEAR(circle[6].x, 120.0f, 1e-4);  // a quarter turn on: below it
    EXPECT_NEAR(circle[6].y, 235.0f, 1e-4);
    EXPECT_EQ(ops[6].text, "Stroke Stack");
    EXPECT_EQ(ops[6].origin.x, 140.0f);
    EXPECT_EQ(ops[6].origin.y, 222.0f);
    EXPECT_EQ(ops[6].alignment, kDRAWBOT_TextAlignment_Right);
    EXPECT_EQ(ops[6].truncation, kDRAWBOT_TextTruncation_EndEllipsis);
    EXPECT_EQ(ops[6].truncationWidth, 1.0f);  // a width of 0 truncates at 1
    // Two paths for the two fills; the empty line and the short polygon made none.
    EXPECT_EQ(host.drawbot.createdObjects(DrawbotObjectKind::Path), 2);
    EXPECT_TRUE(host.drawbot.tidy());
}

// The cache holds 48 brushes. A hit returns the existing brush; a miss with all slots in use
// releases the brush in the next slot and takes its place, going through the slots in order.
TEST_F(DrawbotCanvasTest, BrushesAreCachedByColourBitsAndReplacedRoundRobin) {
    beginDraw();
    {
        DrawbotCanvas canvas(host.in.get(), &event);
        BrushCache& cache = canvas.brushes();
        const auto* suite = &canvas.supplierSuite();
        // Dividing by 64 is exact in binary, so each index gives a colour with bits of its own.
        auto colour = [](int i) { return DRAWBOT_ColorRGBA{i / 64.0f, 0, 0, 1}; };
        std::vector<DRAWBOT_BrushRef> first;
        for (int i = 0; i < 48; ++i) {
            first.push_back(cache.brushFor(suite, canvas.supplier(), colour(i)));
        }
        // A hit: the number of created brushes checked below is still 48.
        EXPECT_EQ(cache.brushFor(suite, canvas.supplier(), colour(7)), first[7]);
        EXPECT_EQ(cache.used(), 48u);
        EXPECT_EQ(host.drawbot.createdObjects(DrawbotObjectKind::Brush), 48);

        cache.brushFor(suite, canvas.supplier(), colour(48));  // replaces slot 0
        EXPECT_EQ(cache.entry(0).colour.red, colour(48).red);
        EXPECT_EQ(cache.nextVictim(), 1u);
        // Still 48 alive, so the replaced brush was released and not just forgotten.
        EXPECT_EQ(host.drawbot.liveObjects(DrawbotObjectKind::Brush), 48);
        cache.brushFor(suite, canvas.supplier(), colour(49));  // then slot 1
        EXPECT_EQ(cache.entry(1).colour.red, colour(49).red);
        EXPECT_EQ(cache.entry(2).brush, first[2]);

        // -0.0 and +0.0 are other bits, so another colour.
        const DRAWBOT_ColorRGBA negativeZero{-0.0f, 0, 0, 1};
        EXPECT_NE(cache.brushFor(suite, canvas.supplier(), negativeZero), first[0]);
        // 48 to fill the cache, then one each for colours 48 and 49 and for negative zero, makes
        // 51.
        EXPECT_EQ(host.drawbot.createdObjects(DrawbotObjectKind::Brush), 51);
        EXPECT_EQ(host.drawbot.liveObjects(DrawbotObjectKind::Brush), 48);
    }
    endDraw();
    EXPECT_TRUE(host.drawbot.tidy());
}

// Every call of a draw made to fail in turn: the error comes out as its own
// number and nothing the canvas made or acquired is left behind. Failures
// of the releases on the way out are not reported, and change nothing else.
TEST_F(DrawbotCanvasTest, AFailureAtEveryCallLeavesNothingBehind) {
    // Written just before the canvas is destroyed, it separates calls whose errors must be thrown
    // from those made by the destructor, which must not throw.
    int endOfDrawing = 0;  // the call count when the canvas is about to end
    auto draw = [&] {
        DrawbotCanvas canvas(host.in.get(), &event);
        canvas.fillRect(0, 0, 5, 5, kWhite);
        // Past 48 colours, so brushes are replaced too.
        const std::array<DRAWBOT_PointF32, 3> triangle{{{0, 0}, {4, 0}, {0, 4}}};
        for (int i = 0; i < 50; ++i) {
            canvas.fillPolygon(triangle, DRAWBOT_ColorRGBA{i / 64.0f, 0, 0, 1});
        }
        canvas.fillCircle(10, 10, 3, kWhite);
        canvas.drawLine(0, 0, 10, 10, 1, kWhite);
        canvas.drawText(0, 0, 100, "label", kWhite);
        endOfDrawing = host.drawbot.calls();
    };
    beginDraw();
    // Taken after the draw was opened, so the calls counted belong to the canvas alone.
    const int before = host.drawbot.calls();
    draw();
    endDraw();
    const int drawingCalls = endOfDrawing - before;
    const int total = host.drawbot.calls() - before;
    // Without calls in the destructor, the part of the loop that tests failing releases would
    // never run.
    ASSERT_GT(total, drawingCalls);
    // One clean run gave the total, so each n hits a real call. Up to drawingCalls the draw must
    // throw; after that it must finish normally.
    for (int n = 1; n <= total; ++n) {
        beginDraw();
        host.drawbot.failNthCall(n, 41);
        try {
            draw();
            EXPECT_GT(n, drawingCalls) << "call " << n << " did not fail";
        } catch (const HostError& e) {
            EXPECT_LE(n, drawingCalls);
            EXPECT_EQ(e.error(), 41) << n;
        }
        // Disarms the failure, so that it cannot strike while the draw is being ended.
        host.drawbot.failNthCall(0);
        host.drawbot.endDraw(context);
        // A release the host refused keeps its object; nothing else may live.
        ASSERT_EQ(host.drawbot.liveObjects(), host.drawbot.refusedReleases())
            << "failing call " << n;
        ASSERT_EQ(host.basic.outstanding(), 0) << n;
    }
    // Confirms that the loop did reach releases and that some were refused, which the equality
    // above would not show if both sides stayed at 0.
    EXPECT_GT(host.drawbot.refusedReleases(), 0);
    EXPECT_EQ(host.drawbot.misuses(), 0);
    // Only the draw whose pop was refused ended with its state pushed.
    EXPECT_EQ(host.drawbot.unbalancedDraws(), 1);
}

// Both failures happen in the constructor, so the destructor of the canvas never runs. What it had
// acquired by then is given back only if its finished members do so themselves.
TEST_F(DrawbotCanvasTest, MissingSuiteOrDrawingReferenceFails) {
    host.basic.withhold(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2);
    beginDraw();
    try {
        DrawbotCanvas canvas(host.in.get(), &event);
        // Reached only when the constructor did not throw.
        ADD_FAILURE();
    } catch (const HostError& e) {
        EXPECT_EQ(e.error(), PF_Err_INVALID_CALLBACK);
    }
    EXPECT_EQ(host.basic.outstanding(), 0);  // the three before it released
    endDraw();
    // The suite is available again, so the next failure can come only from the missing drawing
    // reference.
    host.basic.withhold(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2, false);

    // No draw open: the context has no drawing reference.
    try {
        DrawbotCanvas canvas(host.in.get(), &event);
        ADD_FAILURE();
    } catch (const HostError& e) {
        EXPECT_EQ(e.error(), PF_Err_BAD_CALLBACK_PARAM);
    }
    EXPECT_EQ(host.basic.outstanding(), 0);
    EXPECT_TRUE(host.drawbot.tidy());
}

}  // namespace
