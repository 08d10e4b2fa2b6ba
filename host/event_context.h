// The record behind a custom-UI event's context handle.
#pragma once

#include "sdk/ae_events.h"

namespace brenvallis::ae {

// The context the event is for, or null when the host gave no handle or an
// empty one. The host hands the context out as a handle: the record is
// reached through the host's master pointer, never through the handle
// itself.
inline PF_Context* eventContext(const PF_EventExtra* event) {
    return event != nullptr && event->contextH != nullptr ? *event->contextH : nullptr;
}

}  // namespace brenvallis::ae
