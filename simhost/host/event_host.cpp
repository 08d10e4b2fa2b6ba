/*
 * Sends custom UI events to the plug-in as PF_Cmd_EVENT commands and gathers its replies into an
 * EventOutcome. The public calls each build a zeroed event record and pass it to deliver(), which
 * adds the context handle, callbacks and window info, runs the command and copies the record back.
 * A context must be opened before it gets events, and it stays in the map from before its
 * new-context event until its close-context event has returned. While the plug-in runs, its
 * callbacks come back through static thunks that find the EventHost by refcon or by the global
 * active pointer, and the context by handle or by current_. Drag state lives in the context and
 * links a press to the moves and the release that follow.
 */
#include "simhost/host/event_host.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include "sdk/ae_commands.h"
#include "sdk/ae_errors.h"
#include "simhost/host/call_side.h"
#include "simhost/host/host_call_faults.h"
#include "simhost/host/param_set.h"
#include "simhost/host/sim_clock.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::simhost {
namespace {

// Suite functions get no refcon, so they reach their host through this pointer. Each EventHost
// remembers the one it replaced in previous_.
std::atomic<EventHost*> gActive{nullptr};

constexpr A_u_long kContextMagic = 0x434E5458u;  // 'CNTX'

// Used for the undo label only. A type without a case here still gets a usable label: as the fifth
// event delivered it reads "event 5 event".
const char* eventName(PF_EventType type) {
    switch (type) {
        case PF_Event_NEW_CONTEXT:
            return "new context";
        case PF_Event_DO_CLICK:
            return "click";
        case PF_Event_DRAG:
            return "drag";
        case PF_Event_DRAW:
            return "draw";
        case PF_Event_DEACTIVATE:
            return "deactivate";
        case PF_Event_CLOSE_CONTEXT:
            return "close context";
        case PF_Event_ADJUST_CURSOR:
            return "adjust cursor";
        case PF_Event_KEYDOWN:
            return "key down";
        case PF_Event_MOUSE_EXITED:
            return "mouse exited";
        default:
            return "event";
    }
}

PF_Err unsupported() {
    return PF_Err_UNRECOGNIZED_PARAM_TYPE;
}

// The entries the simulated host does not play answer an error, so a
// plug-in that reaches one through a wrong place in the table fails.
PFAppSuite6 makeAppSuite() {
    // Zeroed first, so an entry not assigned below is null. The two entries the host does play are
    // left out here because their thunks are private members of EventHost; appSuite() fills them
    // in.
    PFAppSuite6 s{};
    s.PF_AppGetBgColor = [](PF_App_Color*) -> PF_Err { return unsupported(); };
    s.PF_AppGetColor = [](A_short, PF_App_Color*) -> PF_Err { return unsupported(); };
    s.PF_AppGetLanguage = [](A_char*) -> PF_Err { return unsupported(); };
    s.PF_GetPersonalInfo = [](PF_AppPersonalTextInfo*) -> PF_Err { return unsupported(); };
    s.PF_GetFontStyleSheet = [](A_char, PF_FontName*, A_short*, A_short*, A_short*) -> PF_Err {
        return unsupported();
    };
    // Succeeds without recording anything. The cursor reported in an EventOutcome comes from the
    // adjust-cursor event's own field, not from this call.
    s.PF_SetCursor = [](PF_CursorType) -> PF_Err { return PF_Err_NONE; };
    s.PF_IsRenderEngine = [](PF_Boolean*) -> PF_Err { return unsupported(); };
    s.PF_AppColorPickerDialog = [](const A_char*, const PF_PixelFloat*, PF_Boolean,
                                   PF_PixelFloat*) -> PF_Err { return unsupported(); };
    s.PF_GetMouse = [](PF_Point*) -> PF_Err { return unsupported(); };
    s.PF_GetColorAtGlobalPoint = [](const PF_Point*, A_short, A_short, PF_PixelFloat*) -> PF_Err {
        return unsupported();
    };
    s.PF_CreateNewAppProgressDialog = [](const A_u_short*, const A_u_short*, PF_Boolean,
                                         PF_AppProgressDialogP*) -> PF_Err {
        return unsupported();
    };
    s.PF_AppProgressDialogUpdate = [](PF_AppProgressDialogP, A_long, A_long) -> PF_Err {
        return unsupported();
    };
    s.PF_DisposeAppProgressDialog = [](PF_AppProgressDialogP) -> PF_Err { return unsupported(); };
    return s;
}

}  // namespace

