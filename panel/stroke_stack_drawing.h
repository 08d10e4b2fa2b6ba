// How the Stroke Stack band looks: its colours, what a draw reads of the
// interaction a click left open, and the shared column-header label. The
// drawing itself is StrokeStackPanel::drawCurrentView, ::draw and
// ::drawButtonColumn; it reads the state and the strokes and changes
// nothing, so a value being scrubbed or typed shows before it is written.
#pragma once

#include <cstdint>
#include <string_view>

#include "panel/drawbot_canvas.h"
#include "panel/stroke_stack_panel_state.h"
#include "sdk/drawbot.h"

namespace brenvallis {

namespace stack_colours {
inline constexpr DRAWBOT_ColorRGBA kBackground{0.11f, 0.12f, 0.135f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kText{0.85f, 0.85f, 0.85f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kHeaderBand{0.17f, 0.18f, 0.20f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kSeparator{0.26f, 0.28f, 0.31f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kSelectedRow{0.19f, 0.29f, 0.40f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kShadedRow{0.14f, 0.15f, 0.17f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kEditingAccent{0.55f, 0.80f, 1.00f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kLockedAccent{0.40f, 0.43f, 0.47f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kDisabledStrokeBox{0.29f, 0.32f, 0.36f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kInvertModeText{0.65f, 0.65f, 0.65f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kSwatchFrame{0.55f, 0.55f, 0.55f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kTypedTextSelected{0.23f, 0.39f, 0.55f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kTypingCaretField{0.08f, 0.10f, 0.13f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kFooter{0.65f, 0.68f, 0.72f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kButtonFace{0.16f, 0.18f, 0.20f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kButtonOutline{0.29f, 0.32f, 0.36f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kButtonIcon{0.82f, 0.85f, 0.89f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kClearAllIcon{0.95f, 0.32f, 0.30f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kDisabledIcon{0.37f, 0.39f, 0.42f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kClearAllMark{1.00f, 0.92f, 0.90f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kFilterOn{0.43f, 0.75f, 1.00f, 1.0f};
}  // namespace stack_colours

// The accent of values, frames, the On box, the typing field and the drop
// marker: dimmed while the stack is locked.
inline const DRAWBOT_ColorRGBA& stackAccent(bool locked) {
    return locked ? stack_colours::kLockedAccent : stack_colours::kEditingAccent;
}

// What a draw shows of the interaction in progress: the value a scrub or a
// typed entry holds before it is written, and where a reorder would drop.
// The one place the drawing reads the drag fields of the state.
struct StackDrawInteraction {
    ScrubKind editKind = ScrubKind::None;  // None: no stroke is being edited
    std::uint64_t editStrokeId = 0;
    double editValue = 0.0;  // unrounded; frames are rounded when drawn
    bool typing = false;
    bool typedTextSelected = false;
    std::string_view typedText;
    std::uint64_t caret = 0;
    std::int32_t dropGap = -1;  // page gap of the drop marker; -1 for none

    static StackDrawInteraction of(const StrokeStackPanelState& state);

    // The stroke with this id is the one being scrubbed or typed, with `kind`.
    bool edits(std::uint64_t strokeId, ScrubKind kind) const {
        return editKind == kind && editKind != ScrubKind::None && editStrokeId == strokeId;
    }
};

// A header label centred between panel x positions a and b on the label
// line, cut to b - a - 4.
void drawColumnHeader(DrawbotCanvas& canvas, float a, float b, std::string_view label);

}  // namespace brenvallis
