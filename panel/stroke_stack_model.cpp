/*
 * Decides what the band answers to events, from plain values and without calling the host. An
 * event is first routed by kind and drag tag, then a band event becomes a draw, a notice, a hover
 * or a click. Hover and click share one hit order, buttons before rows, and one rule for which
 * value cells a stroke takes, so the cursor matches what a press would do. Most answers leave the
 * panel state alone; the reorder step, the scrub hold and the scrub move update its drag fields,
 * so they must run once per drag event.
 */
#include "panel/stroke_stack_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "panel/panel_event.h"
#include "panel/stroke_stack_edits.h"
#include "panel/stroke_stack_geometry.h"
#include "panel/stroke_stack_panel.h"
#include "panel/stroke_stack_view.h"

namespace brenvallis {

namespace {

struct ButtonTip {
    StackButtonId id;
    const char* title;
    const char* hint;
};

// Searched by id, so the order here is free. The hints must stay literals, because StackInfoText
// keeps only a pointer to them.
constexpr ButtonTip kButtonTips[] = {
    {StackButtonId::Invert, "Invert mask",
     "Append an inversion to the layer's ordered stroke stack"},
    {StackButtonId::MoveEarlier, "Move selected strokes earlier",
     "Move the selection one position, preserving relative order"},
    {StackButtonId::MoveLater, "Move selected strokes later",
     "Move the selection one position, preserving relative order"},
    {StackButtonId::Delete, "Delete selected strokes",
     "Delete the selected group in one edit; After Effects Undo can restore it"},
    {StackButtonId::PreviousPage, "Previous stroke page", "Selection is retained across pages"},
    {StackButtonId::NextPage, "Next stroke page", "Selection is retained across pages"},
    {StackButtonId::ClearAll, "Clear all strokes",
     "Confirmation required; After Effects Undo can restore cleared strokes"},
    {StackButtonId::FrameFilter, "Current frame filter",
     "Show only lifetimes active at this frame; selection outside the filter is retained"},
};

const char* scrubName(ScrubKind kind) {
    switch (kind) {
        case ScrubKind::Colour:
            return "colour";
        case ScrubKind::Opacity:
            return "opacity";
        case ScrubKind::Hardness:
            return "hardness";
        case ScrubKind::StartFrame:
            return "start frame";
        case ScrubKind::EndFrame:
            return "end frame";
        case ScrubKind::None:
            break;
    }
    // Reached for None, so the title still has a word to print.
    return "value";
}

// The value a scrub of this column would start from, as the Info panel
// shows it: frames unrounded.
double hoveredValue(const StackTiming& timing, const Stroke& s, ScrubKind kind) {
    switch (kind) {
        case ScrubKind::Colour:
            return s.targetLevel();
        case ScrubKind::Opacity:
            return s.opacity;
        case ScrubKind::Hardness:
            return s.hardness;
        // Takes both frame columns: EndFrame asks for the last frame, and what remains for the
        // first. Callers rule out None beforehand with scrubValueApplies.
        default:
            return strokeFrameAt(timing, s, kind == ScrubKind::EndFrame);
    }
}

// The clickable cells that are not values, with their lines.
std::optional<StackInfoText> cellInfo(const Stroke& s, std::int32_t px) noexcept {
    // The tests run left to right, so each of the first three needs only its column's right edge.
    // The left edge of the list is not checked here; the caller has already found a row under the
    // point.
    if (px < kStrokeColumnLeft) {
        return StackInfoText{"Brenvallis stroke visibility",
                             "Drag vertically in On; Esc restores touched strokes"};
    }
    if (px < kModeColumnLeft) {
        return StackInfoText{
            "Brenvallis stroke selection",
            "Shift-click selects a range across pages; drag stroke names to reorder the selected "
            "group"};
    }
    if (px < kColourColumnLeft) {
        // A click on an inversion's mode cell only selects, so no switching hint is offered and
        // the pointer stays plain.
        if (s.mode == PaintMode::Invert) {
            return std::nullopt;
        }
        return StackInfoText{"Brenvallis stroke mode",
                             "Click to switch Erase/Restore and reset Colour to 0/1"};
    }
    if (px >= kLifetimeColumnLeft && px < kStartColumnLeft) {
        return StackInfoText{
            "Brenvallis stroke lifetime",
            "Click to cycle Constant, Single, Range; drag Start/End frame numbers"};
    }
    // Value columns that the stroke does not take end here, such as x 170 in Colour on an
    // inversion: no lines, plain pointer.
    return std::nullopt;
}

}  // namespace

StackRoute answerStackRoute(StackEventKind kind, A_intptr_t dragTag, bool stopped, bool hasState) {
    switch (kind) {
        case StackEventKind::Click:
        case StackEventKind::Drag:
            // The tag is tested before the kind, since a click event can also carry a running
            // drag. Stopping is not considered here: the drag still has to reach
            // answerStackDragEvent, which ends it.
            if (stackDragOfTag(dragTag) != StackDragKind::None) {
                return StackRoute::ContinueDrag;
            }
            // An untagged click is a fresh press, while an untagged drag belongs to none of the
            // band's drags and is dropped.
            return kind == StackEventKind::Click ? StackRoute::Band : StackRoute::Ignore;
        case StackEventKind::Key:
            return stopped || !hasState ? StackRoute::Ignore : StackRoute::Key;
        case StackEventKind::Draw:
        case StackEventKind::Cursor:
            return StackRoute::Band;
        case StackEventKind::Other:
            break;
    }
    return StackRoute::Ignore;
}

StackBandAction answerBandEvent(StackEventKind kind, bool stopped) {
    // Must precede the stopped test, or a locked or painting band would no longer be drawn.
    if (kind == StackEventKind::Draw) {
        return StackBandAction::Draw;
    }
    if (stopped) {
        return StackBandAction::LockedNotice;
    }
    // Whatever is neither a draw nor a cursor event counts as a click, so callers must pass only
    // the kinds that the route sends to the band.
    return kind == StackEventKind::Cursor ? StackBandAction::Hover : StackBandAction::Click;
}

// The title is copied because scrubInfo builds it in a local buffer; the hint is kept as a
// pointer. Printing through "%s" keeps a percent sign in a title from being read as a format, and
// snprintf cuts a long title while still terminating it.
StackInfoText::StackInfoText(const char* title, const char* hint) noexcept : hint_(hint) {
    std::snprintf(title_.data(), title_.size(), "%s", title);
}

// Compares characters rather than hint pointers, so equal texts held at different addresses still
// match.
bool StackInfoText::operator==(const StackInfoText& other) const noexcept {
    return std::strcmp(title(), other.title()) == 0 && std::strcmp(hint(), other.hint()) == 0;
}

std::optional<StackInfoText> stackButtonInfo(StackButtonId button) noexcept {
    for (const ButtonTip& tip : kButtonTips) {
        if (tip.id == button) {
            return StackInfoText{tip.title, tip.hint};
        }
    }
    return std::nullopt;
}

StackInfoText scrubInfo(ScrubKind kind, double value) noexcept {
    char title[100];
    std::snprintf(title, sizeof title, "Brenvallis stroke %s: %.3f", scrubName(kind), value);
    // Only the frame columns open typing on a plain click, so only they get the hint that mentions
    // it.
    const bool frame = kind == ScrubKind::StartFrame || kind == ScrubKind::EndFrame;
    return StackInfoText{
        title, frame
                   ? "Click to type; drag: one frame per pixel; Shift: 10x; Ctrl: 0.1x; Esc cancels"
                   : "Drag left/right; Shift: 10x; Ctrl: 0.1x; Esc restores the starting value"};
}

StackInfoText lockedNotice(bool painting) noexcept {
    // Painting is reported first, even when playback would lock the band as well.
    if (painting) {
        return StackInfoText{"Brenvallis: painting",
                             "The new stroke joins the stack when the brush is released"};
    }
    return StackInfoText{"Brenvallis: Playback",
                         "Stroke stack editing and navigation are locked. Switch to Editing to "
                         "make changes."};
}

double strokeFrameAt(const StackTiming& timing, const Stroke& stroke, bool end) {
    // Both the stroke's scale and the frame duration are divisors below, so a zero in either would
    // give an infinity or NaN.
    if (timing.frameDuration == 0 || timing.timeScale == 0 || stroke.timeScale == 0) {
        return 0.0;
    }
    // In double precision: start + length may pass the 64-bit range.
    const double time = static_cast<double>(stroke.start) + (end ? stroke.length : 0.0);
    // Converts stroke time units to seconds and then to layer frames. The end is one less because
    // the lifetime stops before start + length. With start 2 and length 1 at stroke scale 1, and a
    // layer of scale 24 with frame duration 1, the start is 2 * 24 / 1 = 48 and the end is 3 * 24
    // / 1 - 1 = 71.
    return time * static_cast<double>(timing.timeScale) /
               (static_cast<double>(stroke.timeScale) * static_cast<double>(timing.frameDuration)) -
           (end ? 1.0 : 0.0);
}

// Hover and click both ask this, so the drag cursor appears just where a press can scrub. The
// frame columns look only at the lifetime, not at the mode.
bool scrubValueApplies(const Stroke& stroke, ScrubKind kind) {
    switch (kind) {
        case ScrubKind::Colour:
        case ScrubKind::Opacity:
        case ScrubKind::Hardness:
            return stroke.mode != PaintMode::Invert;
        case ScrubKind::StartFrame:
            return stroke.lifetime != StrokeLifetime::Constant;
        case ScrubKind::EndFrame:
            return stroke.lifetime == StrokeLifetime::Range;
        case ScrubKind::None:
            break;
    }
    return false;
}

StackHoverAnswer answerStackHover(const StrokeStackPanelState& state, const StackView& view,
                                  PF_Point point, const StackTiming& timing) {
    StackHoverAnswer answer{kCursorDefault, std::nullopt};
    const StackButtonId button = hitTestStackButton(point.h, point.v);
    if (button != StackButtonId::None) {
        // A disabled button keeps the plain pointer but still shows its lines, so the user can
        // read what it is for.
        if (isStackButtonEnabled(button, view.strokes, state, view.rows)) {
            answer.cursor = kCursorClickable;
        }
        answer.info = stackButtonInfo(button);
        return answer;
    }
    const std::int32_t row = stackRowAt(point.h, point.v);
    // The last page may be short. With 15 rows and pageStart 11, page rows 0 to 3 exist, and row 4
    // gives 15, which is not below 15, so the point counts as empty.
    if (row < 0 || state.pageStart + static_cast<std::uint64_t>(row) >= view.rows.size()) {
        return answer;
    }
    const std::uint64_t position = view.rows[state.pageStart + static_cast<std::uint64_t>(row)];
    // Rows are positions, not strokes; one beyond the stroke list is treated as an empty row
    // instead of being used as an index.
    if (position >= view.strokes.size()) {
        return answer;
    }
    const Stroke& s = view.strokes[position];
    const ScrubKind kind = scrubKindAtX(point.h);
    if (kind != ScrubKind::None && scrubValueApplies(s, kind)) {
        answer.cursor = kCursorHorizontalDrag;
        answer.info = scrubInfo(kind, hoveredValue(timing, s, kind));
        return answer;
    }
    // Also reached for a value column that the stroke does not take; cellInfo has no lines for
    // those, so the pointer stays plain.
    answer.info = cellInfo(s, point.h);
    if (answer.info) {
        answer.cursor = kCursorClickable;
    }
    return answer;
}

StackKeyAction answerStackKey(const StrokeStackPanelState& state, std::int32_t controlKey,
                              PF_Modifiers modifiers) {
    // Escape is handled before the focus and modifier tests below, so a drag can be cancelled
    // without focus or with Shift or Ctrl held for scrubbing.
    if (controlKey == PF_ControlCode_Escape) {
        if (state.reorderActive) {
            return StackKeyAction::EndReorder;
        }
        if (state.scrubKind != ScrubKind::None || state.visibilityDragActive) {
            return StackKeyAction::CancelValueDrag;
        }
        return StackKeyAction::None;
    }
    const bool dragging =
        state.reorderActive || state.visibilityDragActive || state.scrubKind != ScrubKind::None;
    // Paging is refused during a drag because the drag steps read pageStart to find their rows;
    // turning the page by key would move the rows under the pointer.
    if (!state.hasFocus || dragging || modifiers != 0) {
        return StackKeyAction::None;
    }
    switch (controlKey) {
        case PF_ControlCode_Home:
            return StackKeyAction::PageFirst;
        case PF_ControlCode_End:
            return StackKeyAction::PageLast;
        case PF_ControlCode_PageUp:
            return StackKeyAction::PageBack;
        case PF_ControlCode_PageDown:
            return StackKeyAction::PageForward;
        default:
            return StackKeyAction::None;
    }
}

StackDragKind stackDragOfTag(A_intptr_t tag) {
    switch (tag) {
        case kVisibilityDragTag:
            return StackDragKind::Visibility;
        case kReorderDragTag:
            return StackDragKind::Reorder;
        case kValueScrubTag:
            return StackDragKind::Scrub;
        default:
            return StackDragKind::None;
    }
}

StackDragKind answerStackDragEvent(const StrokeStackPanelState* state, A_intptr_t tag,
                                   bool stopped) {
    // The null test must come first, as the cases below read the state.
    if (state == nullptr || stopped) {
        return StackDragKind::None;
    }
    const StackDragKind drag = stackDragOfTag(tag);
    // The tag alone does not keep a drag alive: the matching flag in the state must still be set,
    // so a drag already ended there stops here even if the host sends further events for it.
    switch (drag) {
        case StackDragKind::Visibility:
            return state->visibilityDragActive ? drag : StackDragKind::None;
        case StackDragKind::Reorder:
            return state->reorderActive ? drag : StackDragKind::None;
        case StackDragKind::Scrub:
            return state->scrubDragGoing() ? drag : StackDragKind::None;
        case StackDragKind::None:
            break;
    }
    return StackDragKind::None;
}

namespace {

// A click carrying the last-time flag types frames; it never scrubs.
bool scrubApplies(const Stroke& s, ScrubKind kind, bool lastTime) {
    // With the release already in the click there is no drag to follow, so Colour, Opacity and
    // Hardness fall back to selecting, while the frame columns still answer because they can open
    // typing.
    return scrubValueApplies(s, kind) &&
           (!lastTime || kind == ScrubKind::StartFrame || kind == ScrubKind::EndFrame);
}

StackClickKind rowCellKind(const Stroke& shown, std::int32_t px, bool lastTime) {
    if (px < kStrokeColumnLeft) {
        return StackClickKind::Visibility;
    }
    if (px < kModeColumnLeft) {
        // A reorder needs the button held; a click that already carries its release can only
        // select.
        return lastTime ? StackClickKind::Select : StackClickKind::Reorder;
    }
    if (px < kColourColumnLeft) {
        return shown.mode == PaintMode::Erase || shown.mode == PaintMode::Restore
                   ? StackClickKind::SwitchMode
                   : StackClickKind::Select;
    }
    // Tested ahead of the value columns and without regard to mode or lifetime, so x 350 cycles
    // the lifetime on an inversion too.
    if (px >= kLifetimeColumnLeft && px < kStartColumnLeft) {
        return StackClickKind::CycleLifetime;
    }
    const ScrubKind kind = scrubKindAtX(px);
    // A value cell that the stroke refuses still selects it: x 230 in Opacity gives Scrub on an
    // Erase stroke but Select on an inversion.
    return kind != ScrubKind::None && scrubApplies(shown, kind, lastTime) ? StackClickKind::Scrub
                                                                          : StackClickKind::Select;
}

}  // namespace

StackClickTarget answerStackClick(const StrokeStackPanelState& state, const StackView& view,
                                  PF_Point point, bool lastTime) {
    StackClickTarget target;
    const StackButtonId button = hitTestStackButton(point.h, point.v);
    if (button != StackButtonId::None) {
        target.kind = StackClickKind::Button;
        target.button = button;
        // A disabled button still answers Button, with this false, so the caller can tell it from
        // a click on nothing.
        target.buttonActs = isStackButtonEnabled(button, view.strokes, state, view.rows);
        return target;
    }
    const std::int32_t row = stackRowAt(point.h, point.v);
    // The same bounds as in answerStackHover; a click below the last row shown keeps the target at
    // None, with row -1.
    if (row < 0 || state.pageStart + static_cast<std::uint64_t>(row) >= view.rows.size()) {
        return target;
    }
    const std::uint64_t position = view.rows[state.pageStart + static_cast<std::uint64_t>(row)];
    if (position >= view.strokes.size()) {
        return target;
    }
    target.row = row;
    target.position = position;
    target.kind = rowCellKind(view.strokes[position], point.h, lastTime);
    // The column is recorded only for a real scrub, so the other kinds leave `scrub` at None.
    if (target.kind == StackClickKind::Scrub) {
        target.scrub = scrubKindAtX(point.h);
    }
    return target;
}

StackInfoText sweepInfo(bool enabling) noexcept {
    return StackInfoText{
        enabling ? "Brenvallis: enabling visited strokes" : "Brenvallis: disabling visited strokes",
        "Drag vertically in On; each stroke is changed once; Esc restores touched strokes"};
}

StackInfoText reorderInfo() noexcept {
    return StackInfoText{
        "Move selected strokes",
        "Drag the stroke name; selected strokes move together on release; Esc cancels"};
}

StackInfoText frameEntryInfo() noexcept {
    return StackInfoText{"Brenvallis frame entry",
                         "Type a frame; Enter commits; Escape cancels; click and drag to scrub"};
}

StackInfoText frameRangeTooLongInfo() noexcept {
    return StackInfoText{"Frame range is too long",
                         "Choose a smaller start/end range, or press Escape to cancel"};
}

namespace {

constexpr std::int64_t kAutoScrollNanos = 300'000'000;  // one page a turn
constexpr std::int32_t kReorderThreshold = 2;           // pixels of travel before a press moves
// The largest offset inside the list, not its pixel count: 11 rows of 23 pixels cover offsets 0 to
// 252.
constexpr std::int32_t kListHeight = kStackListBottom - kStackListTop;  // 252
// In microseconds, unlike the auto-scroll delay above, which is in nanoseconds.
constexpr std::int64_t kScrubThrottleMicros = 16'000;
constexpr double kScrubFrameLimit = 1'000'000.0;

// The drop gap under band y and the stroke it lies before, from the
// snapshot the drag shows.
void findDropTarget(StrokeStackPanelState& state, std::int32_t y) {
    const std::vector<std::uint64_t>& rows = state.reorderSnapshotRows;
    // Comparing before subtracting keeps the unsigned difference from wrapping when the page
    // starts at or past the end.
    const std::uint64_t onPage =
        rows.size() > state.pageStart ? std::min(rows.size() - state.pageStart, kRowsPerPage) : 0;
    // Shifting the origin up by half a row, to 59 - 11 = 48, makes the gap change near a row's
    // middle: y 70 gives 22 / 23 = 0, y 71 gives 1. The clamp holds a pointer above the list at
    // gap 0 and one below it at the last gap of the page, which is 4 on a page of four rows.
    const std::int32_t gap =
        std::clamp((y - (kStackListTop - kStackRowHeight / 2)) / kStackRowHeight, 0,
                   static_cast<std::int32_t>(onPage));
    state.dropGap = gap;
    const std::uint64_t at = state.pageStart + static_cast<std::uint64_t>(gap);
    // The gap after a full page still has a target if more rows follow: with 30 rows and pageStart
    // 0, gap 11 points at row 11, the first of the next page.
    if (at < rows.size()) {
        state.reorderTargetIndex = rows[at];
        state.reorderTargetId =
            rows[at] < state.reorderSnapshot.size() ? state.reorderSnapshot[rows[at]].id : 0;
    } else {
        state.reorderTargetIndex = state.reorderSnapshot.size();
        state.reorderTargetId = 0;  // the end of the stack
    }
}

void autoScroll(StrokeStackPanelState& state, std::int32_t y, std::int64_t now) {
    // A zero time means no page was turned yet, so the first turn is immediate. Coming back onto
    // the list does not clear the time, so leaving it again within 300 ms waits out the rest.
    if (!state.reorderMoved || (y >= kStackListTop && y <= kStackListBottom) ||
        (state.lastAutoScrollNanos != 0 && now - state.lastAutoScrollNanos < kAutoScrollNanos)) {
        return;
    }
    if (y > kStackListBottom) {
        state.pageStart =
            std::min(state.pageStart + kRowsPerPage, lastPageStart(state.reorderSnapshotRows));
    } else {
        // Tested before subtracting, because pageStart is unsigned and would wrap below zero.
        state.pageStart = state.pageStart < kRowsPerPage ? 0 : state.pageStart - kRowsPerPage;
    }
    state.lastAutoScrollNanos = now;
}

}  // namespace

StackSweepStep answerSweepStep(std::int32_t lastDragRow, PF_Point point) {
    const std::int32_t x = point.h;
    const std::int32_t y = point.v - kStackListTop;
    const bool onList = y >= 0 && y <= kListHeight;
    // Off the column the sweep is dropped. Above or below the list it goes on only if it was on a
    // row before, so that the rows up to the edge are still switched.
    if (x < kOnColumnLeft || x >= kStrokeColumnLeft || (!onList && lastDragRow < 0)) {
        return StackSweepStep{};
    }
    const std::int32_t h = std::clamp(y / kStackRowHeight, 0, kStackRows - 1);
    StackSweepStep step;
    // Spans the rows skipped between two events. From row 8 to offset 260 below the list, 260 / 23
    // = 11 is clamped to 10, so rows 8 to 10 are switched and the sweep then has no current row.
    // The earlier row is included again, so the caller must tolerate repeats.
    step.from = lastDragRow < 0 ? h : std::min(lastDragRow, h);
    step.to = lastDragRow < 0 ? h : std::max(lastDragRow, h);
    step.lastDragRow = onList ? h : -1;
    return step;
}

StackReorderStep answerReorderStep(StrokeStackPanelState& state, std::int32_t y,
                                   std::int64_t nowNanos, bool release) {
    const std::uint64_t pageBefore = state.pageStart;
    const std::int32_t gapBefore = state.dropGap;
    const bool movedBefore = state.reorderMoved;
    // The flag is only ever set here, so returning to the press point does not turn the drag back
    // into a click. Two pixels of travel do not count, three do.
    if (std::abs(y - state.reorderStartY) > kReorderThreshold) {
        state.reorderMoved = true;
    }
    // The order matters: scrolling needs the moved flag from above, and the drop target must be
    // found on the page that scrolling leaves, or the gap would refer to the previous page.
    autoScroll(state, y, nowNanos);
    findDropTarget(state, y);
    StackReorderStep step;
    step.shown = state.pageStart != pageBefore || state.dropGap != gapBefore ||
                 state.reorderMoved != movedBefore;
    // The release event itself may set the moved flag, so a quick drag whose only event is its
    // release still drops.
    step.drop = release && state.reorderMoved;
    return step;
}

StackScrubHold answerScrubHold(StrokeStackPanelState& state, PF_Point point, bool release) {
    if (state.scrubMoved) {
        return StackScrubHold::Scrubs;
    }
    // The press still holds at 1 pixel sideways and 2 up or down. This is tested before the
    // release, so a release beyond that range scrubs instead of opening typing.
    if (std::abs(point.h - state.scrubStartX) >= 2 || std::abs(point.v - state.scrubStartY) >= 3) {
        state.scrubMoved = true;
        return StackScrubHold::Scrubs;
    }
    return release ? StackScrubHold::OpenTyping : StackScrubHold::Held;
}

bool moveScrubValue(StrokeStackPanelState& state, std::int32_t x, PF_Modifiers modifiers) {
    const bool frames =
        state.scrubKind == ScrubKind::StartFrame || state.scrubKind == ScrubKind::EndFrame;
    const double step = frames ? 1.0 : 0.01;
    const double low = frames ? -kScrubFrameLimit : 0.0;
    const double high = frames ? kScrubFrameLimit : 1.0;
    // Ctrl wins when both modifiers are held. The factor applies only to travel since the last
    // event, so changing modifiers in mid-drag does not rescale earlier movement: from 0.5, three
    // pixels right with Shift add 0.01 * 10 * 3 and give 0.8.
    const double factor = (modifiers & PF_Mod_CMD_CTRL_KEY) != 0 ? 0.1
                          : (modifiers & PF_Mod_SHIFT_KEY) != 0  ? 10.0
                                                                 : 1.0;
    const double v = std::clamp(
        state.scrubValue + step * factor * static_cast<double>(x - state.scrubLastX), low, high);
    // Advanced even when the value is held at a limit, so reversing responds at once: 50 pixels
    // past 1.0 and then 10 back gives 0.9.
    state.scrubLastX = x;
    if (v == state.scrubValue) {
        return false;
    }
    state.scrubValue = v;
    state.scrubDirty = true;
    return true;
}

bool scrubThrottleDue(std::int64_t lastMicros, std::int64_t nowMicros) {
    // A negative last time stands for no write or redraw yet. Accepting a clock that went back
    // keeps the scrub from stalling until it catches up.
    return lastMicros < 0 || nowMicros < lastMicros ||
           nowMicros - lastMicros >= kScrubThrottleMicros;
}

}  // namespace brenvallis
