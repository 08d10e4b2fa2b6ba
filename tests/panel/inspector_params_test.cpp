// The inspector parameters through EffectMain, as the simulated host sends
// the update-params-UI and user-changed-param commands: which parameters the
// update enables for each kind and place of the selected stroke, with
// Editing and painting, the two names it keeps, what it sends again, and
// its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/mask_format.h"
#include "entry/effect_main.h"
#include "host/params.h"
#include "host/preview_session.h"
#include "host/process_caches.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/param_set.h"
#include "simhost/host/sim_host.h"

namespace brenvallis {
namespace {

using namespace ae;
using Indices = std::vector<PF_ParamIndex>;

// The parameters whose enabled state the update keeps, in its order.
const Indices kManaged = {kParamBrushDuration,    kParamBrushPressure,    kParamStrokeStack,
                          kParamCurrentFrameOnly, kParamSelectedLifetime, kParamStartFrame,
                          kParamEndFrame,         kParamSelectedOpacity,  kParamMoveEarlier,
                          kParamMoveLater,        kParamDeleteStroke};

// Builds a stroke with fixed frames so that tests can predict them. At 24 units a second, Single
// covers frame 10 alone and Range covers 10 to 12 (start 10, length 3). A Constant stroke keeps
// the start, length and time scale that Stroke itself begins with.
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

// Joins a simulated host to a parameter set and gives tests two ways in: writing straight into the
// host's parameter definitions, which sends no command, and running a command through the effect.
// The helpers then read back the enabled flags and the log of parameter updates that the effect
// sent.
class InspectorParamsUiTest : public ::testing::Test {
  protected:
    // Global setup has to come before the parameters are set up. The clock set here makes a frame
    // one unit long at 24 units a second, so frame n starts at time n; tests that need other frame
    // lengths overwrite these fields.
    void SetUp() override {
        ASSERT_EQ(host.command(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        ASSERT_EQ(params.setup(), PF_Err_NONE);  // the effect applied: one update
        host.in->time_scale = 24;
        host.in->local_time_step = 1;
    }
    // The session is ended before global setdown, because it was opened through the process
    // caches. Tests that never painted reach this with an empty pointer.
    void TearDown() override {
        ae::PreviewSession::end(painting);
        host.command(PF_Cmd_GLOBAL_SETDOWN);
    }

    // Swaps the mask handle directly in the definition, so neither an undo step nor a command
    // results. The new handle is stored before the old one is disposed of, so the parameter never
    // refers to a disposed handle.
    void setMask(const std::vector<Stroke>& strokes) {
        PF_ParamDef& p = params[kParamMaskStrokes];
        PF_Handle old = p.u.arb_d.value;
        p.u.arb_d.value = host.heap.adopt(writeMaskBinary(strokes));
        host.heap.dispose(old);
    }
    void setDisabled(const Indices& indices, bool disabled) {
        for (PF_ParamIndex i : indices) {
            // Changes just the disabled bit in the host's own copy and leaves the other UI flags
            // as they were. This sets the state from which the next update has to work out its
            // differences.
            PF_ParamUIFlags& f = params[i].ui_flags;
            f = disabled ? (f | PF_PUI_DISABLED) : (f & ~PF_PUI_DISABLED);
        }
    }
    // The managed parameters the host's definitions show enabled.
    Indices enabledNow() {
        // The result follows the order of kManaged, and the comparisons are between vectors, so
        // expected lists must be written in that order too.
        Indices on;
        for (PF_ParamIndex i : kManaged) {
            if ((params[i].ui_flags & PF_PUI_DISABLED) == 0) {
                on.push_back(i);
            }
        }
        return on;
    }
    // Keeps the order of sending and any repeats, so tests can check the sequence and that a
    // parameter was sent once rather than twice.
    Indices sentIndices() {
        Indices sent;
        for (const auto& u : host.paramUtils.updates()) {
            sent.push_back(u.index);
        }
        return sent;
    }
    // Empties the log first, so sentIndices() afterwards covers this one command. Tests that go
    // through params.userChange() or uiCommand() directly must clear the log themselves.
    PF_Err update() {
        host.paramUtils.clearUpdates();
        return params.uiCommand(PF_Cmd_UPDATE_PARAMS_UI);
    }
    // Puts the effect in its painting state by opening a preview session on a document that holds
    // the given strokes. The session stays open until PreviewSession::end(painting), so a loop
    // that paints in some cases must end it before the next pass.
    void startPainting(const std::vector<Stroke>& penDown) {
        auto document = std::make_shared<Document>();
        document->strokes = penDown;
        painting = ae::processCaches().previews.open(host.in.get(), nullptr,
                                                     ae::PreviewDocumentRef{document, 5});
    }

    // The host is declared before the parameter set because the set is constructed from it;
    // members are destroyed in reverse order, so the set also goes first.
    simhost::SimHost host{&EffectMain, &PluginDataEntryFunction2};
    simhost::ParamSet params{host};
    std::shared_ptr<ae::PreviewSession> painting;
};

// Runs no command of its own and checks what the setup in SetUp left behind. The seven parameters
// that act on a selected stroke are off, and the update that did this counts as no undo step.
TEST_F(InspectorParamsUiTest, TheAppliedEffectShowsItsNamesAndNothingSelected) {
    EXPECT_STREQ(params[kParamEraseRestore].name, "Brenvallis");
    EXPECT_STREQ(params[kParamStrokeStack].name, "Stroke Stack | F 0");
    EXPECT_EQ(enabledNow(), (Indices{kParamBrushDuration, kParamBrushPressure, kParamStrokeStack,
                                     kParamCurrentFrameOnly}));
    EXPECT_EQ(params.undoSteps(), 0u);
}

// Runs each case twice, once with the managed parameters all enabled beforehand and once with them
// all disabled. A single starting state could not tell a parameter that was switched correctly
// from one that was merely left alone.
TEST_F(InspectorParamsUiTest, EnabledStatesFollowEditingPaintingAndTheSelectedStroke) {
    constexpr PF_ParamIndex E15 = kParamBrushDuration, E16 = kParamBrushPressure,
                            E17 = kParamStrokeStack, E19 = kParamCurrentFrameOnly,
                            L21 = kParamSelectedLifetime, S22 = kParamStartFrame,
                            N23 = kParamEndFrame, O24 = kParamSelectedOpacity,
                            U25 = kParamMoveEarlier, D26 = kParamMoveLater,
                            X27 = kParamDeleteStroke;
    // A lone stroke is both first and last, so neither move is possible; with Invert taking
    // opacity away as well, just the lifetime and Delete remain for the stroke.
    const std::vector<Stroke> invertOnly = {
        strokeOf(7, StrokeLifetime::Constant, PaintMode::Invert)};
    // The inversion sits between two others so that both moves are enabled, which leaves the mode
    // as the one reason for opacity being off.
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
    // Three things combine here. Place decides the moves: the first stroke cannot go earlier, nor
    // the last one later. Lifetime decides the frames: Single has a start, Range a start and an
    // end, Constant neither. Invert removes opacity. A selection outside 1 to 3 counts as none,
    // painting leaves just the two brush settings, and Editing off disables even those.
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
            // Parameter 2 is disabled by hand in both passes, so finding it enabled after the
            // update shows that the update itself cleared the flag.
            params[kParamEraseRestore].ui_flags |= PF_PUI_DISABLED;
            ASSERT_EQ(update(), PF_Err_NONE) << c.name;
            EXPECT_EQ(enabledNow(), c.enabled) << c.name << (startDisabled ? ", from off" : "");
            EXPECT_EQ(params[kParamEraseRestore].ui_flags & PF_PUI_DISABLED, 0) << c.name;
            // Only those that differed were sent, in order, after parameter 2.
            Indices differed{kParamEraseRestore};
            for (PF_ParamIndex i : kManaged) {
                const bool on = std::find(c.enabled.begin(), c.enabled.end(), i) != c.enabled.end();
                // A parameter differs when it should be on but started off, or should be off but
                // started on. For "Single, middle" started from off, ten of the eleven are
                // expected and kParamEndFrame is not; started from on, kParamEndFrame is the one
                // expected.
                if (on == startDisabled) {
                    differed.push_back(i);
                }
            }
            // The current frame stays the same through the loop, so no rename adds a further
            // kParamStrokeStack to the list.
            EXPECT_EQ(sentIndices(), differed) << c.name << (startDisabled ? ", from off" : "");
            // Only the UI changed: no value, no undo step.
            EXPECT_TRUE(params.lastChanged().empty()) << c.name;
            // Without this the session would carry over and the next pass would be judged as
            // painting. It runs in passes that never painted as well.
            ae::PreviewSession::end(painting);
        }
    }
    EXPECT_EQ(params.undoSteps(), 0u);
    // Checked once after all the passes: whatever the updates acquired from the host or locked
    // must have been given back, in the painting cases too.
    EXPECT_EQ(host.basic.outstanding(), 0);
    EXPECT_EQ(host.heap.outstandingLocks(), 0);
}

// The update compares its wanted state with what the host's definitions already show, so repeating
// it with nothing changed sends just the one parameter that is always sent.
TEST_F(InspectorParamsUiTest, ASecondUpdateSendsOnlyWhatDiffers) {
    setMask(threeKinds());
    params[kParamSelectedStroke].u.sd.value = 1;  // Constant, first
    ASSERT_EQ(update(), PF_Err_NONE);
    ASSERT_EQ(update(), PF_Err_NONE);
    EXPECT_EQ(sentIndices(), Indices{kParamEraseRestore});  // parameter 2 every time

    params[kParamSelectedStroke].u.sd.value = 3;  // Range, last
    ASSERT_EQ(update(), PF_Err_NONE);
    // Going from a Constant first stroke to a Range last stroke turns Start, End and Move Earlier
    // on and Move Later off. Lifetime, opacity and Delete are enabled for both strokes and so are
    // not sent.
    EXPECT_EQ(sentIndices(), (Indices{kParamEraseRestore, kParamStartFrame, kParamEndFrame,
                                      kParamMoveEarlier, kParamMoveLater}));

    // The user switches Editing off: the effect's own update sends the
    // change, the host's update that follows only parameter 2 again.
    host.paramUtils.clearUpdates();
    // userChange() runs two commands, user-changed-param and then update-params-UI, and the log is
    // not cleared between them. That is why parameter 2 stands at both ends of the expected list.
    ASSERT_EQ(params.userChange(kParamEnablePainting, [](PF_ParamDef& d) { d.u.bd.value = 0; }),
              PF_Err_NONE);
    // kParamMoveLater is missing because it was already off: the selected Range stroke is the last
    // one.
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
    // The frame is the current time divided by the size of the step and rounded down: -25 / 24
    // gives -2, where plain integer division would give -1. The cases depend on their order: the
    // two that give F 10 are neighbours, so the second finds its name already in place and must
    // not be renamed. The last value is written as a subtraction because 2147483648 does not fit
    // an int.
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
        // A wrong name and a disabled flag are planted on parameter 2 in each pass, so the checks
        // below show that the update restores both, even when the frame name stays the same.
        std::snprintf(params[kParamEraseRestore].name, sizeof params[0].name, "%s", "Renamed");
        params[kParamEraseRestore].ui_flags |= PF_PUI_DISABLED;
        // Copied before the update, since the update may overwrite the field. It decides whether a
        // rename is expected; as this parameter is already enabled, a rename is the one reason
        // left for sending it.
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

// The host's name field holds 32 bytes and need not end in a zero: the
// present name is compared within the field, up to its zero if it has one.
TEST_F(InspectorParamsUiTest, TheStrokeStackNameIsComparedWithinItsField) {
    const std::string current = "Stroke Stack | F 0";
    struct Case {
        const char* name;
        std::string field;  // the first bytes; the rest of the field is 'X'
        bool renamed;
    };
    // The second case holds the right 18 characters followed by 'X', so within the field it is a
    // longer name and has to be replaced. The third has a zero after those characters, so the 'X'
    // bytes behind it do not count and nothing is sent.
    const Case cases[] = {
        {"filled to the end without a zero", "", true},
        {"the name shown, its zero overwritten", current, true},
        {"the name shown, then a zero and old bytes", current + '\0', false},
    };
    for (const Case& c : cases) {
        // Bound as a reference to the array, not as a pointer, so that sizeof field gives the size
        // of the whole field in the calls below.
        char(&field)[sizeof params[0].name] = params[kParamStrokeStack].name;
        std::memset(field, 'X', sizeof field);
        std::memcpy(field, c.field.data(), c.field.size());
        ASSERT_EQ(update(), PF_Err_NONE) << c.name;
        const Indices sent = sentIndices();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), kParamStrokeStack), c.renamed ? 1 : 0)
            << c.name;
        // The search for the zero stops at the end of the field. If the update had left no zero,
        // this would compare the full field and fail instead of reading beyond it.
        EXPECT_EQ(std::string(field, std::find(field, field + sizeof field, '\0')), current)
            << c.name;
    }
}

