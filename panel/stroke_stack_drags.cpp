#include "panel/stroke_stack_panel.h"
#include "panel/stroke_stack_view.h"

namespace brenvallis {

bool applyVisibilityToRow(std::vector<Stroke>& strokes, const std::vector<std::uint64_t>& rows,
                          StrokeStackPanelState& state, std::int32_t row) {
    if (row < 0) {
        return false;
    }
    const std::uint64_t index = state.pageStart + static_cast<std::uint64_t>(row);
    if (index >= rows.size() || rows[index] >= strokes.size()) {
        return false;
    }
    Stroke& s = strokes[rows[index]];
    if (!state.visitedIds.insert(s.id).second || s.enabled == state.visibilityTarget) {
        return false;
    }
    state.restoreList.push_back(VisibilityRestoreEntry{s.id, s.enabled});
    s.enabled = state.visibilityTarget;
    return true;
}

void StrokeStackPanel::beginReorderSnapshot(const PF_InData* in, PF_ParamDef* params[],
                                            const std::vector<Stroke>& strokes,
                                            StrokeStackPanelState& state) {
    state.reorderSnapshot.clear();
    state.reorderSnapshot.reserve(strokes.size());
    for (const Stroke& s : strokes) {
        state.reorderSnapshot.push_back(listCopyOf(s));
    }
    state.reorderSnapshotRows = collectVisibleRows(in, params, state.reorderSnapshot);
}

void StrokeStackPanel::beginFrameTyping(const PF_EventExtra& event, StrokeStackPanelState& state) {
    state.typing = true;
    state.typedTextSelected = true;
    state.typedText = formatFrame(state.scrubValue);
    state.caret = state.typedText.size();
    state.scrubDirty = false;
    showInfo(event, "Brenvallis frame entry",
             "Type a frame; Enter commits; Escape cancels; click and drag to scrub");
}

}  // namespace brenvallis
