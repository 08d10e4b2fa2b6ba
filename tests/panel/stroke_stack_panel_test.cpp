// The Stroke Stack through EffectMain: clicks, keys and buttons of the
// Effect Controls panel as the simulated host delivers them, checked on the
// parameter's decoded stroke stack, the undo record, the inspector
// parameters and the Info panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "../platform/message_dialog_answerer.h"
#include "host/preview_session.h"
#include "host/process_caches.h"
#include "host/render_document_cache.h"
#include "panel/stroke_stack_panel.h"
#include "panel_host.h"
#include "sdk/ae_flags.h"

namespace {

using namespace brenvallis;
using brenvallis::testing::EventOutcome;
using brenvallis::testing::kColourX;
using brenvallis::testing::kLifetimeX;
using brenvallis::testing::kModeX;
using brenvallis::testing::kOnX;
using brenvallis::testing::kSelectOnlyX;
using brenvallis::testing::kStrokeX;
using brenvallis::testing::MessageDialogAnswerer;
using brenvallis::testing::PanelHost;
using Ids = std::vector<std::uint64_t>;

// Builds a stack whose ids run from 1 to n, so row i holds id i + 1. Point x equals the index,
// which keeps the strokes distinguishable, and the remaining fields stay at the defaults of
// Stroke. An empty stack results for n = 0.
std::vector<Stroke> strokes(std::size_t n) {
    std::vector<Stroke> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        s[i].id = i + 1;
        s[i].points.pushBack(Point{static_cast<float>(i), 1.0f, 1.0f});
    }
    return s;
}

// GoogleTest constructs the fixture anew for each test, so the panel, parameters and undo record
// in p carry nothing over from one test to the next.
class StrokeStackPanelTest : public ::testing::Test {
  protected:
    PanelHost p;
};

TEST_F(StrokeStackPanelTest, ARowClickSelectsAndWritesNoStrokes) {
    p.setMask(strokes(3));
    // The encoded parameter is compared byte for byte, which also catches a rewrite that would
    // decode to equal strokes.
    const auto bytes = p.maskBytes();
    const EventOutcome o = p.tapRow(1, kSelectOnlyX);
    EXPECT_TRUE(o.handled());
    EXPECT_EQ(o.err, PF_Err_NONE);
    EXPECT_NE(o.outFlags & PF_OutFlag_REFRESH_UI, 0);
    EXPECT_NE(o.eventOut & PF_EO_UPDATE_NOW, 0);
    // A pure selection must leave this flag clear; the tests that change strokes expect it set.
    EXPECT_EQ(o.eventOut & PF_EO_ALWAYS_UPDATE, 0);
    EXPECT_EQ(o.invalidations, 1);
    EXPECT_EQ(o.changed, (std::vector<PF_ParamIndex>{ae::kParamSelectedStroke}));
    // Rows count from 0 and the parameter from 1, so row 1 gives 2. A value of 0 means that no
    // stroke is selected.
    EXPECT_EQ(p.selectedStroke(), 2);
    EXPECT_EQ(p.maskBytes(), bytes);
    EXPECT_TRUE(p.state()->hasFocus);

    // The count is taken after the first click, so the second click on the same row has to add
    // nothing to it.
    const std::size_t steps = p.params.undoSteps();
    EXPECT_TRUE(p.tapRow(1, kSelectOnlyX).changed.empty());  // nothing new: no undo entry
    EXPECT_EQ(p.params.undoSteps(), steps);
}

TEST_F(StrokeStackPanelTest, TheOnCellSwitchesTheStrokeAndOpensADrag) {
    p.setMask(strokes(3));
    // Uses press instead of tapRow, because a tap would already have released the button and the
    // open drag could not be checked.
    const EventOutcome o = p.events.press(p.panel, PanelHost::rowPoint(2, kOnX));
    EXPECT_TRUE(o.sendDrag);
    EXPECT_EQ(o.continueRefcon0, kVisibilityDragTag);
    EXPECT_NE(o.eventOut & PF_EO_ALWAYS_UPDATE, 0);
    EXPECT_FALSE(p.mask()[2].enabled);
    EXPECT_TRUE(p.mask()[1].enabled);
    // The press selects its row as well as switching the stroke, so one event changes two
    // parameters.
    EXPECT_EQ(p.selectedStroke(), 3);
    EXPECT_NE(std::find(o.changed.begin(), o.changed.end(), ae::kParamMaskStrokes),
              o.changed.end());
    p.events.release(p.panel, PanelHost::rowPoint(2, kOnX));
    EXPECT_FALSE(p.events.dragging(p.panel));

    // A single undo must be enough, even though the press changed both the strokes and the
    // selection.
    ASSERT_TRUE(p.params.undo());  // the host's Undo brings the stroke back
    EXPECT_TRUE(p.mask()[2].enabled);
}

