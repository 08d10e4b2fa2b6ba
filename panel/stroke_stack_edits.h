// The Stroke Stack's edits: one private copy of the stroke list per event
// (sharing point storage), id repair, lifetimes set from layer frames, the
// buttons' enabled states, the clear-all confirmation and the Info panel
// texts of buttons and scrubs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/stroke.h"
#include "panel/stroke_stack_model.h"
#include "panel/stroke_stack_panel_state.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"

namespace brenvallis {

// One event's edit copy: the document's own list is read until an edit
// needs a copy; from then on every edit of the event changes that copy.
class StrokeEditCopy {
  public:
    explicit StrokeEditCopy(const std::vector<Stroke>& document) : document_(&document) {}

    // The copy once made, else the document's list.
    const std::vector<Stroke>& strokes() const { return copy_ ? *copy_ : *document_; }
    bool made() const { return copy_.has_value(); }

  private:
    friend std::vector<Stroke>& copyOnFirstEdit(StrokeEditCopy& holder);
    const std::vector<Stroke>* document_;
    std::optional<std::vector<Stroke>> copy_;
};

// The edit copy, made on the first call; copying a stroke shares its points.
std::vector<Stroke>& copyOnFirstEdit(StrokeEditCopy& holder);

// The position of the first stroke with the id; the count when none has it
// (and for id 0).
std::uint64_t strokePositionOfId(const std::vector<Stroke>& strokes, std::uint64_t id);

// Renumbers the ids (assignUniqueStrokeIds) when one is 0 or repeats;
// true when it had to. Throws "Stroke ID limit reached".
bool repairStrokeIds(std::vector<Stroke>& strokes);

// The message setStrokeLifetimeFrames throws when the frames need a longer
// length than a stroke holds; the typed frame entry tells it from the rest.
inline constexpr char kStrokeFrameRangeTooLong[] = "Stroke frame range is too long";

// Sets start, time scale and length from layer frames first..last (one
// frame for a Single stroke, and at least one for a Range). Throws
// std::runtime_error "Layer frame duration unavailable" or
// kStrokeFrameRangeTooLong; the lifetime kind is the caller's.
void setStrokeLifetimeFrames(const PF_InData* in, Stroke& stroke, std::int32_t first,
                             std::int32_t last);

// The Lifetime cell's cycle: Constant to Single at the current frame,
// Single to Range over its own frame, Range to Constant.
void cycleStrokeLifetime(const PF_InData* in, Stroke& stroke);

// Whether a button acts: never while locked or painting.
bool isStackButtonEnabled(StackButtonId button, const std::vector<Stroke>& strokes,
                          const StrokeStackPanelState& state,
                          const std::vector<std::uint64_t>& rows);

// Asks "Clear all strokes?" unless the host suppresses interactive UI;
// true only when the user chose "Clear strokes". Never throws: any failure
// answers false.
bool confirmClearAllStrokes(const PF_InData* in) noexcept;

// Info panel texts (nothing when the host gives no info callback).
void showStackButtonInfo(const PF_EventExtra& event, StackButtonId button) noexcept;
void showScrubInfo(const PF_EventExtra& event, ScrubKind kind, double value) noexcept;
void showInfo(const PF_EventExtra& event, const char* title, const char* hint) noexcept;
void showInfo(const PF_EventExtra& event, const StackInfoText& lines) noexcept;

}  // namespace brenvallis
