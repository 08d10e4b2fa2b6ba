// Params setup through EffectMain: every added definition against the table
// written out by hand, and the failure rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "entry/effect_main.h"
#include "host/params.h"
#include "mask_store_test_support.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::ae {
namespace {

using simhost::RecordedParam;
using simhost::SimHost;

// Sends PF_Cmd_PARAMS_SETUP to EffectMain through a simulated host that records the definitions it
// is given, then checks that record. The rows of kTable are turned by expectedDef into complete
// PF_ParamDef records, which are compared with the recorded ones byte for byte. The failure tests
// make one add, the UI registration or an allocation fail, and check how far setup got, what it
// reported and which handles are still live. The default handle of "Mask Strokes" passes to the
// host with its add, so each test that gets that far must dispose it before the heap can balance.
enum class Kind { Checkbox, Popup, Float, Int, Button, Arbitrary, None };

// One row of the table. The members with defaults come last, so a row can stop after the last
// value its kind needs: a button ends with its label, while a popup must spell out the zeros in
// between to reach its choice count.
struct Expected {
    A_long id;
    PF_ParamType type;
    const char* name;
    PF_ParamFlags flags;
    PF_ParamUIFlags ui;
    Kind kind;
    const char* text = "";  // checkbox or button label, popup choices
    double value = 0;       // checkbox, popup, slider value (= default)
    double validMin = 0, validMax = 0, sliderMin = 0, sliderMax = 0;
    int precision = 0;
    int display = 0;
    // Written out separately from the text, so a popup whose list and count disagree is noticed:
    // "Constant|Single|Range" goes with 3.
    int choices = 0;
};

constexpr PF_ParamFlags F = 0x6;    // fixed
constexpr PF_ParamFlags FS = 0x46;  // fixed, supervised
// The UI flags of each row except index 2, which has 0x82.
constexpr PF_ParamUIFlags H = 0x208;

// A slider whose valid and slider ranges are both 0 to 100, with precision 0 and display flag 1;
// the rows differ in id, name, default and flags.
Expected percent(A_long id, const char* name, double dflt, PF_ParamFlags flags) {
    return {id, 10, name, flags, H, Kind::Float, "", dflt, 0, 100, 0, 100, 0, 1};
}

// Indices 1 to 29, in the order they must be added.
const std::vector<Expected> kTable = {
    {1, 4, "Enable Painting", FS, H, Kind::Checkbox, "Editing", 1},
    {2, 7, "Brenvallis", F, 0x82, Kind::Popup, "Erase|Restore", 1, 0, 0, 0, 0, 0, 0, 2},
    {3, 10, "Brush Size", F, H, Kind::Float, "", 100, 1, 8192, 1, 1000, 1, 0},
    percent(4, "Hardness", 100, F),
    percent(5, "Opacity", 100, F),
    percent(6, "Flow", 100, F),
    {7, 15, "Clear Mask", FS, H, Kind::Button, "Clear"},
    {8, 15, "Invert Mask", FS, H, Kind::Button, "Invert"},
    {27, 7, "Incoming Alpha", F, H, Kind::Popup, "Preserve|Editable", 1, 0, 0, 0, 0, 0, 0, 2},
    {28, 7, "Input Alpha", F, H, Kind::Popup, "Premultiplied|Straight", 1, 0, 0, 0, 0, 0, 0, 2},
    {9, 4, "Show Mask Overlay", F, H, Kind::Checkbox, "Viewer only", 0},
    percent(10, "Overlay Opacity", 35, F),
    {11, 11, "Mask Strokes", 0x2, H, Kind::Arbitrary},
    {12, 7, "Output Alpha", F, H, Kind::Popup, "Premultiplied|Straight", 1, 0, 0, 0, 0, 0, 0, 2},
    {13, 7, "Brush Duration", F, H, Kind::Popup, "Constant|Single", 1, 0, 0, 0, 0, 0, 0, 2},
    {14, 4, "Brush Pressure", F, H, Kind::Checkbox, "Enable tablet pressure", 1},
    {17, 9, "Stroke Stack", 0x26, H, Kind::None},
    {15, 13, "Stroke Stack", 0x20, H, Kind::None},
    {16, 4, "Current Frame Only", FS, H, Kind::Checkbox, "Filter stroke list", 0},
    {18, 1, "Selected stroke", F, H, Kind::Int, "", 0, 0, 1000000, 0, 1000000},
    {19, 7, "Selected Lifetime", FS, H, Kind::Popup, "Constant|Single|Range", 1, 0, 0, 0, 0, 0, 0,
     3},
    {20, 1, "Start (layer frame)", FS, H, Kind::Int, "", 0, -1000000, 1000000, -100, 1000},
    {21, 1, "End (inclusive)", FS, H, Kind::Int, "", 0, -1000000, 1000000, -100, 1000},
    percent(22, "Selected Opacity", 100, FS),
    {23, 15, "Move Earlier", FS, H, Kind::Button, "Up"},
    {24, 15, "Move Later", FS, H, Kind::Button, "Down"},
    {25, 15, "Delete Stroke", FS, H, Kind::Button, "Delete selected"},
    {26, 14, "", 0, H, Kind::None},
    {29, 7, "Pressure Target", F, H, Kind::Popup, "Size|Hardness|Opacity|Flow", 1, 0, 0, 0, 0, 0, 0,
     4},
};

class ParamsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // The host owns the default handle of "Mask Strokes" once it was added.
        for (const RecordedParam& p : host.interact.addedParams()) {
            // Kind is not recorded, so the parameter type decides whether arb_d is the union
            // member in use. The isLive test keeps a handle that is already gone from being
            // disposed twice.
            if (p.def.param_type == PF_Param_ARBITRARY_DATA &&
                host.heap.isLive(p.def.u.arb_d.dephault)) {
                host.heap.dispose(p.def.u.arb_d.dephault);
            }
        }
        // Runs after the disposal above, since a default handle still live would count as a leak.
        EXPECT_TRUE(host.tidy());
    }

    // Clears the output record first, so that num_params read afterwards can only come from this
    // command.
    PF_Err paramsSetup() {
        host.out.reset();
        return host.command(PF_Cmd_PARAMS_SETUP);
    }

    // Calls the entry points linked into the test directly, without loading a module. Each test
    // gets its own fixture and so starts with an empty record and heap.
    SimHost host{&EffectMain, &PluginDataEntryFunction2};
};

