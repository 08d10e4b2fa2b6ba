/*
 * Reports a pressure verdict as two text lines in the Info panel and holds back repeats. The
 * caller's notice record keeps what was last shown and when, and is updated just before the
 * callback runs so that the next call can compare against it. Without a callback the record stays
 * untouched.
 */
#include "paint/pressure_notice.h"

#include <cstdio>

#include "core/steady_clock.h"

namespace brenvallis {

void showPressureStatus(const PF_EventCallbacks& callbacks, PressureNotice& notice,
                        const PressureResult& result) {
    // The program's steady clock, which tests can drive.
    showPressureStatusAt(callbacks, notice, result, steadyNowMicros() * 1000);
}

void showPressureStatusAt(const PF_EventCallbacks& callbacks, PressureNotice& notice,
                          const PressureResult& result, std::int64_t nowNs) {
    if (callbacks.info_draw_text == nullptr) {
        return;
    }
    // Pressure and raw values are left out of the comparison, so a steady press refreshes its
    // numbers at the repeat interval, while a change of status, active or eligible shows at once.
    const bool same = notice.status == result.status && notice.active == result.active &&
                      notice.eligible == result.eligible;
    // After a notice at 5.00 s an equal one at 5.06 s is dropped, and one at 5.10 s is shown.
    if (same && notice.timeNs != 0 && nowNs - notice.timeNs < kPressureNoticeRepeatNs) {
        return;
    }
    notice.timeNs = nowNs;
    notice.status = result.status;
    notice.active = result.active;
    notice.eligible = result.eligible;

    char title[128];
    char hint[128];
    if (result.active) {
        std::snprintf(title, sizeof title, "Brenvallis pressure: %.1f%%",
                      static_cast<double>(result.pressure) * 100.0);
        std::snprintf(hint, sizeof hint, "Raw %lld; range %lld..%lld; age %u ms",
                      static_cast<long long>(result.raw), static_cast<long long>(result.min),
                      static_cast<long long>(result.max), static_cast<unsigned>(result.ageMs));
    } else {
        std::snprintf(title, sizeof title, "Brenvallis: %s", pressureStatusName(result.status));
        std::snprintf(hint, sizeof hint, "%s",
                      result.eligible
                          ? "Pen detected; waiting for pressure. No full-pressure fallback dab."
                          : "No pen pressure available; mouse uses the selected brush settings.");
    }
    callbacks.info_draw_text(callbacks.refcon, title, hint);
}

}  // namespace brenvallis
