// How one Composition viewer maps points, as the host's event callbacks and
// "PF AE App Suite" see it: window (frame) points to composition (source)
// points through the view's zoom and pan, composition to layer points
// through the layer's transform at the current time, and window points to
// desktop pixels through the window's place and scale on the desktop.
//
// The layer's transform is a 3 x 3 matrix applied to the row vector
// [x y 1]: affine when its last column is (0, 0, 1), a perspective view
// (a 3D layer under a camera) otherwise. Points travel in 16.16 fixed
// point, as the callbacks pass them.
#pragma once

#include <array>
#include <cstdint>

#include "sdk/ae_effect.h"

namespace brenvallis::simhost {

using Matrix3 = std::array<std::array<double, 3>, 3>;

struct ViewTransform {
    double zoom = 1.0;              // window pixels per composition pixel
    double panX = 0.0, panY = 0.0;  // window point of the composition origin
    Matrix3 compToLayer{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    double desktopX = 200.0, desktopY = 100.0;  // desktop point of the window origin
    double desktopScale = 1.0;                  // desktop pixels per window pixel

    // A 2D layer at `layerX`, `layerY` in the composition, scaled by
    // `layerScale` and turned by `degrees`, seen at `zoom` with the
    // composition origin at window point (panX, panY).
    static ViewTransform affine(double zoom, double panX, double panY, double layerX = 0.0,
                                double layerY = 0.0, double layerScale = 1.0, double degrees = 0.0);
    // The same layer tilted away from the viewer: points further down the
    // window lie further away, so equal window steps cover more layer pixels.
    static ViewTransform perspective(double zoom, double panX, double panY, double tilt);

    bool isAffine() const;
};

// The mapping itself, with the host's failure modes and call counts.
class ViewMapping {
  public:
    explicit ViewMapping(const ViewTransform& t = {}) { setTransform(t); }

    void setTransform(const ViewTransform& t);
    const ViewTransform& transform() const { return t_; }
    // Whether get_comp2layer_xform reports a transform (a layer that is not
    // shown at this time has none).
    void setTransformExists(bool exists) { exists_ = exists; }
    // Every mapping callback answers this error (0: they work).
    void setMappingError(PF_Err err) { error_ = err; }

    // The callbacks' work; each counts its call.
    PF_Err frameToSource(PF_FixedPoint& pt);
    PF_Err sourceToFrame(PF_FixedPoint& pt);
    PF_Err compToLayer(PF_FixedPoint& pt);
    PF_Err layerToComp(PF_FixedPoint& pt);
    PF_Err compToLayerXform(A_long* exists, PF_FloatMatrix* m);
    PF_Err localToGlobal(const PF_Point& local, PF_Point& global);

    // Exact double mappings for tests: window point to layer point and back.
    bool windowToLayer(double x, double y, double& lx, double& ly) const;
    bool layerToWindow(double lx, double ly, double& x, double& y) const;
    void windowToDesktop(double x, double y, double& dx, double& dy) const;

    struct Calls {
        int frameToSource = 0, sourceToFrame = 0, compToLayer = 0, layerToComp = 0;
        int xform = 0, localToGlobal = 0;
    };
    const Calls& calls() const { return calls_; }
    void resetCalls() { calls_ = {}; }

  private:
    ViewTransform t_;
    Matrix3 layerToComp_{};
    bool exists_ = true;
    PF_Err error_ = 0;
    Calls calls_;
};

}  // namespace brenvallis::simhost
