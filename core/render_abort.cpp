#include "core/render_abort.h"

#include <chrono>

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

std::int64_t steadyClockNs() noexcept {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

bool ThrottledAbort::poll() {
    if (!check) {
        return false;
    }
    const std::int64_t now = clock();
    const std::int32_t c = countdown;
    countdown = c - 1;
    if (c == 1 || now >= deadlineNs) {
        countdown = kPollInterval;
        deadlineNs = now + kIntervalNs;
        return check();
    }
    return false;
}

}  // namespace brenvallis