TEST_F(StrokeStackPanelTest, TheModeCellFlipsEraseAndRestoreAndSkipsInversions) {
    std::vector<Stroke> s = strokes(2);
    // An explicit colour is set so that the flip to Restore has something to reset: 0.3 becomes
    // -1.
    s[0].colour = 0.3f;
    // Replaces the generated stroke to drop its point, since an inversion carries none. The id has
    // to be set again because Stroke{} discards it.
    s[1] = Stroke{};
    s[1].mode = PaintMode::Invert;
    s[1].id = 2;
    p.setMask(s);
    p.tapRow(0, kModeX);
    EXPECT_EQ(p.mask()[0].mode, PaintMode::Restore);
    EXPECT_EQ(p.mask()[0].colour, -1.0f);
    p.tapRow(0, kModeX);
    EXPECT_EQ(p.mask()[0].mode, PaintMode::Erase);

    // The click on an inversion still selects the row, but it must neither rewrite the strokes nor
    // set the flag that goes with a stroke edit.
    const auto bytes = p.maskBytes();
    const EventOutcome o = p.tapRow(1, kModeX);
    EXPECT_EQ(p.maskBytes(), bytes);
    EXPECT_EQ(o.eventOut & PF_EO_ALWAYS_UPDATE, 0);
    EXPECT_EQ(p.selectedStroke(), 2);
}

