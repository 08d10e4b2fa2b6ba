// Turns whatever escapes a command handler into a host error number by the
// entry point's rules (host/host_error.h): a host error is that number; no
// memory is 4; a render abort is 517; any other std::exception is 516 with
// its text in the return message and the display-error flag, when there is
// an output record; anything else is 512.
#pragma once

#include "host/host_error.h"
#include "sdk/ae_effect.h"

namespace brenvallis::ae {

template <class Handler>
PF_Err guardedCall(PF_OutData* out, Handler&& handler) noexcept {
    try {
        return handler();
    } catch (...) {
        return currentExceptionToHostError({.messageOut = out});
    }
}

}  // namespace brenvallis::ae
