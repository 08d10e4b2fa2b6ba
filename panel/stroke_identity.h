// The two rules every editor of the stroke stack applies before it writes:
// ids made unique, and the selected stroke mirrored into the hidden
// inspector parameters ("Selected stroke" to "Selected Opacity").
#pragma once

#include <cstdint>
#include <vector>

#include "core/stroke.h"
#include "sdk/ae_effect.h"

namespace brenvallis {

// Gives every stroke a non-zero id that no other stroke of the list has. In
// stack order the first holder of an id keeps it; a zero or repeated id
// becomes one above the largest id so far. Throws std::runtime_error
// "Stroke ID limit reached" when a stroke needs a new id and the largest is
// already the greatest 64-bit value.
void assignUniqueStrokeIds(std::vector<Stroke>& strokes);

// Stores the value and flags the parameter as changed only when the value
// differs from the stored one. The integer form writes a slider, popup or
// checkbox; the floating-point form a float slider, whose stored NaN always
// counts as different.
void setParamIfChanged(PF_ParamDef* params[], PF_ParamIndex index, int value);
void setParamIfChanged(PF_ParamDef* params[], PF_ParamIndex index, double value);

// The length of one layer frame in host time units: the absolute local time
// step, or the absolute time step when the local step is 0. 64 bits, so the
// least 32-bit step has an absolute value too.
std::int64_t layerFrameDuration(const PF_InData* in);

// The layer frame at the current time, rounded toward minus infinity; 0
// when the frame duration is 0.
std::int64_t currentLayerFrame(const PF_InData* in);

// The 0-based position "Selected stroke" names; the stroke count when it
// names none (0, negative or past the end).
std::uint64_t selectedStrokeIndex(PF_ParamDef* params[], const std::vector<Stroke>& strokes);

// Shows the stroke at `position` in the inspector parameters: "Selected
// stroke" (position + 1, or 0 when position is past the end, which leaves the
// others as they are), its lifetime, its first and last layer frame (the
// current frame for a Constant stroke) and its opacity in percent. Each
// parameter is written only when its value changes.
void syncInspectorParams(const PF_InData* in, PF_ParamDef* params[],
                         const std::vector<Stroke>& strokes, std::uint64_t position);

}  // namespace brenvallis
