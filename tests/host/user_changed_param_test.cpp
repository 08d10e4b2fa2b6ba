// Clear Mask and Invert Mask through EffectMain, as the host sends the
// user-changed-param command after a click on either button.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "../platform/message_dialog_answerer.h"
#include "core/mask_format.h"
#include "host/effect_main.h"
#include "host/params.h"
#include "sdk/ae_commands.h"
#include "simhost/param_set.h"
#include "simhost/sim_host.h"

namespace {

using namespace brenvallis;
using brenvallis::testing::MessageDialogAnswerer;
using Ids = std::vector<std::uint64_t>;

// Each test gets its own simulated host, set up before the parameters and set down at the end.
// Tests write a mask into the stroke parameter, press a button through the command, then read back
// the mask, the selection and the list of changed parameters.
class UserChangedParamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.command(PF_Cmd_GLOBAL_SETUP);
        ASSERT_EQ(params.setup(), PF_Err_NONE);
    }
    void TearDown() override { host.command(PF_Cmd_GLOBAL_SETDOWN); }

    // The new handle is in the parameter before the old one is disposed, so the parameter never
    // refers to a freed handle.
    void setMask(const std::vector<Stroke>& strokes) {
        PF_ParamDef& p = params[ae::kParamMaskStrokes];
        PF_Handle old = p.u.arb_d.value;
        p.u.arb_d.value = host.heap.adopt(writeMaskBinary(strokes));
        host.heap.dispose(old);
    }
    // Decodes the handle the parameter holds now, so it sees what the plug-in wrote and not what
    // setMask() passed in.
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
            // Ids 10, 20, 30 leave gaps, so an id derived from the number of strokes can be told
            // from one that follows the existing ids.
            s[i].id = 10 * (i + 1);
        }
        return s;
    }

    // params is built from host, so host must stay declared first; it is then also destroyed last.
    simhost::SimHost host{&EffectMain, &PluginDataEntryFunction2};
    simhost::ParamSet params{host};
};

TEST_F(UserChangedParamTest, InvertMaskAppendsAnInversionWithTheNextIdAndSelectsIt) {
    EXPECT_EQ(press(ae::kParamInvertMask), PF_Err_NONE);
    auto m = mask();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].mode, PaintMode::Invert);
    EXPECT_EQ(m[0].id, 1u);
    // The selection counts from 1, so it equals the stack size when the last stroke is selected;
    // clearing the mask sets it to 0.
    EXPECT_EQ(params[ae::kParamSelectedStroke].u.sd.value, 1);
    EXPECT_EQ(params.lastChanged(),
              (std::vector<PF_ParamIndex>{ae::kParamMaskStrokes, ae::kParamSelectedStroke}));

    setMask(strokes(2));
    EXPECT_EQ(press(ae::kParamInvertMask), PF_Err_NONE);
    // The second press appends another inversion instead of removing the first. With ids 10 and 20
    // stored, the new ones are 21 and 22, not 3 and 4.
    EXPECT_EQ(press(ae::kParamInvertMask), PF_Err_NONE);  // twice: two, cancelling out
    m = mask();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[2].id, 21u);
    EXPECT_EQ(m[3].id, 22u);
    EXPECT_EQ(m[3].mode, PaintMode::Invert);
    EXPECT_EQ(params[ae::kParamSelectedStroke].u.sd.value, 4);
    // Handle locks and suites taken during the presses must all have been given back.
    EXPECT_EQ(host.heap.outstandingLocks(), 0);
    EXPECT_EQ(host.basic.outstanding(), 0);
}

