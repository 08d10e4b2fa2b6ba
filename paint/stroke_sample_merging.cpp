#include "paint/stroke_sample_merging.h"

#include <algorithm>
#include <cmath>

#include "paint/comp_paint_session.h"
#include "paint/pressure_notice.h"
#include "paint/viewer_transform_probe.h"
#include "platform/pointer_state.h"

namespace brenvallis {
namespace {

constexpr double kSamePlaceDesktop = 0.01;
constexpr int kTabletPasses = 4;

bool hasPressure(const PressureResult& v) {
    return v.active && std::isfinite(v.pressure);
}

// A pen pressure becomes the stroke's; the first one also goes to every
// point the pointer made before the pen answered.
void takePressure(CompPaintSession& s, float pressure) {
    s.currentPressure = std::clamp(pressure, 0.0f, 1.0f);
    if (!s.pressureSeen)
        applyFirstPressure(s);
    s.pressureSeen = true;
}

// Where a pass's samples come from: the tail kept from the previous event,
// the pen-down poll (once), or a fresh poll.
PressureResult fillPass(CompPaintSession& s, int pass, bool isContinuation,
                        const PressureResult* startPoll, bool& usedTail) {
    usedTail = false;
    if (s.pendingTail.count > 0) {
        keepSamples(s.pendingTail, 0, s.pollBuffer);
        const PressureResult v = s.pollBuffer.samples[s.pollBuffer.count - 1].pressure;
        s.pendingTail.reset();
        usedTail = true;
        return v;
    }
    if (pass == 0 && !isContinuation && startPoll != nullptr)
        return *startPoll;
    return s.reader.poll(s.pollBuffer);
}

// One pen sample onto the stroke, unless it cannot be placed.
void placePenSample(CompPaintSession& s, const TabletSample& sample, LazyViewerProbe& probe) {
    if (!sample.pressure.eligible || !sample.mapped)
        return;
    const ViewerTransformProbe& p = probe.get();
    Point point;
    if (!p.valid || !p.desktopToLayer(sample.screenX, sample.screenY, point))
        return;
    s.tabletSeen = true;
    if (s.pressureEnabled) {
        if (!hasPressure(sample.pressure))
            return;
        takePressure(s, sample.pressure.pressure);
        point.pressure = s.currentPressure;
    } else {
        point.pressure = 1.0f;
    }
    s.appendStrokeSample(point);
    s.cursorPoint = point;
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
        if (s.tabletStopped || timeBefore(sample.time, s.strokeStartTime) ||
            (s.tabletTimeValid && timeBefore(sample.time, s.lastTabletTime)))
            continue;
        if (!inContact(sample)) {
            if (!s.tabletTimeValid)
                continue;
            s.tabletStopped = true;
            keepSamples(buffer, i + 1, s.pendingTail);
            v = sample.pressure;
            return;
        }
        if (s.tabletTimeValid && sample.cursor != s.lastTabletCursor) {
            s.tabletStopped = true;
            continue;
        }
        placePenSample(s, sample, probe);
    }
}

// Up to four polls: a full buffer means the driver may hold more packets.
PressureResult mergeTabletSamples(CompPaintSession& s, bool isContinuation,
                                  const PressureResult* startPoll, LazyViewerProbe& probe,
                                  bool& overflow) {
    PressureResult v;
    for (int pass = 0; pass < kTabletPasses; ++pass) {
        if (s.tabletStopped) {
            v = s.lastPressure;
            break;
        }
        bool usedTail = false;
        v = fillPass(s, pass, isContinuation, startPoll, usedTail);
        overflow = overflow || s.pollBuffer.lostPackets;
        takePassSamples(s, probe, v);
        if (s.tabletStopped || (!s.pollBuffer.bufferFull && !usedTail))
            break;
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
        if (timeBefore(e.time, s.strokeStartTime) || !timeBefore(s.lastMouseTime, e.time) ||
            timeBefore(t, e.time))
            continue;
        Point p;
        if (!probe.desktopToLayer(e.x, e.y, p))
            continue;
        if (e.time == t && std::fabs(e.x - probe.desktopX0) <= kSamePlaceDesktop &&
            std::fabs(e.y - probe.desktopY0) <= kSamePlaceDesktop) {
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
    if (isContinuation) {
        const ViewerTransformProbe& p = probe.get();
        if (p.valid)
            appendPointerHistory(s, p, t, eventPoint, pressure);
    }
    s.appendStrokeSample(Point{eventPoint.x, eventPoint.y, pressure});
    s.cursorPoint = Point{eventPoint.x, eventPoint.y, pressure};
    s.lastMouseTime = t;
}

}  // namespace

bool inContact(const TabletSample& s) {
    const PressureResult& v = s.pressure;
    return v.tipDown || (!v.hasTipMask && v.active && v.pressure > 0.0f);
}

void keepSamples(const TabletSampleBuffer& source, std::uint64_t from, TabletSampleBuffer& target) {
    // Read before the target is cleared: it may be the source.
    const std::uint64_t n = from < source.count ? source.count - from : 0;
    const bool full = source.bufferFull;
    if (&source != &target || from != 0) {
        // Towards the front, so a shift within one buffer copies safely.
        const auto begin = source.samples.begin() + static_cast<std::ptrdiff_t>(from);
        std::copy(begin, begin + static_cast<std::ptrdiff_t>(n), target.samples.begin());
    }
    target.reset();
    target.count = n;
    target.bufferFull = full;
}

void applyFirstPressure(CompPaintSession& s) {
    Stroke& stroke = s.activeStroke();
    if (stroke.points.empty())
        return;
    for (Point& p : stroke.points.mutablePoints(false))
        p.pressure = s.currentPressure;
    s.dirty = true;
    s.committedPointCount = 0;
}

SampleMergeResult mergeStrokeSamples(const PF_InData* in, PF_EventExtra* event, CompPaintSession& s,
                                     bool isContinuation, const PressureResult* startPoll,
                                     const Point& eventPoint, LazyViewerProbe& probe) {
    (void)in;
    SampleMergeResult result;
    const PressureResult v =
        mergeTabletSamples(s, isContinuation, startPoll, probe, result.overflow);
    if (s.pressureEnabled) {
        s.lastPressure = v;
        s.tabletSeen = s.tabletSeen || v.eligible;
        showPressureStatus(event->cbs, s.pressureNotice, v);
        // A pen whose positions are not trusted still gives the pointer its pressure.
        if (hasPressure(v))
            takePressure(s, v.pressure);
    }
    const float m = s.pressureSeen ? s.currentPressure : 1.0f;
    if (s.pressureEnabled && !s.pressureSeen && s.tabletSeen) {
        result.wait = true;
        return result;
    }
    if (!s.tabletDrivesStroke)
        appendPointerSamples(event, s, isContinuation, eventPoint, probe, m);
    return result;
}

}  // namespace brenvallis
