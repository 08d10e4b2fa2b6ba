#pragma once

// The host's CPU render commands: the plain render, and smart rendering in
// two steps (pre-render says what it will fill and hands a PreRenderData to
// the render). Both CPU paths end in renderCpu, which leases the previous
// frame's raster state, rasterises the mask and composites it.

#include <memory>
#include <vector>

#include "core/stroke.h"
#include "host/preview_session.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_smart_render.h"
#include "sdk/ae_world.h"

namespace brenvallis::ae {

// Made by smart pre-render, owned by the host until it calls the delete
// callback; read by the CPU and GPU smart renders.
struct PreRenderData {
    std::shared_ptr<const Document> document;
    std::int32_t outputStraight = 0;         // "Output Alpha" is Straight
    std::int32_t inputStraight = 0;          // "Input Alpha" is Straight
    std::int32_t editableIncomingAlpha = 0;  // "Incoming Alpha" is Editable
    PF_LRect layerRect{0, 0, 0, 0};          // in downsampled pixels when editable, else empty
    PreviewRequestRef previewRequest;        // the live painting request, or empty
};

// The host's delete callback for PreRenderData.
void PF_API_CALL deletePreRenderData(void* record);

// The render's abort check over the host's abort callback: asks it (when
// there is one) with the effect reference and keeps its answer. Call only on
// the render's own thread.
class HostAbortCheck {
  public:
    explicit HostAbortCheck(const PF_InData* in) : in_(in) {}

    bool operator()() {
        if (in_ != nullptr && in_->inter.abort != nullptr) {
            result_ = in_->inter.abort(in_->effect_ref);
        }
        return result_ != 0;
    }

    // The host's last answer; 0 until it said stop.
    PF_Err result() const { return result_; }
    const PF_Err* resultSlot() const { return &result_; }

  private:
    const PF_InData* in_;
    PF_Err result_ = 0;
};

// Rectangles are empty unless left < right and top < bottom.
bool isEmptyRect(const PF_LRect& r);
PF_LRect intersectRect(const PF_LRect& a, const PF_LRect& b);
PF_LRect unionRect(const PF_LRect& a, const PF_LRect& b);

// {0, 0, ceil(width x num / den), ...} with the input record's downsampling;
// bad sizes or factors, or a result beyond 32 bits, throw HostError(516).
PF_LRect scaledLayerSize(const PF_InData& in, A_long width, A_long height);

// One CPU render: the strokes' mask over the input, into the output.
struct CpuRenderRequest {
    const Document* document = nullptr;     // its strokes, and its lineage for the raster cache
    const PF_EffectWorld* input = nullptr;  // may be absent
    PF_EffectWorld* output = nullptr;
    PF_PixelFormat pixelFormat = PF_PixelFormat_ARGB32;
    bool smart = false;  // the worlds carry their origins (smart render)
    bool inputStraight = false;
    bool editableIncomingAlpha = false;
    bool outputStraight = false;
    bool preserveRgb = false;  // the host asks for the colour of zero-alpha pixels
    // Editable: the layer's rectangle in output pixels; null for the layer's
    // scaled size.
    const PF_LRect* layerRect = nullptr;
};

// Shared by both CPU paths: 0, 516 (bad output, factors, time scale or pixel
// format) or the host's abort result (517 when it gave none).
PF_Err renderCpu(const PF_InData* in, const CpuRenderRequest& request);

// handleRender, handleSmartPreRender and handleSmartRender are declared with
// the other command handlers in host/effect_handlers.h.

}  // namespace brenvallis::ae
