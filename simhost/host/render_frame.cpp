/*
 * Runs an effect's render commands for one frame and serves the callbacks the effect makes
 * meanwhile. call() publishes the frame in a thread-local pointer, and the static thunks find it
 * there through current(), since they ignore the effect reference they are passed. Smart rendering
 * goes in two steps: preRender() collects the layer checkouts and the plug-in's own data, then
 * smartRender() or smartRenderGpu() hands that data back and deletes it. The thunks count
 * successful checkouts and checkins, from which balanced() judges the frame.
 */
#include "simhost/host/render_frame.h"

#include "simhost/host/host_layout.h"

#include <algorithm>
#include <cstring>

#include "sdk/ae_commands.h"
#include "sdk/ae_errors.h"
#include "sdk/ae_flags.h"
#include "simhost/host/call_side.h"
#include "simhost/host/host_call_faults.h"

namespace brenvallis::simhost {
namespace {

// The frame whose command runs on this thread; the callbacks reach it.
thread_local RenderFrame* tCurrentFrame = nullptr;
// Only its address matters: each running thread has its own copy, so the address identifies the
// thread.
thread_local char tThreadTag = 0;

// Parameter indices the render reads.
constexpr PF_ParamIndex kIncomingAlpha = 9;
constexpr PF_ParamIndex kInputAlpha = 10;
constexpr PF_ParamIndex kMaskStrokes = 13;
constexpr PF_ParamIndex kOutputAlpha = 14;
// Length of the array plainRender() builds; the indices above must stay below it.
constexpr int kParamCount = 30;

// The depth in bits per channel that the render inputs announce; a missing world counts as 8.
A_short bitDepth(const PixelWorld* world) {
    if (world == nullptr) {
        return 8;
    }
    switch (world->depth()) {
        case PixelDepth::k8:
            return 8;
        case PixelDepth::k16:
            return 16;
        case PixelDepth::k32:
            return 32;
    }
    return 8;
}

}  // namespace

RenderFrame::RenderFrame(PF_FilterProc effectMain, const PF_InData& in, const FrameParams& params,
                         PixelWorld* layer, PixelWorld* output)
    : effectMain_(effectMain),
      params_(params),
      layer_(layer),
      output_(output),
      referenceWidth_(in.width),
      referenceHeight_(in.height) {
    in_.assign(in);
    // The thunks go into the frame's own copy of the input record, so the caller's record and
    // other frames keep their callbacks.
    in_->inter.checkout_param = &checkoutParamThunk;
    in_->inter.checkin_param = &checkinParamThunk;
    in_->inter.abort = &abortThunk;
    preCallbacks_->checkout_layer = &checkoutLayerThunk;
    preCallbacks_->GuidMixInPtr = &guidMixInThunk;
    smartCallbacks_->checkout_layer_pixels = &checkoutPixelsThunk;
    smartCallbacks_->checkin_layer_pixels = &checkinPixelsThunk;
    smartCallbacks_->checkout_output = &checkoutOutputThunk;
    if (output != nullptr) {
        const PF_EffectWorld& w = *output->world();
        // A world of 100 by 50 at origin (10, 5) gives the rectangle 10, 5, 110, 55. Without an
        // output the rectangle stays empty.
        request_.rect =
            PF_LRect{w.origin_x, w.origin_y, w.origin_x + w.width, w.origin_y + w.height};
    }
    request_.field = PF_Field_FRAME;
    request_.channel_mask = PF_ChannelMask_ARGB;
}

RenderFrame::~RenderFrame() {
    deletePreRenderData();
}

// The plug-in's pre-render data, deleted by its own function as the host does.
void RenderFrame::deletePreRenderData() {
    if (preOutput_.pre_render_data != nullptr &&
        preOutput_.delete_pre_render_data_func != nullptr) {
        preOutput_.delete_pre_render_data_func(preOutput_.pre_render_data);
    }
    // Cleared even when there was no delete function, so a second call does nothing and no later
    // render receives a stale pointer.
    preOutput_.pre_render_data = nullptr;
}

void RenderFrame::setLayerReferenceSize(A_long width, A_long height) {
    referenceWidth_ = width;
    referenceHeight_ = height;
}

RenderFrame* RenderFrame::current() {
    RenderFrame* frame = tCurrentFrame;
    if (frame != nullptr && frame->owner_ != &tThreadTag) {
        ++frame->foreignCalls_;
    }
    return frame;
}

PF_Err RenderFrame::call(PF_Cmd cmd, PF_ParamDef* params[], PF_LayerDef* output, void* extra) {
    // Kept and put back afterwards, so that a frame rendered from inside another's callback, say
    // from an abort hook, does not leave the outer one without its callbacks.
    RenderFrame* outer = tCurrentFrame;
    tCurrentFrame = this;
    // Set on every command, so a frame may run its successive commands on different threads.
    owner_ = &tThreadTag;
    out_.reset();
    // The lambda ends the PluginCall scope as soon as the effect returns.
    const PF_Err err = [&] {
        const PluginCall plugin;
        return effectMain_(cmd, in_.get(), out_.get(), params, output, extra);
    }();
    tCurrentFrame = outer;
    return err;
}

PF_Err RenderFrame::preRender() {
    // Must come before the record is zeroed, or the pointer to the earlier data would be lost
    // without being deleted.
    deletePreRenderData();
    std::memset(&preOutput_, 0, sizeof preOutput_);
    PF_PreRenderInput input{};
    input.output_request = request_;
    // The depth follows the output world, not the layer; with no output it is 8.
    input.bitdepth = bitDepth(output_);
    input.what_gpu = gpuFramework_;
    input.device_index = gpuDeviceIndex_;
    input.gpu_data = gpuData_;
    PF_PreRenderExtra extra{&input, &preOutput_, preCallbacks_.get()};
    return call(PF_Cmd_SMART_PRE_RENDER, nullptr, nullptr, &extra);
}

PF_Err RenderFrame::smartRender() {
    PF_SmartRenderInput input{};
    input.output_request = request_;
    input.bitdepth = bitDepth(output_);
    input.pre_render_data = preOutput_.pre_render_data;
    // A CPU render names no GPU, even if offerGpu() made one available to the pre-render.
    input.what_gpu = PF_GPU_Framework_NONE;
    PF_SmartRenderExtra extra{&input, smartCallbacks_.get()};
    const PF_Err err = call(PF_Cmd_SMART_RENDER, nullptr, nullptr, &extra);
    // Deleted whether or not the render succeeded; another smartRender() without a new preRender()
    // would pass null data.
    deletePreRenderData();
    return err;
}

PF_Err RenderFrame::smartRenderGpu(PF_EffectWorld* gpuLayer, PF_EffectWorld* gpuOutput) {
    PF_SmartRenderInput input{};
    input.output_request = request_;
    // Fixed at 32, whatever the depth of the frame's own output world.
    input.bitdepth = 32;
    input.pre_render_data = preOutput_.pre_render_data;
    input.what_gpu = gpuFramework_;
    input.device_index = gpuDeviceIndex_;
    input.gpu_data = gpuData_;
    PF_SmartRenderExtra extra{&input, smartCallbacks_.get()};
    // Raised only for the length of the command, so the checkout thunks return the GPU worlds now
    // and the frame's own worlds in later CPU renders.
    onGpu_ = true;
    gpuLayer_ = gpuLayer;
    gpuOutput_ = gpuOutput;
    const PF_Err err = call(PF_Cmd_SMART_RENDER_GPU, nullptr, nullptr, &extra);
    onGpu_ = false;
    deletePreRenderData();
    return err;
}

PF_Err RenderFrame::smartFrame() {
    const PF_Err err = preRender();
    // After a failed pre-render, any data the plug-in left stays until the next preRender() or the
    // destructor deletes it.
    return err != PF_Err_NONE ? err : smartRender();
}

PF_Err RenderFrame::plainRender() {
    PF_ParamDef defs[kParamCount];
    // Parameters not filled in below reach the effect as zeroed definitions. The array lives on
    // the stack, so its pointers are valid only during the command.
    std::memset(defs, 0, sizeof defs);
    PF_ParamDef* params[kParamCount];
    for (int k = 0; k < kParamCount; ++k) {
        params[k] = &defs[k];
    }
    defs[0].param_type = PF_Param_LAYER;
    if (layer_ != nullptr) {
        defs[0].u.ld = *layer_->world();
    }
    defs[kIncomingAlpha].param_type = PF_Param_POPUP;
    defs[kIncomingAlpha].u.pd.value = params_.incomingAlpha;
    defs[kInputAlpha].param_type = PF_Param_POPUP;
    defs[kInputAlpha].u.pd.value = params_.inputAlpha;
    defs[kOutputAlpha].param_type = PF_Param_POPUP;
    defs[kOutputAlpha].u.pd.value = params_.outputAlpha;
    defs[kMaskStrokes].param_type = PF_Param_ARBITRARY_DATA;
    defs[kMaskStrokes].u.arb_d.value = params_.mask;
    return call(PF_Cmd_RENDER, params, output_ != nullptr ? output_->world() : nullptr, nullptr);
}

bool RenderFrame::checkedOutLayer(A_long id) const {
    return std::find(layerIds_.begin(), layerIds_.end(), id) != layerIds_.end();
}

bool RenderFrame::balanced() const {
    // Pixel checkouts are compared by total, not by id. Layer and output checkouts are left out,
    // as neither has a checkin callback here.
    return paramCheckouts_ == paramCheckins_ && checkinMisuses_ == 0 &&
           pixelCheckouts_ == pixelCheckins_ && preOutput_.pre_render_data == nullptr &&
           foreignCalls_ == 0;
}

PF_Err PF_API_CALL RenderFrame::checkoutParamThunk(PF_ProgPtr, PF_ParamIndex index, A_long, A_long,
                                                   A_u_long, PF_ParamDef* param) {
    const HostCallback hostSide;
    RenderFrame* f = current();
    if (f == nullptr || param == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Zeroed before any refusal below, so a failed checkout leaves no stale values in the caller's
    // definition.
    std::memset(param, 0, sizeof *param);
    // A failure set by failCheckoutOf() comes before the general fault injection and is not
    // counted, so no checkin is owed for it.
    if (index == f->failIndex_ && f->failErr_ != 0) {
        return f->failErr_;
    }
    if (HostCallFaults::failsNow(HostCallKind::Checkout)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    switch (index) {
        case kIncomingAlpha:
            param->u.pd.value = f->params_.incomingAlpha;
            break;
        case kInputAlpha:
            param->u.pd.value = f->params_.inputAlpha;
            break;
        case kOutputAlpha:
            param->u.pd.value = f->params_.outputAlpha;
            break;
        case kMaskStrokes:
            param->u.arb_d.value = f->params_.mask;
            break;
        // Only the four parameters a frame carries can be checked out, although plainRender()
        // passes a longer array.
        default:
            return PF_Err_INVALID_INDEX;
    }
    param->param_type = index == kMaskStrokes ? PF_Param_ARBITRARY_DATA : PF_Param_POPUP;
    // Counted and entered in the ledger only on success; the ledger knows the checkout by the
    // definition's address, which the checkin must pass again.
    ++f->paramCheckouts_;
    f->ledger_.checkedOut(param);
    return PF_Err_NONE;
}

PF_Err PF_API_CALL RenderFrame::checkinParamThunk(PF_ProgPtr, PF_ParamDef* param) {
    const HostCallback hostSide;
    RenderFrame* f = current();
    if (f == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Only a definition checked out and not yet checked in goes back.
    if (!f->ledger_.checkIn(param)) {
        ++f->checkinMisuses_;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    ++f->paramCheckins_;
    return PF_Err_NONE;
}

PF_Err PF_API_CALL RenderFrame::abortThunk(PF_ProgPtr) {
    const HostCallback hostSide;
    RenderFrame* f = current();
    // Without a frame there is nothing to cancel, so the answer is to carry on rather than an
    // error.
    if (f == nullptr) {
        return PF_Err_NONE;
    }
    ++f->abortCalls_;
    if (f->abortHook_) {
        // A hook that returns PF_Err_NONE does not settle the matter; the call count below still
        // decides.
        if (const PF_Err answer = f->abortHook_(f->abortCalls_); answer != PF_Err_NONE) {
            return answer;
        }
    }
    // With abortFrom_ at 3, calls 1 and 2 continue, and call 3 and all later ones cancel.
    return f->abortFrom_ > 0 && f->abortCalls_ >= f->abortFrom_ ? PF_Interrupt_CANCEL : PF_Err_NONE;
}

PF_Err PF_API_CALL RenderFrame::checkoutLayerThunk(PF_ProgPtr, PF_ParamIndex index, A_long id,
                                                   const PF_RenderRequest* req, A_long, A_long,
                                                   A_u_long, PF_CheckoutResult* result) {
    const HostCallback hostSide;
    RenderFrame* f = current();
    // Index 0, the input layer, is the only layer served.
    if (f == nullptr || req == nullptr || result == nullptr || index != 0) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (HostCallFaults::failsNow(HostCallKind::Checkout)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    ++f->layerCheckouts_;
    // Remembered because the pixel callbacks accept only ids recorded here.
    f->layerIds_.push_back(id);
    f->layerRequest_ = *req;
    // Cleared by the host's record size, not by sizeof, to match the host offsets used for the
    // reference size below.
    std::memset(result, 0, host_size::kCheckoutResult);
    // With no layer the checkout still succeeds, with empty rectangles, and the CPU pixel checkout
    // later yields null.
    if (f->layer_ != nullptr) {
        const PF_EffectWorld& w = *f->layer_->world();
        const PF_LRect layerRect{w.origin_x, w.origin_y, w.origin_x + w.width,
                                 w.origin_y + w.height};
        result->max_result_rect = layerRect;
        // The part of the layer the request covers.
        PF_LRect r{std::max(layerRect.left, req->rect.left), std::max(layerRect.top, req->rect.top),
                   std::min(layerRect.right, req->rect.right),
                   std::min(layerRect.bottom, req->rect.bottom)};
        // A request that misses the layer gives crossed edges: layer 0, 0, 100, 100 and request
        // 120, 0, 200, 50 meet as 120, 0, 100, 50, which is reported as an empty rectangle at
        // zero.
        if (!(r.left < r.right && r.top < r.bottom)) {
            r = PF_LRect{0, 0, 0, 0};
        }
        result->result_rect = r;
    }
    result->par = PF_RationalScale{1, 1};
    // The layer's reference size where the host's record has it.
    putAt<A_long>(result, host_offset::kCheckoutRefWidth, f->referenceWidth_);
    putAt<A_long>(result, host_offset::kCheckoutRefHeight, f->referenceHeight_);
    return PF_Err_NONE;
}

// Accepts the mixed-in data and drops it, without looking for a current frame.
PF_Err PF_API_CALL RenderFrame::guidMixInThunk(PF_ProgPtr, A_u_long, const void*) {
    return PF_Err_NONE;
}

PF_Err PF_API_CALL RenderFrame::checkoutPixelsThunk(PF_ProgPtr, A_long id,
                                                    PF_EffectWorld** pixels) {
    const HostCallback hostSide;
    RenderFrame* f = current();
    // Only pixels of a layer checkout that pre-render made, by its id.
    if (f == nullptr || pixels == nullptr || !f->checkedOutLayer(id)) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (HostCallFaults::failsNow(HostCallKind::Checkout)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    // Counted even when the world handed out is null, so that checkout still needs its checkin.
    ++f->pixelCheckouts_;
    *pixels = f->onGpu_ ? f->gpuLayer_ : f->layer_ != nullptr ? f->layer_->world() : nullptr;
    return PF_Err_NONE;
}

PF_Err PF_API_CALL RenderFrame::checkinPixelsThunk(PF_ProgPtr, A_long id) {
    const HostCallback hostSide;
    RenderFrame* f = current();
    // An unknown id is refused uncounted, so a checkin under the wrong id leaves the real checkout
    // open in balanced().
    if (f == nullptr || !f->checkedOutLayer(id)) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    ++f->pixelCheckins_;
    return PF_Err_NONE;
}

PF_Err PF_API_CALL RenderFrame::checkoutOutputThunk(PF_ProgPtr, PF_EffectWorld** output) {
    const HostCallback hostSide;
    RenderFrame* f = current();
    if (f == nullptr || output == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (HostCallFaults::failsNow(HostCallKind::Checkout)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    // Counted for outputCheckouts() only; no checkin is expected for the output.
    ++f->outputCheckouts_;
    *output = f->onGpu_ ? f->gpuOutput_ : f->output_ != nullptr ? f->output_->world() : nullptr;
    return PF_Err_NONE;
}

}  // namespace brenvallis::simhost
