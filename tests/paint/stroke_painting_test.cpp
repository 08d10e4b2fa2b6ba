// A mouse stroke from pen-down to pen-up through EffectMain: the handle's
// bytes after every event, the paced writes on the host clock, the undo
// record, and the ways a stroke is abandoned.
#include <gtest/gtest.h>

#include <vector>

#include "paint_test_support.h"
#include "sdk/bv_helpers.h"

namespace brenvallis::paint_testing {
namespace {

constexpr A_intptr_t kPaintDragTag = BV_FourCC('B', 'V', 'D', 'R');

std::vector<MaskStrokeRecord> committedRecords() {
    MaskStrokeRecord a = brushRecord(1, pointsAt({{10, 10}, {40, 12}, {70, 15}}));
    a.size = 6.0f;
    MaskStrokeRecord b = brushRecord(2, pointsAt({{20, 90}, {60, 80}}));
    b.mode = 1;
    b.hardness = 0.5f;
    return {a, b};
}

Bytes withActive(std::vector<MaskStrokeRecord> strokes, const MaskStrokeRecord& active) {
    strokes.push_back(active);
    return simhost::writeMaskBytes(strokes);
}

class StrokePaintingTest : public PaintTest {};

TEST_F(StrokePaintingTest, MouseStrokeGrowsTheHandleByTheNewStrokeOneUndoStepAWrite) {
    const auto committed = committedRecords();
    loadMask(simhost::writeMaskBytes(committed));
    const Bytes before = mask();
    const std::size_t undoBefore = params.recordedSteps();

    MaskStrokeRecord active = brushRecord(3);
    Bytes lastWritten = before;
    int writes = 0;
    auto check = [&](const EventOutcome& o, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(o.sent);
        EXPECT_EQ(o.err, PF_Err_NONE);
        EXPECT_TRUE(o.handled());
        const bool wrote = !o.changed.empty() && o.changed[0] == ae::kParamMaskStrokes;
        EXPECT_TRUE(wrote || o.changed.empty());
        if (wrote) {
            ++writes;
            lastWritten = withActive(committed, active);
            EXPECT_NE((o.eventOut & PF_EO_ALWAYS_UPDATE), 0);
            EXPECT_EQ(o.invalidations, 1);
        }
        EXPECT_EQ(mask(), lastWritten);
        EXPECT_EQ(params.recordedSteps(), undoBefore + writes);
    };

    active.points = pointsAt({{20, 30}});
    const EventOutcome down = press(20, 30);
    check(down, "pen-down");
    EXPECT_EQ(writes, 1);  // the first dab shows at once
    EXPECT_TRUE(down.sendDrag);
    EXPECT_EQ(down.continueRefcon0, kPaintDragTag);
    EXPECT_NE((down.eventOut & PF_EO_UPDATE_NOW), 0);

    for (int k = 1; k <= 12; ++k) {
        wait(10'000);
        active.points.push_back(MaskPoint{20.0f + 3 * k, 30.0f + k, 1.0f});
        const EventOutcome d = drag(20 + 3 * k, 30 + k);
        check(d, "drag");
        EXPECT_TRUE(d.sendDrag);
        EXPECT_EQ(d.outFlags & PF_OutFlag_REFRESH_UI, 0);
        // A paced write waits for the host's next redraw.
        EXPECT_EQ(d.eventOut & PF_EO_UPDATE_NOW, 0);
    }
    EXPECT_GT(writes, 2);
    EXPECT_LT(writes, 12);  // paced: not one per event

    wait(10'000);
    active.points.push_back(MaskPoint{60, 43, 1.0f});
    const EventOutcome up = release(60, 43);
    check(up, "pen-up");
    EXPECT_FALSE(up.sendDrag);
    EXPECT_EQ(up.continueRefcon0, 0);
    EXPECT_NE(up.outFlags & PF_OutFlag_REFRESH_UI, 0);
    EXPECT_EQ(mask().size(), before.size() + 68 + 12 * active.points.size());
    // The new stroke is selected; the host keeps one undo step per write.
    EXPECT_EQ(selected(), 3);
    const auto entries = params.undoEntries();
    for (std::size_t k = entries.size() - writes; k + 1 < entries.size(); ++k) {
        EXPECT_EQ(entries[k].changed, std::vector<PF_ParamIndex>{ae::kParamMaskStrokes});
    }
    EXPECT_EQ(entries.back().changed,
              (std::vector<PF_ParamIndex>{ae::kParamMaskStrokes, ae::kParamSelectedStroke}));
}

TEST_F(StrokePaintingTest, WritesWaitForTheHostsDeliveryOrItsWatchdog) {
    struct Row {
        const char* name;
        bool hostRenders;
        std::vector<std::int64_t> writesAtMs;  // after pen-down at 0
    };
    const Row rows[] = {
        // Each delivery after 100 ms frees the next write; the host then
        // renders that one.
        {"delivering host", true, {0, 100, 200, 300}},
        // No delivery: the watchdog gives up at 150 ms; while nothing is
        // delivered the spacing then doubles from the interval (33, 67, 133
        // ms), so a host that cannot keep up is not flooded.
        {"silent host", false, {0, 150, 185, 255}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        live.setEnabled(r.hostRenders);
        live.setLatency(100'000);
        const std::int64_t start = clock.nowMicros();
        std::vector<std::int64_t> writes;
        auto note = [&](const EventOutcome& o) {
            if (!o.changed.empty()) {
                writes.push_back((clock.nowMicros() - start) / 1000);
            }
        };
        note(press(10, 10));
        for (int k = 1; k <= 66; ++k) {
            wait(5'000);
            note(drag(10 + k, 10));
        }
        EXPECT_EQ(writes, r.writesAtMs);
        // Pen-up writes without asking the pacer.
        const EventOutcome up = release(80, 10);
        EXPECT_FALSE(up.changed.empty());
        live.drain();
        wait(31'000'000);  // the next stroke starts with fresh pacing
    }
}

// A host whose renders take longer than the first watchdog delivers each
// frame after newer writes were made; that delivery still counts, so the
// writes follow the host's pace instead of the not-live 33 ms spacing.
TEST_F(StrokePaintingTest, AHostSlowerThanTheWatchdogIsNotFloodedWithWrites) {
    for (const std::int64_t latencyUs : {160'000, 300'000, 600'000}) {
        SCOPED_TRACE(latencyUs);
        live.setLatency(latencyUs);
        constexpr std::int64_t kStrokeUs = 3'000'000;
        int writes = press(10, 10).changed.empty() ? 0 : 1;
        // An event every 5 ms for 3 s, the pen-down's included.
        for (int k = 1; k < kStrokeUs / 5'000; ++k) {
            wait(5'000);
            writes += drag(10 + k % 100, 10 + k / 100).changed.empty() ? 0 : 1;
        }
        EXPECT_LE(writes, kStrokeUs / latencyUs + 4);
        EXPECT_FALSE(release(10, 30).changed.empty());
        live.drain();
        wait(31'000'000);  // the next stroke starts with fresh pacing
    }
}

TEST_F(StrokePaintingTest, AStrokeWhoseHandleChangedUnderItIsAbandonedAndNotSelected) {
    press(10, 10);
    wait(40'000);
    ASSERT_FALSE(drag(20, 10).changed.empty());
    // The host's Undo puts the previous value back between two events.
    ASSERT_TRUE(params.undo());
    const Bytes undone = mask();
    wait(40'000);
    const EventOutcome d = drag(30, 10);
    EXPECT_TRUE(d.handled());
    EXPECT_FALSE(d.sendDrag);
    EXPECT_EQ(d.continueRefcon0, 0);
    EXPECT_TRUE(d.changed.empty());
    EXPECT_EQ(mask(), undone);
    EXPECT_FALSE(release(30, 10).sent);  // the drag is over
    EXPECT_EQ(selected(), 0);
}

TEST_F(StrokePaintingTest, APenUpAfterAForeignChangeSelectsNothing) {
    press(10, 10);
    wait(40'000);
    drag(20, 10);
    // Another writer replaces the value; the pen-up has nothing new to write.
    loadMask(simhost::writeMaskBytes(committedRecords()));
    const EventOutcome up = release(20, 10);
    EXPECT_TRUE(up.changed.empty());
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(mask(), simhost::writeMaskBytes(committedRecords()));
}

TEST_F(StrokePaintingTest, LeavingTheMappingEndsTheStrokeAndKeepsTheLastWrite) {
    press(10, 10);
    wait(40'000);
    drag(20, 12);
    const Bytes written = mask();
    events.view(comp).setTransformExists(false);
    wait(40'000);
    const EventOutcome d = drag(30, 14);
    EXPECT_FALSE(d.sendDrag);
    EXPECT_NE(d.outFlags & PF_OutFlag_REFRESH_UI, 0);
    EXPECT_TRUE(d.changed.empty());
    EXPECT_EQ(mask(), written);
    EXPECT_EQ(selected(), 0);
    // A click that does not map starts nothing.
    const EventOutcome click = press(40, 40);
    EXPECT_FALSE(click.sendDrag);
    EXPECT_FALSE(click.handled());
    EXPECT_EQ(mask(), written);
}

TEST_F(StrokePaintingTest, EditingSwitchedOffMidStrokeEndsItWithoutAWrite) {
    press(10, 10);
    wait(40'000);
    drag(20, 12);
    const Bytes written = mask();
    params[ae::kParamEnablePainting].u.bd.value = 0;
    wait(40'000);
    const EventOutcome d = drag(30, 14);
    EXPECT_FALSE(d.sendDrag);
    EXPECT_EQ(d.continueRefcon0, 0);
    EXPECT_TRUE(d.handled());
    EXPECT_NE(d.outFlags & PF_OutFlag_REFRESH_UI, 0);
    EXPECT_EQ(mask(), written);
    // Nothing was going on any more: a draw event is left alone.
    const EventOutcome draw = events.draw(comp);
    EXPECT_EQ(draw.outFlags, 0);
    EXPECT_FALSE(draw.handled());
}

}  // namespace
}  // namespace brenvallis::paint_testing
