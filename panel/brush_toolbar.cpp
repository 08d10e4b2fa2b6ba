#include "panel/brush_toolbar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/event_context.h"
#include "host/host_error.h"
#include "host/params.h"
#include "host/scoped_suite.h"
#include "panel/panel_event.h"
#include "panel/stroke_identity.h"
#include "panel/toolbar_drawing.h"
#include "platform/pointer_state.h"
#include "sdk/ae_flags.h"
#include "sdk/ae_suites.h"

namespace brenvallis {

const std::array<ToolbarSliderSpec, 4> kToolbarSliders{{
    {ToolbarControlId::Size, ae::kParamBrushSize, 156.0f, "Size"},
    {ToolbarControlId::Hardness, ae::kParamHardness, 220.0f, "Hardness"},
    {ToolbarControlId::Opacity, ae::kParamOpacity, 284.0f, "Opacity"},
    {ToolbarControlId::Flow, ae::kParamFlow, 348.0f, "Flow"},
}};

const std::array<const char*, 4> kPressureTargetNames{{"Size", "Hardness", "Opacity", "Flow"}};

namespace {

constexpr int kDropdownRows = 4;

bool isSlider(ToolbarControlId id) {
    return toolbarSliderFor(id) != nullptr;
}

bool toolbarStateTagged(const PF_Context& context) {
    return context.plugin_state[kToolbarTagSlot] == kToolbarStateTag;
}

ToolbarState* findToolbarState(PF_Context& context) {
    return toolbarStateTagged(context)
               ? reinterpret_cast<ToolbarState*>(context.plugin_state[kToolbarStateSlot])
               : nullptr;
}

ToolbarState& getOrCreateToolbarState(PF_Context& context) {
    if (ToolbarState* state = findToolbarState(context)) {
        return *state;
    }
    auto* state = new ToolbarState();
    context.plugin_state[kToolbarStateSlot] = reinterpret_cast<A_intptr_t>(state);
    context.plugin_state[kToolbarTagSlot] = kToolbarStateTag;
    return *state;
}

void clearToolbarSlots(PF_Context& context) {
    context.plugin_state[kToolbarStateSlot] = 0;
    context.plugin_state[kToolbarTagSlot] = 0;
}

void requireParams(PF_ParamDef* params[]) {
    if (params == nullptr) {
        ae::throwHostError(PF_Err_BAD_CALLBACK_PARAM);
    }
}

void endDrag(PF_EventExtra& event) {
    event.u.do_click.send_drag = 0;
    event.u.do_click.continue_refcon[0] = 0;
}

void setPressureTarget(PF_ParamDef* params[], std::int32_t row) {
    setParamIfChanged(params, ae::kParamPressureTarget, static_cast<int>(row + 1));
}

// The open pressure-target list sees keys, the pointer and clicks first.
// Empty: the event goes on to the toolbar's other steps.
std::optional<bool> handleOpenDropdown(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                                       PF_EventExtra& event, ToolbarState& state) {
    if (params != nullptr) {
        const BrushToolbarValues values = readBrushToolbarValues(params);
        if (!values.editing || !values.pressure) {
            state.dropdownOpen = false;
            return std::nullopt;
        }
    }
    switch (event.e_type) {
        case PF_Event_KEYDOWN: {
            if (params == nullptr) {
                return false;
            }
            switch (controlKeyCode(event.u.key_down.keycode)) {
                case PF_ControlCode_Up:
                    state.highlightedRow = std::max(state.highlightedRow - 1, 0);
                    break;
                case PF_ControlCode_Down:
                    state.highlightedRow = std::min(state.highlightedRow + 1, kDropdownRows - 1);
                    break;
                case PF_ControlCode_Return:
                case PF_ControlCode_Enter:
                    setPressureTarget(params, state.highlightedRow);
                    state.dropdownOpen = false;
                    break;
                case PF_ControlCode_Escape:
                    state.dropdownOpen = false;
                    break;
                default:
                    return false;
            }
            requestToolbarRedraw(in, out, event, false);
            return true;
        }
        case PF_Event_ADJUST_CURSOR: {
            if (params == nullptr || platform::isMiddleOrRightButtonDown()) {
                return false;
            }
            const auto row = dropdownRowAt(event, eventPoint(event));
            event.u.adjust_cursor.set_cursor = row ? kCursorClickable : kCursorDefault;
            if (row && *row != state.highlightedRow) {
                state.highlightedRow = *row;
                requestToolbarRedraw(in, out, event, false);
            }
            event.evt_out_flags |= PF_EO_HANDLED_EVENT;
            return true;
        }
        case PF_Event_DO_CLICK: {
            if (params == nullptr || clickBelongsToDrag(event) || !isPlainLeftClick()) {
                return false;
            }
            const auto row = dropdownRowAt(event, eventPoint(event));
            if (row) {
                setPressureTarget(params, *row);
            }
            state.dropdownOpen = false;
            requestToolbarRedraw(in, out, event, row.has_value());
            return true;
        }
        default:
            return std::nullopt;
    }
}

// Escape during a slider drag puts back the value the drag started from.
bool handleToolbarKey(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_EventExtra& event,
                      ToolbarState* state) {
    if (state == nullptr || state->draggedParam < 0 ||
        controlKeyCode(event.u.key_down.keycode) != PF_ControlCode_Escape) {
        return false;
    }
    requireParams(params);
    setParamIfChanged(params, state->draggedParam, state->dragStartValue);
    state->draggedParam = -1;
    requestToolbarRedraw(in, out, event, true);
    return true;
}

// A fresh click elsewhere ends the drag record and the hover.
void forgetPointer(const PF_EventExtra& event, ToolbarState* state) {
    if (state != nullptr && event.e_type == PF_Event_DO_CLICK && !clickBelongsToDrag(event)) {
        state->draggedParam = -1;
        state->hoverId = 0;
    }
}

bool isControlEnabled(ToolbarControlId id, const BrushToolbarValues& values) {
    return id != ToolbarControlId::None && (values.editing || id == ToolbarControlId::Mode) &&
           (id != ToolbarControlId::PressureTarget || values.pressure);
}

bool handleToolbarCursor(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                         PF_EventExtra& event, ToolbarState& state, ToolbarControlId id) {
    const BrushToolbarValues values = readBrushToolbarValues(params);
    const bool enabled = isControlEnabled(id, values);
    PF_CursorType cursor = kCursorDefault;
    if (enabled) {
        cursor = isSlider(id) ? kCursorHorizontalDrag : kCursorClickable;
    }
    event.u.adjust_cursor.set_cursor = cursor;
    showToolbarInfo(event, params, id, values.editing);
    const std::int32_t hover = enabled ? static_cast<std::int32_t>(id) : 0;
    if (hover != state.hoverId) {
        state.hoverId = hover;
        requestToolbarRedraw(in, out, event, false);
    }
    event.evt_out_flags |= PF_EO_HANDLED_EVENT;
    return true;
}

// A control's action on a click it takes.
void actOnToolbarClick(PF_ParamDef* params[], PF_EventExtra& event, ToolbarState& state,
                       ToolbarControlId id) {
    PF_DoClickEventInfo& click = event.u.do_click;
    switch (id) {
        case ToolbarControlId::Mode:
            setParamIfChanged(params, ae::kParamEnablePainting,
                              params[ae::kParamEnablePainting]->u.bd.value != 0 ? 0 : 1);
            state.draggedParam = -1;
            break;
        case ToolbarControlId::Erase:
        case ToolbarControlId::Restore:
            setParamIfChanged(params, ae::kParamEraseRestore,
                              id == ToolbarControlId::Erase ? ae::kPopupErase : ae::kPopupRestore);
            break;
        case ToolbarControlId::PressureToggle:
            setParamIfChanged(params, ae::kParamBrushPressure,
                              params[ae::kParamBrushPressure]->u.bd.value != 0 ? 0 : 1);
            break;
        case ToolbarControlId::Single:
        case ToolbarControlId::Constant:
            setParamIfChanged(
                params, ae::kParamBrushDuration,
                id == ToolbarControlId::Single ? ae::kPopupSingle : ae::kPopupConstant);
            break;
        default:
            if (const ToolbarSliderSpec* slider = toolbarSliderFor(id);
                slider != nullptr && click.last_time == 0) {
                state.draggedParam = slider->paramIndex;
                state.dragStartValue = params[slider->paramIndex]->u.fs_d.value;
                state.lastX = click.screen_point.h;
                click.send_drag = 1;
                click.continue_refcon[0] = kToolbarDragTag;
            }
            break;
    }
}

bool handleToolbarClick(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_EventExtra& event,
                        ToolbarState& state, ToolbarControlId id) {
    const BrushToolbarValues values = readBrushToolbarValues(params);
    const bool enabledButPressure =
        id != ToolbarControlId::None && (values.editing || id == ToolbarControlId::Mode);
    if (!isPlainLeftClick() || !enabledButPressure) {
        return true;
    }
    if (id == ToolbarControlId::PressureTarget && !values.pressure) {
        event.evt_out_flags |= PF_EO_HANDLED_EVENT;
        return true;
    }
    endDrag(event);
    if (id == ToolbarControlId::PressureTarget) {
        state.dropdownOpen = true;
        state.highlightedRow = pressureTargetIndex(values.pressureTarget);
        requestToolbarRedraw(in, out, event, false);
        return true;
    }
    actOnToolbarClick(params, event, state, id);
    showToolbarInfo(event, params, id, params[ae::kParamEnablePainting]->u.bd.value != 0);
    requestToolbarRedraw(in, out, event, true);
    return true;
}

// The context's life: state made, dropped and reset. True when the event
// ends here (never taken).
bool handleToolbarLifecycle(PF_Context& context, const PF_EventExtra& event) {
    ToolbarState* state = findToolbarState(context);
    switch (event.e_type) {
        case PF_Event_NEW_CONTEXT:
            clearToolbarSlots(context);
            return true;
        case PF_Event_CLOSE_CONTEXT:
            delete state;
            clearToolbarSlots(context);
            return true;
        case PF_Event_DEACTIVATE:
            if (state != nullptr) {
                state->dropdownOpen = false;
                state->draggedParam = -1;
                state->hoverId = 0;
            }
            return true;
        case PF_Event_MOUSE_EXITED:
            if (state != nullptr) {
                state->hoverId = 0;
            }
            return true;
        default:
            return false;
    }
}

// Whether a pointer event lies below the toolbar, which then lets it go
// after forgetting its own hover.
bool leaveEventBelowToolbar(PF_InData* in, PF_OutData* out, PF_EventExtra& event,
                            ToolbarState* state) {
    if (event.e_type == PF_Event_DRAW ||
        std::int64_t{eventPoint(event).v} - event.effect_win.current_frame.top <
            kToolbarBandHeight) {
        return false;
    }
    forgetPointer(event, state);
    if (state != nullptr && event.e_type == PF_Event_ADJUST_CURSOR && state->hoverId != 0) {
        state->hoverId = 0;
        requestToolbarRedraw(in, out, event, false);
    }
    return true;
}

}  // namespace

const ToolbarSliderSpec* toolbarSliderFor(ToolbarControlId id) {
    for (const ToolbarSliderSpec& s : kToolbarSliders) {
        if (s.id == id) {
            return &s;
        }
    }
    return nullptr;
}

const ToolbarSliderSpec* toolbarSliderForParam(PF_ParamIndex paramIndex) {
    for (const ToolbarSliderSpec& s : kToolbarSliders) {
        if (s.paramIndex == paramIndex) {
            return &s;
        }
    }
    return nullptr;
}

std::int32_t pressureTargetIndex(PF_ParamValue value) {
    if (value >= 5) {
        return 3;
    }
    if (value <= 0) {
        return 0;
    }
    return value - 1;
}

ToolbarControlId hitTestToolbarPoint(float x, float y) {
    if (x >= 8.0f && x < 52.0f && y >= 20.0f && y < 64.0f) {
        return ToolbarControlId::Mode;
    }
    for (int i = 0; i < 2; ++i) {
        const float left = 60.0f + 46.0f * static_cast<float>(i);
        if (x >= left && x < left + 44.0f && y >= 20.0f && y < 72.0f) {
            return i == 0 ? ToolbarControlId::Erase : ToolbarControlId::Restore;
        }
    }
    for (const ToolbarSliderSpec& s : kToolbarSliders) {
        if (x >= s.x && x < s.x + kToolbarSliderWidth && y >= 20.0f && y < 112.0f) {
            return s.id;
        }
    }
    // The toggle's box is 57.6 wide from 419.2; its right edge is the
    // single-precision sum, 476.80002.
    constexpr float kToggleLeft = 419.2f;
    constexpr float kToggleTop = 23.2f;
    constexpr float kToggleSize = 57.6f;
    if (x >= kToggleLeft && x < kToggleLeft + kToggleSize && y >= kToggleTop &&
        y < kToggleTop + kToggleSize) {
        return ToolbarControlId::PressureToggle;
    }
    if (x >= 416.0f && x < 480.0f && y >= 92.0f && y < 114.0f) {
        return ToolbarControlId::PressureTarget;
    }
    for (int j = 0; j < 2; ++j) {
        const float cx = 82.0f + 46.0f * static_cast<float>(j);
        const float dx = x - cx;
        const float dy = y - 86.0f;
        const bool inLabel = x >= cx - 22.0f && x < cx + 22.0f && y >= 102.0f && y < 116.0f;
        if (dx * dx + dy * dy <= 196.0f || inLabel) {
            return j == 0 ? ToolbarControlId::Single : ToolbarControlId::Constant;
        }
    }
    return ToolbarControlId::None;
}

ToolbarControlId hitTestToolbar(const PF_Rect& area, PF_Point point) {
    if (!pointInRect(area, point)) {
        return ToolbarControlId::None;
    }
    const std::int64_t x = std::int64_t{point.h} - area.left;
    const std::int64_t y = std::int64_t{point.v} - area.top + kToolbarYOffset;
    return hitTestToolbarPoint(static_cast<float>(x), static_cast<float>(y));
}

std::optional<std::int32_t> dropdownRowAt(const PF_EventExtra& event, PF_Point point) {
    const PF_Rect& area = event.effect_win.current_frame;
    if (!isParam2ControlArea(event) || !pointInRect(area, point)) {
        return std::nullopt;
    }
    const std::int64_t ax = std::int64_t{point.h} - area.left;
    const std::int64_t ay = std::int64_t{point.v} - area.top;
    if (ax < 416 || ax >= 480 || ay < 104 || ay >= 192) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>((ay - 104) / 22);
}

double BrushToolbarValues::sliderValue(PF_ParamIndex paramIndex) const {
    switch (paramIndex) {
        case ae::kParamBrushSize:
            return size;
        case ae::kParamHardness:
            return hardness;
        case ae::kParamOpacity:
            return opacity;
        default:
            return flow;
    }
}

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

double toolbarSliderStep(PF_ParamIndex paramIndex, double current, double dx,
                         PF_Modifiers modifiers) {
    double m = 1.0;
    if ((modifiers & PF_Mod_CMD_CTRL_KEY) != 0) {
        m = 0.1;
    } else if ((modifiers & PF_Mod_SHIFT_KEY) != 0) {
        m = 10.0;
    }
    const bool size = paramIndex == ae::kParamBrushSize;
    const double k = size ? 1.0 : 0.5;
    const double low = size ? 1.0 : 0.0;
    // A value that is no number counts as the lowest one, as the toolbar
    // shows it and the brush paints with it, so the drag moves from there.
    const double v = (std::isnan(current) ? low : current) + k * m * dx;
    return std::clamp(v, low, size ? 8192.0 : 100.0);
}

std::optional<ToolbarInfoLines> toolbarInfoLines(ToolbarControlId id, bool editing,
                                                 const BrushToolbarValues& values) {
    using Id = ToolbarControlId;
    if (id == Id::None) {
        return std::nullopt;
    }
    if (id == Id::Mode) {
        if (editing) {
            return ToolbarInfoLines{"Brenvallis: Editing",
                                    "Click for Playback; the existing mask stays applied"};
        }
        return ToolbarInfoLines{"Brenvallis: Playback",
                                "Click for Editing to enable painting and the brush toolbar"};
    }
    if (!editing) {
        return ToolbarInfoLines{"Brenvallis: Playback",
                                "Click the play icon to enable Editing and the stroke stack"};
    }
    switch (id) {
        case Id::PressureToggle:
            return ToolbarInfoLines{
                values.pressure ? "Brenvallis pressure: on" : "Brenvallis pressure: off",
                "Enable pen pressure; choose Size, Hardness, Opacity or Flow below"};
        case Id::PressureTarget:
            return ToolbarInfoLines{
                "Brenvallis pressure target",
                values.pressure ? "Choose which setting pressure scales up to its configured "
                                  "value; applies to new strokes"
                                : "Enable tablet pressure to choose its target"};
        case Id::Erase:
            return ToolbarInfoLines{"Brenvallis: Erase", "Paint toward black"};
        case Id::Restore:
            return ToolbarInfoLines{"Brenvallis: Restore", "Paint toward white"};
        case Id::Single:
            return ToolbarInfoLines{"Brenvallis: Single frame",
                                    "New strokes affect only the current frame"};
        case Id::Constant:
            return ToolbarInfoLines{"Brenvallis: Constant duration",
                                    "New strokes affect every frame"};
        default:
            break;
    }
    const ToolbarSliderSpec* slider = toolbarSliderFor(id);
    if (slider == nullptr) {
        return std::nullopt;
    }
    char title[100];
    std::snprintf(title, sizeof title, "Brenvallis %s: %.1f%s", slider->label,
                  values.sliderValue(slider->paramIndex), id == Id::Size ? " px" : "%");
    return ToolbarInfoLines{
        title, id == Id::Flow
                   ? "Amount per brush dab; drag left/right; Ctrl fine; Shift coarse; Esc "
                     "restores value"
                   : "Drag left/right; Ctrl for fine steps; Shift for coarse steps; Esc restores "
                     "value"};
}

void showToolbarInfo(const PF_EventExtra& event, PF_ParamDef* params[], ToolbarControlId id,
                     bool editing) {
    if (event.cbs.info_draw_text == nullptr) {
        return;
    }
    if (const auto lines = toolbarInfoLines(id, editing, readBrushToolbarValues(params))) {
        event.cbs.info_draw_text(event.cbs.refcon, lines->title.c_str(), lines->hint.c_str());
    }
}

void requestToolbarRedraw(const PF_InData* in, PF_OutData* out, PF_EventExtra& event,
                          bool refresh) {
    if ((refresh || event.e_type == PF_Event_KEYDOWN) && out != nullptr) {
        out->out_flags |= PF_OutFlag_REFRESH_UI;
    }
    event.evt_out_flags |= PF_EO_HANDLED_EVENT;
    if (event.e_type == PF_Event_DO_CLICK || event.e_type == PF_Event_DRAG ||
        event.e_type == PF_Event_ADJUST_CURSOR) {
        invalidatePanelNow(in, event);
    }
}

void dragToolbarSlider(const PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                       PF_EventExtra& event, ToolbarState& state) {
    PF_DoClickEventInfo& drag = event.u.do_click;
    if (state.draggedParam < 0 || params[ae::kParamEnablePainting]->u.bd.value == 0) {
        state.draggedParam = -1;
        endDrag(event);
        event.evt_out_flags |= PF_EO_HANDLED_EVENT;
        return;
    }
    const double dx = static_cast<double>(drag.screen_point.h) - static_cast<double>(state.lastX);
    state.lastX = drag.screen_point.h;
    const PF_ParamIndex index = state.draggedParam;
    const double current = params[index]->u.fs_d.value;
    const double v = toolbarSliderStep(index, current, dx, drag.modifiers);
    const bool last = drag.last_time != 0;
    const bool changed = v != current;
    if (changed) {
        setParamIfChanged(params, index, v);
    }
    const ToolbarSliderSpec* slider = toolbarSliderForParam(index);
    if ((changed || last) && slider != nullptr) {
        showToolbarInfo(event, params, slider->id, true);
    }
    drag.send_drag = last ? 0 : 1;
    drag.continue_refcon[0] = last ? 0 : kToolbarDragTag;
    if (last) {
        state.draggedParam = -1;
    }
    if (changed || last) {
        requestToolbarRedraw(in, out, event, false);
    } else {
        event.evt_out_flags |= PF_EO_HANDLED_EVENT;
    }
}

bool handleBrushToolbarEvent(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                             PF_EventExtra* event) {
    PF_Context* contextP = ae::eventContext(event);
    if (contextP == nullptr || contextP->w_type != PF_Window_EFFECT) {
        return false;
    }
    PF_EventExtra& e = *event;
    PF_Context& context = *contextP;
    if (handleToolbarLifecycle(context, e)) {
        return false;
    }
    ToolbarState* state = findToolbarState(context);
    if (state != nullptr && state->dropdownOpen) {
        if (const auto taken = handleOpenDropdown(in, out, params, e, *state)) {
            return *taken;
        }
    }
    if (e.e_type == PF_Event_KEYDOWN) {
        return handleToolbarKey(in, out, params, e, state);
    }
    if ((e.e_type == PF_Event_DO_CLICK || e.e_type == PF_Event_DRAG) &&
        e.u.do_click.continue_refcon[0] == kToolbarDragTag) {
        if (state != nullptr && state->draggedParam >= 0) {
            requireParams(params);
            dragToolbarSlider(in, out, params, e, *state);
        } else {
            endDrag(e);
            e.evt_out_flags |= PF_EO_HANDLED_EVENT;
        }
        return true;
    }
    const bool freshClick = e.e_type == PF_Event_DO_CLICK && !clickBelongsToDrag(e);
    if (!freshClick && e.e_type != PF_Event_DRAW && e.e_type != PF_Event_ADJUST_CURSOR) {
        return false;
    }
    if (!isParam2ControlArea(e)) {
        forgetPointer(e, state);
        return false;
    }
    if (leaveEventBelowToolbar(in, out, e, state)) {
        return false;
    }
    requireParams(params);
    ToolbarState& s = getOrCreateToolbarState(context);
    if (e.e_type == PF_Event_DRAW) {
        drawBrushToolbar(in, params, &e, s);
        return true;
    }
    const ToolbarControlId id = hitTestToolbar(e.effect_win.current_frame, eventPoint(e));
    if (e.e_type == PF_Event_ADJUST_CURSOR) {
        return handleToolbarCursor(in, out, params, e, s, id);
    }
    return handleToolbarClick(in, out, params, e, s, id);
}

}  // namespace brenvallis
