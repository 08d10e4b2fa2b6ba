/*
 * Answers small questions about an Effect Controls event for the panel's tools: where it happened,
 * on which control, whether it continues a drag and which key it carries. The tests leave the
 * event as it is; only the redraw request at the end writes to it, by adding an out flag.
 */
#include "panel/panel_event.h"

#include "host/host_error.h"
#include "host/params.h"
#include "host/scoped_suite.h"
#include "platform/pointer_state.h"
#include "sdk/ae_suites.h"

namespace brenvallis {

PF_Point eventPoint(const PF_EventExtra& event) {
    // The event's union holds the data of one event type at a time, so whatever is not an
    // adjust-cursor is read as a click.
    return event.e_type == PF_Event_ADJUST_CURSOR ? event.u.adjust_cursor.screen_point
                                                  : event.u.do_click.screen_point;
}

bool pointInRect(const PF_Rect& rect, PF_Point point) {
    return rect.left <= point.h && point.h < rect.right && rect.top <= point.v &&
           point.v < rect.bottom;
}

bool isParam2ControlArea(const PF_EventExtra& event) {
    return event.effect_win.index == ae::kParamEraseRestore &&
           event.effect_win.area == PF_EA_CONTROL;
}

bool clickBelongsToDrag(const PF_EventExtra& event) {
    const PF_DoClickEventInfo& click = event.u.do_click;
    if (click.send_drag != 0) {
        return true;
    }
    for (A_intptr_t refcon : click.continue_refcon) {
        if (refcon != 0) {
            return true;
        }
    }
    return false;
}

bool isPlainLeftClick() {
    return platform::isLeftButtonOnlyDown() && !platform::isMiddleOrRightButtonDown();
}

std::int32_t controlKeyCode(A_long keyCode) {
    if ((static_cast<A_u_long>(keyCode) & PF_KEYCODE_FLAG_Printable) != 0) {
        return -1;
    }
    return static_cast<std::int32_t>(static_cast<A_u_long>(keyCode) & 0xFFFFu);
}

void invalidatePanelNow(const PF_InData* in, PF_EventExtra& event) {
    ae::ScopedSuite<PFAppSuite6> app(in, kPFAppSuite, kPFAppSuiteVersion6);
    // An error throws here, so the update flag is set only once the rectangle is invalidated.
    ae::throwIfHostError(app->PF_InvalidateRect(event.contextH, nullptr));
    event.evt_out_flags |= PF_EO_UPDATE_NOW;
}

}  // namespace brenvallis
