// Clear Mask and Invert Mask through EffectMain, as the host sends the
// user-changed-param command after a click on either button.
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "../platform/message_dialog_answerer.h"
#include "core/mask_format.h"
#include "entry/effect_main.h"
#include "host/params.h"
#include "sdk/ae_commands.h"
#include "sdk/ae_suites.h"
#include "simhost/host/param_set.h"
#include "simhost/host/sim_host.h"
#include "tests/host/failing_allocator.h"

namespace {

using namespace brenvallis;
using brenvallis::testing::MessageDialogAnswerer;
using Ids = std::vector<std::uint64_t>;

// Presses the effect's buttons through the simulated host and reads the mask back from the
// parameter, so that the tests see what the host would keep.
class UserChangedParamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.command(PF_Cmd_GLOBAL_SETUP);
        // An assertion here ends the set-up and skips the test body, which could not work without
        // parameters.
        ASSERT_EQ(params.setup(), PF_Err_NONE);
    }
    void TearDown() override { host.command(PF_Cmd_GLOBAL_SETDOWN); }

    // Puts a stack in place directly, without a command to the plug-in. The new handle is stored
    // before the old one is disposed of, so the parameter does not point at freed memory, and the
    // old one is not leaked.
    void setMask(const std::vector<Stroke>& strokes) {
        PF_ParamDef& p = params[ae::kParamMaskStrokes];
        PF_Handle old = p.u.arb_d.value;
        p.u.arb_d.value = host.heap.adopt(writeMaskBinary(strokes));
        host.heap.dispose(old);
    }
    std::vector<Stroke> mask() {
        const auto bytes = host.heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value);
        return readMaskBinary(bytes.data(), bytes.size());
    }
    PF_Err press(PF_ParamIndex button) {
        PF_UserChangedParamExtra extra{button};
        return params.uiCommand(PF_Cmd_USER_CHANGED_PARAM, &extra);
    }
    static std::vector<Stroke> strokes(std::size_t n) {
        std::vector<Stroke> s(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The ids have gaps, 10, 20, 30, so that a next id taken from the highest one differs
            // from one taken from the number of strokes.
            s[i].id = 10 * (i + 1);
        }
        return s;
    }

    simhost::SimHost host{&EffectMain, &PluginDataEntryFunction2};
    // Must stay below host: members are built in the order of declaration, and this one is
    // constructed from the host.
    simhost::ParamSet params{host};
};

TEST_F(UserChangedParamTest, InvertMaskAppendsAnInversionWithTheNextIdAndSelectsIt) {
    EXPECT_EQ(press(ae::kParamInvertMask), PF_Err_NONE);
    auto m = mask();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].mode, PaintMode::Invert);
    // An empty stack has no highest id, so the first one is 1.
    EXPECT_EQ(m[0].id, 1u);
    EXPECT_EQ(params[ae::kParamSelectedStroke].u.sd.value, 1);
    EXPECT_EQ(params.lastChanged(),
              (std::vector<PF_ParamIndex>{ae::kParamMaskStrokes, ae::kParamSelectedStroke}));

    setMask(strokes(2));
    EXPECT_EQ(press(ae::kParamInvertMask), PF_Err_NONE);
    EXPECT_EQ(press(ae::kParamInvertMask), PF_Err_NONE);  // twice: two, cancelling out
    m = mask();
    ASSERT_EQ(m.size(), 4u);
    // The next id is the highest plus one: 20 gives 21, then 22. Counting strokes would have given
    // 3 and 4.
    EXPECT_EQ(m[2].id, 21u);
    EXPECT_EQ(m[3].id, 22u);
    EXPECT_EQ(m[3].mode, PaintMode::Invert);
    // The selection is a position counted from 1, not an id, so the last of four strokes is 4.
    EXPECT_EQ(params[ae::kParamSelectedStroke].u.sd.value, 4);
    EXPECT_EQ(host.heap.outstandingLocks(), 0);
    EXPECT_EQ(host.basic.outstanding(), 0);
}

