#pragma once

#include "core/raster_geometry.h"
#include "core/stroke.h"
#include "gpu/kernels/kernel_params.h"
#include "gpu/stroke_preparation.h"

namespace brenvallis::gpu {

// The kernels' block for a prepared stroke: its settings, active when it is
// visible, and its end dab with the pixels that dab may touch.
StrokeParams pendingStrokeParams(const Stroke& stroke, const PreparedStroke& prepared,
                                 const RasterGeometry& geometry);

}  // namespace brenvallis::gpu
