// The Effect Controls panel's event entry and the Stroke Stack's handling of
// what the brush toolbar and the alpha-mode strip leave: keys, clicks,
// cursor events and draws of the band, drags the clicks open, and every
// edit written back into "Mask Strokes".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/stroke.h"
#include "panel/stroke_stack_edits.h"
#include "panel/stroke_stack_panel_state.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"
#include "sdk/bv_helpers.h"

namespace brenvallis {

class DrawbotCanvas;

// Four-character tags of the drags in the first continuation reference.
inline constexpr A_long kVisibilityDragTag = BV_FourCC('B', 'V', 'E', 'N');
inline constexpr A_long kReorderDragTag = BV_FourCC('B', 'V', 'R', 'O');
inline constexpr A_long kValueScrubTag = BV_FourCC('B', 'V', 'S', 'C');

class StrokeStackPanel {
  public:
    // Every event of the Effect Controls window. 0, or 516 when the event
    // record or its context is missing or a handler that needs the parameter
    // array has none; the handlers' exceptions propagate.
    static PF_Err handleEvent(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                              PF_EventExtra* event);

    // A draw of parameter 2's control area, after the toolbar and the strip
    // are drawn. Throws HostError 516 without parameters or context.
    static void handleDrawEvent(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event);

    // The strokes on show as list copies: the pen-down document while a
    // stroke is being painted, else "Mask Strokes"; copied again only when
    // the document generation changes.
    static const std::vector<Stroke>& viewStrokes(const PF_InData* in, PF_ParamDef* params[],
                                                  StrokeStackPanelState& state);

    // The row view of the strokes, rebuilt only when the document
    // generation (0: always), the filter or, while it is on, the time
    // changes; follows "Selected stroke" into the selection.
    static const std::vector<std::uint64_t>& buildRowView(const PF_InData* in,
                                                          PF_ParamDef* params[],
                                                          const std::vector<Stroke>& strokes,
                                                          StrokeStackPanelState& state,
                                                          std::uint64_t generation);

    // Invert, MoveEarlier, MoveLater, Delete and ClearAll on the edit copy;
    // true when it edited and wrote.
    static bool runButtonAction(const PF_InData* in, PF_ParamDef* params[], StrokeEditCopy& edit,
                                StrokeStackPanelState& state, StackButtonId button);

    // A draw of the band: nothing under the do-not-draw flag; the reorder
    // snapshot while a reorder drag is going, else the strokes on show.
    static void drawCurrentView(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                                StrokeStackPanelState& state);
    // The band drawn from a stroke list and its row view: title, header,
    // the page's rows, footer, drop marker and buttons; marks the event
    // handled. DRAWBOT failures are thrown as HostError.
    static void draw(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                     const std::vector<Stroke>& strokes, const std::vector<std::uint64_t>& rows,
                     const StrokeStackPanelState& state);
    // The button column and the frame-filter toggle; icons of buttons that
    // do not act are dimmed.
    static void drawButtonColumn(DrawbotCanvas& canvas, const std::vector<Stroke>& strokes,
                                 const StrokeStackPanelState& state,
                                 const std::vector<std::uint64_t>& rows, bool filterOn);

    // The drags a click opens, at each of their drag events: the On
    // column's sweep, the reorder of the selected group (one write, at
    // release) and the value scrub (a write at most every 16 ms, and at
    // release). A drag whose state has ended meanwhile ends the host's drag.
    static void dragVisibility(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                               PF_EventExtra* event, StrokeStackPanelState& state);
    static void dragReorder(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                            PF_EventExtra* event, StrokeStackPanelState& state);
    static void dragValueScrub(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                               PF_EventExtra* event, StrokeStackPanelState& state);
    // Escape during a scrub or a sweep: what it changed goes back in one write.
    static void cancelValueDrag(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                                PF_EventExtra* event, StrokeStackPanelState& state);

    // The scrubbed or typed value written into the scrubbed stroke; true
    // when it wrote. Ends the interaction when the stroke is gone or no
    // longer takes the value. Throws what setStrokeLifetimeFrames throws.
    static bool applyValueEdit(const PF_InData* in, PF_ParamDef* params[],
                               StrokeStackPanelState& state);

    // The reorder drag's snapshot: list copies and their rows, which the
    // drag shows and hit-tests until release.
    static void beginReorderSnapshot(const PF_InData* in, PF_ParamDef* params[],
                                     const std::vector<Stroke>& strokes,
                                     StrokeStackPanelState& state);

    // Typed frame entry: opened on the scrub value with the text selected;
    // keys edit it; a commit writes it (true when it wrote) and closes it,
    // except that a range too long keeps it open with a notice.
    static void beginFrameTyping(const PF_EventExtra& event, StrokeStackPanelState& state);
    static void handleFrameTypingKey(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                                     PF_EventExtra* event, StrokeStackPanelState& state);
    static bool commitFrameTyping(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                                  StrokeStackPanelState& state);
};

// The selected strokes gathered, in stack order, at reorderTargetIndex
// (clamped to the end); true when the order of ids changed.
bool moveSelectedGroup(std::vector<Stroke>& strokes, const StrokeStackPanelState& state);

// Ends the host's drag, or continues it under a drag tag.
void endPanelDrag(PF_EventExtra& event) noexcept;
void continuePanelDrag(PF_EventExtra& event, A_long tag) noexcept;

// A private copy of the stroke list of "Mask Strokes", sharing points.
std::vector<Stroke> loadStrokeCopy(const PF_InData* in, PF_ParamDef* params[]);
// The same through the panel's own hold on the mask, so a drag event over
// a mask too large for the render document cache decodes it only when its
// bytes changed.
std::vector<Stroke> loadStrokeCopy(const PF_InData* in, PF_ParamDef* params[],
                                   StrokeStackPanelState& state);

// Marks the event handled (and always-update when it changed something),
// asks for the parameter UI's refresh, and redraws the panel now for
// pointer events through "PF AE App Suite" 6 (515 when it is missing). After
// an edit a failed redraw request is no failure: the edit stands.
void finishPanelEvent(const PF_InData* in, PF_OutData* out, PF_EventExtra& event, bool changed,
                      bool refresh);

// Switches the stroke of page row `row` to the visibility drag's target,
// once per drag; true when it changed.
bool applyVisibilityToRow(std::vector<Stroke>& strokes, const std::vector<std::uint64_t>& rows,
                          StrokeStackPanelState& state, std::int32_t row);

// "Mask Strokes" written from an edit.
void writeStrokeStack(const PF_InData* in, PF_ParamDef* params[],
                      const std::vector<Stroke>& strokes);
// The same from the Stroke Stack: its hold on the mask takes the bytes
// written and their Document, so that the next event over a mask too large
// for the render document cache decodes nothing.
void writeStrokeStack(const PF_InData* in, PF_ParamDef* params[],
                      const std::vector<Stroke>& strokes, StrokeStackPanelState& state);
// The same, taking the strokes over instead of copying their list for the
// written Document; returns the Document of the strokes "Mask Strokes"
// holds afterwards, to read for the rest of the event, or none when there
// was no memory for it (the strokes were then written from the list, which
// is left whole).
std::shared_ptr<const Document> writeStrokeStack(const PF_InData* in, PF_ParamDef* params[],
                                                 std::vector<Stroke>&& strokes,
                                                 StrokeStackPanelState& state);

// "Enable Painting" is on.
bool isEditingOn(PF_ParamDef* params[]);
// A stroke is being painted for this effect instance now.
bool isPaintingNow(const PF_InData* in);

}  // namespace brenvallis
