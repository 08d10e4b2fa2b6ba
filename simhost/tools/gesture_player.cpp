/*
 * Turns recorded gesture inputs into host events, one at a time and in list order, on the host's
 * simulated clock. Each input first brings the clock and any due renders up to its time, then sets
 * the system input state, and only then calls the event host, so that state is in place when the
 * event runs. Delivered events collect in a list that grows across calls. The button flag and the
 * time of the last drag carry over between inputs and decide whether a move becomes a hover, a
 * drag or nothing.
 */
#include "simhost/tools/gesture_player.h"

#include <cmath>

#include "simhost/host/live_render.h"
#include "simhost/host/param_set.h"
#include "simhost/host/sim_clock.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::simhost {
namespace {

// A position in the parameter list, as used by the changed list and by params[]; it is not the
// parameter id that mask_file.cpp passes.
constexpr PF_ParamIndex kMaskStrokes = 13;

PF_Point windowPoint(const GestureInput& g) {
    return PF_Point{static_cast<A_long>(std::lround(g.x)), static_cast<A_long>(std::lround(g.y))};
}

}  // namespace

GesturePlayer::GesturePlayer(EventHost& events, EventHost::ContextId viewer, SystemInput& system,
                             LiveRender* live)
    : events_(events), viewer_(viewer), system_(system), live_(live) {}

// Stops at each render's due time on the way, so a render is serviced when it falls due and not
// late at the input's time. With renders due at 5000 and 12000, advancing to 10000 services at
// 5000 and again at 10000, and leaves the second one pending.
void GesturePlayer::advanceTo(std::int64_t us) {
    SimClock& clock = events_.clock();
    if (live_ != nullptr) {
        while (live_->nextDueUs() <= us) {
            clock.waitUntil(live_->nextDueUs());
            live_->service();
        }
    }
    clock.waitUntil(us);
    if (live_ != nullptr) {
        live_->service();
    }
}

void GesturePlayer::record(const GestureInput& input, std::int64_t atUs,
                           const EventOutcome& outcome) {
    // An event the host did not send leaves no entry and does not reach the hook.
    if (!outcome.sent) {
        return;
    }
    PlayedEvent e;
    e.timeUs = atUs;
    e.input = input;
    e.outcome = outcome;
    for (PF_ParamIndex i : outcome.changed) {
        e.wroteMask = e.wroteMask || i == kMaskStrokes;
    }
    ParamSet& params = events_.params();
    e.maskBytes = events_.host().heap.size(params[kMaskStrokes].u.arb_d.value);
    e.undoEntries = params.recordedSteps();
    played_.push_back(e);
    // The hook gets a reference into the list, which a later event may move, so it must copy what
    // it wants to keep.
    if (onEvent_) {
        onEvent_(played_.back());
    }
}

// The pointer is there now, at the message's time, in desktop pixels.
void GesturePlayer::pointer(const GestureInput& input, std::uint32_t when) {
    double dx = 0, dy = 0;
    events_.view(viewer_).windowToDesktop(input.x, input.y, dx, dy);
    system_.setMessageTime(when);
    system_.pointerAt(static_cast<std::int32_t>(std::lround(dx)),
                      static_cast<std::int32_t>(std::lround(dy)), when);
}

void GesturePlayer::move(const GestureInput& input, std::int64_t atUs, std::uint32_t when) {
    const PF_Point p = windowPoint(input);
    // Hovers are not thinned out; the interval below applies to drags only.
    if (!buttonDown_) {
        record(input, atUs, events_.hover(viewer_, p, input.modifiers));
        return;
    }
    // The host's ticks run on its clock, whatever times the input carries.
    const std::int64_t now = events_.clock().nowMicros();
    // A move dropped here has already updated the pointer path. With an interval of 16000 and the
    // last drag at 100000, a move at 110000 is dropped and one at 116000 is sent.
    if (!events_.dragging(viewer_) || now - lastDragUs_ < eventIntervalUs_) {
        return;
    }
    lastDragUs_ = now;
    record(input, atUs, events_.drag(viewer_, p, input.modifiers, when));
}

void GesturePlayer::playInput(const GestureInput& input, std::int64_t baseUs) {
    const std::int64_t atUs = baseUs + input.timeUs;
    advanceTo(atUs);
    // Message times follow the recording, even where it runs backwards.
    const std::uint32_t when = events_.clock().messageTimeAt(atUs);
    switch (input.kind) {
        case GestureInput::Kind::Move:
            pointer(input, when);
            move(input, atUs, when);
            break;
        case GestureInput::Kind::Down:
            pointer(input, when);
            buttonDown_ = true;
            system_.setButtons(true, false, false);
            // The interval counts from the press, so the first drag also waits a full one.
            lastDragUs_ = events_.clock().nowMicros();
            record(input, atUs, events_.press(viewer_, windowPoint(input), input.modifiers, when));
            break;
        case GestureInput::Kind::Up:
            pointer(input, when);
            buttonDown_ = false;
            system_.setButtons(false, false, false);
            record(input, atUs,
                   events_.release(viewer_, windowPoint(input), input.modifiers, when));
            break;
        // Packets go to the driver only: they create no played event, and their desktop position
        // keeps its fractions, unlike the pointer's.
        case GestureInput::Kind::Pen: {
            PenPacket packet;
            events_.view(viewer_).windowToDesktop(input.x, input.y, packet.desktopX,
                                                  packet.desktopY);
            packet.pressure = input.pressure;
            packet.serial = input.serial;
            packet.timeMs = when;
            packet.cursor = input.cursor;
            packet.tipDown = input.pen == GestureInput::PenState::Tip;
            packet.inProximity = input.pen != GestureInput::PenState::Away;
            system_.penPacket(packet);
            break;
        }
        case GestureInput::Kind::Key:
            system_.setMessageTime(when);
            record(input, atUs, events_.keyDown(viewer_, input.keyCode, input.modifiers, when));
            break;
    }
}

std::vector<PlayedEvent> GesturePlayer::play(const Gesture& gesture) {
    // Read once, so input times stay offsets from one start however far the clock runs during
    // playback.
    const std::int64_t base = events_.clock().nowMicros();
    for (const GestureInput& input : gesture.inputs) {
        playInput(input, base);
    }
    if (live_ != nullptr) {
        live_->drain();
    }
    // A copy of the whole list, including events from earlier calls on this player.
    return played_;
}

}  // namespace brenvallis::simhost
