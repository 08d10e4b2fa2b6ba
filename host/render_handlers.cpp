/*
 * Draws the mask document into the host's output by two routes that meet in renderCpu: a classic
 * render done in one call, and a smart render split in two. The smart pre-render reads the
 * parameters, computes the result rectangles and leaves its choices in a PreRenderData record,
 * which the later render call reads instead of checking the parameters out again. renderCpu places
 * the output, rasterizes the document into two planes and composites them with the input in the
 * output's pixel format. Host checkouts are scoped objects, so early returns and exceptions give
 * them back.
 */
#include "host/render_handlers.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "core/raster.h"
#include "core/render_abort.h"
#include "core/steady_clock.h"
#include "host/compositor.h"
#include "host/effect_handlers.h"
#include "host/gpu_render_readiness.h"
#include "host/params.h"
#include "host/process_caches.h"
#include "host/render_stats.h"
#include "host/scoped_suite.h"
#include "sdk/ae_errors.h"
#include "sdk/ae_flags.h"
#include "sdk/ae_suites.h"

namespace brenvallis::ae {
namespace {

// A parameter checked out at the render's time, checked back in on every path.
class ParamCheckout {
  public:
    // Throws when the host has no checkout callback or reports an error. The destructor does not
    // run for an object whose constructor threw, so a failed checkout is not checked in. The
    // PF_InData is held by reference and must outlive this object.
    ParamCheckout(const PF_InData& in, PF_ParamIndex index) : in_(in) {
        std::memset(&param_, 0, sizeof param_);
        if (in.inter.checkout_param == nullptr) {
            throwHostError(PF_Err_INVALID_CALLBACK);
        }
        throwIfHostError(in.inter.checkout_param(in.effect_ref, index, in.current_time,
                                                 in.time_step, in.time_scale, &param_));
        checkedOut_ = true;
    }
    ~ParamCheckout() {
        if (checkedOut_ && in_.inter.checkin_param != nullptr) {
            in_.inter.checkin_param(in_.effect_ref, &param_);
        }
    }
    ParamCheckout(const ParamCheckout&) = delete;
    ParamCheckout& operator=(const ParamCheckout&) = delete;

    const PF_ParamDef& def() const { return param_; }

  private:
    const PF_InData& in_;
    // The same struct the host filled is passed back at check-in, so it stays here unchanged for
    // the object's whole life.
    PF_ParamDef param_;
    bool checkedOut_ = false;
};

// The smart render's input pixels (checkout id 1), checked back in on every path.
class LayerPixelsCheckout {
  public:
    // Must equal the checkout id that handleSmartPreRender passes to checkout_layer, because the
    // host finds the pixels by that id.
    static constexpr A_long kCheckoutId = 1;

    LayerPixelsCheckout(const PF_InData& in, const PF_SmartRenderCallbacks& cb) : in_(in), cb_(cb) {
        if (cb.checkout_layer_pixels == nullptr) {
            throwHostError(PF_Err_INVALID_CALLBACK);
        }
        throwIfHostError(cb.checkout_layer_pixels(in.effect_ref, kCheckoutId, &world_));
        checkedOut_ = true;
    }
    ~LayerPixelsCheckout() {
        if (checkedOut_ && cb_.checkin_layer_pixels != nullptr) {
            cb_.checkin_layer_pixels(in_.effect_ref, kCheckoutId);
        }
    }
    LayerPixelsCheckout(const LayerPixelsCheckout&) = delete;
    LayerPixelsCheckout& operator=(const LayerPixelsCheckout&) = delete;

    // May be null when the host succeeds without giving a world; renderCpu accepts a null input.
    PF_EffectWorld* world() const { return world_; }

