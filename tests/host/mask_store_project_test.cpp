// "Mask Strokes" through the host's own paths: parameter values with the
// undo record of the changed-value flags, project save and load by disk id,
// and effect duplication.
#include <gtest/gtest.h>

#include <vector>

#include "core/mask_format.h"
#include "entry/effect_main.h"
#include "host/mask_writers.h"
#include "host/params.h"
#include "mask_store_test_support.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/param_set.h"
#include "simhost/host/project.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::ae {
namespace {

using simhost::ParamSet;
using simhost::SavedProject;
using simhost::SimHost;
using store_testing::Bytes;
using store_testing::kEmptyDocument;
using store_testing::makeStrokes;

// Takes the mask parameter through a simulated host and compares the resulting handle bytes with
// the serialized form of the strokes. The fixture owns one host, and each test builds its
// parameter sets on it, runs setup before anything else, writes through a command or a project
// load, then reads the bytes back. Parameter sets are locals of the test body, so they are gone
// before the closing tidiness check, and the host outlives them.
class StoreProjectTest : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_TRUE(host.tidy()); }

    std::vector<std::uint8_t> maskOf(ParamSet& p) {
        return host.heap.bytes(p[kParamMaskStrokes].u.arb_d.value);
    }

    // A command that writes `strokes` into "Mask Strokes", as Clear Mask does.
    PF_Err writeMask(ParamSet& p, const std::vector<Stroke>& strokes) {
        // Going through run rather than touching the handle directly is what lets the tests read
        // lastChanged and undoSteps for this write afterwards.
        return p.run([&](PF_ParamDef** params) {
            writeStrokesToMaskParam(host.in.get(), *params[kParamMaskStrokes], strokes);
            return PF_Err_NONE;
        });
    }

    SimHost host{&EffectMain, &PluginDataEntryFunction2};
};

TEST_F(StoreProjectTest, EveryWriteIsOneUndoStepAndAnUnchangedEditIsNone) {
    std::vector<Bytes> history;
    {
        ParamSet p(host);
        ASSERT_EQ(p.setup(), PF_Err_NONE);
        ASSERT_EQ(p.size(), 30u);
        EXPECT_EQ(maskOf(p), kEmptyDocument);

        // The two lists differ in stroke count, point count and seeds (1 and 2 against 7 to 10),
        // so writing one over the other must change the bytes.
        const auto a = makeStrokes(2, 3, 1);
        const auto b = makeStrokes(4, 2, 7);
        ASSERT_EQ(writeMask(p, a), PF_Err_NONE);
        EXPECT_EQ(p.lastChanged(), std::vector<PF_ParamIndex>{kParamMaskStrokes});
        ASSERT_EQ(writeMask(p, b), PF_Err_NONE);
        // Two writes give exactly two steps, so setup must not have recorded one of its own.
        EXPECT_EQ(p.undoSteps(), 2u);

        // The Effect Controls writer with the same strokes changes nothing.
        ASSERT_EQ(p.run([&](PF_ParamDef** params) {
            writeStrokesToMaskParamCached(host.in.get(), *params[kParamMaskStrokes], b);
            return PF_Err_NONE;
        }),
                  PF_Err_NONE);
        EXPECT_TRUE(p.lastChanged().empty());
        EXPECT_EQ(p.undoSteps(), 2u);

        // The steps unwind from b to a to the empty document. The third undo has nothing left and
        // returns false.
        ASSERT_TRUE(p.undo());
        EXPECT_EQ(maskOf(p), writeMaskBinary(a));
        ASSERT_TRUE(p.undo());
        EXPECT_EQ(maskOf(p), kEmptyDocument);
        EXPECT_FALSE(p.undo());
    }
}

