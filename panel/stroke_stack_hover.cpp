#include "panel/stroke_stack_hover.h"

#include "panel/panel_event.h"
#include "panel/stroke_stack_edits.h"
#include "panel/stroke_stack_geometry.h"
#include "panel/stroke_stack_panel.h"
#include "panel/stroke_stack_view.h"

namespace brenvallis {

namespace {

// The value a scrub of this column would start from, as the Info panel
// shows it: frames unrounded.
double hoveredValue(const PF_InData* in, const Stroke& s, ScrubKind kind) {
    switch (kind) {
        case ScrubKind::Colour:
            return s.targetLevel();
        case ScrubKind::Opacity:
            return s.opacity;
        case ScrubKind::Hardness:
            return s.hardness;
        default:
            return strokeFrame(in, s, kind == ScrubKind::EndFrame);
    }
}

// The clickable cells that are not values, with their texts.
void showCellHover(PF_EventExtra& e, const Stroke& s, std::int32_t px) {
    const char* title = nullptr;
    const char* hint = nullptr;
    if (px < kStrokeColumnLeft) {
        title = "Brenvallis stroke visibility";
        hint = "Drag vertically in On; Esc restores touched strokes";
    } else if (px < kModeColumnLeft) {
        title = "Brenvallis stroke selection";
        hint =
            "Shift-click selects a range across pages; drag stroke names to reorder the selected "
            "group";
    } else if (px < kColourColumnLeft) {
        if (s.mode != PaintMode::Invert) {
            title = "Brenvallis stroke mode";
            hint = "Click to switch Erase/Restore and reset Colour to 0/1";
        }
    } else if (px >= kLifetimeColumnLeft && px < kStartColumnLeft) {
        title = "Brenvallis stroke lifetime";
        hint = "Click to cycle Constant, Single, Range; drag Start/End frame numbers";
    }
    if (title != nullptr) {
        e.u.adjust_cursor.set_cursor = kCursorClickable;
        showInfo(e, title, hint);
    }
}

}  // namespace

bool scrubValueApplies(const Stroke& stroke, ScrubKind kind) {
    switch (kind) {
        case ScrubKind::Colour:
        case ScrubKind::Opacity:
        case ScrubKind::Hardness:
            return stroke.mode != PaintMode::Invert;
        case ScrubKind::StartFrame:
            return stroke.lifetime != StrokeLifetime::Constant;
        case ScrubKind::EndFrame:
            return stroke.lifetime == StrokeLifetime::Range;
        case ScrubKind::None:
            break;
    }
    return false;
}

void showStackHover(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                    StrokeStackPanelState& state, PF_Point point) {
    PF_EventExtra& e = *event;
    e.u.adjust_cursor.set_cursor = kCursorDefault;
    e.evt_out_flags |= PF_EO_HANDLED_EVENT;
    // The reorder drag hit-tests the stack as it was when it began.
    const std::vector<Stroke>& strokes = state.reorderActive
                                             ? state.reorderSnapshot
                                             : StrokeStackPanel::viewStrokes(in, params, state);
    const std::vector<std::uint64_t>& rows =
        state.reorderActive
            ? state.reorderSnapshotRows
            : StrokeStackPanel::buildRowView(in, params, strokes, state, state.viewSerial);
    const StackButtonId button = hitTestStackButton(point.h, point.v);
    if (button != StackButtonId::None) {
        if (isStackButtonEnabled(button, strokes, state, rows)) {
            e.u.adjust_cursor.set_cursor = kCursorClickable;
        }
        showStackButtonInfo(e, button);
        return;
    }
    const std::int32_t row = stackRowAt(point.h, point.v);
    if (row < 0 || state.pageStart + static_cast<std::uint64_t>(row) >= rows.size()) {
        return;
    }
    const std::uint64_t position = rows[state.pageStart + static_cast<std::uint64_t>(row)];
    if (position >= strokes.size()) {
        return;
    }
    const Stroke& s = strokes[position];
    const ScrubKind kind = scrubKindAtX(point.h);
    if (kind != ScrubKind::None && scrubValueApplies(s, kind)) {
        e.u.adjust_cursor.set_cursor = kCursorHorizontalDrag;
        showScrubInfo(e, kind, hoveredValue(in, s, kind));
        return;
    }
    showCellHover(e, s, point.h);
}

}  // namespace brenvallis
