// The command handlers EffectMain dispatches to. Each is defined, with
// exactly this signature, in the file of the concept it belongs to.
// Results are host error numbers; a handler may also throw (a HostError,
// std::bad_alloc, RenderAborted or another std::exception) and
// EffectMain maps what escapes.
#pragma once

#include "sdk/ae_arbitrary.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_errors.h"
#include "sdk/ae_events.h"
#include "sdk/ae_gpu.h"
#include "sdk/ae_smart_render.h"

namespace brenvallis::ae {

// PF_Cmd_PARAMS_SETUP: adds the effect's parameters and registers custom UI.
PF_Err setupParams(PF_InData* in, PF_OutData* out);

// PF_Cmd_RENDER: draws one frame at once.
PF_Err handleRender(PF_InData* in, PF_ParamDef* params[], PF_LayerDef* output);

// PF_Cmd_USER_CHANGED_PARAM: the buttons and the inspector parameters.
PF_Err onUserChangedParam(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                          PF_UserChangedParamExtra* extra);

// PF_Cmd_UPDATE_PARAMS_UI: enabled states and names of the parameters.
PF_Err updateParamsUi(PF_InData* in, PF_ParamDef* params[]);

// PF_Cmd_EVENT: custom UI events, routed by window type.
PF_Err handleEvent(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_EventExtra* extra);

// PF_Cmd_ARBITRARY_CALLBACK: the "Mask Strokes" data callbacks. Never throws.
PF_Err handleArbitraryCallback(PF_InData* in, PF_ArbParamsExtra* extra);

// PF_Cmd_SMART_PRE_RENDER and PF_Cmd_SMART_RENDER: the CPU smart render.
PF_Err handleSmartPreRender(PF_InData* in, PF_PreRenderExtra* extra);
PF_Err handleSmartRender(PF_InData* in, PF_SmartRenderExtra* extra);

// PF_Cmd_SMART_RENDER_GPU, PF_Cmd_GPU_DEVICE_SETUP, PF_Cmd_GPU_DEVICE_SETDOWN.
PF_Err handleSmartRenderGpu(PF_InData* in, PF_SmartRenderExtra* extra);
PF_Err handleGpuDeviceSetup(PF_InData* in, PF_OutData* out, PF_GPUDeviceSetupExtra* extra);
PF_Err handleGpuDeviceSetdown(PF_InData* in, PF_GPUDeviceSetdownExtra* extra);

// PF_Cmd_GLOBAL_SETDOWN is releaseProcessCaches() (host/process_caches.h).

}  // namespace brenvallis::ae
