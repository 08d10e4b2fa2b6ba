// Pen strokes through EffectMain with the fake tablet driver in the
// simulated system: the pen drives the stroke with its pressure, a pen that
// has not pressed yet holds the stroke back (and what was written is taken
// out again), and a tablet that cannot give pressure leaves the pointer
// painting at full pressure.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../panel/panel_host.h"
#include "paint/comp_paint_session.h"
#include "paint_test_support.h"
#include "simhost/tools/gesture.h"
#include "test_allocator.h"

namespace brenvallis::paint_testing {
namespace {

class PenPaintingTest : public PaintTest {
  protected:
    void SetUp() override {
        system.addSystemLibrary("Wintab32.dll", simhost::FakeWintab::entryPoints());
        input.wintab = &wintab;
        PaintTest::SetUp();
    }

    // A pen packet at window point (x, y), stamped now.
    void pen(double x, double y, float pressure, bool tip = true) {
        simhost::PenPacket p;
        p.pressure = pressure;
        p.tipDown = tip;
        pen(x, y, p);
    }
    // The packet as given, placed at window point (x, y), stamped now
    // unless it has a time, with the next serial.
    void pen(double x, double y, simhost::PenPacket p) {
        events.view(comp).windowToDesktop(x, y, p.desktopX, p.desktopY);
        p.serial = serial_++;
        if (p.timeMs == 0) {
            p.timeMs = clock.messageTimeMs();
        }
        input.setMessageTime(clock.messageTimeMs());
        input.penPacket(p);
    }
    // The driver drops packets: the next serial is `count` further on.
    void losePackets(std::uint32_t count) { serial_ += count; }

    simhost::FakeWintab wintab;

