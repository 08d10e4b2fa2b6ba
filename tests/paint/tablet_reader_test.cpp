// The Wintab pressure reader against the fake driver on a simulated
// system: opening and its failures, the context it asks for, queue sizes,
// drains, serial gaps, cursors and their pressure ranges, the tablet-to-
// screen mapping and its trust, foreground gating and re-opening.
#include "paint/tablet_pressure_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/simulated_system.h"
#include "simhost/fakes/fake_wintab.h"
#include "test_allocator.h"

namespace brenvallis {
namespace {

using S = PressureStatus;
using simhost::FakeWintab;

// Differs from the touch value in bit 0x80 alone. The state table further down sets that bit on
// this value and expects TouchInput, so the bit decides between pen and touch.
constexpr std::uint64_t kPenMessage = 0xFF515700;
constexpr std::uint64_t kTouchMessage = 0xFF515780;

// Member order matters: `reader` is declared last and so destroyed first, while the system it
// points to and the fake driver still exist for its closing calls. Tests that loop over a table of
// driver setups build their own system, fake and reader instead, so that call counts start at zero
// for each case.
class TabletReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { sys.tick = 50'000; }

    // The fake as the system folder's Wintab32.dll, some entry points left out.
    void installDriver(const std::vector<std::string>& missing = {}) {
        sys.addSystemLibrary("Wintab32.dll", FakeWintab::entryPoints(missing));
    }
    // One buffer serves all polls of the fixture, and each poll starts its contents anew.
    // sample(i) therefore refers to the latest poll, and i has to be below buffer->count.
    PressureResult poll() { return reader.poll(*buffer); }
    const TabletSample& sample(std::uint64_t i) const { return buffer->samples[i]; }
    // Puts the system pointer where the fake's mapping (0.1 pixel per unit)
    // places tablet position (x, y).
    void pointerAtTablet(std::int32_t x, std::int32_t y) {
        // Integer division drops the remainder, so tablet positions should be multiples of 10 to
        // land exactly on a pixel: (5000, 4000) gives (500, 400).
        sys.cursorX = x / 10;
        sys.cursorY = y / 10;
    }
    // Nothing of a session is left.
    void expectAllReleased() {
        // Asks the reader, the system and the driver separately, because a reader that reports
        // itself closed could still have left a library, a window or a context behind. It sees the
        // fixture's objects only, so tests with local ones check theirs by hand.
        EXPECT_FALSE(reader.isOpen());
        EXPECT_EQ(sys.loadedLibraries(), 0);
        EXPECT_EQ(sys.liveHiddenWindows(), 0);
        EXPECT_FALSE(fake.isOpen());
    }

