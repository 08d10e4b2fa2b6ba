/*
 * Takes each event of the effect's panel window through a fixed chain and turns the ones meant for
 * the stroke list into selection, paging, drags and edits of the mask parameter. handleEvent
 * offers the event to an open frame-typing field, then to the toolbar and the strip, then deals
 * with context and focus changes, and only then lets handleStackEvent choose between a running
 * drag, a key and the band. One StrokeStackPanelState per context carries the interaction between
 * events, so a click arms what later drag and key events continue or undo. Edits are made on a
 * private copy of the strokes, go out through writeStrokeStack and are reported to the host by
 * finishPanelEvent. While painting is going or editing is off, open interactions are reset before
 * routing.
 */
#include "panel/stroke_stack_panel.h"

#include "host/event_context.h"
#include "host/host_error.h"
#include "host/mask_writers.h"
#include "host/params.h"
#include "host/preview_session.h"
#include "host/process_caches.h"
#include "host/render_document_cache.h"
#include "panel/alpha_mode_strip.h"
#include "panel/brush_toolbar.h"
#include "panel/panel_event.h"
#include "panel/stroke_identity.h"
#include "panel/stroke_stack_geometry.h"
#include "panel/stroke_stack_hover.h"
#include "panel/stroke_stack_model.h"
#include "panel/stroke_stack_view.h"
#include "sdk/ae_flags.h"