// A zeroed definition with only the named fields set: every byte of the
// record is compared, so nothing else may be set.
PF_ParamDef expectedDef(const Expected& e, PF_Handle maskDefault) {
    PF_ParamDef d;
    // Clears padding and unused union bytes as well, which plain member initialisation need not
    // do; the later memcmp would see them.
    std::memset(&d, 0, sizeof d);
    d.uu.id = e.id;
    d.ui_flags = e.ui;
    d.param_type = e.type;
    // Copies at most one byte less than the array holds, so the zero from the memset always ends
    // the name.
    std::strncpy(d.name, e.name, sizeof d.name - 1);
    d.flags = e.flags;
    // Only the popup at index 2 has these UI flags, and only it carries a size for its custom
    // control.
    if (e.ui == 0x82) {
        d.ui_width = 488;
        d.ui_height = 544;
    }
    switch (e.kind) {
        case Kind::Checkbox:
            d.u.bd.value = static_cast<PF_ParamValue>(e.value);
            d.u.bd.dephault = static_cast<PF_Boolean>(e.value);
            break;
        case Kind::Popup:
            // The popups in the table all start at their first choice, and popup values count from
            // 1, so the row's value is not consulted here.
            d.u.pd.value = 1;
            d.u.pd.dephault = 1;
            d.u.pd.num_choices = static_cast<A_short>(e.choices);
            break;
        case Kind::Float:
            d.u.fs_d.value = e.value;
            // The value is stored in double precision but the default and the limits in single,
            // hence the casts; the numbers in the table are whole and small enough to survive them
            // exactly.
            d.u.fs_d.dephault = static_cast<PF_FpShort>(e.value);
            d.u.fs_d.valid_min = static_cast<PF_FpShort>(e.validMin);
            d.u.fs_d.valid_max = static_cast<PF_FpShort>(e.validMax);
            d.u.fs_d.slider_min = static_cast<PF_FpShort>(e.sliderMin);
            d.u.fs_d.slider_max = static_cast<PF_FpShort>(e.sliderMax);
            d.u.fs_d.precision = static_cast<PF_ValueDisplayPrecision>(e.precision);
            d.u.fs_d.display_flags = static_cast<A_short>(e.display);
            d.u.fs_d.curve_tolerance = 0.05f;
            break;
        case Kind::Int:
            d.u.sd.value = static_cast<PF_ParamValue>(e.value);
            d.u.sd.dephault = static_cast<PF_ParamValue>(e.value);
            d.u.sd.valid_min = static_cast<PF_ParamValue>(e.validMin);
            d.u.sd.valid_max = static_cast<PF_ParamValue>(e.validMax);
            d.u.sd.slider_min = static_cast<PF_ParamValue>(e.sliderMin);
            d.u.sd.slider_max = static_cast<PF_ParamValue>(e.sliderMax);
            break;
        case Kind::Arbitrary:
            // This id belongs to the arbitrary data and is separate from the parameter's own id,
            // which is 11 for the same row.
            d.u.arb_d.id = 12;
            // The handle differs from run to run, so the caller passes in the recorded one and
            // this field always matches. What the handle holds is checked by the test of the empty
            // document.
            d.u.arb_d.dephault = maskDefault;
            break;
        case Kind::Button:
        case Kind::None:
            break;
    }
    return d;
}

