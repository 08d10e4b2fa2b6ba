/*
 * Turns click and drag events in the Composition panel into one growing stroke and writes it into
 * the mask parameter. An accepted event maps the pointer to a layer point, starts the stroke or
 * updates its mode, merges pen and pointer samples, snaps them while Shift is held, and then
 * writes if the pacing allows. The session carries the state between events: `dirty` marks changes
 * not yet written, `pendingCommitted` says the parameter holds a write of this stroke, and
 * `committedPointCount` is how many points the next write may take as already written.
 */
#include "paint/stroke_painting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/steady_clock.h"
#include "host/mask_writers.h"
#include "host/params.h"
#include "host/preview_session.h"
#include "host/process_caches.h"
#include "host/render_document_cache.h"
#include "paint/comp_paint_session.h"
#include "paint/comp_view_refresh.h"
#include "paint/slider_value.h"
#include "paint/straight_line_snapping.h"
#include "paint/stroke_sample_merging.h"
#include "paint/view_mapping.h"
#include "paint/viewer_transform_probe.h"
#include "panel/stroke_identity.h"
#include "platform/pointer_state.h"

namespace brenvallis {
namespace {

using ae::PreviewSession;

// Without a preview session, writes are at least this far apart.
constexpr std::int64_t kUnpacedWriteUs = 33'333;

// The slider counts in percent, so 35 becomes 0.35; 0 and 1 are passed as the bounds.
float percent(PF_ParamDef* params[], PF_ParamIndex index) {
    return sliderWithin(params[index]->u.fs_d.value / 100.0, 0.0f, 1.0f);
}

// The tag is cleared along with the request, because paintClickDrag recognises its own drag events
// by it.
void stopDrag(PF_EventExtra* event) {
    event->u.do_click.send_drag = 0;
    event->u.do_click.continue_refcon[0] = 0;
}

void continueDrag(PF_EventExtra* event) {
    const bool last = event->u.do_click.last_time != 0;
    event->u.do_click.send_drag = last ? 0 : 1;
    event->u.do_click.continue_refcon[0] = last ? 0 : kPaintDragTag;
}

void refreshUi(PF_OutData* out) {
    if (out != nullptr) {
        out->out_flags |= PF_OutFlag_REFRESH_UI;
    }
}

void markHandled(PF_EventExtra* event) {
    event->evt_out_flags |= PF_EO_HANDLED_EVENT;
}

// One above the largest id in use, so gaps are not refilled: ids 3, 9 and 4 give 10, and an empty
// list gives 1.
std::uint64_t nextStrokeId(const std::vector<Stroke>& strokes) {
    std::uint64_t largest = 0;
    for (const Stroke& s : strokes) {
        largest = std::max(largest, s.id);
    }
    // Adding one to the largest value would wrap to 0. The exception travels up to
    // handlePaintClickDrag, which ends the stroke.
    if (largest == std::numeric_limits<std::uint64_t>::max()) {
        throw std::runtime_error("Stroke ID limit reached");
    }
    return largest + 1;
}

// Pen-down: the brush, the document and the committed bytes, the new stroke
// with its id, and the stroke's preview session. False when no stroke starts.
// A tablet poll made now lands in `startPoll`.
bool startStroke(const PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                 CompPaintSession& s, std::optional<PressureResult>& startPoll) {
    s.sizeDrag = false;
    Stroke stroke = snapshotBrushSettings(in, params, event->u.do_click.modifiers);
    // The frame span is settled before the document is loaded or a preview opened, so a refusal
    // here has neither to undo.
    if (params[ae::kParamBrushDuration]->u.pd.value == ae::kPopupSingle) {
        if (!singleFrameSpan(in, stroke.start, stroke.length)) {
            showInfoNotice(event, "Brenvallis: Single duration unavailable",
                           "The host did not provide a valid layer-frame duration");
            s.endStroke();
            s.dirty = false;
            stopDrag(event);
            markHandled(event);
            return false;
        }
        stroke.lifetime = StrokeLifetime::Single;
        stroke.timeScale = in->time_scale;
    }
    // With a kept tail, the first merge pass copies that tail into `pollBuffer` and would
    // overwrite samples polled here.
    if (s.pendingTail.count == 0) {
        startPoll = s.reader.poll(s.pollBuffer);
    }
    const PF_Handle handle = params[ae::kParamMaskStrokes]->u.arb_d.value;
    ae::DocumentLoadInfo info;
    const std::shared_ptr<const Document> doc = ae::loadMaskDocument(in, handle, &info);
    s.working = doc->strokes;
    // Taken before the new stroke is appended, so these bytes are the base without it, which
    // waitForPressure can go back to.
    s.committed = ae::loadCommittedMaskBytes(in, handle, s.working);
    stroke.id = nextStrokeId(s.working);
    s.working.push_back(std::move(stroke));
    PreviewSession::end(s.preview.session);
    s.preview.session = ae::processCaches().previews.open(
        in, s.committed.committed, ae::PreviewDocumentRef{doc, info.generation});

    // Set only after the loading above has succeeded; paintClickDrag drops continuation events
    // while this is false.
    s.painting = true;
    s.dirty = false;
    s.pendingCommitted = false;
    s.restoreBase = params[ae::kParamEraseRestore]->u.pd.value == ae::kPopupRestore ? 1 : 0;
    s.committedPointCount = 0;
    s.pressureEnabled = params[ae::kParamBrushPressure]->u.bd.value != 0;
    s.pressureSeen = s.tabletSeen = false;
    s.currentPressure = 1.0f;
    // Both limits start at the click: pen samples from before it are skipped, and pointer history
    // counts only from after it.
    s.strokeStartTime = s.lastMouseTime = platform::messageTimeOr(event->u.do_click.when);
    s.tabletTimeValid = s.tabletDrivesStroke = s.tabletStopped = false;
    s.inputPath.clear();
    s.straight.active = false;
    return true;
}

// Alt flips the stroke between Erase and Restore while it is painted.
bool flipEraseRestore(CompPaintSession& s, PF_Modifiers modifiers) {
    const std::uint32_t alt = (modifiers & PF_Mod_OPT_ALT_KEY) != 0 ? 1 : 0;
    // The same exclusive or as in snapshotBrushSettings: base 1 with Alt gives 0, without Alt 1.
    // The cast relies on Erase being 0 and Restore 1.
    const auto mode = static_cast<PaintMode>(s.restoreBase ^ alt);
    Stroke& stroke = s.activeStroke();
    if (stroke.mode == mode) {
        return false;
    }
    stroke.mode = mode;
    s.dirty = true;
    return true;
}

// Shift pressed starts a straight line from the stroke's last point.
void followShift(CompPaintSession& s, PF_Modifiers modifiers) {
    const bool shift = (modifiers & PF_Mod_SHIFT_KEY) != 0;
    // Only a change of the key gets past this, so holding Shift keeps the anchor where it was set.
    if (shift == s.straight.active) {
        return;
    }
    s.straight.active = shift;
    if (!shift) {
        return;
    }
    const Stroke& stroke = s.activeStroke();
    // With five points the anchor index is 4. An empty stroke gives 0, since size() - 1 would wrap
    // around.
    const std::uint64_t k = stroke.points.empty() ? 0 : stroke.points.size() - 1;
    s.straight.anchorIndex = s.straight.projectedCount = k;
    s.straight.direction = -1;
    s.straight.matrixValid = false;
    if (!stroke.points.empty()) {
        s.straight.anchor = stroke.points.back();
    }
}

// A pen is there but has not pressed: what was written is taken out again,
// and a fresh preview session with the same base replaces the old one.
void waitForPressure(const PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                     PF_EventExtra* event, CompPaintSession& s, const Point& eventPoint) {
    s.cursorPoint = Point{eventPoint.x, eventPoint.y, 0.0f};
    bool withdrew = false;
    if (s.pendingCommitted) {
        const bool ok = ae::withdrawPendingStroke(in, *params[ae::kParamMaskStrokes], s.committed);
        // The points stay in the stroke but are not written again until something marks it dirty,
        // as applyFirstPressure does when the pen first reports pressure.
        s.dirty = false;
        if (!ok) {
            s.endStroke();
            stopDrag(event);
            markHandled(event);
            return;
        }
        s.pendingCommitted = false;
        ae::PreviewSessionRegistry& previews = ae::processCaches().previews;
        // The document is looked up while the old session is still open, and its successor starts
        // from the same committed bytes.
        const ae::PreviewDocumentRef doc = previews.liveDocument(in);
        PreviewSession::end(s.preview.session);
        s.preview.session = previews.open(in, s.committed.committed, doc);
        withdrew = true;
    }
    const bool last = event->u.do_click.last_time != 0;
    continueDrag(event);
    // Pen-up without any pressure ends the stroke with nothing of it left in the parameter.
    if (last) {
        s.endStroke();
        refreshUi(out);
    }
    // A withdrawn stroke changes the image, so the view must be redrawn; otherwise only the cursor
    // needs refreshing.
    if (withdrew) {
        event->evt_out_flags |= PF_EO_HANDLED_EVENT | PF_EO_ALWAYS_UPDATE;
        invalidateCompView(in, event, true);
    } else {
        markHandled(event);
        scheduleCursorRefresh(in, event, s);
    }
}

struct WriteRequest {
    bool start = false;  // pen-down, pen-up and flips are not paced
    bool last = false;
    bool flip = false;
};

// Unchanged also covers a write held back by the pacing. `dirty` then stays set, so a later event
// writes the points.
enum class WriteOutcome { Unchanged, Written, Abandoned };

// Writes the active stroke when it changed and the pacing allows it.
WriteOutcome pacedWrite(const PF_InData* in, PF_ParamDef* params[], CompPaintSession& s,
                        const WriteRequest& r) {
    if (!s.dirty) {
        return WriteOutcome::Unchanged;
    }
    const std::int64_t now = steadyNowMicros();
    bool write = r.start || r.last || r.flip;
    if (!write) {
        // Without a session the clock alone decides: after a write at 100,000 µs, an event at
        // 120,000 waits and one at 133,333 writes.
        write = s.preview.session != nullptr ? PreviewSession::mayPublish(s.preview.session, now)
                                             : now - s.preview.lastPublishUs >= kUnpacedWriteUs;
    }
    if (!write) {
        return WriteOutcome::Unchanged;
    }
    const Stroke& stroke = s.activeStroke();
    if (!ae::commitStrokeToMaskParam(in, *params[ae::kParamMaskStrokes], stroke, s.committed,
                                     s.committedPointCount)) {
        return WriteOutcome::Abandoned;
    }
    // The bookkeeping changes only after the commit succeeded. The clock is read again because
    // `now` dates from before the commit, and the next interval should count from its end.
    s.pendingCommitted = true;
    PreviewSession::publish(s.preview.session, in, s.committed.pending, steadyNowMicros());
    s.preview.lastPublishUs = steadyNowMicros();
    s.dirty = false;
    s.committedPointCount = stroke.points.size();
    return WriteOutcome::Written;
}

// Pen-up: the last write stays as the finished stroke and is selected,
// unless someone else changed "Mask Strokes" since.
void finishStroke(const PF_InData* in, PF_OutData* out, PF_ParamDef* params[], CompPaintSession& s,
                  bool committedNow) {
    // A write made in this very event needs no comparison. An older one must still match the
    // parameter's bytes, and a stroke that was never written is not selected.
    if (s.pendingCommitted &&
        (committedNow || ae::handleMatchesCommittedBytes(
                             in, params[ae::kParamMaskStrokes]->u.arb_d.value, s.committed))) {
        syncInspectorParams(in, params, s.working, s.working.size() - 1);
    }
    refreshUi(out);
    // Ends the session's stroke last, because the selection above still reads `working`.
    s.endStroke();
}

void redrawAfterEvent(const PF_InData* in, PF_OutData* out, PF_EventExtra* event,
                      CompPaintSession& s, bool committedNow, const WriteRequest& r) {
    if (!committedNow) {
        markHandled(event);
        scheduleCursorRefresh(in, event, s);
        return;
    }
    // A paced write of an ordinary drag waits for the host's next redraw.
    const bool updateNow = r.start || r.last || r.flip;
    if (updateNow && r.last) {
        refreshUi(out);
    }
    event->evt_out_flags |= PF_EO_HANDLED_EVENT | PF_EO_ALWAYS_UPDATE;
    invalidateCompView(in, event, updateNow);
    // Microseconds to nanoseconds: 5 becomes 5,000.
    s.lastRefreshNs = steadyNowMicros() * 1000;
}

void paintClickDrag(const PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                    PF_EventExtra* event, CompPaintSession& s, bool isContinuation) {
    PF_DoClickEventInfo& d = event->u.do_click;
    // A continuation needs both a running stroke and the paint tag. A tagged drag without a stroke
    // is stopped so the host sends no more of it; a drag with another tag is left untouched.
    if (isContinuation && (!s.painting || d.continue_refcon[0] != kPaintDragTag)) {
        if (!s.painting && d.continue_refcon[0] == kPaintDragTag) {
            stopDrag(event);
        }
        return;
    }
    Point eventPoint;
    // If the pointer cannot be mapped, a running stroke ends together with its drag and the tablet
    // reader; with no stroke running the event is left as it came.
    if (!viewToLayer(in, event, d.screen_point.h, d.screen_point.v, eventPoint, true)) {
        if (s.painting) {
            s.endStroke();
            s.dirty = false;
            s.reader.close();
            refreshUi(out);
            stopDrag(event);
        }
        return;
    }
    s.cursorPoint = eventPoint;
    s.cursorVisible = true;
    WriteRequest write{!isContinuation, d.last_time != 0, false};
    std::optional<PressureResult> startPoll;
    if (!isContinuation) {
        if (!startStroke(in, params, event, s, startPoll)) {
            return;
        }
    } else if (!write.last) {
        // Pen-down already took Alt into account in the snapshot, and pen-up is left out so that
        // letting go of Alt together with the button does not change the finished stroke.
        write.flip = flipEraseRestore(s, d.modifiers);
    }
    // Must come before the merge: the anchor is then the last point of the previous events, and
    // this event's samples fall on the line.
    followShift(s, d.modifiers);
    LazyViewerProbe probe(in, event, d.screen_point.h, d.screen_point.v, eventPoint);
    const SampleMergeResult merged = mergeStrokeSamples(
        in, event, s, isContinuation, startPoll ? &*startPoll : nullptr, eventPoint, probe);
    if (merged.wait) {
        waitForPressure(in, out, params, event, s, eventPoint);
        return;
    }
    // Snapping comes after the merge and before the write, so the written points already lie on
    // the line.
    if (s.straight.active) {
        snapStraightLine(in, event, s, probe.get());
    }
    const WriteOutcome written = pacedWrite(in, params, s, write);
    if (written == WriteOutcome::Abandoned) {
        s.endStroke();
        s.dirty = false;
        stopDrag(event);
        markHandled(event);
        return;
    }
    const bool committedNow = written == WriteOutcome::Written;
    // Asks for the next drag event, or clears the request and the tag at pen-up.
    continueDrag(event);
    if (write.last) {
        finishStroke(in, out, params, s, committedNow);
    }
    if (merged.overflow) {
        showInfoNotice(event, "Brenvallis: input queue overflow",
                       "Retained all available samples; host pause exceeded the driver queue");
    }
    redrawAfterEvent(in, out, event, s, committedNow, write);
}

}  // namespace

Stroke snapshotBrushSettings(const PF_InData* in, PF_ParamDef* params[], PF_Modifiers modifiers) {
    Stroke s;
    const bool restore = params[ae::kParamEraseRestore]->u.pd.value == ae::kPopupRestore;
    const bool alt = (modifiers & PF_Mod_OPT_ALT_KEY) != 0;
    s.mode = restore != alt ? PaintMode::Restore : PaintMode::Erase;
    // The slider's value is halved, so 40 is stored as 20; 0.5 and 4096 are the bounds passed.
    s.size = sliderWithin(params[ae::kParamBrushSize]->u.fs_d.value * 0.5, 0.5f, 4096.0f);
    s.hardness = percent(params, ae::kParamHardness);
    s.opacity = percent(params, ae::kParamOpacity);
    s.flow = percent(params, ae::kParamFlow);
    const PF_RationalScale& par = in->pixel_aspect_ratio;
    // A ratio with a zero denominator or no positive numerator counts as square pixels; 10/11
    // gives about 0.909.
    s.pixelAspect = par.num > 0 && par.den != 0
                        ? static_cast<float>(static_cast<double>(par.num) / par.den)
                        : 1.0f;
    // Popup entries count from 1 and the enum from 0, so entry 3 becomes 2. The clamp keeps the
    // result within 0 to 3.
    s.pressureTarget = static_cast<PressureTarget>(
        std::clamp<PF_ParamValue>(params[ae::kParamPressureTarget]->u.pd.value, 1, 4) - 1);
    return s;
}

bool singleFrameSpan(const PF_InData* in, std::int64_t& start, std::uint32_t& length) {
    const std::int64_t d = layerFrameDuration(in);
    // A zero duration would divide by zero below.
    if (d == 0 || in->time_scale == 0) {
        return false;
    }
    const std::int64_t t = in->current_time;
    // Integer division rounds towards zero, so negative times with a remainder need one less to
    // round down. With d = 10, t = 25 gives start 20, and t = -5 gives quotient -1 and start -10.
    const std::int64_t q = t / d - ((t % d != 0 && t < 0) ? 1 : 0);
    start = q * d;
    length = static_cast<std::uint32_t>(d);
    return true;
}

void handlePaintClickDrag(const PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                          PF_EventExtra* event, CompPaintSession& session, bool isContinuation) {
    try {
        paintClickDrag(in, out, params, event, session, isContinuation);
    } catch (...) {
        // The session is reset before the exception goes on, so a later drag event cannot continue
        // a half-built stroke.
        session.endStroke();
        session.dirty = false;
        session.pendingCommitted = false;
        stopDrag(event);
        refreshUi(out);
        throw;
    }
}

}  // namespace brenvallis
