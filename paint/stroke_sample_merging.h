// What one click or drag event adds to the stroke being painted: the
// pointer's movement history since the previous event and the event point
// itself, in time order, as layer points with the stroke's pressure; and
// whether the stroke must wait because a pen is there that has not given a
// pressure yet.
#pragma once

#include <cstdint>

#include "core/stroke.h"
#include "sdk/ae_effect.h"

namespace brenvallis {

struct CompPaintSession;
class LazyViewerProbe;

struct SampleMergeResult {
    bool wait = false;      // a pen is present without pressure: add and write nothing
    bool overflow = false;  // the driver lost pen packets
};

// Message and packet times are 32-bit millisecond counts that wrap: a is
// before b when their signed difference is negative.
constexpr bool timeBefore(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) < 0;
}

SampleMergeResult mergeStrokeSamples(const PF_InData* in, PF_EventExtra* event,
                                     CompPaintSession& session, bool isContinuation,
                                     const Point& eventPoint, LazyViewerProbe& probe);

// Gives every point of the active stroke the first pen pressure, so that the
// points the pointer made before the pen answered match it, and has the
// next write encode the whole stroke again.
void applyFirstPressure(CompPaintSession& session);

}  // namespace brenvallis
