/*
 * Ties one panel state to a context through its two plug-in state slots: slot 0 holds the pointer
 * as an integer, slot 1 the tag that vouches for it. Every access to the pointer goes through
 * find, which returns null unless the tag matches. The context owns the object from getOrCreate
 * until destroy.
 */
#include "panel/stroke_stack_panel_state.h"

#include <memory>

namespace brenvallis {

StrokeStackPanelState* StrokeStackPanelState::find(PF_Context* context) noexcept {
    if (context == nullptr || context->plugin_state[1] != kStrokeStackStateTag) {
        return nullptr;
    }
    return reinterpret_cast<StrokeStackPanelState*>(context->plugin_state[0]);
}

StrokeStackPanelState& StrokeStackPanelState::getOrCreate(PF_Context* context) {
    if (StrokeStackPanelState* state = find(context)) {
        return *state;
    }
    // Allocated before either slot is written, so a throwing allocation leaves the context as it
    // was.
    auto state = std::make_unique<StrokeStackPanelState>();
    context->plugin_state[0] = reinterpret_cast<A_intptr_t>(state.get());
    context->plugin_state[1] = kStrokeStackStateTag;
    return *state.release();
}

void StrokeStackPanelState::destroy(PF_Context* context) noexcept {
    if (context == nullptr) {
        return;
    }
    // Deleted before the tag is cleared, since find needs it.
    delete find(context);
    context->plugin_state[0] = 0;
    context->plugin_state[1] = 0;
}

void StrokeStackPanelState::resetInteraction() noexcept {
    scrubKind = ScrubKind::None;
    scrubStrokeId = 0;
    scrubDirty = false;
    typing = false;
    typedTextSelected = false;
    scrubMoved = false;
    typedText.clear();
    caret = 0;
    lastApplyMicros = -1;
    lastRedrawMicros = -1;
    visibilityDragActive = false;
    lastDragRow = -1;
    visitedIds.clear();
    restoreList.clear();
    reorderActive = false;
    reorderMoved = false;
    reorderTargetIndex = kNoStrokeIndex;
    reorderTargetId = 0;
    dropGap = -1;
    reorderSnapshot.clear();
    reorderSnapshotRows.clear();
}

}  // namespace brenvallis
