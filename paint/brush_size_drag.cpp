/*
 * Sets the brush size from the pointer's position at every click or drag event, measured from the
 * size and point stored when the drag began, so errors do not add up from event to event. The
 * state between events lives in CompPaintSession, and a tag in the host's continuation slot brings
 * later events back here. Tablet samples are drained on the way to track the pen's contact. Escape
 * comes as a key event, so cancelling clears the session's flag and the next continuation event
 * ends the host's drag.
 */
#include "paint/brush_size_drag.h"

#include <algorithm>
#include <cstdio>

#include "host/params.h"
#include "paint/comp_paint_session.h"
#include "paint/comp_view_refresh.h"
#include "paint/pixel_aspect_ratio.h"
#include "paint/slider_value.h"
#include "paint/stroke_sample_merging.h"
#include "paint/view_mapping.h"
#include "platform/pointer_state.h"

namespace brenvallis {
namespace {

// Polls of the tablet per event while draining it.
constexpr int kDrainPolls = 4;

void stopDrag(PF_EventExtra* event) {
    event->u.do_click.send_drag = 0;
    event->u.do_click.continue_refcon[0] = 0;
}

// The change flag tells the host that the value was edited; without it the new size would not be
// taken up.
void setBrushSize(PF_ParamDef* params[], double size) {
    PF_ParamDef& brush = *params[ae::kParamBrushSize];
    brush.u.fs_d.value = size;
    brush.uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
}

void startSizeDrag(PF_ParamDef* params[], const PF_EventExtra* event, CompPaintSession& s,
                   const Point& p) {
    s.sizeDragStartSize = params[ae::kParamBrushSize]->u.fs_d.value;
    s.sizeDragStartTime = platform::messageTimeOr(event->u.do_click.when);
    s.sizeDragStart = p;
    s.endStroke();
    s.sizeDrag = true;
    s.sizeDragPenDown = s.sizeDragPenUp = false;
    s.dirty = false;
}

void showBrushSize(const PF_EventExtra* event, double size) {
    char title[100];
    std::snprintf(title, sizeof title, "Brenvallis brush size: %.1f px", size);
    showInfoNotice(event, title,
                   "Ctrl-drag along the layer's horizontal axis to resize; Esc cancels");
}

}  // namespace

double brushSizeFromDrag(double startSize, float startX, float x, float pixelAspect) {
    // With aspect 1 and start size 100, moving from x 200 to 230 gives 160; moving to 140 gives
    // -20, which is clamped to 1.
    const float travel = (x - startX) * pixelAspect;
    return std::clamp(sliderNumber(startSize, kMinBrushSize) + 2.0 * travel, kMinBrushSize,
                      kMaxBrushSize);
}

bool retainSamplesAfterPenUp(CompPaintSession& s, const TabletSampleBuffer& buffer,
                             std::uint32_t messageTime) {
    std::uint64_t i = 0;
    while (i < buffer.count) {
        const TabletSample& sample = buffer.samples[i];
        if (timeBefore(messageTime, sample.time)) {
            break;
        }
        // The index moves on before the sample is judged, so a release counts as walked and
        // keeping starts at the sample after it.
        ++i;
        if (timeBefore(sample.time, s.sizeDragStartTime)) {
            continue;
        }
        // A sample out of contact is a release only after contact within this drag; hovering
        // before that changes nothing.
        if (inContact(sample)) {
            s.sizeDragPenDown = true;
        } else if (s.sizeDragPenDown) {
            s.sizeDragPenUp = true;
            break;
        }
    }
    keepSamples(buffer, i, s.pendingTail);
    return s.pendingTail.count > 0;
}

void CompPaintSession::drainPendingSamples(std::uint32_t messageTime) {
    if (sizeDragPenUp) {
        return;
    }
    // Samples still waiting are newer than this message, and so is whatever the tablet would
    // report next, so polling waits.
    if (pendingTail.count > 0 && retainSamplesAfterPenUp(*this, pendingTail, messageTime)) {
        return;
    }
    pendingTail.reset();
    if (sizeDragPenUp) {
        return;
    }
    for (int pass = 0; pass < kDrainPolls; ++pass) {
        lastPressure = reader.poll(pollBuffer);
        // Polls again only when the buffer came back full and every sample in it was walked.
        if (retainSamplesAfterPenUp(*this, pollBuffer, messageTime) || sizeDragPenUp ||
            !pollBuffer.bufferFull) {
            return;
        }
    }
}

void handleBrushSizeDrag(const PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                         PF_EventExtra* event, CompPaintSession& s, bool isContinuation) {
    PF_DoClickEventInfo& d = event->u.do_click;
    if (isContinuation && (!s.sizeDrag || d.continue_refcon[0] != kSizeDragTag)) {
        // The session's drag is already over, as after Escape, but the host still sends drag
        // events; this ends them.
        if (!s.sizeDrag && d.continue_refcon[0] == kSizeDragTag) {
            stopDrag(event);
            event->evt_out_flags |= PF_EO_HANDLED_EVENT;
        }
        return;
    }
    Point p;
    if (!viewToLayer(in, event, d.screen_point.h, d.screen_point.v, p, true)) {
        s.sizeDrag = false;
        stopDrag(event);
        return;
    }
    if (!isContinuation) {
        startSizeDrag(params, event, s, p);
    }
    // Must follow startSizeDrag, which sets the start time and clears the pen flags that draining
    // relies on.
    s.drainPendingSamples(platform::messageTimeOr(d.when));
    // The cursor stays at the drag's start while the size changes; the pointer's own place is kept
    // for the end or a cancel.
    s.cursorPoint = s.sizeDragStart;
    s.sizeDragPoint = p;
    s.cursorVisible = true;
    const double size =
        brushSizeFromDrag(s.sizeDragStartSize, s.sizeDragStart.x, p.x, pixelAspectRatio(in));
    if (params[ae::kParamBrushSize]->u.fs_d.value != size) {
        setBrushSize(params, size);
    }
    showBrushSize(event, size);
    const bool last = d.last_time != 0;
    d.send_drag = last ? 0 : 1;
    d.continue_refcon[0] = last ? 0 : kSizeDragTag;
    if (last) {
        s.cursorPoint = p;
        s.sizeDrag = false;
    }
    if (out != nullptr) {
        out->out_flags |= PF_OutFlag_REFRESH_UI;
    }
    event->evt_out_flags |= PF_EO_HANDLED_EVENT;
    invalidateCompView(in, event, false);
}

void cancelBrushSizeDrag(const PF_InData*, PF_ParamDef* params[], PF_EventExtra* event,
                         CompPaintSession& s) {
    // Draining first keeps samples from before Escape out of the next stroke.
    s.drainPendingSamples(platform::messageTimeOr(event->u.key_down.when));
    setBrushSize(params, s.sizeDragStartSize);
    s.sizeDrag = false;
    s.cursorPoint = s.sizeDragPoint;
}

}  // namespace brenvallis
