// The drags a click in the Stroke Stack opens: the visibility sweep of the
// On column and the reorder drag of the Stroke column. Drag events carry
// event coordinates; the band's corner of the click turns them into panel
// coordinates.
#include <algorithm>

#include "core/steady_clock.h"
#include "host/params.h"
#include "host/render_document_cache.h"
#include "panel/stroke_identity.h"
#include "panel/stroke_stack_geometry.h"
#include "panel/stroke_stack_model.h"
#include "panel/stroke_stack_panel.h"
#include "panel/stroke_stack_view.h"
#include "sdk/ae_flags.h"

namespace brenvallis {

namespace {

// A drag event of a drag that has ended meanwhile.
void endStaleDrag(PF_EventExtra& e) {
    // A handler that finds its drag flag already off ends the drag on the host's side too, and
    // writes nothing to the mask.
    endPanelDrag(e);
    e.evt_out_flags |= PF_EO_HANDLED_EVENT;
}

// The page rows a sweep passed over since the last event, and the row the
// pointer is on now (-1 off the list).
void sweepVisibility(PF_EventExtra& e, std::vector<Stroke>& strokes,
                     const std::vector<std::uint64_t>& rows, StrokeStackPanelState& state,
                     bool& changed) {
    const PF_Point p = e.u.do_click.screen_point;
    const StackSweepStep step = answerSweepStep(
        state.lastDragRow, PF_Point{p.h - state.panelOriginX, p.v - state.panelOriginY});
    // The step covers the rows between two events, so a fast pointer skips none of them. A range
    // whose from lies above its to applies nothing.
    for (std::int32_t r = step.from; r <= step.to; ++r) {
        // The call stands left of the ||, so it runs for every row even once changed is true.
        changed = applyVisibilityToRow(strokes, rows, state, r) || changed;
    }
    state.lastDragRow = step.lastDragRow;
}

// The release of a reorder drag that moved: the group goes to the drop gap
// in the document as it is now. True when it wrote.
bool dropSelectedGroup(const PF_InData* in, PF_ParamDef* params[], StrokeStackPanelState& state) {
    const std::uint64_t synced = state.lastSyncedId;
    std::vector<Stroke> strokes = loadStrokeCopy(in, params, state);
    // The drop place is remembered as a stroke id and turned into an index only now, because the
    // freshly loaded list may differ from the one the drag began with. An id of 0 stands for the
    // gap after the last stroke.
    if (state.reorderTargetId != 0) {
        const std::uint64_t target = strokePositionOfId(strokes, state.reorderTargetId);
        if (target == strokes.size()) {
            return false;  // the stroke it was to land before is gone
        }
        state.reorderTargetIndex = target;
    } else {
        state.reorderTargetIndex = strokes.size();
    }
    // False also when the group lands where it was, so such a drop writes nothing.
    if (!moveSelectedGroup(strokes, state)) {
        return false;
    }
    writeStrokeStack(in, params, strokes, state);
    // The move may have shifted the stroke shown in the inspector, so its index is looked up again
    // by id.
    const std::uint64_t i = strokePositionOfId(strokes, synced);
    syncInspectorParams(in, params, strokes, i);
    state.lastSyncedIndex = i;
    state.lastSyncedId = synced;
    return true;
}

}  // namespace

void endPanelDrag(PF_EventExtra& event) noexcept {
    // Only the first refcon is cleared, as continuePanelDrag sets no other. Both fields must go:
    // clickBelongsToDrag takes either one as a sign of a drag.
    event.u.do_click.send_drag = 0;
    event.u.do_click.continue_refcon[0] = 0;
}

// Called again at each drag event that is not the release. The tag comes back with the next event
// and tells the visibility sweep from the reorder drag.
void continuePanelDrag(PF_EventExtra& event, A_long tag) noexcept {
    event.u.do_click.send_drag = 1;
    event.u.do_click.continue_refcon[0] = tag;
}

std::vector<Stroke> loadStrokeCopy(const PF_InData* in, PF_ParamDef* params[]) {
    // Copies of strokes share their points.
    return ae::loadMaskDocument(in, params[ae::kParamMaskStrokes]->u.arb_d.value)->strokes;
}

std::vector<Stroke> loadStrokeCopy(const PF_InData* in, PF_ParamDef* params[],
                                   StrokeStackPanelState& state) {
    // Goes through the panel's own holder, so a drag over an unchanged mask that it holds decodes
    // nothing. The strokes are copied because the Document is const and shared.
    return state.maskDocument.load(in, params[ae::kParamMaskStrokes]->u.arb_d.value, nullptr)
        ->strokes;
}

bool applyVisibilityToRow(std::vector<Stroke>& strokes, const std::vector<std::uint64_t>& rows,
                          StrokeStackPanelState& state, std::int32_t row) {
    if (row < 0) {
        return false;
    }
    // A row counts from the top of the page, and rows maps list places to stack indexes: with
    // pageStart 20, row 3 reads rows[23], which gives the index of the stroke.
    const std::uint64_t index = state.pageStart + static_cast<std::uint64_t>(row);
    if (index >= rows.size() || rows[index] >= strokes.size()) {
        return false;
    }
    Stroke& s = strokes[rows[index]];
    // The id is recorded before the state is compared, so a stroke already at the target counts as
    // visited too. Each stroke is thus handled once in a sweep, and crossing back over it does
    // nothing.
    if (!state.visitedIds.insert(s.id).second || s.enabled == state.visibilityTarget) {
        return false;
    }
    // The old state is saved before it is overwritten, so that the sweep can be undone from the
    // list.
    state.restoreList.push_back(VisibilityRestoreEntry{s.id, s.enabled});
    s.enabled = state.visibilityTarget;
    return true;
}

void StrokeStackPanel::dragVisibility(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                                      PF_EventExtra* event, StrokeStackPanelState& state) {
    PF_EventExtra& e = *event;
    if (!state.visibilityDragActive) {
        endStaleDrag(e);
        return;
    }
    std::vector<Stroke> strokes = loadStrokeCopy(in, params, state);
    const std::vector<std::uint64_t> rows = collectVisibleRows(in, params, strokes);
    // Repaired before the sweep, which records visits by id: of two strokes sharing an id, the
    // second would be skipped. A repair alone also makes the mask be written.
    bool changed = repairStrokeIds(strokes);
    sweepVisibility(e, strokes, rows, state, changed);
    if (changed) {
        writeStrokeStack(in, params, strokes, state);
    }
    showInfo(e, sweepInfo(state.visibilityTarget));
    // The release event is swept and written like the others above; only then is the interaction
    // state reset.
    if (e.u.do_click.last_time != 0) {
        endPanelDrag(e);
        state.resetInteraction();
    } else {
        continuePanelDrag(e, kVisibilityDragTag);
    }
    finishPanelEvent(in, out, e, changed, true);
}

void StrokeStackPanel::beginReorderSnapshot(const PF_InData* in, PF_ParamDef* params[],
                                            const std::vector<Stroke>& strokes,
                                            StrokeStackPanelState& state) {
    state.reorderSnapshot.clear();
    state.reorderSnapshot.reserve(strokes.size());
    for (const Stroke& s : strokes) {
        state.reorderSnapshot.push_back(listCopyOf(s));
    }
    // Collected from the copies, so these row indexes belong to reorderSnapshot and stay valid for
    // it even if the mask changes during the drag.
    state.reorderSnapshotRows = collectVisibleRows(in, params, state.reorderSnapshot);
}

// Gathers the selected strokes, in their order, into one block at the target gap, which is counted
// in the old list. With A B C D E, B and D selected and target 4, the others are A C E and two of
// them lie below the gap, so the result is A C B D E. True only when the order of ids changed.
bool moveSelectedGroup(std::vector<Stroke>& strokes, const StrokeStackPanelState& state) {
    if (state.reorderTargetIndex == kNoStrokeIndex || state.selection.empty()) {
        return false;
    }
    const std::uint64_t target = std::min<std::uint64_t>(state.reorderTargetIndex, strokes.size());
    std::vector<Stroke> selected;
    std::vector<Stroke> others;
    std::uint64_t othersBelow = 0;
    std::vector<std::uint64_t> idsBefore;
    idsBefore.reserve(strokes.size());
    for (std::uint64_t i = 0; i < strokes.size(); ++i) {
        idsBefore.push_back(strokes[i].id);
        if (state.selection.contains(strokes[i].id)) {
            selected.push_back(std::move(strokes[i]));
        } else {
            othersBelow += i < target ? 1 : 0;
            others.push_back(std::move(strokes[i]));
        }
    }
    // Taken after the loop, since a push_back into others could invalidate an iterator.
    const auto split = others.begin() + static_cast<std::ptrdiff_t>(othersBelow);
    strokes.clear();
    strokes.insert(strokes.end(), std::make_move_iterator(others.begin()),
                   std::make_move_iterator(split));
    strokes.insert(strokes.end(), std::make_move_iterator(selected.begin()),
                   std::make_move_iterator(selected.end()));
    strokes.insert(strokes.end(), std::make_move_iterator(split),
                   std::make_move_iterator(others.end()));
    // Strokes were moved out and back in either case, so the ids noted beforehand show whether the
    // order differs. A block dropped at its own place gives the same ids and returns false.
    for (std::uint64_t i = 0; i < strokes.size(); ++i) {
        if (strokes[i].id != idsBefore[i]) {
            return true;
        }
    }
    return false;
}

void StrokeStackPanel::dragReorder(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                                   PF_EventExtra* event, StrokeStackPanelState& state) {
    PF_EventExtra& e = *event;
    if (!state.reorderActive) {
        endStaleDrag(e);
        return;
    }
    const std::int32_t y = e.u.do_click.screen_point.v - state.panelOriginY;
    const bool release = e.u.do_click.last_time != 0;
    const StackReorderStep step = answerReorderStep(state, y, steadyNowMicros() * 1000, release);
    // The mask is loaded and edited only when the step calls for a drop; the drag events before it
    // leave the mask alone.
    const bool moved = step.drop && dropSelectedGroup(in, params, state);
    const bool shown = step.shown;
    if (shown || release) {
        showInfo(e, reorderInfo());
    }
    if (release) {
        endPanelDrag(e);
        // Reset comes after the drop, which still reads the target and the selection from the
        // state.
        state.resetInteraction();
    } else {
        continuePanelDrag(e, kReorderDragTag);
    }
    // An event with nothing new to show, no move and no release is only marked as handled, which
    // spares the work of finishPanelEvent.
    if (shown || moved || release) {
        finishPanelEvent(in, out, e, moved, true);
    } else {
        e.evt_out_flags |= PF_EO_HANDLED_EVENT;
    }
}

}  // namespace brenvallis
