/*
 * Fakes the machine, the host and the clock around the plug-in, and gives tests a fixture that
 * steers them together. A pointer helper first sets the pointer, the message time and the buttons,
 * then sends the event; a parameter change it causes is reported to the live renderer through a
 * hook. Renders then come due on the fake clock, and wait() delivers them. Masks go in and out as
 * bytes through the parameter's handle. Clock and system are replaced for the fixture's lifetime
 * and put back afterwards, so the order of the members matters.
 */
#pragma once

// Painting tests drive the plug-in through EffectMain with the simulated
// host: a Composition viewer's events, the host's renders after each change,
// the machine's buttons and pointer path, all on one fake clock that the
// plug-in's steady clock reads too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/mask_format.h"
#include "core/steady_clock.h"
#include "entry/effect_main.h"
#include "host/params.h"
#include "platform/simulated_system.h"
#include "platform/system.h"
#include "sdk/ae_sdk.h"
#include "simhost/fakes/fake_wintab.h"
#include "simhost/host/arbitrary_host.h"
#include "simhost/host/event_host.h"
#include "simhost/host/live_render.h"
#include "simhost/host/mask_bytes.h"
#include "simhost/host/param_set.h"
#include "simhost/host/plugin_session.h"
#include "simhost/host/sim_clock.h"
#include "simhost/tools/gesture_player.h"

namespace brenvallis::paint_testing {

using Bytes = std::vector<std::uint8_t>;
using simhost::EventOutcome;
using simhost::MaskPoint;
using simhost::MaskStrokeRecord;

// The simulated machine behind the plug-in's input queries: buttons, the
// message time, and the pointer's path as the system records it (newest
// first, ending where the pointer is).
class SimulatedInput final : public simhost::SystemInput {
  public:
    explicit SimulatedInput(platform::SimulatedSystem& system) : system_(system) {}

    void setButtons(bool left, bool middle, bool right) override {
        setKey(platform::kVirtualKeyLeftButton, left);
        setKey(platform::kVirtualKeyMiddleButton, middle);
        setKey(platform::kVirtualKeyRightButton, right);
    }
    // The tick clock runs with the message clock.
    void setMessageTime(std::uint32_t ms) override {
        system_.messageTimeValue = ms;
        system_.tick = ms;
    }
    void pointerAt(std::int32_t x, std::int32_t y, std::uint32_t timeMs) override {
        system_.cursorX = x;
        system_.cursorY = y;
        platform::MouseMovePoint p;
        // The trail holds only the low 16 bits of a coordinate, while the cursor keeps the signed
        // value: x = -5 on a screen left of the main one is stored as 65531.
        p.x = x & 0xFFFF;
        p.y = y & 0xFFFF;
        p.time = timeMs;
        trail_.push_back(p);
        // Rebuilt from the whole trail at every move, last point first and 64 at most, so after 70
        // moves the oldest six are no longer visible to the plug-in.
        system_.movePoints.assign(trail_.rbegin(),
                                  trail_.rbegin() + std::min<std::ptrdiff_t>(64, trail_.size()));
    }
    // Into the tablet driver's queue, at the fake's 10 units a desktop pixel.
    void penPacket(const simhost::PenPacket& packet) override {
        // Without a tablet attached, pen packets are dropped, so a pen gesture can be played on a
        // machine that has only a mouse.
        if (wintab == nullptr) {
            return;
        }
        TabletPacket p;
        p.status = packet.inProximity ? 0u : 1u;
        p.time = packet.timeMs;
        p.serial = packet.serial;
        p.cursor = packet.cursor;
        p.buttons = packet.tipDown ? 1u : 0u;
        // Rounding happens after scaling, so a tenth of a pixel survives: 12.34 becomes 123.
        // Pressure from 0 to 1 likewise becomes 0 to 1023, with 0.5 giving 512.
        p.x = static_cast<std::int32_t>(std::lround(packet.desktopX * 10.0));
        p.y = static_cast<std::int32_t>(std::lround(packet.desktopY * 10.0));
        p.pressure = static_cast<std::uint32_t>(std::lround(packet.pressure * 1023.0));
        wintab->queue.push_back(p);
    }

    // Not owned; a test that sets it must keep the fake alive for as long as packets are sent.
    simhost::FakeWintab* wintab = nullptr;

  private:
    void setKey(int key, bool down) {
        if (down) {
            system_.pressKey(key);
        } else {
            system_.releaseKey(key);
        }
    }

    platform::SimulatedSystem& system_;
    std::vector<platform::MouseMovePoint> trail_;
};

// Points the plug-in's steady clock at the simulated host's clock.
class PluginClockOnHostClock {
  public:
    // Keeps the source that was in place so the destructor can restore it. Copying is ruled out
    // because a second destructor would restore it again, possibly over a newer one.
    PluginClockOnHostClock()
        : previous_(setSteadyClockSource(&simhost::SimClock::activeNowMicros)) {}
    ~PluginClockOnHostClock() { setSteadyClockSource(previous_); }
    PluginClockOnHostClock(const PluginClockOnHostClock&) = delete;
    PluginClockOnHostClock& operator=(const PluginClockOnHostClock&) = delete;

  private:
    SteadyClockSource previous_;
};

class InstalledSystem {
  public:
    explicit InstalledSystem(platform::System& s) : previous_(platform::installSystem(&s)) {}
    ~InstalledSystem() { platform::installSystem(previous_); }
    InstalledSystem(const InstalledSystem&) = delete;
    InstalledSystem& operator=(const InstalledSystem&) = delete;

