// The Stroke Stack's typed frame entry as a line editor: one key at a time
// on the state's text, caret and selection, at most seven digits and one
// leading '-', and the number the text stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "panel/stroke_stack_panel_state.h"
#include "sdk/ae_events.h"

namespace brenvallis {

// What a key asks of the field beyond its own edit.
enum class FrameTypingKeyResult {
    Edited,  // taken by the field (also a key that changes nothing)
    Cancel,  // Escape
    Commit,  // Tab, Return or Enter
};

// Applies one key-down to typedText, caret and typedTextSelected.
FrameTypingKeyResult editTypedFrame(StrokeStackPanelState& state, A_long keyCode,
                                    PF_Modifiers modifiers);

// The frame a text stands for, limited to -1,000,000..1,000,000; none for
// an empty text or a lone '-'.
std::optional<std::int32_t> typedFrameValue(const std::string& text);

}  // namespace brenvallis
