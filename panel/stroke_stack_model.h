// The Stroke Stack's rules without a host: what the band answers to an event
// given plain values (the event's point, key and modifiers, the band's state,
// the strokes on show and their rows, the layer's timing) - the cursor, the
// Info panel's lines, where an event goes, what a key or a click does, and
// each step of a drag. The adapter (stroke_stack_panel.cpp for the events,
// keys and clicks; stroke_stack_hover.cpp, stroke_stack_drags.cpp and
// stroke_stack_scrub.cpp for the cursor and the drags) reads the host's
// records into these values and carries the answer out through the panel's
// writers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/stroke.h"
#include "panel/stroke_stack_panel_state.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"

namespace brenvallis {

// The kinds of Effect Controls event the band tells apart.
enum class StackEventKind { Draw, Click, Drag, Cursor, Key, Other };

// Where an event goes once the brush toolbar and the alpha-mode strip have
// passed it on: a click or drag event carrying one of the band's drag tags
// carries that drag on (or ends it); a key reaches the band only while it
// takes edits and has state; clicks, draws and cursor events are the band's
// when they fall in it.
enum class StackRoute { Ignore, ContinueDrag, Key, Band };
StackRoute answerStackRoute(StackEventKind kind, A_intptr_t dragTag, bool stopped, bool hasState);

// What the band does with a click, draw or cursor event in it: a draw is
// drawn; while stopped (locked or painting) anything else only says why;
// else the cursor is answered or the click dispatched.
enum class StackBandAction { Draw, LockedNotice, Hover, Click };
StackBandAction answerBandEvent(StackEventKind kind, bool stopped);

// The two Info-panel lines the band shows. They take no memory of their
// own: a notice shown after an edit is written can never fail the event.
class StackInfoText {
  public:
    // The title is kept up to 99 characters; the hint must outlive the lines
    // (every hint is a literal).
    StackInfoText(const char* title, const char* hint) noexcept;

    const char* title() const noexcept { return title_.data(); }
    const char* hint() const noexcept { return hint_; }

    // The same texts.
    bool operator==(const StackInfoText& other) const noexcept;

  private:
    std::array<char, 100> title_{};
    const char* hint_;
};

// A button's lines; none for None.
std::optional<StackInfoText> stackButtonInfo(StackButtonId button) noexcept;
// A value column's lines with the value as "%.3f".
StackInfoText scrubInfo(ScrubKind kind, double value) noexcept;
// Why the band takes nothing now: a stroke is being painted, or Playback.
StackInfoText lockedNotice(bool painting) noexcept;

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

// What a key does to the band: Escape ends a reorder drag or undoes a
// scrub or a sweep; Home, End, PageUp and PageDown page while the band has
// the focus, no drag is going and no modifier is held.
enum class StackKeyAction {
    None,
    EndReorder,
    CancelValueDrag,  // needs the parameters
    PageFirst,        // the paging actions need the parameters
    PageLast,
    PageBack,
    PageForward,
};

// A key going down while the band takes edits; `controlKey` is the key's
// control code, -1 for a character.
StackKeyAction answerStackKey(const StrokeStackPanelState& state, std::int32_t controlKey,
                              PF_Modifiers modifiers);

// The drag a continuation reference names.
enum class StackDragKind { None, Visibility, Reorder, Scrub };
StackDragKind stackDragOfTag(A_intptr_t tag);

// A drag event of one of the band's drags goes on when its drag is still
// going and the band is not stopped (locked or painting); None ends it.
StackDragKind answerStackDragEvent(const StrokeStackPanelState* state, A_intptr_t tag,
                                   bool stopped);

// What a fresh click in the band lands on.
enum class StackClickKind {
    None,           // nothing: outside the buttons and the rows shown
    Button,         // a button (`button`), which acts only when `buttonActs`
    Visibility,     // the On cell: switch the stroke and sweep on
    Reorder,        // the stroke name, pressed: the reorder drag begins
    Select,         // a cell that only selects (a released name, an inversion's mode, ...)
    SwitchMode,     // the mode cell of an Erase or Restore stroke
    CycleLifetime,  // the Lifetime cell
    Scrub,          // a value cell the stroke takes (`scrub`)
};

struct StackClickTarget {
    StackClickKind kind = StackClickKind::None;
    StackButtonId button = StackButtonId::None;
    bool buttonActs = false;
    std::int32_t row = -1;                    // the page row of a row click
    std::uint64_t position = kNoStrokeIndex;  // the stroke position of its row
    ScrubKind scrub = ScrubKind::None;

    bool operator==(const StackClickTarget&) const = default;
};

// A fresh left click at band point `point`; `lastTime` is set for a click
// that carries the button's release (it types frames, never scrubs, and
// opens no reorder drag). Every row click also selects its stroke.
StackClickTarget answerStackClick(const StrokeStackPanelState& state, const StackView& view,
                                  PF_Point point, bool lastTime);

// The lines a drag shows: the sweep's (by the visibility it sets), the
// reorder's, the typed frame entry's, and a typed range too long to hold.
StackInfoText sweepInfo(bool enabling) noexcept;
StackInfoText reorderInfo() noexcept;
StackInfoText frameEntryInfo() noexcept;
StackInfoText frameRangeTooLongInfo() noexcept;

// One drag event of the On column's sweep at band point `point`: the page
// rows from..to (none when from > to) it switches, and the row the sweep is
// on afterwards (-1 off the list or off the column, where the next return
// starts a new sweep).
struct StackSweepStep {
    std::int32_t from = 0;
    std::int32_t to = -1;
    std::int32_t lastDragRow = -1;

    bool operator==(const StackSweepStep&) const = default;
};
StackSweepStep answerSweepStep(std::int32_t lastDragRow, PF_Point point);

// One drag event of the reorder drag at band y, `nowNanos` on the steady
// clock: the press counts as moved past 2 pixels of travel; held above or
// below the list the drag turns a page at once and then one every 300 ms;
// the drop gap and the stroke it lies before follow the pointer over the
// snapshot. Updates the drag's fields of `state`.
struct StackReorderStep {
    bool shown = false;  // the page, the drop gap or the moved flag changed
    bool drop = false;   // released after moving: the group goes to the drop gap

    bool operator==(const StackReorderStep&) const = default;
};
StackReorderStep answerReorderStep(StrokeStackPanelState& state, std::int32_t y,
                                   std::int64_t nowNanos, bool release);

// A frame scrub still within 2 x 3 pixels of its press is a click: held
// there, or, released there, typing opens. Once moved it scrubs for good.
// `point` is in the coordinates of the press the state keeps.
enum class StackScrubHold { Scrubs, Held, OpenTyping };
StackScrubHold answerScrubHold(StrokeStackPanelState& state, PF_Point point, bool release);

// The scrubbed value after the pointer moved to x: 0.01 a pixel in 0..1, or
// a frame a pixel within +-1,000,000; Ctrl 0.1x, else Shift 10x. True when
// it changed (the value is then due to be written).
bool moveScrubValue(StrokeStackPanelState& state, std::int32_t x, PF_Modifiers modifiers);

// A scrub writes or redraws when it did not yet, the clock went back, or
// 16 ms passed since it last did.
bool scrubThrottleDue(std::int64_t lastMicros, std::int64_t nowMicros);

}  // namespace brenvallis