    platform::SimulatedSystem sys;
    FakeWintab fake;
    // Holds the 1024 samples of a full poll, so it lives on the heap and is made once, outside the
    // polls whose allocations are counted.
    std::unique_ptr<TabletSampleBuffer> buffer = std::make_unique<TabletSampleBuffer>();
    TabletPressureReader reader{&sys};
};

// A failed reader's verdict: pressure 1.0, nothing active, nothing held back.
void expectFailedVerdict(const PressureResult& r, S status, const std::string& what) {
    EXPECT_EQ(r.status, status) << what;
    EXPECT_FALSE(r.active) << what;
    EXPECT_FALSE(r.eligible) << what;
    EXPECT_EQ(r.pressure, 1.0f) << what;
}

// Walks the steps of an open in turn: entry points, interface, default context, hidden window,
// opening, and the checks on the opened context. A failure at any of them has to undo the steps
// before it and is then remembered, so a second poll gives the same status without loading the
// library again.
TEST_F(TabletReaderTest, OpenFailuresReportTheirStatusUntilTheReaderIsClosed) {
    struct Case {
        const char* what;
        std::vector<std::string> missing;
        std::function<void(FakeWintab&, platform::SimulatedSystem&)> setup;
        S status;
        int closes;  // contexts the failed open had to close again
    };
    const auto none = [](FakeWintab&, platform::SimulatedSystem&) {};
    const Case cases[] = {
        {"no WTInfoA", {"WTInfoA"}, none, S::DriverNotResponding, 0},
        {"no WTOpenA", {"WTOpenA"}, none, S::DriverNotResponding, 0},
        {"no WTClose", {"WTClose"}, none, S::DriverNotResponding, 0},
        {"no WTPacketsGet", {"WTPacketsGet"}, none, S::DriverNotResponding, 0},
        {"interface answers nothing",
         {},
         [](FakeWintab& f, auto&) {
             // The fake's answers are keyed by category and index. Erasing {0, 0} leaves a driver
             // whose entry points all exist but which answers nothing, and that counts as not
             // responding.
             f.info.erase({0, 0});
         },
         S::DriverNotResponding,
         0},
        {"no default context",
         {},
         [](FakeWintab& f, auto&) {
             f.info.erase({WTI_DEFSYSCTX, 0});
         },
         S::ContextUnavailable,
         0},
        {"default context of 171 bytes",
         {},
         [](FakeWintab& f, auto&) {
             // One byte short of the 172 that LOGCONTEXTA occupies. The size is asked for before
             // the structure is read, and a mismatch ends the open there, before any context
             // exists to be closed.
             f.info[{WTI_DEFSYSCTX, 0}].sizeWithoutBuffer = 171;
         },
         S::ContextUnavailable,
         0},
        {"default context read back at another size",
         {},
         [](FakeWintab& f, auto&) {
             // Here the announced size is right and only the read itself returns another one, so
             // both answers have to be checked.
             f.info[{WTI_DEFSYSCTX, 0}].sizeWithBuffer = 100;
         },
         S::ContextUnavailable,
         0},
        {"default context read back longer than announced",
         {},
         [](FakeWintab& f, auto&) {
             auto& answer = f.info[{WTI_DEFSYSCTX, 0}];
             // resize keeps the bytes already there and fills the added ones with 0xAB. The driver
             // announces 172 bytes and then delivers 300, which must be refused instead of taken
             // as a context.
             answer.bytes.resize(300, 0xAB);
             answer.sizeWithoutBuffer = 172;
         },
         S::ContextUnavailable,
         0},
        {"no hidden window",
         {},
         [](auto&, platform::SimulatedSystem& s) { s.hiddenWindowFails = true; },
         S::ContextUnavailable,
         0},
        {"open refused",
         {},
         [](FakeWintab& f, auto&) { f.refuseOpen = true; },
         S::ContextUnavailable,
         0},
        {"open changes the packet data",
         {},
         [](FakeWintab& f, auto&) { f.openPktData = kTabletPacketData & ~PK_NORMAL_PRESSURE; },
         S::ContextUnavailable,
         1},
        {"open makes a field relative",
         {},
         [](FakeWintab& f, auto&) { f.openPktMode = PK_X; },
         S::ContextUnavailable,
         1},
        {"no queue size accepted",
         {},
         [](FakeWintab& f, auto&) { f.largestAcceptedQueue = 0; },
         S::ContextUnavailable,
         1},
    };
    for (const Case& c : cases) {
        platform::SimulatedSystem s;
        FakeWintab f;
        s.addSystemLibrary("Wintab32.dll", FakeWintab::entryPoints(c.missing));
        c.setup(f, s);
        auto b = std::make_unique<TabletSampleBuffer>();
        {
            TabletPressureReader r(&s);
            s.extraInfo = kPenMessage;  // a pen message does not make a failure wait
            expectFailedVerdict(r.poll(*b), c.status, c.what);
            expectFailedVerdict(r.poll(*b), c.status, c.what);
            EXPECT_EQ(s.libraryLoads, 1) << c.what << ": a failed open is not retried";
            EXPECT_FALSE(r.isOpen()) << c.what;
            EXPECT_EQ(s.loadedLibraries(), 0) << c.what;
            EXPECT_EQ(s.liveHiddenWindows(), 0) << c.what;
            // The last three cases are given a context and reject it afterwards, for its packet
            // data, its packet mode or its queue, so it has to be closed once. The cases before
            // them fail before a context is open, and closing one there would be a stray call.
            EXPECT_EQ(f.closeCalls, c.closes) << c.what;
            EXPECT_EQ(b->count, 0u) << c.what;
            // close() forgets the remembered failure. The poll after it goes through the whole
            // open again and fails the same way, but the library count rises from 1 to 2.
            r.close();
            r.poll(*b);
            EXPECT_EQ(s.libraryLoads, 2) << c.what << ": close lets the next poll try again";
        }
    }
}

// A missing library is DriverUnavailable, unlike a library that loads but lacks an entry point or
// gives no answer, which is DriverNotResponding. Both stay until the reader is closed.
TEST_F(TabletReaderTest, WithoutTheLibraryEveryPollSaysTheDriverIsUnavailable) {
    for (int i = 0; i < 3; ++i) {
        expectFailedVerdict(poll(), S::DriverUnavailable, "poll " + std::to_string(i));
    }
    // Installing the driver later changes nothing until the reader is closed.
    installDriver();
    expectFailedVerdict(poll(), S::DriverUnavailable, "after install");
    reader.close();
    EXPECT_EQ(poll().status, S::WaitingForPen);
}

TEST_F(TabletReaderTest, AllocationFailureOfTheSessionIsItsOwnStatus) {
    installDriver();
    {
        // Allocations fail only while this object lives. The poll after the block could allocate
        // again, yet still reports the failure, since a failed open is remembered.
        testing::FailNothrowAllocation fail;
        expectFailedVerdict(poll(), S::AllocationFailed, "allocation");
    }
    expectFailedVerdict(poll(), S::AllocationFailed, "not retried");
    // The session is allocated before the library is loaded, so neither of the two polls got as
    // far as the driver.
    EXPECT_EQ(sys.libraryLoads, 0);
    reader.close();
    EXPECT_EQ(poll().status, S::WaitingForPen);
}

// The expected context is built from the driver's own default and compared as raw bytes, so a
// field the reader changes without need fails the test just as a missing edit does.
TEST_F(TabletReaderTest, ContextIsTheDefaultWithOurNamePollingAndPacketFormat) {
    installDriver();
    LOGCONTEXTA expected = fake.defaultContext();
    poll();
    ASSERT_TRUE(reader.isOpen());
    ASSERT_EQ(fake.openCalls, 1);

    // The edits, by hand: every other byte stays the driver's.
    std::memset(expected.lcName, 0, sizeof expected.lcName);
    // The name has 19 characters. The field was cleared first because the comparison covers all of
    // it, including the bytes after the name.
    std::memcpy(expected.lcName, "Brenvallis pressure", 19);
    // 0x040D without bits 0x04 and 0x08, the two that ask for messages, leaves 0x0401. The reader
    // polls, so it has no use for them.
    expected.lcOptions = 0x0401;  // 0x040D: system cursor kept, no messages
    // Adds up to status, time, serial, cursor, buttons, x, y and normal pressure: 0x2 + 0x4 + 0x10
    // + 0x20 + 0x40 + 0x80 + 0x100 + 0x400. The driver lays packets out by this mask, so it must
    // match TabletPacket field for field.
    expected.lcPktData = 0x5F6;
    // No bit set means that all fields are absolute. A relative x or y could not be mapped to the
    // screen on its own.
    expected.lcPktMode = 0;
    // x, y and normal pressure (0x80 + 0x100 + 0x400): a change in one of these makes the driver
    // send a move packet, so a pen pressing harder in place is still reported.
    expected.lcMoveMask = 0x580;
    // Tablet y grows upwards and screen y downwards, so the output height is made negative to have
    // the driver deliver y in screen direction.
    expected.lcOutExtY = -8000;
    EXPECT_EQ(std::memcmp(&fake.requested, &expected, sizeof expected), 0);

    // On a hidden tool window owned by the foreground window.
    const auto* hidden = sys.findWindow(fake.openWindow);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->title, "Brenvallis pressure");
    EXPECT_EQ(hidden->owner, sys.foreground);
    EXPECT_TRUE(hidden->alive);

