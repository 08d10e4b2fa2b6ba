// Window points of a Composition viewer to layer points and back, through
// the host's event callbacks, in the 16.16 fixed point they take. Points at
// or beyond 32,767 window or layer pixels never map.
#pragma once

#include "core/stroke.h"
#include "sdk/ae_effect.h"

namespace brenvallis {

// The layer point under window point (x, y), pressure 1. With `check` the
// host is first asked whether the layer has a transform at the current
// time. False when a callback is missing or fails, or the point does not map.
bool viewToLayer(const PF_InData* in, const PF_EventExtra* event, double x, double y, Point& out,
                 bool check);

// The window point of a layer point; false as for viewToLayer.
bool layerToView(const PF_InData* in, const PF_EventExtra* event, const Point& layer, float& outX,
                 float& outY);

// x * 65536 rounded to the nearest integer, halves away from zero; the
// caller keeps x within the 16.16 range.
PF_Fixed toFixed1616(double x);

}  // namespace brenvallis
