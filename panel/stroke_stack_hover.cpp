/*
 * Answers a pointer resting over the band: it gathers the event, the strokes and their rows into
 * plain values, lets answerStackHover decide, and writes the cursor and Info lines back to the
 * event. The strokes and rows come from the live view, or from the drag's snapshot while a reorder
 * is going.
 */
#include "panel/stroke_stack_hover.h"

#include "panel/panel_event.h"
#include "panel/stroke_identity.h"
#include "panel/stroke_stack_edits.h"
#include "panel/stroke_stack_panel.h"

namespace brenvallis {

StackTiming stackTimingOf(const PF_InData* in) {
    StackTiming timing;
    timing.frameDuration = layerFrameDuration(in);
    // Without a frame duration the time scale is never read.
    timing.timeScale = timing.frameDuration != 0 ? in->time_scale : 0;
    return timing;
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
    // Rows hold positions in `strokes`, so both must come from the same source; mixing live rows
    // with snapshot strokes would describe the wrong stroke.
    const std::vector<std::uint64_t>& rows =
        state.reorderActive
            ? state.reorderSnapshotRows
            : StrokeStackPanel::buildRowView(in, params, strokes, state, state.viewSerial);
    const StackHoverAnswer answer =
        answerStackHover(state, StackView{strokes, rows}, point, stackTimingOf(in));
    e.u.adjust_cursor.set_cursor = answer.cursor;
    if (answer.info) {
        showInfo(e, *answer.info);
    }
}

}  // namespace brenvallis
