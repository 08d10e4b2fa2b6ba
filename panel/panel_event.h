// What the brush toolbar and the alpha-mode strip read of an Effect
// Controls event, and the one way they redraw the panel at once.
#pragma once

#include <cstdint>

#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"

namespace brenvallis {

// The cursors the toolbar and the strip set.
inline constexpr PF_CursorType kCursorDefault = 2;
inline constexpr PF_CursorType kCursorClickable = 23;
inline constexpr PF_CursorType kCursorHorizontalDrag = 52;

// The event's point: the cursor event's for an adjust-cursor, the click's
// otherwise (panel coordinates).
PF_Point eventPoint(const PF_EventExtra& event);

// The rectangle holds the point (right and bottom exclusive).
bool pointInRect(const PF_Rect& rect, PF_Point point);

// The event is on parameter 2's custom control area.
bool isParam2ControlArea(const PF_EventExtra& event);

// A click that continues a drag: send-drag set or a continuation reference.
bool clickBelongsToDrag(const PF_EventExtra& event);

// The left button alone is down; clicks start only then.
bool isPlainLeftClick();

// The control code of a key: its low 16 bits when the sign bit is clear;
// -1 for a character.
std::int32_t controlKeyCode(A_long keyCode);

// PF_InvalidateRect of the whole control through "PF AE App Suite" 1, then
// the update-now flag. 515 when the suite is missing; the call's error is
// thrown as it is.
void invalidatePanelNow(const PF_InData* in, PF_EventExtra& event);

}  // namespace brenvallis
