// Custom-UI events as the host delivers them: contexts opened and closed by
// new-context and close-context, each with its four plug-in state slots and
// its own view; PF_Cmd_EVENT with the event extra record for the
// Composition and Effect Controls windows; drags that keep sending while the
// plug-in sets send-drag, hand back the first continuation reference
// unchanged and mark their last event; the event callbacks (point mapping
// and Info panel text) and "PF AE App Suite" 1 (invalidation and window to
// desktop points). Every event runs as a UI command of the ParamSet, so each
// one that changes a value becomes one undo step, and a hook learns of it
// (the host then renders again).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/ae_effect.h"
#include "sdk/ae_suites.h"
#include "sdk/bv_helpers.h"
#include "simhost/host/host_layout.h"
#include "simhost/host/view_mapping.h"

namespace brenvallis::simhost {

class ParamSet;
class SimClock;
class SimHost;

// What one event came back with.
struct EventOutcome {
    bool sent = false;  // false: the host had nothing to deliver (no drag going on)
    PF_Err err = PF_Err_NONE;
    PF_EventType type = PF_Event_NONE;
    PF_EventOutFlags eventOut = PF_EO_NONE;  // the event's out flags
    PF_OutFlags outFlags = 0;                // the output record's out flags
    PF_CursorType cursor = PF_Cursor_NONE;   // adjust-cursor: the cursor to set
    bool sendDrag = false;
    bool lastTime = false;
    A_intptr_t continueRefcon0 = 0;
    std::vector<PF_ParamIndex> changed;  // values the event changed (one undo step)
    int invalidations = 0;               // PF_InvalidateRect calls during the event

    bool handled() const { return (eventOut & PF_EO_HANDLED_EVENT) != 0; }
};

// A line pair the plug-in showed in the Info panel.
struct InfoText {
    std::string title;
    std::string hint;
    std::int64_t atUs = 0;
};

class EventHost {
  public:
    using ContextId = int;

    // Offers "PF AE App Suite" 1 through the host's basic suite. The newest
    // EventHost is the one the suite's functions reach.
    EventHost(SimHost& host, ParamSet& params, SimClock& clock);
    ~EventHost();
    EventHost(const EventHost&) = delete;
    EventHost& operator=(const EventHost&) = delete;

    // New-context for a Composition viewer with its view, or for the Effect
    // Controls panel whose custom UI of `index` lies at `frame`.
    ContextId openComp(const ViewTransform& view = {});
    ContextId openEffectControls(PF_ParamIndex index, const PF_Rect& frame);
    // Close-context; the context is gone afterwards.
    EventOutcome close(ContextId id);
    // Close-context for every context still open.
    void closeAll();

    // Message times: `when` when given, else the clock's.
    using MessageTime = std::optional<A_u_long>;

    // A new click: PF_Event_DO_CLICK, no continuation. When the plug-in
    // sets send-drag, a drag is on until its last event.
    EventOutcome press(ContextId id, PF_Point window, PF_Modifiers mods = PF_Mod_NONE,
                       MessageTime when = {});
    // A pointer move during the drag: PF_Event_DRAG with the continuation
    // the plug-in left; nothing is sent when no drag is on.
    EventOutcome drag(ContextId id, PF_Point window, PF_Modifiers mods = PF_Mod_NONE,
                      MessageTime when = {});
    // The button went up: the drag's last event (last-time set).
    EventOutcome release(ContextId id, PF_Point window, PF_Modifiers mods = PF_Mod_NONE,
                         MessageTime when = {});
    EventOutcome hover(ContextId id, PF_Point window, PF_Modifiers mods = PF_Mod_NONE);
    EventOutcome draw(ContextId id);
    EventOutcome keyDown(ContextId id, A_long keyCode, PF_Modifiers mods = PF_Mod_NONE,
                         MessageTime when = {});
    EventOutcome deactivate(ContextId id);
    EventOutcome mouseExited(ContextId id);

    // One event exactly as given, its context, callbacks and window info
    // filled in; without `withParams` the parameter array is null. The
    // plug-in receives it in a record of the host's size, copied back after.
    EventOutcome send(ContextId id, PF_EventExtra& extra, bool withParams = true);