// Built once, on the first call, and shared by all EventHosts. The static storage keeps the
// pointer valid after the EventHost that offered it is gone, and the thunks look up the active
// host at call time.
const PFAppSuite6* EventHost::appSuite() {
    static const PFAppSuite6 suite = [] {
        PFAppSuite6 s = makeAppSuite();
        s.PF_ConvertLocalToGlobal = &localToGlobalThunk;
        s.PF_InvalidateRect = &invalidateRectThunk;
        return s;
    }();
    return &suite;
}

EventHost::EventHost(SimHost& host, ParamSet& params, SimClock& clock)
    : host_(host), params_(params), clock_(clock) {
    host_.basic.provide(kPFAppSuite, kPFAppSuiteVersion6, appSuite());
    previous_ = gActive.exchange(this);
}

// Hands the active role back to the previous host only if this one still holds it; when a newer
// EventHost is active, the pointer is left alone. The exchange needs a local copy of this, because
// it overwrites the expected value when the comparison fails.
EventHost::~EventHost() {
    EventHost* self = this;
    gActive.compare_exchange_strong(self, previous_);
}

EventHost* EventHost::active() {
    return gActive.load();
}

// Makes the handle work as a double pointer: dereferencing it once gives the record's address.
EventHost::Context::Context() {
    *static_cast<PF_Context**>(masterPointer.data()) = recordBlock.get();
}

// The context goes into the map before the new-context event is delivered, so callbacks made
// during that event can already find it by handle. Ids count up from 1 and are not reused after a
// close. The context opens whatever the event returns, even if no registered custom UI wants it.
EventHost::ContextId EventHost::open(std::unique_ptr<Context> context) {
    context->record().magic = kContextMagic;
    context->record().w_type = context->type;
    const ContextId id = nextId_++;
    contexts_.emplace(id, std::move(context));
    PF_EventExtra extra{};
    extra.e_type = PF_Event_NEW_CONTEXT;
    deliver(at(id), extra, true);
    return id;
}

EventHost::ContextId EventHost::openComp(const ViewTransform& view) {
    auto c = std::make_unique<Context>();
    c->type = PF_Window_COMP;
    c->view.setTransform(view);
    return open(std::move(c));
}

EventHost::ContextId EventHost::openEffectControls(PF_ParamIndex index, const PF_Rect& frame) {
    auto c = std::make_unique<Context>();
    c->type = PF_Window_EFFECT;
    // Kept with the context because deliver() copies effectWin into each event, and draw() takes
    // its update rectangle and surface size from the frame.
    c->effectWin.index = index;
    c->effectWin.area = PF_EA_CONTROL;
    c->effectWin.current_frame = frame;
    return open(std::move(c));
}

EventOutcome EventHost::close(ContextId id) {
    PF_EventExtra extra{};
    extra.e_type = PF_Event_CLOSE_CONTEXT;
    Context& c = at(id);
    EventOutcome o = deliver(c, extra, true);
    // The slots are read after the event, which is the plug-in's chance to clear them. A context
    // counts once however many slots are left: two non-zero slots add 1.
    for (A_intptr_t slot : c.record().plugin_state) {
        if (slot != 0) {
            ++closedWithState_;
            break;
        }
    }
    // Must come last, since c refers to the context destroyed here.
    contexts_.erase(id);
    return o;
}

