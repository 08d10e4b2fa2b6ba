// The rules of merging pen and pointer samples into a stroke, as tables:
// which pen sample is placed, lifts or stops the stroke, where a tablet
// pass's samples come from and whether another follows, which movement
// history entries are added, and when the stroke waits for the pen.
#include <gtest/gtest.h>

#include <cstdint>

#include "paint/stroke_sample_merging.h"

namespace brenvallis {
namespace {

using Action = PenSampleAction;

// A pen sample at `time` of cursor 1 with its tip down (tip button known).
TabletSample tip(std::uint32_t time, std::uint32_t cursor = 1) {
    TabletSample s;
    s.time = time;
    s.cursor = cursor;
    s.pressure.hasTipMask = true;
    s.pressure.tipDown = true;
    s.pressure.active = true;
    s.pressure.pressure = 0.5f;
    return s;
}
TabletSample hoverSample(std::uint32_t time) {
    TabletSample s = tip(time);
    s.pressure.tipDown = false;
    s.pressure.active = false;
    s.pressure.pressure = 0.0f;
    return s;
}
// A cursor without a known tip button: in contact by its pressure alone.
TabletSample untipped(std::uint32_t time, bool active, float pressure) {
    TabletSample s = tip(time);
    s.pressure.hasTipMask = false;
    s.pressure.tipDown = false;
    s.pressure.active = active;
    s.pressure.pressure = pressure;
    return s;
}

PenTrack fresh(std::uint32_t start = 100) {
    return PenTrack{.strokeStartTime = start};
}
PenTrack placed(std::uint32_t last, std::uint32_t cursor = 1) {
    return PenTrack{
        .strokeStartTime = 100, .lastTime = last, .lastCursor = cursor, .timeValid = true};
}

TEST(StrokeSampleRules, WhatAPenSampleDoes) {
    PenTrack stopped = placed(200);
    stopped.stopped = true;
    TabletSample pressedWithTip = tip(210);
    pressedWithTip.pressure.tipDown = false;  // a known tip button that is up
    struct Case {
        const char* name;
        PenTrack track;
        TabletSample sample;
        Action action;
    };
    const Case cases[] = {
        {"first tip sample", fresh(), tip(100), Action::Place},
        {"before the stroke", fresh(), tip(99), Action::Skip},
        {"after a wrapped start", fresh(0xFFFFFFF0u), tip(5), Action::Place},
        {"before a wrapped start", fresh(5), tip(0xFFFFFFF0u), Action::Skip},
        {"at the last placed time", placed(200), tip(200), Action::Place},
        {"older than the last placed", placed(200), tip(199), Action::Skip},
        {"older, none placed yet", fresh(), tip(150), Action::Place},
        {"hover before any placed", fresh(), hoverSample(150), Action::Skip},
        {"hover after a placed one", placed(200), hoverSample(210), Action::Lift},
        {"a known tip button up", placed(200), pressedWithTip, Action::Lift},
        {"untipped and pressing", placed(200), untipped(210, true, 0.2f), Action::Place},
        {"untipped at pressure 0", placed(200), untipped(210, true, 0.0f), Action::Lift},
        {"untipped and not active", placed(200), untipped(210, false, 0.7f), Action::Lift},
        {"another cursor", placed(200), tip(210, 2), Action::CursorChanged},
        {"another cursor, none placed", fresh(), tip(210, 2), Action::Place},
        {"stopped", stopped, tip(210), Action::Skip},
        {"stopped, a hover", stopped, hoverSample(210), Action::Skip},
        {"an old hover is not a lift", placed(200), hoverSample(190), Action::Skip},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(penSampleAction(c.track, c.sample), c.action) << c.name;
    }
}

TEST(StrokeSampleRules, WhereAPassReadsFromAndWhetherAnotherFollows) {
    struct SourceCase {
        std::uint64_t kept;
        int pass;
        bool continuation, startPoll;
        PenPassSource source;
    };
    const SourceCase sources[] = {
        {3, 0, false, true, PenPassSource::KeptTail},
        {1, 2, true, false, PenPassSource::KeptTail},
        {0, 0, false, true, PenPassSource::StartPoll},
        {0, 1, false, true, PenPassSource::FreshPoll},  // the pen-down poll serves once
        {0, 0, true, true, PenPassSource::FreshPoll},
        {0, 0, false, false, PenPassSource::FreshPoll},
    };
    for (const SourceCase& c : sources) {
        EXPECT_EQ(penPassSource(c.kept, c.pass, c.continuation, c.startPoll), c.source)
            << c.kept << " " << c.pass << " " << c.continuation << " " << c.startPoll;
    }
    struct AgainCase {
        int pass;
        bool stopped, full, usedTail;
        bool again;
    };
    const AgainCase agains[] = {
        {0, false, true, false, true},   {0, false, false, true, true},
        {0, false, false, false, false}, {0, true, true, true, false},
        {2, false, true, false, true},   {3, false, true, true, false},  // four passes at most
    };
    for (const AgainCase& c : agains) {
        EXPECT_EQ(penPassAgain(c.pass, c.stopped, c.full, c.usedTail), c.again)
            << c.pass << " " << c.stopped << " " << c.full << " " << c.usedTail;
    }
}

TEST(StrokeSampleRules, WhichHistoryEntriesThePointerAdds) {
    using H = HistoryPointAction;
    // The stroke began at 100, the previous event was at 150 and this one is
    // at 180, on the desktop at (500.005, 299.995).
    struct Case {
        const char* name;
        std::int32_t x, y;
        std::uint32_t time;
        H action;
    };
    const Case cases[] = {
        {"between the events", 480, 290, 160, H::Append},
        {"at the previous event", 480, 290, 150, H::Skip},
        {"just after it", 480, 290, 151, H::Append},
        {"after this event", 480, 290, 181, H::Skip},
        {"before the stroke", 480, 290, 99, H::Skip},
        {"this event's time and place", 500, 300, 180, H::AppendEventPoint},
        {"this event's time, another place", 501, 300, 180, H::Append},
        {"this event's place, earlier", 500, 300, 170, H::Append},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(historyPointAction(c.x, c.y, c.time, 100, 150, 180, 500.005, 299.995), c.action)
            << c.name;
    }
    // The same place is within 0.01 desktop pixels.
    EXPECT_EQ(historyPointAction(500, 300, 180, 100, 150, 180, 500.02, 300.0), H::Append);
    EXPECT_EQ(historyPointAction(500, 300, 180, 100, 150, 180, 500.0, 299.98), H::Append);
    // Times wrap: an event just past the wrap still follows one just before it.
    EXPECT_EQ(historyPointAction(480, 290, 2, 0xFFFFFF00u, 0xFFFFFFF0u, 10, 0, 0), H::Append);
    EXPECT_EQ(historyPointAction(480, 290, 0xFFFFFFE0u, 0xFFFFFF00u, 0xFFFFFFF0u, 10, 0, 0),
              H::Skip);
}

TEST(StrokeSampleRules, WhenTheStrokeWaitsAndWhatThePointerAdds) {
    struct Case {
        bool enabled, seen, tablet, tabletDrives;
        PointerSampleVerdict verdict;
    };
    const Case cases[] = {
        // A pen is there and has given no pressure yet: wait.
        {true, false, true, false, {true, false, 1.0f}},
        {true, false, true, true, {true, false, 1.0f}},
        // No pen: the pointer at full pressure.
        {true, false, false, false, {false, true, 1.0f}},
        // A pressure seen: the pointer at the stroke's pressure, unless the
        // pen drives the stroke.
        {true, true, true, false, {false, true, 0.25f}},
        {true, true, true, true, {false, false, 0.25f}},
        // Pressure off: never waits, full pressure.
        {false, false, true, false, {false, true, 1.0f}},
        {false, false, true, true, {false, false, 1.0f}},
    };
    for (const Case& c : cases) {
        const PointerSampleVerdict v =
            pointerSampleVerdict(c.enabled, c.seen, c.tablet, c.tabletDrives, 0.25f);
        const auto name = ::testing::Message() << c.enabled << c.seen << c.tablet << c.tabletDrives;
        EXPECT_EQ(v.wait, c.verdict.wait) << name;
        EXPECT_EQ(v.addPointer, c.verdict.addPointer) << name;
        if (v.addPointer) {
            EXPECT_EQ(v.pressure, c.verdict.pressure) << name;
        }
    }
}

}  // namespace
}  // namespace brenvallis
