// One frame rendered by the simulated host on the calling thread: smart
// pre-render and smart render with their layer and output checkouts, or the
// plain render with a parameter array. Each frame has its own input record,
// whose parameter checkout serves the frame's own values and whose abort
// callback answers as the frame is told, so several frames of several effect
// instances can render at once on different threads.
#pragma once

#include <functional>
#include <vector>

#include "sdk/ae_effect.h"
#include "sdk/ae_params.h"
#include "sdk/ae_smart_render.h"
#include "simhost/host/checkout_ledger.h"
#include "simhost/host/host_layout.h"
#include "simhost/host/output_record.h"
#include "simhost/host/pixel_world.h"

namespace brenvallis::simhost {

// The parameter values a frame's renders see (popups are 1-based).
struct FrameParams {
    PF_Handle mask = nullptr;         // "Mask Strokes"
    PF_ParamValue incomingAlpha = 1;  // 1 Preserve, 2 Editable
    PF_ParamValue inputAlpha = 1;     // 1 Premultiplied, 2 Straight
    PF_ParamValue outputAlpha = 1;    // 1 Premultiplied, 2 Straight
};

class RenderFrame {
  public:
    // `in` is copied; `layer` may be null (no input pixels).
    RenderFrame(PF_FilterProc effectMain, const PF_InData& in, const FrameParams& params,
                PixelWorld* layer, PixelWorld* output);
    ~RenderFrame();  // frees pre-render data the host still holds
    RenderFrame(const RenderFrame&) = delete;
    RenderFrame& operator=(const RenderFrame&) = delete;

    PF_InData& in() { return *in_; }
    // The output record of the frame's last command, reset before each one:
    // where the plug-in leaves the message of a refusal.
    const OutputRecord& out() const { return out_; }
    FrameParams& params() { return params_; }

    // The request smart pre-render receives: by default the output world's
    // rectangle at its origin, all channels.
    PF_RenderRequest& request() { return request_; }
    // The size the layer checkout reports as the layer's reference size.
    void setLayerReferenceSize(A_long width, A_long height);

    PF_Err preRender();
    const PF_PreRenderOutput& preRenderOutput() const { return preOutput_; }
    const PF_RenderRequest& layerRequest() const { return layerRequest_; }
    // Smart render with the pre-render data; the host then frees the data
    // through the plug-in's delete callback.
    PF_Err smartRender();
    // Both steps; the render only when the pre-render succeeded.
    PF_Err smartFrame();
    // Smart render on the GPU offered by offerGpu, with the pre-render data:
    // the layer and output checkouts hand out these GPU worlds (the layer
    // may be null) in place of the frame's.
    PF_Err smartRenderGpu(PF_EffectWorld* gpuLayer, PF_EffectWorld* gpuOutput);
    // PF_Cmd_RENDER with the frame's values in a parameter array.
    PF_Err plainRender();

    // The abort callback answers PF_Interrupt_CANCEL from its nth call on
    // (0: never).
    void abortFromCall(int nth) {
        abortFrom_ = nth;
        abortCalls_ = 0;
    }
    int abortCalls() const { return abortCalls_; }
    // Called on every abort question with its number (from 1): lets a test
    // act in the middle of a render. A non-zero result is the answer.
    void setAbortHook(std::function<PF_Err(int)> hook) { abortHook_ = std::move(hook); }
    // The parameter checkout of `index` fails with `err` (0: none fails).
    void failCheckoutOf(PF_ParamIndex index, PF_Err err) {
        failIndex_ = index;
        failErr_ = err;
    }
    // The GPU the pre-render input offers.
    void offerGpu(PF_GPU_Framework framework, A_u_long deviceIndex, const void* gpuData) {
        gpuFramework_ = framework;
        gpuDeviceIndex_ = deviceIndex;
        gpuData_ = gpuData;
    }
    // Thread the callbacks were asked on other than the frame's own.
    int foreignThreadCallbacks() const { return foreignCalls_; }

    int paramCheckouts() const { return paramCheckouts_; }
    int layerCheckouts() const { return layerCheckouts_; }
    int pixelCheckouts() const { return pixelCheckouts_; }
    int outputCheckouts() const { return outputCheckouts_; }
    // Every parameter and layer-pixel checkout checked in, no parameter
    // checked in that was not checked out, and no pre-render data left
    // undeleted.
    bool balanced() const;

  private:
    // Pre-render checked a layer out under this id.
    bool checkedOutLayer(A_long id) const;
    PF_Err call(PF_Cmd cmd, PF_ParamDef* params[], PF_LayerDef* output, void* extra);
    void deletePreRenderData();
    static RenderFrame* current();

    static PF_Err PF_API_CALL checkoutParamThunk(PF_ProgPtr, PF_ParamIndex, A_long, A_long,
                                                 A_u_long, PF_ParamDef*);
    static PF_Err PF_API_CALL checkinParamThunk(PF_ProgPtr, PF_ParamDef*);
    static PF_Err PF_API_CALL abortThunk(PF_ProgPtr);
    static PF_Err PF_API_CALL checkoutLayerThunk(PF_ProgPtr, PF_ParamIndex, A_long,
                                                 const PF_RenderRequest*, A_long, A_long, A_u_long,
                                                 PF_CheckoutResult*);
    static PF_Err PF_API_CALL guidMixInThunk(PF_ProgPtr, A_u_long, const void*);
    static PF_Err PF_API_CALL checkoutPixelsThunk(PF_ProgPtr, A_long, PF_EffectWorld**);
    static PF_Err PF_API_CALL checkinPixelsThunk(PF_ProgPtr, A_long);
    static PF_Err PF_API_CALL checkoutOutputThunk(PF_ProgPtr, PF_EffectWorld**);

    PF_FilterProc effectMain_;
    // The records the host hands over, at its sizes with a guard after each.
    HostRecord<PF_InData> in_{host_size::kInData};
    OutputRecord out_;
    FrameParams params_;
    PixelWorld* layer_;
    PixelWorld* output_;
    PF_RenderRequest request_{};
    PF_RenderRequest layerRequest_{};
    A_long referenceWidth_;
    A_long referenceHeight_;
    PF_PreRenderOutput preOutput_{};
    HostRecord<PF_PreRenderCallbacks> preCallbacks_{host_size::kPreRenderCallbacks};
    HostRecord<PF_SmartRenderCallbacks> smartCallbacks_{host_size::kSmartRenderCallbacks};
    const void* owner_ = nullptr;  // the thread running the frame's calls
    std::function<PF_Err(int)> abortHook_;
    PF_ParamIndex failIndex_ = -1;
    PF_Err failErr_ = 0;
    PF_GPU_Framework gpuFramework_ = PF_GPU_Framework_NONE;
    A_u_long gpuDeviceIndex_ = 0;
    const void* gpuData_ = nullptr;
    bool onGpu_ = false;  // the checkouts hand out the GPU worlds below
    PF_EffectWorld* gpuLayer_ = nullptr;
    PF_EffectWorld* gpuOutput_ = nullptr;
    int abortFrom_ = 0;
    int abortCalls_ = 0;
    int foreignCalls_ = 0;
    int paramCheckouts_ = 0;
    int paramCheckins_ = 0;
    int checkinMisuses_ = 0;        // checkins of nothing checked out
    std::vector<A_long> layerIds_;  // the ids pre-render checked layers out under
    CheckoutLedger ledger_;
    int layerCheckouts_ = 0;
    int pixelCheckouts_ = 0;
    int pixelCheckins_ = 0;
    int outputCheckouts_ = 0;
};

}  // namespace brenvallis::simhost