TEST_F(ParamsTest, AddsTheTwentyNineParametersOfTheTableInOrder) {
    ASSERT_EQ(paramsSetup(), PF_Err_NONE);
    const auto& added = host.interact.addedParams();
    ASSERT_EQ(added.size(), kTable.size());
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        const Expected& e = kTable[i];
        const RecordedParam& p = added[i];
        SCOPED_TRACE("index " + std::to_string(i + 1) + " \"" + e.name + "\"");
        // An index of -1 asks the host to append, so the order of the calls alone decides each
        // parameter's index.
        EXPECT_EQ(p.index, -1);
        // Row i describes parameter i + 1, because index 0 is the input layer, which the host
        // supplies itself. Row 8, for example, is index 9 and has id 27.
        EXPECT_EQ(p.def.uu.id, kParamDiskIds[i + 1]);
        EXPECT_EQ(p.text, e.text);
        // The handle is passed for each row but used only for the arbitrary one; for other kinds
        // expectedDef ignores it.
        PF_ParamDef want = expectedDef(e, p.def.u.arb_d.dephault);
        PF_ParamDef got = p.def;
        // The label and choice pointers are checked through the copied text.
        if (e.kind == Kind::Checkbox) {
            // The expected record has a null pointer here from its memset, while the recorded one
            // holds an address that cannot be predicted.
            got.u.bd.u.nameptr = nullptr;
        } else if (e.kind == Kind::Popup) {
            got.u.pd.u.namesptr = nullptr;
        } else if (e.kind == Kind::Button) {
            got.u.button_d.u.namesptr = nullptr;
        }
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0);
        // These repeat part of the memcmp, which can only say that some byte differs; they name
        // the field and show both values.
        EXPECT_EQ(p.def.uu.id, e.id);
        EXPECT_STREQ(p.def.name, e.name);
        EXPECT_EQ(p.def.flags, e.flags);
        EXPECT_EQ(p.def.ui_flags, e.ui);
    }
    // The 29 added parameters and the input layer at index 0.
    EXPECT_EQ(host.out->num_params, 30);
    ASSERT_EQ(host.interact.registeredUi().size(), 1u);
    PF_CustomUIInfo ui;
    // Zeroed for the same reason as the definitions: the whole record is compared, so a setup that
    // fills in anything besides events fails.
    std::memset(&ui, 0, sizeof ui);
    ui.events = 5;
    EXPECT_EQ(std::memcmp(&ui, &host.interact.registeredUi()[0], sizeof ui), 0);
}

