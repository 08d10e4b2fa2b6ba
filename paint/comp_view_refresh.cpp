/*
 * Asks the host to redraw the Composition view and puts notices in its Info panel. Cursor movement
 * goes through a time limit kept in the session, while other callers invalidate directly.
 */
#include "paint/comp_view_refresh.h"

#include "core/steady_clock.h"
#include "host/host_error.h"
#include "host/scoped_suite.h"
#include "paint/comp_paint_session.h"
#include "sdk/ae_suites.h"

namespace brenvallis {
namespace {

constexpr std::int64_t kCursorRefreshNs = 16'000'000;

}  // namespace

void invalidateCompView(const PF_InData* in, PF_EventExtra* event, bool updateNow) {
    if (event->e_type != PF_Event_DO_CLICK && event->e_type != PF_Event_DRAG &&
        event->e_type != PF_Event_ADJUST_CURSOR) {
        return;
    }
    const ae::ScopedSuite<PFAppSuite6> app(in, kPFAppSuite, kPFAppSuiteVersion6);
    if (app->PF_InvalidateRect == nullptr) {
        ae::throwHostError(PF_Err_INVALID_CALLBACK);
    }
    ae::throwIfHostError(app->PF_InvalidateRect(event->contextH, nullptr));
    if (updateNow) {
        event->evt_out_flags |= PF_EO_UPDATE_NOW;
    }
}

void scheduleCursorRefresh(const PF_InData* in, PF_EventExtra* event, CompPaintSession& session) {
    const std::int64_t now = steadyNowMicros() * 1000;
    // Zero means no refresh yet, so the first call passes. After one at 100 ms, a call at 110 ms
    // is dropped and one at 116 ms goes through.
    if (session.lastRefreshNs != 0 && now - session.lastRefreshNs < kCursorRefreshNs) {
        return;
    }
    // Stored before the call, so an invalidation that throws still counts towards the limit.
    session.lastRefreshNs = now;
    invalidateCompView(in, event, false);
}

void showInfoNotice(const PF_EventExtra* event, const char* title, const char* hint) {
    if (event->cbs.info_draw_text != nullptr) {
        event->cbs.info_draw_text(event->cbs.refcon, title, hint);
    }
}

}  // namespace brenvallis
