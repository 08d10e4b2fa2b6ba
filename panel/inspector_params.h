// The hidden inspector parameters of the selected stroke ("Selected
// Lifetime", "Start (layer frame)", "End (inclusive)", "Selected Opacity",
// "Move Earlier", "Move Later", "Delete Stroke"): a user's change of one of
// them edits the stack, and the parameter UI update keeps their enabled
// states and the two names in step (ae::updateParamsUi, host/effect_handlers.h).
#pragma once

#include "sdk/ae_effect.h"

namespace brenvallis {

// A user-changed inspector parameter to one edit of the selected stroke,
// written once; nothing while Editing is off, while painting, or without a
// valid "Selected stroke". Throws "Layer frame duration unavailable" and
// "Stroke frame range is too long" before anything is written.
PF_Err handleInspectorParamChange(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                                  PF_ParamIndex index);

// The parameter UI brought up to date after an edit was written: the edit
// stands whatever happens here, so a refresh that fails (no suite, a lock or
// an allocation refused) is left for the host's next update command.
void refreshParamsUiAfterEdit(PF_InData* in, PF_ParamDef* params[]) noexcept;

}  // namespace brenvallis