TEST_F(UserChangedParamTest, ClearMaskOnlyAfterTheConfirmation) {
    setMask(strokes(3));
    const auto bytes = host.heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value);
    const std::size_t steps = params.undoSteps();
    // Cleared here so that whatever is listed after the declined question was caused by that
    // press.
    host.paramUtils.clearUpdates();
    const int uiSuites = host.basic.acquireCount(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    {
        // The answerer is limited to this block, so that the next press meets only the one that
        // confirms.
        MessageDialogAnswerer answer(MessageDialogAnswerer::How::Escape);
        EXPECT_EQ(press(ae::kParamClearMask), PF_Err_NONE);
        EXPECT_EQ(answer.answered(), 1);
    }
    EXPECT_EQ(host.heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value), bytes);
    EXPECT_EQ(params.undoSteps(), steps);
    // Declined, the command returns at once: not even the parameter UI is
    // brought up to date.
    EXPECT_TRUE(host.paramUtils.updates().empty());
    EXPECT_EQ(host.basic.acquireCount(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3), uiSuites);
    {
        MessageDialogAnswerer answer(MessageDialogAnswerer::How::Button, 1);
        EXPECT_EQ(press(ae::kParamClearMask), PF_Err_NONE);
    }
    EXPECT_TRUE(mask().empty());
    // Zero stands for no selection, since positions start at 1.
    EXPECT_EQ(params[ae::kParamSelectedStroke].u.sd.value, 0);
    EXPECT_EQ(params.lastChanged(),
              (std::vector<PF_ParamIndex>{ae::kParamMaskStrokes, ae::kParamSelectedStroke}));
    {
        // An empty stack is written again, and the selection flagged again.
        MessageDialogAnswerer answer(MessageDialogAnswerer::How::Button, 1);
        EXPECT_EQ(press(ae::kParamClearMask), PF_Err_NONE);
    }
    EXPECT_EQ(params.lastChanged(),
              (std::vector<PF_ParamIndex>{ae::kParamMaskStrokes, ae::kParamSelectedStroke}));
    // Clearing the empty stack recorded a step of its own. The first undo therefore returns to the
    // empty stack and only the second to the three strokes.
    ASSERT_TRUE(params.undo());
    ASSERT_TRUE(params.undo());
    EXPECT_EQ(mask().size(), 3u);
}

TEST_F(UserChangedParamTest, ClearMaskAsksNobodyWhileTheHostSuppressesUi) {
    setMask(strokes(3));
    host.utility.setSuppressInteractiveUI(true);
    MessageDialogAnswerer answer(MessageDialogAnswerer::How::Button, 1);
    EXPECT_EQ(press(ae::kParamClearMask), PF_Err_NONE);
    // An answerer is ready to confirm, so the mask is kept because no question was put and not
    // because it was declined.
    EXPECT_EQ(answer.answered(), 0);
    EXPECT_EQ(mask().size(), 3u);
    host.utility.setSuppressInteractiveUI(false);
    // When the host cannot say whether UI is suppressed, the command behaves as if it were and
    // clears nothing.
    host.utility.setSuppressQueryError(PF_Err_INTERNAL_STRUCT_DAMAGED);  // a failed question too
    EXPECT_EQ(press(ae::kParamClearMask), PF_Err_NONE);
    EXPECT_EQ(mask().size(), 3u);
    // One query for each of the two presses, so the answer is not remembered from one to the next.
    EXPECT_EQ(host.utility.suppressQueries(), 2);
}

TEST_F(UserChangedParamTest, NothingChangesWhilePaintingIsOffOrForTheSwitchItself) {
    setMask(strokes(2));
    params[ae::kParamEnablePainting].u.bd.value = 0;
    MessageDialogAnswerer answer(MessageDialogAnswerer::How::Button, 1);
    // With painting off the two buttons do nothing and still report success, and no question comes
    // up for Clear Mask.
    for (PF_ParamIndex i : {ae::kParamClearMask, ae::kParamInvertMask, ae::kParamEnablePainting}) {
        EXPECT_EQ(press(i), PF_Err_NONE);
        EXPECT_TRUE(params.lastChanged().empty()) << i;
    }
    params[ae::kParamEnablePainting].u.bd.value = 1;
    // The switch is pressed again with painting on, to show that it changes nothing in either
    // state.
    EXPECT_EQ(press(ae::kParamEnablePainting), PF_Err_NONE);
    EXPECT_TRUE(params.lastChanged().empty());
    EXPECT_EQ(answer.answered(), 0);
    EXPECT_EQ(mask().size(), 2u);
}

