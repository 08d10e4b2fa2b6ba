// The inspector parameters through EffectMain, as the simulated host sends
// the update-params-UI and user-changed-param commands: which parameters the
// update enables for each kind and place of the selected stroke, with
// Editing and painting, the two names it keeps, what it sends again, and
// its failures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/mask_format.h"
#include "host/effect_main.h"
#include "host/params.h"
#include "host/preview_session.h"
#include "sdk/ae_sdk.h"
#include "simhost/param_set.h"
#include "simhost/sim_host.h"

namespace brenvallis {
namespace {

using namespace ae;
using Indices = std::vector<PF_ParamIndex>;

// The parameters whose enabled state the update keeps, in its order.
const Indices kManaged = {kParamBrushDuration,    kParamBrushPressure,    kParamStrokeStack,
                          kParamCurrentFrameOnly, kParamSelectedLifetime, kParamStartFrame,
                          kParamEndFrame,         kParamSelectedOpacity,  kParamMoveEarlier,
                          kParamMoveLater,        kParamDeleteStroke};

Stroke strokeOf(std::uint64_t id, StrokeLifetime lifetime, PaintMode mode = PaintMode::Erase) {
    Stroke s;
    s.id = id;
    s.lifetime = lifetime;
    s.mode = mode;
    if (lifetime != StrokeLifetime::Constant) {
        s.start = 10;
        s.length = lifetime == StrokeLifetime::Single ? 1 : 3;
        s.timeScale = 24;
    }
    return s;
}

// Constant, Single and Range, bottom first.
std::vector<Stroke> threeKinds() {
    return {strokeOf(1, StrokeLifetime::Constant), strokeOf(2, StrokeLifetime::Single),
            strokeOf(3, StrokeLifetime::Range)};
}

class InspectorParamsUiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(host.command(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        ASSERT_EQ(params.setup(), PF_Err_NONE);  // the effect applied: one update
        host.in->time_scale = 24;
        host.in->local_time_step = 1;
    }
    void TearDown() override {
        ae::PreviewSession::end(painting);
        host.command(PF_Cmd_GLOBAL_SETDOWN);
    }

    void setMask(const std::vector<Stroke>& strokes) {
        PF_ParamDef& p = params[kParamMaskStrokes];
        PF_Handle old = p.u.arb_d.value;
        p.u.arb_d.value = host.heap.adopt(writeMaskBinary(strokes));
        host.heap.dispose(old);
    }
    void setDisabled(const Indices& indices, bool disabled) {
        for (PF_ParamIndex i : indices) {
            PF_ParamUIFlags& f = params[i].ui_flags;
            f = disabled ? (f | PF_PUI_DISABLED) : (f & ~PF_PUI_DISABLED);
        }
    }
    // The managed parameters the host's definitions show enabled.
    Indices enabledNow() {
        Indices on;
        for (PF_ParamIndex i : kManaged) {
            if ((params[i].ui_flags & PF_PUI_DISABLED) == 0) {
                on.push_back(i);
            }
        }
        return on;
    }
    Indices sentIndices() {
        Indices sent;
        for (const auto& u : host.paramUtils.updates()) {
            sent.push_back(u.index);
        }
        return sent;
    }
    PF_Err update() {
        host.paramUtils.clearUpdates();
        return params.uiCommand(PF_Cmd_UPDATE_PARAMS_UI);
    }
    void startPainting(const std::vector<Stroke>& penDown) {
        auto document = std::make_shared<Document>();
        document->strokes = penDown;
        painting =
            ae::PreviewSession::create(host.in.get(), nullptr, ae::PreviewDocumentRef{document, 5});
    }

    simhost::SimHost host{&EffectMain, &PluginDataEntryFunction2};
    simhost::ParamSet params{host};
    std::shared_ptr<ae::PreviewSession> painting;
};

TEST_F(InspectorParamsUiTest, TheAppliedEffectShowsItsNamesAndNothingSelected) {
    EXPECT_STREQ(params[kParamEraseRestore].name, "Brenvallis");
    EXPECT_STREQ(params[kParamStrokeStack].name, "Stroke Stack | F 0");
    EXPECT_EQ(enabledNow(), (Indices{kParamBrushDuration, kParamBrushPressure, kParamStrokeStack,
                                     kParamCurrentFrameOnly}));
    EXPECT_EQ(params.undoSteps(), 0u);
}

TEST_F(InspectorParamsUiTest, EnabledStatesFollowEditingPaintingAndTheSelectedStroke) {
    constexpr PF_ParamIndex E15 = kParamBrushDuration, E16 = kParamBrushPressure,
                            E17 = kParamStrokeStack, E19 = kParamCurrentFrameOnly,
                            L21 = kParamSelectedLifetime, S22 = kParamStartFrame,
                            N23 = kParamEndFrame, O24 = kParamSelectedOpacity,
                            U25 = kParamMoveEarlier, D26 = kParamMoveLater,
                            X27 = kParamDeleteStroke;
    const std::vector<Stroke> invertOnly = {
        strokeOf(7, StrokeLifetime::Constant, PaintMode::Invert)};
    const std::vector<Stroke> invertMiddle = {strokeOf(1, StrokeLifetime::Range),
                                              strokeOf(2, StrokeLifetime::Range, PaintMode::Invert),
                                              strokeOf(3, StrokeLifetime::Single)};
    struct Case {
        const char* name;
        std::vector<Stroke> strokes;
        A_long selected;
        bool editing;
        bool painting;
        Indices enabled;
    };
    const Case cases[] = {
        {"Editing off", threeKinds(), 2, false, false, {}},
        {"no selection", threeKinds(), 0, true, false, {E15, E16, E17, E19}},
        {"a negative selection", threeKinds(), -3, true, false, {E15, E16, E17, E19}},
        {"a selection past the end", threeKinds(), 4, true, false, {E15, E16, E17, E19}},
        {"Constant, first", threeKinds(), 1, true, false, {E15, E16, E17, E19, L21, O24, D26, X27}},
        {"Single, middle",
         threeKinds(),
         2,
         true,
         false,
         {E15, E16, E17, E19, L21, S22, O24, U25, D26, X27}},
        {"Range, last",
         threeKinds(),
         3,
         true,
         false,
         {E15, E16, E17, E19, L21, S22, N23, O24, U25, X27}},
        {"Invert, only", invertOnly, 1, true, false, {E15, E16, E17, E19, L21, X27}},
        {"Range Invert, middle",
         invertMiddle,
         2,
         true,
         false,
         {E15, E16, E17, E19, L21, S22, N23, U25, D26, X27}},
        {"painting, Editing on", threeKinds(), 2, true, true, {E15, E16}},
        {"painting, Editing off", threeKinds(), 2, false, true, {}},
    };
    for (const Case& c : cases) {
        for (const bool startDisabled : {false, true}) {
            setMask(c.strokes);
            params[kParamSelectedStroke].u.sd.value = c.selected;
            params[kParamEnablePainting].u.bd.value = c.editing ? 1 : 0;
            if (c.painting) {
                startPainting(c.strokes);
            }
            setDisabled(kManaged, startDisabled);
            params[kParamEraseRestore].ui_flags |= PF_PUI_DISABLED;
            ASSERT_EQ(update(), PF_Err_NONE) << c.name;
            EXPECT_EQ(enabledNow(), c.enabled) << c.name << (startDisabled ? ", from off" : "");
            EXPECT_EQ(params[kParamEraseRestore].ui_flags & PF_PUI_DISABLED, 0) << c.name;
            // Only those that differed were sent, in order, after parameter 2.
            Indices differed{kParamEraseRestore};
            for (PF_ParamIndex i : kManaged) {
                const bool on = std::find(c.enabled.begin(), c.enabled.end(), i) != c.enabled.end();
                if (on == startDisabled) {
                    differed.push_back(i);
                }
            }
            EXPECT_EQ(sentIndices(), differed) << c.name << (startDisabled ? ", from off" : "");
            // Only the UI changed: no value, no undo step.
            EXPECT_TRUE(params.lastChanged().empty()) << c.name;
            ae::PreviewSession::end(painting);
        }
    }
    EXPECT_EQ(params.undoSteps(), 0u);
    EXPECT_EQ(host.basic.outstanding(), 0);
    EXPECT_EQ(host.heap.outstandingLocks(), 0);
}

TEST_F(InspectorParamsUiTest, ASecondUpdateSendsOnlyWhatDiffers) {
    setMask(threeKinds());
    params[kParamSelectedStroke].u.sd.value = 1;  // Constant, first
    ASSERT_EQ(update(), PF_Err_NONE);
    ASSERT_EQ(update(), PF_Err_NONE);
    EXPECT_EQ(sentIndices(), Indices{kParamEraseRestore});  // parameter 2 every time

    params[kParamSelectedStroke].u.sd.value = 3;  // Range, last
    ASSERT_EQ(update(), PF_Err_NONE);
    EXPECT_EQ(sentIndices(), (Indices{kParamEraseRestore, kParamStartFrame, kParamEndFrame,
                                      kParamMoveEarlier, kParamMoveLater}));

    // The user switches Editing off: the effect's own update sends the
    // change, the host's update that follows only parameter 2 again.
    host.paramUtils.clearUpdates();
    ASSERT_EQ(params.userChange(kParamEnablePainting, [](PF_ParamDef& d) { d.u.bd.value = 0; }),
              PF_Err_NONE);
    EXPECT_EQ(sentIndices(),
              (Indices{kParamEraseRestore, kParamBrushDuration, kParamBrushPressure,
                       kParamStrokeStack, kParamCurrentFrameOnly, kParamSelectedLifetime,
                       kParamStartFrame, kParamEndFrame, kParamSelectedOpacity, kParamMoveEarlier,
                       kParamDeleteStroke, kParamEraseRestore}));
    EXPECT_TRUE(enabledNow().empty());
    EXPECT_EQ(params.lastChanged(), Indices{kParamEnablePainting});
}

TEST_F(InspectorParamsUiTest, TheStrokeStackNamesTheCurrentFrameAndIsRenamedOnlyWhenItChanges) {
    struct Case {
        A_long time, timeStep, localTimeStep;
        const char* name;
    };
    const Case cases[] = {
        {48, 1, 1, "Stroke Stack | F 48"},
        {-1, 1, 1, "Stroke Stack | F -1"},     // rounded down
        {-25, 1, 24, "Stroke Stack | F -2"},   // frames of 24 units
        {100, -10, 0, "Stroke Stack | F 10"},  // the time step when the local one is 0
        {30, 1, -3, "Stroke Stack | F 10"},    // a negative local step counts as its size
        {500, 0, 0, "Stroke Stack | F 0"},     // no frame duration
        {-2147483647 - 1, 1, 1, "Stroke Stack | F -2147483648"},
    };
    for (const Case& c : cases) {
        host.in->current_time = c.time;
        host.in->time_step = c.timeStep;
        host.in->local_time_step = c.localTimeStep;
        std::snprintf(params[kParamEraseRestore].name, sizeof params[0].name, "%s", "Renamed");
        params[kParamEraseRestore].ui_flags |= PF_PUI_DISABLED;
        const std::string before = params[kParamStrokeStack].name;
        ASSERT_EQ(update(), PF_Err_NONE) << c.name;
        EXPECT_STREQ(params[kParamStrokeStack].name, c.name);
        EXPECT_STREQ(params[kParamEraseRestore].name, "Brenvallis");
        EXPECT_EQ(params[kParamEraseRestore].ui_flags & PF_PUI_DISABLED, 0);
        const Indices sent = sentIndices();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0], kParamEraseRestore);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), kParamStrokeStack), before == c.name ? 0 : 1)
            << c.name;
        // The same frame again: not renamed.
        ASSERT_EQ(update(), PF_Err_NONE);
        EXPECT_EQ(sentIndices(), Indices{kParamEraseRestore}) << c.name;
    }
}