TEST_F(UserChangedParamTest, ClearMaskOnlyAfterTheConfirmation) {
    setMask(strokes(3));
    const auto bytes = host.heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value);
    const std::size_t steps = params.undoSteps();
    {
        MessageDialogAnswerer answer(MessageDialogAnswerer::How::Escape);
        EXPECT_EQ(press(ae::kParamClearMask), PF_Err_NONE);
        EXPECT_EQ(answer.answered(), 1);
    }
    EXPECT_EQ(host.heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value), bytes);
    // Equal bytes alone would also pass if the same mask were written again; the unchanged step
    // count rules that out.
    EXPECT_EQ(params.undoSteps(), steps);
    {
        MessageDialogAnswerer answer(MessageDialogAnswerer::How::Button, 1);
        EXPECT_EQ(press(ae::kParamClearMask), PF_Err_NONE);
    }
    EXPECT_TRUE(mask().empty());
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
    // Both clears left an undo step: the first undo takes back the clear of the already empty
    // stack, the second brings the three strokes back.
    ASSERT_TRUE(params.undo());
    ASSERT_TRUE(params.undo());
    EXPECT_EQ(mask().size(), 3u);
}

TEST_F(UserChangedParamTest, ClearMaskAsksNobodyWhileTheHostSuppressesUi) {
    setMask(strokes(3));
    host.utility.setSuppressInteractiveUI(true);
    // Ready to confirm: if a dialog did appear, it would be answered, the mask would be cleared
    // and the checks below would fail.
    MessageDialogAnswerer answer(MessageDialogAnswerer::How::Button, 1);
    EXPECT_EQ(press(ae::kParamClearMask), PF_Err_NONE);
    EXPECT_EQ(answer.answered(), 0);
    EXPECT_EQ(mask().size(), 3u);
    // Suppression is turned off first, so that the failing query alone must keep the dialog away.
    host.utility.setSuppressInteractiveUI(false);
    host.utility.setSuppressQueryError(PF_Err_INTERNAL_STRUCT_DAMAGED);  // a failed question too
    EXPECT_EQ(press(ae::kParamClearMask), PF_Err_NONE);
    EXPECT_EQ(mask().size(), 3u);
    // One query for each of the two presses.
    EXPECT_EQ(host.utility.suppressQueries(), 2);
}

TEST_F(UserChangedParamTest, NothingChangesWhilePaintingIsOffOrForTheSwitchItself) {
    setMask(strokes(2));
    params[ae::kParamEnablePainting].u.bd.value = 0;
    MessageDialogAnswerer answer(MessageDialogAnswerer::How::Button, 1);
    // The switch is pressed while off here and while on below, as its own change must not touch
    // the mask in either state.
    for (PF_ParamIndex i : {ae::kParamClearMask, ae::kParamInvertMask, ae::kParamEnablePainting}) {
        EXPECT_EQ(press(i), PF_Err_NONE);
        EXPECT_TRUE(params.lastChanged().empty()) << i;
    }
    params[ae::kParamEnablePainting].u.bd.value = 1;
    EXPECT_EQ(press(ae::kParamEnablePainting), PF_Err_NONE);
    EXPECT_TRUE(params.lastChanged().empty());
    EXPECT_EQ(answer.answered(), 0);
    EXPECT_EQ(mask().size(), 2u);
}

TEST_F(UserChangedParamTest, ABadStackFailsWithItsMessageAndStaysAsItWas) {
    std::vector<Stroke> s = strokes(2);
    // The largest 64-bit id has no successor: adding 1 would wrap to 0, so the inversion has to be
    // refused.
    s[1].id = std::numeric_limits<std::uint64_t>::max();
    setMask(s);
    const auto bytes = host.heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value);
    EXPECT_EQ(press(ae::kParamInvertMask), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host.out.returnMessage(), "Brenvallis: Stroke ID limit reached");
    // The refusal comes without a partial write: the stored bytes are the same as before the
    // press.
    EXPECT_EQ(host.heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value), bytes);
    // Sent directly, with null pointers after the parameters where press() supplies the button's
    // record; this is an error, not a press to ignore.
    EXPECT_EQ(host.command(PF_Cmd_USER_CHANGED_PARAM, params.array(), nullptr, nullptr),
              PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
