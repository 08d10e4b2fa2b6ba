/*
 * Turns the document into what the stroke list shows: light copies of the strokes, the rows that
 * index them, the selection and the page. viewStrokes copies again when the document's identity
 * changes and then zeroes rowViewKey, which makes the next buildRowView rebuild its rows. Rows
 * hold positions in the stroke list, while the selection and its anchor hold stroke ids, so these
 * survive a change of order. The paging functions move pageStart in steps of whole pages.
 */
#include "panel/stroke_stack_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "host/params.h"
#include "host/preview_session.h"
#include "host/process_caches.h"
#include "host/render_document_cache.h"
#include "panel/stroke_identity.h"
#include "panel/stroke_stack_geometry.h"
#include "panel/stroke_stack_hover.h"
#include "panel/stroke_stack_panel.h"

namespace brenvallis {

namespace {

constexpr double kFrameLimit = 1'000'000.0;

bool filterOn(PF_ParamDef* params[]) {
    return params[ae::kParamCurrentFrameOnly]->u.bd.value != 0;
}

// The row of a stroke position; rows hold positions in increasing order.
std::optional<std::size_t> rowOf(const std::vector<std::uint64_t>& rows, std::uint64_t position) {
    // The first row not below the position is either its own row or proof that it has none: in
    // rows 2, 5, 9, position 5 gives row 1, while position 6 lands on 9 and gives nothing.
    const auto it = std::lower_bound(rows.begin(), rows.end(), position);
    if (it == rows.end() || *it != position) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - rows.begin());
}

std::optional<std::size_t> rowOfId(const std::vector<Stroke>& strokes,
                                   const std::vector<std::uint64_t>& rows, std::uint64_t id) {
    // A linear search, because ids follow no order along the rows; a row pointing past the list is
    // skipped.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] < strokes.size() && strokes[rows[i]].id == id) {
            return i;
        }
    }
    return std::nullopt;
}

std::uint64_t lastPageStartOf(std::uint64_t rowCount) {
    // Taking one off first keeps a full last page from being followed by an empty one: 22 rows
    // give 21 / 11 * 11 = 11, 23 rows give 22. Zero is handled apart because the unsigned
    // subtraction would wrap.
    return rowCount == 0 ? 0 : (rowCount - 1) / kRowsPerPage * kRowsPerPage;
}

}  // namespace

std::int64_t currentFrame(const PF_InData* in) {
    return currentLayerFrame(in);
}

double strokeFrame(const PF_InData* in, const Stroke& stroke, bool end) {
    return strokeFrameAt(stackTimingOf(in), stroke, end);
}

std::int32_t roundFrame(double frame) {
    // A NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(frame)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::clamp(std::round(frame), -kFrameLimit, kFrameLimit));
}

std::string formatFrame(double frame) {
    // Room for the longest finite double in this format: 309 digits, a sign and the terminator.
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", std::round(frame));
    return text;
}

bool isStrokeActiveNow(const PF_InData* in, const Stroke& stroke) {
    // Only the lifetime fields reach the probe, so the stroke's enabled flag cannot affect the
    // answer and its points are not copied.
    Stroke probe;
    probe.lifetime = stroke.lifetime;
    probe.start = stroke.start;
    probe.timeScale = stroke.timeScale;
    probe.length = stroke.length;
    return probe.isVisibleAt(in->current_time, in->time_scale == 0 ? 1u : in->time_scale);
}

std::vector<std::uint64_t> collectVisibleRows(const PF_InData* in, PF_ParamDef* params[],
                                              const std::vector<Stroke>& strokes) {
    const bool filter = filterOn(params);
    std::vector<std::uint64_t> rows;
    rows.reserve(filter ? 0 : strokes.size());
    for (std::uint64_t i = 0; i < strokes.size(); ++i) {
        if (!filter || isStrokeActiveNow(in, strokes[i])) {
            rows.push_back(i);
        }
    }
    return rows;
}