TEST_F(StrokeStackPanelTest, TheLifetimeCellCyclesConstantSingleRange) {
    p.setMask(strokes(1));
    p.host.in->time_scale = 30000;
    p.host.in->local_time_step = 1001;
    // The time is 12012 + 500 = 12512. Dividing by the step of 1001 and dropping the remainder
    // gives frame 12, so the stroke must start at 12 * 1001 = 12012 and not at 12512.
    p.host.in->current_time = 12 * 1001 + 500;  // inside frame 12
    p.tapRow(0, kLifetimeX);
    Stroke s = p.mask()[0];
    EXPECT_EQ(s.lifetime, StrokeLifetime::Single);
    EXPECT_EQ(s.start, 12012);
    EXPECT_EQ(s.length, 1001u);
    EXPECT_EQ(s.timeScale, 30000u);
    // The inspector shows the start in frames, 12012 / 1001 = 12, while the stroke stores it in
    // time units.
    EXPECT_EQ(p.params[ae::kParamStartFrame].u.sd.value, 12);
    p.tapRow(0, kLifetimeX);
    s = p.mask()[0];
    EXPECT_EQ(s.lifetime, StrokeLifetime::Range);
    // Going on to Range and then to Constant changes the lifetime alone; start and length keep the
    // values that Single wrote.
    EXPECT_EQ(s.start, 12012);
    EXPECT_EQ(s.length, 1001u);
    p.tapRow(0, kLifetimeX);
    s = p.mask()[0];
    EXPECT_EQ(s.lifetime, StrokeLifetime::Constant);
    EXPECT_EQ(s.start, 12012);
    EXPECT_EQ(s.length, 1001u);

    // Both steps are zeroed so that neither can supply a frame duration. The stroke is Constant
    // again here, so the click asks for Single, the step that has to work out a frame.
    p.host.in->local_time_step = 0;  // no frame: the edit fails with its message
    p.host.in->time_step = 0;
    const auto bytes = p.maskBytes();
    const EventOutcome o = p.tapRow(0, kLifetimeX);
    EXPECT_EQ(o.err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(p.host.out.returnMessage(), "Brenvallis: Layer frame duration unavailable");
    // The failure must come before anything is written, leaving the stack as it was.
    EXPECT_EQ(p.maskBytes(), bytes);
}

TEST_F(StrokeStackPanelTest, ValueCellsArmScrubsOnlyWhereTheValueApplies) {
    std::vector<Stroke> s = strokes(2);
    s[0].hardness = 0.5f;
    s[1] = Stroke{};
    s[1].mode = PaintMode::Invert;
    s[1].id = 2;
    p.setMask(s);
    // x = 290 lies in the Hardness column. The press alone arms the scrub, taking the stroke's
    // present value as its starting point.
    EventOutcome o = p.events.press(p.panel, PanelHost::rowPoint(0, 290));  // Hardness
    EXPECT_TRUE(o.sendDrag);
    EXPECT_EQ(o.continueRefcon0, kValueScrubTag);
    EXPECT_EQ(p.state()->scrubKind, ScrubKind::Hardness);
    // 0.5 is exact in both float and double, so plain equality is enough.
    EXPECT_EQ(p.state()->scrubValue, 0.5);
    EXPECT_EQ(p.lastInfoTitle(), "Brenvallis stroke hardness: 0.500");
    // Ends this scrub first, so that the None expected below comes from the next press and not
    // from a leftover.
    p.events.release(p.panel, PanelHost::rowPoint(0, 290));

    o = p.events.press(p.panel, PanelHost::rowPoint(1, kColourX));  // an inversion has none
    EXPECT_FALSE(o.sendDrag);
    EXPECT_EQ(p.state()->scrubKind, ScrubKind::None);
    // A Constant stroke has no start to scrub, which is why a click at kSelectOnlyX does nothing
    // but select in these tests.
    o = p.events.press(p.panel, PanelHost::rowPoint(0, kSelectOnlyX));  // Start of Constant
    EXPECT_FALSE(o.sendDrag);
    o = p.events.press(p.panel, PanelHost::rowPoint(0, kStrokeX));  // the Stroke cell: reorder
    EXPECT_EQ(o.continueRefcon0, kReorderDragTag);
    EXPECT_TRUE(p.state()->reorderActive);
    EXPECT_EQ(p.state()->reorderSnapshot.size(), 2u);
    // The snapshot lists both strokes but leaves out their points; the first stroke does have one
    // point in the parameter.
    EXPECT_TRUE(p.state()->reorderSnapshot[0].points.empty());
}

TEST_F(StrokeStackPanelTest, MoveButtonsMoveTheSelectionAsABlock) {
    p.setMask(strokes(5));
    p.tapRow(2, kSelectOnlyX);
    // Shift extends the selection from row 2 to row 3. Counted by id these are strokes 3 and 4,
    // and the parameter follows the row clicked last.
    p.tapRow(3, kSelectOnlyX, PF_Mod_SHIFT_KEY);  // strokes 2 and 3
    EXPECT_EQ(p.selectedStroke(), 4);
    p.tapButton(StackButtonId::MoveEarlier);
    // Ids 3 and 4 step over id 2 together and keep their own order. Id 4 moves from position 4 to
    // 3, so the parameter has to drop to 3 to stay on the same stroke.
    EXPECT_EQ(p.maskIds(), (Ids{1, 3, 4, 2, 5}));
    EXPECT_EQ(p.selectedStroke(), 3);  // the stroke that was selected moved with it
    p.tapButton(StackButtonId::MoveLater);
    EXPECT_EQ(p.maskIds(), (Ids{1, 2, 3, 4, 5}));

    p.tapRow(0, kSelectOnlyX);  // the first alone: earlier is disabled
    const auto bytes = p.maskBytes();
    p.tapButton(StackButtonId::MoveEarlier);
    EXPECT_EQ(p.maskBytes(), bytes);
    // The disabled button still reports its tip, which shows that the click reached it and was
    // declined.
    EXPECT_EQ(p.lastInfoTitle(), "Move selected strokes earlier");
    // The same limit at the other end: the last stroke cannot move later, so the bytes still match
    // those taken above.
    p.tapRow(4, kSelectOnlyX);
    p.tapButton(StackButtonId::MoveLater);
    EXPECT_EQ(p.maskBytes(), bytes);
    p.tapRow(3, kSelectOnlyX);
    p.tapButton(StackButtonId::MoveLater);
    EXPECT_EQ(p.maskIds(), (Ids{1, 2, 3, 5, 4}));
}

TEST_F(StrokeStackPanelTest, DeleteRemovesTheSelectionInOneEditAndSelectsANeighbour) {
    p.setMask(strokes(5));
    p.tapRow(3, kSelectOnlyX);      // "Selected stroke" 4
    // The selection holds ids and is set directly, which makes it non-contiguous and independent
    // of how clicks would build it. Ids 2 and 4 stand at indices 1 and 3.
    p.state()->selection = {2, 4};  // strokes 1 and 3
    const std::size_t steps = p.params.undoSteps();
    const EventOutcome o = p.tapButton(StackButtonId::Delete);
    EXPECT_EQ(p.maskIds(), (Ids{1, 3, 5}));
    // The parameter held 4, index 3. Three strokes remain, so the last index is 2, and min(2, 3) =
    // 2 is stored as 3. That is the stroke with id 5.
    EXPECT_EQ(p.selectedStroke(), 3);  // min(2, 3): the former stroke 4
    EXPECT_EQ(p.params.undoSteps(), steps + 1);
    EXPECT_NE(o.eventOut & PF_EO_ALWAYS_UPDATE, 0);
    EXPECT_EQ(p.lastInfoTitle(), "Delete selected strokes");
    // One undo returns both deleted strokes, each at its old position.
    ASSERT_TRUE(p.params.undo());
    EXPECT_EQ(p.maskIds(), (Ids{1, 2, 3, 4, 5}));
}

TEST_F(StrokeStackPanelTest, InvertAppendsAnInversionAndSelectsIt) {
    p.setMask(strokes(2));
    p.tapButton(StackButtonId::Invert);
    const auto m = p.mask();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[2].mode, PaintMode::Invert);
    // The new id follows the highest one in use: ids 1 and 2 are taken, so the inversion gets 3.
    EXPECT_EQ(m[2].id, 3u);
    EXPECT_EQ(m[2].size, 40.0f);
    EXPECT_TRUE(m[2].points.empty());
    EXPECT_EQ(p.selectedStroke(), 3);
    // The new stroke replaces the earlier selection and does not join it.
    EXPECT_EQ(p.state()->selection.size(), 1u);
}

