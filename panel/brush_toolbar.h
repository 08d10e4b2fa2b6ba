// The brush toolbar: the top band of parameter 2's control area in the
// Effect Controls panel. It sets the next stroke's brush and the painting
// mode only by changing effect parameters; what it keeps per context is the
// pointer's hover, a slider drag and the pressure-target list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"
#include "sdk/bv_helpers.h"

namespace brenvallis {

// The tag of the toolbar state in plug-in state slot 3 (the state is in slot 2),
// and of a slider drag in the first continuation reference.
inline constexpr A_long kToolbarStateTag = BV_FourCC('B', 'V', 'T', 'B');
inline constexpr A_long kToolbarDragTag = BV_FourCC('B', 'V', 'T', 'D');
inline constexpr int kToolbarStateSlot = 2;
inline constexpr int kToolbarTagSlot = 3;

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

// One context's toolbar state, in its plug-in state slot 2.
struct ToolbarState {
    std::int32_t hoverId = 0;         // the enabled control under the pointer, 0 for none
    std::int32_t draggedParam = -1;   // the slider's parameter being dragged, -1 for none
    double dragStartValue = 0.0;      // its value when the drag began
    std::int32_t lastX = 0;           // x of the drag's previous event, event coordinates
    bool dropdownOpen = false;        // the pressure-target list is open
    std::int32_t highlightedRow = 0;  // 0..3, the list's highlighted row
};

// A slider's box is x..x+64 wide, from toolbar y 20 to 112.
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

// The control at a toolbar point (area x, area y + 12); the boxes are
// half-open and the first match wins.
ToolbarControlId hitTestToolbarPoint(float x, float y);

// The control under a panel point: none outside the control area.
ToolbarControlId hitTestToolbar(const PF_Rect& area, PF_Point point);

// The row of the open pressure-target list under an event's point, for
// events on parameter 2's control area inside its rectangle.
std::optional<std::int32_t> dropdownRowAt(const PF_EventExtra& event, PF_Point point);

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
BrushToolbarValues readBrushToolbarValues(PF_ParamDef* params[]);

// One slider drag step: the value moved by dx pixels (1 per pixel for
// "Brush Size", 0.5 for the percentages; Ctrl 0.1x over Shift 10x) and
// clamped to 1..8192 or 0..100.
double toolbarSliderStep(PF_ParamIndex paramIndex, double current, double dx,
                         PF_Modifiers modifiers);

// The two Info-panel lines of a control; none for None.
struct ToolbarInfoLines {
    std::string title;
    std::string hint;
};
std::optional<ToolbarInfoLines> toolbarInfoLines(ToolbarControlId id, bool editing,
                                                 const BrushToolbarValues& values);

// Shows the control's lines in the Info panel (nothing without the host's
// info text callback).
void showToolbarInfo(const PF_EventExtra& event, PF_ParamDef* params[], ToolbarControlId id,
                     bool editing);

// Marks the event handled, asks for the parameter UI's refresh when
// `refresh` is set or the event is a key, and redraws the panel now for
// pointer events through "PF AE App Suite" 1 (515 when it is missing).
void requestToolbarRedraw(const PF_InData* in, PF_OutData* out, PF_EventExtra& event, bool refresh);

// One event of a slider drag.
void dragToolbarSlider(const PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                       PF_EventExtra& event, ToolbarState& state);

// Every Effect Controls event is offered here first; true when the toolbar
// took it. Sets the event's and the output record's flags itself. Throws
// HostError 516 when an event it must act on comes without parameters.
bool handleBrushToolbarEvent(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                             PF_EventExtra* event);

}  // namespace brenvallis
