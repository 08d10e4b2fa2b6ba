/*
 * Draws through the Drawbot suites' function pointers, then reads back the operations the
 * simulated host recorded and its counters. The fixture provides the suites to a BasicSuite and
 * acquires them by name; open() then begins a draw and fetches the drawing, supplier and surface
 * refs that later calls need. Tests release what they create before endDraw and read the record
 * through lastSurface(). tidy() is expected to hold after such a draw, and to fail after misuses
 * or a push left open.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "sdk/ae_errors.h"
#include "sdk/ae_suites.h"
#include "simhost/host/basic_suite.h"
#include "simhost/host/drawbot_host.h"

namespace {

using brenvallis::simhost::BasicSuite;
using brenvallis::simhost::DrawbotHost;
using brenvallis::simhost::DrawbotObjectKind;
using brenvallis::simhost::DrawbotOpKind;

// The suites as a plug-in reaches them: through the basic suite by name.
struct Suites {
    // One out pointer serves all six acquires, so each result is cast and stored before the next
    // call overwrites it.
    explicit Suites(BasicSuite& basic) {
        SPBasicSuite* sp = basic.table();
        const void* p = nullptr;
        sp->AcquireSuite(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2, &p);
        ui = static_cast<const PF_EffectCustomUISuite2*>(p);
        sp->AcquireSuite(kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1, &p);
        draw = static_cast<const DRAWBOT_DrawbotSuite1*>(p);
        sp->AcquireSuite(kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1, &p);
        supplier = static_cast<const DRAWBOT_SupplierSuite1*>(p);
        sp->AcquireSuite(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2, &p);
        surface = static_cast<const DRAWBOT_SurfaceSuite2*>(p);
        sp->AcquireSuite(kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1, &p);
        path = static_cast<const DRAWBOT_PathSuite1*>(p);
        sp->AcquireSuite(kPFEffectCustomUIOverlayThemeSuite,
                         kPFEffectCustomUIOverlayThemeSuiteVersion1, &p);
        theme = static_cast<const PF_EffectCustomUIOverlayThemeSuite1*>(p);
    }
    const PF_EffectCustomUISuite2* ui = nullptr;
    const DRAWBOT_DrawbotSuite1* draw = nullptr;
    const DRAWBOT_SupplierSuite1* supplier = nullptr;
    const DRAWBOT_SurfaceSuite2* surface = nullptr;
    const DRAWBOT_PathSuite1* path = nullptr;
    const PF_EffectCustomUIOverlayThemeSuite1* theme = nullptr;
};

class DrawbotHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The suites must be provided before Suites is built, since its constructor looks them up
        // by name at once.
        drawbot.provideSuites(basic);
        ASSERT_NE(suitesHolder.emplace(basic).theme, nullptr);
    }
    // A draw of the context with its refs fetched as the plug-in does.
    void open(int width = 100, int height = 50) {
        drawbot.beginDraw(context, width, height);
        // The refs form a chain: the context handle gives the drawing ref, and that gives the
        // supplier and the surface. A failed ASSERT leaves only open(), not the test that called
        // it.
        ASSERT_EQ(suites.ui->PF_GetDrawingReference(&contextMaster, &drawRef), PF_Err_NONE);
        ASSERT_NE(drawRef, nullptr);
        ASSERT_EQ(suites.draw->GetSupplier(drawRef, &supplierRef), PF_Err_NONE);
        ASSERT_EQ(suites.draw->GetSurface(drawRef, &surfaceRef), PF_Err_NONE);
    }

    BasicSuite basic;
    DrawbotHost drawbot;
    std::optional<Suites> suitesHolder;
    Suites& suites = *suitesHolder;
    PF_Context context{};
    PF_Context* contextMaster = &context;  // the host's handle points here
    // Set by open() and good for that draw only: the misuse test expects a call on the surface
    // after endDraw to be refused.
    DRAWBOT_DrawRef drawRef = nullptr;
    DRAWBOT_SupplierRef supplierRef = nullptr;
    DRAWBOT_SurfaceRef surfaceRef = nullptr;
};

// Brush, path and font are released before the record is read, so each operation must hold the
// colour, points, text and font size themselves and not the refs.
TEST_F(DrawbotHostTest, RecordsEveryOperationWithWhatItUsed) {
    open();
    const DRAWBOT_ColorRGBA red{1, 0, 0, 1};
    const DRAWBOT_ColorRGBA blue{0, 0, 1, 0.5f};
    DRAWBOT_BrushRef brush = nullptr;
    DRAWBOT_PathRef path = nullptr;
    DRAWBOT_FontRef font = nullptr;
    ASSERT_EQ(suites.supplier->NewBrush(supplierRef, &blue, &brush), PF_Err_NONE);
    ASSERT_EQ(suites.supplier->NewPath(supplierRef, &path), PF_Err_NONE);
    ASSERT_EQ(suites.supplier->NewDefaultFont(supplierRef, 11.0f, &font), PF_Err_NONE);
    EXPECT_EQ(drawbot.liveObjects(), 3);

    EXPECT_EQ(suites.surface->PushStateStack(surfaceRef), PF_Err_NONE);
    const DRAWBOT_Rect32 clip{10, 5, 60, 30};
    EXPECT_EQ(suites.surface->Clip(surfaceRef, supplierRef, &clip), PF_Err_NONE);
    const DRAWBOT_RectF32 rect{1, 2, 3, 4};
    EXPECT_EQ(suites.surface->PaintRect(surfaceRef, &red, &rect), PF_Err_NONE);
    // Gives the corners (0,0), (10,0) and (10,10). Close adds no fourth point, so polygon() is
    // expected to return three.
    suites.path->MoveTo(path, 0, 0);
    suites.path->LineTo(path, 10, 0);
    suites.path->LineTo(path, 10, 10);
    suites.path->Close(path);
    EXPECT_EQ(suites.surface->FillPath(surfaceRef, brush, path, kDRAWBOT_FillType_Winding),
              PF_Err_NONE);
    // UTF-16 ended by a zero. The record keeps UTF-8, so 0x00E9 comes back as the two bytes C3 A9.
    const DRAWBOT_UTF16Char text[] = {'A', 'b', 0x00E9, 0};
    const DRAWBOT_PointF32 origin{40, 22};
    EXPECT_EQ(suites.surface->DrawString(surfaceRef, brush, font, text, &origin,
                                         kDRAWBOT_TextAlignment_Center,
                                         kDRAWBOT_TextTruncation_EndEllipsis, 380.0f),
              PF_Err_NONE);
    EXPECT_EQ(suites.surface->PopStateStack(surfaceRef), PF_Err_NONE);
    for (DRAWBOT_ObjectRef o : {brush, path, font}) {
        EXPECT_EQ(suites.supplier->ReleaseObject(o), PF_Err_NONE);
    }
    drawbot.endDraw(context);
    // endDraw has to take the drawing ref out of the context again.
    EXPECT_EQ(context.reserved_drawref, nullptr);

    const auto& s = drawbot.lastSurface();
    EXPECT_EQ(s.width, 100);
    // Push, clip, paint, fill, string and pop make six; building the path and creating objects are
    // not surface operations.
    ASSERT_EQ(s.ops.size(), 6u);
    EXPECT_EQ(s.ops[0].kind, DrawbotOpKind::PushState);
    EXPECT_EQ(s.ops[1].kind, DrawbotOpKind::Clip);
    EXPECT_EQ(s.ops[1].clip.left, 10);
    EXPECT_EQ(s.ops[1].clip.height, 30);
    EXPECT_EQ(s.ops[2].kind, DrawbotOpKind::PaintRect);
    // One push is open at this point, hence depth 1. The pop is recorded with the depth it leaves,
    // which is 0.
    EXPECT_EQ(s.ops[2].depth, 1);
    EXPECT_EQ(s.ops[2].rect.width, 3.0f);
    EXPECT_EQ(s.ops[2].color.red, 1.0f);
    const auto polygon = s.ops[3].polygon();
    ASSERT_EQ(polygon.size(), 3u);
    EXPECT_EQ(polygon[1].x, 10.0f);
    EXPECT_EQ(polygon[2].y, 10.0f);
    // The fill has no colour argument of its own: 0.5 is the alpha of the blue brush.
    EXPECT_EQ(s.ops[3].color.alpha, 0.5f);
    EXPECT_EQ(s.ops[4].text, "Ab\xC3\xA9");
    EXPECT_EQ(s.ops[4].fontSize, 11.0f);
    EXPECT_EQ(s.ops[4].truncationWidth, 380.0f);
    EXPECT_EQ(s.ops[4].alignment, kDRAWBOT_TextAlignment_Center);
    EXPECT_EQ(s.ops[5].kind, DrawbotOpKind::PopState);
    EXPECT_EQ(s.ops[5].depth, 0);
    // Counts brushes ever made, so it stays 1 after the release.
    EXPECT_EQ(drawbot.createdObjects(DrawbotObjectKind::Brush), 1);
    EXPECT_TRUE(drawbot.tidy());
}

TEST_F(DrawbotHostTest, TheNthCallFailsAndDoesNothing) {
    open();
    const DRAWBOT_ColorRGBA c{0, 1, 0, 1};
    // Taken after open(), so that whatever calls open() makes do not enter the difference checked
    // below.
    const int before = drawbot.calls();
    // Counts from this point: the second call from now on returns 7, and the third works again.
    drawbot.failNthCall(2, 7);
    DRAWBOT_BrushRef a = nullptr;
    int token = 0;
    // A non-null start value, used only for its address, so that the null expected below shows the
    // failing call clears its output.
    DRAWBOT_BrushRef b = reinterpret_cast<DRAWBOT_BrushRef>(&token);
    DRAWBOT_BrushRef d = nullptr;
    EXPECT_EQ(suites.supplier->NewBrush(supplierRef, &c, &a), PF_Err_NONE);
    EXPECT_EQ(suites.supplier->NewBrush(supplierRef, &c, &b), 7);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(suites.supplier->NewBrush(supplierRef, &c, &d), PF_Err_NONE);
    // The failed call is counted too, though it made no brush: three calls, two live brushes.
    EXPECT_EQ(drawbot.calls() - before, 3);
    EXPECT_EQ(drawbot.liveObjects(DrawbotObjectKind::Brush), 2);
    suites.supplier->ReleaseObject(a);
    suites.supplier->ReleaseObject(d);
    drawbot.endDraw(context);
    EXPECT_TRUE(drawbot.tidy());
}

// Each refused call adds one misuse and leaves no operation: the second release, the fill with a
// released brush, the fill with a path as brush and the pop make four.
TEST_F(DrawbotHostTest, MisusesAreCountedAndRefused) {
    open();
    const DRAWBOT_ColorRGBA c{0, 1, 0, 1};
    DRAWBOT_BrushRef brush = nullptr;
    ASSERT_EQ(suites.supplier->NewBrush(supplierRef, &c, &brush), PF_Err_NONE);
    EXPECT_EQ(suites.supplier->ReleaseObject(brush), PF_Err_NONE);
    EXPECT_NE(suites.supplier->ReleaseObject(brush), PF_Err_NONE);  // twice
    DRAWBOT_PathRef path = nullptr;
    ASSERT_EQ(suites.supplier->NewPath(supplierRef, &path), PF_Err_NONE);
    EXPECT_NE(suites.surface->FillPath(surfaceRef, brush, path, 1), PF_Err_NONE);  // released
    // The compiler accepts a path ref where a brush is due, so only a check at run time can tell
    // the kinds apart.
    EXPECT_NE(suites.surface->FillPath(surfaceRef, path, path, 1), PF_Err_NONE);   // not a brush
    EXPECT_NE(suites.surface->PopStateStack(surfaceRef), PF_Err_NONE);             // nothing pushed
    suites.supplier->ReleaseObject(path);
    EXPECT_EQ(drawbot.misuses(), 4);
    EXPECT_TRUE(drawbot.lastSurface().ops.empty());

    // A valid push that is never popped is not a misuse; it shows up as an unbalanced draw once
    // the draw ends.
    EXPECT_EQ(suites.surface->PushStateStack(surfaceRef), PF_Err_NONE);
    drawbot.endDraw(context);
    EXPECT_EQ(drawbot.unbalancedDraws(), 1);                             // left pushed
    EXPECT_NE(suites.surface->PushStateStack(surfaceRef), PF_Err_NONE);  // draw ended
    // The fifth misuse is the push on the surface of the ended draw.
    EXPECT_EQ(drawbot.misuses(), 5);
    EXPECT_FALSE(drawbot.tidy());
}

// Bounds are reported in surface coordinates. Under a shift of (50, 10), the clip {0, 0, 180, 20}
// spans x 50 to 230 and y 10 to 30; cut at the surface's width of 200, it leaves 150 by 20.
TEST_F(DrawbotHostTest, ClipBoundsFollowStatesAndTransforms) {
    open(200, 100);
    DRAWBOT_Rect32 bounds{};
    EXPECT_EQ(suites.surface->GetClipBounds(surfaceRef, &bounds), PF_Err_NONE);
    EXPECT_EQ(bounds.width, 200);
    suites.surface->PushStateStack(surfaceRef);
    DRAWBOT_MatrixF32 shift{};
    shift.mat[0][0] = shift.mat[1][1] = shift.mat[2][2] = 1;
    // The translation sits in the third row, x in column 0 and y in column 1.
    shift.mat[2][0] = 50;
    shift.mat[2][1] = 10;
    suites.surface->Transform(surfaceRef, &shift);
    const DRAWBOT_Rect32 clip{0, 0, 180, 20};
    suites.surface->Clip(surfaceRef, supplierRef, &clip);
    suites.surface->GetClipBounds(surfaceRef, &bounds);
    EXPECT_EQ(bounds.left, 50);
    EXPECT_EQ(bounds.top, 10);
    EXPECT_EQ(bounds.width, 150);  // cut at the surface's right edge
    EXPECT_EQ(bounds.height, 20);
    const DRAWBOT_Rect32 inside{0, 0, 10, 10};
    PF_Boolean within = false;
    // The rectangle passes through the shift as well: it becomes x 50 to 60, y 10 to 20, which
    // lies inside. Taken unshifted it would begin left of the clip at 50.
    suites.surface->IsWithinClipBounds(surfaceRef, &inside, &within);
    EXPECT_TRUE(within);
    // One pop undoes both the transform and the clip, so the full width of 200 returns.
    suites.surface->PopStateStack(surfaceRef);
    suites.surface->GetClipBounds(surfaceRef, &bounds);
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.width, 200);
    drawbot.endDraw(context);
    EXPECT_TRUE(drawbot.tidy());
}

TEST_F(DrawbotHostTest, ImagesAreKeptAsStraightRgba) {
    open();
    // Two BGRA premultiplied pixels: opaque orange, then half-transparent blue.
    const std::uint8_t bgra[] = {0x00, 0x80, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x80};
    DRAWBOT_ImageRef image = nullptr;
    // Two pixels of four bytes make a row of 8 bytes.
    ASSERT_EQ(suites.supplier->NewImageFromBuffer(supplierRef, 2, 1, 8,
                                                  kDRAWBOT_PixelLayout_32BGRA_Premul, bgra, &image),
              PF_Err_NONE);
    const DRAWBOT_PointF32 at{3, 4};
    EXPECT_EQ(suites.surface->DrawImage(surfaceRef, image, &at, 0.25f), PF_Err_NONE);
    suites.supplier->ReleaseObject(image);
    drawbot.endDraw(context);
    const auto& op = drawbot.lastSurface().ops.at(0);
    ASSERT_TRUE(op.image);
    // Straight colour is the premultiplied value divided by alpha: the second pixel's blue 0x80 at
    // alpha 0x80 gives 0xFF. The opaque first pixel only has its red and blue swapped.
    const std::vector<std::uint8_t> expected = {0xFF, 0x80, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x80};
    EXPECT_EQ(op.image->rgba, expected);
    // The draw's own alpha is kept beside the pixels and not multiplied into them.
    EXPECT_EQ(op.imageAlpha, 0.25f);
    EXPECT_EQ(op.origin.x, 3.0f);
    EXPECT_TRUE(drawbot.tidy());
}

TEST_F(DrawbotHostTest, SupplierAnswersAsConfiguredAndThemeDrawsAreRecorded) {
    drawbot.setDefaultFontSize(13.0f);
    open();
    float size = 0;
    EXPECT_EQ(suites.supplier->GetDefaultFontSize(supplierRef, &size), PF_Err_NONE);
    EXPECT_EQ(size, 13.0f);
    DRAWBOT_PathRef path = nullptr;
    suites.supplier->NewPath(supplierRef, &path);
    const DRAWBOT_PointF32 centre{20, 20};
    suites.path->AddArc(path, &centre, 5, 0, 360);
    // The theme calls take the drawing ref instead of the surface ref, yet land in the same list
    // of operations. The last argument asks for the shadow.
    EXPECT_EQ(suites.theme->PF_StrokePath(drawRef, path, true), PF_Err_NONE);
    const A_FloatPoint vertex{7, 8};
    EXPECT_EQ(suites.theme->PF_FillVertex(drawRef, &vertex, false), PF_Err_NONE);
    suites.supplier->ReleaseObject(path);
    drawbot.endDraw(context);
    const auto& ops = drawbot.lastSurface().ops;
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].kind, DrawbotOpKind::ThemeStrokePath);
    EXPECT_TRUE(ops[0].shadow);
    // An arc's radius is its third stored value, after the centre's x and y.
    EXPECT_EQ(ops[0].path.at(0).v[2], 5.0f);
    EXPECT_EQ(ops[1].origin.y, 8.0f);
    EXPECT_TRUE(drawbot.tidy());
}

}  // namespace