    // An output extent already negative stays as it is.
    reader.close();
    // The default context is read when a session opens, hence the close before the new default is
    // set. Flipping the sign blindly would turn this -8000 back into 8000 and mirror the strokes.
    LOGCONTEXTA flipped = fake.defaultContext();
    flipped.lcOutExtY = -8000;
    fake.setDefaultContext(flipped);
    poll();
    EXPECT_EQ(fake.requested.lcOutExtY, -8000);
}

// Sizes are tried from 4096 downwards until the driver accepts one. A driver that takes at most
// 128 sees 4096, 2048, 1024 and 512 refused before 128 succeeds. A queue that already holds 4096
// or more is left alone, so the reader never shrinks one.
TEST_F(TabletReaderTest, QueueIsEnlargedToTheLargestSizeTheDriverAccepts) {
    struct Case {
        const char* what;
        int length;
        int largest;
        std::vector<std::string> missing;
        // The size the poll reports. It is what the driver has when no size can be set, the
        // accepted request when the length cannot be read, and 0 when neither call exists and the
        // size is unknown.
        std::uint32_t queueSize;
        std::vector<int> requests;
    };
    const Case cases[] = {
        {"accepts any", 8, 1 << 20, {}, 4096, {4096}},
        {"accepts 128", 8, 128, {}, 128, {4096, 2048, 1024, 512, 128}},
        {"accepts 1", 8, 1, {}, 1, {4096, 2048, 1024, 512, 128, 32, 1}},
        {"already long", 5000, 1 << 20, {}, 5000, {}},
        {"exactly 4096", 4096, 1 << 20, {}, 4096, {}},
        {"negative length", -3, 1 << 20, {}, 4096, {4096}},
        {"no size setter", 8, 1 << 20, {"WTQueueSizeSet"}, 8, {}},
        {"no size getter", 8, 1 << 20, {"WTQueueSizeGet"}, 4096, {4096}},
        {"neither", 8, 1 << 20, {"WTQueueSizeGet", "WTQueueSizeSet"}, 0, {}},
    };
    for (const Case& c : cases) {
        platform::SimulatedSystem s;
        FakeWintab f;
        s.addSystemLibrary("Wintab32.dll", FakeWintab::entryPoints(c.missing));
        f.queueLength = c.length;
        f.largestAcceptedQueue = c.largest;
        auto b = std::make_unique<TabletSampleBuffer>();
        TabletPressureReader r(&s);
        EXPECT_EQ(r.poll(*b).status, S::WaitingForPen) << c.what;
        EXPECT_EQ(b->queueSize, c.queueSize) << c.what;
        EXPECT_EQ(f.queueSizeRequests, c.requests) << c.what;
    }
}

// A poll reads chunks of 128 until one comes back short or 1024 samples are stored. 300 packets
// take three reads (128, 128, 44). 128 packets take two, as a full chunk does not tell that the
// queue is empty. 1024 take eight, because the full buffer ends the poll without another read.
TEST_F(TabletReaderTest, DrainsInChunksOf128UpTo1024SamplesAPoll) {
    installDriver();
    struct Case {
        int queued;
        std::vector<std::uint64_t> counts;  // per poll
        std::vector<std::size_t> calls;     // driver reads per poll
    };
    const Case cases[] = {
        {300, {300, 0}, {3, 1}},
        {1500, {1024, 476, 0}, {8, 4, 1}},
        {1024, {1024, 0}, {8, 1}},
        {128, {128, 0}, {2, 1}},
    };
    for (const Case& c : cases) {
        fake.queuePenPackets(c.queued, 100, 100, 500, sys.tick);
        // The fake keeps packets it has handed out and numbers them from 1, so the packet with
        // serial n is found at index n - 1. The serials run on through all cases, which share one
        // session.
        std::uint32_t serial = fake.queue[fake.nextUnread].serial;
        for (std::size_t p = 0; p < c.counts.size(); ++p) {
            const std::size_t before = fake.packetsGetCalls;
            poll();
            EXPECT_EQ(buffer->count, c.counts[p]) << c.queued << " poll " << p;
            // A full buffer is reported by the count alone. With exactly 1024 packets queued the
            // flag is set although nothing is left, and the next poll comes back empty.
            EXPECT_EQ(buffer->bufferFull, c.counts[p] == 1024) << c.queued << " poll " << p;
            EXPECT_FALSE(buffer->lostPackets) << c.queued << " poll " << p;
            EXPECT_EQ(fake.packetsGetCalls - before, c.calls[p]) << c.queued << " poll " << p;
            for (std::size_t i = before; i < fake.packetsGetCalls; ++i) {
                EXPECT_EQ(fake.packetsGetRequests[i], 128) << c.queued << " poll " << p;
            }
            // Oldest first, nothing skipped or repeated.
            for (std::uint64_t i = 0; i < buffer->count; ++i) {
                ASSERT_EQ(sample(i).time, fake.queue[serial - 1].time) << c.queued;
                ++serial;
            }
        }
    }
}

// A packet is expected to carry the previous serial plus one in 32-bit arithmetic, so 0 after
// 0xFFFFFFFF is no gap, while 10 after 8 and 5 after 5 are. The last serial is kept between polls,
// and the very first packet has nothing to be compared with.
TEST_F(TabletReaderTest, LostPacketsFromTheQueueErrorBitOrASerialGapAcrossPolls) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint32_t>> polls;  // serials per poll
        std::vector<bool> lost;
        // The default is a serial that no case uses, so no packet carries the error bit unless a
        // case names one.
        std::uint32_t queueErrorSerial = 0xDEAD;  // the packet with the driver's error bit
    };
    const Case cases[] = {
        {"7, 8, 10", {{7, 8, 10}}, {true}},
        {"7, 8, 9", {{7, 8, 9}}, {false}},
        {"a gap between polls", {{7, 8}, {10}}, {false, true}},
        {"no gap between polls", {{7, 8}, {9}}, {false, false}},
        {"serials wrap", {{0xFFFFFFFE, 0xFFFFFFFF}, {0, 1}}, {false, false}},
        {"a repeated serial", {{5, 5}}, {true}},
        {"the driver's queue error", {{3, 4, 5}}, {true}, 4},
    };
    for (const Case& c : cases) {
        platform::SimulatedSystem s;
        FakeWintab f;
        s.addSystemLibrary("Wintab32.dll", FakeWintab::entryPoints());
        auto b = std::make_unique<TabletSampleBuffer>();
        TabletPressureReader r(&s);
        // Opens the session on an empty queue, so the polls that follow are the ones the table
        // lists.
        r.poll(*b);
        for (std::size_t p = 0; p < c.polls.size(); ++p) {
            for (std::uint32_t serial : c.polls[p]) {
                TabletPacket packet = f.penPacket(10, 10, 300, 1000);
                packet.serial = serial;
                packet.status = serial == c.queueErrorSerial ? std::uint32_t{TPS_QUEUE_ERR} : 0u;
                f.queue.push_back(packet);
            }
            r.poll(*b);
            // Loss is only flagged: the packets that did arrive are all delivered, including the
            // one with the error bit.
            EXPECT_EQ(b->count, c.polls[p].size()) << c.what;
            EXPECT_EQ(b->lostPackets, c.lost[p]) << c.what << " poll " << p;
        }
    }
}

