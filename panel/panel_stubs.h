// Stand-ins for the parts of the Effect Controls panel that are not written
// yet: the inspector parameters change nothing, and a drag the panel cannot
// continue yet simply ends. Each call site names stubs::name; the real
// function drops the prefix there.
#pragma once

#include "panel/stroke_stack_panel.h"
#include "panel/stroke_stack_panel_state.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"

namespace brenvallis::stubs {

inline PF_Err handleInspectorParamChange(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_ParamIndex) {
    return PF_Err_NONE;
}

// A drag event of a drag that is going: until the drags are built, the drag
// ends here.
inline void endDragForNow(PF_InData* in, PF_OutData* out, PF_EventExtra* event,
                          StrokeStackPanelState& state) {
    event->u.do_click.send_drag = 0;
    event->u.do_click.continue_refcon[0] = 0;
    state.resetInteraction();
    finishPanelEvent(in, out, *event, false, true);
}
inline void dragVisibility(PF_InData* in, PF_OutData* out, PF_ParamDef*[], PF_EventExtra* event,
                           StrokeStackPanelState& state) {
    endDragForNow(in, out, event, state);
}
inline void dragReorder(PF_InData* in, PF_OutData* out, PF_ParamDef*[], PF_EventExtra* event,
                        StrokeStackPanelState& state) {
    endDragForNow(in, out, event, state);
}
inline void dragValueScrub(PF_InData* in, PF_OutData* out, PF_ParamDef*[], PF_EventExtra* event,
                           StrokeStackPanelState& state) {
    endDragForNow(in, out, event, state);
}
inline void cancelValueDrag(PF_InData* in, PF_OutData* out, PF_ParamDef*[], PF_EventExtra* event,
                            StrokeStackPanelState& state) {
    state.resetInteraction();
    finishPanelEvent(in, out, *event, false, true);
}
inline void handleFrameTypingKey(PF_InData* in, PF_OutData* out, PF_ParamDef*[],
                                 PF_EventExtra* event, StrokeStackPanelState& state) {
    state.resetInteraction();
    finishPanelEvent(in, out, *event, false, true);
}
inline bool commitFrameTyping(PF_InData*, PF_ParamDef*[], PF_EventExtra*,
                              StrokeStackPanelState& state) {
    state.resetInteraction();
    return false;
}

}  // namespace brenvallis::stubs