  private:
    const PF_InData& in_;
    const PF_SmartRenderCallbacks& cb_;
    PF_EffectWorld* world_ = nullptr;
    bool checkedOut_ = false;
};

// A missing parameter compares as false, so in the classic render an absent popup means not
// straight, or not editable.
bool popupIs(const PF_ParamDef* param, PF_ParamValue value) {
    return param != nullptr && param->u.pd.value == value;
}

CompositeWorld compositeWorld(const PF_EffectWorld& world) {
    return CompositeWorld{world.width, world.height, world.rowbytes, world.data};
}

// Tells a render that produced pixels from one that succeeded on an empty output; a preview
// request is acknowledged only for the former.
bool atLeastOnePixel(const PF_EffectWorld* world) {
    return world != nullptr && world->width >= 1 && world->height >= 1;
}

}  // namespace

// Handed to the host along with the record in handleSmartPreRender. The cast must name the type
// allocated there, or the record's Document reference would not be released properly.
void PF_API_CALL deletePreRenderData(void* record) {
    delete static_cast<PreRenderData*>(record);
}

// Inverted rectangles count as empty too, so the rectangle helpers need no separate check for
// them.
bool isEmptyRect(const PF_LRect& r) {
    return !(r.left < r.right && r.top < r.bottom);
}

// Disjoint inputs give all zeros rather than inverted edges: left 50 against right 20 becomes {0,
// 0, 0, 0}.
PF_LRect intersectRect(const PF_LRect& a, const PF_LRect& b) {
    const PF_LRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
    return isEmptyRect(r) ? PF_LRect{0, 0, 0, 0} : r;
}

// An empty operand is ignored instead of pulling the result towards its coordinates: {0, 0, 0, 0}
// joined with {40, 40, 90, 90} stays {40, 40, 90, 90}. Two empty inputs return b as it is.
PF_LRect unionRect(const PF_LRect& a, const PF_LRect& b) {
    if (isEmptyRect(a)) {
        return b;
    }
    if (isEmptyRect(b)) {
        return a;
    }
    return PF_LRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
}

// Layer size in downsampled pixels, with its origin at zero. Throws a host error for a negative
// size, an unusable scale or a result too large for A_long.
PF_LRect scaledLayerSize(const PF_InData& in, A_long width, A_long height) {
    auto scaled = [](A_long size, const PF_RationalScale& f) -> A_long {
        if (size < 0 || f.num <= 0 || f.den == 0) {
            throwHostError(PF_Err_BAD_CALLBACK_PARAM);
        }
        const std::int64_t den = f.den;
        // Rounds up so that a partly covered last pixel is kept: width 1921 at scale 1/2 gives (2
        // + 1921 - 1) / 2 = 961. The product is formed in 64 bits, where two 32-bit factors cannot
        // overflow.
        const std::int64_t v = (den + static_cast<std::int64_t>(size) * f.num - 1) / den;
        if (v > std::numeric_limits<A_long>::max()) {
            throwHostError(PF_Err_BAD_CALLBACK_PARAM);
        }
        return static_cast<A_long>(v);
    };
    return PF_LRect{0, 0, scaled(width, in.downsample_x), scaled(height, in.downsample_y)};
}

namespace {

// The raster's and the source's place relative to the output: pixel (j, i)
// of the output stands at raster pixel (pixelOrigin + j, + i) and reads
// source pixel (j + sourceOffset, i + sourceOffset).
struct OutputPlacement {
    std::int64_t pixelOriginX = 0;
    std::int64_t pixelOriginY = 0;
    std::int64_t sourceOffsetX = 0;
    std::int64_t sourceOffsetY = 0;
};

// Smart render worlds carry their own origins; the classic render's output
// is placed by the input record's origins.
OutputPlacement placeOutput(const PF_InData& in, const PF_EffectWorld* input,
                            const PF_EffectWorld& output, bool smart) {
    if (smart) {
        // With the output origin at 40 and the input origin at 10, the offset is 30, so output
        // pixel 0 reads input pixel 30. Without an input there is nothing to align, and the offset
        // is 0.
        return {output.origin_x, output.origin_y,
                input != nullptr ? std::int64_t{output.origin_x} - input->origin_x : 0,
                input != nullptr ? std::int64_t{output.origin_y} - input->origin_y : 0};
    }
    // With a source origin of 10 and an output origin of 5, output pixel 5 reads source pixel 0
    // and stands at raster pixel 5 - 15 = -10. Widening before the addition keeps the sum and its
    // negation from overflowing.
    return {-(std::int64_t{in.pre_effect_source_origin_x} + in.output_origin_x),
            -(std::int64_t{in.pre_effect_source_origin_y} + in.output_origin_y),
            -std::int64_t{in.output_origin_x}, -std::int64_t{in.output_origin_y}};
}

// The output's raster in layer pixels at the current time.
RasterGeometry outputRaster(const PF_InData& in, const PF_EffectWorld& output,
                            const OutputPlacement& place) {
    RasterGeometry geometry;
    geometry.width = output.width;
    geometry.height = output.height;
    // The inverse of the downsample factor: at 1/2 one output pixel covers 2 layer pixels. The
    // division needs the nonzero numerator that usableRenderInput checks.
    geometry.pixelWidth =
        static_cast<double>(in.downsample_x.den) / static_cast<double>(in.downsample_x.num);
    geometry.pixelHeight =
        static_cast<double>(in.downsample_y.den) / static_cast<double>(in.downsample_y.num);
    // The placement counts output pixels, the geometry layer pixels: pixel origin 40 at half
    // resolution becomes 80.
    geometry.originX = static_cast<double>(place.pixelOriginX) * geometry.pixelWidth;
    geometry.originY = static_cast<double>(place.pixelOriginY) * geometry.pixelHeight;
    geometry.timeValue = in.current_time;
    geometry.timeScale = in.time_scale;
    return geometry;
}

// Guards the divisions by the downsample terms and rejects a zero time scale. A zero width or
// height passes, because renderCpu treats it as a successful render with nothing to draw.
bool usableRenderInput(const PF_InData* in, const PF_EffectWorld* output) {
    return in != nullptr && output != nullptr && in->downsample_x.num > 0 &&
           in->downsample_y.num > 0 && in->downsample_x.den != 0 && in->downsample_y.den != 0 &&
           in->time_scale != 0 && output->width >= 0 && output->height >= 0;
}

PF_Err compositeInFormat(PF_PixelFormat format, const CompositeRequest& request) {
    switch (format) {
        case PF_PixelFormat_ARGB128:
            return compositeMaskFloat(request);
        case PF_PixelFormat_ARGB64:
            return compositeMask16(request);
        case PF_PixelFormat_ARGB32:
            return compositeMask8(request);
        default:
            return PF_Err_BAD_CALLBACK_PARAM;
    }
}

}  // namespace

// Shared by both render routes. The document, input, output and layer rectangle are borrowed
// pointers that the caller keeps alive for the whole call. An empty output returns success before
// the history is touched.
PF_Err renderCpu(const PF_InData* in, const CpuRenderRequest& r) {
    if (!usableRenderInput(in, r.output) || r.document == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (r.output->width == 0 || r.output->height == 0) {
        return PF_Err_NONE;
    }

    const OutputPlacement place = placeOutput(*in, r.input, *r.output, r.smart);
    const RasterGeometry geometry = outputRaster(*in, *r.output, place);
    // Stays empty unless incoming alpha is editable. The smart route passes the rectangle computed
    // at pre-render; the classic route passes none, and it is derived here from the layer size.
    PF_LRect rect{0, 0, 0, 0};
    if (r.editableIncomingAlpha) {
        rect = r.layerRect != nullptr ? *r.layerRect : scaledLayerSize(*in, in->width, in->height);
    }

    // Returned to the history on every path, exceptions included.
    RenderHistoryLease lease = processCaches().history.acquire(in->effect_ref, geometry);
    HostAbortCheck hostAbort(in);
    // Captures hostAbort by reference and serves both the rasterizer and the compositor, so
    // hostAbort has to outlive the compositing call at the end.
    const std::function<bool()> abortCheck = [&hostAbort] { return hostAbort(); };

    const std::vector<float>* planeA = nullptr;
    const std::vector<float>* planeB = nullptr;
    try {
        const RasterPlanes planes =
            renderDocumentRaster(lease.cache(), *r.document, geometry, abortCheck);
        planeA = &planes.planeA;
        planeB = &planes.planeB;
    } catch (const RenderAborted&) {
        // An abort must not look like success: the host's own code is returned when it is nonzero,
        // otherwise PF_Interrupt_CANCEL. Other exceptions pass through to the caller.
        return hostAbort.result() != 0 ? hostAbort.result() : PF_Interrupt_CANCEL;
    }

    CompositeWorld inputView;
    CompositeRequest request;
    if (r.input != nullptr) {
        // Declared outside the if because the request keeps its address until compositing is done.
        inputView = compositeWorld(*r.input);
        request.input = &inputView;
    }
    request.output = compositeWorld(*r.output);
    request.planeA = planeA->data();
    request.planeB = planeB->data();
    request.sourceOffsetX = place.sourceOffsetX;
    request.sourceOffsetY = place.sourceOffsetY;
    request.pixelOriginX = place.pixelOriginX;
    request.pixelOriginY = place.pixelOriginY;
    request.layerRect = CompositeRect{rect.left, rect.top, rect.right, rect.bottom};
    request.editable = r.editableIncomingAlpha;
    request.inputStraight = r.inputStraight;
    request.outputStraight = r.outputStraight;
    request.preserveRgb = r.preserveRgb;
    request.abortCheck = abortCheck;
    // Gives the compositor access to the result recorded by the same abort check, so an abort
    // during compositing can report the host's code too.
    request.abortResult = hostAbort.resultSlot();
    return compositeInFormat(r.pixelFormat, request);
}

PF_Err handleRender(PF_InData* in, PF_ParamDef* params[], PF_LayerDef* output) {
    if (in == nullptr || params == nullptr || params[kParamMaskStrokes] == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    PreviewRequestRef request;
    // This shared pointer must stay alive until renderCpu returns, since only the raw pointer is
    // passed on. Holding it also counts as a reader, which keeps the cache entry from changing the
    // Document in place during the render.
    const std::shared_ptr<const Document> document =
        loadMaskDocument(in, params[kParamMaskStrokes]->u.arb_d.value, nullptr, &request);
    const bool inputStraight = popupIs(params[kParamInputAlpha], kPopupStraight);
    const bool editable = popupIs(params[kParamIncomingAlpha], kPopupEditable);
    const bool outputStraight = popupIs(params[kParamOutputAlpha], kPopupStraight);
    // The classic route chooses between 16 and 8 bits per channel from the world's deep flag;
    // float output is handled through the smart route. A null output falls to the 8-bit case and
    // is then rejected by renderCpu.
    const PF_PixelFormat format = output != nullptr && (output->world_flags & PF_WorldFlag_DEEP)
                                      ? PF_PixelFormat_ARGB64
                                      : PF_PixelFormat_ARGB32;
    const PF_EffectWorld* input =
        params[kParamInput] != nullptr ? &params[kParamInput]->u.ld : nullptr;

    const PF_Err err = renderCpu(in, {.document = document.get(),
                                      .input = input,
                                      .output = output,
                                      .pixelFormat = format,
                                      .inputStraight = inputStraight,
                                      .editableIncomingAlpha = editable,
                                      .outputStraight = outputStraight});
    if (err == PF_Err_NONE) {
        renderStats().cpuRenders.fetch_add(1);
        // renderCpu also succeeds for an empty output, where no preview was shown, so the request
        // is acknowledged only if there was a pixel to draw.
        if (atLeastOnePixel(output)) {
            request.acknowledge(steadyNowMicros());
        }
    }
    return err;
}

PF_Err handleSmartPreRender(PF_InData* in, PF_PreRenderExtra* extra) {
    if (in == nullptr || extra == nullptr || extra->input == nullptr || extra->output == nullptr ||
        extra->cb == nullptr || extra->cb->checkout_layer == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Checked in again in reverse order on every path.
    const ParamCheckout mask(*in, kParamMaskStrokes);
    const ParamCheckout outputAlpha(*in, kParamOutputAlpha);
    const ParamCheckout incomingAlpha(*in, kParamIncomingAlpha);
    const ParamCheckout inputAlpha(*in, kParamInputAlpha);

    const bool editable = incomingAlpha.def().u.pd.value == kPopupEditable;
    // A copy, so the additions below affect what is asked of the input layer and leave the host's
    // own request unchanged.
    PF_RenderRequest request = extra->input->output_request;
    if (editable) {
        // Editable alpha can be raised again where the input is transparent, so the colour under
        // zero alpha has to be requested along with the alpha.
        request.preserve_rgb_of_zero_alpha = 1;
        request.channel_mask |= PF_ChannelMask_ALPHA;
    } else if (request.preserve_rgb_of_zero_alpha ||
               outputAlpha.def().u.pd.value != inputAlpha.def().u.pd.value) {
        // Alpha is also needed when colour under zero alpha is to be preserved, or when input and
        // output differ in how colour relates to alpha and a conversion is due.
        request.channel_mask |= PF_ChannelMask_ALPHA;
    }

    PF_CheckoutResult checkout;
    std::memset(&checkout, 0, sizeof checkout);
    const PF_Err err =
        extra->cb->checkout_layer(in->effect_ref, kParamInput, 1, &request, in->current_time,
                                  in->time_step, in->time_scale, &checkout);
    if (err != PF_Err_NONE) {
        return err;
    }

    PF_LRect layerRect{0, 0, 0, 0};
    if (editable) {
        // The host's reference size takes precedence; a zero or negative value falls back to the
        // layer size in the input record.
        layerRect = scaledLayerSize(*in, checkout.ref_width > 0 ? checkout.ref_width : in->width,
                                    checkout.ref_height > 0 ? checkout.ref_height : in->height);
    }

    // Owned here until the host takes it.
    auto data = std::make_unique<PreRenderData>();
    // Must run while the mask parameter is checked out, because it reads the parameter's handle.
    // The resulting Document is shared and remains valid after check-in. If this throws, the
    // unique_ptr frees the record.
    data->document = loadMaskDocument(in, mask.def().u.arb_d.value, nullptr, &data->previewRequest);
    data->outputStraight = outputAlpha.def().u.pd.value == kPopupStraight;
    data->inputStraight = inputAlpha.def().u.pd.value == kPopupStraight;
    data->editableIncomingAlpha = editable;
    data->layerRect = layerRect;

    PF_PreRenderOutput& out = *extra->output;
    // Editable alpha can make the whole layer visible, so its rectangle is joined in before
    // clipping to the request. An empty input result, a 100 by 80 layer and a request of {20, 10,
    // 300, 60} give {20, 10, 100, 60}. The maximum below is left unclipped, as it does not depend
    // on the request.
    out.result_rect = intersectRect(unionRect(checkout.result_rect, layerRect), request.rect);
    out.max_result_rect = unionRect(checkout.max_result_rect, layerRect);
    out.solid = 0;
    // Cleared first so that the GPU bit reflects this call's readiness check alone; the other
    // flags keep their values.
    out.flags =
        static_cast<PF_RenderOutputFlags>(out.flags & ~PF_RenderOutputFlag_GPU_RENDER_POSSIBLE);
    if (gpuReadyForRender(extra->input->what_gpu, extra->input->device_index,
                          extra->input->gpu_data, steadyNowMicros())) {
        out.flags =
            static_cast<PF_RenderOutputFlags>(out.flags | PF_RenderOutputFlag_GPU_RENDER_POSSIBLE);
    }
    // Ownership passes to the host here. Nothing after the release can throw or return early, so
    // the record and its deleter are handed over together.
    out.pre_render_data = data.release();
    out.delete_pre_render_data_func = deletePreRenderData;
    return PF_Err_NONE;
}

PF_Err handleSmartRender(PF_InData* in, PF_SmartRenderExtra* extra) {
    if (in == nullptr || extra == nullptr || extra->input == nullptr ||
        extra->input->pre_render_data == nullptr || extra->cb == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Borrowed: the host frees the record through the deleter set at pre-render, so this function
    // must not delete it.
    const PreRenderData& data = *static_cast<const PreRenderData*>(extra->input->pre_render_data);

    const LayerPixelsCheckout inputPixels(*in, *extra->cb);
    if (extra->cb->checkout_output == nullptr) {
        return PF_Err_INVALID_CALLBACK;
    }
    PF_EffectWorld* output = nullptr;
    if (const PF_Err err = extra->cb->checkout_output(in->effect_ref, &output);
        err != PF_Err_NONE) {
        return err;
    }
    if (output == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }

    // Released before the input pixels are checked in.
    const ScopedSuite<PF_WorldSuite2> worldSuite(in, kPFWorldSuite, kPFWorldSuiteVersion2);
    // Starts as a format that compositeInFormat rejects, so an output whose format was not filled
    // in is not drawn.
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    if (worldSuite->PF_GetPixelFormat == nullptr) {
        return PF_Err_INVALID_CALLBACK;
    }
    if (const PF_Err err = worldSuite->PF_GetPixelFormat(output, &format); err != PF_Err_NONE) {
        return err;
    }

    // renderCpu refuses a null document, so a record without one is rendered as an empty mask. The
    // static is built once and only read afterwards.
    static const Document kEmpty;
    const Document& document = data.document ? *data.document : kEmpty;
    const PF_Err err =
        renderCpu(in, {.document = &document,
                       .input = inputPixels.world(),
                       .output = output,
                       .pixelFormat = format,
                       .smart = true,
                       .inputStraight = data.inputStraight != 0,
                       .editableIncomingAlpha = data.editableIncomingAlpha != 0,
                       .outputStraight = data.outputStraight != 0,
                       .preserveRgb = extra->input->output_request.preserve_rgb_of_zero_alpha != 0,
                       .layerRect = &data.layerRect});
    if (err == PF_Err_NONE) {
        renderStats().cpuRenders.fetch_add(1);
        if (atLeastOnePixel(output)) {
            data.previewRequest.acknowledge(steadyNowMicros());
        }
    }
    return err;
}

}  // namespace brenvallis::ae
