/*
 * Edits the typed frame text one key at a time and turns the text into a frame number.
 * editTypedFrame sorts the key first: Escape, Tab, Return and Enter are answered without touching
 * the state, Ctrl+A selects, and the rest goes to the helpers for inserting, erasing or moving the
 * caret. The helpers read typedTextSelected, which is cleared after they have run. typedFrameValue
 * works on the text alone and accepts any string.
 */
#include "panel/frame_typing.h"

#include <algorithm>

#include "panel/panel_event.h"

namespace brenvallis {

namespace {

constexpr std::size_t kMaxDigits = 7;
constexpr std::int64_t kFrameLimit = 1'000'000;

bool startsWithMinus(const std::string& text) {
    return !text.empty() && text.front() == '-';
}

// A digit or '-' typed: the selection is replaced, a digit never goes before
// the '-', and the text keeps at most seven digits.
void insertTypedCharacter(StrokeStackPanelState& state, char c) {
    std::string text = state.typedTextSelected ? std::string() : state.typedText;
    // A caret beyond the text is brought back to its end, which keeps the insert below in range.
    std::size_t at = state.typedTextSelected ? 0 : std::min<std::size_t>(state.caret, text.size());
    if (c == '-') {
        if (at != 0 || text.find('-') != std::string::npos) {
            return;
        }
    } else if (at == 0 && startsWithMinus(text)) {
        // With "-12" and the caret at 0, a typed 5 goes in at 1: the text becomes "-512" and the
        // caret 2.
        at = 1;
    }
    // A full text takes nothing more, not even a leading '-'.
    if (text.size() >= kMaxDigits + (startsWithMinus(text) ? 1 : 0)) {
        return;
    }
    text.insert(at, 1, c);
    state.typedText = std::move(text);
    state.caret = at + 1;
}

// With "123" and the caret at 2, Backspace leaves "13" and caret 1, while Delete leaves "12" and
// caret 2.
void eraseTyped(StrokeStackPanelState& state, bool beforeCaret) {
    std::string& text = state.typedText;
    state.caret = std::min<std::uint64_t>(state.caret, text.size());
    if (state.typedTextSelected) {
        text.clear();
        state.caret = 0;
    } else if (beforeCaret && state.caret > 0) {
        --state.caret;
        text.erase(state.caret, 1);
    } else if (!beforeCaret && state.caret < text.size()) {
        text.erase(state.caret, 1);
    }
}

// Caret keys; true when the key was one.
bool moveCaret(StrokeStackPanelState& state, std::int32_t code) {
    const std::uint64_t length = state.typedText.size();
    switch (code) {
        case PF_ControlCode_Home:
            state.caret = 0;
            return true;
        case PF_ControlCode_End:
            state.caret = length;
            return true;
        case PF_ControlCode_Left:
            // With the text selected, Left goes to its start and Right to its end instead of
            // moving by one.
            state.caret = state.typedTextSelected ? 0 : (state.caret > 0 ? state.caret - 1 : 0);
            return true;
        case PF_ControlCode_Right:
            state.caret =
                state.typedTextSelected ? length : std::min<std::uint64_t>(state.caret + 1, length);
            return true;
        default:
            return false;
    }
}

}  // namespace

FrameTypingKeyResult editTypedFrame(StrokeStackPanelState& state, A_long keyCode,
                                    PF_Modifiers modifiers) {
    const std::int32_t code = controlKeyCode(keyCode);
    if (code == PF_ControlCode_Escape) {
        return FrameTypingKeyResult::Cancel;
    }
    if (code == PF_ControlCode_Tab || code == PF_ControlCode_Return ||
        code == PF_ControlCode_Enter) {
        return FrameTypingKeyResult::Commit;
    }
    const bool ctrl = (modifiers & PF_Mod_CMD_CTRL_KEY) != 0;
    const std::uint32_t character = code < 0 ? static_cast<A_u_long>(keyCode) & 0xFFFFu : 0;
    if (code < 0 && ctrl && character == 'A') {
        // This path returns early, since the common end of the function clears the selection.
        state.typedTextSelected = true;
        state.caret = state.typedText.size();
        return FrameTypingKeyResult::Edited;
    }
    const bool typed =
        code < 0 && !ctrl && ((character >= '0' && character <= '9') || character == '-');
    if (code == PF_ControlCode_Backspace || code == PF_ControlCode_Delete) {
        eraseTyped(state, code == PF_ControlCode_Backspace);
    } else if (typed) {
        insertTypedCharacter(state, static_cast<char>(character));
    } else if (!moveCaret(state, code)) {
        return FrameTypingKeyResult::Edited;  // taken, and nothing changes
    }
    state.typedTextSelected = false;
    return FrameTypingKeyResult::Edited;
}

std::optional<std::int32_t> typedFrameValue(const std::string& text) {
    const bool negative = startsWithMinus(text);
    std::int64_t value = 0;
    bool anyDigit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Seven digits at most by construction; the limit keeps any text safe.
            value = std::min<std::int64_t>(value * 10 + (c - '0'), kFrameLimit);
            anyDigit = true;
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace brenvallis