// Packets are read by the layout agreed at the open. A count outside 0 to 128 or a context whose
// packet data or mode has changed since means the bytes can no longer be read as TabletPacket, so
// the poll gives up its samples. The session itself survives.
TEST_F(TabletReaderTest, BadPacketCountsAndAChangedPacketFormatDropThePoll) {
    installDriver();
    poll();
    const struct {
        const char* what;
        std::function<void(FakeWintab&)> setup;
    } cases[] = {
        {"count below zero", [](FakeWintab& f) { f.packetsGetResult = -1; }},
        {"count above the chunk", [](FakeWintab& f) { f.packetsGetResult = 129; }},
        {"packet data changed", [](FakeWintab& f) { f.openContext.lcPktData = 0x5FE; }},
        {"packet mode changed", [](FakeWintab& f) { f.openContext.lcPktMode = PK_Y; }},
    };
    for (const auto& c : cases) {
        const LOGCONTEXTA saved = fake.openContext;
        fake.queuePenPackets(5, 10, 10, 400, sys.tick);
        c.setup(fake);
        // With a pen message a poll that is merely waiting would be eligible. A packet error is
        // not, whatever the message says.
        sys.extraInfo = kPenMessage;
        expectFailedVerdict(poll(), S::PacketError, c.what);
        EXPECT_EQ(buffer->count, 0u) << c.what;
        EXPECT_EQ(buffer->queueSize, 0u) << c.what;
        EXPECT_FALSE(buffer->lostPackets) << c.what;
        // The fake's answer and context are put back before the next poll, which would otherwise
        // fail the same way and carry the fault into the next case.
        fake.packetsGetResult.reset();
        fake.openContext = saved;
        poll();  // the session stays open and reads on
        EXPECT_TRUE(reader.isOpen()) << c.what;
    }
}

// With no packet yet, the reader asks for the context's state. Touch is reported even under a pen
// signature, disabled comes before obscured, and a state that cannot be read counts as waiting.
// Only waiting together with a pen message is eligible, because then a pen is known to be there
// and its pressure may still come.
TEST_F(TabletReaderTest, BeforeTheFirstPacketTheContextStateDecides) {
    installDriver();
    const struct {
        std::uint32_t lcStatus;
        bool refuseGet;
        std::uint64_t extra;
        S status;
        bool eligible;
    } cases[] = {
        {0, false, 0, S::WaitingForPen, false},
        {0, false, kPenMessage, S::WaitingForPen, true},
        {CXS_DISABLED, false, kPenMessage, S::ContextDisabled, false},
        {CXS_OBSCURED, false, kPenMessage, S::OwnedByOtherContext, false},
        {CXS_DISABLED | CXS_OBSCURED, false, 0, S::ContextDisabled, false},
        {CXS_DISABLED, true, kPenMessage, S::WaitingForPen, true},
        {0, false, kPenMessage | 0x80, S::TouchInput, false},
    };
    for (const auto& c : cases) {
        // In the first round this opens the context, whose status can be changed only once it
        // exists.
        poll();
        fake.openContext.lcStatus = c.lcStatus;
        fake.refuseGet = c.refuseGet;
        sys.extraInfo = c.extra;
        const PressureResult r = poll();
        EXPECT_EQ(r.status, c.status) << c.lcStatus << " " << c.extra;
        EXPECT_EQ(r.eligible, c.eligible) << c.lcStatus << " " << c.extra;
        EXPECT_EQ(buffer->count, 0u);
        fake.refuseGet = false;
    }
}

TEST_F(TabletReaderTest, TouchInputDropsThePoll) {
    installDriver();
    poll();
    fake.queuePenPackets(10, 10, 10, 400, sys.tick);
    sys.extraInfo = kTouchMessage;
    expectFailedVerdict(poll(), S::TouchInput, "touch");
    EXPECT_EQ(buffer->count, 0u);
    // The packets are taken out of the queue although none is delivered. Left there, they would
    // turn up as late samples in the first poll after the touch.
    EXPECT_EQ(fake.unread(), 0u);
}

