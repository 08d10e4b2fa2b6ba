// How the Composition view maps the neighbourhood of one event point from
// desktop pixels (where the tablet and the pointer history report
// positions) to layer pixels: the window-to-desktop matrix from four host
// conversions, and the layer points of the event point and of two points a
// step away from it, which map every nearby desktop point when the layer's
// mapping is affine there.
#pragma once

#include "core/stroke.h"
#include "sdk/ae_effect.h"

namespace brenvallis {

struct ViewerTransformProbe {
    const PF_InData* in = nullptr;
    const PF_EventExtra* event = nullptr;
    double localX = 0.0, localY = 0.0;        // the event's window point
    double desktopX0 = 0.0, desktopY0 = 0.0;  // that point on the desktop
    // d(desktop) / d(window): m00 = dX/dx, m01 = dX/dy, m10 = dY/dx, m11 = dY/dy.
    double m00 = 1.0, m01 = 0.0, m10 = 0.0, m11 = 1.0;
    double det = 1.0;
    double step = 64.0;               // window pixels between the probed points
    Point corner0, cornerX, cornerY;  // layer points at the point, step right, step down
    bool valid = false;               // the desktop mapping is usable
    bool layerMapAffine = false;      // the window-to-layer mapping is affine around the point

    // The layer point of a desktop point, pressure 1.
    bool desktopToLayer(double dx, double dy, Point& out) const;
};

// The probe of one event, made the first time a sample needs it and at
// most once: for the event's own window point and its layer point.
class LazyViewerProbe {
  public:
    LazyViewerProbe(const PF_InData* in, const PF_EventExtra* event, double x, double y,
                    const Point& layerPoint)
        : in_(in), event_(event), x_(x), y_(y), layerPoint_(layerPoint) {}

    const ViewerTransformProbe& get();
    bool built() const { return built_; }

  private:
    const PF_InData* in_;
    const PF_EventExtra* event_;
    double x_, y_;
    Point layerPoint_;
    bool built_ = false;
    ViewerTransformProbe probe_;
};

// Fills `probe` for window point (x, y) whose layer point is `p0`. Throws
// the host error 515 when "PF AE App Suite" 1 is missing; a missing or
// failing conversion leaves the probe invalid.
void probeScreenToLayerTransform(ViewerTransformProbe& probe, const PF_InData* in,
                                 const PF_EventExtra* event, double x, double y, const Point& p0);

}  // namespace brenvallis
