// The command entry and registration.
//
// Every handler EffectMain calls is declared once in host/effect_handlers.h
// (namespace brenvallis::ae) and defined in the file of its concept.

#include "entry/effect_main.h"
#include "sdk/bv_helpers.h"

#include "core/worker_pool.h"
#include "entry/entry_guard.h"
#include "host/about_text.h"
#include "host/effect_handlers.h"
#include "host/effect_version.h"
#include "host/preview_session.h"
#include "host/process_caches.h"
#include "host/render_stats.h"
#include "platform/module_hold.h"
#include "platform/process_shutdown.h"
#include "sdk/ae_arbitrary.h"
#include "sdk/ae_commands.h"
#include "sdk/ae_errors.h"
#include "sdk/ae_events.h"
#include "sdk/ae_gpu.h"
#include "sdk/ae_smart_render.h"

namespace brenvallis::ae {
namespace {

PF_Err about(PF_OutData* out) {
    if (out == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const auto preview = processCaches().previews.stats();
    writeAboutText(out->return_msg, sizeof out->return_msg, snapshotRenderStats(),
                   AboutPreviewCounts{preview.requests, preview.hints, preview.timeouts});
    return PF_Err_NONE;
}

// Creates no state: every process-wide object is a static or made on first use.
PF_Err globalSetup(PF_OutData* out) {
    if (out == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    out->my_version = kEffectVersion;
    out->out_flags = kOutFlags;
    out->out_flags2 = kOutFlags2;
    // At unload the worker pool must not wait for threads that a terminating
    // process has already ended.
    setProcessTerminatingProbe(&platform::processShutdownInProgress);
    // While workers exist the module stays loaded, so an unload without a
    // global setdown never waits for them inside the loader.
    setWorkerLifetimeHooks(&platform::holdThisModule, &platform::releaseThisModule);
    return PF_Err_NONE;
}

PF_Err globalSetdown() {
    releaseProcessCaches();
    return PF_Err_NONE;
}

PF_Err dispatch(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                PF_LayerDef* output, void* extra) {
    switch (cmd) {
        case PF_Cmd_ABOUT:
            return about(out);
        case PF_Cmd_GLOBAL_SETUP:
            return globalSetup(out);
        case PF_Cmd_GLOBAL_SETDOWN:
            return globalSetdown();
        case PF_Cmd_PARAMS_SETUP:
            return setupParams(in, out);
        case PF_Cmd_RENDER:
            return handleRender(in, params, output);
        case PF_Cmd_USER_CHANGED_PARAM:
            return onUserChangedParam(in, out, params,
                                      static_cast<PF_UserChangedParamExtra*>(extra));
        case PF_Cmd_UPDATE_PARAMS_UI:
            return updateParamsUi(in, params);
        case PF_Cmd_EVENT:
            return handleEvent(in, out, params, static_cast<PF_EventExtra*>(extra));
        case PF_Cmd_ARBITRARY_CALLBACK:
            return handleArbitraryCallback(in, static_cast<PF_ArbParamsExtra*>(extra));
        case PF_Cmd_SMART_PRE_RENDER:
            return handleSmartPreRender(in, static_cast<PF_PreRenderExtra*>(extra));
        case PF_Cmd_SMART_RENDER:
            return handleSmartRender(in, static_cast<PF_SmartRenderExtra*>(extra));
        case PF_Cmd_SMART_RENDER_GPU:
            return handleSmartRenderGpu(in, static_cast<PF_SmartRenderExtra*>(extra));
        case PF_Cmd_GPU_DEVICE_SETUP:
            return handleGpuDeviceSetup(in, out, static_cast<PF_GPUDeviceSetupExtra*>(extra));
        case PF_Cmd_GPU_DEVICE_SETDOWN:
            return handleGpuDeviceSetdown(in, static_cast<PF_GPUDeviceSetdownExtra*>(extra));
        default:
            // Sequence setup and resetup, dialogs and every other command: nothing.
            return PF_Err_NONE;
    }
}

}  // namespace
}  // namespace brenvallis::ae

extern "C" {

PF_Err PF_API_CALL PluginDataEntryFunction2(PF_PluginDataPtr inPtr,
                                            PF_PluginDataCB2 inPluginDataCallBackPtr,
                                            SPBasicSuite* /*inSPBasicSuitePtr*/,
                                            const char* /*inHostName*/,
                                            const char* /*inHostVersion*/) {
    using namespace brenvallis::ae;
    if (inPluginDataCallBackPtr == nullptr) {
        return PF_Err_INVALID_CALLBACK;
    }
    return inPluginDataCallBackPtr(inPtr, kEffectName, kEffectMatchName, kEffectCategory,
                                   kEffectEntryPointName, BV_Kind_EFFECT, kEffectApiVersionMajor,
                                   kEffectApiVersionMinor, kRegistrationReservedInfo,
                                   kEffectSupportUrl);
}

PF_Err PF_API_CALL EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                              PF_ParamDef* params[], PF_LayerDef* output, void* extra) {
    return brenvallis::ae::guardedCall(out_data, [&] {
        return brenvallis::ae::dispatch(cmd, in_data, out_data, params, output, extra);
    });
}

}  // extern "C"