  private:
    platform::System* previous_;
};

// The brush of the tests' strokes: a 20-pixel Erase brush.
inline MaskStrokeRecord brushRecord(std::uint64_t id, std::vector<MaskPoint> points = {}) {
    MaskStrokeRecord r;
    // Half of the 20 that SetUp() gives the brush size parameter, so these records match strokes
    // painted with it.
    r.size = 10.0f;
    r.id = id;
    r.points = std::move(points);
    return r;
}

inline std::vector<MaskPoint> pointsAt(std::initializer_list<std::pair<float, float>> xy,
                                       float pressure = 1.0f) {
    std::vector<MaskPoint> p;
    for (auto [x, y] : xy) {
        p.push_back(MaskPoint{x, y, pressure});
    }
    return p;
}

class PaintTest : public ::testing::Test {
  protected:
    static constexpr std::int32_t kLayerWidth = 160;
    static constexpr std::int32_t kLayerHeight = 120;

    void SetUp() override {
        // The session has to be running before the parameters are set up through it, and a failed
        // assertion here keeps the test body from running.
        ASSERT_EQ(session.start(), PF_Err_NONE);
        ASSERT_EQ(params.setup(), PF_Err_NONE);
        ASSERT_EQ(params.size(), static_cast<std::size_t>(ae::kParamCount));
        params[ae::kParamBrushSize].u.fs_d.value = 20.0;
        host().in->width = kLayerWidth;
        host().in->height = kLayerHeight;
        events.setParamsChangedHook([this] { live.paramsChanged(); });
        comp = events.openComp();
    }

    void TearDown() override {
        events.closeAll();
        // Closing the contexts must have made the plug-in give up the state it kept in each of
        // them.
        EXPECT_EQ(events.closedWithState(), 0);
        live.drain();
    }

    simhost::SimHost& host() { return session.host(); }

    // Pointer events, with the machine's state set as the system would have it.
    EventOutcome press(int x, int y, PF_Modifiers mods = PF_Mod_NONE) {
        at(x, y);
        // The button changes before the event is sent, so a plug-in that asks the system during
        // the event sees it already down; release() clears it in the same order.
        input.setButtons(true, false, false);
        return events.press(comp, {x, y}, mods);
    }
    EventOutcome drag(int x, int y, PF_Modifiers mods = PF_Mod_NONE) {
        at(x, y);
        return events.drag(comp, {x, y}, mods);
    }
    EventOutcome release(int x, int y, PF_Modifiers mods = PF_Mod_NONE) {
        at(x, y);
        input.setButtons(false, false, false);
        return events.release(comp, {x, y}, mods);
    }
    void at(int x, int y) {
        double dx = 0, dy = 0;
        events.view(comp).windowToDesktop(x, y, dx, dy);
        // The message time and the trail point get the same stamp, so the event can be matched to
        // its place in the pointer's path.
        input.setMessageTime(clock.messageTimeMs());
        input.pointerAt(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy),
                        clock.messageTimeMs());
    }
    // Moves the host clock on and delivers the renders due by then.
    void wait(std::int64_t us) {
        const std::int64_t until = clock.nowMicros() + us;
        // The clock stops at each due time instead of jumping to the end, so every render is
        // delivered at its own moment. One due exactly at the end is included.
        while (live.nextDueUs() <= until) {
            clock.waitUntil(live.nextDueUs());
            live.service();
        }
        clock.waitUntil(until);
        live.service();
    }

    PF_Handle maskHandle() { return params[ae::kParamMaskStrokes].u.arb_d.value; }
    Bytes mask() { return host().heap.bytes(maskHandle()); }
    std::vector<Stroke> strokes() {
        // The copy is named so that the bytes stay alive while they are being read.
        const Bytes b = mask();
        return readMaskBinary(b.data(), b.size());
    }
    // Replaces "Mask Strokes" as a project load does.
    void loadMask(const Bytes& bytes) {
        simhost::ArbitraryHost arb(host(), simhost::kMaskStrokesArbId);
        PF_Handle h = nullptr;
        ASSERT_EQ(arb.unflatten(bytes, h), PF_Err_NONE);
        // The old mask goes only after the new one has been read, so bytes that are refused leave
        // the parameter as it was.
        ASSERT_EQ(arb.dispose(maskHandle()), PF_Err_NONE);
        params[ae::kParamMaskStrokes].u.arb_d.value = h;
    }
    PF_ParamValue selected() { return params[ae::kParamSelectedStroke].u.sd.value; }

    // Members are built in this order and destroyed in reverse: the clock before the hook that
    // reads it, the system before the input and the installation that refer to it, and all of them
    // before the session starts the plug-in.
    simhost::SimClock clock{simhost::SimClock::Kind::Fake, 10'000'000};
    platform::SimulatedSystem system;
    SimulatedInput input{system};
    PluginClockOnHostClock clockHook;
    InstalledSystem installed{system};
    simhost::PluginSession session{&EffectMain, &PluginDataEntryFunction2};
    simhost::ParamSet params{session.host()};
    simhost::EventHost events{session.host(), params, clock};
    simhost::LiveRender live{session.host(), params, clock, &EffectMain, kLayerWidth, kLayerHeight};
    simhost::EventHost::ContextId comp = 0;
};

}  // namespace brenvallis::paint_testing
