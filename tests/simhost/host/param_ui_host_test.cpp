// The simulated host's parameter UI, driven with a small stand-in plug-in:
// PF_Cmd_UPDATE_PARAMS_UI sent where the host sends it (the effect applied,
// a project loaded, a change the user made) when the effect asked for it at
// global setup, and PF_UpdateParamUI landing on the instance's definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sdk/ae_sdk.h"
#include "simhost/host/basic_suite.h"
#include "simhost/host/param_set.h"
#include "simhost/host/param_utils_host.h"
#include "simhost/host/project.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::simhost {
namespace {

// Indexes follow the order of the add_param calls in standInMain and start at 1, because index 0
// is the effect's input layer.
constexpr PF_ParamIndex kPlain = 1;       // float slider, not supervised
constexpr PF_ParamIndex kSupervised = 2;  // float slider, supervised

// One command as the stand-in saw it.
struct Seen {
    PF_Cmd cmd = 0;
    PF_ParamIndex changedIndex = -1;  // user-changed-param's index
    PF_ParamUIFlags supervisedUiFlags = 0;
    std::string supervisedName;
};

struct StandIn {
    PF_OutFlags globalOutFlags = PF_OutFlag_SEND_UPDATE_PARAMS_UI;
    PF_Err userChangedErr = PF_Err_NONE;
    bool writePlainOnUserChange = false;
    // What the update-params-UI command passes to PF_UpdateParamUI.
    PF_ParamIndex updateIndex = kSupervised;
    PF_ParamType updateType = PF_Param_FLOAT_SLIDER;
    // One entry per PF_UpdateParamUI call, refused ones included. Its size also numbers the names
    // that updateUi gives out.
    std::vector<PF_Err> updateResults;
    std::vector<Seen> seen;

    std::vector<PF_Cmd> commands() const {
        std::vector<PF_Cmd> c;
        for (const Seen& s : seen) {
            c.push_back(s.cmd);
        }
        return c;
    }
};
// The entry point is a plain function with no argument for test state, so it finds its script
// here. This must point to a living StandIn whenever a command is sent.
StandIn* gStandIn = nullptr;

PF_ParamDef floatParam(PF_ParamFlags flags, const char* name) {
    PF_ParamDef def{};
    def.param_type = PF_Param_FLOAT_SLIDER;
    def.flags = flags;
    // The starting value that the undo checks below expect to get back.
    def.u.fs_d.value = 50.0;
    std::snprintf(def.name, sizeof def.name, "%s", name);
    return def;
}

// Toggles the supervised slider's disabled flag and names it after the count.
PF_Err updateUi(PF_InData* in, PF_ParamDef* params[]) {
    const void* table = nullptr;
    if (in->pica_basicP->AcquireSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &table) !=
        kSPNoError) {
        return PF_Err_INVALID_CALLBACK;
    }
    const auto* suite = static_cast<const PF_ParamUtilsSuite3*>(table);
    // Edits a copy, so the instance's definition can change only if the host carries the update
    // over.
    PF_ParamDef copy = *params[kSupervised];
    copy.param_type = gStandIn->updateType;
    // A toggle rather than a set: whether the flag ends up on or off tells if the previous update
    // reached the definition passed in.
    copy.ui_flags ^= PF_PUI_DISABLED;
    // The size is read before the result is appended, so the first call writes "Update 1" and the
    // second "Update 2".
    std::snprintf(copy.name, sizeof copy.name, "Update %zu", gStandIn->updateResults.size() + 1);
    gStandIn->updateResults.push_back(
        suite->PF_UpdateParamUI(in->effect_ref, gStandIn->updateIndex, &copy));
    in->pica_basicP->ReleaseSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    // A refused update does not fail the command. The refusal is kept in updateResults, where the
    // tests look for it.
    return PF_Err_NONE;
}