TEST_F(StrokeStackPanelTest, ClearAllOnlyWhenConfirmed) {
    p.setMask(strokes(4));
    const auto bytes = p.maskBytes();
    using How = MessageDialogAnswerer::How;
    // Every way of dismissing the dialog without choosing the confirming button must keep the
    // strokes. Enter is among them, so the default answer may not be the one that clears.
    for (How how : {How::Escape, How::Close, How::Enter}) {
        // Has to exist before the tap, because the dialog is modal and the tap does not return
        // until it is answered.
        MessageDialogAnswerer answer(how);
        p.tapButton(StackButtonId::ClearAll);
        EXPECT_EQ(answer.answered(), 1);
        EXPECT_EQ(p.maskBytes(), bytes) << static_cast<int>(how);
    }
    {
        p.host.utility.setSuppressInteractiveUI(true);  // a scripted run: nobody to ask
        // This answerer would confirm if a dialog appeared. Zero answers together with unchanged
        // bytes show that no dialog came up and that silence is not taken as consent.
        MessageDialogAnswerer answer(How::Button, 1);
        p.tapButton(StackButtonId::ClearAll);
        EXPECT_EQ(answer.answered(), 0);
        EXPECT_EQ(p.maskBytes(), bytes);
        p.host.utility.setSuppressInteractiveUI(false);
    }
    {
        MessageDialogAnswerer answer(How::Button, 1);
        // Selects a stroke first, so that the checks after this block prove the selection was
        // reset and not just empty from the start.
        p.tapRow(1, kSelectOnlyX);
        p.tapButton(StackButtonId::ClearAll);
        ASSERT_EQ(answer.messages().size(), 1u);
        // rfind with position 0 can match only at the very beginning, so this tests the prefix and
        // leaves the rest of the message open.
        EXPECT_EQ(answer.messages()[0].rfind("Clear all strokes?", 0), 0u);
    }
    EXPECT_TRUE(p.mask().empty());
    EXPECT_EQ(p.selectedStroke(), 0);
    EXPECT_TRUE(p.state()->selection.empty());
}

TEST_F(StrokeStackPanelTest, EveryButtonShowsItsTipEnabledOrNot) {
    struct Tip {
        StackButtonId id;
        const char* title;
        const char* hint;
    };
    const Tip tips[] = {
        {StackButtonId::Invert, "Invert mask",
         "Append an inversion to the layer's ordered stroke stack"},
        {StackButtonId::MoveEarlier, "Move selected strokes earlier",
         "Move the selection one position, preserving relative order"},
        {StackButtonId::MoveLater, "Move selected strokes later",
         "Move the selection one position, preserving relative order"},
        {StackButtonId::Delete, "Delete selected strokes",
         "Delete the selected group in one edit; After Effects Undo can restore it"},
        {StackButtonId::PreviousPage, "Previous stroke page", "Selection is retained across pages"},
        {StackButtonId::NextPage, "Next stroke page", "Selection is retained across pages"},
        {StackButtonId::ClearAll, "Clear all strokes",
         "Confirmation required; After Effects Undo can restore cleared strokes"},
        {StackButtonId::FrameFilter, "Current frame filter",
         "Show only lifetimes active at this frame; selection outside the filter is retained"},
    };
    for (const Tip& t : tips) {
        // Cleared for each button, so the count of one below belongs to this tap alone.
        p.events.clearInfoTexts();
        const EventOutcome o = p.tapButton(t.id);  // an empty stack: most are disabled
        EXPECT_TRUE(o.handled());
        ASSERT_EQ(p.events.infoTexts().size(), 1u) << t.title;
        EXPECT_EQ(p.events.infoTexts()[0].title, t.title);
        EXPECT_EQ(p.events.infoTexts()[0].hint, t.hint);
    }
}

