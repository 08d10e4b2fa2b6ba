/*
 * Turns a true answer from an abort check, asked directly or through the throttle, into an
 * exception that unwinds the render.
 */
#include "core/render_abort.h"

#include "core/steady_clock.h"

namespace brenvallis {

RenderAborted::~RenderAborted() = default;

const char* RenderAborted::what() const noexcept {
    return "Brenvallis render aborted";
}

void checkAbort(const AbortCheck& check) {
    if (check && check()) {
        throw RenderAborted();
    }
}

bool ThrottledAbort::poll() {
    if (!check) {
        return false;
    }
    const std::int64_t now = steadyNowNanos();
    const std::int32_t c = countdown;
    countdown = c - 1;
    // After a reset to 32, the 32nd following poll sees c == 1.
    if (c == 1 || now >= deadlineNs) {
        countdown = kPollInterval;
        deadlineNs = now + kIntervalNs;
        // A true answer is not remembered: later polls return false until the check is asked
        // again.
        return check();
    }
    return false;
}

}  // namespace brenvallis
