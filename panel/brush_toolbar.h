// The brush toolbar: the top band of parameter 2's control area in the
// Effect Controls panel. It sets the next stroke's brush and the painting
// mode only by changing effect parameters; what it keeps per context is the
// pointer's hover, a slider drag and the pressure-target list. Its rules are
// the model in panel/brush_toolbar_model.h; this is the adapter between the
// host's event records and that model.
#pragma once

#include "panel/brush_toolbar_model.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"
#include "sdk/bv_helpers.h"

namespace brenvallis {

// The tag of the toolbar state in plug-in state slot 3 (the state is in slot 2),
// and of a slider drag in the first continuation reference.
inline constexpr A_long kToolbarStateTag = BV_FourCC('B', 'V', 'T', 'B');
inline constexpr A_long kToolbarDragTag = BV_FourCC('B', 'V', 'T', 'D');
inline constexpr int kToolbarStateSlot = 2;
inline constexpr int kToolbarTagSlot = 3;

BrushToolbarValues readBrushToolbarValues(PF_ParamDef* params[]);

// The toolbar's view of an event: its kind, point, drag, buttons and key.
ToolbarInput toolbarInputOf(const PF_EventExtra& event);

// Every Effect Controls event is offered here first; true when the toolbar
// took it. Sets the event's and the output record's flags itself. Throws
// HostError 516 when an event it must act on comes without parameters; the
// panel's redraw through "PF AE App Suite" 1 fails with 515 when the suite
// is missing.
bool handleBrushToolbarEvent(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                             PF_EventExtra* event);

}  // namespace brenvallis
