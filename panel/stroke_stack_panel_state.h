// The Stroke Stack's state for one Effect Controls context: the page shown,
// the selection, the two view caches and whatever interaction a click left
// open (a visibility drag, a reorder drag, a value scrub or typed frame
// entry). It hangs in the context's plug-in state slots and is never stored
// in the project: the stroke stack itself lives only in "Mask Strokes".
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/stroke.h"
#include "panel/mask_document_holder.h"
#include "sdk/ae_events.h"
#include "sdk/bv_helpers.h"

namespace brenvallis {

// The value a scrub or a typed entry edits.
enum class ScrubKind : std::int32_t {
    None = 0,
    Colour = 1,
    Opacity = 2,
    Hardness = 3,
    StartFrame = 4,
    EndFrame = 5,
};

enum class StackButtonId : std::int32_t {
    None = 0,
    Invert = 1,
    MoveEarlier = 2,
    MoveLater = 3,
    Delete = 4,
    PreviousPage = 5,
    NextPage = 6,
    ClearAll = 7,
    FrameFilter = 8,
};

// A stroke a visibility drag switched, with its enabled flag before.
struct VisibilityRestoreEntry {
    std::uint64_t id = 0;
    bool oldEnabled = false;
};

inline constexpr std::uint64_t kNoStrokeIndex = std::numeric_limits<std::uint64_t>::max();
// Slot 1's mark of a context that holds a StrokeStackPanelState in slot 0.
inline constexpr A_long kStrokeStackStateTag = BV_FourCC('B', 'V', 'L', 'S');

struct StrokeStackPanelState {
    // Page and focus.
    std::uint64_t pageStart = 0;  // row view index of the first row shown; a multiple of 11
    bool hasFocus = false;        // the last click of this context landed in the Stroke Stack
    bool locked = false;          // "Enable Painting" is off (Playback)
    bool painting = false;        // a stroke is being painted in the Composition panel

    // Selection, by stroke id.
    std::unordered_set<std::uint64_t> selection;
    std::uint64_t anchorId = 0;  // where Shift ranges start; 0 for none

    // Reorder drag.
    bool reorderActive = false;
    bool reorderMoved = false;
    std::int32_t reorderStartY = 0;
    std::uint64_t reorderTargetIndex = kNoStrokeIndex;
    std::uint64_t reorderTargetId = 0;
    std::vector<Stroke> reorderSnapshot;
    std::vector<std::uint64_t> reorderSnapshotRows;

    // The view caches: list copies of the strokes shown (no points) and the
    // stroke positions of the rows.
    std::vector<Stroke> viewList;
    std::uint64_t viewSerial = 0;  // document generation viewList was copied from
    std::uint64_t rowViewKey = 0;  // document generation rowView was built for; 0 rebuilds
    std::unordered_set<std::uint64_t> strokeIds;  // the non-zero ids rowView was built from
    std::vector<std::uint64_t> rowView;
    std::uint32_t rowViewTimeScale = 0;

    std::int32_t dropGap = -1;  // 0..11 on the page; -1 for none
    std::int64_t lastAutoScrollNanos = 0;

    // The stroke last written into or taken from "Selected stroke".
    std::uint64_t lastSyncedIndex = kNoStrokeIndex;
    std::uint64_t lastSyncedId = 0;

    std::int32_t panelOriginX = 0;  // the band's top-left corner at the last click
    std::int32_t panelOriginY = 0;
    std::int32_t rowViewTime = 0;
    bool rowViewFilter = false;

    // Value scrub and typed frame entry.
    ScrubKind scrubKind = ScrubKind::None;
    std::uint64_t scrubStrokeId = 0;
    double scrubStartValue = 0.0;  // for a colour the stored colour, -1.0 included
    double scrubValue = 0.0;
    StrokeLifetime savedLifetime = StrokeLifetime::Constant;
    std::int64_t savedStart = 0;
    std::uint32_t savedTimeScale = 1;
    std::uint32_t savedLength = 1;
    std::int32_t scrubLastX = 0;
    std::int32_t scrubStartX = 0;
    std::int32_t scrubStartY = 0;
    bool scrubMoved = false;
    bool typing = false;
    bool typedTextSelected = false;
    std::string typedText;
    std::uint64_t caret = 0;
    bool scrubDirty = false;

    // Visibility drag.
    bool visibilityDragActive = false;
    bool visibilityTarget = true;
    std::int32_t lastDragRow = -1;
    std::unordered_set<std::uint64_t> visitedIds;
    std::vector<VisibilityRestoreEntry> restoreList;
    std::int64_t lastApplyMicros = -1;
    std::int64_t lastRedrawMicros = -1;

    // The Document the view was loaded from, held here when the render
    // document cache cannot keep it (a mask over its budget).
    MaskDocumentHolder maskDocument;

    // The context's state (slot 0 when slot 1 holds 'BVLS'), made and
    // stored there when it has none. Throws std::bad_alloc.
    static StrokeStackPanelState& getOrCreate(PF_Context* context);
    // The context's state, or null.
    static StrokeStackPanelState* find(PF_Context* context) noexcept;
    // Destroys the context's state when slot 1 says it has one, and clears
    // both slots either way.
    static void destroy(PF_Context* context) noexcept;

    // Ends every interaction. Selection, anchor, page, focus and the view
    // caches stay.
    void resetInteraction() noexcept;

    // A value scrub's drag is going. A typed frame entry keeps the scrub's
    // kind and stroke for its commit, but its drag has ended.
    bool scrubDragGoing() const noexcept { return scrubKind != ScrubKind::None && !typing; }
};

}  // namespace brenvallis