namespace brenvallis {

namespace {

constexpr PF_CursorType kLockedCursor = 2;

// Reduces host event types to the kinds the routing functions decide on. Context and deactivate
// events have already returned from handleEvent by the time this runs, so Other covers whatever
// else the host sends.
StackEventKind stackEventKindOf(PF_EventType type) {
    switch (type) {
        case PF_Event_DRAW:
            return StackEventKind::Draw;
        case PF_Event_DO_CLICK:
            return StackEventKind::Click;
        case PF_Event_DRAG:
            return StackEventKind::Drag;
        case PF_Event_ADJUST_CURSOR:
            return StackEventKind::Cursor;
        case PF_Event_KEYDOWN:
            return StackEventKind::Key;
        default:
            return StackEventKind::Other;
    }
}

bool isClick(const PF_EventExtra& e) {
    return e.e_type == PF_Event_DO_CLICK;
}

// The kinds for which finishPanelEvent asks for a redraw at once. A key event is not among them
// and relies on the refresh and update flags alone.
bool isPointerEvent(const PF_EventExtra& e) {
    return e.e_type == PF_Event_DO_CLICK || e.e_type == PF_Event_DRAG ||
           e.e_type == PF_Event_ADJUST_CURSOR;
}

// While a frame number is typed, keys and fresh left clicks go to the
// typing field before anything else. True when the event is consumed.
bool offerToTyping(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_EventExtra& e) {
    // The event type is tested first because the fields read further down belong to a union:
    // do_click is only meaningful for a click, and key_down for a key.
    if ((e.e_type != PF_Event_DO_CLICK && e.e_type != PF_Event_KEYDOWN) || params == nullptr) {
        return false;
    }
    StrokeStackPanelState* state = StrokeStackPanelState::find(ae::eventContext(&e));
    // Typing is not offered anything while the band is locked. The event then goes on to
    // handleEvent, which resets the interaction.
    if (state == nullptr || !state->typing || !isEditingOn(params) || isPaintingNow(in)) {
        return false;
    }
    if (e.e_type == PF_Event_KEYDOWN) {
        StrokeStackPanel::handleFrameTypingKey(in, out, params, &e, *state);
        return true;
    }
    const auto& click = e.u.do_click;
    // A continuation tag or a drag request means the click already belongs to a drag, so it must
    // not commit the field.
    if (click.continue_refcon[0] != 0 || click.send_drag != 0 || !isPlainLeftClick()) {
        return false;
    }
    // After a successful commit typing is false, so this returns false and the same click goes on
    // to act on whatever it hit. One click on a button therefore both commits the number and
    // presses the button.
    const bool changed = StrokeStackPanel::commitFrameTyping(in, params, &e, *state);
    finishPanelEvent(in, out, e, changed, true);
    return state->typing;  // a failed commit keeps the field open and takes the click
}

// A drag event of one of the Stroke Stack's drags: carried on, or ended when
// the drag is no longer going or the band is locked.
PF_Err continueStackDrag(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_EventExtra& e,
                         StrokeStackPanelState* state, bool stopped) {
    // The answer depends on the state, on the tag that the opening click left in the first
    // continuation slot, and on the lock. The code below dereferences state without a test of its
    // own, so every answer except None has to imply that a state exists.
    const StackDragKind drag =
        answerStackDragEvent(state, e.u.do_click.continue_refcon[0], stopped);
    // The host's drag is ended and the event marked handled even though nothing changed. Otherwise
    // the tag would stay set and the host would keep sending drag events for an interaction that
    // is over.
    if (drag == StackDragKind::None) {
        endPanelDrag(e);
        e.evt_out_flags |= PF_EO_HANDLED_EVENT;
        return PF_Err_NONE;
    }
    if (params == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    try {
        if (drag == StackDragKind::Visibility) {
            StrokeStackPanel::dragVisibility(in, out, params, &e, *state);
        } else if (drag == StackDragKind::Reorder) {
            StrokeStackPanel::dragReorder(in, out, params, &e, *state);
        } else {
            StrokeStackPanel::dragValueScrub(in, out, params, &e, *state);
        }
    } catch (...) {
        // A drag whose event failed ends with it: the host raises the error
        // once rather than at every further drag event, and nothing of the
        // drag is left open for a later Escape to undo or a draw to show.
        endPanelDrag(e);
        state->resetInteraction();
        throw;
    }
    return PF_Err_NONE;
}

// Escape ends or undoes a drag; Home, End, PageUp and PageDown page.
PF_Err handleStackKey(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_EventExtra& e,
                      StrokeStackPanelState& state) {
    // The answer is chosen before params is tested, because a key that does nothing and the end of
    // a reorder need no parameters. The other actions read or write them.
    const StackKeyAction action =
        answerStackKey(state, controlKeyCode(e.u.key_down.keycode), e.u.key_down.modifiers);
    if (action == StackKeyAction::None) {
        return PF_Err_NONE;
    }
    // A reorder writes only at its release, so dropping the state is the whole undo and changed is
    // false. A value drag has been writing along the way, which is why its cancel goes through
    // cancelValueDrag and a write.
    if (action == StackKeyAction::EndReorder) {
        state.resetInteraction();
        finishPanelEvent(in, out, e, false, true);
        return PF_Err_NONE;
    }
    if (params == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (action == StackKeyAction::CancelValueDrag) {
        StrokeStackPanel::cancelValueDrag(in, out, params, &e, state);
        return PF_Err_NONE;
    }
    // The strokes are fetched before the rows, as the row view is built from them and keyed by
    // viewSerial as it stands after that call. Only the last page and the forward step need the
    // rows, to know where the list ends.
    const auto& strokes = StrokeStackPanel::viewStrokes(in, params, state);
    const auto& rows = StrokeStackPanel::buildRowView(in, params, strokes, state, state.viewSerial);
    switch (action) {
        case StackKeyAction::PageFirst:
            pageToFirst(state);
            break;
        case StackKeyAction::PageLast:
            pageToLast(state, rows);
            break;
        case StackKeyAction::PageBack:
            pageBack(state);
            break;
        default:
            pageForward(state, rows);
            break;
    }
    finishPanelEvent(in, out, e, false, true);
    return PF_Err_NONE;
}

// Why the band takes no edits now: editing is off (Playback), or a stroke is
// being painted. Named as the panel state's fields they are copied into.
struct StackLockState {
    bool locked = false;
    bool painting = false;
};

// Event point relative to the band's top left corner. With the band at left 10 and top 200, a
// point at 35, 260 becomes 25, 60. It is called only beneath handleBandEvent, while the
// StackAreaRedirect there is alive.
PF_Point panelPoint(const PF_EventExtra& e) {
    const PF_Point p = eventPoint(e);
    const PF_Rect& band = e.effect_win.current_frame;
    return PF_Point{p.h - band.left, p.v - band.top};
}

// Playback or painting: the band only says why nothing happens.
void showLockedNotice(PF_EventExtra& e, const StrokeStackPanelState& state) {
    if (e.e_type == PF_Event_ADJUST_CURSOR) {
        e.u.adjust_cursor.set_cursor = kLockedCursor;
    } else {
        // A refused click must leave no continuation behind, or the host would follow it with drag
        // events.
        endPanelDrag(e);
    }
    showInfo(e, lockedNotice(state.painting));
    e.evt_out_flags |= PF_EO_HANDLED_EVENT;
}

// A click on a value cell: a scrub armed, or typing begun for a
// click carrying the last-time flag.
void armValueScrub(PF_InData* in, PF_EventExtra& e, StrokeStackPanelState& state,
                   const Stroke& stroke, ScrubKind kind) {
    // The stroke is remembered by id and not by position, since later events load the list afresh.
    // The four saved fields are taken before the scrub writes anything, so they hold the stroke as
    // it was at the click.
    state.scrubKind = kind;
    state.scrubStrokeId = stroke.id;
    state.savedLifetime = stroke.lifetime;
    state.savedStart = stroke.start;
    state.savedTimeScale = stroke.timeScale;
    state.savedLength = stroke.length;
    switch (kind) {
        case ScrubKind::StartFrame:
        case ScrubKind::EndFrame:
            // For frames the start and current values are the same rounded number, so a click that
            // never moves holds no fractional frame.
            state.scrubStartValue = state.scrubValue =
                roundFrame(strokeFrame(in, stroke, kind == ScrubKind::EndFrame));
            break;
        case ScrubKind::Colour:
            // The two values can differ here. The start keeps the raw colour, which is -1 after a
            // mode switch, while the scrub runs from the level the stroke actually aims at.
            // Storing the level as the start would lose the fact that the stroke had no colour of
            // its own.
            state.scrubStartValue = stroke.colour;
            state.scrubValue = stroke.targetLevel();
            break;
        case ScrubKind::Opacity:
            state.scrubStartValue = state.scrubValue = stroke.opacity;
            break;
        default:
            state.scrubStartValue = state.scrubValue = stroke.hardness;
            break;
    }
    // Kept as the raw screen point, without the band offset that panelPoint subtracts, so
    // positions compared with it must be raw too.
    const PF_Point p = e.u.do_click.screen_point;
    state.scrubLastX = state.scrubStartX = p.h;
    state.scrubStartY = p.v;
    state.scrubDirty = false;
    // Reset to -1 so that no time from an earlier scrub counts against the first write or redraw
    // of this one.
    state.lastApplyMicros = state.lastRedrawMicros = -1;
    // The last-time flag says that no drag events follow, so there is nothing to scrub and the
    // click opens the typing field instead.
    if (e.u.do_click.last_time != 0) {
        StrokeStackPanel::beginFrameTyping(e, state);
    } else {
        continuePanelDrag(e, kValueScrubTag);
    }
    showScrubInfo(e, kind, state.scrubValue);
}

// A click on a row of the list (the target's page row and stroke
// position). True when it wrote.
bool clickRow(PF_InData* in, PF_ParamDef* params[], PF_EventExtra& e, StrokeStackPanelState& state,
              StrokeEditCopy& edit, const std::vector<std::uint64_t>& rows,
              const StackClickTarget& target, std::int32_t py) {
    const std::uint64_t q = target.position;
    const std::int32_t row = target.row;
    bool changed = false;
    if (state.strokeIds.size() != edit.strokes().size()) {
        // Ids that are 0 or repeat (from a file): renumbered before any row acts.
        std::vector<Stroke>& copy = copyOnFirstEdit(edit);
        if (repairStrokeIds(copy)) {
            writeStrokeStack(in, params, copy, state);
            changed = true;
        }
    }
    selectStrokeRow(edit.strokes(), rows, state, q,
                    (e.u.do_click.modifiers & PF_Mod_SHIFT_KEY) != 0);
    const bool lastTime = e.u.do_click.last_time != 0;
    const Stroke& shown = edit.strokes()[q];
    // Both helpers go through copyOnFirstEdit because the strokes come from a shared const
    // Document that must not change in place. An edit is made with edited() first and then sent
    // out by writeEdit(), which also sets changed.
    auto edited = [&]() -> Stroke& { return copyOnFirstEdit(edit)[q]; };
    auto writeEdit = [&] {
        std::vector<Stroke>& copy = copyOnFirstEdit(edit);
        assignUniqueStrokeIds(copy);
        writeStrokeStack(in, params, copy, state);
        changed = true;
    };
    switch (target.kind) {
        case StackClickKind::Visibility: {
            // The clicked row decides one target for the whole sweep, and the rows passed over are
            // set to it, not toggled. Clicking an enabled row gives false, so a disabled row swept
            // afterwards stays disabled. These fields are set before applyVisibilityToRow, which
            // takes its target from the state.
            state.visibilityTarget = !shown.enabled;
            state.visibilityDragActive = true;
            state.lastDragRow = row;
            std::vector<Stroke>& copy = copyOnFirstEdit(edit);
            assignUniqueStrokeIds(copy);
            applyVisibilityToRow(copy, rows, state, row);
            writeStrokeStack(in, params, copy, state);
            changed = true;
            // Without a following drag event nothing would end the sweep, so it is closed here.
            if (lastTime) {
                state.resetInteraction();
            } else {
                continuePanelDrag(e, kVisibilityDragTag);
            }
            break;
        }
        case StackClickKind::Reorder:
            // Nothing is written yet and changed stays false. The drag starts with the stroke's
            // own position as target and its own row as drop gap, so a release without movement
            // has a defined place to go.
            StrokeStackPanel::beginReorderSnapshot(in, params, edit.strokes(), state);
            state.reorderActive = true;
            state.reorderStartY = py;
            state.lastAutoScrollNanos = 0;
            state.reorderTargetIndex = q;
            state.dropGap = row;
            continuePanelDrag(e, kReorderDragTag);
            break;
        case StackClickKind::SwitchMode: {
            Stroke& s = edited();
            // Any mode other than Erase becomes Erase, so two clicks bring an Erase or Restore
            // stroke back to its mode, though not to a colour set before.
            s.mode = s.mode == PaintMode::Erase ? PaintMode::Restore : PaintMode::Erase;
            s.colour = -1.0f;  // the mode's own level again
            writeEdit();
            break;
        }
        case StackClickKind::CycleLifetime:
            cycleStrokeLifetime(in, edited());
            writeEdit();
            scrollToStroke(in, params, edit.strokes(), state, q);
            break;
        case StackClickKind::Scrub:
            armValueScrub(in, e, state, shown, target.scrub);
            break;
        default:
            break;
    }
    // Done for every kind of row click, including those that wrote nothing, because the selection
    // may have moved. The id is read again from the edit, since assignUniqueStrokeIds may have
    // renumbered the strokes during the write.
    syncInspectorParams(in, params, edit.strokes(), q);
    state.lastSyncedIndex = q;
    state.lastSyncedId = edit.strokes()[q].id;
    return changed;
}

// A fresh click in the band: a button, or a row of the list.
void handleStackClick(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_EventExtra& e,
                      StrokeStackPanelState& state) {
    // Returning before finishPanelEvent leaves the handled flag unset.
    if (e.u.do_click.send_drag != 0 || !isPlainLeftClick()) {
        return;  // left unhandled
    }
    const PF_Point p = panelPoint(e);
    ae::DocumentLoadInfo info;
    // The shared pointer is held to the end of the function, because the edit copy and the row
    // handling read strokes from this document. Its generation is the key that lets buildRowView
    // reuse the rows.
    const std::shared_ptr<const Document> document =
        state.maskDocument.load(in, params[ae::kParamMaskStrokes]->u.arb_d.value, &info);
    const auto& rows =
        StrokeStackPanel::buildRowView(in, params, document->strokes, state, info.generation);
    // The previous interaction is cleared before the click is answered, since clickRow may open a
    // new one in the same state. A reset placed later would wipe out the drag just armed.
    state.resetInteraction();
    state.hasFocus = true;
    // The redirect around this click does not extend to continueStackDrag, so the band's origin is
    // kept in the state.
    state.panelOriginX = e.effect_win.current_frame.left;
    state.panelOriginY = e.effect_win.current_frame.top;
    // No drag is the default. Only a sweep, a reorder or a scrub sets a tag again, further down in
    // clickRow.
    endPanelDrag(e);
    bool changed = false;
    StrokeEditCopy edit(document->strokes);
    const StackClickTarget target =
        answerStackClick(state, StackView{edit.strokes(), rows}, p, e.u.do_click.last_time != 0);
    if (target.kind == StackClickKind::Button) {
        if (target.buttonActs) {
            if (target.button == StackButtonId::FrameFilter) {
                // The filter is a parameter of its own and not part of the strokes, so it is
                // flagged as changed for the host while changed stays false. The page goes back to
                // the start because the set of rows is about to differ.
                PF_ParamDef& filter = *params[ae::kParamCurrentFrameOnly];
                filter.u.bd.value = filter.u.bd.value != 0 ? 0 : 1;
                filter.uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
                state.pageStart = 0;
            } else if (target.button == StackButtonId::PreviousPage) {
                pageBack(state);
            } else if (target.button == StackButtonId::NextPage) {
                pageForward(state, rows);
            } else {
                changed = StrokeStackPanel::runButtonAction(in, params, edit, state, target.button);
            }
        }
        showStackButtonInfo(e, target.button);
    } else if (target.kind != StackClickKind::None) {
        changed = clickRow(in, params, e, state, edit, rows, target, p.v);
    }
    finishPanelEvent(in, out, e, changed, true);
}

// Clicks, draws and cursor events of the band.
PF_Err handleBandEvent(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_EventExtra& e,
                       StackLockState lock) {
    // Must live until the function returns, because the handlers below read the band's frame from
    // the event it was given.
    StackAreaRedirect redirect(e, e.e_type == PF_Event_DRAW);
    if (!redirect.isStrokeStackEvent()) {
        // A click elsewhere takes focus away and ends what was open. It uses find and not
        // getOrCreate, so such a click creates no state, and the event stays unhandled.
        StrokeStackPanelState* state = StrokeStackPanelState::find(ae::eventContext(&e));
        if (state != nullptr && isClick(e)) {
            state->resetInteraction();
            state->hasFocus = false;
        }
        return PF_Err_NONE;
    }
    if (params == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    StrokeStackPanelState& state = StrokeStackPanelState::getOrCreate(ae::eventContext(&e));
    // Copied again even though handleEvent may have set them, because a state created just above
    // has not been given them yet.
    state.locked = lock.locked;
    state.painting = lock.painting;
    // Drag events take the other route, so a click arriving here during a reorder is a new one,
    // and the old reorder is dropped unwritten.
    if (isClick(e) && state.reorderActive) {
        state.resetInteraction();
    }
    const bool stopped = state.locked || state.painting;
    if (stopped) {
        state.resetInteraction();
        state.hasFocus = false;
    }
    switch (answerBandEvent(stackEventKindOf(e.e_type), stopped)) {
        case StackBandAction::Draw:
            StrokeStackPanel::drawCurrentView(in, params, &e, state);
            break;
        case StackBandAction::LockedNotice:
            showLockedNotice(e, state);
            break;
        case StackBandAction::Hover:
            showStackHover(in, params, &e, state, panelPoint(e));
            break;
        case StackBandAction::Click:
            handleStackClick(in, out, params, e, state);
            break;
    }
    return PF_Err_NONE;
}

// The Stroke Stack's own events, once it is known whether the band is
// locked: drags carried on, keys, then clicks, draws and cursor events.
PF_Err handleStackEvent(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_EventExtra& e,
                        StrokeStackPanelState* state, StackLockState lock) {
    const StackEventKind kind = stackEventKindOf(e.e_type);
    const bool stopped = lock.locked || lock.painting;
    // continue_refcon is part of the do_click member of a union, so it is read only for clicks and
    // drags. For other kinds those bytes mean something else, and the tag is 0.
    const A_intptr_t tag = kind == StackEventKind::Click || kind == StackEventKind::Drag
                               ? e.u.do_click.continue_refcon[0]
                               : 0;
    // The presence of a state is passed in because the Key branch dereferences it, so that route
    // must only be chosen when one exists.
    switch (answerStackRoute(kind, tag, stopped, state != nullptr)) {
        case StackRoute::ContinueDrag:
            return continueStackDrag(in, out, params, e, state, stopped);
        case StackRoute::Key:
            return handleStackKey(in, out, params, e, *state);
        case StackRoute::Band:
            return handleBandEvent(in, out, params, e, lock);
        case StackRoute::Ignore:
            break;
    }
    return PF_Err_NONE;
}

}  // namespace

// Does not test params. The callers here check for null first.
bool isEditingOn(PF_ParamDef* params[]) {
    return params[ae::kParamEnablePainting]->u.bd.value != 0;
}

// A live preview document for this instance is what counts as painting.
bool isPaintingNow(const PF_InData* in) {
    return static_cast<bool>(ae::processCaches().previews.liveDocument(in));
}

void writeStrokeStack(const PF_InData* in, PF_ParamDef* params[],
                      const std::vector<Stroke>& strokes) {
    ae::writeStrokesToMaskParamCached(in, *params[ae::kParamMaskStrokes], strokes);
}

void writeStrokeStack(const PF_InData* in, PF_ParamDef* params[],
                      const std::vector<Stroke>& strokes, StrokeStackPanelState& state) {
    ae::WrittenMask written;
    ae::writeStrokesToMaskParamCached(in, *params[ae::kParamMaskStrokes], strokes, &written);
    state.maskDocument.keepWritten(written);
}

std::shared_ptr<const Document> writeStrokeStack(const PF_InData* in, PF_ParamDef* params[],
                                                 std::vector<Stroke>&& strokes,
                                                 StrokeStackPanelState& state) {
    ae::WrittenMask written;
    ae::writeStrokesToMaskParamCached(in, *params[ae::kParamMaskStrokes], std::move(strokes),
                                      &written);
    // Taken out before the written record is handed to the panel's hold, so the result does not
    // depend on what keepWritten does with it.
    std::shared_ptr<const Document> document = written.document;
    state.maskDocument.keepWritten(written);
    return document;
}

// A hover or an unchanged drag asks for no parameter refresh, while a click or key does even
// without an edit. For an edit made by a key, the refresh, handled and always-update flags are set
// and the function returns without an immediate redraw.
void finishPanelEvent(const PF_InData* in, PF_OutData* out, PF_EventExtra& event, bool changed,
                      bool refresh) {
    if (refresh && out != nullptr &&
        (changed || event.e_type == PF_Event_DO_CLICK || event.e_type == PF_Event_KEYDOWN)) {
        out->out_flags |= PF_OutFlag_REFRESH_UI;
    }
    event.evt_out_flags |= PF_EO_HANDLED_EVENT | (changed ? PF_EO_ALWAYS_UPDATE : 0);
    if (!isPointerEvent(event)) {
        return;
    }
    // With nothing written there is no edit to protect, so a failed redraw request is passed on to
    // the caller.
    if (!changed) {
        invalidatePanelNow(in, event);
        return;
    }
    // An edit is written and stands: the always-update flag redraws the
    // panel even when the request to redraw it now fails.
    try {
        invalidatePanelNow(in, event);
    } catch (...) {  // NOLINT(bugprone-empty-catch)
    }
}

PF_Err StrokeStackPanel::handleEvent(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                                     PF_EventExtra* event) {
    // Asked before the toolbar and the strip, so that digits typed into the field are not taken as
    // shortcuts and a click on either of them commits the number first.
    if (ae::eventContext(event) != nullptr && offerToTyping(in, out, params, *event)) {
        return PF_Err_NONE;
    }
    if (handleBrushToolbarEvent(in, out, params, event) ||
        handleAlphaModeStripEvent(in, out, params, event)) {
        StrokeStackPanelState* state = StrokeStackPanelState::find(ae::eventContext(event));
        if (state != nullptr && isClick(*event)) {
            state->resetInteraction();
            state->hasFocus = false;
            if (params != nullptr) {
                state->locked = !isEditingOn(params);
            }
        }
        return PF_Err_NONE;
    }
    PF_Context* context = ae::eventContext(event);
    if (context == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    PF_EventExtra& e = *event;
    if (e.e_type == PF_Event_NEW_CONTEXT) {
        // Both slots are cleared so that a new context starts with nothing stored in it.
        context->plugin_state[0] = 0;
        context->plugin_state[1] = 0;
        return PF_Err_NONE;
    }
    if (e.e_type == PF_Event_CLOSE_CONTEXT) {
        StrokeStackPanelState::destroy(context);
        return PF_Err_NONE;
    }
    StrokeStackPanelState* state = StrokeStackPanelState::find(ae::eventContext(&e));
    // Handled before the lock is looked at, since losing focus ends the interaction whatever the
    // lock says and needs no parameters.
    if (e.e_type == PF_Event_DEACTIVATE) {
        if (state != nullptr) {
            state->resetInteraction();
            state->hasFocus = false;
        }
        return PF_Err_NONE;
    }
    // Checked on every event that gets this far, so a drag under way when painting starts or
    // editing is switched off is reset here. continueStackDrag then gets the stopped flag and ends
    // the host's side of it.
    if (state != nullptr && params != nullptr) {
        state->locked = !isEditingOn(params);
        state->painting = isPaintingNow(in);
        if (state->locked || state->painting) {
            state->resetInteraction();
            state->hasFocus = false;
        }
    }
    // Without parameters the last known lock in the state is used, and without a state either the
    // band counts as unlocked. Painting can be asked for directly, so it needs no such default.
    const bool locked =
        params != nullptr ? !isEditingOn(params) : state != nullptr && state->locked;
    const bool painting = state != nullptr ? state->painting : isPaintingNow(in);
    return handleStackEvent(in, out, params, e, state, StackLockState{locked, painting});
}

void StrokeStackPanel::handleDrawEvent(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event) {
    // A missing event or a do-not-draw request returns quietly, and this comes before the check
    // that throws, so a suppressed draw raises no error even without parameters.
    if (event == nullptr || (event->evt_in_flags & PF_EI_DONT_DRAW) != 0) {
        return;
    }
    PF_Context* context = ae::eventContext(event);
    if (params == nullptr || context == nullptr) {
        ae::throwHostError(PF_Err_BAD_CALLBACK_PARAM);
    }
    if (context->w_type != PF_Window_EFFECT || event->e_type != PF_Event_DRAW) {
        return;
    }
    StackAreaRedirect redirect(*event, true);
    if (!redirect.redirected()) {
        return;
    }
    // This entry does not pass through handleEvent, so it refreshes the lock fields itself. Being
    // locked resets the interaction but does not stop the draw.
    StrokeStackPanelState& state = StrokeStackPanelState::getOrCreate(context);
    state.locked = !isEditingOn(params);
    state.painting = isPaintingNow(in);
    if (state.locked || state.painting) {
        state.resetInteraction();
        state.hasFocus = false;
    }
    StrokeStackPanel::drawCurrentView(in, params, event, state);
}

}  // namespace brenvallis
