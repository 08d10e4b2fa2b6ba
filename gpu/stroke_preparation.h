#pragma once

// Turns a stroke, on the CPU, into the dabs the accumulate kernel stamps:
// positions along its polyline at the brush's spacing (the CPU engine's dab
// walk), each with a radius and a pressure, and the closing end dab at its
// last point. Incremental: when the same stroke has grown since the last
// preparation, only the dabs of its new segments are produced, and they are
// the very dabs a fresh preparation would give.

#include <cstdint>
#include <vector>

#include "core/raster_geometry.h"
#include "core/render_abort.h"
#include "core/stroke.h"
#include "gpu/kernels/kernel_params.h"
#include "gpu/stroke_cache.h"

namespace brenvallis::gpu {

struct PreparedStroke {
    bool restart = false;  // clear the stroke values: dabs holds every dab from the start
    bool visible = false;  // at the render's time
    bool constantSpacing = true;
    std::uint64_t pointCount = 0;
    std::vector<Dab> dabs;  // the new dabs, in stroke order
    Dab endDab;             // never part of dabs: it moves with the stroke's end
    bool hasEndDab = false;
};

// Prepares the stroke against the cache and updates the cache. Throws
// std::invalid_argument or std::length_error (the messages below) or
// RenderAborted; on any exception the cache is reset first.
PreparedStroke prepareStroke(StrokeCache& cache, const Stroke& stroke,
                             const RasterGeometry& geometry, const AbortCheck& abort);
// The same into a result whose dab storage is reused from frame to frame.
void prepareStroke(StrokeCache& cache, const Stroke& stroke, const RasterGeometry& geometry,
                   const AbortCheck& abort, PreparedStroke& result);

// "Invalid GPU pressure target", the stroke rules' own messages for its
// level and visibility, "Invalid GPU brush settings", "Invalid GPU raster
// geometry".
void validateStroke(const Stroke& stroke, const RasterGeometry& geometry);
// "Invalid GPU stroke point" unless the position is finite and the pressure
// finite and within 0..1.
void validateStrokePoint(const Point& point);

// Everything but the points equal: floats compare as numbers (a NaN equals
// nothing), the colour by its raw value.
bool sameStrokeSettings(const Stroke& a, const Stroke& b);

}  // namespace brenvallis::gpu
