// The brush cursor of the Composition view: the brush's outline at the
// pointer, an ellipse in layer pixels drawn in the host's overlay colours,
// and during a Ctrl-drag of the brush size the line from the drag's start to
// the pointer with a cross at the start.
#pragma once

#include <array>
#include <optional>

#include "core/stroke.h"
#include "sdk/ae_effect.h"
#include "sdk/drawbot.h"

namespace brenvallis {

struct CompPaintSession;

inline constexpr int kCursorOutlinePoints = 64;
inline constexpr float kCursorCrossArm = 4.0f;  // window pixels

// The nine layer points the cursor maps through the host to learn whether the
// view is affine around it: the centre, the four ends of the ellipse's axes,
// then the four corners of its bounding box.
std::array<Point, 9> cursorProbePoints(float cx, float cy, float halfWidth, float halfHeight);

// The window mapping of the layer near the cursor, fitted on the host's
// 16.16 grid: a layer point (x, y) lands at
// ((q(x) - x0) A + v0x + (q(y) - y0) B, (q(x) - x0) C + v0y + (q(y) - y0) D),
// q rounding to the nearest 1/65536.
struct CursorAffineMap {
    double x0 = 0.0, y0 = 0.0;    // the centre, quantised
    double v0x = 0.0, v0y = 0.0;  // its window point
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0;

    DRAWBOT_PointF32 map(float x, float y) const;
};

// The affine map through the first three of the nine probe points and
// their window points, when it predicts the other six within the host's
// rounding; none for an ellipse of no size or a view that bends.
std::optional<CursorAffineMap> fitCursorAffineMap(const std::array<Point, 9>& layer,
                                                  const std::array<DRAWBOT_PointF32, 9>& window);

// Draws the cursor on a draw event while the session shows it (not on a
// do-not-draw event); marks the event handled only when it drew. A missing
// suite throws 515, a DRAWBOT or overlay-theme error its own number.
void drawBrushCursor(const PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                     CompPaintSession& session);

}  // namespace brenvallis