TEST_F(StrokeStackPanelTest, PagesByButtonsAndKeys) {
    p.setMask(strokes(30));
    p.tapButton(StackButtonId::NextPage);
    // A page holds 11 rows, so 30 strokes give pages starting at 0, 11 and 22, the last with 8
    // rows.
    EXPECT_EQ(p.state()->pageStart, 11u);
    p.tapButton(StackButtonId::NextPage);
    // The third step has no page to go to and must stay at 22.
    p.tapButton(StackButtonId::NextPage);
    EXPECT_EQ(p.state()->pageStart, 22u);
    p.tapButton(StackButtonId::PreviousPage);
    EXPECT_EQ(p.state()->pageStart, 11u);

    EventOutcome o = p.events.keyDown(p.panel, PF_ControlCode_Home);
    EXPECT_TRUE(o.handled());
    EXPECT_EQ(p.state()->pageStart, 0u);
    p.events.keyDown(p.panel, PF_ControlCode_End);
    EXPECT_EQ(p.state()->pageStart, 22u);
    p.events.keyDown(p.panel, PF_ControlCode_PageUp);
    EXPECT_EQ(p.state()->pageStart, 11u);
    // With Shift held the key is reported as unhandled and the page stays put.
    o = p.events.keyDown(p.panel, PF_ControlCode_PageDown, PF_Mod_SHIFT_KEY);  // modifiers: no
    EXPECT_FALSE(o.handled());
    EXPECT_EQ(p.state()->pageStart, 11u);
    o = p.events.keyDown(p.panel, PF_ControlCode_Escape);  // nothing going: not taken
    EXPECT_FALSE(o.handled());

    // Keys are taken only while the panel has the focus, so after this click a plain PageDown must
    // have no effect.
    p.tap(PanelHost::at(200, -100));  // a click above the band (the toolbar) takes the focus
    EXPECT_FALSE(p.state()->hasFocus);
    o = p.events.keyDown(p.panel, PF_ControlCode_PageDown);
    EXPECT_FALSE(o.handled());
    EXPECT_EQ(p.state()->pageStart, 11u);
}

TEST_F(StrokeStackPanelTest, TheFrameFilterShowsStrokesAliveNow) {
    std::vector<Stroke> s = strokes(20);
    // Strokes at even indices get a Single lifetime starting at 100 in a time scale of 24, away
    // from the current time. The ten at odd indices stay Constant and remain visible.
    for (std::size_t i = 0; i < 20; i += 2) {
        s[i].lifetime = StrokeLifetime::Single;
        s[i].start = 100;
        s[i].timeScale = 24;
    }
    p.setMask(s);
    // Leaves the first page, so that the return to 0 below is the work of the filter. A page start
    // kept from the longer, unfiltered list could lie past the end of the filtered one.
    p.tapButton(StackButtonId::NextPage);
    const EventOutcome o = p.tapButton(StackButtonId::FrameFilter);
    EXPECT_EQ(p.params[ae::kParamCurrentFrameOnly].u.bd.value, 1);
    EXPECT_EQ(o.changed, (std::vector<PF_ParamIndex>{ae::kParamCurrentFrameOnly}));
    EXPECT_EQ(p.state()->pageStart, 0u);
    // Row numbers count the filtered list: row 0 is index 1 of the whole stack, which the
    // parameter stores as 2.
    p.tapRow(0, kSelectOnlyX);
    EXPECT_EQ(p.selectedStroke(), 2);  // the first row shown is stroke 2
}

