/*
 * Merges the pen's packets and the pointer's movement into the active stroke for one event. The
 * pen is read first, in a few passes over the kept tail, the pen-down poll or fresh polls; the
 * pointer then adds its path only if the pen does not drive the stroke. The choices are made by
 * small functions that work on plain values, while the helpers carry them out on the session. The
 * session's tablet time, cursor and stop flag link one event to the next, and startStroke must
 * have reset them.
 */
#include "paint/stroke_sample_merging.h"

#include <algorithm>
#include <cmath>

#include "paint/comp_paint_session.h"
#include "paint/pressure_notice.h"
#include "paint/viewer_transform_probe.h"
#include "platform/pointer_state.h"

namespace brenvallis {
namespace {

// History entries have whole-number positions while the event's desktop position is a double, so
// they are compared with a small tolerance.
constexpr double kSamePlaceDesktop = 0.01;

// The finite test matters because clamping in takePressure would let a NaN through into the
// stroke.
bool hasPressure(const PressureResult& v) {
    return v.active && std::isfinite(v.pressure);
}

// A pen pressure becomes the stroke's; the first one also goes to every
// point the pointer made before the pen answered.
void takePressure(CompPaintSession& s, float pressure) {
    // Set before applyFirstPressure, which copies this value into the earlier points.
    // `pressureSeen` is set afterwards so that this happens once per stroke.
    s.currentPressure = std::clamp(pressure, 0.0f, 1.0f);
    if (!s.pressureSeen) {
        applyFirstPressure(s);
    }
    s.pressureSeen = true;
}

// Where a pass's samples come from: the tail kept from the previous event,
// the pen-down poll (once), or a fresh poll.
PressureResult fillPass(CompPaintSession& s, int pass, bool isContinuation,
                        const PressureResult* startPoll, bool& usedTail) {
    usedTail = false;
    switch (penPassSource(s.pendingTail.count, pass, isContinuation, startPoll != nullptr)) {
        case PenPassSource::KeptTail: {
            keepSamples(s.pendingTail, 0, s.pollBuffer);
            // The index is valid because KeptTail is chosen only for a count above zero.
            const PressureResult v = s.pollBuffer.samples[s.pollBuffer.count - 1].pressure;
            s.pendingTail.reset();
            // Tells penPassAgain that the driver has not been asked in this pass, so newer packets
            // may still be waiting.
            usedTail = true;
            return v;
        }
        case PenPassSource::StartPoll:
            // Only the result is handed over; startStroke's poll already left the samples in
            // `pollBuffer`.
            return *startPoll;
        case PenPassSource::FreshPoll:
            break;
    }
    return s.reader.poll(s.pollBuffer);
}

// One pen sample onto the stroke, unless it cannot be placed.
void placePenSample(CompPaintSession& s, const TabletSample& sample, LazyViewerProbe& probe) {
    if (!sample.pressure.eligible || !sample.mapped) {
        return;
    }
    const ViewerTransformProbe& p = probe.get();
    Point point;
    if (!p.valid || !p.desktopToLayer(sample.screenX, sample.screenY, point)) {
        return;
    }
    // Set even if the pressure turns out unusable below. The pen then counts as present, and the
    // verdict makes the stroke wait instead of drawing with the pointer.
    s.tabletSeen = true;
    if (s.pressureEnabled) {
        if (!hasPressure(sample.pressure)) {
            return;
        }
        // Before the append, so a first pressure is spread over the older points and this one then
        // joins them with the same value.
        takePressure(s, sample.pressure.pressure);
        point.pressure = s.currentPressure;
    } else {
        point.pressure = 1.0f;
    }
    s.appendStrokeSample(point);
    s.cursorPoint = point;
    // From here on the pointer adds no more points to this stroke, and a loss of contact counts as
    // a lift.
    s.tabletTimeValid = s.tabletDrivesStroke = true;
    s.lastTabletTime = sample.time;
    s.lastTabletCursor = sample.cursor;
}

// The samples of one pass, oldest first. A lifted pen stops the stroke and
// leaves the samples after the lift for the next event.
void takePassSamples(CompPaintSession& s, LazyViewerProbe& probe, PressureResult& v) {
    const TabletSampleBuffer& buffer = s.pollBuffer;
    for (std::uint64_t i = 0; i < buffer.count; ++i) {
        const TabletSample& sample = buffer.samples[i];
        // Rebuilt for each sample, because placing one moves the last time and cursor that the
        // next is judged by.
        const PenTrack track{s.strokeStartTime, s.lastTabletTime, s.lastTabletCursor,
                             s.tabletTimeValid, s.tabletStopped};
        switch (penSampleAction(track, sample)) {
            case PenSampleAction::Skip:
                break;
            case PenSampleAction::Lift:
                s.tabletStopped = true;
                // With ten samples and the lift at index 6, samples 7 to 9 are kept.
                // mergeTabletSamples does not read them while `tabletStopped` is set; startStroke
                // clears that flag.
                keepSamples(buffer, i + 1, s.pendingTail);
                v = sample.pressure;
                return;
            case PenSampleAction::CursorChanged:
                // No tail is kept here: the remaining samples of the pass are skipped because the
                // track now counts as stopped.
                s.tabletStopped = true;
                break;
            case PenSampleAction::Place:
                placePenSample(s, sample, probe);
                break;
        }
    }
}

// Up to four polls: a full buffer means the driver may hold more packets.
PressureResult mergeTabletSamples(CompPaintSession& s, bool isContinuation,
                                  const PressureResult* startPoll, LazyViewerProbe& probe,
                                  bool& overflow) {
    PressureResult v;
    for (int pass = 0; pass < kPenPassesPerEvent; ++pass) {
        if (s.tabletStopped) {
            // A stopped pen is not polled again in this stroke; its last result stands in.
            v = s.lastPressure;
            break;
        }
        bool usedTail = false;
        v = fillPass(s, pass, isContinuation, startPoll, usedTail);
        overflow = overflow || s.pollBuffer.lostPackets;
        takePassSamples(s, probe, v);
        if (!penPassAgain(pass, s.tabletStopped, s.pollBuffer.bufferFull, usedTail)) {
            break;
        }
    }
    return v;
}

// The pointer's path between the previous event and this one, from the
// system's movement history; the entry at the event's own time and place
// becomes the exact event point.
void appendPointerHistory(CompPaintSession& s, const ViewerTransformProbe& probe, std::uint32_t t,
                          const Point& eventPoint, float pressure) {
    const platform::MouseHistory h =
        platform::collectMouseHistory(static_cast<std::int32_t>(std::lround(probe.desktopX0)),
                                      static_cast<std::int32_t>(std::lround(probe.desktopY0)), t);
    for (std::uint64_t k = 0; k < h.count; ++k) {
        const platform::MouseHistoryPoint& e = h.points[k];
        const HistoryPointAction action =
            historyPointAction(e.x, e.y, e.time, s.strokeStartTime, s.lastMouseTime, t,
                               probe.desktopX0, probe.desktopY0);
        if (action == HistoryPointAction::Skip) {
            continue;
        }
        Point p;
        if (!probe.desktopToLayer(e.x, e.y, p)) {
            continue;
        }
        // The entry was mapped from whole desktop pixels. Taking the event's own coordinates makes
        // it coincide with the point that appendPointerSamples adds next.
        if (action == HistoryPointAction::AppendEventPoint) {
            p.x = eventPoint.x;
            p.y = eventPoint.y;
        }
        p.pressure = pressure;
        s.appendStrokeSample(p);
    }
}

void appendPointerSamples(PF_EventExtra* event, CompPaintSession& s, bool isContinuation,
                          const Point& eventPoint, LazyViewerProbe& probe, float pressure) {
    const std::uint32_t t = platform::messageTimeOr(event->u.do_click.when);
    // Pen-down has no previous event, so there is no path to fill in and only the event point is
    // added.
    if (isContinuation) {
        const ViewerTransformProbe& p = probe.get();
        if (p.valid) {
            appendPointerHistory(s, p, t, eventPoint, pressure);
        }
    }
    // Added after the history, so the stroke reaches the pointer even when the probe is invalid or
    // no entry was usable.
    s.appendStrokeSample(Point{eventPoint.x, eventPoint.y, pressure});
    s.cursorPoint = Point{eventPoint.x, eventPoint.y, pressure};
    // The next event's history begins after this time, so entries are not added twice.
    s.lastMouseTime = t;
}

}  // namespace

PenSampleAction penSampleAction(const PenTrack& track, const TabletSample& sample) {
    if (track.stopped || timeBefore(sample.time, track.strokeStartTime) ||
        (track.timeValid && timeBefore(sample.time, track.lastTime))) {
        return PenSampleAction::Skip;
    }
    if (!inContact(sample)) {
        // Before the first placed sample a pen out of contact is merely hovering; after it, the
        // same reading ends the pen's part.
        return track.timeValid ? PenSampleAction::Lift : PenSampleAction::Skip;
    }
    if (track.timeValid && sample.cursor != track.lastCursor) {
        return PenSampleAction::CursorChanged;
    }
    return PenSampleAction::Place;
}

PenPassSource penPassSource(std::uint64_t keptTailCount, int pass, bool isContinuation,
                            bool hasStartPoll) {
    // The tail is older than anything a poll could bring, so it goes first to keep the samples in
    // time order.
    if (keptTailCount > 0) {
        return PenPassSource::KeptTail;
    }
    if (pass == 0 && !isContinuation && hasStartPoll) {
        return PenPassSource::StartPoll;
    }
    return PenPassSource::FreshPoll;
}

bool penPassAgain(int pass, bool stopped, bool bufferFull, bool usedTail) {
    // `pass` counts from 0, so the pass numbered kPenPassesPerEvent - 1 is the last even if the
    // buffer was full.
    return pass + 1 < kPenPassesPerEvent && !stopped && (bufferFull || usedTail);
}

HistoryPointAction historyPointAction(std::int32_t x, std::int32_t y, std::uint32_t time,
                                      std::uint32_t strokeStartTime, std::uint32_t lastMouseTime,
                                      std::uint32_t eventTime, double eventDesktopX,
                                      double eventDesktopY) {
    // Keeps times after the last pointer event up to and including this one: with 1040 and 1060,
    // an entry at 1040 is skipped while 1041 and 1060 pass.
    if (timeBefore(time, strokeStartTime) || !timeBefore(lastMouseTime, time) ||
        timeBefore(eventTime, time)) {
        return HistoryPointAction::Skip;
    }
    if (time == eventTime && std::fabs(x - eventDesktopX) <= kSamePlaceDesktop &&
        std::fabs(y - eventDesktopY) <= kSamePlaceDesktop) {
        return HistoryPointAction::AppendEventPoint;
    }
    return HistoryPointAction::Append;
}

PointerSampleVerdict pointerSampleVerdict(bool pressureEnabled, bool pressureSeen, bool tabletSeen,
                                          bool tabletDrivesStroke, float currentPressure) {
    PointerSampleVerdict verdict;
    // The pen is there but has given no pressure yet, so drawing at full pressure now would be
    // wrong.
    if (pressureEnabled && !pressureSeen && tabletSeen) {
        verdict.wait = true;
        return verdict;
    }
    // A pen that gives pressure but no usable position leaves this true: the pointer supplies the
    // path and the pen the pressure. Without pen pressure the value is 1.
    verdict.addPointer = !tabletDrivesStroke;
    verdict.pressure = pressureSeen ? currentPressure : 1.0f;
    return verdict;
}

bool inContact(const TabletSample& s) {
    const PressureResult& v = s.pressure;
    // Pressure counts as contact only where no tip mask exists; with a mask and the tip up, a
    // pressure of 0.2 is still no contact.
    return v.tipDown || (!v.hasTipMask && v.active && v.pressure > 0.0f);
}

void keepSamples(const TabletSampleBuffer& source, std::uint64_t from, TabletSampleBuffer& target) {
    // Read before the target is cleared: it may be the source.
    const std::uint64_t n = from < source.count ? source.count - from : 0;
    const bool full = source.bufferFull;
    // Copying a buffer onto itself from index 0 is skipped, since std::copy does not allow the
    // target to start inside the source range.
    if (&source != &target || from != 0) {
        // Towards the front, so a shift within one buffer copies safely.
        const auto begin = source.samples.begin() + static_cast<std::ptrdiff_t>(from);
        std::copy(begin, begin + static_cast<std::ptrdiff_t>(n), target.samples.begin());
    }
    // The reset follows the copy, so it has to leave the sample array alone; count and full flag
    // are set again after it.
    target.reset();
    target.count = n;
    target.bufferFull = full;
}

void applyFirstPressure(CompPaintSession& s) {
    Stroke& stroke = s.activeStroke();
    if (stroke.points.empty()) {
        return;
    }
    for (Point& p : stroke.points.mutablePoints(false)) {
        p.pressure = s.currentPressure;
    }
    s.dirty = true;
    // The older points have changed, so the next write must not treat them as already written.
    s.committedPointCount = 0;
}

SampleMergeResult mergeStrokeSamples(const PF_InData* in, PF_EventExtra* event, CompPaintSession& s,
                                     bool isContinuation, const PressureResult* startPoll,
                                     const Point& eventPoint, LazyViewerProbe& probe) {
    (void)in;
    SampleMergeResult result;
    // The pen goes first because the pointer's verdict depends on what these passes found.
    const PressureResult v =
        mergeTabletSamples(s, isContinuation, startPoll, probe, result.overflow);
    if (s.pressureEnabled) {
        s.lastPressure = v;
        s.tabletSeen = s.tabletSeen || v.eligible;
        showPressureStatus(event->cbs, s.pressureNotice, v);
        // A pen whose positions are not trusted still gives the pointer its pressure.
        if (hasPressure(v)) {
            takePressure(s, v.pressure);
        }
    }
    const PointerSampleVerdict verdict = pointerSampleVerdict(
        s.pressureEnabled, s.pressureSeen, s.tabletSeen, s.tabletDrivesStroke, s.currentPressure);
    result.wait = verdict.wait;
    if (verdict.addPointer) {
        appendPointerSamples(event, s, isContinuation, eventPoint, probe, verdict.pressure);
    }
    return result;
}

}  // namespace brenvallis