TEST_F(InspectorParamsUiTest, WithoutTheSuiteTheUpdateFailsWith515AndChangesNothing) {
    host.basic.withhold(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    host.in->current_time = 12;
    EXPECT_EQ(update(), PF_Err_INVALID_CALLBACK);
    EXPECT_TRUE(host.paramUtils.updates().empty());
    EXPECT_STREQ(params[kParamStrokeStack].name, "Stroke Stack | F 0");
    EXPECT_EQ(host.out.returnMessage(), "");
    EXPECT_EQ(host.basic.outstanding(), 0);
    host.basic.withhold(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, false);
    EXPECT_EQ(update(), PF_Err_NONE);
    EXPECT_STREQ(params[kParamStrokeStack].name, "Stroke Stack | F 12");
}

TEST_F(InspectorParamsUiTest, AFailingUpdateKeepsTheEarlierOnesAndReturnsItsError) {
    setMask(threeKinds());
    params[kParamSelectedStroke].u.sd.value = 2;
    host.in->current_time = 7;    // renames parameter 17: sent second
    setDisabled(kManaged, true);  // every managed one differs
    host.paramUtils.failUpdateAt(4, PF_Err_INTERNAL_STRUCT_DAMAGED);  // Brush Pressure's
    EXPECT_EQ(update(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(sentIndices(), (Indices{kParamEraseRestore, kParamStrokeStack, kParamBrushDuration}));
    EXPECT_STREQ(params[kParamStrokeStack].name, "Stroke Stack | F 7");
    EXPECT_EQ(enabledNow(), Indices{kParamBrushDuration});  // the rest skipped
    EXPECT_EQ(host.out.returnMessage(), "");
    EXPECT_EQ(host.basic.outstanding(), 0);
    EXPECT_EQ(host.heap.outstandingLocks(), 0);
    // The next update finishes the job.
    EXPECT_EQ(update(), PF_Err_NONE);
    EXPECT_EQ(enabledNow(), (Indices{kParamBrushDuration, kParamBrushPressure, kParamStrokeStack,
                                     kParamCurrentFrameOnly, kParamSelectedLifetime,
                                     kParamStartFrame, kParamSelectedOpacity, kParamMoveEarlier,
                                     kParamMoveLater, kParamDeleteStroke}));
}

}  // namespace
}  // namespace brenvallis