TEST_F(TabletReaderTest, NewestPacketAndEachSampleAreJudged) {
    installDriver();
    poll();
    // Ages count from this tick and not from the message time below: the packet of 79'980 is 20 ms
    // old, where the message time would make it 10.
    sys.tick = 80'000;
    sys.messageTimeValue = 79'990;
    pointerAtTablet(5000, 4000);
    TabletPacket hover = fake.penPacket(5000, 4000, 0, 79'980);
    TabletPacket away = fake.penPacket(5000, 4000, 0, 79'985);
    away.status = TPS_PROXIMITY;
    const TabletPacket pressing = fake.penPacket(5000, 4000, 512, 79'995);
    // Its time lies 4 ms ahead of the tick. The age has to stop at 0, since an unsigned difference
    // would wrap to a huge number.
    const TabletPacket early = fake.penPacket(5000, 4000, 1023, 80'004);  // after "now"
    fake.queue.insert(fake.queue.end(), {hover, away, pressing, early});

    // The result describes the newest packet, here the one at full pressure, while the buffer
    // keeps a verdict for each packet in the order they came.
    const PressureResult r = poll();
    EXPECT_EQ(r.status, S::Active);
    EXPECT_TRUE(r.active && r.eligible && r.tipDown && r.hasTipMask && r.pointerAgrees);
    EXPECT_EQ(r.pressure, 1.0f);
    EXPECT_EQ(r.raw, 1023);
    EXPECT_EQ(r.min, 0);
    EXPECT_EQ(r.max, 1023);
    EXPECT_EQ(r.ageMs, 0u);

    ASSERT_EQ(buffer->count, 4u);
    const struct {
        S status;
        bool active;
        float pressure;
        // Samples that are not active carry pressure 1.0 and not 0, so the pressure says nothing
        // about contact and `active` must be read first.
        std::uint32_t age;
    } samples[] = {{S::Hovering, false, 1.0f, 20},
                   {S::OutOfRange, false, 1.0f, 15},
                   {S::Active, true, 512.0f / 1023.0f, 5},
                   {S::Active, true, 1.0f, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        const PressureResult& v = sample(i).pressure;
        EXPECT_EQ(v.status, samples[i].status) << i;
        EXPECT_EQ(v.active, samples[i].active) << i;
        EXPECT_EQ(v.pressure, samples[i].pressure) << i;
        EXPECT_EQ(v.ageMs, samples[i].age) << i;
        EXPECT_TRUE(v.eligible) << i << ": a cursor with pressure data";
        EXPECT_EQ(sample(i).cursor, simhost::kFakePenCursor) << i;
        EXPECT_TRUE(sample(i).mapped) << i;
        EXPECT_EQ(sample(i).screenX, 500.0) << i;
        EXPECT_EQ(sample(i).screenY, 400.0) << i;
    }
}

// Three lookups stand behind a verdict: whether the cursor has pressure at all, which button bit
// is its tip, and which device's range scales the raw value. Cursor data sits in category 200 plus
// the cursor and device data in 100 plus the device, so 201 is cursor 1 and 101 the second device.
TEST_F(TabletReaderTest, CursorsTipButtonsAndPressureRanges) {
    struct Case {
        const char* what;
        std::function<void(FakeWintab&)> setup;
        std::uint32_t cursor;
        std::uint32_t buttons;
        std::uint32_t pressure;
        S status;
        float value;
        bool eligible;
    };
    const auto none = [](FakeWintab&) {};
    const Case cases[] = {
        {"pen", none, 1, 1, 512, S::Active, 512.0f / 1023.0f, true},
        {"eraser", none, 2, 1, 1023, S::Active, 1.0f, true},
        {"puck without pressure", none, 0, 1, 512, S::NoPressureData, 1.0f, false},
        {"cursor 10001", none, 10001, 1, 512, S::NoPressureData, 1.0f, false},
        {"unknown cursor", none, 7, 1, 512, S::NoPressureData, 1.0f, false},
        {"tip on logical button 5, pressed",
         [](FakeWintab& f) {
             // The tip is physical button 2, which the map sends to logical button 5, so the
             // packet's button mask shows it as 1 << 5 = 0x20.
             f.setInfo<std::uint8_t>(201, CSR_NPBUTTON, 2);
             std::array<std::uint8_t, 32> map{};
             map[2] = 5;
             f.setInfo(201, CSR_BUTTONMAP, map);
         },
         1, 0x20, 512, S::Active, 512.0f / 1023.0f, true},
        {"tip on logical button 5, other button",
         [](FakeWintab& f) {
             // Same mapping, but the packet has bit 0x01 set. With a known tip button that is up,
             // the pen hovers even at a raw pressure of 512.
             f.setInfo<std::uint8_t>(201, CSR_NPBUTTON, 2);
             std::array<std::uint8_t, 32> map{};
             map[2] = 5;
             f.setInfo(201, CSR_BUTTONMAP, map);
         },
         1, 0x01, 512, S::Hovering, 1.0f, true},
        {"tip button beyond 31: pressure alone decides",
         [](FakeWintab& f) { f.setInfo<std::uint8_t>(201, CSR_NPBUTTON, 40); }, 1, 0, 100,
         S::Active, 100.0f / 1023.0f, true},
        {"button map entry beyond 31",
         [](FakeWintab& f) {
             std::array<std::uint8_t, 32> map{};
             // The button mask has 32 bits, so logical button 32 has none. The tip then counts as
             // unknown and pressure above the minimum means contact, even with no button down.
             map[0] = 32;
             f.setInfo(201, CSR_BUTTONMAP, map);
         },
         1, 0, 100, S::Active, 100.0f / 1023.0f, true},
        {"empty range", [](FakeWintab& f) { f.setPressureRange(0, 0, 0); }, 1, 1, 512,
         S::RangeUnavailable, 1.0f, false},
        {"the context's device unknown: the owner of the cursor",
         [](FakeWintab& f) {
             // Device 7 has no range here, so the reader looks for the device whose cursors
             // include cursor 1. The first device has one cursor type, the second starts at 1 and
             // has three, covering 1 to 3. Its range of 0 to 2047 turns 1024 into 1024/2047.
             f.openDevice = 7;
             f.setInfo<std::uint32_t>(WTI_INTERFACE, IFC_NDEVICES, 2);
             f.setInfo<std::uint32_t>(WTI_DEVICES, DVC_NCSRTYPES, 1);
             f.setInfo<std::uint32_t>(101, DVC_FIRSTCSR, 1);
             f.setInfo<std::uint32_t>(101, DVC_NCSRTYPES, 3);
             f.setPressureRange(1, 0, 2047);
         },
         1, 1, 1024, S::Active, 1024.0f / 2047.0f, true},
        {"the context's device empty: the owner of the cursor",
         [](FakeWintab& f) {
             // A range from 5 to 5 has no width to divide by and is treated like a missing one.
             // The owner's range starts below zero, so raw 0 becomes (0 + 100) / 200 = 0.5.
             f.setPressureRange(0, 5, 5);
             f.setInfo<std::uint32_t>(WTI_INTERFACE, IFC_NDEVICES, 2);
             f.setInfo<std::uint32_t>(WTI_DEVICES, DVC_FIRSTCSR, 0);
             f.setInfo<std::uint32_t>(WTI_DEVICES, DVC_NCSRTYPES, 1);
             f.setInfo<std::uint32_t>(101, DVC_FIRSTCSR, 1);
             f.setInfo<std::uint32_t>(101, DVC_NCSRTYPES, 1);
             f.setPressureRange(1, -100, 100);
         },
         1, 1, 0, S::Active, 0.5f, true},
        {"device index 40 is never asked",
         [](FakeWintab& f) {
             f.openDevice = 40;
             f.setPressureRange(40, 0, 10);
         },
         1, 1, 1023, S::Active, 1.0f, true},
        {"an owner that cannot be read is skipped",
         [](FakeWintab& f) {
             f.openDevice = 7;
             f.setInfo<std::uint32_t>(WTI_INTERFACE, IFC_NDEVICES, 2);
             // Without its first cursor the first device cannot be matched. The search goes on to
             // the second, which covers cursors 0 and 1 and reaches 1.0 at 99.
             f.info.erase({WTI_DEVICES, DVC_FIRSTCSR});
             f.setInfo<std::uint32_t>(101, DVC_FIRSTCSR, 0);
             f.setInfo<std::uint32_t>(101, DVC_NCSRTYPES, 2);
             f.setPressureRange(1, 0, 99);
         },
         1, 1, 99, S::Active, 1.0f, true},
        {"no device count",
         [](FakeWintab& f) {
             f.openDevice = 7;
             // Without a device count there is nothing to search, so the cursor has pressure but
             // no range to scale it by.
             f.info.erase({WTI_INTERFACE, IFC_NDEVICES});
         },
         1, 1, 512, S::RangeUnavailable, 1.0f, false},
    };
    for (const Case& c : cases) {
        platform::SimulatedSystem s;
        FakeWintab f;
        s.addSystemLibrary("Wintab32.dll", FakeWintab::entryPoints());
        // Runs before the first poll, because opening the session is when the context's device is
        // settled.
        c.setup(f);
        auto b = std::make_unique<TabletSampleBuffer>();
        TabletPressureReader r(&s);
        r.poll(*b);
        TabletPacket p = f.penPacket(0, 0, c.pressure, s.tick);
        p.cursor = c.cursor;
        p.buttons = c.buttons;
        f.queue.push_back(p);
        const PressureResult v = r.poll(*b);
        EXPECT_EQ(v.status, c.status) << c.what;
        EXPECT_EQ(v.pressure, c.value) << c.what;
        ASSERT_EQ(b->count, 1u) << c.what;
        EXPECT_EQ(b->samples[0].pressure.status, c.status) << c.what;
        EXPECT_EQ(b->samples[0].pressure.eligible, c.eligible) << c.what;
    }
}

// The same raw 512 is Active for the pen and has no meaning for the puck in between, so cursor
// data must be reloaded at each change within a poll. The result follows the last packet, the
// eraser's.
TEST_F(TabletReaderTest, ACursorChangeInAPollLoadsEachCursorInTurn) {
    installDriver();
    poll();
    TabletPacket pen = fake.penPacket(0, 0, 512, sys.tick);
    TabletPacket puck = fake.penPacket(0, 0, 512, sys.tick);
    puck.cursor = simhost::kFakePuckCursor;
    TabletPacket eraser = fake.penPacket(0, 0, 1023, sys.tick);
    eraser.cursor = simhost::kFakeEraserCursor;
    fake.queue.insert(fake.queue.end(), {pen, puck, eraser});
    const PressureResult r = poll();
    EXPECT_EQ(r.status, S::Active);
    EXPECT_EQ(sample(0).pressure.status, S::Active);
    EXPECT_EQ(sample(1).pressure.status, S::NoPressureData);
    EXPECT_EQ(sample(2).pressure.status, S::Active);
    EXPECT_EQ(sample(2).cursor, simhost::kFakeEraserCursor);
}

// Tablet position (3000, 2000) maps to pixel (300, 200), and dx moves the pointer away from it.
// Eight pixels still agree, nine do not. A tip that is down or a pen message keeps the pressure
// usable at nine, but the position is not placed.
TEST_F(TabletReaderTest, PointerAgreementWithinEightPixels) {
    installDriver();
    const struct {
        std::int32_t dx;
        std::uint32_t pressure;
        std::uint64_t extra;
        S status;
        bool eligible;
        bool mapped;
    } cases[] = {
        {0, 0, 0, S::Hovering, true, true},
        {8, 0, 0, S::Hovering, true, true},
        {-8, 0, 0, S::Hovering, true, true},
        {9, 0, 0, S::PointerDiffers, false, false},
        {-9, 0, 0, S::PointerDiffers, false, false},
        // Tip down in this poll's packets counts as agreeing, but does not
        // make the position trusted.
        {9, 400, 0, S::Active, true, false},
        {9, 0, kPenMessage, S::Hovering, true, false},
    };
    for (const auto& c : cases) {
        // Trust in the mapping outlives a poll, so the session is closed to keep one case's
        // agreement from counting in the next.
        reader.close();
        poll();
        sys.extraInfo = c.extra;
        sys.cursorX = 300 + c.dx;
        sys.cursorY = 200;
        fake.queue.push_back(fake.penPacket(3000, 2000, c.pressure, sys.tick));
        const PressureResult r = poll();
        EXPECT_EQ(r.status, c.status) << c.dx << " " << c.pressure;
        EXPECT_EQ(r.eligible, c.eligible) << c.dx << " " << c.pressure;
        // This flag reports the distance alone. It stays false at nine pixels even where the tip
        // or a pen message makes the sample eligible.
        EXPECT_EQ(r.pointerAgrees, c.dx >= -8 && c.dx <= 8) << c.dx;
        ASSERT_EQ(buffer->count, 1u);
        EXPECT_EQ(sample(0).mapped, c.mapped) << c.dx << " " << c.pressure;
    }
}

// Once pen and pointer have met, a pointer that falls behind during a fast stroke does not take
// the trust away. A changed desktop mapping does, since the earlier meeting says nothing about the
// new one.
TEST_F(TabletReaderTest, TrustLastsUntilTheMappingChanges) {
    installDriver();
    poll();
    pointerAtTablet(3000, 2000);
    fake.queue.push_back(fake.penPacket(3000, 2000, 300, sys.tick));
    poll();
    EXPECT_TRUE(sample(0).mapped);

    // The pointer lags far behind: the positions stay trusted.
    sys.cursorX = 0;
    fake.queue.push_back(fake.penPacket(3000, 2000, 300, sys.tick));
    const PressureResult lagging = poll();
    EXPECT_FALSE(lagging.pointerAgrees);
    EXPECT_TRUE(sample(0).mapped);

    // A new desktop mapping: untrusted until pen and pointer meet again.
    fake.openContext.lcSysOrgX = -1000;
    fake.queue.push_back(fake.penPacket(3000, 2000, 300, sys.tick));
    poll();
    EXPECT_FALSE(sample(0).mapped);
    // Tablet x 3000 is pixel 300, and the new origin shifts it to 300 - 1000 = -700. The position
    // is still computed while untrusted, so callers have to look at `mapped` before using it.
    EXPECT_EQ(sample(0).screenX, -700.0);
    EXPECT_EQ(sample(0).screenY, 200.0);
    sys.cursorX = -700;
    fake.queue.push_back(fake.penPacket(3000, 2000, 300, sys.tick));
    poll();
    EXPECT_TRUE(sample(0).mapped);
}

TEST_F(TabletReaderTest, PositionsThatCannotBeMappedAreNeverPlaced) {
    const struct {
        const char* what;
        std::function<void(LOGCONTEXTA&)> change;
    } cases[] = {
        {"system mode", [](LOGCONTEXTA& c) { c.lcSysMode = 1; }},
        {"no output width", [](LOGCONTEXTA& c) { c.lcOutExtX = 0; }},
        {"no desktop width", [](LOGCONTEXTA& c) { c.lcSysExtX = 0; }},
        {"desktop height negative", [](LOGCONTEXTA& c) { c.lcSysExtY = -800; }},
        {"output height upwards after the open", [](LOGCONTEXTA& c) { c.lcOutExtY = 8000; }},
    };
    for (const auto& c : cases) {
        platform::SimulatedSystem s;
        FakeWintab f;
        s.addSystemLibrary("Wintab32.dll", FakeWintab::entryPoints());
        auto b = std::make_unique<TabletSampleBuffer>();
        TabletPressureReader r(&s);
        r.poll(*b);
        // Changed after the open, as a driver may do at any time, so the mapping has to be judged
        // from the context's current values and not from those requested.
        c.change(f.openContext);
        s.cursorX = 1234;  // anywhere: without a mapping the pointer is not asked
        f.queue.push_back(f.penPacket(3000, 2000, 300, s.tick));
        const PressureResult v = r.poll(*b);
        EXPECT_EQ(v.status, S::Active) << c.what;
        // Without a mapping there is nothing to compare, which must not count as a disagreement:
        // the sample loses its position but keeps its pressure.
        EXPECT_TRUE(v.pointerAgrees) << c.what;
        ASSERT_EQ(b->count, 1u) << c.what;
        EXPECT_FALSE(b->samples[0].mapped) << c.what;
    }
}

// Runs once with WTDataPeek and once without. Packet i lies at pixel i, so the last sample of the
// first poll is at 1023 and the pointer at 1499. Peeking at the newest packet still queued finds
// the agreement; without it, trust has to wait for the second poll.
TEST_F(TabletReaderTest, TrustProbePeeksTheNewestQueuedPacketWithoutTakingIt) {
    for (bool withPeek : {true, false}) {
        platform::SimulatedSystem s;
        FakeWintab f;
        s.addSystemLibrary("Wintab32.dll", withPeek ? FakeWintab::entryPoints()
                                                    : FakeWintab::entryPoints({"WTDataPeek"}));
        auto b = std::make_unique<TabletSampleBuffer>();
        TabletPressureReader r(&s);
        r.poll(*b);
        // 1500 packets along x; the pointer is where the last one is, so
        // the 1024th, judged at the end of the first poll, lies far away.
        for (int i = 0; i < 1500; ++i) {
            f.queue.push_back(f.penPacket(i * 10, 2000, 300, s.tick));
        }
        s.cursorX = 1499;
        s.cursorY = 200;
        r.poll(*b);
        EXPECT_EQ(b->count, 1024u);
        // 1500 - 1024: the peeked packet is among these and is still delivered by the next poll.
        EXPECT_EQ(f.unread(), 476u);
        // Trust is settled for the poll as a whole, so the first sample gets it too, although it
        // lies far from the pointer.
        EXPECT_EQ(b->samples[0].mapped, withPeek);
        EXPECT_EQ(b->samples[1023].mapped, withPeek);
        EXPECT_EQ(f.peekCalls, withPeek ? 1 : 0);
        r.poll(*b);
        EXPECT_EQ(b->count, 476u);
        EXPECT_TRUE(b->samples[475].mapped);
        EXPECT_EQ(f.peekCalls, withPeek ? 1 : 0) << "a trusted mapping is not probed again";
    }
}

TEST_F(TabletReaderTest, ForegroundWindowOfAnotherProcessClosesTheReader) {
    installDriver();
    poll();
    ASSERT_TRUE(reader.isOpen());
    const platform::WindowHandle own = sys.foreground;

    // A window of another process id. The reader must give up its context while another program is
    // in front.
    sys.foreground = sys.addWindow(0x999);
    expectFailedVerdict(poll(), S::Inactive, "other process");
    expectAllReleased();
    EXPECT_EQ(fake.closeCalls, 1);

    sys.foreground = nullptr;
    expectFailedVerdict(poll(), S::Inactive, "no foreground window");

    sys.foreground = own;
    // The session was released and not marked as failed, so coming back opens it without a call to
    // close(). The library count of 2 shows that nothing was loaded during the two inactive polls.
    EXPECT_EQ(poll().status, S::WaitingForPen);
    EXPECT_EQ(sys.libraryLoads, 2);
}

TEST_F(TabletReaderTest, ANewForegroundWindowOrALostHiddenWindowReopensTheContext) {
    installDriver();
    poll();
    const platform::WindowHandle first = fake.openWindow;

    // The new window belongs to this process, so the reader stays active, but its hidden window is
    // owned by the old one. Window and context are therefore replaced together, within a single
    // poll.
    sys.foreground = sys.addWindow(sys.processId);
    poll();
    EXPECT_EQ(fake.closeCalls, 1);
    EXPECT_EQ(fake.openCalls, 2);
    EXPECT_EQ(sys.findWindow(fake.openWindow)->owner, sys.foreground);
    EXPECT_FALSE(sys.findWindow(first)->alive);

    // The context hangs on the hidden window, so the reader has to notice when that window is gone
    // and open anew. The counts below make sure that the old session's library was given back.
    sys.killWindow(fake.openWindow);
    poll();
    EXPECT_EQ(fake.openCalls, 3);
    EXPECT_EQ(sys.liveHiddenWindows(), 1);
    EXPECT_EQ(sys.loadedLibraries(), 1);
}

TEST_F(TabletReaderTest, AFailedOpenIsRetriedOnceTheForegroundLeftTheProcess) {
    expectFailedVerdict(poll(), S::DriverUnavailable, "no driver");
    installDriver();
    expectFailedVerdict(poll(), S::DriverUnavailable, "still failed");
    const platform::WindowHandle own = sys.foreground;
    sys.foreground = sys.addWindow(0x999);
    // This inactive poll closes the reader and with it forgets the failure. Without a poll while
    // the other window is in front, the reader would not learn of the change and would keep
    // reporting the old failure.
    poll();
    sys.foreground = own;
    EXPECT_EQ(poll().status, S::WaitingForPen);
}

TEST_F(TabletReaderTest, CloseAndDestructionReleaseEverything) {
    installDriver();
    poll();
    reader.close();
    expectAllReleased();
    EXPECT_EQ(fake.closeCalls, 1);
    {
        // The fixture's reader is closed by now, so the library counted here is this one's.
        // Leaving the block runs the destructor with no close() before it, and it must release as
        // much as close() does.
        TabletPressureReader other(&sys);
        auto b = std::make_unique<TabletSampleBuffer>();
        other.poll(*b);
        EXPECT_EQ(sys.loadedLibraries(), 1);
    }
    EXPECT_EQ(fake.closeCalls, 2);
    EXPECT_EQ(sys.loadedLibraries(), 0);
    EXPECT_EQ(sys.liveHiddenWindows(), 0);
}

TEST_F(TabletReaderTest, APollOfAFullQueueAllocatesNothing) {
    installDriver();
    // Opens the session before the counter starts, since opening does allocate. The packets are
    // queued early for the same reason.
    poll();
    fake.queuePenPackets(1024, 100, 100, 500, sys.tick);
    pointerAtTablet(100, 100);
    testing::AllocationCounter counter;
    const PressureResult r = poll();
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(buffer->count, 1024u);
    EXPECT_EQ(r.status, S::Active);
}

TEST_F(TabletReaderTest, TheProcessSystemIsUsedWhenNoneIsGiven) {
    installDriver();
    // Makes the simulated system the process-wide one, and has to come before the reader that is
    // given none. Being declared first, it also outlives that reader.
    platform::ScopedSystem scoped(sys);
    TabletPressureReader process;
    auto b = std::make_unique<TabletSampleBuffer>();
    EXPECT_EQ(process.poll(*b).status, S::WaitingForPen);
    process.close();
    EXPECT_EQ(sys.loadedLibraries(), 0);
}

}  // namespace
}  // namespace brenvallis
