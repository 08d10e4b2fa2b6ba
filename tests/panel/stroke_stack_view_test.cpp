/*
 * Checks the Stroke Stack's frame arithmetic, row list, paging, selection and stored panel state
 * without drawing anything. Two numberings meet here: rows, clicks and lastSyncedIndex use stroke
 * indices from 0, while selection and anchorId hold ids, which are index + 1 in these tests.
 * Strokes and the filter feed a cached row view, the view decides the pages, and clicks or the
 * selected-stroke parameter change the selection. The row-view tests depend on the order of their
 * builds, because one state object carries over from step to step.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

#include "panel/stroke_stack_panel.h"
#include "panel/stroke_stack_view.h"
#include "panel_records.h"
#include "sdk/bv_helpers.h"

namespace {

using namespace brenvallis;
using brenvallis::testing::ParamArray;
using brenvallis::testing::rangeStroke;
using brenvallis::testing::strokesWithIds;
using brenvallis::testing::timeRecord;
using Ids = std::unordered_set<std::uint64_t>;

TEST(StrokeStackFramesTest, FramesOfTheHostsTime) {
    struct Case {
        const char* name;
        A_long time, step, local;
        A_u_long scale;
        std::int64_t frame;
    };
    // The local step wins over the time step, only its size counts, and the division rounds down:
    // 12012 / 1001 is 12, while -1 / 1001 is -1 and not 0. The last row divides -2^31 by 2^31,
    // which 32 bits cannot hold.
    const Case cases[] = {
        {"local step", 12012, 1, 1001, 30000, 12},
        {"time step when local is 0", 12012, 1001, 0, 30000, 12},
        {"negative steps", 12012, 0, -1001, 30000, 12},
        {"before the layer: toward minus infinity", -1, 0, 1001, 30000, -1},
        {"no step: frame 0", 5000, 0, 0, 24, 0},
        // The least 32-bit step has an absolute value in 64 bits.
        {"the least step", std::numeric_limits<A_long>::min(), 0,
         std::numeric_limits<A_long>::min(), 24, -1},
    };
    for (const Case& c : cases) {
        const PF_InData in = timeRecord(c.time, c.step, c.local, c.scale);
        EXPECT_EQ(currentFrame(&in), c.frame) << c.name;
    }

    const PF_InData in = timeRecord(0, 1, 1001, 30000);
    const Stroke range = rangeStroke(1, 10 * 1001, 3 * 1001, 30000);
    // The range starts at 10 * 1001 units and lasts 3 * 1001, so it covers frames 10, 11 and 12.
    // Its last frame is start plus length less one.
    EXPECT_DOUBLE_EQ(strokeFrame(&in, range, false), 10.0);
    EXPECT_DOUBLE_EQ(strokeFrame(&in, range, true), 12.0);  // the last frame covered
    // The stroke's own time scale: 24 fps seconds on a 30000 scale.
    const Stroke other = rangeStroke(2, 48, 24, 24);
    // Start 48 at 24 units a second is 2 seconds, and a frame lasts 1001 / 30000 of a second here.
    // The result, about 59.94, stays a fraction.
    EXPECT_DOUBLE_EQ(strokeFrame(&in, other, false), 2 * 30000.0 / 1001.0);
    Stroke noScale = range;
    // A zero scale or step would be a divisor, so both give frame 0 instead of an infinity or NaN.
    noScale.timeScale = 0;
    EXPECT_EQ(strokeFrame(&in, noScale, true), 0.0);
    const PF_InData noStep = timeRecord(0, 0, 0, 30000);
    EXPECT_EQ(strokeFrame(&noStep, range, false), 0.0);
}

TEST(StrokeStackFramesTest, RoundingAndFormatting) {
    struct Case {
        double value;
        std::int32_t rounded;
        const char* text;
    };
    // Halves round away from zero in the text as well, where a plain %.0f would normally print 2.5
    // as 2. Only the integer is clamped to a million either way; the text shows the full value.
    const Case cases[] = {
        {2.5, 3, "3"},
        {-2.5, -3, "-3"},
        {2.4999, 2, "2"},
        {-0.4, 0, "-0"},
        {1'000'000.4, 1'000'000, "1000000"},
        {2e6, 1'000'000, "2000000"},
        {-3e9, -1'000'000, "-3000000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundFrame(c.value), c.rounded) << c.value;
        EXPECT_EQ(formatFrame(c.value), c.text) << c.value;
    }
}

TEST(StrokeStackRowsTest, TheFilterShowsStrokesAliveNow) {
    std::vector<Stroke> strokes = strokesWithIds(3);
    strokes[0].enabled = false;  // Constant, switched off: always shown
    strokes[1] = rangeStroke(2, 10 * 1001, 3 * 1001, 30000);  // frames 10..12
    strokes[2].lifetime = StrokeLifetime::Single;             // frame 0 alone
    strokes[2].length = 1001;
    strokes[2].timeScale = 30000;
    ParamArray params;
    struct Case {
        std::int64_t frame;
        std::vector<std::uint64_t> rows;
    };
    const Case cases[] = {{0, {0, 2}}, {10, {0, 1}}, {11, {0, 1}}, {12, {0, 1}}, {13, {0}}};
    for (const Case& c : cases) {
        const PF_InData in = timeRecord(static_cast<A_long>(c.frame * 1001), 1, 1001, 30000);
        params.setFilter(false);
        EXPECT_EQ(collectVisibleRows(&in, params.get(), strokes).size(), 3u);
        params.setFilter(true);
        EXPECT_EQ(collectVisibleRows(&in, params.get(), strokes), c.rows) << c.frame;
    }
}

TEST(StrokeStackRowsTest, Pages) {
    // A page holds 11 rows and pageStart is a row number, not a page number. 12 rows need a second
    // page at 11, and 34 rows end with a page at 33 that holds a single row.
    EXPECT_EQ(lastPageStart({}), 0u);
    std::vector<std::uint64_t> rows(11);
    EXPECT_EQ(lastPageStart(rows), 0u);
    rows.resize(12);
    EXPECT_EQ(lastPageStart(rows), 11u);
    rows.resize(34);
    StrokeStackPanelState s;
    pageForward(s, rows);
    EXPECT_EQ(s.pageStart, 11u);
    pageToLast(s, rows);
    EXPECT_EQ(s.pageStart, 33u);
    pageForward(s, rows);
    EXPECT_EQ(s.pageStart, 33u);
    pageBack(s);
    EXPECT_EQ(s.pageStart, 22u);
    pageToFirst(s);
    pageBack(s);
    EXPECT_EQ(s.pageStart, 0u);
}

class RowViewTest : public ::testing::Test {
  protected:
    // Passes the fixture's own members, so a test changes in, params, strokes or state and sees
    // what the next build makes of it. A changed stroke list goes unnoticed while the generation,
    // filter and filtered time stay the same, unless the generation is 0.
    const std::vector<std::uint64_t>& build(std::uint64_t generation) {
        return StrokeStackPanel::buildRowView(&in, params.get(), strokes, state, generation);
    }
    PF_InData in = timeRecord(0, 1, 1, 24);
    ParamArray params;
    std::vector<Stroke> strokes = strokesWithIds(30);
    StrokeStackPanelState state;
};

TEST_F(RowViewTest, RebuiltOnlyForANewGenerationFilterOrFilteredTime) {
    build(7);
    EXPECT_EQ(state.rowView.size(), 30u);
    EXPECT_EQ(state.strokeIds.size(), 30u);
    state.pageStart = 11;
    strokes.pop_back();  // the same generation: the cached view stands
    EXPECT_EQ(build(7).size(), 30u);
    EXPECT_EQ(build(8).size(), 29u);  // a new one: rebuilt
    EXPECT_EQ(state.pageStart, 11u);
    EXPECT_EQ(build(0).size(), 29u);  // 0 always rebuilds

    in.current_time = 5;  // filter off: the time changes nothing, the page stays
    build(8);
    EXPECT_EQ(state.pageStart, 11u);

    params.setFilter(true);  // the filter turned on: rebuilt, first page
    build(8);
    EXPECT_EQ(state.pageStart, 0u);
    EXPECT_TRUE(state.rowViewFilter);
    state.pageStart = 11;
    // Nothing has changed since the last build, so the chosen page stays; otherwise filtering
    // would pin the list to its first page.
    build(8);
    EXPECT_EQ(state.pageStart, 11u);
    in.current_time = 6;  // the time moved while filtering: rebuilt, first page
    build(8);
    EXPECT_EQ(state.pageStart, 0u);
    state.pageStart = 11;
    in.time_scale = 48;  // another time scale: rebuilt, the page kept
    build(8);
    EXPECT_EQ(state.rowViewTimeScale, 48u);
    EXPECT_EQ(state.pageStart, 11u);
    params.setFilter(false);
    build(8);
    EXPECT_EQ(state.pageStart, 0u);
}

TEST_F(RowViewTest, StrokesGoneByUndoLeaveTheSelectionAndTheAnchor) {
    build(1);
    state.selection = {3, 20, 30};
    state.anchorId = 30;
    strokes.resize(10);  // the host's Undo removed strokes 11 to 30
    // The new generation makes the build compare the selection with the strokes that are left: of
    // ids 3, 20 and 30 only 3 lies within 1 to 10. Anchor 30 is gone too and becomes 0, meaning no
    // anchor.
    build(2);
    EXPECT_EQ(state.selection, Ids({3}));
    EXPECT_EQ(state.anchorId, 0u);
    EXPECT_EQ(state.pageStart, 0u);
}

TEST_F(RowViewTest, SelectedStrokeFollowsUnlessSeveralAreSelected) {
    params.setSelected(0);
    build(1);
    EXPECT_TRUE(state.selection.empty());
    EXPECT_EQ(state.lastSyncedIndex, 30u);  // none: the stroke count

    // The parameter counts from 1, so 5 is stroke index 4 with id 5. The generation stays 1
    // through this test, so the sync must run even when the rows could be reused.
    params.setSelected(5);
    build(1);
    EXPECT_EQ(state.selection, Ids({5}));
    EXPECT_EQ(state.anchorId, 5u);
    EXPECT_EQ(state.lastSyncedIndex, 4u);

    params.setSelected(25);  // one selected: the new stroke alone, its page shown
    build(1);
    EXPECT_EQ(state.selection, Ids({25}));
    // Index 24 lies on the third page: 24 / 11 is 2, and 2 * 11 is 22.
    EXPECT_EQ(state.pageStart, 22u);

    state.selection = {1, 2, 3};
    params.setSelected(14);  // three selected: they stay, only the sync follows
    build(1);
    EXPECT_EQ(state.selection, Ids({1, 2, 3}));
    EXPECT_EQ(state.lastSyncedIndex, 13u);
    EXPECT_EQ(state.lastSyncedId, 14u);
    // Index 13 lies on the page from 11, but a group that is kept does not scroll the list.
    EXPECT_EQ(state.pageStart, 22u);

    for (A_long none : {-3, 0, 31, 1000}) {
        state.selection.clear();
        params.setSelected(none);
        build(1);
        EXPECT_TRUE(state.selection.empty()) << none;
        EXPECT_EQ(state.lastSyncedIndex, 30u) << none;
    }
}

TEST_F(RowViewTest, NoSyncDuringAReorderDrag) {
    build(1);
    state.reorderActive = true;
    state.selection = {2};
    // Neither the selection nor lastSyncedIndex may follow the parameter during the drag. Leaving
    // the old index in place keeps the difference visible to a later build.
    params.setSelected(9);
    build(1);
    EXPECT_EQ(state.selection, Ids({2}));
    EXPECT_NE(state.lastSyncedIndex, 8u);
}

TEST(StrokeStackSelectionTest, ClicksShiftRangesAndTheAnchor) {
    const std::vector<Stroke> strokes = strokesWithIds(10);
    const std::vector<std::uint64_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<std::uint64_t> filtered = {0, 2, 4, 6, 8};
    struct Case {
        const char* name;
        Ids selection;
        std::uint64_t anchor;
        std::vector<std::uint64_t> rows;
        std::uint64_t clicked;
        bool shift;
        Ids expected;
        std::uint64_t expectedAnchor;
    };
    // The sets hold ids, so a click on index 5 concerns id 6. Shift adds the listed rows between
    // anchor and click to the selection, in either direction, and leaves the anchor alone: anchor
    // 3 is row 2, so rows 2 to 5 add ids 3 to 6. If the anchor is not among the rows, only the
    // clicked stroke joins; with anchor 0, shift acts as a plain click.
    const Case cases[] = {
        {"plain click", {2, 9}, 2, all, 5, false, {6}, 6},
        {"plain click on a selected stroke keeps the group",
         {2, 6, 9},
         2,
         all,
         5,
         false,
         {2, 6, 9},
         6},
        {"shift with the anchor three rows up", {1}, 3, all, 5, true, {1, 3, 4, 5, 6}, 3},
        {"shift from an anchor below", {}, 9, all, 6, true, {7, 8, 9}, 9},
        {"shift while the anchor is filtered out", {8}, 4, filtered, 6, true, {7, 8}, 4},
        {"shift over the filtered rows only", {}, 1, filtered, 6, true, {1, 3, 5, 7}, 1},
        {"shift without an anchor", {2, 3}, 0, all, 5, true, {6}, 6},
    };
    for (const Case& c : cases) {
        StrokeStackPanelState state;
        state.selection = c.selection;
        state.anchorId = c.anchor;
        selectStrokeRow(strokes, c.rows, state, c.clicked, c.shift);
        EXPECT_EQ(state.selection, c.expected) << c.name;
        EXPECT_EQ(state.anchorId, c.expectedAnchor) << c.name;
        // The clicked stroke is recorded as synced, so that a later build need not take it for a
        // new choice and replace a group.
        EXPECT_EQ(state.lastSyncedIndex, c.clicked) << c.name;
        EXPECT_EQ(state.lastSyncedId, c.clicked + 1) << c.name;
    }
}

TEST(StrokeStackSelectionTest, ScrollingShowsTheStrokesPage) {
    PF_InData in = timeRecord(0, 1, 1, 24);
    ParamArray params;
    std::vector<Stroke> strokes = strokesWithIds(40);
    StrokeStackPanelState state;
    scrollToStroke(&in, params.get(), strokes, state, 25);
    EXPECT_EQ(state.pageStart, 22u);
    scrollToStroke(&in, params.get(), strokes, state, 40);  // no stroke: nothing
    EXPECT_EQ(state.pageStart, 22u);
    // Filtered out: nothing; filtered rows decide the page otherwise.
    for (std::size_t i = 0; i < 40; i += 2) {
        strokes[i] = rangeStroke(i + 1, 100, 1, 24);
    }
    params.setFilter(true);
    scrollToStroke(&in, params.get(), strokes, state, 24);
    EXPECT_EQ(state.pageStart, 22u);
    // The filter leaves the odd indices, and 25 is the thirteenth of them. Row 12 is on the page
    // from 11, while unfiltered row 25 was on the page from 22.
    scrollToStroke(&in, params.get(), strokes, state, 25);  // row 12 of 20
    EXPECT_EQ(state.pageStart, 11u);
}

TEST(StrokeStackStateTest, ResetEndsInteractionsAndKeepsTheView) {
    StrokeStackPanelState s;
    s.pageStart = 11;
    s.hasFocus = true;
    s.selection = {4};
    s.anchorId = 4;
    s.rowView = {0, 1};
    s.scrubKind = ScrubKind::Opacity;
    s.typing = true;
    s.typedText = "12";
    s.caret = 2;
    s.visibilityDragActive = true;
    s.visitedIds = {1};
    s.restoreList.push_back({1, true});
    s.reorderActive = true;
    s.reorderTargetIndex = 3;
    s.dropGap = 2;
    s.reorderSnapshot.resize(3);
    s.lastApplyMicros = 5;
    s.resetInteraction();
    EXPECT_EQ(s.scrubKind, ScrubKind::None);
    EXPECT_FALSE(s.typing);
    EXPECT_TRUE(s.typedText.empty());
    EXPECT_EQ(s.caret, 0u);
    EXPECT_FALSE(s.visibilityDragActive);
    EXPECT_TRUE(s.visitedIds.empty());
    EXPECT_TRUE(s.restoreList.empty());
    EXPECT_FALSE(s.reorderActive);
    EXPECT_EQ(s.reorderTargetIndex, kNoStrokeIndex);
    EXPECT_EQ(s.dropGap, -1);
    EXPECT_TRUE(s.reorderSnapshot.empty());
    EXPECT_EQ(s.lastApplyMicros, -1);
    // Page, focus, selection and cached rows belong to the view and outlive the end of a drag or
    // an edit.
    EXPECT_EQ(s.pageStart, 11u);
    EXPECT_TRUE(s.hasFocus);
    EXPECT_EQ(s.selection, Ids({4}));
    EXPECT_EQ(s.rowView.size(), 2u);
}

TEST(StrokeStackStateTest, TheContextsSlotsHoldItUnderItsTag) {
    PF_Context context{};
    EXPECT_EQ(StrokeStackPanelState::find(&context), nullptr);
    StrokeStackPanelState& s = StrokeStackPanelState::getOrCreate(&context);
    EXPECT_EQ(context.plugin_state[1], BV_FourCC('B', 'V', 'L', 'S'));
    EXPECT_EQ(&StrokeStackPanelState::getOrCreate(&context), &s);
    EXPECT_EQ(s.lastSyncedIndex, kNoStrokeIndex);
    EXPECT_EQ(s.savedTimeScale, 1u);
    StrokeStackPanelState::destroy(&context);
    EXPECT_EQ(context.plugin_state[0], 0);
    EXPECT_EQ(context.plugin_state[1], 0);
    // Another tag in slot 1: no state of ours, and slot 0 is not ours to free.
    context.plugin_state[0] = 1234;
    // 1234 is no pointer to a state, so find must check the tag before it uses slot 0; following
    // that value first could crash.
    context.plugin_state[1] = BV_FourCC('B', 'V', 'T', 'B');
    EXPECT_EQ(StrokeStackPanelState::find(&context), nullptr);
}

}  // namespace
