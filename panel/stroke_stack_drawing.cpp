/*
 * Paints the whole Stroke Stack panel for one draw event. drawCurrentView picks the stroke list
 * and its row list, either the live view or the snapshot of a reorder drag, and draw lays them out
 * in panel units. Later shapes cover earlier ones, so the background comes first, then buttons,
 * title, header, rows, footer and drop marker. RowPainter draws one row and asks
 * StackDrawInteraction whether the open scrub or typed entry replaces a stored value. Column
 * positions appear as literals in the header, the rows and the typing field, so a column can only
 * be moved by changing all three.
 */
#include "panel/stroke_stack_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "host/params.h"
#include "panel/stroke_stack_edits.h"
#include "panel/stroke_stack_geometry.h"
#include "panel/stroke_stack_panel.h"
#include "panel/stroke_stack_view.h"

namespace brenvallis {

namespace {

using namespace stack_colours;

// The top of page row n is 59 + 23n, so row 3 starts at 128. The header band ends at 58, one unit
// above row 0.
constexpr float kRowsTop = 59.0f;
// Row fills are 22 high, which leaves one unit of background between neighbours.
constexpr float kRowPitch = 23.0f;
constexpr float kCellBaseline = 16.0f;  // a cell's text origin below its row's top
constexpr float kLabelY = 51.0f;

DRAWBOT_ColorRGBA grey(float level) {
    return DRAWBOT_ColorRGBA{level, level, level, 1.0f};
}

// A value shown as a grey or a checkerboard: 0..1, and a value that is not
// a number shows as 0.
float unitLevel(double v) {
    // The comparison is false for NaN, so NaN takes the zero branch. Testing v <= 0 the other way
    // round would let it reach the cast.
    return v > 0.0 ? static_cast<float>(std::min(v, 1.0)) : 0.0f;
}

std::string twoDecimals(double v) {
    // snprintf cuts a longer result to 63 characters and still ends it with a null, so a huge
    // value cannot overrun the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// Halves away from zero, as typed and scrubbed frames are shown.
double roundedFrame(double v) {
    // 12.5 becomes 13 and -12.5 becomes -13.
    return std::round(v);
}

const char* modeName(PaintMode mode) {
    switch (mode) {
        case PaintMode::Restore:
            return "Restore";
        case PaintMode::Invert:
            return "Invert";
        // Also catches a mode value outside the enumeration, so the function returns a literal in
        // every case.
        default:
            return "Erase";
    }
}

const char* lifetimeName(StrokeLifetime lifetime) {
    switch (lifetime) {
        case StrokeLifetime::Single:
            return "Single";
        case StrokeLifetime::Range:
            return "Range";
        default:
            return "Constant";
    }
}

bool isFrameKind(ScrubKind kind) {
    return kind == ScrubKind::StartFrame || kind == ScrubKind::EndFrame;
}

// What every row of one draw shares.
struct RowPainter {
    // The painter holds references and a plain pointer, so it must not outlive the draw call that
    // built it. That call fills the members by position, so their order matters.
    DrawbotCanvas& canvas;
    const PF_InData* in;
    const StrokeStackPanelState& state;
    const StackDrawInteraction& edit;
    const DRAWBOT_ColorRGBA& accent;

    // position indexes the stroke list and pageRow counts from the top of the visible page. They
    // differ on later pages and whenever the row list leaves strokes out.
    void draw(const Stroke& s, std::uint64_t position, std::uint64_t pageRow) const;

  private:
    void drawValues(const Stroke& s, float y) const;
    void drawFrames(const Stroke& s, float y) const;
    void drawTypingField(const Stroke& s, float y) const;
};

void RowPainter::draw(const Stroke& s, std::uint64_t position, std::uint64_t pageRow) const {
    const float y = kRowsTop + kRowPitch * static_cast<float>(pageRow);
    // Selection takes precedence over the shading of even rows. Either fill has to come before the
    // cells, which are drawn on top of it.
    if (state.selection.contains(s.id)) {
        canvas.fillRect(40, y, 430, 22, kSelectedRow);
    } else if (pageRow % 2 == 0) {
        canvas.fillRect(40, y, 430, 22, kShadedRow);
    }
    canvas.strokeRect(46, y + 6, 12, 12, s.enabled ? accent : kDisabledStrokeBox);
    // The 6-unit fill sits 3 units inside the 12-unit box. A disabled stroke keeps only a grey
    // outline.
    if (s.enabled) {
        canvas.fillRect(49, y + 9, 6, 6, accent);
    }
    const bool invert = s.mode == PaintMode::Invert;
    // Inversions show "layer" in place of a number. Other strokes show their id, and one with id 0
    // falls back to its 1-based place in the list, so position 4 shows "5".
    const std::string number = invert      ? std::string("layer")
                               : s.id != 0 ? std::to_string(s.id)
                                           : std::to_string(position + 1);
    canvas.drawText(67, y + kCellBaseline, 36, number, kText);
    canvas.drawText(109, y + kCellBaseline, 46, modeName(s.mode),
                    invert ? kInvertModeText : accent);
    // Colour, opacity and hardness are dashed out for an inversion, but its lifetime and frames
    // are still drawn below.
    if (invert) {
        canvas.drawText(161, y + kCellBaseline, 49, "--", kText);
        canvas.drawText(216, y + kCellBaseline, 49, "--", kText);
        canvas.drawText(271, y + kCellBaseline, 48, "--", kText);
    } else {
        drawValues(s, y);
    }
    canvas.drawText(325, y + kCellBaseline, 50, lifetimeName(s.lifetime), accent);
    drawFrames(s, y);
    // Must follow drawFrames, since the field's opaque fill hides the frame value already drawn
    // there.
    drawTypingField(s, y);
}

void RowPainter::drawValues(const Stroke& s, float y) const {
    // editKind holds a single kind, so at most one of these three values comes from the open edit
    // and the others stay as stored.
    const double level =
        edit.edits(s.id, ScrubKind::Colour) ? edit.editValue : double{s.targetLevel()};
    const double opacity = edit.edits(s.id, ScrubKind::Opacity) ? edit.editValue : s.opacity;
    const double hardness = edit.edits(s.id, ScrubKind::Hardness) ? edit.editValue : s.hardness;

    canvas.fillRect(161, y + 6, 11, 11, kSwatchFrame);
    canvas.fillRect(162, y + 7, 9, 9, grey(static_cast<float>(level)));
    canvas.drawText(176, y + kCellBaseline, 34, twoDecimals(level), accent);

    // A checkerboard that turns white as the opacity rises.
    canvas.fillRect(216, y + 6, 11, 11, kSwatchFrame);
    // Only the checkerboard uses the limited value. The text beside it prints the opacity as it
    // is.
    const float v = unitLevel(opacity);
    for (int w = 0; w < 2; ++w) {
        for (int u = 0; u < 2; ++u) {
            // Cells on the main diagonal start at 0.70 and the other two at 0.35.
            const float b = (u + w) % 2 == 1 ? 0.35f : 0.70f;
            // Each cell moves from its base grey towards white by the opacity. At 0.5 the greys
            // are 0.675 and 0.85, and at 1 both are white, so the pattern disappears. Two cells of
            // 4.5 fill the 9 units inside the frame.
            canvas.fillRect(217 + 4.5f * static_cast<float>(u),
                            y + 7 + 4.5f * static_cast<float>(w), 4.5f, 4.5f,
                            grey(b + (1.0f - b) * v));
        }
    }
    canvas.drawText(231, y + kCellBaseline, 34, twoDecimals(opacity), accent);
    canvas.drawText(271, y + kCellBaseline, 48, twoDecimals(hardness), accent);
}

void RowPainter::drawFrames(const Stroke& s, float y) const {
    // Constant strokes, and any unknown lifetime, have no frames to show, so the method returns
    // before strokeFrame is asked.
    if (s.lifetime != StrokeLifetime::Single && s.lifetime != StrokeLifetime::Range) {
        canvas.drawText(381, y + kCellBaseline, 40, "--", kText);
        canvas.drawText(427, y + kCellBaseline, 40, "--", kText);
        return;
    }
    // While this stroke's start is being edited the pending value is shown, rounded here because
    // editValue keeps its fraction. Otherwise the frame is worked out from the stored stroke,
    // where false asks for the start and true, below, for the end.
    const double start = edit.edits(s.id, ScrubKind::StartFrame) ? roundedFrame(edit.editValue)
                                                                 : strokeFrame(in, s, false);
    canvas.drawText(381, y + kCellBaseline, 40, formatFrame(start), accent);
    if (s.lifetime == StrokeLifetime::Range) {
        const double end = edit.edits(s.id, ScrubKind::EndFrame) ? roundedFrame(edit.editValue)
                                                                 : strokeFrame(in, s, true);
        canvas.drawText(427, y + kCellBaseline, 40, formatFrame(end), accent);
    } else {
        // A Single stroke has only a start. Its dash keeps the accent, unlike the neutral dashes
        // of a Constant stroke.
        canvas.drawText(427, y + kCellBaseline, 40, "--", accent);
    }
}

// The typed frame covers the frame value drawn under it.
void RowPainter::drawTypingField(const Stroke& s, float y) const {
    // Passing editKind back to edits makes that call a test of the stroke id alone, so the field
    // appears only in the row being typed into and only for a frame column.
    if (!edit.typing || !isFrameKind(edit.editKind) || !edit.edits(s.id, edit.editKind)) {
        return;
    }
    const bool start = edit.editKind == ScrubKind::StartFrame;
    // These are the Start and End column edges also given to drawColumnHeader. Both columns are 46
    // wide, so the field is 44 wide.
    const float x0 = start ? 378.0f : 424.0f;
    const float x1 = start ? 424.0f : 470.0f;
    const float fieldWidth = x1 - x0 - 2;
    canvas.fillRect(x0 + 1, y + 2, fieldWidth, 19,
                    edit.typedTextSelected ? kTypedTextSelected : kTypingCaretField);
    canvas.strokeRect(x0 + 1, y + 2, fieldWidth, 19, accent);
    canvas.drawText(x0 + 3, y + kCellBaseline, x1 - x0 - 6, edit.typedText, accent);
    if (!edit.typedTextSelected) {
        // The caret advances 6 units per character from the text's left edge and stops 3 units
        // before the column ends. In the Start column caret 2 is at 393, while caret 7 would be at
        // 423 and is held at 421.
        const float c = std::min(x0 + 3 + 6.0f * static_cast<float>(edit.caret), x1 - 3);
        canvas.drawLine(c, y + 5, c, y + 18, 1, accent);
    }
}

const char* titleOf(const StrokeStackPanelState& state, bool filterOn) {
    // The lock is tested first, so a locked stack never names the filter in its title.
    if (state.locked) {
        return "Stroke Stack | Playback (locked)";
    }
    return filterOn ? "Stroke Stack | Current frame only" : "Stroke Stack | All strokes";
}

void drawHeader(DrawbotCanvas& canvas) {
    canvas.fillRect(40, 35, 430, 23, kHeaderBand);
    // With centred text x is the middle of the column. The literals in these five calls follow the
    // rule of drawColumnHeader: Colour spans 158 to 213, giving centre 185.5 and width 51.
    canvas.drawText(52, kLabelY, 20, "On", kText, TextAlign::Centre);
    canvas.drawText(85, kLabelY, 38, "Stroke", kText, TextAlign::Centre);
    canvas.drawText(132, kLabelY, 48, "Mode", kText, TextAlign::Centre);
    canvas.drawText(185.5f, kLabelY, 51, "Colour", kText, TextAlign::Centre);
    canvas.drawText(240.5f, kLabelY, 51, "Opacity", kText, TextAlign::Centre);
    drawColumnHeader(canvas, 268, 322, "Hardness");
    drawColumnHeader(canvas, 322, 378, "Lifetime");
    drawColumnHeader(canvas, 378, 424, "Start");
    drawColumnHeader(canvas, 424, 470, "End");
    // One line at the left edge of every column after the first. These positions must match the
    // column edges used for the labels.
    for (float x : {64.0f, 106.0f, 158.0f, 213.0f, 268.0f, 322.0f, 378.0f, 424.0f}) {
        canvas.fillRect(x, 39, 1, 15, kSeparator);
    }
}

void drawFooter(DrawbotCanvas& canvas, const PF_InData* in, const StrokeStackPanelState& state,
                std::size_t rowCount) {
    // Rounds up, so one row beyond a full page adds a page. The minimum of 1 keeps an empty list
    // from reading "page 1 / 0".
    const std::size_t pages =
        std::max<std::size_t>(1, (rowCount + kRowsPerPage - 1) / kRowsPerPage);
    char text[128];
    // rowCount is the number of listed rows, which can be smaller than the number of strokes. The
    // casts match the arguments to the widths that %lld and %zu expect.
    std::snprintf(text, sizeof text, "%zu strokes | frame %lld | page %zu / %zu", rowCount,
                  static_cast<long long>(currentFrame(in)),
                  static_cast<std::size_t>(state.pageStart / kRowsPerPage + 1), pages);
    canvas.drawText(120, 332, 350, text, kFooter);
}

void drawDropMarker(DrawbotCanvas& canvas, std::int32_t gap, const DRAWBOT_ColorRGBA& accent) {
    // Gap n is the top edge of page row n: gap 0 lies at 59 and gap 2 at 105. The 2-unit bar is
    // centred on that edge.
    const float l = kRowsTop + kRowPitch * static_cast<float>(gap);
    canvas.fillRect(40, l - 1, 430, 2, accent);
    // A small arrowhead at the left end of the bar, pointing right into the list.
    const std::array<DRAWBOT_PointF32, 3> tip{{{40, l - 4}, {46, l}, {40, l + 4}}};
    canvas.fillPolygon(tip, accent);
}

using Triangle = std::array<DRAWBOT_PointF32, 3>;

// The trash can of Delete and ClearAll.
void drawBinIcon(DrawbotCanvas& canvas, float e, float y, const DRAWBOT_ColorRGBA& ink) {
    canvas.strokeRect(e + 10, y + 10, 13, 13, ink);
    canvas.fillRect(e + 8, y + 7, 17, 2, ink);
    canvas.strokeRect(e + 13, y + 4, 7, 4, ink);
    canvas.fillRect(e + 14, y + 12, 1, 8, ink);
    canvas.fillRect(e + 18, y + 12, 1, 8, ink);
}

// A page with two lines of text; the arrow points the way it turns.
void drawPageIcon(DrawbotCanvas& canvas, float e, float y, bool next,
                  const DRAWBOT_ColorRGBA& ink) {
    canvas.strokeRect(e + 10, y + 5, 13, 18, ink);
    canvas.drawLine(e + 13, y + 9, e + 20, y + 9, 1, ink);
    canvas.drawLine(e + 13, y + 12, e + 20, y + 12, 1, ink);
    // The arrowhead sits beyond the right edge of the page for next and beyond the left edge for
    // previous, with the shaft reaching back over the page.
    if (next) {
        canvas.fillPolygon(Triangle{{{e + 27, y + 19}, {e + 22, y + 15}, {e + 22, y + 23}}}, ink);
        canvas.fillRect(e + 16, y + 18, 9, 2, ink);
    } else {
        canvas.fillPolygon(Triangle{{{e + 4, y + 19}, {e + 9, y + 15}, {e + 9, y + 23}}}, ink);
        canvas.fillRect(e + 6, y + 18, 9, 2, ink);
    }
}

void drawButtonIcon(DrawbotCanvas& canvas, StackButtonId id, float e, float y,
                    const DRAWBOT_ColorRGBA& ink, const DRAWBOT_ColorRGBA& mark) {
    // e is the left edge of a 32-unit icon cell and y the button's top. An id without a case draws
    // nothing, so its button stays a blank face. Only ClearAll uses mark.
    switch (id) {
        case StackButtonId::Invert:
            canvas.fillRect(e + 8, y + 6, 17, 1, ink);
            canvas.fillRect(e + 8, y + 22, 17, 1, ink);
            canvas.fillRect(e + 8, y + 6, 1, 17, ink);
            canvas.fillRect(e + 24, y + 6, 1, 17, ink);
            // Fills the upper-left half of the square, so the icon shows one half inked and the
            // other in the button's colour.
            canvas.fillPolygon(Triangle{{{e + 9, y + 7}, {e + 23, y + 7}, {e + 9, y + 21}}}, ink);
            canvas.drawLine(e + 9, y + 21, e + 23, y + 7, 1, ink);
            break;
        case StackButtonId::MoveEarlier:
            canvas.fillRect(e + 15, y + 10, 2, 12, ink);
            // The head overlaps the end of the shaft, so no gap shows between them.
            canvas.fillPolygon(Triangle{{{e + 8, y + 13}, {e + 16, y + 5}, {e + 24, y + 13}}}, ink);
            break;
        case StackButtonId::MoveLater:
            canvas.fillRect(e + 15, y + 6, 2, 12, ink);
            canvas.fillPolygon(Triangle{{{e + 8, y + 15}, {e + 16, y + 23}, {e + 24, y + 15}}},
                               ink);
            break;
        case StackButtonId::Delete:
            drawBinIcon(canvas, e, y, ink);
            break;
        case StackButtonId::ClearAll:
            // The bin with a warning badge.
            drawBinIcon(canvas, e, y, ink);
            // The badge covers a corner of the bin, and the exclamation mark has to be drawn after
            // the circle to be seen.
            canvas.fillCircle(e + 23, y + 8, 6, ink);
            canvas.fillRect(e + 22, y + 3, 2, 7, mark);
            canvas.fillRect(e + 22, y + 12, 2, 2, mark);
            break;
        case StackButtonId::PreviousPage:
        case StackButtonId::NextPage:
            drawPageIcon(canvas, e, y, id == StackButtonId::NextPage, ink);
            break;
        default:
            break;
    }
}

// A funnel with a clock: show only the strokes alive at this frame.
void drawFrameFilterToggle(DrawbotCanvas& canvas, bool locked, bool filterOn) {
    // Locked is tested first, so an active filter on a locked stack looks dimmed, and the outline
    // below follows the same rule.
    const DRAWBOT_ColorRGBA& f = locked ? kDisabledIcon : filterOn ? kFilterOn : kButtonIcon;
    // This rectangle must agree with hitTestStackButton, which accepts x 440 to 469 and y 4 to 29.
    canvas.fillRect(440, 4, 30, 26, kButtonFace);
    canvas.strokeRect(440, 4, 30, 26, filterOn && !locked ? kFilterOn : kButtonOutline);
    const std::array<DRAWBOT_PointF32, 6> funnel{
        {{445, 9}, {462, 9}, {456, 16}, {456, 24}, {452, 21}, {452, 16}}};
    canvas.fillPolygon(funnel, f);
    canvas.fillCircle(463, 22, 6, f);
    // The smaller disc in the button's colour turns the clock into a ring 1.5 units thick. The
    // hands are drawn after it so that they stay visible.
    canvas.fillCircle(463, 22, 4.5f, kButtonFace);
    canvas.drawLine(463, 19, 463, 22, 1, f);
    canvas.drawLine(463, 22, 466, 23, 1, f);
}

}  // namespace

// Copies the plain values, but typedText only refers to the characters, so the result must not be
// kept once the typed text changes.
StackDrawInteraction StackDrawInteraction::of(const StrokeStackPanelState& state) {
    StackDrawInteraction view;
    view.editKind = state.scrubKind;
    view.editStrokeId = state.scrubStrokeId;
    view.editValue = state.scrubValue;
    view.typing = state.typing;
    view.typedTextSelected = state.typedTextSelected;
    view.typedText = state.typedText;
    view.caret = state.caret;
    // A press that has not yet moved shows no marker. If any of the three conditions fails,
    // dropGap keeps its default of -1 and draw skips the marker.
    if (state.reorderActive && state.reorderMoved && state.dropGap >= 0) {
        view.dropGap = state.dropGap;
    }
    return view;
}

void drawColumnHeader(DrawbotCanvas& canvas, float a, float b, std::string_view label) {
    // For Hardness, 268 to 322, the centre is 295 and the width 50, which leaves 2 units free on
    // each side.
    canvas.drawText((a + b) / 2, kLabelY, b - a - 4, label, kText, TextAlign::Centre);
}

void StrokeStackPanel::drawButtonColumn(DrawbotCanvas& canvas, const std::vector<Stroke>& strokes,
                                        const StrokeStackPanelState& state,
                                        const std::vector<std::uint64_t>& rows, bool filterOn) {
    // Buttons that do not act keep their face and outline; only the icon dims.
    const DRAWBOT_ColorRGBA& mark = state.locked ? kDisabledIcon : kClearAllMark;
    for (const StackButtonRect& b : kStackButtons) {
        const float x = static_cast<float>(b.x);
        const float y = static_cast<float>(b.y);
        const float w = static_cast<float>(b.width);
        const float h = static_cast<float>(b.height);
        // Centres the 32-unit icon cell in the button: a width of 40 would shift the icon by 4.
        const float e = x + (w - 32) / 2;
        // Uses the strokes and rows being drawn, so during a reorder drag the answer follows the
        // snapshot.
        const bool enabled = isStackButtonEnabled(b.id, strokes, state, rows);
        // Disabled is tested first, so the red of ClearAll appears only while the button acts.
        const DRAWBOT_ColorRGBA& ink = !enabled                          ? kDisabledIcon
                                       : b.id == StackButtonId::ClearAll ? kClearAllIcon
                                                                         : kButtonIcon;
        canvas.fillRect(x, y, w, h, kButtonFace);
        canvas.strokeRect(x, y, w, h, kButtonOutline);
        drawButtonIcon(canvas, b.id, e, y, ink, mark);
    }
    drawFrameFilterToggle(canvas, state.locked, filterOn);
}

void StrokeStackPanel::drawCurrentView(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                                       StrokeStackPanelState& state) {
    // Returns without setting PF_EO_HANDLED_EVENT, so a skipped draw is not reported as handled.
    if (event == nullptr || (event->evt_in_flags & PF_EI_DONT_DRAW) != 0) {
        return;
    }
    // Only the strokes and rows come from the snapshot. Selection, page and drop marker are still
    // read from the current state.
    if (state.reorderActive) {
        // The reorder drag shows the stack as it was when the drag began.
        draw(in, params, event, state.reorderSnapshot, state.reorderSnapshotRows, state);
        return;
    }
    // Has to come before buildRowView, which takes this list and returns positions into it.
    const std::vector<Stroke>& strokes = viewStrokes(in, params, state);
    const std::vector<std::uint64_t>& rows =
        buildRowView(in, params, strokes, state, state.viewSerial);
    draw(in, params, event, strokes, rows, state);
}

void StrokeStackPanel::draw(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                            const std::vector<Stroke>& strokes,
                            const std::vector<std::uint64_t>& rows,
                            const StrokeStackPanelState& state) {
    DrawbotCanvas canvas(in, event);
    const bool filterOn = params[ae::kParamCurrentFrameOnly]->u.bd.value != 0;
    const DRAWBOT_ColorRGBA& accent = stackAccent(state.locked);
    const StackDrawInteraction edit = StackDrawInteraction::of(state);

    canvas.fillRect(0, 0, canvas.width(), canvas.height(), kBackground);
    drawButtonColumn(canvas, strokes, state, rows, filterOn);
    canvas.drawText(kStackTitle.x, kStackTitle.y, kStackTitle.width, titleOf(state, filterOn),
                    kText);
    drawHeader(canvas);

    const RowPainter painter{canvas, in, state, edit, accent};
    // pageStart counts rows, not pages. The second condition ends a last page that is only partly
    // filled.
    for (std::uint64_t e = 0; e < kRowsPerPage && state.pageStart + e < rows.size(); ++e) {
        const std::uint64_t position = rows[state.pageStart + e];
        // A row whose position is past the end of the list is left blank. The counter still
        // advances, so the rows below keep their places.
        if (position < strokes.size()) {
            painter.draw(strokes[position], position, e);
        }
    }
    // Tests the rows and not the strokes, so the message also appears when strokes exist but none
    // is listed.
    if (rows.empty()) {
        canvas.drawText(49, 81, 421, "No strokes in this view. Paint in the Composition panel.",
                        kText);
    }
    drawFooter(canvas, in, state, rows.size());
    if (edit.dropGap >= 0) {
        drawDropMarker(canvas, edit.dropGap, accent);
    }
    // OR keeps any output flags already set on the event.
    event->evt_out_flags |= PF_EO_HANDLED_EVENT;
}

}  // namespace brenvallis
