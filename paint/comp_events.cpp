// The event command, routed by window type and then by event type.
#include <cstdint>

#include "host/effect_handlers.h"
#include "host/event_context.h"
#include "host/params.h"
#include "paint/brush_cursor.h"
#include "paint/brush_size_drag.h"
#include "paint/comp_paint_session.h"
#include "paint/comp_view_refresh.h"
#include "paint/mask_overlay.h"
#include "paint/pressure_notice.h"
#include "paint/shortcut_keys.h"
#include "paint/stroke_painting.h"
#include "paint/stroke_sample_merging.h"
#include "paint/view_mapping.h"
#include "panel/stroke_stack_panel.h"
#include "platform/pointer_state.h"

namespace brenvallis {
namespace {

// With this bit set the low 16 bits of a key code are a character; without it they are a control
// code such as Escape.
constexpr A_u_long kCharacterFlag = 0x80000000u;
constexpr PF_CursorType kBrushCursor = 8;

// For these two types the event's union holds do_click, so its fields may be touched only when
// this is true.
bool clickOrDrag(PF_EventType type) {
    return type == PF_Event_DO_CLICK || type == PF_Event_DRAG;
}

// What painting and a size drag leave behind when they stop; true when one
// of them, or a preview session, was going on.
bool endPaintingState(CompPaintSession& s) {
    // Read before endStroke, which clears the painting flag and ends the preview.
    const bool wasActive = s.painting || s.sizeDrag || s.preview.session != nullptr;
    s.cursorVisible = false;
    s.endStroke();
    s.dirty = false;
    s.sizeDrag = false;
    return wasActive;
}

// Editing is off: nothing is painted, drawn, set or taken.
void resetWhileEditingOff(PF_OutData* out, PF_EventExtra* event, CompPaintSession& s) {
    const bool wasActive = endPaintingState(s);
    s.reader.close();
    s.pollBuffer.reset();
    s.pendingTail.reset();
    if (clickOrDrag(event->e_type)) {
        event->u.do_click.send_drag = 0;
        event->u.do_click.continue_refcon[0] = 0;
        // A click that interrupts nothing stays unhandled, so the host can use it for its own
        // tools.
        if (wasActive) {
            event->evt_out_flags |= PF_EO_HANDLED_EVENT;
        }
    }
    if (wasActive && out != nullptr) {
        out->out_flags |= PF_OutFlag_REFRESH_UI;
    }
}

void deactivateOrExit(PF_EventExtra* event) {
    // Leaving a view must not create a session, so a context without one is left alone.
    CompPaintSession* s = getCompPaintSession(event, false);
    if (s == nullptr) {
        return;
    }
    s->cursorVisible = false;
    // A stroke may run past the edge of the view: the cursor is hidden, but the tablet reader
    // stays open and the stroke goes on.
    if (event->e_type == PF_Event_MOUSE_EXITED && s->painting) {
        return;
    }
    s->reader.close();
    // Leaving with the mouse only closes the reader; losing activation also ends the stroke or
    // size drag and discards the kept samples.
    if (event->e_type == PF_Event_DEACTIVATE) {
        endPaintingState(*s);
        s->pendingTail.reset();
    }
}

// Kept samples before the pen's first contact start no stroke and end no
// size drag; a tail of nothing else (the hover after a lift) must not stop
// the idle polls, or the driver's queue fills with stale packets.
void dropSamplesBeforeContact(TabletSampleBuffer& tail) {
    std::uint64_t first = 0;
    // For hover, hover, contact, contact this stops at 2 and the last two are kept; with hover
    // samples alone it reaches the count and the tail ends up empty.
    while (first < tail.count && !inContact(tail.samples[first])) {
        ++first;
    }
    if (first != 0) {
        keepSamples(tail, first, tail);
    }
}

// While idle, the tablet is polled at every cursor event; samples of a pen
// already touching wait for the click that the stroke will begin with.
void pollWhileIdle(PF_EventExtra* event, CompPaintSession& s) {
    s.lastPressure = s.reader.poll(s.pollBuffer);
    for (std::uint64_t i = 0; i < s.pollBuffer.count; ++i) {
        if (inContact(s.pollBuffer.samples[i])) {
            // Keeps everything from the first touching sample on, so the start of a stroke made
            // before its click arrives is not lost.
            keepSamples(s.pollBuffer, i, s.pendingTail);
            break;
        }
    }
    showPressureStatus(event->cbs, s.pressureNotice, s.lastPressure);
}

void click(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_EventExtra* event,
           CompPaintSession& s) {
    PF_DoClickEventInfo& d = event->u.do_click;
    const A_intptr_t tag = d.continue_refcon[0];
    // A click that carries a tag or still asks for drags continues a gesture already begun, so the
    // button and modifier tests below are skipped. Without the size tag it goes to painting.
    if (d.send_drag != 0 || tag == kSizeDragTag || tag == kPaintDragTag) {
        if (tag == kSizeDragTag) {
            handleBrushSizeDrag(in, out, params, event, s, true);
        } else {
            handlePaintClickDrag(in, out, params, event, s, true);
        }
        return;
    }
    // A new gesture needs the left button alone; any other combination starts nothing and hides
    // the cursor.
    if (!platform::isLeftButtonOnlyDown()) {
        d.send_drag = 0;
        s.cursorVisible = false;
        return;
    }
    if ((d.modifiers & PF_Mod_CMD_CTRL_KEY) != 0) {
        handleBrushSizeDrag(in, out, params, event, s, false);
    } else {
        handlePaintClickDrag(in, out, params, event, s, false);
    }
}

void adjustCursor(PF_InData* in, PF_EventExtra* event, CompPaintSession& s) {
    if (platform::isMiddleOrRightButtonDown()) {
        s.cursorVisible = false;
        return;
    }
    PF_AdjustCursorEventInfo& c = event->u.adjust_cursor;
    if (!s.painting && !s.sizeDrag) {
        // Hover samples go first, because the poll below runs only on an empty tail. Samples of a
        // touching pen stay there untouched until the click takes them.
        dropSamplesBeforeContact(s.pendingTail);
        if (s.pendingTail.count == 0) {
            pollWhileIdle(event, s);
        }
    }
    // During a size drag the cursor point is held at the drag's start by handleBrushSizeDrag and
    // must not follow the pointer.
    if (!s.sizeDrag) {
        s.cursorVisible =
            viewToLayer(in, event, c.screen_point.h, c.screen_point.v, s.cursorPoint, true);
    }
    if (s.painting) {
        // In straight-line mode the cursor sits on the stroke's last stored point, which can
        // differ from the pointer's position.
        if (s.straight.active && !s.working.empty() && !s.activeStroke().points.empty()) {
            s.cursorPoint = s.activeStroke().points.back();
        }
        // Full pressure when pressure is off or no tablet has been seen, the current reading once
        // there is one, and zero for a tablet that has not yet reported pressure.
        s.cursorPoint.pressure = !s.pressureEnabled ? 1.0f
                                 : s.pressureSeen   ? s.currentPressure
                                 : s.tabletSeen     ? 0.0f
                                                    : 1.0f;
    }
    if (s.cursorVisible) {
        c.set_cursor = kBrushCursor;
        event->evt_out_flags |= PF_EO_HANDLED_EVENT;
    }
    // Runs even when the cursor has just become hidden, so that the one drawn earlier is cleared
    // from the view.
    scheduleCursorRefresh(in, event, s);
}

void keyDown(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_EventExtra* event,
             CompPaintSession& s) {
    const PF_KeyDownEvent& k = event->u.key_down;
    const auto code = static_cast<A_u_long>(k.keycode);
    const bool isCharacter = (code & kCharacterFlag) != 0;
    // Escape is taken only during a size drag; at other times it falls through and is left to the
    // host.
    if (s.sizeDrag && !isCharacter && (code & 0xFFFFu) == PF_ControlCode_Escape) {
        cancelBrushSizeDrag(in, params, event, s);
        event->evt_out_flags |= PF_EO_HANDLED_EVENT;
        if (out != nullptr) {
            out->out_flags |= PF_OutFlag_REFRESH_UI;
        }
        return;
    }
    if ((k.modifiers & PF_Mod_OPT_ALT_KEY) != 0 || !isCharacter) {
        return;
    }
    const A_u_long ch = code & 0xFFFFu;
    // The brackets are taken with or without Ctrl, but Ctrl+O is left to the host. Only a capital
    // O matches.
    const bool taken =
        ch == '[' || ch == ']' || (ch == 'O' && (k.modifiers & PF_Mod_CMD_CTRL_KEY) == 0);
    if (!taken) {
        return;
    }
    if (handleShortcutKey(in, params, event, static_cast<std::uint16_t>(ch)) && out != nullptr) {
        out->out_flags |= PF_OutFlag_REFRESH_UI;
    }
    // The key counts as handled even when the shortcut reports no change, so the host does not act
    // on it as well.
    event->evt_out_flags |= PF_EO_HANDLED_EVENT;
}

PF_Err compositionEvent(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                        PF_EventExtra* event) {
    // With create set this returns a session or throws, so the pointer is used below without a
    // null test.
    CompPaintSession* s = getCompPaintSession(event, true);
    if (params == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Tested at every event that gets here, so switching painting off in mid-stroke ends the
    // stroke at the next one.
    if (params[ae::kParamEnablePainting]->u.bd.value == 0) {
        resetWhileEditingOff(out, event, *s);
        return PF_Err_NONE;
    }
    switch (event->e_type) {
        case PF_Event_DO_CLICK:
            click(in, out, params, event, *s);
            break;
        case PF_Event_DRAG:
            if (event->u.do_click.continue_refcon[0] == kSizeDragTag) {
                handleBrushSizeDrag(in, out, params, event, *s, true);
            } else {
                handlePaintClickDrag(in, out, params, event, *s, true);
            }
            break;
        case PF_Event_DRAW:
            // The overlay is drawn first so that the brush cursor lies on top of it.
            drawMaskOverlay(in, params, event, *s);
            drawBrushCursor(in, params, event, *s);
            break;
        case PF_Event_ADJUST_CURSOR:
            adjustCursor(in, event, *s);
            break;
        // Only key presses reach this, since handleEvent passes on five event types and the other
        // four have their own cases.
        default:
            keyDown(in, out, params, event, *s);
            break;
    }
    return PF_Err_NONE;
}

}  // namespace
}  // namespace brenvallis

namespace brenvallis::ae {

PF_Err handleEvent(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_EventExtra* extra) {
    PF_Context* context = eventContext(extra);
    if (context == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (context->w_type == PF_Window_EFFECT) {
        return brenvallis::StrokeStackPanel::handleEvent(in, out, params, extra);
    }
    if (context->w_type != PF_Window_COMP) {
        return PF_Err_NONE;
    }
    switch (extra->e_type) {
        case PF_Event_NEW_CONTEXT:
            // Both slots are cleared before the session is asked for, so leftover values cannot be
            // taken for an existing session.
            context->plugin_state[0] = 0;
            context->plugin_state[1] = 0;
            getCompPaintSession(extra, true);
            return PF_Err_NONE;
        case PF_Event_CLOSE_CONTEXT:
            destroyCompPaintSession(extra);
            return PF_Err_NONE;
        case PF_Event_DEACTIVATE:
        case PF_Event_MOUSE_EXITED:
            // Handled apart from compositionEvent, so this cleanup needs no parameters and happens
            // whether or not painting is enabled.
            deactivateOrExit(extra);
            return PF_Err_NONE;
        case PF_Event_DO_CLICK:
        case PF_Event_DRAG:
        case PF_Event_DRAW:
        case PF_Event_ADJUST_CURSOR:
        case PF_Event_KEYDOWN:
            return compositionEvent(in, out, params, extra);
        default:
            return PF_Err_NONE;
    }
}

}  // namespace brenvallis::ae