PF_Err PF_API_CALL standInMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                               PF_LayerDef*, void* extra) {
    StandIn& s = *gStandIn;
    Seen seen{cmd};
    // A command may come without parameters, in which case the UI fields of the record keep their
    // defaults.
    if (params != nullptr) {
        seen.supervisedUiFlags = params[kSupervised]->ui_flags;
        seen.supervisedName = params[kSupervised]->name;
    }
    PF_Err err = PF_Err_NONE;
    switch (cmd) {
        case PF_Cmd_GLOBAL_SETUP:
            out->out_flags = s.globalOutFlags;
            break;
        case PF_Cmd_PARAMS_SETUP: {
            PF_ParamDef plain = floatParam(0, "Plain");
            PF_ParamDef supervised = floatParam(PF_ParamFlag_SUPERVISE, "Supervised");
            // This order makes "Plain" index 1 and "Supervised" index 2, so it must agree with
            // kPlain and kSupervised.
            in->inter.add_param(in->effect_ref, -1, &plain);
            in->inter.add_param(in->effect_ref, -1, &supervised);
            break;
        }
        case PF_Cmd_USER_CHANGED_PARAM:
            // What extra points to depends on the command, so the cast is made only in this case.
            seen.changedIndex = static_cast<PF_UserChangedParamExtra*>(extra)->param_index;
            if (s.writePlainOnUserChange) {
                params[kPlain]->u.fs_d.value += 1.0;
                // Marks the value as changed by the effect, as an effect must for the host to take
                // up a value written during a command.
                params[kPlain]->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
            }
            err = s.userChangedErr;
            break;
        case PF_Cmd_UPDATE_PARAMS_UI:
            err = updateUi(in, params);
            break;
        default:
            break;
    }
    // Logged after the switch but before the return, so a command that fails is still in the list.
    s.seen.push_back(seen);
    return err;
}

class ParamUiHostTest : public ::testing::Test {
  protected:
    // Runs after the members are built, so no command can be sent from the constructors of host or
    // params.
    ParamUiHostTest() { gStandIn = &standIn; }
    ~ParamUiHostTest() override { gStandIn = nullptr; }