    bool dragging(ContextId id) const;
    ViewMapping& view(ContextId id);
    // The context's record, and the handle to it the plug-in receives.
    PF_Context& context(ContextId id);
    PF_ContextH contextHandle(ContextId id);
    bool isOpen(ContextId id) const { return contexts_.count(id) != 0; }
    int invalidations(ContextId id) const;
    // Contexts whose plug-in state slots still held something when their
    // close-context event returned (state the plug-in leaked).
    int closedWithState() const { return closedWithState_; }

    const std::vector<InfoText>& infoTexts() const { return info_; }
    void clearInfoTexts() { info_.clear(); }

    // Called after every event that changed a parameter value.
    void setParamsChangedHook(std::function<void()> hook) { onChanged_ = std::move(hook); }
    // When false, clicks, drags and keys carry no message time (0), as the
    // host sends them at times.
    void setStampMessageTimes(bool stamp) { stampTimes_ = stamp; }
    // Drag continuations as PF_Event_DO_CLICK with send-drag set, as some
    // host versions send them, instead of PF_Event_DRAG.
    void setContinuationsAsClicks(bool asClicks) { continuationsAsClicks_ = asClicks; }
    // PF_InvalidateRect answers this error (0: it works).
    void setInvalidateError(PF_Err err) { invalidateError_ = err; }

    SimHost& host() { return host_; }
    ParamSet& params() { return params_; }
    SimClock& clock() { return clock_; }

    static EventHost* active();
    static const PFAppSuite6* appSuite();

  private:
    // A context lives in a record of the host's size, reached through a
    // master pointer of its own: the handle the plug-in gets points at the
    // master pointer, so code that takes the handle for the record reads
    // past an 8-byte block.
    struct Context {
        Context();
        PF_Context& record() const { return *recordBlock; }
        PF_ContextH handle() const { return static_cast<PF_ContextH>(masterPointer.data()); }

        HostRecord<PF_Context> recordBlock{host_size::kContext};
        GuardedBlock masterPointer{sizeof(PF_Context*)};
        ViewMapping view;
        PF_WindowType type = PF_Window_COMP;
        PF_EffectWindowInfo effectWin{};
        bool dragging = false;
        A_intptr_t refcon[BV_NUM_CONTINUE_REFCON] = {};
        int invalidations = 0;
    };

    ContextId open(std::unique_ptr<Context> context);
    Context& at(ContextId id);
    const Context& at(ContextId id) const;
    Context* find(PF_ContextH h);
    EventOutcome deliver(Context& c, PF_EventExtra& extra, bool withParams);
    EventOutcome clickEvent(ContextId id, PF_EventType type, PF_Point window, PF_Modifiers mods,
                            bool continuation, bool lastTime, MessageTime when);
    A_u_long messageTime(MessageTime when) const;
    EventOutcome simpleEvent(ContextId id, PF_EventType type);
    void fillCallbacks(PF_EventCallbacks& cbs);

    static PF_Err PF_API_CALL layerToCompThunk(void*, PF_ContextH, A_long, A_long, PF_FixedPoint*);
    static PF_Err PF_API_CALL compToLayerThunk(void*, PF_ContextH, A_long, A_long, PF_FixedPoint*);
    static PF_Err PF_API_CALL xformThunk(void*, PF_ContextH, A_long, A_long, A_long*,
                                         PF_FloatMatrix*);
    static PF_Err PF_API_CALL sourceToFrameThunk(void*, PF_ContextH, PF_FixedPoint*);
    static PF_Err PF_API_CALL frameToSourceThunk(void*, PF_ContextH, PF_FixedPoint*);
    static PF_Err PF_API_CALL infoTextThunk(void*, const A_char*, const A_char*);
    static PF_Err SPAPI invalidateRectThunk(const PF_ContextH, const PF_Rect*);
    static PF_Err SPAPI localToGlobalThunk(const PF_Point*, PF_Point*);

    SimHost& host_;
    ParamSet& params_;
    SimClock& clock_;
    std::map<ContextId, std::unique_ptr<Context>> contexts_;
    ContextId nextId_ = 1;
    Context* current_ = nullptr;  // the context of the event being delivered
    std::vector<InfoText> info_;
    std::function<void()> onChanged_;
    bool stampTimes_ = true;
    bool continuationsAsClicks_ = false;
    PF_Err invalidateError_ = PF_Err_NONE;
    int eventCount_ = 0;
    int closedWithState_ = 0;
    EventHost* previous_ = nullptr;
};

}  // namespace brenvallis::simhost
