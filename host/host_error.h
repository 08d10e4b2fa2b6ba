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
#include <stdexcept>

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

// What the exception being handled is: every mapping (the entry point's,
// the callbacks', the GPU renderer's) tells the kinds apart once, here, and
// then answers for each kind by its own rules.
enum class ExceptionKind {
    HostError,          // a HostError, or a bare int
    OutOfMemory,        // std::bad_alloc
    RenderAborted,      // the render was asked to stop
    BadArgument,        // std::invalid_argument, std::length_error
    StandardException,  // any other std::exception
    Unknown,            // anything else
};

struct CaughtException {
    ExceptionKind kind = ExceptionKind::Unknown;
    PF_Err hostError = PF_Err_NONE;  // the number of a host error
    // The text of a standard exception (a bad argument included); it lives as
    // long as the exception is being handled.
    const char* message = nullptr;
};

// The kind of the exception being handled; call it only inside a catch
// block. The first matching case wins: a host error, no memory, a render
// abort (before the general case: RenderAborted is a std::exception), a bad
// argument, any other std::exception, anything else.
inline CaughtException currentException() noexcept {
    try {
        throw;
    } catch (const HostError& e) {
        return {ExceptionKind::HostError, e.error()};
    } catch (int err) {
        return {ExceptionKind::HostError, err};
    } catch (const std::bad_alloc&) {
        return {ExceptionKind::OutOfMemory};
    } catch (const RenderAborted&) {
        return {ExceptionKind::RenderAborted};
    } catch (const std::invalid_argument& e) {
        return {ExceptionKind::BadArgument, PF_Err_NONE, e.what()};
    } catch (const std::length_error& e) {
        return {ExceptionKind::BadArgument, PF_Err_NONE, e.what()};
    } catch (const std::exception& e) {
        return {ExceptionKind::StandardException, PF_Err_NONE, e.what()};
    } catch (...) {
        return {};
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
    // Any other std::exception, a bad argument included.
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

// The host error of a caught exception by the given rules.
inline PF_Err hostErrorOf(const CaughtException& caught, const ExceptionMapping& m = {}) noexcept {
    switch (caught.kind) {
        case ExceptionKind::HostError:
            return detail::mapHostError(caught.hostError, m);
        case ExceptionKind::OutOfMemory:
            return PF_Err_OUT_OF_MEMORY;
        case ExceptionKind::RenderAborted:
            return m.renderAborted;
        case ExceptionKind::BadArgument:
        case ExceptionKind::StandardException:
            if (m.messageOut != nullptr) {
                std::snprintf(m.messageOut->return_msg, sizeof m.messageOut->return_msg,
                              "Brenvallis: %.200s", caught.message);
                m.messageOut->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
            }
            return m.standardException;
        case ExceptionKind::Unknown:
            break;
    }
    return m.unknown;
}

// The host error for the exception being handled; call it only inside a
// catch block.
inline PF_Err currentExceptionToHostError(const ExceptionMapping& m = {}) noexcept {
    return hostErrorOf(currentException(), m);
}

}  // namespace brenvallis::ae
