// The feedback of the pointer resting over the Stroke Stack band: the
// cursor shape (clickable, a value to drag sideways, or the plain pointer)
// and the Info panel's title and hint for the control under it.
#pragma once

#include "panel/stroke_stack_model.h"
#include "panel/stroke_stack_panel_state.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"

namespace brenvallis {

// The host's layer timing as the band reads it.
StackTiming stackTimingOf(const PF_InData* in);

// A cursor event at panel point `point`, neither locked nor painting: sets
// the cursor, shows the texts of what lies under it and marks the event
// handled. Requests no redraw.
void showStackHover(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                    StrokeStackPanelState& state, PF_Point point);

}  // namespace brenvallis
