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

// The rules of the merge as plain values, which the merge below applies to
// the session, the tablet reader and the viewer probe.

// What the pen part of a stroke remembers between samples.
struct PenTrack {
    std::uint32_t strokeStartTime = 0;
    std::uint32_t lastTime = 0;    // of the last placed sample
    std::uint32_t lastCursor = 0;  // its Wintab cursor
    bool timeValid = false;        // a sample has been placed
    bool stopped = false;          // the pen lifted or changed cursor: no more samples
};

// What a sample of a tablet pass does to the stroke.
enum class PenSampleAction {
    Skip,           // stopped, before the stroke, older than the last placed sample, or a
                    // hover before any was placed
    Lift,           // the pen left the tablet: the stroke stops, later samples wait
    CursorChanged,  // another cursor than the placed samples': the stroke stops
    Place,          // onto the stroke, where it can be placed
};
PenSampleAction penSampleAction(const PenTrack& track, const TabletSample& sample);

// Where a tablet pass's samples come from: the samples kept from the
// previous event, the poll made at pen-down (the first pass of a stroke's
// first event only), or a fresh poll.
enum class PenPassSource { KeptTail, StartPoll, FreshPoll };
PenPassSource penPassSource(std::uint64_t keptTailCount, int pass, bool isContinuation,
                            bool hasStartPoll);

// Another pass follows while the stroke goes on and the pass read a full
// buffer or the kept samples; at most four passes an event.
inline constexpr int kPenPassesPerEvent = 4;
bool penPassAgain(int pass, bool stopped, bool bufferFull, bool usedTail);

// What an entry of the pointer's movement history adds: nothing unless it
// lies after the previous event (and the stroke's start) and not after this
// event; the entry at the event's own time and desktop place is the event
// point itself (within 0.01 desktop pixels).
enum class HistoryPointAction { Skip, Append, AppendEventPoint };
HistoryPointAction historyPointAction(std::int32_t x, std::int32_t y, std::uint32_t time,
                                      std::uint32_t strokeStartTime, std::uint32_t lastMouseTime,
                                      std::uint32_t eventTime, double eventDesktopX,
                                      double eventDesktopY);

// After the pen's samples: whether the stroke waits for the pen's first
// pressure (pressure on, a pen seen, none given yet), whether the pointer's
// samples are added (the pen did not drive the stroke) and at which pressure
// (the stroke's once a pen pressure was seen, else full).
struct PointerSampleVerdict {
    bool wait = false;
    bool addPointer = false;
    float pressure = 1.0f;
};
PointerSampleVerdict pointerSampleVerdict(bool pressureEnabled, bool pressureSeen, bool tabletSeen,
                                          bool tabletDrivesStroke, float currentPressure);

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