// Moves the frame to 12 while the suite is withheld, so a rename is due but cannot be sent. Once
// the suite is offered again, the same command succeeds and shows F 12, so the failed attempt did
// not leave the effect believing the name was already up to date.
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

// Updates are sent one at a time and the first error ends the command. Nothing is rolled back, and
// none of the remaining parameters is tried.
TEST_F(InspectorParamsUiTest, AFailingUpdateKeepsTheEarlierOnesAndReturnsItsError) {
    setMask(threeKinds());
    params[kParamSelectedStroke].u.sd.value = 2;
    host.in->current_time = 7;    // renames parameter 17: sent second
    setDisabled(kManaged, true);  // every managed one differs
    // Calls are counted from 1: parameter 2, the rename of parameter 17, Brush Duration, then
    // Brush Pressure. The failed call does not appear in the log, which therefore ends after
    // three.
    host.paramUtils.failUpdateAt(4, PF_Err_INTERNAL_STRUCT_DAMAGED);  // Brush Pressure's
    EXPECT_EQ(update(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(sentIndices(), (Indices{kParamEraseRestore, kParamStrokeStack, kParamBrushDuration}));
    EXPECT_STREQ(params[kParamStrokeStack].name, "Stroke Stack | F 7");
    // The stroke stack was sent second for its name alone and still shows as disabled. Its enabled
    // state goes out separately, in its kManaged turn, which the failure prevented.
    EXPECT_EQ(enabledNow(), Indices{kParamBrushDuration});  // the rest skipped
    EXPECT_EQ(host.out.returnMessage(), "");
    EXPECT_EQ(host.basic.outstanding(), 0);
    EXPECT_EQ(host.heap.outstandingLocks(), 0);
    // The next update finishes the job.
    EXPECT_EQ(update(), PF_Err_NONE);
    // The failure applied to one call. This update again compares against the host's definitions,
    // so it enables what is still off; kParamEndFrame stays off because the selected stroke is a
    // Single.
    EXPECT_EQ(enabledNow(), (Indices{kParamBrushDuration, kParamBrushPressure, kParamStrokeStack,
                                     kParamCurrentFrameOnly, kParamSelectedLifetime,
                                     kParamStartFrame, kParamSelectedOpacity, kParamMoveEarlier,
                                     kParamMoveLater, kParamDeleteStroke}));
}

// Edits of the selected stroke as the user makes them in the host's own
// controls: the value changes, user-changed-param follows, then the host's
// update-params-UI.
class InspectorParamEditTest : public InspectorParamsUiTest {
  protected:
    // The stroke stack with stroke `selected` (1-based) shown in the
    // inspector parameters as a synchronisation left them.
    void show(const std::vector<Stroke>& strokes, A_long selected, A_long lifetime, A_long start,
              A_long end) {
        // Writes the definitions directly, so no command runs and no undo step is made. The values
        // are not checked against the stroke, and tests use that to show stale or contradictory
        // values, or a selection that does not exist.
        setMask(strokes);
        params[kParamSelectedStroke].u.sd.value = selected;
        params[kParamSelectedLifetime].u.pd.value = lifetime;
        params[kParamStartFrame].u.sd.value = start;
        params[kParamEndFrame].u.sd.value = end;
        params[kParamSelectedOpacity].u.fs_d.value = 100.0;
    }
    // The user sets parameter `index` to `value` (a button is pressed).
    PF_Err change(PF_ParamIndex index, double value = 0.0) {
        // Reset first, so that a message or flag read afterwards comes from this change and not
        // from an earlier one.
        host.out.reset();
        return params.userChange(index, [&](PF_ParamDef& d) {
            // The parameter's type picks the union member to write, since popups, sliders and
            // float sliders each keep their value in a different one. For the two integer types
            // the cast drops any fraction.
            switch (d.param_type) {
                case PF_Param_POPUP:
                    d.u.pd.value = static_cast<A_long>(value);
                    break;
                case PF_Param_SLIDER:
                    d.u.sd.value = static_cast<A_long>(value);
                    break;
                case PF_Param_FLOAT_SLIDER:
                    d.u.fs_d.value = value;
                    break;
                default:
                    break;  // a button has no value
            }
        });
    }
    // Passes no setter, so the button brings no value change of its own; an undo step after a
    // press comes from what the effect wrote.
    PF_Err press(PF_ParamIndex button) {
        host.out.reset();
        return params.userChange(button);
    }
    std::vector<Stroke> mask() {
        const auto bytes = host.heap.bytes(params[kParamMaskStrokes].u.arb_d.value);
        return readMaskBinary(bytes.data(), bytes.size());
    }
    // The undecoded bytes, for exact before-and-after comparison and for masks that readMaskBinary
    // could not decode.
    std::vector<std::uint8_t> maskBytes() {
        return host.heap.bytes(params[kParamMaskStrokes].u.arb_d.value);
    }
    std::vector<std::uint64_t> maskIds() {
        std::vector<std::uint64_t> ids;
        for (const Stroke& s : mask()) {
            ids.push_back(s.id);
        }
        return ids;
    }
    bool wroteMask() {
        const Indices& c = params.lastChanged();
        return std::find(c.begin(), c.end(), kParamMaskStrokes) != c.end();
    }
    // Reads the popup member for the lifetime and the integer slider member for the rest. Opacity
    // is a float slider and must be read from u.fs_d directly.
    A_long shown(PF_ParamIndex index) {
        return index == kParamSelectedLifetime ? params[index].u.pd.value
                                               : params[index].u.sd.value;
    }
};

// Frames of one time unit each on a 24 scale, so frame n starts at time n.
Stroke framesOf(std::uint64_t id, StrokeLifetime lifetime, std::int64_t first, std::int64_t last) {
    // Both ends are included, so 10 to 12 gives length 3. `last` must not be below `first`: the
    // length is unsigned, and 10 to 8 would wrap from -1 to 4294967295. The time scale is set here
    // because strokeOf leaves it alone for a Constant stroke.
    Stroke s = strokeOf(id, lifetime);
    s.start = first;
    s.length = static_cast<std::uint32_t>(last - first + 1);
    s.timeScale = 24;
    return s;
}

// Changes one inspector value and follows it into the stored stroke, back into the parameters
// shown, and through undo.
TEST_F(InspectorParamEditTest, LifetimeStartAndEndEditTheSelectedStrokeInOneStep) {
    constexpr auto C = StrokeLifetime::Constant;
    constexpr auto S = StrokeLifetime::Single;
    constexpr auto R = StrokeLifetime::Range;
    struct Case {
        const char* name;
        Stroke stroke;
        A_long lifetime, start, end;  // as shown before the change
        PF_ParamIndex index;
        A_long value;
        StrokeLifetime lifetimeAfter;
        std::int64_t startAfter;
        std::uint32_t lengthAfter;
        A_long startShown, endShown;
    };
    // When Start and End cross, the value just edited wins: End set to 5 on 10 to 12 gives 5 to 5,
    // length 1. When Range is chosen with 8 and 3 shown, Start wins and gives 8 to 8. A Start of
    // -5 with End 12 gives length 12 - (-5) + 1 = 18. Choosing Constant keeps start 10 and length
    // 3 in the stroke, though the parameters then show the current frame, 0.
    const Case cases[] = {
        {"End before a Range's start takes the start along", framesOf(1, R, 10, 12), 3, 10, 12,
         kParamEndFrame, 5, R, 5, 1, 5, 5},
        {"Start after a Range's end takes the end along", framesOf(1, R, 10, 12), 3, 10, 12,
         kParamStartFrame, 20, R, 20, 1, 20, 20},
        {"Range chosen with End before Start", strokeOf(1, C), 1, 8, 3, kParamSelectedLifetime, 3,
         R, 8, 1, 8, 8},
        {"Single chosen uses the frame shown", strokeOf(1, C), 1, 6, 6, kParamSelectedLifetime, 2,
         S, 6, 1, 6, 6},
        {"Single chosen ignores End", strokeOf(1, C), 1, 6, 9, kParamSelectedLifetime, 2, S, 6, 1,
         6, 6},
        {"Range chosen from a Single", framesOf(1, S, 10, 10), 2, 10, 10, kParamSelectedLifetime, 3,
         R, 10, 1, 10, 10},
        {"Constant chosen keeps the frames stored", framesOf(1, R, 10, 12), 3, 10, 12,
         kParamSelectedLifetime, 1, C, 10, 3, 0, 0},
        {"a Single's Start moves it", framesOf(1, S, 10, 10), 2, 10, 10, kParamStartFrame, 4, S, 4,
         1, 4, 4},
        {"a Range's End extends it", framesOf(1, R, 10, 12), 3, 10, 12, kParamEndFrame, 15, R, 10,
         6, 10, 15},
        {"a negative Start", framesOf(1, R, 10, 12), 3, 10, 12, kParamStartFrame, -5, R, -5, 18, -5,
         12},
        {"a popup value past Range counts as Range", strokeOf(1, C), 1, 2, 4,
         kParamSelectedLifetime, 7, R, 2, 3, 2, 4},
        {"a popup value below Constant counts as Constant", framesOf(1, S, 10, 10), 2, 10, 10,
         kParamSelectedLifetime, 0, C, 10, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // The edited stroke is placed second, above a Constant one, so an edit that ignored the
        // selection and took the first stroke would be noticed.
        show({strokeOf(9, C), c.stroke}, 2, c.lifetime, c.start, c.end);
        const auto before = maskBytes();
        const std::size_t steps = params.undoSteps();
        ASSERT_EQ(change(c.index, c.value), PF_Err_NONE) << c.name;
        const std::vector<Stroke> m = mask();
        ASSERT_EQ(m.size(), 2u) << c.name;
        EXPECT_EQ(m[1].lifetime, c.lifetimeAfter) << c.name;
        EXPECT_EQ(m[1].start, c.startAfter) << c.name;
        EXPECT_EQ(m[1].length, c.lengthAfter) << c.name;
        EXPECT_EQ(m[1].timeScale, 24u) << c.name;
        EXPECT_EQ(m[0].lifetime, C) << c.name;
        // The parameters show the stroke as stored (Constant: the current frame).
        EXPECT_EQ(shown(kParamSelectedLifetime), static_cast<A_long>(c.lifetimeAfter) + 1)
            << c.name;
        EXPECT_EQ(shown(kParamStartFrame), c.startShown) << c.name;
        EXPECT_EQ(shown(kParamEndFrame), c.endShown) << c.name;
        EXPECT_EQ(shown(kParamSelectedStroke), 2) << c.name;
        // The user's value and the edit are one undo step, which puts both back.
        EXPECT_EQ(params.undoSteps(), steps + 1) << c.name;
        EXPECT_TRUE(wroteMask()) << c.name;
        ASSERT_TRUE(params.undo());
        EXPECT_EQ(maskBytes(), before) << c.name;
    }
}

TEST_F(InspectorParamEditTest, AnEditThatCannotBeMadeReportsItsTextAndWritesNothing) {
    struct Case {
        const char* name;
        std::vector<Stroke> strokes;
        A_long timeScale, timeStep, localTimeStep;
        PF_ParamIndex index;
        A_long value;
        const char* message;  // empty: the edit succeeds
    };
    const Stroke range = framesOf(1, StrokeLifetime::Range, 0, 0);
    // The largest 64-bit id leaves no higher one to hand out.
    Stroke atLimit = strokeOf(std::numeric_limits<std::uint64_t>::max(), StrokeLifetime::Constant);
    const std::vector<Stroke> limitStack = {atLimit, strokeOf(0, StrokeLifetime::Constant)};
    // Choosing Single or Range, or setting End, needs a frame length in layer time, so a missing
    // step or time scale makes it fail. Choosing Constant needs none and succeeds with the same
    // clock. In the long range, 5001 x 1048576 is 5243928576, which the 32-bit length cannot hold.
    const Case cases[] = {
        {"no frame duration, Single",
         {range},
         24,
         0,
         0,
         kParamSelectedLifetime,
         2,
         "Brenvallis: Layer frame duration unavailable"},
        {"no frame duration, End",
         {range},
         24,
         0,
         0,
         kParamEndFrame,
         3,
         "Brenvallis: Layer frame duration unavailable"},
        {"no time scale, Range",
         {range},
         0,
         1,
         1,
         kParamSelectedLifetime,
         3,
         "Brenvallis: Layer frame duration unavailable"},
        {"no frame duration, Constant", {range}, 24, 0, 0, kParamSelectedLifetime, 1, ""},
        {"no time scale, Constant", {range}, 0, 1, 1, kParamSelectedLifetime, 1, ""},
        // 5001 frames of 2^20 units: past 2^32 - 1.
        {"a range too long",
         {range},
         24 << 20,
         1 << 20,
         1 << 20,
         kParamEndFrame,
         5000,
         "Brenvallis: Stroke frame range is too long"},
        {"ids at the limit", limitStack, 24, 1, 1, kParamSelectedOpacity, 50,
         "Brenvallis: Stroke ID limit reached"},
    };
    for (const Case& c : cases) {
        // Each case sets the whole clock, so nothing carries over from the case before or from
        // SetUp.
        host.in->time_scale = static_cast<A_u_long>(c.timeScale);
        host.in->time_step = c.timeStep;
        host.in->local_time_step = c.localTimeStep;
        show(c.strokes, 1, 3, 0, 0);
        const auto before = maskBytes();
        const std::size_t steps = params.undoSteps();
        const PF_Err err = change(c.index, c.value);
        if (*c.message == '\0') {
            EXPECT_EQ(err, PF_Err_NONE) << c.name;
            EXPECT_EQ(mask()[0].lifetime, StrokeLifetime::Constant) << c.name;
            EXPECT_EQ(mask()[0].length, 1u) << c.name;  // start and length kept
            continue;
        }
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM) << c.name;
        EXPECT_EQ(host.out.returnMessage(), c.message) << c.name;
        EXPECT_NE(host.out->out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0) << c.name;
        EXPECT_EQ(maskBytes(), before) << c.name;
        // The user's value stays, as entered, in its own step.
        EXPECT_EQ(params.undoSteps(), steps + 1) << c.name;
        EXPECT_EQ(params.lastChanged(), Indices{c.index}) << c.name;
        // Opacity comes from the float member and the others through shown(); both become double
        // here, so one comparison serves all the cases.
        const double entered =
            c.index == kParamSelectedOpacity ? params[c.index].u.fs_d.value : shown(c.index);
        EXPECT_EQ(entered, c.value) << c.name;
    }
    EXPECT_EQ(host.basic.outstanding(), 0);
    EXPECT_EQ(host.heap.outstandingLocks(), 0);
}

// The percentage is divided by 100 and held within 0 to 1, then the slider is set to what was
// stored: 150 is stored as 1.0 and shown as 100. Input that is not applied also returns no error,
// and the slider goes back to the stroke's own value.
TEST_F(InspectorParamEditTest, OpacityIsStoredWithinZeroToOneAndAnInversionKeepsItsOwn) {
    struct Case {
        const char* name;
        PaintMode mode;
        double percent;
        float stored;
        double shownAfter;
        bool written;
    };
    const Case cases[] = {
        {"150 percent", PaintMode::Erase, 150.0, 1.0f, 100.0, true},
        {"-5 percent", PaintMode::Erase, -5.0, 0.0f, 0.0, true},
        {"37.5 percent", PaintMode::Restore, 37.5, 0.375f, 37.5, true},
        {"an Invert stroke", PaintMode::Invert, 40.0, 0.5f, 50.0, false},
        // A value that is no number leaves the stroke as it was and snaps back.
        {"not a number", PaintMode::Erase, std::numeric_limits<double>::quiet_NaN(), 0.5f, 50.0,
         false},
        {"plus infinity", PaintMode::Erase, std::numeric_limits<double>::infinity(), 1.0f, 100.0,
         true},
    };
    for (const Case& c : cases) {
        Stroke s = strokeOf(1, StrokeLifetime::Constant, c.mode);
        // Half opacity differs from each value the written cases store, so finding 0.5 afterwards
        // means the stroke was left alone.
        s.opacity = 0.5f;
        show({s}, 1, 1, 0, 0);
        ASSERT_EQ(change(kParamSelectedOpacity, c.percent), PF_Err_NONE) << c.name;
        EXPECT_FLOAT_EQ(mask()[0].opacity, c.stored) << c.name;
        EXPECT_DOUBLE_EQ(params[kParamSelectedOpacity].u.fs_d.value, c.shownAfter) << c.name;
        EXPECT_EQ(wroteMask(), c.written) << c.name;
    }
}

TEST_F(InspectorParamEditTest, MovesAndDeletesKeepTheSelectionOnTheStrokeOrItsPlace) {
    using Ids = std::vector<std::uint64_t>;
    struct Case {
        const char* name;
        std::size_t strokes;
        A_long selected;
        PF_ParamIndex button;
        Ids ids;
        A_long selectedAfter;
        bool written;
    };
    // A move takes the selection along: stroke 1 moved later gives 2, 1, 3 with place 2 selected.
    // A delete keeps the place, so removing the second of three selects id 3, now second; when the
    // last goes, the place drops by one, and to 0 once no stroke is left.
    const Case cases[] = {
        {"Move Earlier on the first", 3, 1, kParamMoveEarlier, {1, 2, 3}, 1, false},
        {"Move Later on the last", 3, 3, kParamMoveLater, {1, 2, 3}, 3, false},
        {"Move Earlier", 3, 2, kParamMoveEarlier, {2, 1, 3}, 1, true},
        {"Move Later", 3, 1, kParamMoveLater, {2, 1, 3}, 2, true},
        {"Delete in the middle selects the next", 3, 2, kParamDeleteStroke, {1, 3}, 2, true},
        {"Delete of the last selects the new last", 3, 3, kParamDeleteStroke, {1, 2}, 2, true},
        {"Delete of the only stroke", 1, 1, kParamDeleteStroke, {}, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<Stroke> strokes = threeKinds();
        // Cuts from the end, so the one-stroke case keeps id 1.
        strokes.resize(c.strokes);
        // Stale lifetime and frames, which the edit shows again as stored.
        show(strokes, c.selected, 2, 99, 99);
        const std::size_t steps = params.undoSteps();
        ASSERT_EQ(press(c.button), PF_Err_NONE) << c.name;
        EXPECT_EQ(maskIds(), c.ids) << c.name;
        EXPECT_EQ(shown(kParamSelectedStroke), c.selectedAfter) << c.name;
        EXPECT_EQ(wroteMask(), c.written) << c.name;
        // With the last stroke gone the selection is 0, and there is no stroke to compare with;
        // the index below would be out of range.
        if (c.selectedAfter != 0) {
            const Stroke s = mask()[static_cast<std::size_t>(c.selectedAfter - 1)];
            EXPECT_EQ(shown(kParamSelectedLifetime), static_cast<A_long>(s.lifetime) + 1) << c.name;
            EXPECT_NE(shown(kParamStartFrame), 99) << c.name;
        }
        // Holds even for the two moves that leave the mask unwritten, because replacing the stale
        // lifetime and the frame 99 already changes parameters.
        EXPECT_EQ(params.undoSteps(), steps + 1) << c.name;  // the resync is a change too
    }
}

// Tries each editing control under each blocking condition. These commands succeed quietly instead
// of failing, so the proof lies in the unchanged mask bytes and in what counts as changed.
TEST_F(InspectorParamEditTest, NothingIsEditedWithoutAValidSelectionWithEditingOffOrWhilePainting) {
    struct Case {
        const char* name;
        A_long selected;
        bool editing;
        bool painting;
    };
    const Case cases[] = {
        {"no selection", 0, true, false},
        {"a selection past the end", 4, true, false},
        {"a negative selection", -1, true, false},
        {"Editing off", 2, false, false},
        {"painting", 2, true, true},
    };
    const Indices edits = {kParamSelectedLifetime, kParamStartFrame,  kParamEndFrame,
                           kParamSelectedOpacity,  kParamMoveEarlier, kParamMoveLater,
                           kParamDeleteStroke};
    for (const Case& c : cases) {
        for (PF_ParamIndex index : edits) {
            show(threeKinds(), c.selected, 2, 10, 10);
            params[kParamEnablePainting].u.bd.value = c.editing ? 1 : 0;
            if (c.painting) {
                startPainting(threeKinds());
            }
            const auto before = maskBytes();
            const std::size_t steps = params.undoSteps();
            // Relies on the parameter order: of the indices in `edits`, the three buttons are the
            // highest, beginning with kParamMoveEarlier.
            const bool button = index >= kParamMoveEarlier;
            // The value 3 differs from everything shown here (lifetime 2, frames 10, opacity 100),
            // so the user's change is a real one and must appear in lastChanged() and as one undo
            // step.
            ASSERT_EQ(button ? press(index) : change(index, 3), PF_Err_NONE) << c.name;
            EXPECT_EQ(maskBytes(), before) << c.name << " " << index;
            // Only the user's own value (none for a button) changed.
            EXPECT_EQ(params.lastChanged(), button ? Indices{} : Indices{index})
                << c.name << " " << index;
            EXPECT_EQ(params.undoSteps(), steps + (button ? 0 : 1)) << c.name << " " << index;
            // An invalid selection such as 4 or -1 is left as it stands, not reset to 0.
            EXPECT_EQ(shown(kParamSelectedStroke), c.selected) << c.name;
            ae::PreviewSession::end(painting);
        }
    }
}

// "Current Frame Only" changes no stroke: the user-changed-param command
// only brings the parameter UI up to date (the Stroke Stack reads the
// switch when it next builds its rows).
TEST_F(InspectorParamEditTest, TheFrameFilterSwitchUpdatesTheParameterUiAndEditsNothing) {
    show(threeKinds(), 2, 3, 4, 8);  // values that would edit the Single stroke
    host.in->current_time = 5;       // parameter 17 is renamed
    setDisabled(kManaged, true);
    const auto before = maskBytes();
    const std::size_t steps = params.undoSteps();
    // The command is sent by hand because userChange() would follow it with the host's own update.
    // Sent alone, whatever is in the log comes from the effect's handling of this command.
    PF_UserChangedParamExtra extra{kParamCurrentFrameOnly};
    host.paramUtils.clearUpdates();
    ASSERT_EQ(params.uiCommand(PF_Cmd_USER_CHANGED_PARAM, &extra), PF_Err_NONE);
    const Indices sent = sentIndices();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], kParamEraseRestore);
    EXPECT_STREQ(params[kParamStrokeStack].name, "Stroke Stack | F 5");
    // The list for a Single in the middle, as the stored stroke is one. The Range shown in the
    // lifetime popup does not count, so End stays off.
    EXPECT_EQ(enabledNow(), (Indices{kParamBrushDuration, kParamBrushPressure, kParamStrokeStack,
                                     kParamCurrentFrameOnly, kParamSelectedLifetime,
                                     kParamStartFrame, kParamSelectedOpacity, kParamMoveEarlier,
                                     kParamMoveLater, kParamDeleteStroke}));
    EXPECT_EQ(maskBytes(), before);
    EXPECT_TRUE(params.lastChanged().empty());
    EXPECT_EQ(params.undoSteps(), steps);
    EXPECT_EQ(shown(kParamStartFrame), 4);  // not synchronised either

    // As the user ticks it: the switch's own value is the one undo step.
    ASSERT_EQ(params.userChange(kParamCurrentFrameOnly, [](PF_ParamDef& d) { d.u.bd.value = 1; }),
              PF_Err_NONE);
    EXPECT_EQ(params[kParamCurrentFrameOnly].u.bd.value, 1);
    EXPECT_EQ(params.lastChanged(), Indices{kParamCurrentFrameOnly});
    EXPECT_EQ(params.undoSteps(), steps + 1);
    EXPECT_EQ(maskBytes(), before);
    EXPECT_EQ(host.basic.outstanding(), 0);
    EXPECT_EQ(host.heap.outstandingLocks(), 0);
}

// Only 19 and 21 to 27 are acted on: "Selected stroke" itself, the group
// markers, the other parameters and indices past the table are ignored,
// without even an update of the parameter UI.
TEST_F(InspectorParamEditTest, AChangeOfAnyOtherIndexIsIgnored) {
    // The last two lie outside the table, one just past its end and one below its start, so the
    // index must be checked before it is used to look anything up.
    const PF_ParamIndex ignored[] = {kParamSelectedStroke,
                                     kParamStrokeStackGroup,
                                     kParamStrokeStackGroupEnd,
                                     kParamPressureTarget,
                                     kParamBrushSize,
                                     kParamCount,
                                     -1};
    for (const PF_ParamIndex index : ignored) {
        // A Single stroke selected, with Range, 4..8 and 50 % shown: any
        // edit of it would be written.
        show(threeKinds(), 2, 3, 4, 8);
        params[kParamSelectedOpacity].u.fs_d.value = 50.0;
        const auto before = maskBytes();
        const std::size_t steps = params.undoSteps();
        PF_UserChangedParamExtra extra{index};
        host.paramUtils.clearUpdates();
        // Sent without the host's usual update afterwards; otherwise the check for an empty update
        // log could not hold.
        ASSERT_EQ(params.uiCommand(PF_Cmd_USER_CHANGED_PARAM, &extra), PF_Err_NONE) << index;
        EXPECT_EQ(maskBytes(), before) << index;
        EXPECT_TRUE(params.lastChanged().empty()) << index;
        EXPECT_EQ(params.undoSteps(), steps) << index;
        EXPECT_TRUE(host.paramUtils.updates().empty()) << index;
        // The popup still shows Range although the stroke is a Single, so the parameters were not
        // synchronised with the stroke either.
        EXPECT_EQ(shown(kParamSelectedLifetime), 3) << index;
    }
}

// A "Mask Strokes" value that cannot be loaded: the edit fails with the
// loader's own text and writes nothing.
TEST_F(InspectorParamEditTest, AMaskThatCannotBeLoadedFailsTheEditWithItsError) {
    MaskBlob trailing = writeMaskBinary(threeKinds());
    trailing.push_back(0);
    // Flipping all the bits of the first byte makes it differ from the right one, whatever that
    // is.
    MaskBlob badSignature = writeMaskBinary(threeKinds());
    badSignature[0] ^= 0xFF;
    struct Case {
        const char* name;
        MaskBlob bytes;
        const char* message;
    };
    const Case cases[] = {
        {"a damaged signature", badSignature, "Brenvallis: Invalid mask signature"},
        {"a byte past the last stroke", trailing, "Brenvallis: Trailing mask data"},
        {"no bytes", {}, "Brenvallis: Invalid mask data size"},
    };
    for (const Case& c : cases) {
        // One value edit and one button, since both have to load the mask before they can change
        // it.
        for (const PF_ParamIndex index : {kParamSelectedOpacity, kParamDeleteStroke}) {
            show(threeKinds(), 1, 1, 0, 0);
            PF_ParamDef& m = params[kParamMaskStrokes];
            PF_Handle old = m.u.arb_d.value;
            // setMask() encodes strokes and cannot produce damaged bytes, so the handle is swapped
            // by hand in the same order: the new one stored, then the old one disposed of. show()
            // runs first because it would replace the damaged value.
            m.u.arb_d.value = host.heap.adopt(c.bytes);
            host.heap.dispose(old);
            const std::size_t steps = params.undoSteps();
            const bool button = index == kParamDeleteStroke;
            const PF_Err err = button ? press(index) : change(index, 50.0);
            EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM) << c.name << " " << index;
            EXPECT_EQ(host.out.returnMessage(), c.message) << c.name << " " << index;
            EXPECT_NE(host.out->out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0) << c.name;
            EXPECT_EQ(maskBytes(), c.bytes) << c.name << " " << index;
            EXPECT_EQ(params.lastChanged(), button ? Indices{} : Indices{index}) << c.name;
            // The slider's own value remains as a step, while a failed button press leaves none.
            EXPECT_EQ(params.undoSteps(), steps + (button ? 0 : 1)) << c.name << " " << index;
            EXPECT_EQ(shown(kParamSelectedStroke), 1) << c.name;
        }
    }
    EXPECT_EQ(host.basic.outstanding(), 0);
    EXPECT_EQ(host.heap.outstandingLocks(), 0);
}

// The update-params-UI command without a parameter array: 0 at once, before
// the suite is even asked for.
TEST_F(InspectorParamsUiTest, AnUpdateWithoutParametersReturnsNoneAndDoesNothing) {
    // An update that asked for the withheld suite would return PF_Err_INVALID_CALLBACK, so getting
    // no error shows that the missing array is noticed first.
    host.basic.withhold(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    host.paramUtils.clearUpdates();
    // A new frame would normally call for a rename, so the name still reading F 0 at the end shows
    // that the command stopped before that work.
    host.in->current_time = 9;
    EXPECT_EQ(host.command(PF_Cmd_UPDATE_PARAMS_UI, nullptr), PF_Err_NONE);
    EXPECT_TRUE(host.paramUtils.updates().empty());
    EXPECT_EQ(host.out.returnMessage(), "");
    EXPECT_EQ(host.basic.outstanding(), 0);
    EXPECT_STREQ(params[kParamStrokeStack].name, "Stroke Stack | F 0");
}

}  // namespace
}  // namespace brenvallis
