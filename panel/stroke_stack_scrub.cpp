// Value scrubs of the Stroke Stack's Colour, Opacity, Hardness, Start and
// End cells, their Escape, and the typed frame entry a frame cell opens. A
// scrub keeps its value unrounded in the state and writes at most once per
// 16 ms of the steady clock, and always at release.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/steady_clock.h"
#include "host/params.h"
#include "panel/frame_typing.h"
#include "panel/stroke_identity.h"
#include "panel/stroke_stack_hover.h"
#include "panel/stroke_stack_model.h"
#include "panel/stroke_stack_panel.h"
#include "panel/stroke_stack_view.h"
#include "sdk/ae_flags.h"

namespace brenvallis {

namespace {

bool isFrameKind(ScrubKind kind) {
    return kind == ScrubKind::StartFrame || kind == ScrubKind::EndFrame;
}

// The stroke's colour, opacity or hardness, whichever the scrub edits.
float& scrubbedField(Stroke& s, ScrubKind kind) {
    return kind == ScrubKind::Colour    ? s.colour
           : kind == ScrubKind::Opacity ? s.opacity
                                        : s.hardness;
}

// Start and End of a stroke set to frame h: the other end follows when h
// passes it.
void setFrameFromScrub(const PF_InData* in, Stroke& s, ScrubKind kind, double value) {
    const std::int32_t f = roundFrame(strokeFrame(in, s, false));
    const std::int32_t g = roundFrame(strokeFrame(in, s, true));
    const std::int32_t h = roundFrame(value);
    if (kind == ScrubKind::StartFrame) {
        setStrokeLifetimeFrames(in, s, h, std::max(g, h));
    } else {
        setStrokeLifetimeFrames(in, s, std::min(h, f), h);
    }
}

// A frame scrub still within 2 x 3 pixels of its press is a click: released
// there it opens typing. True when the event is consumed.
bool holdFrameScrubAtPress(PF_InData* in, PF_OutData* out, PF_EventExtra& e,
                           StrokeStackPanelState& state) {
    switch (answerScrubHold(state, e.u.do_click.screen_point, e.u.do_click.last_time != 0)) {
        case StackScrubHold::Scrubs:
            return false;
        case StackScrubHold::OpenTyping:
            endPanelDrag(e);
            StrokeStackPanel::beginFrameTyping(e, state);
            finishPanelEvent(in, out, e, false, true);
            return true;
        case StackScrubHold::Held:
            continuePanelDrag(e, kValueScrubTag);
            e.evt_out_flags |= PF_EO_HANDLED_EVENT;
            return true;
    }
    return true;
}

}  // namespace

bool StrokeStackPanel::applyValueEdit(const PF_InData* in, PF_ParamDef* params[],
                                      StrokeStackPanelState& state) {
    const auto document =
        state.maskDocument.load(in, params[ae::kParamMaskStrokes]->u.arb_d.value, nullptr);
    const std::vector<Stroke>& strokes = document->strokes;
    const std::uint64_t i = strokePositionOfId(strokes, state.scrubStrokeId);
    if (i == strokes.size() || state.scrubKind == ScrubKind::None ||
        !scrubValueApplies(strokes[i], state.scrubKind)) {
        state.resetInteraction();  // the stroke is gone or no longer takes the value
        return false;
    }
    Stroke edited = strokes[i];
    bool changed = false;
    if (isFrameKind(state.scrubKind)) {
        setFrameFromScrub(in, edited, state.scrubKind, state.scrubValue);
        changed = edited.start != strokes[i].start || edited.timeScale != strokes[i].timeScale ||
                  edited.length != strokes[i].length;
    } else {
        float& field = scrubbedField(edited, state.scrubKind);
        const auto value = static_cast<float>(state.scrubValue);
        changed = field != value;
        field = value;
    }
    if (changed) {
        std::vector<Stroke> copy = strokes;
        copy[i] = std::move(edited);
        // The list goes on as the written Document rather than being copied
        // for it once more.
        const std::shared_ptr<const Document> written =
            writeStrokeStack(in, params, std::move(copy), state);
        // Without memory for the written Document the list was written from
        // where it is, and left whole.
        const std::vector<Stroke>& now = written ? written->strokes : copy;
        syncInspectorParams(in, params, now, i);
        if (isFrameKind(state.scrubKind)) {
            scrollToStroke(in, params, now, state, i);
        }
    }
    state.scrubDirty = false;
    return changed;
}

void StrokeStackPanel::dragValueScrub(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                                      PF_EventExtra* event, StrokeStackPanelState& state) {
    PF_EventExtra& e = *event;
    if (!state.scrubDragGoing()) {
        // A typed entry stays open as it is.
        endPanelDrag(e);
        e.evt_out_flags |= PF_EO_HANDLED_EVENT;
        return;
    }
    if (isFrameKind(state.scrubKind) && holdFrameScrubAtPress(in, out, e, state)) {
        return;
    }
    const bool release = e.u.do_click.last_time != 0;
    const bool valueChanged =
        moveScrubValue(state, e.u.do_click.screen_point.h, e.u.do_click.modifiers);
    const std::int64_t now = steadyNowMicros();
    bool written = false;
    if (state.scrubDirty && (release || scrubThrottleDue(state.lastApplyMicros, now))) {
        try {
            written = applyValueEdit(in, params, state);
        } catch (...) {
            // Ended here, so the host does not raise the same error again at
            // every further drag event.
            endPanelDrag(e);
            state.resetInteraction();
            throw;
        }
        if (state.scrubKind == ScrubKind::None) {
            endPanelDrag(e);
            finishPanelEvent(in, out, e, false, true);
            return;
        }
        state.lastApplyMicros = now;
    }
    if (valueChanged || release) {
        showScrubInfo(e, state.scrubKind, state.scrubValue);
    }
    if (release) {
        endPanelDrag(e);
    } else {
        continuePanelDrag(e, kValueScrubTag);
    }
    if (written || release || (valueChanged && scrubThrottleDue(state.lastRedrawMicros, now))) {
        state.lastRedrawMicros = now;
        if (release) {
            out->out_flags |= PF_OutFlag_REFRESH_UI;
            state.resetInteraction();
        }
        finishPanelEvent(in, out, e, written, release);
    } else {
        e.evt_out_flags |= PF_EO_HANDLED_EVENT;
    }
}

void StrokeStackPanel::cancelValueDrag(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                                       PF_EventExtra* event, StrokeStackPanelState& state) {
    std::vector<Stroke> strokes = loadStrokeCopy(in, params, state);
    const std::uint64_t i = strokePositionOfId(strokes, state.scrubStrokeId);
    bool changed = false;
    if (state.visibilityDragActive) {
        for (const VisibilityRestoreEntry& entry : state.restoreList) {
            const std::uint64_t at = strokePositionOfId(strokes, entry.id);
            if (at < strokes.size() && strokes[at].enabled != entry.oldEnabled) {
                strokes[at].enabled = entry.oldEnabled;
                changed = true;
            }
        }
    }
    const bool frames = isFrameKind(state.scrubKind);
    if (state.scrubKind != ScrubKind::None && i < strokes.size()) {
        Stroke& s = strokes[i];
        if (frames) {
            changed = changed || s.lifetime != state.savedLifetime || s.start != state.savedStart ||
                      s.timeScale != state.savedTimeScale || s.length != state.savedLength;
            s.lifetime = state.savedLifetime;
            s.start = state.savedStart;
            s.timeScale = state.savedTimeScale;
            s.length = state.savedLength;
        } else if (s.mode != PaintMode::Invert) {
            float& field = scrubbedField(s, state.scrubKind);
            const auto start = static_cast<float>(state.scrubStartValue);
            if (field != start) {
                field = start;
                changed = true;
            }
        }
    }
    if (changed) {
        writeStrokeStack(in, params, strokes, state);
        if (i < strokes.size()) {
            syncInspectorParams(in, params, strokes, i);
            if (frames) {
                scrollToStroke(in, params, strokes, state, i);
            }
        }
    }
    state.resetInteraction();
    finishPanelEvent(in, out, *event, changed, true);
}

void StrokeStackPanel::beginFrameTyping(const PF_EventExtra& event, StrokeStackPanelState& state) {
    state.typing = true;
    state.typedTextSelected = true;
    state.typedText = formatFrame(state.scrubValue);
    state.caret = state.typedText.size();
    state.scrubDirty = false;
    showInfo(event, frameEntryInfo());
}

void StrokeStackPanel::handleFrameTypingKey(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                                            PF_EventExtra* event, StrokeStackPanelState& state) {
    PF_EventExtra& e = *event;
    bool changed = false;
    switch (editTypedFrame(state, e.u.key_down.keycode, e.u.key_down.modifiers)) {
        case FrameTypingKeyResult::Cancel:
            state.resetInteraction();  // nothing written
            break;
        case FrameTypingKeyResult::Commit:
            changed = commitFrameTyping(in, params, event, state);
            break;
        case FrameTypingKeyResult::Edited:
            break;
    }
    finishPanelEvent(in, out, e, changed, true);
}

bool StrokeStackPanel::commitFrameTyping(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                                         StrokeStackPanelState& state) {
    if (!state.typing) {
        return false;
    }
    const std::optional<std::int32_t> frame = typedFrameValue(state.typedText);
    if (!frame) {
        state.resetInteraction();
        return false;
    }
    state.scrubValue = *frame;
    try {
        const bool written = applyValueEdit(in, params, state);
        state.resetInteraction();
        return written;
    } catch (const std::runtime_error& error) {
        if (std::strcmp(error.what(), kStrokeFrameRangeTooLong) != 0) {
            state.resetInteraction();  // closed as for any other failure below
            throw;
        }
        showInfo(*event, frameRangeTooLongInfo());
        return false;  // the field stays open with the same text
    } catch (...) {
        // Any other failure (the writer's, the host's) closes the field and
        // reaches the host with its own message, once.
        state.resetInteraction();
        throw;
    }
}

}  // namespace brenvallis
