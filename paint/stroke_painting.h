// A paint stroke in the Composition panel: the click starts it with the
// brush of the moment, every drag event grows it with the samples merged
// since the previous event, and the growing stroke is written into "Mask
// Strokes" as its pending last stroke at the pace the live preview can
// follow. At pen-up the last write stays as the finished stroke, which
// becomes the selected one.
#pragma once

#include <cstdint>

#include "core/stroke.h"
#include "sdk/ae_effect.h"

namespace brenvallis {

struct CompPaintSession;

// The brush of a new stroke from the parameters at pen-down; Alt inverts
// the Erase/Restore choice.
Stroke snapshotBrushSettings(const PF_InData* in, PF_ParamDef* params[], PF_Modifiers modifiers);

// The one layer frame a Single stroke painted now covers: its start (the
// current time rounded down to a frame) and length in host time units.
// False when the host gave no frame duration or time scale.
bool singleFrameSpan(const PF_InData* in, std::int64_t& start, std::uint32_t& length);

// One click (isContinuation false) or drag event of a paint stroke. Any
// exception ends the stroke and the drag before it propagates.
void handlePaintClickDrag(const PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                          PF_EventExtra* event, CompPaintSession& session, bool isContinuation);

}  // namespace brenvallis
