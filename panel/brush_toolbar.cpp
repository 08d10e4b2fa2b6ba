/*
 * Connects Effect Controls events to the brush toolbar's decision function. An event is reduced to
 * a plain input, answerToolbarEvent judges it against the stored state and the parameter values,
 * and carryOut applies the answer to the host's structures. The state lives on the heap, reached
 * through two slots of the host's context, and lasts until the context closes. Drawing takes a
 * separate way out, after the state has been stored.
 */
#include "panel/brush_toolbar.h"

#include "host/event_context.h"
#include "host/host_error.h"
#include "host/params.h"
#include "panel/panel_event.h"
#include "panel/stroke_identity.h"
#include "panel/toolbar_drawing.h"
#include "platform/pointer_state.h"
#include "sdk/ae_flags.h"

namespace brenvallis {

namespace {

// The state slot may be read as a pointer just when the tag slot holds this tag; other contents
// must not be dereferenced.
bool toolbarStateTagged(const PF_Context& context) {
    return context.plugin_state[kToolbarTagSlot] == kToolbarStateTag;
}

ToolbarState* findToolbarState(PF_Context& context) {
    return toolbarStateTagged(context)
               ? reinterpret_cast<ToolbarState*>(context.plugin_state[kToolbarStateSlot])
               : nullptr;
}

// Overwrites an existing state in place, otherwise allocates one whose ownership passes to the
// context slots until PF_Event_CLOSE_CONTEXT deletes it.
ToolbarState& storeToolbarState(PF_Context& context, const ToolbarState& state) {
    if (ToolbarState* stored = findToolbarState(context)) {
        *stored = state;
        return *stored;
    }
    auto* stored = new ToolbarState(state);
    context.plugin_state[kToolbarStateSlot] = reinterpret_cast<A_intptr_t>(stored);
    context.plugin_state[kToolbarTagSlot] = kToolbarStateTag;
    return *stored;
}

void clearToolbarSlots(PF_Context& context) {
    context.plugin_state[kToolbarStateSlot] = 0;
    context.plugin_state[kToolbarTagSlot] = 0;
}

// The context's life: state made and dropped. True when the event ends here
// (never taken).
bool handleToolbarLifecycle(PF_Context& context, const PF_EventExtra& event) {
    switch (event.e_type) {
        case PF_Event_NEW_CONTEXT:
            // Cleared without a delete: a new context holds no toolbar state yet, whatever its
            // slots contain.
            clearToolbarSlots(context);
            return true;
        case PF_Event_CLOSE_CONTEXT:
            // Deletes before clearing, since the slot holds the sole lasting pointer; without the
            // tag this deletes null, which does nothing.
            delete findToolbarState(context);
            clearToolbarSlots(context);
            return true;
        default:
            return false;
    }
}

ToolbarEventKind toolbarEventKind(PF_EventType type) {
    switch (type) {
        case PF_Event_DRAW:
            return ToolbarEventKind::Draw;
        case PF_Event_DO_CLICK:
            return ToolbarEventKind::Click;
        case PF_Event_DRAG:
            return ToolbarEventKind::Drag;
        case PF_Event_ADJUST_CURSOR:
            return ToolbarEventKind::Cursor;
        case PF_Event_KEYDOWN:
            return ToolbarEventKind::Key;
        case PF_Event_DEACTIVATE:
            return ToolbarEventKind::Deactivate;
        case PF_Event_MOUSE_EXITED:
            return ToolbarEventKind::PointerLeft;
        default:
            return ToolbarEventKind::Other;
    }
}

void writeParam(PF_ParamDef* params[], const ToolbarParamWrite& write) {
    // Sliders take the value as it is; other parameters take an int, so a fraction would be cut
    // off.
    if (toolbarSliderForParam(write.index) != nullptr) {
        setParamIfChanged(params, write.index, write.value);
    } else {
        setParamIfChanged(params, write.index, static_cast<int>(write.value));
    }
}

void answerDrag(PF_EventExtra& event, ToolbarDragAnswer drag) {
    PF_DoClickEventInfo& click = event.u.do_click;
    switch (drag) {
        case ToolbarDragAnswer::Continue:
            // The tag comes back in the refcon of the following drag event, where toolbarInputOf
            // reads it as continuesDrag.
            click.send_drag = 1;
            click.continue_refcon[0] = kToolbarDragTag;
            break;
        case ToolbarDragAnswer::End:
            click.send_drag = 0;
            click.continue_refcon[0] = 0;
            break;
        // event.u is a union, so for an event that is not a click or drag, a write here would
        // spoil another member's data.
        case ToolbarDragAnswer::Untouched:
            break;
    }
}

// The answer's write, drag, cursor, Info lines and flags, then the redraw.
void carryOut(const PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_EventExtra& event,
              const ToolbarAnswer& answer) {
    if (answer.write) {
        writeParam(params, *answer.write);
    }
    answerDrag(event, answer.drag);
    if (answer.cursor) {
        event.u.adjust_cursor.set_cursor = *answer.cursor;
    }
    if (answer.info && event.cbs.info_draw_text != nullptr) {
        event.cbs.info_draw_text(event.cbs.refcon, answer.info->title.c_str(),
                                 answer.info->hint.c_str());
    }
    if (answer.refreshUi && out != nullptr) {
        out->out_flags |= PF_OutFlag_REFRESH_UI;
    }
    if (answer.handled) {
        event.evt_out_flags |= PF_EO_HANDLED_EVENT;
    }
    // Comes last so that the panel repaints with the parameter already written.
    if (answer.redrawNow) {
        invalidatePanelNow(in, event);
    }
}

}  // namespace

// Needs a non-null params, which handleBrushToolbarEvent checks before calling.
BrushToolbarValues readBrushToolbarValues(PF_ParamDef* params[]) {
    BrushToolbarValues v;
    v.editing = params[ae::kParamEnablePainting]->u.bd.value != 0;
    v.eraseRestore = params[ae::kParamEraseRestore]->u.pd.value;
    v.size = params[ae::kParamBrushSize]->u.fs_d.value;
    v.hardness = params[ae::kParamHardness]->u.fs_d.value;
    v.opacity = params[ae::kParamOpacity]->u.fs_d.value;
    v.flow = params[ae::kParamFlow]->u.fs_d.value;
    v.pressure = params[ae::kParamBrushPressure]->u.bd.value != 0;
    v.pressureTarget = params[ae::kParamPressureTarget]->u.pd.value;
    v.duration = params[ae::kParamBrushDuration]->u.pd.value;
    return v;
}

ToolbarInput toolbarInputOf(const PF_EventExtra& event) {
    ToolbarInput input;
    input.kind = toolbarEventKind(event.e_type);
    input.onControlArea = isParam2ControlArea(event);
    input.area = event.effect_win.current_frame;
    // Reads just the union member that matches the event's kind; fields that do not apply keep
    // their defaults.
    switch (input.kind) {
        case ToolbarEventKind::Click:
        case ToolbarEventKind::Drag: {
            const PF_DoClickEventInfo& click = event.u.do_click;
            input.point = click.screen_point;
            input.continuesDrag = click.continue_refcon[0] == kToolbarDragTag;
            input.belongsToDrag = clickBelongsToDrag(event);
            input.lastTime = click.last_time != 0;
            input.modifiers = click.modifiers;
            break;
        }
        case ToolbarEventKind::Cursor:
            input.point = event.u.adjust_cursor.screen_point;
            break;
        case ToolbarEventKind::Key:
            input.controlKey = controlKeyCode(event.u.key_down.keycode);
            break;
        default:
            break;
    }
    // Live button state is sampled for clicks and cursor moves alone; a drag leaves both fields at
    // their defaults.
    if (input.kind == ToolbarEventKind::Click || input.kind == ToolbarEventKind::Cursor) {
        input.leftButtonOnly = platform::isLeftButtonOnlyDown();
        input.middleOrRightButton = platform::isMiddleOrRightButtonDown();
    }
    return input;
}

bool handleBrushToolbarEvent(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                             PF_EventExtra* event) {
    PF_Context* contextP = ae::eventContext(event);
    if (contextP == nullptr || contextP->w_type != PF_Window_EFFECT) {
        return false;
    }
    PF_EventExtra& e = *event;
    PF_Context& context = *contextP;
    // Runs before the slots are read for state, and the false return leaves the context event open
    // to other handlers.
    if (handleToolbarLifecycle(context, e)) {
        return false;
    }
    std::optional<BrushToolbarValues> values;
    if (params != nullptr) {
        values = readBrushToolbarValues(params);
    }
    // A context without stored state is judged with a default one, and nothing is allocated unless
    // the answer asks to keep it.
    const ToolbarState* stored = findToolbarState(context);
    const ToolbarAnswer answer = answerToolbarEvent(stored != nullptr ? *stored : ToolbarState{},
                                                    toolbarInputOf(e), values ? &*values : nullptr);
    // Thrown before the state is stored or the answer carried out, so a refused event changes
    // neither state nor parameters.
    if (answer.needsParams) {
        ae::throwHostError(PF_Err_BAD_CALLBACK_PARAM);
    }
    if (stored != nullptr || answer.keepState) {
        const ToolbarState& state = storeToolbarState(context, answer.state);
        // A draw uses the stored copy and skips carryOut, so the rest of its answer is not
        // applied.
        if (answer.draw) {
            drawBrushToolbar(in, params, &e, state);
            return answer.taken;
        }
    }
    carryOut(in, out, params, e, answer);
    return answer.taken;
}

}  // namespace brenvallis
