/*
 * Holds the rules for changing strokes and for when the panel's buttons act. Edits go through
 * copyOnFirstEdit, which leaves the document's list untouched and gives one event a single working
 * copy. The lifetime functions convert whole layer frames to a start and length in time units, and
 * cycleStrokeLifetime relies on setStrokeLifetimeFrames for that step. The remaining functions
 * talk to the host or the user and are noexcept.
 */
#include "panel/stroke_stack_edits.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "host/scoped_suite.h"
#include "panel/stroke_identity.h"
#include "panel/stroke_stack_model.h"
#include "panel/stroke_stack_view.h"
#include "platform/message_dialog.h"
#include "sdk/aegp_utility.h"

namespace brenvallis {

namespace {

// Stroke::length is written as 32 bits, so 4294967295 units is the longest lifetime accepted.
constexpr std::uint64_t kMaxLength = std::numeric_limits<std::uint32_t>::max();

}  // namespace

std::vector<Stroke>& copyOnFirstEdit(StrokeEditCopy& holder) {
    if (!holder.copy_) {
        // The document is read here for the copy, so it must still be alive at the first edit.
        // Later calls return the same copy with its earlier edits.
        holder.copy_.emplace(*holder.document_);
    }
    return *holder.copy_;
}

std::uint64_t strokePositionOfId(const std::vector<Stroke>& strokes, std::uint64_t id) {
    if (id != 0) {
        for (std::uint64_t i = 0; i < strokes.size(); ++i) {
            if (strokes[i].id == id) {
                return i;
            }
        }
    }
    // One past the last index means not found, so callers must compare with size() before
    // indexing.
    return strokes.size();
}

bool repairStrokeIds(std::vector<Stroke>& strokes) {
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(strokes.size());
    for (const Stroke& s : strokes) {
        // insert reports false for an id already seen: with ids 4, 7, 4 the third stroke triggers
        // the repair. One bad id hands over the whole list, and the loop ends there because the
        // ids it was comparing may have changed.
        if (s.id == 0 || !seen.insert(s.id).second) {
            assignUniqueStrokeIds(strokes);
            return true;
        }
    }
    return false;
}

void setStrokeLifetimeFrames(const PF_InData* in, Stroke& stroke, std::int32_t first,
                             std::int32_t last) {
    const std::int64_t d = layerFrameDuration(in);
    // Both checks and the length test come before any write, so a throw from here leaves the
    // stroke's start, time scale and length as they were.
    if (d == 0 || in->time_scale == 0) {
        throw std::runtime_error("Layer frame duration unavailable");
    }
    // The kind decides how last is read, so a caller that changes the lifetime must do it before
    // calling.
    if (stroke.lifetime == StrokeLifetime::Single) {
        last = first;
    }
    // At most 2^32 frames of at most 2^31 units: the product fits 64 bits.
    const auto frames = static_cast<std::uint64_t>(std::int64_t{std::max(last, first)} - first + 1);
    // With 100 units per frame, frames 10 to 14 are 5 frames, giving length 500 and start 1000. A
    // last before first counts as one frame.
    const std::uint64_t length = frames * static_cast<std::uint64_t>(d);
    if (length > kMaxLength) {
        throw std::runtime_error(kStrokeFrameRangeTooLong);
    }
    // Widened before multiplying, so a large or negative first frame does not overflow 32 bits.
    stroke.start = std::int64_t{first} * d;
    stroke.timeScale = in->time_scale;
    stroke.length = static_cast<std::uint32_t>(length);
}

void cycleStrokeLifetime(const PF_InData* in, Stroke& stroke) {
    // At frame 12 a Constant stroke becomes Single at 12, the next step makes it a Range of 12 to
    // 12, and the one after returns it to Constant.
    switch (stroke.lifetime) {
        case StrokeLifetime::Constant: {
            const std::int32_t f = roundFrame(static_cast<double>(currentFrame(in)));
            stroke.lifetime = StrokeLifetime::Single;
            setStrokeLifetimeFrames(in, stroke, f, f);
            break;
        }
        case StrokeLifetime::Single: {
            // Read while the stroke is still Single, so the new Range begins on the frame the
            // stroke already had.
            const std::int32_t f = roundFrame(strokeFrame(in, stroke, false));
            stroke.lifetime = StrokeLifetime::Range;
            setStrokeLifetimeFrames(in, stroke, f, f);
            break;
        }
        default:
            // Range (and any kind read from outside): every frame again,
            // keeping start, time scale and length.
            stroke.lifetime = StrokeLifetime::Constant;
            break;
    }
}

bool isStackButtonEnabled(StackButtonId button, const std::vector<Stroke>& strokes,
                          const StrokeStackPanelState& state,
                          const std::vector<std::uint64_t>& rows) {
    // This test precedes the switch, so it also covers the buttons that otherwise always act.
    if (state.locked || state.painting) {
        return false;
    }
    const auto selected = [&](std::size_t i) { return state.selection.contains(strokes[i].id); };
    switch (button) {
        case StackButtonId::Invert:
        case StackButtonId::FrameFilter:
            return true;
        case StackButtonId::MoveEarlier:
            // Some selected stroke needs an unselected one directly before it. With A, B, C,
            // selecting B and C passes, while selecting A and B fails because that block is
            // already at the front.
            for (std::size_t i = 1; i < strokes.size(); ++i) {
                if (selected(i) && !selected(i - 1)) {
                    return true;
                }
            }
            return false;
        case StackButtonId::MoveLater:
            // The mirror case: a selected stroke needs an unselected one directly after it, so a
            // block at the end cannot move later.
            for (std::size_t i = 1; i < strokes.size(); ++i) {
                if (!selected(i) && selected(i - 1)) {
                    return true;
                }
            }
            return false;
        case StackButtonId::Delete:
            return !state.selection.empty();
        case StackButtonId::ClearAll:
            return !strokes.empty();
        case StackButtonId::PreviousPage:
            return state.pageStart > 0;
        case StackButtonId::NextPage:
            return state.pageStart < lastPageStart(rows);
        // There is no default label, so a compiler can warn when a new button id is not handled
        // here.
        case StackButtonId::None:
            break;
    }
    return false;
}

bool confirmClearAllStrokes(const PF_InData* in) noexcept {
    if (in == nullptr || in->pica_basicP == nullptr) {
        return false;
    }
    try {
        {
            // Scripted and unattended runs suppress interactive UI: then
            // nothing is cleared, rather than asking no one.
            ae::ScopedSuite<AEGP_UtilitySuite6> utility(in, kAEGPUtilitySuite,
                                                        kAEGPUtilitySuiteVersion6);
            // Starts as true, so a host call that leaves it unwritten counts as suppressed.
            A_Boolean suppressed = true;
            // Evaluated left to right: the function pointer is checked before the call, and the
            // flag is read only after the call reports success.
            if (utility->AEGP_GetSuppressInteractiveUI == nullptr ||
                utility->AEGP_GetSuppressInteractiveUI(&suppressed) != 0 || suppressed) {
                return false;
            }
        }
        // The utility suite went out of scope above, so it is not held while the dialog waits for
        // an answer.
        platform::MessageDialogRequest request;
        request.message =
            "Clear all strokes?\n\nEvery stroke and inversion on this layer will be removed. "
            "After Effects Undo can restore them.";
        request.buttons = {{1, "Clear strokes", false, false}, {2, "Cancel", true, true}};
        // Only the id of "Clear strokes" confirms. Cancel or any other result leaves the strokes
        // alone.
        return platform::runMessageDialog(request) == 1;
    } catch (...) {
        return false;
    }
}

void showInfo(const PF_EventExtra& event, const char* title, const char* hint) noexcept {
    if (event.cbs.info_draw_text != nullptr) {
        // A notice is never an error: what the host answers changes nothing.
        event.cbs.info_draw_text(event.cbs.refcon, title, hint);
    }
}

void showInfo(const PF_EventExtra& event, const StackInfoText& lines) noexcept {
    showInfo(event, lines.title(), lines.hint());
}

void showStackButtonInfo(const PF_EventExtra& event, StackButtonId button) noexcept {
    // A button without a text leaves the Info panel as it was.
    if (const std::optional<StackInfoText> info = stackButtonInfo(button)) {
        showInfo(event, *info);
    }
}

void showScrubInfo(const PF_EventExtra& event, ScrubKind kind, double value) noexcept {
    showInfo(event, scrubInfo(kind, value));
}

}  // namespace brenvallis
