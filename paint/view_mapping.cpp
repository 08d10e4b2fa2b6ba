/*
 * Converts points between a viewer window and a layer by running them through two host callbacks
 * in turn, window to source and then composition to layer, or the reverse pair. One fixed-point
 * pair is rewritten in place by both calls and becomes floats only at the end. Each direction
 * checks the range first and gives up at the first callback that reports an error, before the
 * caller's output is written.
 */
#include "paint/view_mapping.h"

#include <cmath>

#include "sdk/ae_errors.h"

namespace brenvallis {
namespace {

// Keeps 16.16 values inside a signed 32-bit integer: 32767 * 65536 is 2,147,418,112, just under
// the limit of 2,147,483,647.
constexpr double kMappableLimit = 32767.0;

bool mappable(double x, double y) {
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) < kMappableLimit &&
           std::fabs(y) < kMappableLimit;
}

}  // namespace

// For example, 1.5 becomes 98,304 and -0.25 becomes -16,384.
PF_Fixed toFixed1616(double x) {
    return static_cast<PF_Fixed>(std::llround(x * 65536.0));
}

bool viewToLayer(const PF_InData* in, const PF_EventExtra* event, double x, double y, Point& out,
                 bool check) {
    const PF_EventCallbacks& cbs = event->cbs;
    if (cbs.get_comp2layer_xform == nullptr || cbs.frame_to_source == nullptr ||
        cbs.comp_to_layer == nullptr) {
        return false;
    }
    // The matrix itself is not used: only the error code and the exists flag decide.
    if (check) {
        A_long exists = 0;
        PF_FloatMatrix m{};
        if (cbs.get_comp2layer_xform(cbs.refcon, event->contextH, in->current_time,
                                     static_cast<A_long>(in->time_scale), &exists,
                                     &m) != PF_Err_NONE ||
            exists == 0) {
            return false;
        }
    }
    if (!mappable(x, y)) {
        return false;
    }
    PF_FixedPoint p{toFixed1616(x), toFixed1616(y)};
    if (cbs.frame_to_source(cbs.refcon, event->contextH, &p) != PF_Err_NONE ||
        cbs.comp_to_layer(cbs.refcon, event->contextH, in->current_time,
                          static_cast<A_long>(in->time_scale), &p) != PF_Err_NONE) {
        return false;
    }
    out = Point{static_cast<float>(p.x / 65536.0), static_cast<float>(p.y / 65536.0), 1.0f};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

bool layerToView(const PF_InData* in, const PF_EventExtra* event, const Point& layer, float& outX,
                 float& outY) {
    const PF_EventCallbacks& cbs = event->cbs;
    if (!mappable(layer.x, layer.y) || cbs.layer_to_comp == nullptr ||
        cbs.source_to_frame == nullptr) {
        return false;
    }
    PF_FixedPoint p{toFixed1616(layer.x), toFixed1616(layer.y)};
    if (cbs.layer_to_comp(cbs.refcon, event->contextH, in->current_time,
                          static_cast<A_long>(in->time_scale), &p) != PF_Err_NONE ||
        cbs.source_to_frame(cbs.refcon, event->contextH, &p) != PF_Err_NONE) {
        return false;
    }
    outX = static_cast<float>(p.x / 65536.0);
    outY = static_cast<float>(p.y / 65536.0);
    return true;
}

}  // namespace brenvallis
