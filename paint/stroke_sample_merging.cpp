#include "paint/stroke_sample_merging.h"

#include <cmath>

#include "paint/comp_paint_session.h"
#include "paint/viewer_transform_probe.h"
#include "platform/pointer_state.h"

namespace brenvallis {
namespace {

constexpr double kSamePlaceDesktop = 0.01;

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

}  // namespace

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
                                     bool isContinuation, const Point& eventPoint,
                                     LazyViewerProbe& probe) {
    (void)in;
    SampleMergeResult result;
    const float m = s.pressureSeen ? s.currentPressure : 1.0f;
    if (s.pressureEnabled && !s.pressureSeen && s.tabletSeen) {
        result.wait = true;
        return result;
    }
    if (s.tabletDrivesStroke)
        return result;
    const std::uint32_t t = platform::messageTimeOr(event->u.do_click.when);
    if (isContinuation) {
        const ViewerTransformProbe& p = probe.get();
        if (p.valid)
            appendPointerHistory(s, p, t, eventPoint, m);
    }
    s.appendStrokeSample(Point{eventPoint.x, eventPoint.y, m});
    s.cursorPoint = Point{eventPoint.x, eventPoint.y, m};
    s.lastMouseTime = t;
    return result;
}

}  // namespace brenvallis
