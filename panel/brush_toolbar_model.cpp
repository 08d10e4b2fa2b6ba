/*
 * Works out what one panel event should do and returns it as an answer, without calling the host.
 * answerToolbarEvent copies the caller's state into the answer and offers it to a fixed chain of
 * steps: losing focus or pointer, the open list, keys, a running drag, then draws, cursor moves
 * and fresh clicks. The first step that settles the event ends the chain, so the order of the
 * steps is their priority. The helpers change only the answer they are given. A drag or an open
 * list lives only in the returned state, so the caller has to hand that state back with the next
 * event.
 */
#include "panel/brush_toolbar_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/params.h"
#include "panel/panel_event.h"
#include "panel/toolbar_geometry.h"

namespace brenvallis {

// Also the order in which the hit test tries the sliders. The columns touch without overlapping:
// 156 + 64 = 220, and so on. Both lookups return pointers into this table.
const std::array<ToolbarSliderSpec, 4> kToolbarSliders{{
    {ToolbarControlId::Size, ae::kParamBrushSize, 156.0f, "Size"},
    {ToolbarControlId::Hardness, ae::kParamHardness, 220.0f, "Hardness"},
    {ToolbarControlId::Opacity, ae::kParamOpacity, 284.0f, "Opacity"},
    {ToolbarControlId::Flow, ae::kParamFlow, 348.0f, "Flow"},
}};

// Indexed by list row from 0, while the parameter counts from 1: row 2, "Opacity", is value 3.
const std::array<const char*, 4> kPressureTargetNames{{"Size", "Hardness", "Opacity", "Flow"}};

namespace {

using Kind = ToolbarEventKind;

// A panel point in toolbar coordinates.
struct ToolbarPointF {
    float x, y;
};
// Subtracts in 64 bits so that coordinates far apart cannot overflow, and only then goes to float.
// With area.top 40, a point at v 50 gets y = 50 - 40 + 12 = 22.
ToolbarPointF toolbarPointOf(const PF_Rect& area, PF_Point point) {
    const std::int64_t x = std::int64_t{point.h} - area.left;
    const std::int64_t y = std::int64_t{point.v} - area.top + kToolbarYOffset;
    return {static_cast<float>(x), static_cast<float>(y)};
}

bool isSlider(ToolbarControlId id) {
    return toolbarSliderFor(id) != nullptr;
}

// A press that fails this test does nothing: answerClick returns before it touches the drag, and
// an open list stays open.
bool isPlainLeftClick(const ToolbarInput& input) {
    return input.leftButtonOnly && !input.middleOrRightButton;
}

// Mode stays enabled in playback because it is the way back to editing. This decides cursor and
// hover; answerClick tests the pressure condition apart, as it must still swallow a click on the
// disabled target.
bool isControlEnabled(ToolbarControlId id, const BrushToolbarValues& values) {
    return id != ToolbarControlId::None && (values.editing || id == ToolbarControlId::Mode) &&
           (id != ToolbarControlId::PressureTarget || values.pressure);
}

// An answer that refuses the event: nothing happens and the state stays.
ToolbarAnswer refusal(const ToolbarState& state) {
    // Starts from a fresh answer so that nothing set earlier survives. Callers pass the state of
    // the very answer they then overwrite, which works because it is copied here first.
    ToolbarAnswer answer;
    answer.state = state;
    answer.needsParams = true;
    return answer;
}

// Marks the event handled, refreshes the parameter UI when `refresh` is set
// or the event is a key, and redraws the panel now for pointer events.
void requestRedraw(ToolbarAnswer& answer, const ToolbarInput& input, bool refresh) {
    // A key always refreshes the parameter UI, whatever `refresh` says, and gets no immediate
    // redraw below.
    if (refresh || input.kind == Kind::Key) {
        answer.refreshUi = true;
    }
    answer.handled = true;
    if (input.kind == Kind::Click || input.kind == Kind::Drag || input.kind == Kind::Cursor) {
        answer.redrawNow = true;
    }
}

// Rows count from 0 and parameter values from 1, so row 3 writes 4. The row is not clamped here;
// callers pass 0..3.
void writePressureTarget(ToolbarAnswer& answer, std::int32_t row) {
    answer.write = ToolbarParamWrite{ae::kParamPressureTarget, static_cast<double>(row + 1)};
}

std::optional<std::int32_t> listRowAt(const ToolbarInput& input) {
    if (!input.onControlArea) {
        return std::nullopt;
    }
    return toolbarListRowAt(input.area, input.point);
}

// The open pressure-target list sees keys, the pointer and clicks first.
// Empty: the event goes on to the toolbar's other steps.
std::optional<bool> answerOpenList(ToolbarAnswer& answer, const ToolbarInput& input,
                                   const BrushToolbarValues* values) {
    ToolbarState& state = answer.state;
    // Painting or pressure may have been switched off while the list was open. The list then
    // closes and the event goes on as if it had been closed before. Without values this cannot be
    // judged, so the list stays open.
    if (values != nullptr && (!values->editing || !values->pressure)) {
        state.dropdownOpen = false;
        return std::nullopt;
    }
    // True takes the event. False leaves it to the rest of the panel but still skips the toolbar's
    // later steps, which would otherwise act on controls while the list is open.
    switch (input.kind) {
        case Kind::Key: {
            if (values == nullptr) {
                return false;
            }
            switch (input.controlKey) {
                case PF_ControlCode_Up:
                    // The highlight stops at both ends instead of wrapping: Up on row 0 stays on
                    // 0, Down on row 3 stays on 3.
                    state.highlightedRow = std::max(state.highlightedRow - 1, 0);
                    break;
                case PF_ControlCode_Down:
                    state.highlightedRow =
                        std::min(state.highlightedRow + 1, kPressureTargetRows - 1);
                    break;
                case PF_ControlCode_Return:
                case PF_ControlCode_Enter:
                    writePressureTarget(answer, state.highlightedRow);
                    state.dropdownOpen = false;
                    break;
                // Closes without a write, so the parameter keeps its value however far the
                // highlight has moved.
                case PF_ControlCode_Escape:
                    state.dropdownOpen = false;
                    break;
                default:
                    return false;
            }
            requestRedraw(answer, input, false);
            return true;
        }
        case Kind::Cursor: {
            if (values == nullptr || input.middleOrRightButton) {
                return false;
            }
            const auto row = listRowAt(input);
            answer.cursor = row ? kCursorClickable : kCursorDefault;
            // Moving within a row asks for no redraw. Off the list the last highlight stays, so
            // Return still picks that row.
            if (row && *row != state.highlightedRow) {
                state.highlightedRow = *row;
                requestRedraw(answer, input, false);
            }
            answer.handled = true;
            return true;
        }
        case Kind::Click: {
            // A click that continues a drag is no choice from the list and leaves it open.
            if (values == nullptr || input.belongsToDrag || !isPlainLeftClick(input)) {
                return false;
            }
            const auto row = listRowAt(input);
            if (row) {
                writePressureTarget(answer, *row);
            }
            // A plain left click closes the list even when it misses it. The event counts as
            // taken, so a control under the pointer does not react to the same click. Only a
            // chosen row needs the parameter UI refreshed.
            state.dropdownOpen = false;
            requestRedraw(answer, input, row.has_value());
            return true;
        }
        default:
            // Draws and drag events take the normal path, so the toolbar is still drawn while the
            // list is open.
            return std::nullopt;
    }
}

// Escape during a slider drag puts back the value the drag started from.
void answerKey(ToolbarAnswer& answer, const ToolbarInput& input, const BrushToolbarValues* values) {
    ToolbarState& state = answer.state;
    if (state.draggedParam < 0 || input.controlKey != PF_ControlCode_Escape) {
        return;
    }
    if (values == nullptr) {
        answer = refusal(state);
        return;
    }
    // The write must be built before the record is cleared, since it needs the parameter index.
    // The host's drag is not ended here; its next event finds no record and answerDragContinuation
    // ends it.
    answer.write = ToolbarParamWrite{state.draggedParam, state.dragStartValue};
    state.draggedParam = -1;
    requestRedraw(answer, input, true);
    answer.taken = true;
}

void endDrag(ToolbarAnswer& answer) {
    answer.drag = ToolbarDragAnswer::End;
    answer.handled = true;
}

// One event of a slider drag.
void answerDragStep(ToolbarAnswer& answer, const ToolbarInput& input,
                    const BrushToolbarValues& values) {
    ToolbarState& state = answer.state;
    // Editing went off during the drag: stop without a write, leaving the value reached so far.
    if (!values.editing) {
        state.draggedParam = -1;
        endDrag(answer);
        return;
    }
    // Measured from the previous event, not from the drag's start, and in double so the difference
    // cannot overflow. Movement past a limit is not remembered: at size 8192, 50 pixels right
    // changes nothing and 10 pixels left then gives 8182.
    const double dx = static_cast<double>(input.point.h) - static_cast<double>(state.lastX);
    state.lastX = input.point.h;
    const PF_ParamIndex index = state.draggedParam;
    const double current = values.sliderValue(index);
    const double v = toolbarSliderStep(index, current, dx, input.modifiers);
    const bool last = input.lastTime;
    // Also true for a current value that is no number, even with dx 0, so the first step replaces
    // it with a real one.
    const bool changed = v != current;
    BrushToolbarValues after = values;
    if (changed) {
        answer.write = ToolbarParamWrite{index, v};
        // The parameters do not hold the new value yet, so the Info lines are made from a copy
        // with the write applied.
        after = withToolbarWrite(values, *answer.write);
    }
    const ToolbarSliderSpec* slider = toolbarSliderForParam(index);
    if ((changed || last) && slider != nullptr) {
        answer.info = toolbarInfoLines(slider->id, true, after);
    }
    answer.drag = last ? ToolbarDragAnswer::End : ToolbarDragAnswer::Continue;
    if (last) {
        state.draggedParam = -1;
    }
    // The last event redraws even without a change, because the drag record has just been cleared.
    if (changed || last) {
        requestRedraw(answer, input, false);
    } else {
        answer.handled = true;
    }
}

// A click or drag event that carries the toolbar's drag reference.
void answerDragContinuation(ToolbarAnswer& answer, const ToolbarInput& input,
                            const BrushToolbarValues* values) {
    // The record is gone after Escape or a loss of focus while the host still sends drag events.
    // This ends its drag and swallows the event. It comes before the check for values because it
    // needs none.
    if (answer.state.draggedParam < 0) {
        endDrag(answer);
        answer.taken = true;
        return;
    }
    if (values == nullptr) {
        answer = refusal(answer.state);
        return;
    }
    answerDragStep(answer, input, *values);
    answer.taken = true;
}

// A fresh click elsewhere ends the drag record and the hover.
void forgetPointer(ToolbarState& state, const ToolbarInput& input) {
    // Draws and cursor moves pass through unchanged.
    if (input.kind == Kind::Click && !input.belongsToDrag) {
        state.draggedParam = -1;
        state.hoverId = 0;
    }
}

// Whether a pointer event lies below the toolbar, which then lets it go
// after forgetting its own hover.
bool leaveEventBelowToolbar(ToolbarAnswer& answer, const ToolbarInput& input) {
    // A draw is not judged by its point. Row 111 still belongs to the toolbar and row 112 does
    // not; points above the area give a negative difference and stay here, where the hit test
    // finds no control.
    if (input.kind == Kind::Draw ||
        std::int64_t{input.point.v} - input.area.top < kToolbarBandHeight) {
        return false;
    }
    forgetPointer(answer.state, input);
    // Redraws only when a control was lit. The event is marked handled but not taken, so the rest
    // of the panel still sees it.
    if (input.kind == Kind::Cursor && answer.state.hoverId != 0) {
        answer.state.hoverId = 0;
        requestRedraw(answer, input, false);
    }
    return true;
}

void answerCursor(ToolbarAnswer& answer, const ToolbarInput& input,
                  const BrushToolbarValues& values, ToolbarControlId id) {
    const bool enabled = isControlEnabled(id, values);
    PF_CursorType cursor = kCursorDefault;
    if (enabled) {
        cursor = isSlider(id) ? kCursorHorizontalDrag : kCursorClickable;
    }
    answer.cursor = cursor;
    // Disabled controls get their Info lines too, though they show the default cursor and no
    // hover.
    answer.info = toolbarInfoLines(id, values.editing, values);
    const std::int32_t hover = enabled ? static_cast<std::int32_t>(id) : 0;
    // Moves within one control ask for no redraw, so the event is marked handled separately below.
    if (hover != answer.state.hoverId) {
        answer.state.hoverId = hover;
        requestRedraw(answer, input, false);
    }
    answer.handled = true;
}

// A control's action on a click it takes.
void actOnClick(ToolbarAnswer& answer, const ToolbarInput& input, const BrushToolbarValues& values,
                ToolbarControlId id) {
    ToolbarState& state = answer.state;
    switch (id) {
        case ToolbarControlId::Mode:
            // Writes the opposite of the current mode and drops any drag record, since a drag has
            // no meaning once editing is off.
            answer.write = ToolbarParamWrite{ae::kParamEnablePainting, values.editing ? 0.0 : 1.0};
            state.draggedParam = -1;
            break;
        case ToolbarControlId::Erase:
        case ToolbarControlId::Restore:
            answer.write = ToolbarParamWrite{
                ae::kParamEraseRestore,
                static_cast<double>(id == ToolbarControlId::Erase ? ae::kPopupErase
                                                                  : ae::kPopupRestore)};
            break;
        case ToolbarControlId::PressureToggle:
            answer.write = ToolbarParamWrite{ae::kParamBrushPressure, values.pressure ? 0.0 : 1.0};
            break;
        case ToolbarControlId::Single:
        case ToolbarControlId::Constant:
            answer.write = ToolbarParamWrite{
                ae::kParamBrushDuration,
                static_cast<double>(id == ToolbarControlId::Single ? ae::kPopupSingle
                                                                   : ae::kPopupConstant)};
            break;
        default:
            // A press on a slider writes nothing; it records where the drag starts and replaces
            // the End set by answerClick with Continue. If the button is already up in this event,
            // no drag begins and End stands.
            if (const ToolbarSliderSpec* slider = toolbarSliderFor(id);
                slider != nullptr && !input.lastTime) {
                state.draggedParam = slider->paramIndex;
                // Kept for Escape, which writes exactly this value back.
                state.dragStartValue = values.sliderValue(slider->paramIndex);
                state.lastX = input.point.h;
                answer.drag = ToolbarDragAnswer::Continue;
            }
            break;
    }
}

void answerClick(ToolbarAnswer& answer, const ToolbarInput& input, const BrushToolbarValues& values,
                 ToolbarControlId id) {
    const bool enabledButPressure =
        id != ToolbarControlId::None && (values.editing || id == ToolbarControlId::Mode);
    if (!isPlainLeftClick(input) || !enabledButPressure) {
        return;
    }
    // Swallows the click on the disabled target without opening the list or touching the drag.
    if (id == ToolbarControlId::PressureTarget && !values.pressure) {
        answer.handled = true;
        return;
    }
    // The default for a control that takes the click; only a slider changes it, in actOnClick.
    answer.drag = ToolbarDragAnswer::End;
    if (id == ToolbarControlId::PressureTarget) {
        // Opens on the row of the current value. No parameter has changed, so this returns before
        // the refresh.
        answer.state.dropdownOpen = true;
        answer.state.highlightedRow = pressureTargetIndex(values.pressureTarget);
        requestRedraw(answer, input, false);
        return;
    }
    actOnClick(answer, input, values, id);
    // The Info lines describe the result of the click: switching Mode off shows the Playback lines
    // at once.
    const BrushToolbarValues after =
        answer.write ? withToolbarWrite(values, *answer.write) : values;
    answer.info = toolbarInfoLines(id, after.editing, after);
    requestRedraw(answer, input, true);
}

// Draws, cursor events and fresh clicks of the control area.
void answerToolbarPointer(ToolbarAnswer& answer, const ToolbarInput& input,
                          const BrushToolbarValues* values) {
    // A click elsewhere in the panel must still clear the drag record and hover, though the
    // toolbar does not take it.
    if (!input.onControlArea) {
        forgetPointer(answer.state, input);
        return;
    }
    // Comes before the check for values, so an event below the toolbar is let go even when it has
    // no parameters.
    if (leaveEventBelowToolbar(answer, input)) {
        return;
    }
    if (values == nullptr) {
        answer = refusal(answer.state);
        return;
    }
    answer.keepState = true;
    // Taken from here on even where the point hits no control, so the gaps between buttons belong
    // to the toolbar as well.
    answer.taken = true;
    if (input.kind == Kind::Draw) {
        answer.draw = true;
        return;
    }
    const ToolbarControlId id = hitTestToolbar(input.area, input.point);
    if (input.kind == Kind::Cursor) {
        answerCursor(answer, input, *values, id);
    } else {
        answerClick(answer, input, *values, id);
    }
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

// Only 1..4 map directly, 4 giving row 3. Without the cut-offs a value of 5 would give row 4, past
// the last name.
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
    if (kModeButtonBox.contains(x, y)) {
        return ToolbarControlId::Mode;
    }
    for (const ToolbarRoundButton& b : kEraseRestoreButtons) {
        if (b.box.contains(x, y)) {
            return b.id;
        }
    }
    for (const ToolbarSliderSpec& s : kToolbarSliders) {
        if (toolbarSliderBox(s).contains(x, y)) {
            return s.id;
        }
    }
    if (kPressureToggleBox.contains(x, y)) {
        return ToolbarControlId::PressureToggle;
    }
    if (kPressureTargetBox.contains(x, y)) {
        return ToolbarControlId::PressureTarget;
    }
    for (const ToolbarRoundButton& b : kDurationButtons) {
        // These buttons accept a point in either the disc or the box, while Erase and Restore test
        // the box alone.
        if (b.disc.contains(x, y) || b.box.contains(x, y)) {
            return b.id;
        }
    }
    return ToolbarControlId::None;
}

ToolbarControlId hitTestToolbar(const PF_Rect& area, PF_Point point) {
    // Tested in panel coordinates before the shift. The area's top row maps to y 12, so any part
    // of a box with a smaller y cannot be hit.
    if (!pointInRect(area, point)) {
        return ToolbarControlId::None;
    }
    const auto [x, y] = toolbarPointOf(area, point);
    return hitTestToolbarPoint(x, y);
}

double BrushToolbarValues::sliderValue(PF_ParamIndex paramIndex) const {
    switch (paramIndex) {
        case ae::kParamBrushSize:
            return size;
        case ae::kParamHardness:
            return hardness;
        case ae::kParamOpacity:
            return opacity;
        // Any other index reads as flow, so callers must pass a slider's parameter, as those taken
        // from kToolbarSliders are.
        default:
            return flow;
    }
}

double toolbarSliderStep(PF_ParamIndex paramIndex, double current, double dx,
                         PF_Modifiers modifiers) {
    double m = 1.0;
    // Ctrl is tested first and wins when both keys are down. From hardness 50, 4 pixels right give
    // 50 + 0.5 * 4 = 52, with Shift 70 and with Ctrl 50.2.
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
    // Size stops at 1 rather than 0: from 10, moving 30 pixels left gives -20, which becomes 1.
    return std::clamp(v, low, size ? 8192.0 : 100.0);
}

std::optional<ToolbarInfoLines> toolbarInfoLines(ToolbarControlId id, bool editing,
                                                 const BrushToolbarValues& values) {
    using Id = ToolbarControlId;
    if (id == Id::None) {
        return std::nullopt;
    }
    // Mode is answered before the playback test because it has its own lines in both modes; the
    // other controls share one hint during playback.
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
    // snprintf cuts a longer title at 99 characters instead of writing past the buffer. A size of
    // 12.34 reads "12.3 px".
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

std::optional<std::int32_t> toolbarListRowAt(const PF_Rect& area, PF_Point point) {
    if (!pointInRect(area, point)) {
        return std::nullopt;
    }
    const auto [x, y] = toolbarPointOf(area, point);
    if (!kPressureTargetList.contains(x, y)) {
        return std::nullopt;
    }
    // Truncation picks the row: 2.5 pitches below the top is row 2. The result stays below
    // kPressureTargetRows only while the list box is no taller than that many pitches.
    return static_cast<std::int32_t>((y - kPressureTargetList.top) / kPressureTargetRowPitch);
}

BrushToolbarValues withToolbarWrite(BrushToolbarValues values, const ToolbarParamWrite& write) {
    // Runs for sliders as well, so the value must fit the integer type whatever the index. Sliders
    // then use the unrounded value and keep their fraction.
    const auto integer = static_cast<PF_ParamValue>(write.value);
    switch (write.index) {
        case ae::kParamEnablePainting:
            values.editing = integer != 0;
            break;
        case ae::kParamEraseRestore:
            values.eraseRestore = integer;
            break;
        case ae::kParamBrushSize:
            values.size = write.value;
            break;
        case ae::kParamHardness:
            values.hardness = write.value;
            break;
        case ae::kParamOpacity:
            values.opacity = write.value;
            break;
        case ae::kParamFlow:
            values.flow = write.value;
            break;
        case ae::kParamBrushPressure:
            values.pressure = integer != 0;
            break;
        case ae::kParamPressureTarget:
            values.pressureTarget = integer;
            break;
        case ae::kParamBrushDuration:
            values.duration = integer;
            break;
        // An index the toolbar does not read leaves the values as they were.
        default:
            break;
    }
    return values;
}

ToolbarAnswer answerToolbarEvent(const ToolbarState& state, const ToolbarInput& input,
                                 const BrushToolbarValues* values) {
    ToolbarAnswer answer;
    answer.state = state;
    switch (input.kind) {
        // Losing focus closes the list and drops drag and hover. The highlight, last x and start
        // value may go stale, since they are set again when a list opens or a drag begins.
        case Kind::Deactivate:
            answer.state.dropdownOpen = false;
            answer.state.draggedParam = -1;
            answer.state.hoverId = 0;
            return answer;
        // Clears only the hover; an open list or a running drag survives the pointer leaving the
        // panel.
        case Kind::PointerLeft:
            answer.state.hoverId = 0;
            return answer;
        default:
            break;
    }
    if (answer.state.dropdownOpen) {
        if (const auto taken = answerOpenList(answer, input, values)) {
            answer.taken = *taken;
            return answer;
        }
    }
    // Keys end here in any case. With no list open and no drag running they come back untaken.
    if (input.kind == Kind::Key) {
        answerKey(answer, input, values);
        return answer;
    }
    if ((input.kind == Kind::Click || input.kind == Kind::Drag) && input.continuesDrag) {
        answerDragContinuation(answer, input, values);
        return answer;
    }
    // A click that belongs to a drag other than the toolbar's own matches no step and returns
    // untaken with the state unchanged.
    const bool freshClick = input.kind == Kind::Click && !input.belongsToDrag;
    if (freshClick || input.kind == Kind::Draw || input.kind == Kind::Cursor) {
        answerToolbarPointer(answer, input, values);
    }
    return answer;
}

}  // namespace brenvallis