TEST_F(StoreProjectTest, SavedProjectsReopenWithTheSameValuesInTheSameIndices) {
    const auto strokes = makeStrokes(3, 5);
    SavedProject project;
    {
        ParamSet p(host);
        ASSERT_EQ(p.setup(), PF_Err_NONE);
        ASSERT_EQ(writeMask(p, strokes), PF_Err_NONE);
        // Indices whose ids are out of order: 9 and 10 (27, 28), 17 and 18 (17, 15).
        p[kParamIncomingAlpha].u.pd.value = kPopupEditable;
        p[kParamInputAlpha].u.pd.value = kPopupStraight;
        p[kParamShowMaskOverlay].u.bd.value = 1;
        p[kParamCurrentFrameOnly].u.bd.value = 1;
        p[kParamSelectedStroke].u.sd.value = 3;
        // Saving inside this scope means the source parameter set is destroyed before the reload,
        // so the project has to carry its own flat mask bytes.
        ASSERT_EQ(simhost::saveProject(p, project), PF_Err_NONE);
    }
    // The saved values are keyed by disk id, not by parameter index: index 9 is looked up as 27,
    // and the mask as 11.
    EXPECT_EQ(project.values.at(27).value.pd.value, kPopupEditable);
    EXPECT_EQ(project.values.at(11).flat, writeMaskBinary(strokes));

    ParamSet reopened(host);
    ASSERT_EQ(reopened.setup(), PF_Err_NONE);
    ASSERT_EQ(simhost::loadProject(reopened, project), PF_Err_NONE);
    EXPECT_EQ(maskOf(reopened), writeMaskBinary(strokes));
    EXPECT_EQ(reopened[kParamIncomingAlpha].u.pd.value, kPopupEditable);
    EXPECT_EQ(reopened[kParamInputAlpha].u.pd.value, kPopupStraight);
    EXPECT_EQ(reopened[kParamShowMaskOverlay].u.bd.value, 1);
    EXPECT_EQ(reopened[kParamCurrentFrameOnly].u.bd.value, 1);
    EXPECT_EQ(reopened[kParamSelectedStroke].u.sd.value, 3);
    // This parameter was not set before saving, so a neighbour's value restored to the wrong index
    // could show up here.
    EXPECT_EQ(reopened[kParamOutputAlpha].u.pd.value, kPopupPremultiplied);
}

TEST_F(StoreProjectTest, AnOlderProjectLoadsAsVersionFiveAndADamagedOneIsRefused) {
    SavedProject project;
    {
        ParamSet p(host);
        ASSERT_EQ(p.setup(), PF_Err_NONE);
        ASSERT_EQ(simhost::saveProject(p, project), PF_Err_NONE);
    }
    // The version-1 blob is 60 bytes: a 16-byte header, 28 bytes of stroke fields and two 8-byte
    // points. Loaded as version 5 it becomes 108, with a 68-byte record and 12-byte points that
    // include pressure.
    project.values.at(11).flat.assign(store_testing::kVersion1Blob.begin(),
                                      store_testing::kVersion1Blob.end());
    {
        ParamSet p(host);
        ASSERT_EQ(p.setup(), PF_Err_NONE);
        ASSERT_EQ(simhost::loadProject(p, project), PF_Err_NONE);
        EXPECT_EQ(maskOf(p), store_testing::kVersion1AsVersion5);
    }
    // Losing one byte cuts the second point short while the record still announces two points.
    project.values.at(11).flat.pop_back();
    // A fresh set is needed so that the empty document seen below is the default and not a remnant
    // of the successful load.
    ParamSet p(host);
    ASSERT_EQ(p.setup(), PF_Err_NONE);
    EXPECT_EQ(simhost::loadProject(p, project), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(maskOf(p), kEmptyDocument);  // the default stays
}

TEST_F(StoreProjectTest, ADuplicatedEffectHasItsOwnCopyOfTheMask) {
    const auto strokes = makeStrokes(2, 2);
    ParamSet original(host);
    ASSERT_EQ(original.setup(), PF_Err_NONE);
    ASSERT_EQ(writeMask(original, strokes), PF_Err_NONE);
    ParamSet copy(host);
    ASSERT_EQ(copy.setup(), PF_Err_NONE);
    ASSERT_EQ(simhost::duplicateEffect(original, copy), PF_Err_NONE);
    EXPECT_NE(copy[kParamMaskStrokes].u.arb_d.value, original[kParamMaskStrokes].u.arb_d.value);
    EXPECT_EQ(maskOf(copy), writeMaskBinary(strokes));
    // Emptying the original while both sets are alive shows that the copy's bytes do not depend on
    // the original's handle.
    ASSERT_EQ(writeMask(original, {}), PF_Err_NONE);
    EXPECT_EQ(maskOf(copy), writeMaskBinary(strokes));
}

}  // namespace
}  // namespace brenvallis::ae
