// The feedback of the pointer resting over the Stroke Stack band: the
// cursor shape (clickable, a value to drag sideways, or the plain pointer)
// and the Info panel's title and hint for the control under it.
#pragma once

#include "core/stroke.h"
#include "panel/stroke_stack_panel_state.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"

namespace brenvallis {

// Whether a value column edits this stroke: Colour, Opacity and Hardness
// every stroke but an inversion, Start a stroke that is not Constant, End a
// Range.
bool scrubValueApplies(const Stroke& stroke, ScrubKind kind);

// A cursor event at panel point `point`, neither locked nor painting: sets
// the cursor, shows the texts of what lies under it and marks the event
// handled. Requests no redraw.
void showStackHover(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                    StrokeStackPanelState& state, PF_Point point);

}  // namespace brenvallis