Stroke listCopyOf(const Stroke& s) {
    // Copied field by field to leave the points behind; a further field the list is to show must
    // be added here, or it appears with its default.
    Stroke c;
    c.mode = s.mode;
    c.hardness = s.hardness;
    c.opacity = s.opacity;
    c.lifetime = s.lifetime;
    c.start = s.start;
    c.timeScale = s.timeScale;
    c.length = s.length;
    c.enabled = s.enabled;
    c.id = s.id;
    c.colour = s.colour;
    return c;
}

std::uint64_t lastPageStart(const std::vector<std::uint64_t>& rows) {
    return lastPageStartOf(rows.size());
}

void selectStrokeRow(const std::vector<Stroke>& strokes, const std::vector<std::uint64_t>& rows,
                     StrokeStackPanelState& state, std::uint64_t position, bool shift) {
    const std::uint64_t clicked = strokes[position].id;
    // The anchor stays put during Shift clicks, so each range starts from the same stroke. With
    // the anchor in row 2, a click in row 5 adds rows 2 to 5; a later one in row 3 removes
    // nothing.
    if (shift && state.anchorId != 0) {
        const auto anchorRow = rowOfId(strokes, rows, state.anchorId);
        const auto clickedRow = rowOf(rows, position);
        if (anchorRow && clickedRow) {
            for (std::size_t r = std::min(*anchorRow, *clickedRow);
                 r <= std::max(*anchorRow, *clickedRow); ++r) {
                state.selection.insert(strokes[rows[r]].id);
            }
        } else {
            // The anchor or the clicked stroke has no row, as when the filter hides it, so there
            // is no range to add.
            state.selection.insert(clicked);
        }
    } else {
        // Shift gets here only without an anchor and then selects the clicked stroke alone.
        if (!state.selection.contains(clicked) || shift) {
            state.selection = {clicked};
        }
        state.anchorId = clicked;
    }
    // Recorded as synced, so buildRowView sees no outside change once the parameter names this
    // stroke.
    state.lastSyncedIndex = position;
    state.lastSyncedId = clicked;
}

void scrollToStroke(const PF_InData* in, PF_ParamDef* params[], const std::vector<Stroke>& strokes,
                    StrokeStackPanelState& state, std::uint64_t position) {
    if (position >= strokes.size() ||
        (filterOn(params) && !isStrokeActiveNow(in, strokes[position]))) {
        return;
    }
    // The rows counted rather than collected: this runs after an edit is
    // written, where nothing may fail any more.
    const bool filter = filterOn(params);
    std::uint64_t row = 0;
    std::uint64_t rowCount = 0;
    for (std::uint64_t i = 0; i < strokes.size(); ++i) {
        if (!filter || isStrokeActiveNow(in, strokes[i])) {
            // Counts the shown strokes before this one, which is its row. With 24 before it, the
            // page starts at 24 / 11 * 11 = 22.
            row += i < position ? 1 : 0;
            ++rowCount;
        }
    }
    state.pageStart = std::min(row / kRowsPerPage * kRowsPerPage, lastPageStartOf(rowCount));
}

void pageToFirst(StrokeStackPanelState& state) {
    state.pageStart = 0;
}

void pageToLast(StrokeStackPanelState& state, const std::vector<std::uint64_t>& rows) {
    state.pageStart = lastPageStart(rows);
}

void pageBack(StrokeStackPanelState& state) {
    // Compared before subtracting, because the unsigned start would wrap below zero.
    state.pageStart = state.pageStart < kRowsPerPage ? 0 : state.pageStart - kRowsPerPage;
}

void pageForward(StrokeStackPanelState& state, const std::vector<std::uint64_t>& rows) {
    state.pageStart = std::min(state.pageStart + kRowsPerPage, lastPageStart(rows));
}