TEST_F(StrokeStackPanelTest, PlaybackLocksTheStackWithANotice) {
    p.setMask(strokes(3));
    p.setEditing(false);
    const auto bytes = p.maskBytes();
    EventOutcome o = p.tapRow(0, kOnX);
    EXPECT_TRUE(o.handled());
    EXPECT_FALSE(o.sendDrag);
    EXPECT_EQ(p.maskBytes(), bytes);
    // Even the selection is locked, although selecting writes no strokes.
    EXPECT_EQ(p.selectedStroke(), 0);
    ASSERT_FALSE(p.events.infoTexts().empty());
    EXPECT_EQ(p.events.infoTexts().back().title, "Brenvallis: Playback");
    EXPECT_EQ(p.events.infoTexts().back().hint,
              "Stroke stack editing and navigation are locked. Switch to Editing to make "
              "changes.");
    o = p.events.hover(p.panel, PanelHost::rowPoint(0, kOnX));
    EXPECT_EQ(o.cursor, 2);
    p.tapButton(StackButtonId::Delete);
    EXPECT_EQ(p.maskBytes(), bytes);
    EXPECT_TRUE(p.state()->locked);
}

// The lock is tested again during a drag and not just on the press, since the mode can change
// between two events.
TEST_F(StrokeStackPanelTest, ADragEndsWhenEditingIsSwitchedOffMeanwhile) {
    p.setMask(strokes(3));
    EventOutcome o = p.events.press(p.panel, PanelHost::rowPoint(0, kOnX));
    ASSERT_TRUE(o.sendDrag);
    p.setEditing(false);
    o = p.events.drag(p.panel, PanelHost::rowPoint(1, kOnX));
    EXPECT_TRUE(o.handled());
    // Without this the host would go on sending drag events for a gesture that has ended. The tag
    // is reset to 0 for the same reason, and no release is needed to finish.
    EXPECT_FALSE(o.sendDrag);
    EXPECT_EQ(o.continueRefcon0, 0);
    EXPECT_FALSE(p.events.dragging(p.panel));
}

TEST_F(StrokeStackPanelTest, WhilePaintingThePenDownStackIsShownAndEditsAreRefused) {
    p.setMask(strokes(2));
    auto penDown = std::make_shared<Document>();
    // Five strokes in the session against two in the parameter, so the size alone tells which
    // document the view came from.
    penDown->strokes = strokes(5);
    std::shared_ptr<ae::PreviewSession> session = ae::processCaches().previews.open(
        p.host.in.get(), nullptr, ae::PreviewDocumentRef{penDown, 77});
    // No event has reached the panel yet, so its state has to be created here. The later events
    // work on this same object.
    StrokeStackPanelState& state = StrokeStackPanelState::getOrCreate(&p.events.context(p.panel));
    EXPECT_EQ(StrokeStackPanel::viewStrokes(p.host.in.get(), p.params.array(), state).size(), 5u);
    EXPECT_EQ(state.viewSerial, 77u);

    const auto bytes = p.maskBytes();
    EventOutcome o = p.tapRow(0, kModeX);
    EXPECT_TRUE(o.handled());
    EXPECT_EQ(p.maskBytes(), bytes);
    EXPECT_EQ(p.lastInfoTitle(), "Brenvallis: painting");
    EXPECT_EQ(p.events.infoTexts().back().hint,
              "The new stroke joins the stack when the brush is released");
    EXPECT_TRUE(state.painting);
    o = p.events.keyDown(p.panel, PF_ControlCode_End);
    EXPECT_FALSE(o.handled());
    // Ending the session makes the view fall back to the parameter's two strokes, and the click
    // refused above now goes through.
    ae::PreviewSession::end(session);
    p.tapRow(0, kModeX);
    EXPECT_EQ(p.mask()[0].mode, PaintMode::Restore);
    EXPECT_EQ(StrokeStackPanel::viewStrokes(p.host.in.get(), p.params.array(), state).size(), 2u);
}

TEST_F(StrokeStackPanelTest, OtherButtonsAndSendDragClicksAreLeftAlone) {
    p.setMask(strokes(3));
    // The held mouse buttons come from the simulated system's key state, so they are set there and
    // not through the event.
    p.system.pressKey(platform::kVirtualKeyRightButton);  // left and right held
    EventOutcome o = p.tapRow(0, kModeX);
    EXPECT_FALSE(o.handled());
    EXPECT_EQ(p.mask()[0].mode, PaintMode::Erase);
    p.system.releaseKey(platform::kVirtualKeyLeftButton);  // the right button alone
    o = p.tapRow(0, kModeX);
    EXPECT_FALSE(o.handled());
    // Neither click may even select the row, or the parameter would no longer be 0.
    EXPECT_EQ(p.selectedStroke(), 0);
}

