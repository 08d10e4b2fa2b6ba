#pragma once

#include <cstdint>
#include <exception>
#include <functional>

namespace brenvallis {

// An abort check returns true when the work must stop. An empty check never
// asks for a stop.
using AbortCheck = std::function<bool()>;

// The one exception by which every stop of a render surfaces.
class RenderAborted : public std::exception {
  public:
    RenderAborted() noexcept = default;
    RenderAborted(const RenderAborted&) noexcept = default;
    RenderAborted& operator=(const RenderAborted&) noexcept = default;
    ~RenderAborted() override;
    const char* what() const noexcept override;
};

// Asks the check once and throws RenderAborted when it says stop.
void checkAbort(const AbortCheck& check);

// Wraps the host's abort callback so that it is asked at a bounded rate: on
// the first poll, then on every 32nd poll, or sooner once 2 ms have passed
// since it was last asked, by the program's steady clock (core/steady_clock.h).
// Belongs to one render call on one thread; the wrapped check must outlive it.
struct ThrottledAbort {
    static constexpr std::int32_t kPollInterval = 32;
    static constexpr std::int64_t kIntervalNs = 2'000'000;

    explicit ThrottledAbort(const AbortCheck& wrapped) noexcept : check(wrapped) {}
    // The check is held by reference: a temporary would dangle.
    explicit ThrottledAbort(AbortCheck&& temporary) = delete;

    bool poll();

    // An abort check over poll(), to pass wherever one is expected.
    AbortCheck asCheck() {
        return [this] { return poll(); };
    }

    const AbortCheck& check;
    std::int64_t deadlineNs = 0;
    std::int32_t countdown = 1;
};

}  // namespace brenvallis