TEST_F(UserChangedParamTest, ABadStackFailsWithItsMessageAndStaysAsItWas) {
    std::vector<Stroke> s = strokes(2);
    // The largest id has no successor: adding one would wrap to 0. The edit has to fail before it
    // writes, which the byte comparison below confirms.
    s[1].id = std::numeric_limits<std::uint64_t>::max();
    setMask(s);
    const auto bytes = host.heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value);
    EXPECT_EQ(press(ae::kParamInvertMask), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host.out.returnMessage(), "Brenvallis: Stroke ID limit reached");
    EXPECT_EQ(host.heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value), bytes);
    // The command is sent without its extra record, so it cannot tell which parameter changed.
    EXPECT_EQ(host.command(PF_Cmd_USER_CHANGED_PARAM, params.array(), nullptr, nullptr),
              PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace

// Each button's edit with one host call failed, the first, then the second
// and so on until the edit goes through unfailed, then likewise one of the
// plug-in's allocations: the command fails with "Mask Strokes" as it was and
// no undo step, or succeeds with the new stack, one undo step that returns
// the start, nothing locked and no suite held. Once the stack is written,
// nothing after it (the parameter UI refresh) may report the edit as failed.
TEST_F(UserChangedParamTest, AnEditOnceWrittenIsNeverReportedAsFailed) {
    Stroke inversion;
    inversion.mode = PaintMode::Invert;
    // The highest id in the starting stack is 30, so the inversion must get 31.
    inversion.id = 31;
    const std::vector<Stroke> start = strokes(3);  // ids 10, 20, 30; the second selected
    // Picks strokes by their index in the starting stack, not by id: {1, 0, 2} gives the ids 20,
    // 10, 30.
    const auto withIds = [&](std::initializer_list<std::size_t> order) {
        std::vector<Stroke> s;
        for (std::size_t i : order) {
            s.push_back(start[i]);
        }
        return s;
    };
    struct Case {
        const char* name;
        PF_ParamIndex button;
        std::vector<Stroke> after;
    };
    std::vector<Stroke> inverted = start;
    inverted.push_back(inversion);
    // Position 2 is selected, the stroke with id 20. Deleting it leaves 10, 30; moving it earlier
    // gives 20, 10, 30 and moving it later 10, 30, 20.
    const Case cases[] = {
        {"Invert Mask", ae::kParamInvertMask, inverted},
        {"Clear Mask", ae::kParamClearMask, {}},
        {"Delete Stroke", ae::kParamDeleteStroke, withIds({0, 2})},
        {"Move Earlier", ae::kParamMoveEarlier, withIds({1, 0, 2})},
        {"Move Later", ae::kParamMoveLater, withIds({0, 2, 1})},
    };
    // Stacks are compared in their written form, so a change in any stored field counts and not
    // just one in ids or order.
    const auto startBytes = writeMaskBinary(start);
    for (const Case& c : cases) {
        const auto afterBytes = writeMaskBinary(c.after);
        for (const bool allocations : {false, true}) {
            int keptThroughAFault = 0;
            // The loop has no end condition because the number of calls in an edit is not known.
            // If an edit makes five, rounds 1 to 5 each fail one and round 6 runs clean and ends
            // it.
            for (std::uint64_t nth = 1;; ++nth) {
                SCOPED_TRACE(std::string(c.name) +
                             (allocations ? ", allocation " : ", host call ") +
                             std::to_string(nth));
                // Stack and selection are set again for each round, so that a round does not
                // depend on how the one before it ended.
                setMask(start);
                params[ae::kParamSelectedStroke].u.sd.value = 2;
                // Read after the stack is put in place, so the difference below counts what the
                // press added and nothing else.
                const std::size_t steps = params.undoSteps();
                MessageDialogAnswerer answer(MessageDialogAnswerer::How::Button, 1);
                PF_Err err = PF_Err_NONE;
                bool failed = false;
                if (allocations) {
                    // The refusal lasts for this block only, so the reading and comparing below
                    // can allocate again.
                    const brenvallis::testing::FailingPluginAllocation noMemory(nth);
                    err = press(c.button);
                    failed = noMemory.refused();
                } else {
                    host.faults.failNth(nth);
                    err = press(c.button);
                    failed = host.faults.failed();
                    // The fault is switched off before the checks, which call the host themselves.
                    host.faults.failNth(0);
                }
                const auto bytes = host.heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value);
                // These two hold whatever the outcome, since a failed edit must also give back its
                // locks and suites.
                EXPECT_EQ(host.heap.outstandingLocks(), 0);
                EXPECT_EQ(host.basic.outstanding(), 0);
                if (err != PF_Err_NONE) {
                    // An error promises the host that nothing happened, so the old bytes and the
                    // old number of undo steps are both required.
                    EXPECT_EQ(bytes, startBytes) << "an error for an edit that was kept";
                    EXPECT_EQ(params.undoSteps(), steps);
                } else if (bytes == startBytes && answer.answered() == 0 &&
                           c.button == ae::kParamClearMask) {
                    // The question could not be put: nothing is cleared unasked.
                    EXPECT_TRUE(failed);
                    EXPECT_EQ(params.undoSteps(), steps);
                } else {
                    EXPECT_EQ(bytes, afterBytes);
                    // An assertion, because the undo below would otherwise take back some other
                    // step or find none.
                    ASSERT_EQ(params.undoSteps(), steps + 1);
                    // Counts the rounds in which something was refused and the edit still went
                    // through whole.
                    keptThroughAFault += failed ? 1 : 0;
                    ASSERT_TRUE(params.undo());
                    EXPECT_EQ(host.heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value),
                              startBytes);
                }
                if (!failed) {
                    // Without a fault the edit has no excuse to fail, and there is nothing left to
                    // refuse, so the search ends here.
                    EXPECT_EQ(err, PF_Err_NONE);
                    break;
                }
                // Stops a search that would otherwise run on if each round kept meeting its fault.
                ASSERT_LT(nth, 3000u);
            }
            // The faults reached the steps after the write, which the edit survives.
            EXPECT_GT(keptThroughAFault, 0);
        }
    }
}
