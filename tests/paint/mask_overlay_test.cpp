// The mask overlay on Composition draw events: the grid and the red levels
// as recorded DRAWBOT operations, the size and time budgets and the
// perspective check with their notices, and every DRAWBOT failure.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "core/raster.h"
#include "paint/comp_paint_session.h"
#include "paint/mask_overlay.h"
#include "paint_test_support.h"
#include "simhost/host/drawbot_record.h"

namespace brenvallis::paint_testing {
namespace {

using simhost::DrawbotOp;
using simhost::DrawbotOpKind;
using simhost::DrawbotPathSegment;
using simhost::ViewTransform;

// The first half of each notice the tests expect; notices() joins it to the hint with " / ", so a
// full line is this text, the separator and the reason.
constexpr const char* kOmitted = "Brenvallis: overlay preview omitted";

// A steady clock that leaps 10 ms at every reading: the first look at the
// deadline finds it passed.
std::atomic<std::int64_t> gLeapingNow{0};
// fetch_add returns the value before the addition, so the step is added once more to return the
// new time: 10,000 us at the first reading, 20,000 at the second. The count carries on from one
// use to the next, so time never runs backwards.
std::int64_t leapingClock() noexcept {
    return gLeapingNow.fetch_add(10'000) + 10'000;
}

class MaskOverlayTest : public PaintTest {
  protected:
    void SetUp() override {
        // The base fixture comes first because it sets up the parameters that the next two lines
        // write to.
        PaintTest::SetUp();
        params[ae::kParamShowMaskOverlay].u.bd.value = 1;
        params[ae::kParamOverlayOpacity].u.fs_d.value = 35.0;
    }

    // One draw event on a fresh recorded surface of the window.
    EventOutcome drawView() {
        // The recording is opened and closed around the event on the same context. Assertions read
        // lastSurface() afterwards, so every draw is judged by its own operations and not by those
        // of the draw before.
        host().drawbot.beginDraw(events.context(comp), 400, 300);
        const EventOutcome o = events.draw(comp);
        host().drawbot.endDraw(events.context(comp));
        return o;
    }
    // These are pointers to the recorded operations, not copies, so a test asks for them again
    // after each draw.
    std::vector<const DrawbotOp*> fills() {
        return host().drawbot.lastSurface().opsOf(DrawbotOpKind::FillPath);
    }
    // "Mask Strokes" holding exactly these bytes, whatever they are.
    void rawMask(const Bytes& bytes) {
        // Unlike loadMask(), this does not go through unflatten, so bytes that are no well-formed
        // mask still reach the parameter unaltered. The old handle is disposed of first, as the
        // parameter is its only holder here.
        simhost::ArbitraryHost arb(host(), simhost::kMaskStrokesArbId);
        ASSERT_EQ(arb.dispose(maskHandle()), PF_Err_NONE);
        params[ae::kParamMaskStrokes].u.arb_d.value = host().heap.adopt(bytes);
    }
    std::vector<std::string> notices() {
        std::vector<std::string> lines;
        for (const simhost::InfoText& t : events.infoTexts()) {
            lines.push_back(t.title + " / " + t.hint);
        }
        return lines;
    }
};

// A hard erase brush wide enough to take the whole 160 x 120 layer.
MaskStrokeRecord eraseAll() {
    MaskStrokeRecord r = brushRecord(1, pointsAt({{80, 60}}));
    // The stroke is a single point at the layer's centre, and the corners are 100 pixels away from
    // it (80 across, 60 down), so a size of 400 covers them with plenty to spare.
    r.size = 400.0f;
    return r;
}

TEST(OverlayGridTest, CellsAreSquareWithAtMost48AlongTheLongerSide) {
    struct Case {
        std::int32_t width, height, cols, rows;
    };
    // The longer side gets 48 cells and the other side's count is rounded up: 49 x 47 gives 47 *
    // 48 / 49 = 46.04, hence 47 rows. A very thin layer still gets one row, as 4097 x 1 shows.
    const Case cases[] = {
        {1920, 1080, 48, 27}, {100, 10, 48, 5},   {10, 100, 5, 48},    {3840, 2160, 48, 27},
        {48, 48, 48, 48},     {1, 1, 48, 48},     {4097, 1, 48, 1},    {49, 47, 48, 47},
        {7, 3, 48, 21},       {160, 120, 48, 36}, {1000, 999, 48, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const RasterGeometry g = overlayGrid(c.width, c.height, 250, 0);
        EXPECT_EQ(g.width, c.cols);
        EXPECT_EQ(g.height, c.rows);
        EXPECT_EQ(g.originX, 0.0);
        EXPECT_EQ(g.originY, 0.0);
        // Count times cell size must give back the layer's side, so rounding the count up shrinks
        // the cells a little instead of overhanging the edge: 100 x 10 has cells 2.083 wide and 2
        // high.
        EXPECT_DOUBLE_EQ(g.pixelWidth * c.cols, c.width);
        EXPECT_DOUBLE_EQ(g.pixelHeight * c.rows, c.height);
        EXPECT_EQ(g.timeValue, 250);
        // A time scale of 0 is turned into 1, while a real one such as the 30 below is passed
        // through.
        EXPECT_EQ(g.timeScale, 1u);
    }
    EXPECT_EQ(overlayGrid(1920, 1080, 0, 0).pixelWidth, 40.0);
    EXPECT_EQ(overlayGrid(100, 10, 0, 0).pixelWidth, 100.0 / 48.0);
    EXPECT_EQ(overlayGrid(100, 10, 0, 30).timeScale, 30u);
}

TEST(OverlayLevelTest, SixteenLevelsWithHalvesAwayFromZero) {
    struct Case {
        float b;
        int level;
    };
    // The level is (1 - b) * 16, rounded. The fractions over 32 fall exactly on a half: 15/32
    // gives 8.5 and so 9, and 31/32 gives 0.5 and so 1, whereas 0.97 gives 0.48 and stays at 0,
    // which is not painted.
    const Case cases[] = {
        {1.0f, 0}, {0.97f, 0},         {31.0f / 32.0f, 1}, {0.0f, 16},
        {0.5f, 8}, {15.0f / 32.0f, 9}, {1.0f / 32.0f, 16}, {0.75f, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overlayLevel(c.b), c.level) << c.b;
    }
}

TEST_F(MaskOverlayTest, AFullyErasedLayerIsOneQuadPerRowInOneFill) {
    loadMask(simhost::writeMaskBytes({eraseAll()}));
    const EventOutcome o = drawView();
    ASSERT_EQ(o.err, PF_Err_NONE);
    EXPECT_TRUE(o.handled());
    const auto f = fills();
    // Every cell has level 16, so there is one colour and one fill. Cells merge along a row but
    // not from row to row, which is why the path below holds 36 quads and not a single rectangle.
    ASSERT_EQ(f.size(), 1u);
    EXPECT_FLOAT_EQ(f[0]->color.red, 1.0f);
    EXPECT_FLOAT_EQ(f[0]->color.green, 0.08f);
    EXPECT_FLOAT_EQ(f[0]->color.blue, 0.08f);
    EXPECT_FLOAT_EQ(f[0]->color.alpha, 0.35f);
    EXPECT_EQ(f[0]->fillType, kDRAWBOT_FillType_Winding);
    // 36 rows of the 48 x 36 grid, each the full width: MoveTo, 3 LineTo, Close.
    const std::vector<DrawbotPathSegment>& path = f[0]->path;
    ASSERT_EQ(path.size(), 36u * 5u);
    for (std::size_t k = 0; k < 36; ++k) {
        const DrawbotPathSegment* q = &path[k * 5];
        // A row is 120 / 36 = 3.33 pixels high, so row 1 runs from 3.33 to 6.67. The bottom is
        // worked out from k + 1, so it is the same number as the next row's top.
        const float top = static_cast<float>(k) * 120.0f / 36.0f;
        const float bottom = static_cast<float>(k + 1) * 120.0f / 36.0f;
        EXPECT_EQ(q[0].kind, DrawbotPathSegment::Kind::MoveTo);
        EXPECT_EQ(q[4].kind, DrawbotPathSegment::Kind::Close);
        const float expected[4][2] = {{0, top}, {160, top}, {160, bottom}, {0, bottom}};
        // Only the first four segments carry a corner, clockwise from the top left; the fifth is
        // the Close.
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(q[i].v[0], expected[i][0], 1e-3) << "row " << k << " corner " << i;
            EXPECT_NEAR(q[i].v[1], expected[i][1], 1e-3) << "row " << k << " corner " << i;
        }
    }
    // Sixteen paths made and released, one brush.
    EXPECT_EQ(host().drawbot.createdObjects(simhost::DrawbotObjectKind::Path), 16);
    // Only one of those paths has anything in it, so the other fifteen are released without being
    // filled.
    EXPECT_EQ(host().drawbot.createdObjects(simhost::DrawbotObjectKind::Brush), 1);
    EXPECT_TRUE(host().drawbot.tidy());
    EXPECT_EQ(host().basic.outstanding(), 0);
}

// "Overlay Opacity" sets the fully erased level's alpha, within 0 to 1; one
// that is not a number is its lowest, never a colour that is not a number.
TEST_F(MaskOverlayTest, TheOverlayOpacityIsLimitedAndANumber) {
    loadMask(simhost::writeMaskBytes({eraseAll()}));
    struct Case {
        double percent;
        float alpha;
    };
    // A value that is not a number fails every ordinary comparison, so limiting by comparisons
    // alone could let it through to the colour; it has a row of its own for that reason.
    const Case cases[] = {
        {35.0, 0.35f},
        {150.0, 1.0f},
        {-20.0, 0.0f},
        {std::numeric_limits<double>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        params[ae::kParamOverlayOpacity].u.fs_d.value = c.percent;
        ASSERT_TRUE(drawView().handled());
        const auto f = fills();
        // The rows with alpha 0 still record their fill: the limit changes the colour, not whether
        // the overlay is drawn.
        ASSERT_EQ(f.size(), 1u);
        EXPECT_FLOAT_EQ(f[0]->color.alpha, c.alpha);
    }
}

// Reads the recorded fills back into a level per cell of the 48 x 36 grid
// seen at zoom 2 with the layer's corner at (10, 20), checking on the way
// that runs of one level are merged.
std::vector<int> levelsFromFills(const std::vector<const DrawbotOp*>& fills, float opacity) {
    // Level 0 stands for a cell that no fill touched, so cells left unpainted can be compared with
    // the expected plane as well.
    std::vector<int> levels(48 * 36, 0);
    int previousLevel = 0;
    for (const DrawbotOp* f : fills) {
        // Alpha is the opacity times level / 16, undone here. At opacity 0.8 one level is 0.05, so
        // an alpha of 0.4 reads back as level 8.
        const int level = static_cast<int>(std::lround(f->color.alpha / (opacity / 16.0f)));
        EXPECT_GT(level, previousLevel) << "one fill per level, in rising order";
        previousLevel = level;
        std::map<int, int> lastRunEnd;  // row -> end column of its previous run
        // Each quad takes five path segments, and corners 0 and 1 are its top left and top right,
        // which give the run's start column and its end column, the latter not included.
        for (std::size_t i = 0; i + 5 <= f->path.size(); i += 5) {
            const auto col = [&](int corner) {
                return static_cast<int>(
                    std::lround((f->path[i + corner].v[0] - 10.0f) / 320.0f * 48));
            };
            // The layer is 320 x 240 in the window at zoom 2, so a cell is 6.67 pixels each way: y
            // = 60 gives (60 - 20) / 240 * 36 = row 6.
            const int row = static_cast<int>(std::lround((f->path[i].v[1] - 20.0f) / 240.0f * 36));
            const int m = col(0), j = col(1);
            EXPECT_LT(m, j);
            auto last = lastRunEnd.find(row);
            if (last != lastRunEnd.end()) {
                // The comparison is strict because a run that starts where the previous one ended
                // should have been part of it. It also requires the runs of a row to come from
                // left to right.
                EXPECT_LT(last->second, m) << "adjacent runs of one level are merged";
            }
            lastRunEnd[row] = j;
            for (int c = m; c < j; ++c) {
                // The array is shared by all the fills, so this catches a cell painted at two
                // different levels as well as one painted twice at the same level.
                EXPECT_EQ(levels[row * 48 + c], 0) << "a cell painted twice";
                levels[row * 48 + c] = level;
            }
        }
    }
    return levels;
}

TEST_F(MaskOverlayTest, EachCellIsPaintedOnceAtItsLevelOverTheMappedLayer) {
    // levelsFromFills() has this zoom and offset written into its arithmetic, so the two must
    // change together.
    events.view(comp).setTransform(ViewTransform::affine(2.0, 10.0, 20.0));
    // A soft stroke and a hard one give cells of many levels and runs.
    MaskStrokeRecord soft = brushRecord(1, pointsAt({{10, 20}, {150, 100}}));
    soft.size = 30.0f;
    soft.hardness = 0.0f;
    soft.opacity = 0.8f;
    MaskStrokeRecord hard = brushRecord(2, pointsAt({{20, 100}, {140, 15}}));
    hard.size = 6.0f;
    const Bytes bytes = simhost::writeMaskBytes({soft, hard});
    loadMask(bytes);
    // Must agree with the 0.8 handed to levelsFromFills(), or every level would be read back
    // wrongly.
    params[ae::kParamOverlayOpacity].u.fs_d.value = 80.0;

    ASSERT_TRUE(drawView().handled());
    const std::vector<int> drawn = levelsFromFills(fills(), 0.8f);

    // The levels of the same plane B, rendered here on the grid as written
    // out by hand: 48 x 36 cells of 10/3 layer pixels.
    const RasterGeometry grid{48,
                              36,
                              0.0,
                              0.0,
                              160.0 / 48.0,
                              120.0 / 36.0,
                              host().in->current_time,
                              host().in->time_scale != 0 ? host().in->time_scale : 1u};
    // An empty cache of its own keeps this render independent of the raster that the overlay holds
    // in its session.
    std::unique_ptr<RasterCache> cache;
    const std::vector<float>& b =
        renderMaskPlaneB(cache, readMaskBinary(bytes.data(), bytes.size()), grid, AbortCheck{});
    // Levels run from 0 to 16, hence 17 slots. Level 0 gets no fill, so there can be at most 16
    // fills however many levels are seen.
    int distinct = 0;
    std::vector<bool> seen(17, false);
    for (std::size_t i = 0; i < b.size(); ++i) {
        const int level = static_cast<int>(std::lroundf((1.0f - b[i]) * 16.0f));
        EXPECT_EQ(drawn[i], level) << "cell " << i % 48 << ", " << i / 48;
        if (!seen[level]) {
            seen[level] = true;
            ++distinct;
        }
    }
    EXPECT_GE(distinct, 8) << "the fixture should show many levels";
    EXPECT_LE(fills().size(), 16u);
}

TEST_F(MaskOverlayTest, NothingWithoutTheSwitchAnEmptyLayerOrADoNotDrawEvent) {
    loadMask(simhost::writeMaskBytes({eraseAll()}));
    params[ae::kParamShowMaskOverlay].u.bd.value = 0;
    EventOutcome o = drawView();
    EXPECT_FALSE(o.handled());
    EXPECT_TRUE(host().drawbot.lastSurface().ops.empty());

    params[ae::kParamShowMaskOverlay].u.bd.value = 1;
    // The event is built by hand because it needs the do-not-draw flag, but it still gets an open
    // surface, so a lack of operations comes from the flag.
    host().drawbot.beginDraw(events.context(comp), 400, 300);
    PF_EventExtra dontDraw{};
    dontDraw.e_type = PF_Event_DRAW;
    dontDraw.evt_in_flags = PF_EI_DONT_DRAW;
    o = events.send(comp, dontDraw);
    host().drawbot.endDraw(events.context(comp));
    EXPECT_FALSE(o.handled());
    EXPECT_TRUE(host().drawbot.lastSurface().ops.empty());

    host().in->width = 0;
    EXPECT_FALSE(drawView().handled());
    // The width is put back before the height is zeroed, so each dimension is tested alone.
    host().in->width = kLayerWidth;
    host().in->height = 0;
    EXPECT_FALSE(drawView().handled());
    EXPECT_TRUE(events.infoTexts().empty());
    // Covers all four attempts above: the overlay has to decide against drawing before its first
    // DRAWBOT call, not merely draw nothing.
    EXPECT_EQ(host().drawbot.calls(), 0);
}

TEST_F(MaskOverlayTest, MaskDataOverTheBudgetIsNotPreviewed) {
    // Three strokes of 21,827 points in all: 16 + 3 x 68 + 12 x 21,827 =
    // 0x40000 bytes, the largest mask that is still previewed.
    std::vector<MaskStrokeRecord> strokes;
    for (std::uint64_t id = 1; id <= 3; ++id) {
        // The third stroke is one point shorter, so that the total comes to exactly 21,827.
        std::vector<MaskPoint> points(id == 3 ? 7275 : 7276, MaskPoint{80, 60, 1});
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The points sweep from x = 20 to 139 again and again, which keeps them inside the
            // 160-pixel layer.
            points[i].x = 20.0f + static_cast<float>(i % 120);
        }
        strokes.push_back(brushRecord(id, points));
    }
    Bytes bytes = simhost::writeMaskBytes(strokes);
    ASSERT_EQ(bytes.size(), 0x40000u);
    loadMask(bytes);
    EXPECT_TRUE(drawView().handled());
    EXPECT_FALSE(fills().empty());
    EXPECT_TRUE(events.infoTexts().empty());

    bytes.push_back(0);  // one byte over; never decoded
    rawMask(bytes);
    const EventOutcome o = drawView();
    EXPECT_EQ(o.err, PF_Err_NONE);
    // Going over the budget is no error to the host: the event is just left unhandled, with a
    // notice.
    EXPECT_FALSE(o.handled());
    EXPECT_TRUE(host().drawbot.lastSurface().ops.empty());
    EXPECT_EQ(notices(),
              std::vector<std::string>{std::string(kOmitted) +
                                       " / Stroke data exceeds interactive preview budget"});
}

TEST_F(MaskOverlayTest, AReplayOverTheTimeBudgetGivesUpAndTheNextDrawStartsAfresh) {
    loadMask(simhost::writeMaskBytes({eraseAll()}));
    {
        const SteadyClockSource previous = setSteadyClockSource(&leapingClock);
        const EventOutcome o = drawView();
        // The fixture's host clock is put back before the second draw, which would otherwise run
        // out of time too.
        setSteadyClockSource(previous);
        EXPECT_EQ(o.err, PF_Err_NONE);
        EXPECT_FALSE(o.handled());
    }
    EXPECT_TRUE(host().drawbot.lastSurface().ops.empty());
    EXPECT_EQ(notices(),
              std::vector<std::string>{std::string(kOmitted) +
                                       " / Replay exceeds interactive preview time budget"});
    events.clearInfoTexts();
    EXPECT_TRUE(drawView().handled());
    // The abandoned replay must not pass for a finished raster; a full fill here shows that the
    // mask was rasterised again.
    EXPECT_EQ(fills().size(), 1u);
    EXPECT_TRUE(events.infoTexts().empty());
}

TEST_F(MaskOverlayTest, APerspectiveViewIsNotPreviewedButTheCursorIsDrawn) {
    loadMask(simhost::writeMaskBytes({eraseAll()}));
    events.view(comp).setTransform(ViewTransform::perspective(1.0, 0.0, 0.0, 0.002));
    // The hover gives the draw a cursor to show. That cursor alone is why the event below is
    // handled although the overlay is omitted.
    ASSERT_TRUE(events.hover(comp, {60, 50}).handled());
    events.clearInfoTexts();  // the pressure notice of the hover
    const EventOutcome o = drawView();
    EXPECT_EQ(o.err, PF_Err_NONE);
    EXPECT_TRUE(o.handled());
    EXPECT_TRUE(fills().empty());
    EXPECT_EQ(host().drawbot.lastSurface().opsOf(DrawbotOpKind::ThemeStrokePath).size(), 1u);
    EXPECT_EQ(notices(),
              std::vector<std::string>{std::string(kOmitted) +
                                       " / Perspective overlay is outside the 2D prototype scope"});

    // An affine view of the same layer is previewed.
    events.clearInfoTexts();
    events.view(comp).setTransform(ViewTransform::affine(1.5, 3.0, 4.0, 0.0, 0.0, 1.0, 30.0));
    EXPECT_TRUE(drawView().handled());
    EXPECT_EQ(fills().size(), 1u);
    EXPECT_TRUE(events.infoTexts().empty());
}

TEST_F(MaskOverlayTest, ACornerThatDoesNotMapEndsTheOverlaySilently) {
    loadMask(simhost::writeMaskBytes({eraseAll()}));
    events.view(comp).setMappingError(PF_Err_INTERNAL_STRUCT_DAMAGED);
    const EventOutcome o = drawView();
    // A mapping error is swallowed without a notice, whereas a DRAWBOT error is returned to the
    // host.
    EXPECT_EQ(o.err, PF_Err_NONE);
    EXPECT_FALSE(o.handled());
    EXPECT_TRUE(host().drawbot.lastSurface().ops.empty());
    EXPECT_TRUE(events.infoTexts().empty());
}

TEST_F(MaskOverlayTest, AnUnchangedMaskIsNotRasterisedAgain) {
    loadMask(simhost::writeMaskBytes({eraseAll()}));
    ASSERT_TRUE(drawView().handled());
    auto* paint = reinterpret_cast<CompPaintSession*>(events.context(comp).plugin_state[0]);
    ASSERT_NE(paint, nullptr);
    ASSERT_TRUE(paint->overlayRaster->valid);
    const float* plane = paint->overlayRaster->planeB.data();
    // The plane's address alone would miss a redraw into the same buffer, so the counter is
    // compared too.
    const std::uint64_t stamps = paint->overlayRaster->lruCounter;
    ASSERT_TRUE(drawView().handled());
    EXPECT_EQ(paint->overlayRaster->planeB.data(), plane);
    EXPECT_EQ(paint->overlayRaster->lruCounter, stamps) << "no tile was drawn again";
}

TEST_F(MaskOverlayTest, EveryDrawbotFailureReleasesWhatWasAcquired) {
    loadMask(simhost::writeMaskBytes({eraseAll(), brushRecord(2, pointsAt({{5, 5}, {40, 90}}))}));
    params[ae::kParamOverlayOpacity].u.fs_d.value = 50.0;
    const int callsBefore = host().drawbot.calls();
    ASSERT_TRUE(drawView().handled());
    // One undisturbed draw tells how many calls there are to fail, so the loop reaches each of
    // them even if the drawing changes. The check below keeps the loop from passing with next to
    // nothing to do.
    const int callsOfADraw = host().drawbot.calls() - callsBefore;
    ASSERT_GT(callsOfADraw, 20);
    for (int n = 1; n <= callsOfADraw; ++n) {
        SCOPED_TRACE(n);
        host().drawbot.failNthCall(n, PF_Err_INTERNAL_STRUCT_DAMAGED);
        const EventOutcome o = drawView();
        EXPECT_EQ(o.err, PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_FALSE(o.handled());
        // When the failing call is itself a release, the host keeps the object, and that is no
        // leak of the plug-in's. For any other failing call both counts must be equal as well,
        // with nothing left over.
        EXPECT_EQ(host().drawbot.liveObjects(), host().drawbot.refusedReleases());
        EXPECT_EQ(host().drawbot.misuses(), 0);
        EXPECT_EQ(host().basic.outstanding(), 0);
    }
    // Zero disarms the failure, and the last draw shows that none of the failures left lasting
    // damage.
    host().drawbot.failNthCall(0);
    EXPECT_TRUE(drawView().handled());
}

TEST_F(MaskOverlayTest, SuitesAreAcquiredInOrderAndAMissingOneIsTheHostError515) {
    loadMask(simhost::writeMaskBytes({eraseAll()}));
    const std::pair<const char*, A_long> suites[] = {
        {kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2},
        {kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1},
        {kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1},
        {kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1},
        {kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2},
    };
    for (std::size_t missing = 0; missing < std::size(suites); ++missing) {
        SCOPED_TRACE(suites[missing].first);
        std::vector<int> before;
        for (const auto& [name, version] : suites) {
            // The counts add up over the whole test, so each round compares with its own starting
            // values.
            before.push_back(host().basic.acquireCount(name, version));
        }
        host().basic.withhold(suites[missing].first, suites[missing].second);
        EXPECT_EQ(drawView().err, PF_Err_INVALID_CALLBACK);
        host().basic.withhold(suites[missing].first, suites[missing].second, false);
        for (std::size_t i = 0; i < std::size(suites); ++i) {
            const int acquired =
                host().basic.acquireCount(suites[i].first, suites[i].second) - before[i];
            // With the third suite withheld, the first two are acquired once each and the last
            // three not at all: the order is the table's, and acquiring stops at the first
            // failure.
            EXPECT_EQ(acquired, i < missing ? 1 : 0) << suites[i].first;
        }
        EXPECT_EQ(host().basic.outstanding(), 0);
        EXPECT_EQ(host().drawbot.liveObjects(), 0);
    }
}

}  // namespace
}  // namespace brenvallis::paint_testing