TEST_F(ParamsTest, TheMaskDefaultIsAHandleOfTheEmptyDocument) {
    ASSERT_EQ(paramsSetup(), PF_Err_NONE);
    // The record starts with parameter 1, so index 13 is found at position 12.
    const RecordedParam& mask = host.interact.addedParams()[kParamMaskStrokes - 1];
    EXPECT_EQ(mask.def.u.arb_d.value, nullptr);
    ASSERT_TRUE(host.heap.isLive(mask.def.u.arb_d.dephault));
    EXPECT_EQ(host.heap.bytes(mask.def.u.arb_d.dephault), store_testing::kEmptyDocument);
    // The default is the only handle setup may leave behind; a temporary one would raise the
    // count.
    EXPECT_EQ(host.heap.liveHandles(), 1);
}

TEST_F(ParamsTest, ProjectIdsAreTheDiskIdTable) {
    // The position is the parameter's index and the number its id. After Effects matches saved
    // values by id, so moving a parameter must carry its id along: 27 and 28 stand at indices 9
    // and 10, and 17 comes before 15.
    const A_long ids[30] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  27, 28, 9,  10, 11, 12,
                            13, 14, 17, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 29};
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(kParamDiskIds[static_cast<std::size_t>(i)], ids[i]) << i;
    }
}

TEST_F(ParamsTest, TheFirstFailingAddStopsSetupAtOnce) {
    for (int nth = 1; nth <= 29; ++nth) {
        SCOPED_TRACE(nth);
        // A fresh host for each round keeps the call count, the record and the heap of one failure
        // out of the next.
        SimHost h{&EffectMain, &PluginDataEntryFunction2};
        h.interact.failAddParamAt(nth, 1234);
        h.out.reset();
        // The host's own error code must come back unchanged, not replaced by a general one.
        EXPECT_EQ(h.command(PF_Cmd_PARAMS_SETUP), 1234);
        EXPECT_EQ(h.interact.addParamCalls(), nth);
        // The count is set only once all adds have succeeded, so a partial setup reports none.
        EXPECT_EQ(h.out->num_params, 0);
        EXPECT_TRUE(h.interact.registeredUi().empty());
        // A failed add of "Mask Strokes" (the 13th) disposes its default.
        const int masks = nth > kParamMaskStrokes ? 1 : 0;
        EXPECT_EQ(h.heap.liveHandles(), masks);
        EXPECT_EQ(h.heap.outstandingLocks(), 0);
        // TearDown looks only at the fixture's host, so the default accepted by this local one is
        // disposed here, in the rounds from the 14th on.
        for (const RecordedParam& p : h.interact.addedParams()) {
            if (p.def.param_type == PF_Param_ARBITRARY_DATA) {
                h.heap.dispose(p.def.u.arb_d.dephault);
            }
        }
    }
}

TEST_F(ParamsTest, AFailedUiRegistrationIsReturnedAfterTheCountIsSet) {
    host.interact.setRegisterUiResult(515);
    EXPECT_EQ(paramsSetup(), 515);
    // Registration comes last: unlike a failed add, its failure leaves the full count and all 29
    // definitions in place.
    EXPECT_EQ(host.out->num_params, 30);
    EXPECT_EQ(host.interact.addedParams().size(), 29u);
}

TEST_F(ParamsTest, NoMemoryForTheMaskDefaultStopsBeforeItsAdd) {
    host.heap.failNthNew(1);
    EXPECT_EQ(paramsSetup(), PF_Err_OUT_OF_MEMORY);
    host.heap.failNthNew(0);
    // The twelve parameters before "Mask Strokes" are already added, which shows that its default
    // is allocated only when its turn comes.
    EXPECT_EQ(host.interact.addedParams().size(), 12u);
    EXPECT_EQ(host.out->num_params, 0);
}

}  // namespace
}  // namespace brenvallis::ae
