// The brush toolbar's rules without a host: which control lies under a
// point, what a slider drag step, a click, a cursor move or a key does to
// the toolbar's state, which parameter it writes, which cursor and Info
// lines it shows and whether the panel redraws. It is given plain values
// (the event's kind, point, buttons, modifiers and key, and the parameter
// values it reads) and answers what to do; the adapter in brush_toolbar.cpp
// reads the host's records into those values and carries the answer out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"

namespace brenvallis {

// The toolbar is drawn 12 pixels above its layout: toolbar y = area y + 12.
inline constexpr A_long kToolbarYOffset = 12;
// Area rows 0..111 are the toolbar's.
inline constexpr A_long kToolbarBandHeight = 112;

enum class ToolbarControlId : std::int32_t {
    None = 0,
    Mode = 1,
    Erase = 2,
    Restore = 3,
    Size = 4,
    Hardness = 5,
    Opacity = 6,
    Flow = 7,
    PressureToggle = 8,
    PressureTarget = 9,
    Single = 10,
    Constant = 11,
};

// One context's toolbar state: what the toolbar remembers between events.
struct ToolbarState {
    std::int32_t hoverId = 0;         // the enabled control under the pointer, 0 for none
    std::int32_t draggedParam = -1;   // the slider's parameter being dragged, -1 for none
    double dragStartValue = 0.0;      // its value when the drag began
    std::int32_t lastX = 0;           // x of the drag's previous event, event coordinates
    bool dropdownOpen = false;        // the pressure-target list is open
    std::int32_t highlightedRow = 0;  // 0..3, the list's highlighted row

    bool operator==(const ToolbarState&) const = default;
};

// A slider's column is x..x+64 wide (panel/toolbar_geometry.h has its box).
struct ToolbarSliderSpec {
    ToolbarControlId id;
    PF_ParamIndex paramIndex;
    float x;
    const char* label;
};
inline constexpr float kToolbarSliderWidth = 64.0f;
extern const std::array<ToolbarSliderSpec, 4> kToolbarSliders;

// The slider of a control or of a parameter; null when there is none.
const ToolbarSliderSpec* toolbarSliderFor(ToolbarControlId id);
const ToolbarSliderSpec* toolbarSliderForParam(PF_ParamIndex paramIndex);

// "Size", "Hardness", "Opacity", "Flow": the "Pressure Target" rows.
extern const std::array<const char*, 4> kPressureTargetNames;

// The list row of a "Pressure Target" value: 0 for v <= 0, 3 for v >= 5.
std::int32_t pressureTargetIndex(PF_ParamValue value);

// The control at a toolbar point (area x, area y + 12): the boxes of
// panel/toolbar_geometry.h, half-open, the first match winning.
ToolbarControlId hitTestToolbarPoint(float x, float y);

// The control under a panel point: none outside the control area.
ToolbarControlId hitTestToolbar(const PF_Rect& area, PF_Point point);

// The row of the open pressure-target list under a panel point of the
// control area; none outside the area or the list.
std::optional<std::int32_t> toolbarListRowAt(const PF_Rect& area, PF_Point point);

// What the toolbar reads of the parameters, in one place.
struct BrushToolbarValues {
    bool editing = true;  // "Enable Painting"
    PF_ParamValue eraseRestore = 1;
    double size = 100.0;
    double hardness = 100.0;
    double opacity = 100.0;
    double flow = 100.0;
    bool pressure = true;  // "Brush Pressure"
    PF_ParamValue pressureTarget = 1;
    PF_ParamValue duration = 1;  // "Brush Duration": Constant 1, Single 2

    double sliderValue(PF_ParamIndex paramIndex) const;
};

// One slider drag step: the value moved by dx pixels (1 per pixel for
// "Brush Size", 0.5 for the percentages; Ctrl 0.1x over Shift 10x) and
// clamped to 1..8192 or 0..100.
double toolbarSliderStep(PF_ParamIndex paramIndex, double current, double dx,
                         PF_Modifiers modifiers);

// The two Info-panel lines of a control; none for None.
struct ToolbarInfoLines {
    std::string title;
    std::string hint;

    bool operator==(const ToolbarInfoLines&) const = default;
};
std::optional<ToolbarInfoLines> toolbarInfoLines(ToolbarControlId id, bool editing,
                                                 const BrushToolbarValues& values);

// The kinds of Effect Controls event the toolbar tells apart.
enum class ToolbarEventKind {
    Draw,
    Click,        // a button press, or a click event that continues a drag
    Drag,         // a drag event
    Cursor,       // the pointer moved: the cursor is asked for
    Key,          // a key went down
    Deactivate,   // the panel lost the focus
    PointerLeft,  // the pointer left the panel
    Other,
};

// One event as the toolbar sees it. Points are panel coordinates.
struct ToolbarInput {
    ToolbarEventKind kind = ToolbarEventKind::Other;
    bool onControlArea = false;  // the event is on parameter 2's control area
    PF_Rect area{};              // the control area
    PF_Point point{};            // the pointer (clicks, drags, cursor events)
    bool continuesDrag = false;  // a click or drag carrying the toolbar's drag reference
    bool belongsToDrag = false;  // a click continuing any drag of this area
    bool lastTime = false;       // the click's or drag's last event: the button is up
    PF_Modifiers modifiers = PF_Mod_NONE;
    bool leftButtonOnly = false;       // the left button is down and no other
    bool middleOrRightButton = false;  // the middle or the right button is down
    std::int32_t controlKey = -1;      // the key's control code, -1 for a character
};

// A parameter the toolbar sets; sliders take the value as it is, checkboxes
// and popups as an integer. The adapter writes it only when it differs.
struct ToolbarParamWrite {
    PF_ParamIndex index;
    double value;

    bool operator==(const ToolbarParamWrite&) const = default;
};

// The values as they read after the write.
BrushToolbarValues withToolbarWrite(BrushToolbarValues values, const ToolbarParamWrite& write);

// What to do about the host's drag: leave it, ask for more drag events with
// the toolbar's reference, or end it.
enum class ToolbarDragAnswer { Untouched, Continue, End };

// What the toolbar does with one event, in the order the adapter carries it
// out: the write, the drag, the cursor, the Info lines, then the flags and
// the redraw, or the drawing.
struct ToolbarAnswer {
    ToolbarState state;        // the state after the event
    bool taken = false;        // no other part of the panel sees the event
    bool needsParams = false;  // the event must be acted on and came without parameters
    bool keepState = false;    // the state is kept even where the context had none yet
    bool draw = false;         // draw the control area
    bool handled = false;      // the event is marked handled
    bool refreshUi = false;    // the parameter UI is refreshed
    bool redrawNow = false;    // the panel is redrawn at once
    ToolbarDragAnswer drag = ToolbarDragAnswer::Untouched;
    std::optional<PF_CursorType> cursor;
    std::optional<ToolbarParamWrite> write;
    std::optional<ToolbarInfoLines> info;
};

// The toolbar's answer to one event from its state before it (a fresh state
// where the context has none) and the parameter values (null when the event
// came without parameters). When `needsParams` is set nothing else is.
ToolbarAnswer answerToolbarEvent(const ToolbarState& state, const ToolbarInput& input,
                                 const BrushToolbarValues* values);

}  // namespace brenvallis
