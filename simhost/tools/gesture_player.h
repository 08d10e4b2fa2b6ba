// Replays a recorded gesture through the host's event commands, in time on
// the host clock: pointer moves become the system's pointer path and, while
// the button is down, drag events (one per host tick when the host is busier
// than the pointer); pen packets go to the tablet driver; the host's renders
// run in between as their latency says.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "simhost/fakes/system_input.h"
#include "simhost/host/event_host.h"
#include "simhost/tools/gesture.h"

namespace brenvallis::simhost {

class LiveRender;

// One event the player delivered, with what it did to "Mask Strokes".
struct PlayedEvent {
    std::int64_t timeUs = 0;  // on the host clock
    GestureInput input;       // the input that made it
    EventOutcome outcome;
    bool wroteMask = false;
    std::uint64_t maskBytes = 0;  // the value's size after the event
    std::size_t undoEntries = 0;  // undo steps recorded so far
};

class GesturePlayer {
  public:
    GesturePlayer(EventHost& events, EventHost::ContextId viewer, SystemInput& system,
                  LiveRender* live = nullptr);

    // Drag events at most this often (0: one for every pointer move).
    void setEventInterval(std::int64_t us) { eventIntervalUs_ = us; }
    // Called after every delivered event.
    void setEventHook(std::function<void(const PlayedEvent&)> hook) { onEvent_ = std::move(hook); }

    // Plays every input from now on, then lets the renders finish.
    std::vector<PlayedEvent> play(const Gesture& gesture);
    // One input at `baseUs` + its time, after the renders due by then.
    void playInput(const GestureInput& input, std::int64_t baseUs);
    const std::vector<PlayedEvent>& played() const { return played_; }

  private:
    void advanceTo(std::int64_t us);
    void record(const GestureInput& input, std::int64_t atUs, const EventOutcome& outcome);
    void pointer(const GestureInput& input, std::uint32_t when);
    void move(const GestureInput& input, std::int64_t atUs, std::uint32_t when);

    EventHost& events_;
    EventHost::ContextId viewer_;
    SystemInput& system_;
    LiveRender* live_;
    std::int64_t eventIntervalUs_ = 0;
    std::int64_t lastDragUs_ = 0;
    bool buttonDown_ = false;
    std::function<void(const PlayedEvent&)> onEvent_;
    std::vector<PlayedEvent> played_;
};

}  // namespace brenvallis::simhost