void EventHost::closeAll() {
    // Takes the first entry afresh on each pass, because close() erases the one it was given and
    // an iterator kept across it would be invalid.
    while (!contexts_.empty()) {
        close(contexts_.begin()->first);
    }
}

// An id that was never handed out or is already closed throws, so a mistake in a test shows at
// once. find(), which serves the plug-in's calls, answers null instead.
EventHost::Context& EventHost::at(ContextId id) {
    auto it = contexts_.find(id);
    if (it == contexts_.end()) {
        throw std::out_of_range("simhost: no such context");
    }
    return *it->second;
}

const EventHost::Context& EventHost::at(ContextId id) const {
    auto it = contexts_.find(id);
    if (it == contexts_.end()) {
        throw std::out_of_range("simhost: no such context");
    }
    return *it->second;
}

// Compares handle addresses and never dereferences the handle, so a stale or foreign one gives
// null, which the thunks turn into an error code.
EventHost::Context* EventHost::find(PF_ContextH h) {
    for (auto& [id, c] : contexts_) {
        if (c->handle() == h) {
            return c.get();
        }
    }
    return nullptr;
}

bool EventHost::dragging(ContextId id) const {
    return at(id).dragging;
}

ViewMapping& EventHost::view(ContextId id) {
    return at(id).view;
}

PF_Context& EventHost::context(ContextId id) {
    return at(id).record();
}

PF_ContextH EventHost::contextHandle(ContextId id) {
    return at(id).handle();
}

int EventHost::invalidations(ContextId id) const {
    return at(id).invalidations;
}

// The refcon is what the thunks cast back to EventHost. Callbacks not assigned here stay null.
void EventHost::fillCallbacks(PF_EventCallbacks& cbs) {
    std::memset(&cbs, 0, sizeof cbs);
    cbs.refcon = this;
    cbs.layer_to_comp = &layerToCompThunk;
    cbs.comp_to_layer = &compToLayerThunk;
    cbs.get_comp2layer_xform = &xformThunk;
    cbs.source_to_frame = &sourceToFrameThunk;
    cbs.frame_to_source = &frameToSourceThunk;
    cbs.info_draw_text = &infoTextThunk;
}

