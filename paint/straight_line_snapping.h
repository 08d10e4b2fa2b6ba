// Shift while painting: the rest of the stroke becomes a straight line from
// the anchor, in the nearest of eight directions as seen on screen. The line
// is made in view space and written back into the stroke's layer points, so
// it stays straight on screen whatever the layer's scale, turn or pixel
// aspect.
#pragma once

#include <array>
#include <cstdint>

#include "core/stroke.h"
#include "sdk/ae_effect.h"

namespace brenvallis {

struct CompPaintSession;
struct ViewerTransformProbe;

// A pointer closer to the anchor than this (squared window pixels) keeps the
// direction it had.
inline constexpr double kSnapDirectionMinDistance2 = 0.25;

// The direction of a view delta: 0 horizontal, 1 the diagonal on which x
// and y grow together on screen, 2 vertical, 3 the other diagonal; `stored`
// (0 when it is -1) when the delta is under half a window pixel.
std::int32_t snappedDirection(double vx, double vy, std::int32_t stored);

// The unit vector in view space of a direction.
std::array<double, 2> directionUnit(std::int32_t direction);

// Layer pixels per window pixel: {dLayerX/dViewX, dLayerX/dViewY,
// dLayerY/dViewX, dLayerY/dViewY}, and the view delta of a layer delta.
using LayerPerView = std::array<double, 4>;
std::array<double, 2> viewDelta(const LayerPerView& m, double dx, double dy);

// Snaps the stroke's points after the anchor onto the line, called after
// the samples of each paint event while snapping is active, with the
// event's probe built. With an unchanged direction and view only the points
// added since the last snap are projected. Where the probe gives no affine
// map, the host maps point by point; where even that fails the stroke keeps
// the path as sampled and the Info panel says so.
void snapStraightLine(const PF_InData* in, PF_EventExtra* event, CompPaintSession& session,
                      const ViewerTransformProbe& probe);

// The same projection through the host's mappings point by point; false
// when one fails, and then nothing has changed.
bool snapStraightLineViaHost(const PF_InData* in, PF_EventExtra* event, CompPaintSession& session);

// The stroke's points after the anchor back to the path as sampled, with
// the Info notice that snapping is unavailable.
void keepFullInputPath(PF_EventExtra* event, CompPaintSession& session);

}  // namespace brenvallis
