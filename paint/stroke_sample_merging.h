// What one click or drag event adds to the stroke being painted: the
// pointer's movement history since the previous event and the event point
// itself, in time order, as layer points with the stroke's pressure; and
// whether the stroke must wait because a pen is there that has not given a
// pressure yet.
#pragma once

#include <cstdint>

#include "core/stroke.h"
#include "paint/pressure_evaluation.h"
#include "paint/tablet_sample.h"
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

// `startPoll` is the verdict of the tablet poll made at pen-down into the
// session's poll buffer, when one was made; its samples are the first pass's.
SampleMergeResult mergeStrokeSamples(const PF_InData* in, PF_EventExtra* event,
                                     CompPaintSession& session, bool isContinuation,
                                     const PressureResult* startPoll, const Point& eventPoint,
                                     LazyViewerProbe& probe);

// A pen sample touches the tablet: its tip is down, or, for a cursor without
// a known tip button, its verdict presses with a pressure above 0.
bool inContact(const TabletSample& s);

// Moves samples [from, count) of `source` into `target`, with source's
// bufferFull; the target's other flags are cleared. `target` may be
// `source` itself, whose samples from `from` on then move to its front.
void keepSamples(const TabletSampleBuffer& source, std::uint64_t from, TabletSampleBuffer& target);

// Gives every point of the active stroke the first pen pressure, so that the
// points the pointer made before the pen answered match it, and has the
// next write encode the whole stroke again.
void applyFirstPressure(CompPaintSession& session);

}  // namespace brenvallis
