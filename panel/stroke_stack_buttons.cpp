/*
 * Carries out the Stroke Stack's buttons. Each edit is made on the strokes that copyOnFirstEdit
 * hands out; then ids are settled, the stack is written, and the inspector parameters and the
 * scroll position follow the stroke at index d. A return of false means that nothing was written.
 */
#include <algorithm>

#include "panel/stroke_identity.h"
#include "panel/stroke_stack_panel.h"
#include "panel/stroke_stack_view.h"

namespace brenvallis {

namespace {

// One pass over two or more strokes: each selected stroke changes places with an unselected
// neighbour on the given side, so a selected run moves one place as a block.
void moveSelection(std::vector<Stroke>& strokes, const StrokeStackPanelState& state, bool earlier) {
    const std::size_t n = strokes.size();
    const auto selected = [&](std::size_t i) { return state.selection.contains(strokes[i].id); };
    if (earlier) {
        // The walk starts at the end the block moves toward. With A B C and B, C selected, i = 1
        // gives B A C and i = 2 gives B C A; walking down instead would stop at B A C and split
        // the block. A run already at the front stays, having no unselected neighbour before it.
        for (std::size_t i = 1; i < n; ++i) {
            if (selected(i) && !selected(i - 1)) {
                std::swap(strokes[i - 1], strokes[i]);
            }
        }
    } else {
        for (std::size_t i = n - 1; i >= 1; --i) {
            if (selected(i - 1) && !selected(i)) {
                std::swap(strokes[i - 1], strokes[i]);
            }
        }
    }
}

}  // namespace

bool StrokeStackPanel::runButtonAction(const PF_InData* in, PF_ParamDef* params[],
                                       StrokeEditCopy& edit, StrokeStackPanelState& state,
                                       StackButtonId button) {
    const std::vector<Stroke>& before = edit.strokes();
    const std::uint64_t n = before.size();
    const std::uint64_t p = selectedStrokeIndex(params, before);
    // The id is noted before the edit, so that a move can find the same stroke again at its new
    // index.
    const std::uint64_t c = p < n ? before[p].id : 0;
    std::uint64_t d = 0;
    switch (button) {
        case StackButtonId::Invert: {
            std::vector<Stroke>& strokes = copyOnFirstEdit(edit);
            Stroke inversion;
            inversion.mode = PaintMode::Invert;
            strokes.push_back(inversion);
            // The new stroke needs its final id now, because the selection and the anchor are
            // stored by id.
            assignUniqueStrokeIds(strokes);
            state.selection = {strokes.back().id};
            state.anchorId = strokes.back().id;
            d = n;
            break;
        }
        case StackButtonId::MoveEarlier:
        case StackButtonId::MoveLater: {
            std::vector<Stroke>& strokes = copyOnFirstEdit(edit);
            // An empty list must not reach moveSelection, where n - 1 would wrap around.
            if (n > 1) {
                moveSelection(strokes, state, button == StackButtonId::MoveEarlier);
            }
            d = strokePositionOfId(strokes, c);
            break;
        }
        case StackButtonId::Delete: {
            std::vector<Stroke>& strokes = copyOnFirstEdit(edit);
            std::erase_if(strokes, [&](const Stroke& s) { return state.selection.contains(s.id); });
            // The selection stays near the old place: with p = 3 and three strokes left, d =
            // min(2, 3) = 2, the last one.
            d = strokes.empty() ? 0 : std::min<std::uint64_t>(strokes.size() - 1, p);
            state.selection.clear();
            state.anchorId = 0;
            break;
        }
        case StackButtonId::ClearAll:
            // Asked before the copy is requested, so a refusal leaves both the edit and the state
            // untouched.
            if (!confirmClearAllStrokes(in)) {
                return false;
            }
            copyOnFirstEdit(edit).clear();
            state.pageStart = 0;
            state.selection.clear();
            state.anchorId = 0;
            break;
        default:
            return false;
    }
    std::vector<Stroke>& strokes = copyOnFirstEdit(edit);
    assignUniqueStrokeIds(strokes);
    // After the ids are settled, so the new selection names the stroke kept.
    if (button == StackButtonId::Delete && d < strokes.size()) {
        state.selection = {strokes[d].id};
        state.anchorId = strokes[d].id;
    }
    writeStrokeStack(in, params, strokes, state);
    // For an emptied list d is 0, which is past the end, so "Selected stroke" becomes 0.
    syncInspectorParams(in, params, strokes, d);
    if (d < strokes.size()) {
        state.lastSyncedIndex = d;
        state.lastSyncedId = strokes[d].id;
    }
    scrollToStroke(in, params, strokes, state, d);
    return true;
}

}  // namespace brenvallis
