// The Stroke Stack's edits through EffectMain with one host call failed, the
// first, then the second and so on until the edit goes through unfailed,
// then likewise one of the plug-in's allocations. An edit either fails with
// "Mask Strokes" as it was, or succeeds with the new stack in one undo step:
// once the stack is written, the steps after it (the inspector's sync, the
// scroll to the edited stroke, the redraw request) never report it failed.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "../host/failing_allocator.h"
#include "../platform/message_dialog_answerer.h"
#include "core/mask_format.h"
#include "panel_host.h"

namespace {

using namespace brenvallis;
using brenvallis::testing::EventOutcome;
using brenvallis::testing::kLifetimeX;
using brenvallis::testing::kModeX;
using brenvallis::testing::kSelectOnlyX;
using brenvallis::testing::MessageDialogAnswerer;
using brenvallis::testing::PanelHost;

std::vector<Stroke> threeStrokes() {
    std::vector<Stroke> s(3);
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i].id = i + 1;
        s[i].points.pushBack(Point{static_cast<float>(i), 1.0f, 1.0f});
    }
    return s;
}

std::vector<Stroke> inOrder(const std::vector<Stroke>& s,
                            std::initializer_list<std::size_t> order) {
    std::vector<Stroke> out;
    for (std::size_t i : order) {
        out.push_back(s[i]);
    }
    return out;
}

std::vector<std::uint8_t> bytesOf(const MaskBlob& blob) {
    return {blob.begin(), blob.end()};
}

TEST(StrokeStackEditFaultsTest, AnEditOnceWrittenIsNeverReportedAsFailed) {
    const std::vector<Stroke> start = threeStrokes();  // the second one selected
    std::vector<Stroke> inverted = start;
    inverted.emplace_back();
    inverted.back().mode = PaintMode::Invert;
    inverted.back().id = 4;
    std::vector<Stroke> restored = start;
    restored[1].mode = PaintMode::Restore;
    // Frame 5 of a layer whose frames are one unit of a 24 scale.
    std::vector<Stroke> single = start;
    single[1].lifetime = StrokeLifetime::Single;
    single[1].start = 5;
    single[1].length = 1;
    single[1].timeScale = 24;

    struct Case {
        const char* name;
        PF_Point point;
        std::vector<Stroke> after;
    };
    const Case cases[] = {
        {"Invert", PanelHost::buttonPoint(StackButtonId::Invert), inverted},
        {"Move earlier", PanelHost::buttonPoint(StackButtonId::MoveEarlier),
         inOrder(start, {1, 0, 2})},
        {"Move later", PanelHost::buttonPoint(StackButtonId::MoveLater), inOrder(start, {0, 2, 1})},
        {"Delete", PanelHost::buttonPoint(StackButtonId::Delete), inOrder(start, {0, 2})},
        {"Clear all", PanelHost::buttonPoint(StackButtonId::ClearAll), {}},
        {"the mode cell", PanelHost::rowPoint(1, kModeX), restored},
        {"the lifetime cell", PanelHost::rowPoint(1, kLifetimeX), single},
    };
    const std::vector<std::uint8_t> startBytes = bytesOf(writeMaskBinary(start));
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> afterBytes = bytesOf(writeMaskBinary(c.after));
        // How many faulted runs kept the edit: the faults reached the steps
        // after the write, which the edit survives. What comes after the
        // write differs by platform (a Windows dialog allocates nothing
        // there), so a case needs this in one of its two sweeps.
        int keptThroughAFault = 0;
        for (const bool allocations : {false, true}) {
            PanelHost p;
            p.host.in->time_scale = 24;
            p.host.in->local_time_step = 1;
            p.host.in->current_time = 5;
            for (std::uint64_t nth = 1;; ++nth) {
                SCOPED_TRACE(std::string(c.name) +
                             (allocations ? ", allocation " : ", host call ") +
                             std::to_string(nth));
                p.setMask(start);
                p.tapRow(1, kSelectOnlyX);
                ASSERT_EQ(p.selectedStroke(), 2);
                const std::size_t steps = p.params.undoSteps();
                MessageDialogAnswerer answer(MessageDialogAnswerer::How::Button, 1);
                EventOutcome o;
                bool failed = false;
                if (allocations) {
                    const brenvallis::testing::FailingPluginAllocation noMemory(nth);
                    o = p.events.press(p.panel, c.point);
                    failed = noMemory.refused();
                } else {
                    p.host.faults.failNth(nth);
                    o = p.events.press(p.panel, c.point);
                    failed = p.host.faults.failed();
                    p.host.faults.failNth(0);
                }
                EXPECT_FALSE(o.sendDrag);
                EXPECT_EQ(p.host.heap.outstandingLocks(), 0);
                EXPECT_EQ(p.host.basic.outstanding(), 0);
                const std::vector<std::uint8_t> bytes = p.maskBytes();
                if (o.err != PF_Err_NONE) {
                    EXPECT_EQ(bytes, startBytes) << "an error for an edit that was kept";
                    EXPECT_EQ(p.params.undoSteps(), steps);
                } else if (bytes == startBytes && answer.answered() == 0 && c.after.empty()) {
                    // The question could not be put: nothing is cleared unasked.
                    EXPECT_TRUE(failed);
                } else {
                    EXPECT_EQ(bytes, afterBytes);
                    ASSERT_EQ(p.params.undoSteps(), steps + 1);
                    keptThroughAFault += failed ? 1 : 0;
                    ASSERT_TRUE(p.params.undo());
                    EXPECT_EQ(p.maskBytes(), startBytes);
                }
                if (!failed) {
                    EXPECT_EQ(o.err, PF_Err_NONE);
                    break;
                }
                ASSERT_LT(nth, 3000u);
            }
        }
        EXPECT_GT(keptThroughAFault, 0) << c.name;
    }
}

}  // namespace