TEST_F(StrokeStackPanelTest, AClickBelowTheRowsFocusesAndRedrawsWithoutSelecting) {
    p.setMask(strokes(3));
    p.tapRow(1, kSelectOnlyX);
    // Row 6 lies past the three strokes. The panel takes the click and the focus, while the
    // earlier selection of stroke 2 survives.
    const EventOutcome o = p.tapRow(6, kSelectOnlyX);
    EXPECT_TRUE(o.handled());
    EXPECT_NE(o.outFlags & PF_OutFlag_REFRESH_UI, 0);
    EXPECT_EQ(o.invalidations, 1);
    EXPECT_EQ(p.selectedStroke(), 2);
    EXPECT_TRUE(p.state()->hasFocus);
}

TEST_F(StrokeStackPanelTest, RepeatedOrMissingIdsAreRepairedByTheFirstClick) {
    std::vector<Stroke> s = strokes(4);
    s[1].id = 1;  // repeats the first
    s[2].id = 0;
    p.setMask(s);
    const EventOutcome o = p.tapRow(3, kSelectOnlyX);
    EXPECT_EQ(o.err, PF_Err_NONE);
    // The first holder of id 1 keeps it. The repeat and the zero get new ids above the highest in
    // use, 4, so they become 5 and 6 in stack order.
    EXPECT_EQ(p.maskIds(), (Ids{1, 5, 6, 4}));
    EXPECT_EQ(p.selectedStroke(), 4);
    // Although the click only selects, the repaired ids must be written back to the strokes
    // parameter.
    EXPECT_NE(std::find(o.changed.begin(), o.changed.end(), ae::kParamMaskStrokes),
              o.changed.end());
}