// Runs one event from start to end. If no registered UI wants this kind of window, it returns with
// sent false and leaves the caller's record untouched; otherwise the record is overwritten with
// the plug-in's version, which callers such as clickEvent() read for the answers.
EventOutcome EventHost::deliver(Context& c, PF_EventExtra& extra, bool withParams) {
    // The host sends a window's events only to an effect whose custom UI
    // registered for that kind of window.
    const PF_CustomEventFlags wanted =
        c.type == PF_Window_EFFECT ? PF_CustomEFlag_EFFECT : PF_CustomEFlag_COMP;
    const auto& registered = host_.interact.registeredUi();
    if (std::none_of(registered.begin(), registered.end(),
                     [&](const PF_CustomUIInfo& ui) { return (ui.events & wanted) != 0; })) {
        EventOutcome none;
        none.type = extra.e_type;
        return none;
    }
    extra.contextH = c.handle();
    fillCallbacks(extra.cbs);
    extra.effect_win = c.effectWin;
    // The plug-in gets the record in a block of the host's size; the flags
    // the host itself fills and reads go at the host's offsets, whatever our
    // declaration says.
    HostRecord<PF_EventExtra> hostExtra(host_size::kEventExtra);
    hostExtra.assign(extra);
    putAt<A_long>(hostExtra.get(), host_offset::kEventInFlags, extra.evt_in_flags);
    putAt<A_long>(hostExtra.get(), host_offset::kEventOutFlags, PF_EO_NONE);
    EventOutcome o;
    o.sent = true;
    o.type = extra.e_type;
    // Saved and put back so that an event delivered from inside another one leaves the outer
    // event's context current again. localToGlobalThunk depends on it.
    Context* outer = current_;
    current_ = &c;
    // The context's counter runs for its whole life, so the event's share is a difference: 3
    // before and 5 after gives 2.
    const int invalidationsBefore = c.invalidations;
    // Cleared before the command so that the out flags read below belong to this event and not to
    // an earlier command.
    host_.out.reset();
    const std::string label =
        "event " + std::to_string(++eventCount_) + " " + eventName(extra.e_type);
    // Without parameters the command bypasses the ParamSet, so changed stays empty and the changed
    // hook is not called.
    if (withParams) {
        o.err = params_.run(
            [&](PF_ParamDef** p) {
                return host_.command(PF_Cmd_EVENT, p, nullptr, hostExtra.get());
            },
            label);
        o.changed = params_.lastChanged();
    } else {
        o.err = host_.command(PF_Cmd_EVENT, nullptr, nullptr, hostExtra.get());
    }
    // The host reads the out flags where its record has them.
    const A_long eventOut = getAt<A_long>(hostExtra.get(), host_offset::kEventOutFlags);
    // Copying the whole record back uses our declaration's layout, so the out flags are then set
    // again from the value read at the host's offset.
    extra = hostExtra.value();
    extra.evt_out_flags = eventOut;
    current_ = outer;
    o.eventOut = eventOut;
    o.outFlags = host_.out->out_flags;
    o.invalidations = c.invalidations - invalidationsBefore;
    // The union member to read depends on the event type; for other types these outcome fields
    // keep their defaults.
    if (extra.e_type == PF_Event_DO_CLICK || extra.e_type == PF_Event_DRAG) {
        o.sendDrag = extra.u.do_click.send_drag != 0;
        o.lastTime = extra.u.do_click.last_time != 0;
        o.continueRefcon0 = extra.u.do_click.continue_refcon[0];
    } else if (extra.e_type == PF_Event_ADJUST_CURSOR) {
        o.cursor = extra.u.adjust_cursor.set_cursor;
    }
    // Runs last, when current_ is restored and the outcome is complete.
    if (!o.changed.empty() && onChanged_) {
        onChanged_();
    }
    return o;
}

EventOutcome EventHost::send(ContextId id, PF_EventExtra& extra, bool withParams) {
    return deliver(at(id), extra, withParams);
}

// Switching stamps off wins even over a time given by the caller. A given time of 0 counts as
// given and does not fall back to the clock.
A_u_long EventHost::messageTime(MessageTime when) const {
    if (!stampTimes_) {
        return 0;
    }
    return when ? *when : clock_.messageTimeMs();
}

// Shared by press, drag and release. A new click starts with send-drag 0, so the plug-in must set
// it to begin a drag; a continuation starts with 1, so the drag goes on unless the plug-in clears
// it.
EventOutcome EventHost::clickEvent(ContextId id, PF_EventType type, PF_Point window,
                                   PF_Modifiers mods, bool continuation, bool lastTime,
                                   MessageTime when) {
    Context& c = at(id);
    PF_EventExtra extra{};
    extra.e_type = type;
    // A reference into extra, not a copy: after deliver() it shows what the plug-in wrote, which
    // the code below relies on.
    PF_DoClickEventInfo& d = extra.u.do_click;
    d.when = messageTime(when);
    d.screen_point = window;
    d.num_clicks = 1;
    d.modifiers = mods;
    if (continuation) {
        std::memcpy(d.continue_refcon, c.refcon, sizeof d.continue_refcon);
        d.send_drag = 1;
        d.last_time = lastTime ? 1 : 0;
    }
    EventOutcome o = deliver(c, extra, true);
    // The last event ends the drag even if the plug-in leaves send-drag set.
    if (continuation && lastTime) {
        c.dragging = false;
    } else {
        // The host keeps sending while send-drag is set, and hands back
        // exactly the continuation the plug-in left at the click: what a
        // drag event writes there is not kept.
        c.dragging = d.send_drag != 0;
        // Only the click's reference is stored. If the click leaves 7 in the first slot and a drag
        // event writes 9 there, the next drag event is handed 7 again.
        if (!continuation) {
            std::memcpy(c.refcon, d.continue_refcon, sizeof c.refcon);
        }
    }
    return o;
}

