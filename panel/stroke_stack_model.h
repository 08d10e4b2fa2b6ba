// The Stroke Stack's rules without a host: what the band answers to an event
// given plain values (the event's point, key and modifiers, the band's state,
// the strokes on show and their rows, the layer's timing) - the cursor, the
// Info panel's lines, what a key or a click does and whether a drag goes on.
// The adapter in stroke_stack_panel.cpp reads the host's records into these
// values and carries the answer out through the panel's writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/stroke.h"
#include "panel/stroke_stack_panel_state.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"

namespace brenvallis {

// The two Info-panel lines the band shows.
struct StackInfoText {
    std::string title;
    std::string hint;

    bool operator==(const StackInfoText&) const = default;
};

// A button's lines; none for None.
std::optional<StackInfoText> stackButtonInfo(StackButtonId button);
// A value column's lines with the value as "%.3f".
StackInfoText scrubInfo(ScrubKind kind, double value);
// Why the band takes nothing now: a stroke is being painted, or Playback.
StackInfoText lockedNotice(bool painting);

// What the band reads of the host's time: the input record's time scale and
// the length of one layer frame in its units.
struct StackTiming {
    std::uint32_t timeScale = 0;
    std::int64_t frameDuration = 0;
};

// The first frame of a stroke's lifetime, or its last one with `end`; 0
// without a frame duration or a time scale.
double strokeFrameAt(const StackTiming& timing, const Stroke& stroke, bool end);

// Whether a value column edits this stroke: Colour, Opacity and Hardness
// every stroke but an inversion, Start a stroke that is not Constant, End a
// Range.
bool scrubValueApplies(const Stroke& stroke, ScrubKind kind);

// The strokes the band shows and the stroke positions of its rows.
struct StackView {
    const std::vector<Stroke>& strokes;
    const std::vector<std::uint64_t>& rows;
};

// The answer to the pointer resting at a band point: the cursor and the
// lines of what lies under it, if anything.
struct StackHoverAnswer {
    PF_CursorType cursor = 0;
    std::optional<StackInfoText> info;

    bool operator==(const StackHoverAnswer&) const = default;
};

// A cursor event at band point `point` while the band takes edits: a button
// (clickable when it acts), a value column the stroke takes (horizontal
// drag), a clickable cell, or the plain pointer.
StackHoverAnswer answerStackHover(const StrokeStackPanelState& state, const StackView& view,
                                  PF_Point point, const StackTiming& timing);

}  // namespace brenvallis