TEST_F(StrokeStackPanelTest, IdsAtTheLimitRefuseTheClickAndClearAllRecovers) {
    std::vector<Stroke> s = strokes(3);
    // The zero at index 1 needs a new id, but the highest one in use is already the largest 64-bit
    // value, so adding one would wrap round to 0.
    s[0].id = std::numeric_limits<std::uint64_t>::max();
    s[1].id = 0;
    p.setMask(s);
    const auto bytes = p.maskBytes();
    const EventOutcome o = p.tapRow(2, kModeX);
    EXPECT_EQ(o.err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(p.host.out.returnMessage(), "Brenvallis: Stroke ID limit reached");
    EXPECT_EQ(p.maskBytes(), bytes);
    // The refusal covers the whole click: row 2 is neither edited nor selected.
    EXPECT_TRUE(o.changed.empty());

    // Clearing needs no new ids, so it still works in this state. With the stack empty, numbering
    // starts over and the next inversion gets id 1.
    MessageDialogAnswerer answer(MessageDialogAnswerer::How::Button, 1);
    EXPECT_EQ(p.tapButton(StackButtonId::ClearAll).err, PF_Err_NONE);
    EXPECT_TRUE(p.mask().empty());
    p.tapButton(StackButtonId::Invert);
    EXPECT_EQ(p.maskIds(), (Ids{1}));
}

TEST_F(StrokeStackPanelTest, TheHostsUndoBetweenTwoEventsIsFollowed) {
    p.setMask(strokes(2));
    p.tapButton(StackButtonId::Invert);
    p.tapButton(StackButtonId::Invert);
    p.tapRow(2, kSelectOnlyX);
    p.tapRow(3, kSelectOnlyX, PF_Mod_SHIFT_KEY);  // the two inversions
    EXPECT_EQ(p.state()->selection.size(), 2u);
    // Two inversions and two selections make four undo entries. Undo restores parameters but not
    // the panel's own state, which still names the two inversions until the next event.
    for (int step = 0; step < 4; ++step) {
        ASSERT_TRUE(p.params.undo()) << step;  // both selections, both inversions
    }
    EXPECT_EQ(p.mask().size(), 2u);
    EXPECT_EQ(p.selectedStroke(), 0);
    // This event has to notice that the selected ids are gone and drop them, together with the
    // anchor for Shift clicks.
    const EventOutcome o = p.tapRow(3, kSelectOnlyX);  // no row there any more
    EXPECT_EQ(o.err, PF_Err_NONE);
    EXPECT_TRUE(p.state()->selection.empty());
    EXPECT_EQ(p.state()->anchorId, 0u);
    p.tapButton(StackButtonId::Delete);  // nothing selected: disabled
    p.events.draw(p.panel);
    EXPECT_EQ(p.mask().size(), 2u);
}

TEST_F(StrokeStackPanelTest, ContextsKeepTheirStateUntilClosed) {
    p.setMask(strokes(2));
    const auto second =
        p.events.openEffectControls(ae::kParamEraseRestore, PF_Rect{0, 0, 488, 544});
    p.tapRow(0, kSelectOnlyX);
    EXPECT_NE(p.state(), nullptr);
    // State belongs to one context and is created on demand, so a click in the first panel leaves
    // the second without any.
    EXPECT_EQ(StrokeStackPanelState::find(&p.events.context(second)), nullptr);
    p.events.deactivate(p.panel);
    EXPECT_FALSE(p.state()->hasFocus);
    p.events.close(p.panel);
    p.events.close(second);
    // Both contexts must have given up their state by the time they are closed, including the one
    // that never had any.
    EXPECT_EQ(p.events.closedWithState(), 0);
    // Puts an open context back into p.panel, which was closed above.
    p.panel = p.events.openEffectControls(ae::kParamEraseRestore, PF_Rect{0, 0, 488, 544});
}

TEST_F(StrokeStackPanelTest, AnEditSharesThePointStorageOfEveryStroke) {
    std::vector<Stroke> s;
    for (int i = 0; i < 200; ++i) {
        Stroke k;
        k.id = static_cast<std::uint64_t>(i) + 1;
        for (int j = 0; j < 50; ++j) {
            k.points.pushBack(Point{static_cast<float>(j), static_cast<float>(i), 1.0f});
        }
        s.push_back(k);
    }
    p.setMask(s);
    p.tapRow(0, kSelectOnlyX);  // decoded once
    // This document is kept alive across the edit. Were it freed, new storage could land at the
    // same address and the comparison below would pass by chance.
    const auto before =
        ae::loadMaskDocument(p.host.in.get(), p.params[ae::kParamMaskStrokes].u.arb_d.value);
    p.tapRow(0, kModeX);
    const auto after =
        ae::loadMaskDocument(p.host.in.get(), p.params[ae::kParamMaskStrokes].u.arb_d.value);
    ASSERT_EQ(after->strokes.size(), 200u);
    EXPECT_EQ(after->strokes[0].mode, PaintMode::Restore);
    for (std::size_t i = 0; i < 200; ++i) {
        // Equal storage means the points were shared and not copied, even for stroke 0, whose mode
        // changed. Copying would make the cost of an edit grow with all the points in the stack.
        ASSERT_EQ(after->strokes[i].points.storage(), before->strokes[i].points.storage()) << i;
    }
}

TEST_F(StrokeStackPanelTest, AHundredThousandStrokesPageAndEdit) {
    std::vector<Stroke> s(100'000);
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i].id = i + 1;
    }
    p.setMask(s);
    p.tapRow(0, kSelectOnlyX);
    p.events.keyDown(p.panel, PF_ControlCode_End);
    // With 11 rows to a page the last page starts at 9090 * 11 = 99,990 and holds ten rows, so row
    // 9 is index 99,999, the last stroke.
    EXPECT_EQ(p.state()->pageStart, 99'990u);
    p.tapRow(9, kSelectOnlyX);
    EXPECT_EQ(p.selectedStroke(), 100'000);
    p.tapRow(9, kOnX);
    EXPECT_FALSE(p.mask().back().enabled);
    p.tapButton(StackButtonId::MoveEarlier);
    // The last stroke moves up one place, from index 99,999 to 99,998, and takes its id along.
    EXPECT_EQ(p.maskIds()[99'998], 100'000u);
}

TEST_F(StrokeStackPanelTest, DrawsAndCursorEventsOfTheBandLeaveNothingBehind) {
    p.setMask(strokes(2));
    const EventOutcome draw = p.events.draw(p.panel);
    EXPECT_EQ(draw.err, PF_Err_NONE);
    const EventOutcome hover = p.events.hover(p.panel, PanelHost::rowPoint(0, kOnX));
    EXPECT_EQ(hover.err, PF_Err_NONE);
    EXPECT_NE(p.state(), nullptr);
    // Checked after both events, so that drawing objects or suites left over from either the draw
    // or the hover would show up here.
    EXPECT_TRUE(p.host.drawbot.tidy());
    EXPECT_EQ(p.host.basic.outstanding(), 0);
}

}  // namespace