EventOutcome EventHost::press(ContextId id, PF_Point window, PF_Modifiers mods, MessageTime when) {
    return clickEvent(id, PF_Event_DO_CLICK, window, mods, false, false, when);
}

EventOutcome EventHost::drag(ContextId id, PF_Point window, PF_Modifiers mods, MessageTime when) {
    // Returns a default outcome with sent false, so a move after the plug-in declined or ended the
    // drag never reaches it.
    if (!at(id).dragging) {
        return {};
    }
    return clickEvent(id, continuationsAsClicks_ ? PF_Event_DO_CLICK : PF_Event_DRAG, window, mods,
                      true, false, when);
}

EventOutcome EventHost::release(ContextId id, PF_Point window, PF_Modifiers mods,
                                MessageTime when) {
    if (!at(id).dragging) {
        return {};
    }
    return clickEvent(id, continuationsAsClicks_ ? PF_Event_DO_CLICK : PF_Event_DRAG, window, mods,
                      true, true, when);
}

EventOutcome EventHost::hover(ContextId id, PF_Point window, PF_Modifiers mods) {
    PF_EventExtra extra{};
    extra.e_type = PF_Event_ADJUST_CURSOR;
    extra.u.adjust_cursor.screen_point = window;
    extra.u.adjust_cursor.modifiers = mods;
    // A plug-in that leaves the field alone therefore yields PF_Cursor_NONE in the outcome.
    extra.u.adjust_cursor.set_cursor = PF_Cursor_NONE;
    return deliver(at(id), extra, true);
}

EventOutcome EventHost::draw(ContextId id) {
    PF_EventExtra extra{};
    extra.e_type = PF_Event_DRAW;
    Context& c = at(id);
    // A Composition context has no frame set, so its update rectangle is empty.
    extra.u.draw.update_rect = c.effectWin.current_frame;
    extra.u.draw.depth = 32;
    // The draw's DRAWBOT surface: the Effect Controls window down to the
    // custom UI's far corner, a viewer's window at a common size.
    const PF_Rect& frame = c.effectWin.current_frame;
    const bool effect = c.type == PF_Window_EFFECT;
    // The surface must be open before the event and ended after it, since the context has a
    // drawing reference only in between. For an effect window whose frame has right 210 and bottom
    // 70 the surface is 210 x 70, wherever the frame's left and top lie; the minimum of 1 covers
    // an empty frame.
    host_.drawbot.beginDraw(c.record(), effect ? std::max<A_long>(frame.right, 1) : 1920,
                            effect ? std::max<A_long>(frame.bottom, 1) : 1080);
    EventOutcome o = deliver(c, extra, true);
    host_.drawbot.endDraw(c.record());
    return o;
}

EventOutcome EventHost::keyDown(ContextId id, A_long keyCode, PF_Modifiers mods, MessageTime when) {
    PF_EventExtra extra{};
    extra.e_type = PF_Event_KEYDOWN;
    extra.u.key_down.when = messageTime(when);
    extra.u.key_down.keycode = keyCode;
    extra.u.key_down.modifiers = mods;
    return deliver(at(id), extra, true);
}

EventOutcome EventHost::simpleEvent(ContextId id, PF_EventType type) {
    PF_EventExtra extra{};
    extra.e_type = type;
    return deliver(at(id), extra, true);
}

EventOutcome EventHost::deactivate(ContextId id) {
    return simpleEvent(id, PF_Event_DEACTIVATE);
}

EventOutcome EventHost::mouseExited(ContextId id) {
    return simpleEvent(id, PF_Event_MOUSE_EXITED);
}

