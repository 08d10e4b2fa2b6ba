// Ctrl-drag of the brush size through the events: the size from the
// horizontal travel, its limits, the Info text, Escape, the end of the drag,
// the cursor it shows; and the pen samples a size drag drains.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "paint/brush_size_drag.h"
#include "paint/comp_paint_session.h"
#include "paint_test_support.h"
#include "sdk/bv_helpers.h"
#include "simhost/host/drawbot_record.h"

namespace brenvallis::paint_testing {
namespace {

// Expected in continueRefcon0 as long as a size drag goes on. The value returns to 0 when the drag
// ends, and that is how the tests tell a running drag from a finished one.
constexpr A_intptr_t kSizeDrag = BV_FourCC('B', 'V', 'S', 'Z');
constexpr const char* kHint = "Ctrl-drag along the layer's horizontal axis to resize; Esc cancels";

// The size is start + 2 x (to - from) x aspect, held between 1 and 8192. From 100, a travel of 25
// at aspect 2 gives 100 + 2 x 25 x 2 = 200, and at aspect 0.5 it gives 125. A NaN start counts as
// 1, so a travel of 50 gives 101 and a travel to the left stays at 1.
TEST(BrushSizeFromDragTest, TwiceTheTravelScaledByThePixelAspect) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double start;
        float from, to, aspect;
        double size;
    };
    const Case cases[] = {
        {100, 40, 90, 1, 200},
        {100, 40, 40, 1, 100},
        {100, 40, 30, 1, 80},
        {100, 40, -1000, 1, 1},
        {100, 40, 9000, 1, 8192},
        {100, 40, 65, 2, 200},
        {100, 40, 65, 0.5f, 125},
        {7.5, 0, 0.25f, 1, 8},
        {8192, 10, 11, 1, 8192},
        // A size that is not a number drags from the lowest.
        {kNaN, 40, 90, 1, 101},
        {kNaN, 40, 30, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(brushSizeFromDrag(c.start, c.from, c.to, c.aspect), c.size)
            << c.start << " from " << c.from << " to " << c.to << " at " << c.aspect;
    }
}

// Fixture for whole drags through the events. The slider starts at 100 and the presses are at x =
// 40, so in a view of scale 1 with square pixels the size at pointer x is 100 + 2 x (x - 40).
class BrushSizeDragTest : public PaintTest {
  protected:
    void SetUp() override {
        // The inherited set-up comes first, so that the 100 written after it is the value that
        // stays.
        PaintTest::SetUp();
        params[ae::kParamBrushSize].u.fs_d.value = 100.0;
    }
    // Reads the parameter slot that the events write, so a test sees what the host would see and
    // not the session's idea of the size.
    double brushSize() { return params[ae::kParamBrushSize].u.fs_d.value; }
    CompPaintSession& paintSession() {
        return *reinterpret_cast<CompPaintSession*>(events.context(comp).plugin_state[0]);
    }
    std::string lastInfo() {
        const auto& t = events.infoTexts();
        // With no text sent yet the result is an empty string, which keeps back() away from an
        // empty list and makes the comparison fail plainly.
        return t.empty() ? "" : t.back().title + " / " + t.back().hint;
    }
};

TEST_F(BrushSizeDragTest, TheSizeFollowsTheHorizontalTravelInLayerPixels) {
    EventOutcome o = press(40, 50, PF_Mod_CMD_CTRL_KEY);
    EXPECT_TRUE(o.handled());
    EXPECT_TRUE(o.sendDrag);
    EXPECT_EQ(o.continueRefcon0, kSizeDrag);
    EXPECT_NE(o.outFlags & PF_OutFlag_REFRESH_UI, 0);
    EXPECT_EQ(o.invalidations, 1);
    // The press shows the cursor and the Info text but changes no parameter, so a Ctrl-click
    // without movement leaves the size as it was.
    EXPECT_TRUE(o.changed.empty());
    EXPECT_EQ(lastInfo(), std::string("Brenvallis brush size: 100.0 px / ") + kHint);

    o = drag(90, 50, PF_Mod_CMD_CTRL_KEY);
    // The travel is 90 - 40 = 50 layer pixels, and twice that is added to 100.
    EXPECT_EQ(brushSize(), 200.0);
    EXPECT_EQ(o.changed, std::vector<PF_ParamIndex>{ae::kParamBrushSize});
    EXPECT_EQ(o.continueRefcon0, kSizeDrag);
    EXPECT_EQ(lastInfo(), std::string("Brenvallis brush size: 200.0 px / ") + kHint);
    EXPECT_EQ(paintSession().cursorPoint.x, 40.0f) << "the cursor stays at the start";

    o = drag(90, 110);  // vertical travel counts for nothing, Ctrl or not
    EXPECT_EQ(brushSize(), 200.0);
    // An unchanged size is not reported as a changed parameter, though the drag event itself did
    // arrive.
    EXPECT_TRUE(o.changed.empty());
    drag(-20000, 50);
    EXPECT_EQ(brushSize(), 1.0);
    drag(30000, 50);
    EXPECT_EQ(brushSize(), 8192.0);
    // The travel is measured from the press and not from the previous event, so running into both
    // limits leaves no trace: 100 + 2 x 21 = 142.
    drag(61, 50);
    EXPECT_EQ(brushSize(), 142.0);
    EXPECT_EQ(lastInfo(), std::string("Brenvallis brush size: 142.0 px / ") + kHint);

    // The last event still sets the size from its own position, 100 + 2 x 25 = 150, before the
    // drag is closed.
    o = release(65, 50);
    EXPECT_EQ(brushSize(), 150.0);
    EXPECT_FALSE(o.sendDrag);
    EXPECT_EQ(o.continueRefcon0, 0);
    EXPECT_FALSE(paintSession().sizeDrag);
    // Once the drag is over the cursor leaves the start and goes to the pointer, as it does for an
    // ordinary hover.
    EXPECT_EQ(paintSession().cursorPoint.x, 65.0f);
    EXPECT_TRUE(strokes().empty()) << "a size drag paints nothing";
}

TEST_F(BrushSizeDragTest, APixelAspectOfTwoDoublesTheTravel) {
    // The aspect is in place before the press. The travel of 25 counts double, and the size grows
    // by twice the result: 100 + 2 x 25 x 2 = 200.
    host().in->pixel_aspect_ratio = {2, 1};
    press(40, 50, PF_Mod_CMD_CTRL_KEY);
    drag(65, 50);
    EXPECT_EQ(brushSize(), 200.0);
    release(65, 50);
}

TEST_F(BrushSizeDragTest, EscapeRestoresTheStartSizeAndTheDragEndsAtItsNextEvent) {
    press(40, 50, PF_Mod_CMD_CTRL_KEY);
    drag(90, 50);
    ASSERT_EQ(brushSize(), 200.0);
    // Escape comes as a key event while the button is still down. It writes the start size back as
    // a real parameter change and clears sizeDrag at once, but the host's drag is still open.
    EventOutcome o = events.keyDown(comp, PF_ControlCode_Escape);
    EXPECT_TRUE(o.handled());
    EXPECT_NE(o.outFlags & PF_OutFlag_REFRESH_UI, 0);
    EXPECT_EQ(o.changed, std::vector<PF_ParamIndex>{ae::kParamBrushSize});
    EXPECT_EQ(brushSize(), 100.0);
    EXPECT_FALSE(paintSession().sizeDrag);
    EXPECT_EQ(paintSession().cursorPoint.x, 90.0f) << "the cursor goes to the pointer";

    // This is the continuation the host still sends. It has to be taken and answered without
    // sendDrag, or the host would go on dragging; a size computed from x = 120 would have been
    // 260.
    o = drag(120, 50);
    EXPECT_TRUE(o.handled());
    EXPECT_FALSE(o.sendDrag);
    EXPECT_EQ(o.continueRefcon0, 0);
    EXPECT_EQ(brushSize(), 100.0);
    EXPECT_FALSE(events.dragging(comp));

    // Escape outside a size drag is not taken.
    EXPECT_FALSE(events.keyDown(comp, PF_ControlCode_Escape).handled());
}

TEST_F(BrushSizeDragTest, ASizeDragEndsWhereThePointerLeavesTheLayerMapping) {
    press(40, 50, PF_Mod_CMD_CTRL_KEY);
    drag(60, 50);
    ASSERT_EQ(brushSize(), 140.0);
    // Taking the transform away makes the next point impossible to map. The drag ends there and
    // the last good size, 100 + 2 x 20 = 140, stays; x = 80 would have given 180.
    events.view(comp).setTransformExists(false);
    const EventOutcome o = drag(80, 50);
    EXPECT_FALSE(o.sendDrag);
    EXPECT_EQ(o.continueRefcon0, 0);
    EXPECT_FALSE(paintSession().sizeDrag);
    EXPECT_EQ(brushSize(), 140.0);
}

TEST_F(BrushSizeDragTest, ASizeDragStartedDuringAStrokeEndsThatStrokesPainting) {
    press(20, 20);
    drag(30, 25);
    CompPaintSession& s = paintSession();
    ASSERT_TRUE(s.painting);
    // These two checks make sure that there is a live stroke with a preview to end. Without them
    // the checks after the second press could pass on a session that never painted.
    ASSERT_NE(s.preview.session, nullptr);
    const Bytes written = mask();
    // A host that lost the paint drag's last event sends a new Ctrl-click.
    press(40, 50, PF_Mod_CMD_CTRL_KEY);
    EXPECT_FALSE(s.painting);
    EXPECT_TRUE(s.sizeDrag);
    // All that belongs to the unfinished stroke has to go: the working strokes, the input path and
    // the preview session. Otherwise later events could go on feeding a stroke whose drag is gone.
    EXPECT_TRUE(s.working.empty());
    EXPECT_TRUE(s.inputPath.empty());
    EXPECT_EQ(s.preview.session, nullptr);
    EXPECT_EQ(mask(), written) << "what painting wrote stays";
    release(40, 50);
}

TEST_F(BrushSizeDragTest, TheCursorShowsTheNewSizeWithTheDragLine) {
    press(40, 50, PF_Mod_CMD_CTRL_KEY);
    drag(60, 53);
    host().drawbot.beginDraw(events.context(comp), 300, 200);
    ASSERT_TRUE(events.draw(comp).handled());
    host().drawbot.endDraw(events.context(comp));
    const auto strokesDrawn =
        host().drawbot.lastSurface().opsOf(simhost::DrawbotOpKind::ThemeStrokePath);
    ASSERT_EQ(strokesDrawn.size(), 1u);
    const auto& path = strokesDrawn[0]->path;
    // After the 65 segments of the outline come the MoveTo to the start at index 65 and the LineTo
    // to the pointer at index 66, then four segments for the cross.
    ASSERT_EQ(path.size(), 65u + 6u);
    // Size 140: the outline's rightmost point is 70 pixels right of the start.
    EXPECT_NEAR(path[0].v[0], 110.0f, 1e-3);
    EXPECT_NEAR(path[0].v[1], 50.0f, 1e-3);
    EXPECT_NEAR(path[66].v[0], 60.0f, 1e-3);  // the line ends at the pointer
    EXPECT_NEAR(path[66].v[1], 53.0f, 1e-3);
    release(60, 53);
}

// Pen samples at times (ms), in contact (tip down) or not.
TabletSampleBuffer penSamples(std::initializer_list<std::pair<std::uint32_t, bool>> samples,
                              bool full = false) {
    TabletSampleBuffer b;
    for (auto [time, contact] : samples) {
        // The count serves as the write index and ends up as the number of samples, so a test's
        // list must fit into the samples array.
        TabletSample& s = b.samples[b.count++];
        s.time = time;
        s.pressure.hasTipMask = true;
        s.pressure.tipDown = contact;
    }
    b.bufferFull = full;
    return b;
}

std::vector<std::uint32_t> times(const TabletSampleBuffer& b) {
    std::vector<std::uint32_t> t;
    // Reads up to count and not over the whole array, since slots past it are not part of the
    // buffer.
    for (std::uint64_t i = 0; i < b.count; ++i) {
        t.push_back(b.samples[i].time);
    }
    return t;
}

TEST(RetainSamplesAfterPenUpTest, TheReleaseAndWhatFollowsItWaitForTheNextStroke) {
    struct Case {
        const char* name;
        std::uint32_t messageTime;
        bool penDownBefore;
        std::vector<std::uint32_t> kept;
        bool penDown, penUp;
    };
    // Samples at 90 (before the drag, touching), 110 and 120 touching, 130
    // lifted, 140 touching again; the drag started at 100.
    const Case cases[] = {
        {"up to the message after the release", 150, false, {140}, true, true},
        {"the message before the release", 125, false, {130, 140}, true, false},
        {"all before the drag's start", 95, false, {110, 120, 130, 140}, false, false},
        {"a lift with no contact in the drag", 150, false, {140}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompPaintSession s;
        s.sizeDragStartTime = 100;
        s.sizeDragPenDown = c.penDownBefore;
        const TabletSampleBuffer b =
            penSamples({{90, true}, {110, true}, {120, true}, {130, false}, {140, true}}, true);
        // The return value says whether anything was kept, so it must agree with the tail being
        // non-empty.
        EXPECT_EQ(retainSamplesAfterPenUp(s, b, c.messageTime), !c.kept.empty());
        EXPECT_EQ(times(s.pendingTail), c.kept);
        // The mark that the buffer ran full must go along with the kept samples, so that the next
        // stroke still learns of it.
        EXPECT_TRUE(s.pendingTail.bufferFull);
        EXPECT_EQ(s.sizeDragPenDown, c.penDown);
        EXPECT_EQ(s.sizeDragPenUp, c.penUp);
    }

    // A pen hovering without contact never releases; a walk of everything keeps nothing.
    CompPaintSession s;
    s.sizeDragStartTime = 100;
    // A sample without contact counts as a release only after contact within the drag. Both
    // samples are walked by time 200, so nothing is left to keep.
    EXPECT_FALSE(retainSamplesAfterPenUp(s, penSamples({{110, false}, {120, false}}), 200));
    EXPECT_FALSE(s.sizeDragPenUp);
    EXPECT_EQ(s.pendingTail.count, 0u);

    // Times wrap: 0xFFFFFFF0 is before 5.
    s.sizeDragStartTime = 0xFFFFFFF0u;
    // Time 3 lies 19 ms after the start once the wrap is counted. A plain comparison would take it
    // for older than the drag and miss the release. Sample 9 is kept, as it follows the release.
    EXPECT_TRUE(
        retainSamplesAfterPenUp(s, penSamples({{0xFFFFFFF8u, true}, {3, false}, {9, true}}), 5));
    EXPECT_EQ(times(s.pendingTail), std::vector<std::uint32_t>{9});
    EXPECT_TRUE(s.sizeDragPenUp);
}

TEST(RetainSamplesAfterPenUpTest, ThePendingTailIsWalkedInPlace) {
    CompPaintSession s;
    s.sizeDragStartTime = 100;
    s.pendingTail = penSamples({{110, true}, {130, false}, {140, true}, {150, true}});
    // The tail is source and target at once here, so the kept samples have to move to the front.
    // Sample 140 stays although it is older than 145, because the walk ends at the release at 130.
    s.drainPendingSamples(145);
    EXPECT_TRUE(s.sizeDragPenUp);
    EXPECT_EQ(times(s.pendingTail), (std::vector<std::uint32_t>{140, 150}));
    // Once the pen was released nothing more is drained.
    s.drainPendingSamples(1000);
    EXPECT_EQ(times(s.pendingTail), (std::vector<std::uint32_t>{140, 150}));
}

// Adds a fake Wintab to the size-drag fixture, so that pen packets queued by a test reach the
// session in the way a tablet's would.
class PenSizeDragTest : public BrushSizeDragTest {
  protected:
    void SetUp() override {
        // The library entry and the fake tablet are in place before the inherited set-up runs, so
        // whatever that set-up starts already finds a tablet.
        system.addSystemLibrary("Wintab32.dll", simhost::FakeWintab::entryPoints());
        input.wintab = &wintab;
        BrushSizeDragTest::SetUp();
    }
    simhost::FakeWintab wintab;
};

TEST_F(PenSizeDragTest, ThePensSamplesOfTheDragAreDrainedAndTheRestKept) {
    const std::uint32_t t0 = clock.messageTimeMs();
    // Touching from the click on, lifted 30 ms into the drag, and touching
    // again for the next stroke.
    for (std::uint32_t k = 0; k < 8; ++k) {
        simhost::PenPacket p;
        p.timeMs = t0 + 10 * k;
        p.serial = k + 1;
        // Packets 0 to 2 touch, 3 and 4 are lifted and 5 to 7 touch again, at 10 ms intervals from
        // t0.
        p.tipDown = k < 3 || k > 4;
        p.pressure = 0.5f;
        events.view(comp).windowToDesktop(40, 50, p.desktopX, p.desktopY);
        input.penPacket(p);
    }
    press(40, 50, PF_Mod_CMD_CTRL_KEY);
    CompPaintSession& s = paintSession();
    EXPECT_TRUE(s.sizeDragPenDown);
    EXPECT_FALSE(s.sizeDragPenUp);
    // The clock counts microseconds, so this is 80 ms, past the last packet at t0 + 70. The next
    // drag event may therefore look at all eight packets.
    clock.advance(80'000);
    drag(60, 50);
    EXPECT_TRUE(s.sizeDragPenUp);
    // The packets from the lift on wait for the next stroke.
    ASSERT_EQ(s.pendingTail.count, 4u);
    // The first lifted packet, at t0 + 30, ends the walk and is used up. The second one at 40 and
    // the touches at 50, 60 and 70 make the four that remain.
    EXPECT_EQ(s.pendingTail.samples[0].time, t0 + 40);
    EXPECT_EQ(s.pendingTail.samples[3].time, t0 + 70);
    release(60, 50);
    // The release event drains nothing more once the pen's own release was seen, so the start of
    // the next stroke is not lost.
    EXPECT_EQ(s.pendingTail.count, 4u);
    EXPECT_TRUE(strokes().empty());
}

}  // namespace
}  // namespace brenvallis::paint_testing
