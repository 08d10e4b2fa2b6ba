/*
 * Checks the host side of the interaction callbacks an effect calls: adding parameters,
 * registering custom UI, checking parameters out and in, and polling for abort. Each test creates
 * an InteractHost first and then fills a callback table, whose calls take no host argument yet
 * land in that object. The test scripts values and failures on the host, calls through the table
 * as an effect would, and reads back what was recorded.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sdk/ae_sdk.h"
#include "simhost/host/interact_host.h"

namespace {

using brenvallis::simhost::InteractHost;

PF_ParamDef popup(const char* name, const char* choices) {
    PF_ParamDef def{};
    def.param_type = PF_Param_POPUP;
    // The definition starts zeroed and the copy stops one byte short, so a name that is too long
    // is cut but still terminated.
    std::strncpy(def.name, name, sizeof def.name - 1);
    def.u.pd.num_choices = 2;
    def.u.pd.dephault = 1;
    def.u.pd.value = 1;
    def.u.pd.u.namesptr = choices;
    return def;
}

TEST(InteractHostTest, AddParamRecordsEveryDefinitionWithItsText) {
    InteractHost host;
    PF_InteractCallbacks inter{};
    InteractHost::fillInteractCallbacks(inter);
    PF_ParamDef def = popup("Brenvallis", "Erase|Restore");
    EXPECT_EQ(inter.add_param(nullptr, -1, &def), PF_Err_NONE);
    // Reuses the same variable, so the first record keeps its name below only because the host
    // stored its own copy.
    def = popup("Incoming Alpha", "Preserve|Editable");
    EXPECT_EQ(inter.add_param(nullptr, -1, &def), PF_Err_NONE);
    ASSERT_EQ(host.addedParams().size(), 2u);
    EXPECT_STREQ(host.addedParams()[0].def.name, "Brenvallis");
    EXPECT_EQ(host.addedParams()[0].text, "Erase|Restore");
    EXPECT_EQ(host.addedParams()[1].text, "Preserve|Editable");
    EXPECT_EQ(host.addedParams()[1].index, -1);
}

TEST(InteractHostTest, AddParamFailsAtCallN) {
    InteractHost host;
    PF_InteractCallbacks inter{};
    InteractHost::fillInteractCallbacks(inter);
    host.failAddParamAt(2, PF_Err_OUT_OF_MEMORY);
    PF_ParamDef def = popup("a", "x|y");
    EXPECT_EQ(inter.add_param(nullptr, -1, &def), PF_Err_NONE);
    // A refused definition is not recorded but its call is counted, hence 2 stored parameters
    // after 3 calls.
    EXPECT_EQ(inter.add_param(nullptr, -1, &def), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(inter.add_param(nullptr, -1, &def), PF_Err_NONE);
    EXPECT_EQ(host.addedParams().size(), 2u);
    EXPECT_EQ(host.addParamCalls(), 3);
}

TEST(InteractHostTest, RegisterUiCheckoutCheckinAndAbort) {
    InteractHost host;
    PF_InteractCallbacks inter{};
    InteractHost::fillInteractCallbacks(inter);
    PF_CustomUIInfo ui{};
    ui.events = PF_CustomEFlag_COMP | PF_CustomEFlag_EFFECT;
    EXPECT_EQ(inter.register_ui(nullptr, &ui), PF_Err_NONE);
    ASSERT_EQ(host.registeredUi().size(), 1u);
    // COMP is 1 and EFFECT is 4, so the combined flags are 5.
    EXPECT_EQ(host.registeredUi()[0].events, 5);

    PF_ParamDef value = popup("Output Alpha", "Premultiplied|Straight");
    value.u.pd.value = 2;
    host.setParam(14, value);
    PF_ParamDef out{};
    EXPECT_EQ(inter.checkout_param(nullptr, 14, 0, 1, 24, &out), PF_Err_NONE);
    EXPECT_EQ(out.u.pd.value, 2);
    // Index 3 was never set. The failed checkout leaves nothing to check in, so the count stays at
    // the 1 from index 14.
    EXPECT_EQ(inter.checkout_param(nullptr, 3, 0, 1, 24, &out), PF_Err_INVALID_INDEX);
    EXPECT_EQ(host.outstandingCheckouts(), 1);
    EXPECT_EQ(inter.checkin_param(nullptr, &out), PF_Err_NONE);
    EXPECT_EQ(host.outstandingCheckouts(), 0);
    EXPECT_NE(inter.checkin_param(nullptr, &out), PF_Err_NONE);
    EXPECT_EQ(host.checkinMisuses(), 1);

    // Only what is checked out goes back: a second checkin of one of two
    // checkouts, or of a copy, is refused and leaves the other outstanding.
    PF_ParamDef a{};
    PF_ParamDef b{};
    ASSERT_EQ(inter.checkout_param(nullptr, 14, 0, 1, 24, &a), PF_Err_NONE);
    ASSERT_EQ(inter.checkout_param(nullptr, 14, 0, 1, 24, &b), PF_Err_NONE);
    // Same contents as b at a different address: matching values are not enough to count as the
    // checked-out definition.
    PF_ParamDef copy = b;
    EXPECT_EQ(inter.checkin_param(nullptr, &a), PF_Err_NONE);
    EXPECT_NE(inter.checkin_param(nullptr, &a), PF_Err_NONE);
    EXPECT_NE(inter.checkin_param(nullptr, &copy), PF_Err_NONE);
    // One misuse from the repeated checkin above, plus the second checkin of a and the one of the
    // copy.
    EXPECT_EQ(host.checkinMisuses(), 3);
    EXPECT_EQ(host.outstandingCheckouts(), 1);
    EXPECT_EQ(inter.checkin_param(nullptr, &b), PF_Err_NONE);
    EXPECT_EQ(host.outstandingCheckouts(), 0);

    // Calls 1 and 2 let the effect go on, and call 3 reports the cancel.
    host.abortFromCall(3);
    EXPECT_EQ(inter.abort(nullptr), PF_Err_NONE);
    EXPECT_EQ(inter.abort(nullptr), PF_Err_NONE);
    EXPECT_EQ(inter.abort(nullptr), PF_Interrupt_CANCEL);
    EXPECT_EQ(host.abortCalls(), 3);
}

}  // namespace