// The two unnamed numbers are ignored, so the mapping does not vary with them. The point is mapped
// in place, and an unknown context or null point is answered with an error before the view is
// touched.
PF_Err PF_API_CALL EventHost::layerToCompThunk(void* refcon, PF_ContextH h, A_long, A_long,
                                               PF_FixedPoint* pt) {
    auto* self = static_cast<EventHost*>(refcon);
    Context* c = self == nullptr ? nullptr : self->find(h);
    return c == nullptr || pt == nullptr ? PF_Err_BAD_CALLBACK_PARAM : c->view.layerToComp(*pt);
}

PF_Err PF_API_CALL EventHost::compToLayerThunk(void* refcon, PF_ContextH h, A_long, A_long,
                                               PF_FixedPoint* pt) {
    auto* self = static_cast<EventHost*>(refcon);
    Context* c = self == nullptr ? nullptr : self->find(h);
    return c == nullptr || pt == nullptr ? PF_Err_BAD_CALLBACK_PARAM : c->view.compToLayer(*pt);
}

PF_Err PF_API_CALL EventHost::xformThunk(void* refcon, PF_ContextH h, A_long, A_long,
                                         A_long* exists, PF_FloatMatrix* m) {
    auto* self = static_cast<EventHost*>(refcon);
    Context* c = self == nullptr ? nullptr : self->find(h);
    return c == nullptr ? PF_Err_BAD_CALLBACK_PARAM : c->view.compToLayerXform(exists, m);
}

PF_Err PF_API_CALL EventHost::sourceToFrameThunk(void* refcon, PF_ContextH h, PF_FixedPoint* pt) {
    auto* self = static_cast<EventHost*>(refcon);
    Context* c = self == nullptr ? nullptr : self->find(h);
    return c == nullptr || pt == nullptr ? PF_Err_BAD_CALLBACK_PARAM : c->view.sourceToFrame(*pt);
}

PF_Err PF_API_CALL EventHost::frameToSourceThunk(void* refcon, PF_ContextH h, PF_FixedPoint* pt) {
    auto* self = static_cast<EventHost*>(refcon);
    Context* c = self == nullptr ? nullptr : self->find(h);
    return c == nullptr || pt == nullptr ? PF_Err_BAD_CALLBACK_PARAM : c->view.frameToSource(*pt);
}

PF_Err PF_API_CALL EventHost::infoTextThunk(void* refcon, const A_char* text1,
                                            const A_char* text2) {
    const HostCallback hostSide;
    auto* self = static_cast<EventHost*>(refcon);
    if (self == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // A null line is stored as empty text, and the entry takes the simulated clock's time.
    self->info_.push_back(InfoText{text1 == nullptr ? "" : text1, text2 == nullptr ? "" : text2,
                                   self->clock_.nowMicros()});
    return PF_Err_NONE;
}

// The rectangle is ignored. An unknown context is refused first, then the fixed error set by the
// test, then an injected fault; only a call that passes all three raises the count, so refused
// calls do not show in invalidations.
PF_Err SPAPI EventHost::invalidateRectThunk(const PF_ContextH h, const PF_Rect*) {
    EventHost* self = active();
    Context* c = self == nullptr ? nullptr : self->find(h);
    if (c == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (self->invalidateError_ != PF_Err_NONE) {
        return self->invalidateError_;
    }
    if (HostCallFaults::failsNow(HostCallKind::InvalidateRect)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    ++c->invalidations;
    return PF_Err_NONE;
}

// The call carries no context handle, so it uses the view of the event being delivered and fails
// outside of one.
PF_Err SPAPI EventHost::localToGlobalThunk(const PF_Point* local, PF_Point* global) {
    EventHost* self = active();
    if (self == nullptr || self->current_ == nullptr || local == nullptr || global == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return self->current_->view.localToGlobal(*local, *global);
}

}  // namespace brenvallis::simhost