const std::vector<Stroke>& StrokeStackPanel::viewStrokes(const PF_InData* in, PF_ParamDef* params[],
                                                         StrokeStackPanelState& state) {
    std::shared_ptr<const Document> source;
    std::uint64_t identity = 0;
    // A live preview document takes precedence over the one stored in the parameter.
    if (ae::PreviewDocumentRef live = ae::processCaches().previews.liveDocument(in)) {
        source = std::move(live.document);
        identity = live.serial;
    } else {
        ae::DocumentLoadInfo info;
        source = state.maskDocument.load(in, params[ae::kParamMaskStrokes]->u.arb_d.value, &info);
        identity = info.generation;
    }
    // Identity 0 cannot be matched to an earlier copy, so it copies on each call.
    if (identity == 0 || identity != state.viewSerial) {
        state.viewList.clear();
        state.viewList.reserve(source->strokes.size());
        for (const Stroke& s : source->strokes) {
            state.viewList.push_back(listCopyOf(s));
        }
        // Set after the copy, so one that throws partway is made again at the next call.
        state.viewSerial = identity;
        state.rowViewKey = 0;
    }
    return state.viewList;
}

const std::vector<std::uint64_t>& StrokeStackPanel::buildRowView(const PF_InData* in,
                                                                 PF_ParamDef* params[],
                                                                 const std::vector<Stroke>& strokes,
                                                                 StrokeStackPanelState& state,
                                                                 std::uint64_t generation) {
    const bool filter = filterOn(params);
    // Time matters only while the filter is on; without it, the rows are the same at each frame.
    const bool reuse =
        generation != 0 && generation == state.rowViewKey && filter == state.rowViewFilter &&
        (!filter ||
         (in->current_time == state.rowViewTime && in->time_scale == state.rowViewTimeScale));
    if (!reuse &&
        (filter != state.rowViewFilter || (filter && in->current_time != state.rowViewTime))) {
        state.pageStart = 0;
    }
    state.rowViewFilter = filter;
    state.rowViewTime = in->current_time;
    if (!reuse) {
        state.strokeIds.clear();
        state.strokeIds.reserve(strokes.size());
        for (const Stroke& s : strokes) {
            // Id 0 stays out of the set, so the pruning below also drops it from the selection.
            if (s.id != 0) {
                state.strokeIds.insert(s.id);
            }
        }
        state.rowView = collectVisibleRows(in, params, strokes);
        state.rowViewKey = generation;
        state.rowViewTimeScale = in->time_scale;
        std::erase_if(state.selection,
                      [&](std::uint64_t id) { return !state.strokeIds.contains(id); });
        if (!state.strokeIds.contains(state.anchorId)) {
            state.anchorId = 0;
        }
    }

    const std::uint64_t p = selectedStrokeIndex(params, strokes);
    // An index past the list counts as no stroke, written as id 0.
    const std::uint64_t c = p < strokes.size() ? strokes[p].id : 0;
    if (state.selection.empty() && c != 0) {
        state.selection = {c};
        state.anchorId = c;
    }
    // Index and id are both compared: after a deletion the same index can name another stroke. If
    // only the index changed, the stroke merely moved, and the selection stays.
    if (!state.reorderActive && (p != state.lastSyncedIndex || c != state.lastSyncedId)) {
        // A group of two or more is kept when the parameter changes; a smaller selection follows
        // it.
        if (state.selection.size() < 2 && c != state.lastSyncedId) {
            state.selection.clear();
            if (c != 0) {
                state.selection.insert(c);
            }
            state.anchorId = c;
            scrollToStroke(in, params, strokes, state, p);
        } else if (state.lastSyncedIndex == kNoStrokeIndex) {
            scrollToStroke(in, params, strokes, state, p);
        }
        state.lastSyncedIndex = p;
        state.lastSyncedId = c;
    }
    // The rows may have shrunk since the page was set: start 22 with 15 rows left becomes 11.
    state.pageStart = std::min(state.pageStart, lastPageStart(state.rowView));
    return state.rowView;
}

}  // namespace brenvallis
