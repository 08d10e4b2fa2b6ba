// What the Stroke Stack shows: layer frames of the host's time, the row view
// (every stroke, or only those alive now), pages of eleven rows, and the
// selection rules. All of it works on plain records: the input record's
// time fields, the parameter values and a stroke list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/stroke.h"
#include "panel/stroke_stack_panel_state.h"
#include "sdk/ae_effect.h"

namespace brenvallis {

// Layer frames, the frame lasting the absolute (local) time step.
std::int64_t currentFrame(const PF_InData* in);
// The first frame of a stroke's lifetime, or its last one with `end`; 0
// without a frame duration or a time scale.
double strokeFrame(const PF_InData* in, const Stroke& stroke, bool end);
// Halves away from zero, then into -1,000,000..1,000,000.
std::int32_t roundFrame(double frame);
// The value rounded as roundFrame does, without the limit, as "%.0f".
std::string formatFrame(double frame);

// The stroke's lifetime covers the current time; its enabled flag is not
// looked at (a switched-off stroke still counts as alive).
bool isStrokeActiveNow(const PF_InData* in, const Stroke& stroke);

// The stroke positions of the rows: all in stack order, or only those alive
// now while "Current Frame Only" is on.
std::vector<std::uint64_t> collectVisibleRows(const PF_InData* in, PF_ParamDef* params[],
                                              const std::vector<Stroke>& strokes);

// What the view and the reorder snapshot hold of a stroke: everything the
// list shows, without points; the other fields as a new Stroke has them.
Stroke listCopyOf(const Stroke& stroke);

// ((rows - 1) / 11) x 11, 0 for an empty view.
std::uint64_t lastPageStart(const std::vector<std::uint64_t>& rows);

// A row click's selection: Shift with an anchor adds the rows between the
// anchor's and the clicked one; a plain click on a selected stroke keeps the
// selection (so a group can be dragged); otherwise the clicked stroke alone.
void selectStrokeRow(const std::vector<Stroke>& strokes, const std::vector<std::uint64_t>& rows,
                     StrokeStackPanelState& state, std::uint64_t position, bool shift);

// Turns to the page that shows the stroke, when it has a row.
void scrollToStroke(const PF_InData* in, PF_ParamDef* params[], const std::vector<Stroke>& strokes,
                    StrokeStackPanelState& state, std::uint64_t position);

// Paging over a row view.
void pageToFirst(StrokeStackPanelState& state);
void pageToLast(StrokeStackPanelState& state, const std::vector<std::uint64_t>& rows);
void pageBack(StrokeStackPanelState& state);
void pageForward(StrokeStackPanelState& state, const std::vector<std::uint64_t>& rows);

}  // namespace brenvallis
