// Turns whatever escapes a command handler into a host error number, the
// first matching case winning: a thrown int is that error; no memory is 4;
// a render abort is 517 (before the general case: RenderAborted is a
// std::exception); any other std::exception is 516 with its text in the
// return message and the display-error flag, when there is an output
// record; anything else is 512.
#pragma once

#include <cstdio>
#include <exception>
#include <new>

#include "core/render_abort.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_errors.h"
#include "sdk/ae_flags.h"

namespace brenvallis::ae {

template <class Handler>
PF_Err guardedCall(PF_OutData* out, Handler&& handler) noexcept {
    try {
        return handler();
    } catch (int err) {
        return err;
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (const RenderAborted&) {
        return PF_Interrupt_CANCEL;
    } catch (const std::exception& e) {
        if (out != nullptr) {
            std::snprintf(out->return_msg, sizeof out->return_msg, "Brenvallis: %.200s", e.what());
            out->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
        }
        return PF_Err_BAD_CALLBACK_PARAM;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

}  // namespace brenvallis::ae