  private:
    std::uint32_t serial_ = 500;
};

TEST_F(PenPaintingTest, ThePenGestureIsPaintedWithThePensPositionsAndPressures) {
    simhost::Gesture g;
    std::string error;
    ASSERT_TRUE(simhost::readGestureFile(
        std::string(BV_SOURCE_DIR) + "/tests/gestures/pen_pressure.gesture", g, error))
        << error;
    live.setLatency(20'000);
    simhost::GesturePlayer player(events, comp, input, &live);
    player.setEventInterval(16'000);
    player.play(g);

    // The tip packets from the press on, in order.
    std::vector<const simhost::GestureInput*> tip;
    bool down = false;
    for (const simhost::GestureInput& in : g.inputs) {
        down = down || in.kind == simhost::GestureInput::Kind::Down;
        if (down && in.kind == simhost::GestureInput::Kind::Pen &&
            in.pen == simhost::GestureInput::PenState::Tip) {
            tip.push_back(&in);
        }
    }
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].points.size(), tip.size());
    float highest = 0.0f;
    for (std::size_t k = 0; k < tip.size(); ++k) {
        const Point& p = s[0].points[k];
        EXPECT_NEAR(p.x, tip[k]->x, 0.051) << k;
        EXPECT_NEAR(p.y, tip[k]->y, 0.051) << k;
        EXPECT_NEAR(p.pressure, tip[k]->pressure, 0.5 / 1023) << k;
        highest = std::max(highest, p.pressure);
    }
    EXPECT_GT(highest, 0.99f);
    EXPECT_LT(s[0].points[tip.size() - 1].pressure, 0.05f);
    EXPECT_EQ(selected(), 1);
}

TEST_F(PenPaintingTest, APenWithoutPressureWithdrawsTheStrokeUntilItPresses) {
    // Pen-down before the tablet has said anything: the pointer paints.
    const EventOutcome down = press(20, 20);
    ASSERT_FALSE(down.changed.empty());
    const Bytes empty = simhost::writeMaskBytes({});
    ASSERT_NE(mask(), empty);

    // The pen comes near: it could press, so the stroke waits and what was
    // written is taken out again.
    wait(10'000);
    pen(22, 20, 0.0f, false);
    const EventOutcome waiting = drag(22, 20);
    EXPECT_EQ(waiting.changed, std::vector<PF_ParamIndex>{ae::kParamMaskStrokes});
    EXPECT_EQ(mask(), empty);
    EXPECT_NE(waiting.eventOut & PF_EO_ALWAYS_UPDATE, 0);
    EXPECT_NE(waiting.eventOut & PF_EO_UPDATE_NOW, 0);
    EXPECT_TRUE(waiting.sendDrag);
    // The stroke is still being painted: the Stroke Stack keeps its edits
    // locked, the Invert button included.
    const auto panel = events.openEffectControls(ae::kParamEraseRestore, PF_Rect{0, 0, 488, 544});
    const EventOutcome invert =
        events.press(panel, testing::PanelHost::buttonPoint(StackButtonId::Invert));
    EXPECT_TRUE(invert.changed.empty());
    EXPECT_EQ(events.infoTexts().back().title, "Brenvallis: painting");
    EXPECT_EQ(mask(), empty);
    wait(40'000);
    pen(23, 20, 0.0f, false);
    EXPECT_TRUE(drag(23, 20).changed.empty());
    EXPECT_EQ(mask(), empty);

    // It presses: its first pressure goes to the points made before, and
    // the whole stroke is written again.
    wait(40'000);
    pen(24, 21, 0.4f);
    const EventOutcome pressed = drag(24, 21);
    EXPECT_FALSE(pressed.changed.empty());
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].points.size(), 2u);
    EXPECT_EQ(s[0].points[0].x, 20.0f);
    const float expected = static_cast<float>(std::lround(0.4 * 1023) / 1023.0);
    EXPECT_NEAR(s[0].points[0].pressure, expected, 1e-6);
    EXPECT_NEAR(s[0].points[1].pressure, expected, 1e-6);
    release(24, 21);
    EXPECT_EQ(selected(), 1);
}

// The pressure the tablet's packets carry, as the stroke stores it.
float packetPressure(double pressure) {
    return static_cast<float>(std::lround(pressure * 1023) / 1023.0);
}

// A pen whose mapped positions lie far from the pointer's (more than 8
// pixels) places no samples of its own, but its pressure is the pointer's:
// the stroke does not wait for it and is kept at pen-up.
TEST_F(PenPaintingTest, APenWhosePositionsDisagreeWithThePointerGivesItsPressure) {
    press(20, 20);
    for (int k = 1; k <= 3; ++k) {
        wait(30'000);
        pen(20 + 5 * k, 60, 0.5f);
        drag(20 + 5 * k, 20);
    }
    wait(30'000);
    release(35, 20);
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_GE(s[0].points.size(), 4u);
    EXPECT_EQ(s[0].points.back().x, 35.0f);
    for (const Point& p : s[0].points) {
        EXPECT_EQ(p.y, 20.0f);  // the pointer's path, not the pen's
        EXPECT_NEAR(p.pressure, packetPressure(0.5), 1e-6);
    }
    EXPECT_EQ(selected(), 1);
}

// A pen that is already pressing when it first answers: its pressure goes
// to the pointer's points written before, in the handle too.
TEST_F(PenPaintingTest, APenArrivingPressingGivesTheWrittenPointsItsPressure) {
    ASSERT_FALSE(press(20, 20).changed.empty());
    ASSERT_EQ(strokes().at(0).points[0].pressure, 1.0f);
    wait(40'000);
    pen(22, 20, 0.4f);
    ASSERT_FALSE(drag(22, 20).changed.empty());
    std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].points.size(), 2u);
    EXPECT_NEAR(s[0].points[0].pressure, packetPressure(0.4), 1e-6);
    EXPECT_NEAR(s[0].points[1].pressure, packetPressure(0.4), 1e-6);
    wait(40'000);
    release(22, 20);
    s = strokes();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].points[0].pressure, packetPressure(0.4), 1e-6);
}

// A pen pressing harder in one place: each new pressure is a new point.
TEST_F(PenPaintingTest, APenPressingHarderWithoutMovingAddsItsPressures) {
    press(20, 20);
    for (const float pressure : {0.2f, 0.5f, 0.8f}) {
        wait(40'000);
        pen(20, 20, pressure);
        drag(20, 20);
    }
    wait(40'000);
    release(20, 20);
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 1u);
    std::vector<float> pressures;
    for (const Point& p : s[0].points) {
        EXPECT_EQ(p.x, 20.0f);
        pressures.push_back(p.pressure);
    }
    EXPECT_EQ(pressures,
              (std::vector<float>{packetPressure(0.2), packetPressure(0.5), packetPressure(0.8)}));
}

// A stroke that ends because the pointer left the layer's mapping, or
// because Editing was switched off, lets the tablet go: its context closes.
TEST_F(PenPaintingTest, AStrokeEndedByTheMappingOrEditingClosesTheTablet) {
    for (const bool editingOff : {false, true}) {
        SCOPED_TRACE(editingOff ? "Editing off" : "mapping left");
        press(20, 20);
        wait(30'000);
        pen(22, 20, 0.5f);
        drag(22, 20);
        ASSERT_TRUE(wintab.isOpen());
        const int closes = wintab.closeCalls;
        if (editingOff) {
            params[ae::kParamEnablePainting].u.bd.value = 0;
        } else {
            events.view(comp).setTransformExists(false);
        }
        wait(30'000);
        pen(24, 20, 0.5f);
        const EventOutcome d = drag(24, 20);
        EXPECT_FALSE(d.sendDrag);
        EXPECT_FALSE(wintab.isOpen());
        EXPECT_EQ(wintab.closeCalls, closes + 1);
        params[ae::kParamEnablePainting].u.bd.value = 1;
        events.view(comp).setTransformExists(true);
        wait(30'000);
    }
}

TEST_F(PenPaintingTest, AStrokeReleasedBeforeThePenPressesLeavesNothing) {
    wait(10'000);
    pen(20, 20, 0.0f, false);
    const EventOutcome down = press(20, 20);
    EXPECT_TRUE(down.changed.empty());
    wait(20'000);
    pen(21, 20, 0.0f, false);
    const EventOutcome up = release(21, 20);
    EXPECT_TRUE(up.changed.empty());
    EXPECT_NE(up.outFlags & PF_OutFlag_REFRESH_UI, 0);
    EXPECT_EQ(mask(), simhost::writeMaskBytes({}));
    EXPECT_EQ(selected(), 0);
}

TEST_F(PenPaintingTest, PenSamplesArePlacedAtFullPressureWhenPressureIsOff) {
    params[ae::kParamBrushPressure].u.bd.value = 0;
    press(20, 20);
    wait(40'000);
    pen(25, 20, 0.3f);
    drag(25, 20);
    release(25, 20);
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 1u);
    for (const Point& p : s[0].points) {
        EXPECT_EQ(p.pressure, 1.0f);
    }
    EXPECT_EQ(s[0].points.back().x, 25.0f);
}

TEST_F(PenPaintingTest, ALiftedPenStopsTheStrokeAtItsLastTipPacket) {
    press(20, 20);
    wait(30'000);
    pen(21, 20, 0.5f);
    pen(22, 20, 0.5f);
    pen(23, 20, 0.0f, false);  // lifted
    pen(40, 20, 0.5f);         // down again: not this stroke's
    drag(41, 20);
    wait(40'000);
    drag(42, 20);
    release(42, 20);
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].points.size(), 3u);  // the pointer's pen-down point, then two pen samples
    EXPECT_NEAR(s[0].points[2].x, 22.0f, 0.051);
}

bool showedOverflow(const std::vector<simhost::InfoText>& texts) {
    for (const simhost::InfoText& t : texts) {
        if (t.title == "Brenvallis: input queue overflow") {
            EXPECT_EQ(t.hint,
                      "Retained all available samples; host pause exceeded the driver queue");
            return true;
        }
    }
    return false;
}

// Which queued pen packets a stroke takes: by time against pen-down and the
// last packet taken, while the same cursor stays in contact, and all of
// those that arrived when the driver dropped some.
TEST_F(PenPaintingTest, PacketsAreTakenByTimeContactAndCursor) {
    struct Packet {
        std::int32_t dtMs;  // from the pen-down's message time
        double x;
        bool tip = true;
        std::uint32_t cursor = simhost::kFakePenCursor;
        std::uint32_t lostBefore = 0;
    };
    struct Row {
        const char* what;
        std::vector<Packet> packets;
        std::vector<float> xs;  // the stroke's points, the pointer's pen-down point first
        bool overflow;
    };
    const Row rows[] = {
        {"a packet at the last taken time is taken, one earlier or before pen-down is not",
         {{-1, 21}, {10, 22}, {10, 23}, {9, 24}, {12, 25}},
         {20, 22, 23, 25},
         false},
        {"a lift stops the stroke, and the packets after it are not taken later",
         {{10, 22}, {11, 23, false}, {12, 24}},
         {20, 22},
         false},
        {"the eraser end stops the stroke at the last tip packet",
         {{10, 22}, {11, 23, true, simhost::kFakeEraserCursor}, {12, 24}},
         {20, 22},
         false},
        {"dropped packets: the notice, and every packet that came",
         {{10, 22}, {11, 23, true, simhost::kFakePenCursor, 3}, {12, 24}},
         {20, 22, 23, 24},
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        events.clearInfoTexts();
        const std::uint32_t downMs = clock.messageTimeMs();
        ASSERT_FALSE(press(20, 20).changed.empty());
        wait(30'000);
        for (const Packet& k : r.packets) {
            losePackets(k.lostBefore);
            simhost::PenPacket p;
            p.pressure = 0.5f;
            p.timeMs = downMs + static_cast<std::uint32_t>(k.dtMs);
            p.tipDown = k.tip;
            p.cursor = k.cursor;
            pen(k.x, 20, p);
        }
        drag(26, 20);
        wait(40'000);
        drag(27, 20);
        release(27, 20);
        EXPECT_EQ(showedOverflow(events.infoTexts()), r.overflow);
        const std::vector<Stroke> s = strokes();
        ASSERT_FALSE(s.empty());
        std::vector<float> xs;
        for (const Point& p : s.back().points) {
            xs.push_back(std::round(p.x * 10.0f) / 10.0f);
        }
        EXPECT_EQ(xs, r.xs);
        EXPECT_EQ(wintab.unread(), 0u);
        loadMask(simhost::writeMaskBytes({}));
        wait(1'000'000);
    }
}

// A queue longer than a poll's 1,024 samples is read in at most four
// polls an event; the rest waits in the driver for the next event.
TEST_F(PenPaintingTest, AFullBufferIsPolledAgainUpToFourTimesAnEvent) {
    press(20, 20);
    wait(30'000);
    constexpr int kQueued = 5'000;
    for (int k = 0; k < kQueued; ++k) {
        pen(22.0 + 0.1 * (k % 50), 20.0 + 0.1 * (k / 50), 0.5f);
    }
    drag(27, 30);
    EXPECT_EQ(wintab.unread(), static_cast<std::size_t>(kQueued - 4 * 1'024));
    wait(40'000);
    drag(27, 30);
    EXPECT_EQ(wintab.unread(), 0u);
    release(27, 30);
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 1u);
    // The pointer's pen-down point, then every packet in order.
    ASSERT_EQ(s[0].points.size(), 1u + kQueued);
    EXPECT_NEAR(s[0].points[1].x, 22.0f, 0.051);
    EXPECT_NEAR(s[0].points[kQueued].x, 26.9f, 0.051);
    EXPECT_NEAR(s[0].points[kQueued].y, 29.9f, 0.051);
    EXPECT_FALSE(showedOverflow(events.infoTexts()));
}

// A pen that touches before the host's click arrives: the cursor events
// keep its packets, and the stroke starts with them.
TEST_F(PenPaintingTest, PacketsOfAPenThatTouchedBeforeTheClickStartTheStroke) {
    const std::uint32_t touchMs = clock.messageTimeMs();
    pen(30, 20, 0.0f, false);  // hovering: not kept
    pen(31, 20, 0.3f);
    pen(32, 20, 0.4f);
    at(32, 20);
    events.hover(comp, {32, 20});
    EXPECT_EQ(wintab.unread(), 0u);
    simhost::PenPacket later;
    later.pressure = 0.5f;
    pen(33, 20, later);
    at(33, 20);
    input.setButtons(true, false, false);
    // The click carries the time the button went down.
    ASSERT_FALSE(events.press(comp, {33, 20}, PF_Mod_NONE, touchMs).changed.empty());
    release(33, 20);
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].points.size(), 3u);
    const float xs[] = {31, 32, 33};
    const float pressures[] = {0.3f, 0.4f, 0.5f};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(s[0].points[k].x, xs[k], 0.051) << k;
        EXPECT_NEAR(s[0].points[k].pressure, pressures[k], 0.5 / 1023) << k;
    }
}

// The pen lifts just before the host's last event, and the driver has
// queued hover packets after the lift by then: those packets start no
// stroke, so the cursor events while the pen hovers go on reading the
// tablet, and the next stroke begins with its own tip packets.
TEST_F(PenPaintingTest, HoverPacketsAfterALiftDoNotStopTheTabletBeingRead) {
    press(20, 20);
    wait(20'000);
    pen(21, 20, 0.5f);
    pen(22, 20, 0.0f, false);  // lifted
    pen(23, 20, 0.0f, false);  // hovering
    release(22, 20);
    ASSERT_EQ(strokes().size(), 1u);
    const auto* paintSession =
        reinterpret_cast<const CompPaintSession*>(events.context(comp).plugin_state[0]);
    ASSERT_EQ(paintSession->pendingTail.count, 1u);  // the hover packet after the lift

    // Hovering between strokes, long enough to queue more packets than an
    // event reads.
    events.clearInfoTexts();
    for (int k = 0; k < 5'000; ++k) {
        if (k % 500 == 0) {
            at(30, 30);
            events.hover(comp, {30, 30});
        }
        wait(5'000);
        pen(30, 30, 0.0f, false);
    }
    at(30, 30);
    events.hover(comp, {30, 30});
    EXPECT_EQ(wintab.unread(), 0u);
    bool hovering = false;
    for (const simhost::InfoText& t : events.infoTexts()) {
        hovering = hovering || t.title == "Brenvallis: Pen hovering";
    }
    EXPECT_TRUE(hovering);

    // The next stroke: the pen's tip packets from the first event on.
    wait(20'000);
    pen(40.4, 30, 0.25f);
    press(40, 30);
    wait(20'000);
    pen(41, 30, 0.5f);
    drag(41, 30);
    release(41, 30);
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 2u);
    ASSERT_EQ(s[1].points.size(), 2u);
    EXPECT_NEAR(s[1].points[0].x, 40.4f, 0.051);
    EXPECT_NEAR(s[1].points[0].pressure, 0.25f, 0.5 / 1023);
    EXPECT_NEAR(s[1].points[1].x, 41.0f, 0.051);
}

// The host closes a viewer in the middle of a pen stroke, perhaps because
// memory ran out: the session's teardown (its preview ended, its tablet
// context closed, its buffers freed) allocates nothing.
TEST_F(PenPaintingTest, ASessionTornDownMidStrokeAllocatesNothing) {
    press(20, 20);
    wait(30'000);
    pen(21, 20, 0.5f);
    pen(22, 20, 0.6f);
    drag(22, 20);
    ASSERT_TRUE(wintab.isOpen());
    ASSERT_TRUE(events.dragging(comp));
    PF_EventExtra extra{};
    extra.contextH = events.contextHandle(comp);
    {
        testing::AllocationCounter allocations;
        destroyCompPaintSession(&extra);
        EXPECT_EQ(allocations.count(), 0u);
    }
    EXPECT_FALSE(wintab.isOpen());
    EXPECT_EQ(events.context(comp).plugin_state[0], 0);
    EXPECT_EQ(events.context(comp).plugin_state[1], 0);
    // What was written stays.
    ASSERT_EQ(strokes().size(), 1u);
}

// No tablet driver at all: the pointer paints at full pressure, and the
// Info panel says why there is no pressure.
class NoTabletPaintingTest : public PaintTest {};

TEST_F(NoTabletPaintingTest, AFailedReaderPaintsWithThePointerAtFullPressure) {
    press(20, 20);
    wait(40'000);
    drag(30, 22);
    release(30, 22);
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].points.size(), 2u);
    for (const Point& p : s[0].points) {
        EXPECT_EQ(p.pressure, 1.0f);
    }
    ASSERT_FALSE(events.infoTexts().empty());
    EXPECT_EQ(events.infoTexts().back().title, "Brenvallis: Wintab driver unavailable");
    EXPECT_EQ(events.infoTexts().back().hint,
              "No pen pressure available; mouse uses the selected brush settings.");
}

}  // namespace
}  // namespace brenvallis::paint_testing