    // Global setup and params setup with the stand-in's out flags.
    void apply(PF_OutFlags flags) {
        standIn.globalOutFlags = flags;
        // A failed assertion leaves this helper but not the test that called it.
        ASSERT_EQ(host.command(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        ASSERT_EQ(params.setup(), PF_Err_NONE);
    }

    StandIn standIn;
    // Declared before params, which is built on it and is therefore destroyed first.
    SimHost host{&standInMain, nullptr};
    ParamSet params{host};
};

TEST_F(ParamUiHostTest, TheAppliedEffectAndALoadedProjectGetTheUpdateOnlyWhenAskedFor) {
    struct Case {
        const char* name;
        PF_OutFlags flags;
        std::vector<PF_Cmd> commands;  // of a new instance that loads a project
        // In the first case 3: the original's setup, the second instance's setup and the project
        // load send one each. The command list shows two of them because the log is cleared after
        // the original is saved.
        std::size_t updates;           // PF_UpdateParamUI calls, both instances
    };
    const Case cases[] = {
        {"asked for",
         PF_OutFlag_SEND_UPDATE_PARAMS_UI | PF_OutFlag_CUSTOM_UI,
         {PF_Cmd_PARAMS_SETUP, PF_Cmd_UPDATE_PARAMS_UI, PF_Cmd_UPDATE_PARAMS_UI},
         3},
        {"not asked for", PF_OutFlag_CUSTOM_UI, {PF_Cmd_PARAMS_SETUP}, 0},
    };
    for (const Case& c : cases) {
        standIn = StandIn{};
        // A new host for each case, so its recorded updates start at zero and its out flags come
        // from this case alone.
        SimHost h{&standInMain, nullptr};
        ParamSet original{h};
        standIn.globalOutFlags = c.flags;
        ASSERT_EQ(h.command(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        ASSERT_EQ(original.setup(), PF_Err_NONE) << c.name;
        SavedProject project;
        ASSERT_EQ(saveProject(original, project), PF_Err_NONE);
        ParamSet loaded{h};
        standIn.seen.clear();
        ASSERT_EQ(loaded.setup(), PF_Err_NONE);
        ASSERT_EQ(loadProject(loaded, project), PF_Err_NONE);
        EXPECT_EQ(standIn.commands(), c.commands) << c.name;
        EXPECT_EQ(h.paramUtils.updates().size(), c.updates) << c.name;
    }
}

TEST_F(ParamUiHostTest, AUserChangeReachesTheEffectAsTheHostSendsIt) {
    struct Case {
        const char* name;
        PF_ParamIndex index;
        PF_OutFlags flags;
        PF_Err userChangedErr;
        std::vector<PF_Cmd> commands;
        PF_Err result;
    };
    const Case cases[] = {
        {"supervised",
         kSupervised,
         PF_OutFlag_SEND_UPDATE_PARAMS_UI,
         PF_Err_NONE,
         {PF_Cmd_USER_CHANGED_PARAM, PF_Cmd_UPDATE_PARAMS_UI},
         PF_Err_NONE},
        {"not supervised",
         kPlain,
         PF_OutFlag_SEND_UPDATE_PARAMS_UI,
         PF_Err_NONE,
         {PF_Cmd_UPDATE_PARAMS_UI},
         PF_Err_NONE},
        {"no update asked for",
         kSupervised,
         0,
         PF_Err_NONE,
         {PF_Cmd_USER_CHANGED_PARAM},
         PF_Err_NONE},
        {"the effect fails the change",
         kSupervised,
         PF_OutFlag_SEND_UPDATE_PARAMS_UI,
         PF_Err_OUT_OF_MEMORY,
         {PF_Cmd_USER_CHANGED_PARAM},
         PF_Err_OUT_OF_MEMORY},
    };
    for (const Case& c : cases) {
        standIn = StandIn{};
        SimHost h{&standInMain, nullptr};
        ParamSet p{h};
        standIn.globalOutFlags = c.flags;
        standIn.userChangedErr = c.userChangedErr;
        // Set for all cases, but it takes effect only where PF_Cmd_USER_CHANGED_PARAM arrives,
        // which the unsupervised case never sees.
        standIn.writePlainOnUserChange = true;
        ASSERT_EQ(h.command(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        ASSERT_EQ(p.setup(), PF_Err_NONE);
        standIn.seen.clear();
        const std::size_t steps = p.undoSteps();
        EXPECT_EQ(p.userChange(c.index, [](PF_ParamDef& d) { d.u.fs_d.value = 75.0; }), c.result)
            << c.name;
        EXPECT_EQ(standIn.commands(), c.commands) << c.name;
        if (c.commands.front() == PF_Cmd_USER_CHANGED_PARAM) {
            EXPECT_EQ(standIn.seen.front().changedIndex, c.index) << c.name;
        }
        // The user's value and the effect's answer to it are one step.
        EXPECT_EQ(p.undoSteps(), steps + 1) << c.name;
        std::vector<PF_ParamIndex> changed{c.index};
        if (c.index == kSupervised) {
            changed.insert(changed.begin(), kPlain);
        }
        EXPECT_EQ(p.lastChanged(), changed) << c.name;
        // One undo takes back both values: the supervised slider goes from 75 to 50 and the plain
        // one from 51 to 50. In the unsupervised case the plain slider goes from 75 to 50.
        ASSERT_TRUE(p.undo());
        EXPECT_EQ(p[kSupervised].u.fs_d.value, 50.0) << c.name;
        EXPECT_EQ(p[kPlain].u.fs_d.value, 50.0) << c.name;
    }
    // A button: no value of its own, so no step unless the effect changes one.
    standIn = StandIn{};
    apply(PF_OutFlag_SEND_UPDATE_PARAMS_UI);
    const std::size_t steps = params.undoSteps();
    EXPECT_EQ(params.userChange(kSupervised), PF_Err_NONE);
    EXPECT_EQ(params.undoSteps(), steps);
}

TEST_F(ParamUiHostTest, UpdatesLandOnTheInstancesDefinitionsForLaterCommands) {
    apply(PF_OutFlag_SEND_UPDATE_PARAMS_UI);
    // The update of the applied effect is on the definition...
    EXPECT_EQ(params[kSupervised].ui_flags, PF_PUI_DISABLED);
    EXPECT_STREQ(params[kSupervised].name, "Update 1");
    ASSERT_EQ(host.paramUtils.updates().size(), 1u);
    EXPECT_EQ(host.paramUtils.updates()[0].name, "Update 1");
    // ...and the next command sees it there; its own update flips it back.
    standIn.seen.clear();
    ASSERT_EQ(params.uiCommand(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    EXPECT_EQ(standIn.seen[0].supervisedUiFlags, PF_PUI_DISABLED);
    EXPECT_EQ(standIn.seen[0].supervisedName, "Update 1");
    EXPECT_EQ(params[kSupervised].ui_flags, 0);
    EXPECT_STREQ(params[kSupervised].name, "Update 2");
    // Only the UI changes: no value, no undo step.
    EXPECT_EQ(params[kSupervised].u.fs_d.value, 50.0);
    EXPECT_EQ(params.undoSteps(), 0u);

    // An index the instance does not have, or another type, is refused and
    // changes nothing.
    struct Bad {
        PF_ParamIndex index;
        PF_ParamType type;
    };
    // The instance's last index is 2, so 3 is just past the end and -1 lies before the start. The
    // third case has a valid index but calls the float slider a checkbox.
    for (const Bad& b : {Bad{3, PF_Param_FLOAT_SLIDER}, Bad{-1, PF_Param_FLOAT_SLIDER},
                         Bad{kSupervised, PF_Param_CHECKBOX}}) {
        standIn.updateIndex = b.index;
        standIn.updateType = b.type;
        // The command itself succeeds, because updateUi reports the refusal through updateResults
        // alone.
        ASSERT_EQ(params.uiCommand(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
        EXPECT_EQ(standIn.updateResults.back(), PF_Err_BAD_CALLBACK_PARAM) << b.index;
        EXPECT_STREQ(params[kSupervised].name, "Update 2") << b.index;
        // Refused updates are not recorded, so the count stays at the two accepted ones.
        EXPECT_EQ(host.paramUtils.updates().size(), 2u) << b.index;
    }

    // Outside an instance's command the update is only recorded.
    standIn.updateIndex = kSupervised;
    standIn.updateType = PF_Param_FLOAT_SLIDER;
    // Sent straight to the host instead of through params.uiCommand, so no instance is set to
    // receive the update, even though its definitions are passed along.
    ASSERT_EQ(host.command(PF_Cmd_UPDATE_PARAMS_UI, params.array()), PF_Err_NONE);
    EXPECT_EQ(host.paramUtils.updates().size(), 3u);
    EXPECT_STREQ(params[kSupervised].name, "Update 2");
    // The suite was released as often as it was acquired, on the refused updates as well.
    EXPECT_EQ(host.basic.outstanding(), 0);
}

TEST(ParamUtilsHostTest, ANameFillingAllItsBytesIsRecordedUpToItsEnd) {
    BasicSuite basic;
    ParamUtilsHost utils;
    // Must come before AcquireSuite, which can find the suite only once it is provided.
    utils.provideSuite(basic);
    const void* table = nullptr;
    ASSERT_EQ(basic.table()->AcquireSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &table),
              kSPNoError);
    PF_ParamDef def{};
    def.param_type = PF_Param_FLOAT_SLIDER;
    std::memset(def.name, 'n', sizeof def.name);  // no terminating zero
    // Nonzero bytes in these fields keep a read that runs past the name from meeting a zero at
    // once, so the extra characters would show in the recorded string.
    std::memset(&def.flags, 'f', sizeof def.flags);
    std::memset(&def.unused, 'u', sizeof def.unused);
    const auto* suite = static_cast<const PF_ParamUtilsSuite3*>(table);
    // No effect reference and no instance are involved, yet the update is accepted and recorded.
    EXPECT_EQ(suite->PF_UpdateParamUI(nullptr, 1, &def), PF_Err_NONE);
    ASSERT_EQ(utils.updates().size(), 1u);
    EXPECT_EQ(utils.updates()[0].name, std::string(sizeof def.name, 'n'));
    basic.table()->ReleaseSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
}

}  // namespace
}  // namespace brenvallis::simhost
