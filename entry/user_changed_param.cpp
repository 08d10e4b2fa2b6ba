// PF_Cmd_USER_CHANGED_PARAM: the Clear Mask and Invert Mask buttons are
// handled here; the inspector parameters go to the Effect Controls panel;
// the parameter UI is brought up to date afterwards. Once a button's edit is
// written, nothing after it turns the command into a failure.

#include <vector>

#include "core/stroke.h"
#include "host/effect_handlers.h"
#include "host/mask_store.h"
#include "host/mask_writers.h"
#include "host/params.h"
#include "panel/inspector_params.h"
#include "panel/stroke_identity.h"
#include "panel/stroke_stack_edits.h"
#include "sdk/ae_flags.h"

namespace brenvallis::ae {

namespace {

// Clear Mask, once the user confirmed: the empty stack, and no stroke
// selected (flagged even when it was 0 already, so the host records it).
void clearMask(const PF_InData* in, PF_ParamDef* params[]) {
    writeStrokesToMaskParam(in, *params[kParamMaskStrokes], {});
    PF_ParamDef& selected = *params[kParamSelectedStroke];
    selected.u.sd.value = 0;
    selected.uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
}

// Invert Mask appends one inversion (twice cancels out) and selects it.
void invertMask(const PF_InData* in, PF_ParamDef* params[]) {
    std::vector<Stroke> strokes = decodeMaskHandle(in, params[kParamMaskStrokes]->u.arb_d.value);
    Stroke inversion;
    inversion.mode = PaintMode::Invert;
    strokes.push_back(inversion);
    assignUniqueStrokeIds(strokes);
    writeStrokesToMaskParam(in, *params[kParamMaskStrokes], strokes);
    syncInspectorParams(in, params, strokes, strokes.size() - 1);
}

}  // namespace

PF_Err onUserChangedParam(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                          PF_UserChangedParamExtra* extra) {
    if (extra == nullptr || params == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const PF_ParamIndex index = extra->param_index;
    if (index != kParamEnablePainting && params[kParamEnablePainting]->u.bd.value != 0) {
        if (index == kParamClearMask) {
            if (!confirmClearAllStrokes(in)) {
                return PF_Err_NONE;
            }
            clearMask(in, params);
        } else if (index == kParamInvertMask) {
            invertMask(in, params);
        } else {
            return brenvallis::handleInspectorParamChange(in, out, params, index);
        }
        refreshParamsUiAfterEdit(in, params);
        return PF_Err_NONE;
    }
    return updateParamsUi(in, params);
}

}  // namespace brenvallis::ae
