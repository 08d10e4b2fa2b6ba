// The one exception type of host failures, and the one mapping from any
// exception back to a host error number.
//
// A host call that fails, or a handler that refuses with a host error
// number, throws HostError carrying that number. It is deliberately not a
// std::exception, so a catch of standard exceptions (516 with a message)
// never swallows a host error. A bare int is taken as the same thing, so a
// number thrown by older code or by a test means what it always meant.
#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <optional>

#include "core/render_abort.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_errors.h"
#include "sdk/ae_flags.h"

namespace brenvallis::ae {

class HostError {
  public:
    explicit constexpr HostError(PF_Err err) noexcept : err_(err) {}
    constexpr PF_Err error() const noexcept { return err_; }

  private:
    PF_Err err_;
};

[[noreturn]] inline void throwHostError(PF_Err err) {
    throw HostError(err);
}

inline void throwIfHostError(PF_Err err) {
    if (err != PF_Err_NONE) {
        throwHostError(err);
    }
}

// What each kind of failure answers. The defaults are the entry point's
// rules; a callback with rules of its own overrides the fields it names.
// Out of memory (std::bad_alloc, or a host error of 4) is always 4.
struct ExceptionMapping {
    // A host error of 0, which would read as success.
    PF_Err hostErrorZero = PF_Err_NONE;
    // Every other host error but 4; empty passes the number on unchanged.
    std::optional<PF_Err> otherHostErrors;
    PF_Err renderAborted = PF_Interrupt_CANCEL;
    PF_Err standardException = PF_Err_BAD_CALLBACK_PARAM;
    PF_Err unknown = PF_Err_INTERNAL_STRUCT_DAMAGED;
    // When set, a standard exception's text goes into its return message,
    // with the display-error flag.
    PF_OutData* messageOut = nullptr;
};

namespace detail {
inline PF_Err mapHostError(PF_Err err, const ExceptionMapping& m) noexcept {
    if (err == PF_Err_NONE) {
        return m.hostErrorZero;
    }
    if (err == PF_Err_OUT_OF_MEMORY || !m.otherHostErrors) {
        return err;
    }
    return *m.otherHostErrors;
}
}  // namespace detail

// The host error for the exception being handled; call it only inside a
// catch block. The first matching case wins: a host error, no memory, a
// render abort (before the general case: RenderAborted is a
// std::exception), any other std::exception, anything else.
inline PF_Err currentExceptionToHostError(const ExceptionMapping& m = {}) noexcept {
    try {
        throw;
    } catch (const HostError& e) {
        return detail::mapHostError(e.error(), m);
    } catch (int err) {
        return detail::mapHostError(err, m);
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (const RenderAborted&) {
        return m.renderAborted;
    } catch (const std::exception& e) {
        if (m.messageOut != nullptr) {
            std::snprintf(m.messageOut->return_msg, sizeof m.messageOut->return_msg,
                          "Brenvallis: %.200s", e.what());
            m.messageOut->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
        }
        return m.standardException;
    } catch (...) {
        return m.unknown;
    }
}

}  // namespace brenvallis::ae
