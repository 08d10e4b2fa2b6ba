// The simulated host's event delivery, driven with a small stand-in plug-in
// that records what it receives: contexts and their state slots, the drag
// protocol with its continuation references, message times, the mapping
// callbacks, invalidation and the undo record of each event's changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sdk/ae_sdk.h"
#include "sdk/bv_helpers.h"
#include "simhost/host/event_host.h"
#include "simhost/host/param_set.h"
#include "simhost/host/sim_clock.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::simhost {
namespace {

// The click leaves this tag in continue_refcon[0]; finding it in a later event shows that the host
// handed the continuation back.
constexpr A_intptr_t kDragTag = BV_FourCC('T', 'E', 'S', 'T');

// What the stand-in saw of one event, and how it answers.
struct SeenEvent {
    PF_EventType type = PF_Event_NONE;
    PF_WindowType window = PF_Window_NONE;
    A_u_long when = 0;
    PF_Point point{};
    A_intptr_t refcon0 = 0;
    // The send-drag flag as it arrived, read before handleClick may change it.
    bool sendDragIn = false;
    bool lastTime = false;
    bool hadParams = false;
};

// Tests set the switches before sending an event, and read the events afterwards in the order they
// arrived.
struct StandIn {
    std::vector<SeenEvent> events;
    bool claimDrags = true;    // a click sets send-drag and the tag
    // The default -1 matches no drag, because the count it is compared with starts at 0 and goes
    // up.
    int stopAfterDrags = -1;   // clear send-drag on this drag event (0 = first)
    bool writeOnDrag = false;  // every drag changes "Brush Size"
    bool invalidateOnClick = false;
    A_intptr_t rewriteRefconOnDrag = 0;  // non-zero: each drag leaves this
    bool writeOnDragUnflagged = false;   // every drag changes "Brush Size", no flag
    // Continuation events handled so far, whether they came as drags or as clicks with send-drag
    // set.
    int drags = 0;
};
StandIn* gStandIn = nullptr;
// The windows the stand-in's custom UI registers for at parameter setup.
PF_CustomEventFlags gUiEvents = PF_CustomEFlag_COMP | PF_CustomEFlag_EFFECT;

// Plays the plug-in's side of the drag protocol. A first click may claim the drag by setting
// send-drag and the continuation values; any later event of the drag may end it, rewrite the tag
// or change a parameter.
void handleClick(PF_EventExtra* e, PF_ParamDef* params[]) {
    PF_DoClickEventInfo& d = e->u.do_click;
    StandIn& s = *gStandIn;
    // The event type alone does not tell a new click from a continuation, since the host can
    // deliver continuations as clicks. A clear send-drag flag marks the new one.
    if (e->e_type == PF_Event_DO_CLICK && d.send_drag == 0) {
        if (s.claimDrags) {
            d.send_drag = 1;
            d.continue_refcon[0] = kDragTag;
            d.continue_refcon[1] = 77;
        }
        if (s.invalidateOnClick) {
            EventHost::appSuite()->PF_InvalidateRect(e->contextH, nullptr);
        }
        return;
    }
    // Compares the count before raising it, so stopAfterDrags = 1 lets the first drag pass and
    // ends on the second. The count advances even when no stop is set.
    if (s.stopAfterDrags == s.drags++) {
        d.send_drag = 0;
    }
    if (s.rewriteRefconOnDrag != 0) {
        d.continue_refcon[0] = s.rewriteRefconOnDrag;
    }
    if (s.writeOnDragUnflagged && params != nullptr) {
        // Index 3 is the last of the three sliders added at setup, because index 0 is the effect's
        // input layer.
        params[3]->u.fs_d.value += 1.0;
    }
    if (s.writeOnDrag && params != nullptr) {
        params[3]->u.fs_d.value += 1.0;
        // This flag is the only difference from the unflagged write above, and it decides whether
        // the host keeps the value.
        params[3]->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }
}

// Starts at 100, so one kept write reads 101.
PF_ParamDef floatParam() {
    PF_ParamDef def{};
    def.param_type = PF_Param_FLOAT_SLIDER;
    def.u.fs_d.value = 100.0;
    return def;
}

PF_Err PF_API_CALL standInMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                               PF_LayerDef*, void* extra) {
    if (cmd == PF_Cmd_PARAMS_SETUP) {
        for (int k = 0; k < 3; ++k) {
            PF_ParamDef def = floatParam();
            in->inter.add_param(in->effect_ref, -1, &def);
        }
        // Events reach an effect only for the windows its custom UI asks for.
        PF_CustomUIInfo ui{};
        // Read once, during setup: a test that wants other windows has to change gUiEvents before
        // it calls ParamSet::setup().
        ui.events = gUiEvents;
        return in->inter.register_ui(in->effect_ref, &ui);
    }
    if (cmd != PF_Cmd_EVENT || gStandIn == nullptr) {
        return PF_Err_NONE;
    }
    auto* e = static_cast<PF_EventExtra*>(extra);
    SeenEvent seen;
    seen.type = e->e_type;
    seen.window = (*e->contextH)->w_type;
    seen.hadParams = params != nullptr;
    switch (e->e_type) {
        // Two different non-zero values, so that a test can see whether a context kept its own
        // slots and which of them was cleared at close.
        case PF_Event_NEW_CONTEXT:
            (*e->contextH)->plugin_state[0] = 1234;
            (*e->contextH)->plugin_state[1] = 5678;
            break;
        case PF_Event_CLOSE_CONTEXT:
            (*e->contextH)->plugin_state[0] = 0;
            break;
        // Both types carry their data in do_click, so they share one branch. The incoming values
        // are copied before handleClick, which may overwrite them in the same record.
        case PF_Event_DO_CLICK:
        case PF_Event_DRAG:
            seen.when = e->u.do_click.when;
            seen.point = e->u.do_click.screen_point;
            seen.refcon0 = e->u.do_click.continue_refcon[0];
            seen.sendDragIn = e->u.do_click.send_drag != 0;
            seen.lastTime = e->u.do_click.last_time != 0;
            handleClick(e, params);
            break;
        case PF_Event_KEYDOWN:
            seen.when = e->u.key_down.when;
            break;
        case PF_Event_ADJUST_CURSOR:
            // The cursor number and the handled flag have to come back in the outcome of hover().
            e->u.adjust_cursor.set_cursor = 8;
            e->evt_out_flags = PF_EO_HANDLED_EVENT;
            break;
        default:
            break;
    }
    // Set for every event, so the outcome of any of them can be checked for it.
    out->out_flags = 0x20000;
    // Appended last, so an event is in the list only once it has been answered.
    gStandIn->events.push_back(seen);
    return PF_Err_NONE;
}

class EventHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gStandIn = &standIn;
        ASSERT_EQ(params.setup(), PF_Err_NONE);
    }
    void TearDown() override {
        events.closeAll();
        gStandIn = nullptr;
    }

    StandIn standIn;
    SimHost host{&standInMain, nullptr};
    ParamSet params{host};
    // The fake clock counts microseconds and moves only when a test advances it; it starts at 5
    // seconds.
    SimClock clock{SimClock::Kind::Fake, 5'000'000};
    EventHost events{host, params, clock};
};

TEST_F(EventHostTest, DragHandsBackTheContinuationAndMarksItsLastEvent) {
    const auto id = events.openComp();
    // Drops the new-context event, so that the click is event 0.
    standIn.events.clear();

    const EventOutcome click = events.press(id, {10, 20});
    EXPECT_TRUE(click.sent);
    EXPECT_TRUE(click.sendDrag);
    EXPECT_EQ(click.continueRefcon0, kDragTag);
    EXPECT_TRUE(events.dragging(id));
    EXPECT_TRUE(events.drag(id, {12, 21}).sent);
    EXPECT_TRUE(events.drag(id, {14, 22}).sent);
    // Releasing the button is itself delivered as a drag event, marked as the last one. After it
    // the host has no drag left, so another drag or release sends nothing.
    const EventOutcome last = events.release(id, {15, 22});
    EXPECT_TRUE(last.lastTime);
    EXPECT_FALSE(events.dragging(id));
    EXPECT_FALSE(events.drag(id, {16, 22}).sent);
    EXPECT_FALSE(events.release(id, {16, 22}).sent);

    // The click, two drags and the release; the two refused calls at the end add none.
    ASSERT_EQ(standIn.events.size(), 4u);
    const SeenEvent& c = standIn.events[0];
    EXPECT_EQ(c.type, PF_Event_DO_CLICK);
    EXPECT_FALSE(c.sendDragIn);
    EXPECT_EQ(c.refcon0, 0);
    EXPECT_EQ(c.point.h, 10);
    EXPECT_EQ(c.point.v, 20);
    for (std::size_t k = 1; k < 4; ++k) {
        const SeenEvent& d = standIn.events[k];
        EXPECT_EQ(d.type, PF_Event_DRAG) << k;
        EXPECT_TRUE(d.sendDragIn) << k;
        EXPECT_EQ(d.refcon0, kDragTag) << k;
        EXPECT_EQ(d.lastTime, k == 3) << k;
        EXPECT_TRUE(d.hadParams) << k;
    }
}

TEST_F(EventHostTest, DragKeepsHandingBackTheClicksContinuationWhateverADragLeaves) {
    const auto id = events.openComp();
    // Each drag overwrites the tag with this one. The host must still offer the value the click
    // left, not the latest.
    standIn.rewriteRefconOnDrag = BV_FourCC('L', 'A', 'T', 'E');
    events.press(id, {0, 0});
    events.drag(id, {1, 0});
    events.drag(id, {2, 0});
    events.release(id, {3, 0});
    ASSERT_EQ(standIn.events.size(), 5u);  // new context, click, three drags
    for (std::size_t k = 2; k < 5; ++k) {
        EXPECT_EQ(standIn.events[k].refcon0, kDragTag) << k;
    }
}

// The unflagged drag writes 101, which the host sets back to 100, counts once and keeps out of the
// undo record.
TEST_F(EventHostTest, AValueAnEventWritesWithoutTheChangedFlagIsPutBack) {
    const auto id = events.openComp();
    standIn.writeOnDragUnflagged = true;
    const std::size_t steps = params.undoSteps();
    events.press(id, {0, 0});
    const EventOutcome drag = events.drag(id, {1, 0});
    EXPECT_TRUE(drag.changed.empty());
    EXPECT_EQ(params[3].u.fs_d.value, 100.0);
    EXPECT_EQ(params.unflaggedWrites(), 1);
    EXPECT_EQ(params.undoSteps(), steps);

    standIn.writeOnDragUnflagged = false;
    standIn.writeOnDrag = true;  // the same write, flagged, is kept
    events.drag(id, {2, 0});
    // 101 and not 102: the flagged write started from the restored 100.
    EXPECT_EQ(params[3].u.fs_d.value, 101.0);
    EXPECT_EQ(params.unflaggedWrites(), 1);
    EXPECT_EQ(params.undoSteps(), steps + 1);
    events.release(id, {3, 0});
}

TEST_F(EventHostTest, DragEndsWhenThePlugInStopsItOrNeverClaimsIt) {
    const auto id = events.openComp();
    // Drag 0 keeps send-drag and drag 1 clears it. The host then forgets the drag, so the release
    // finds nothing to send.
    standIn.stopAfterDrags = 1;
    events.press(id, {0, 0});
    EXPECT_TRUE(events.drag(id, {1, 0}).sendDrag);
    EXPECT_FALSE(events.drag(id, {2, 0}).sendDrag);
    EXPECT_FALSE(events.dragging(id));
    EXPECT_FALSE(events.release(id, {3, 0}).sent);

    // Without a claim at the click there is no drag to continue.
    standIn.claimDrags = false;
    EXPECT_FALSE(events.press(id, {0, 0}).sendDrag);
    EXPECT_FALSE(events.drag(id, {1, 1}).sent);
}

TEST_F(EventHostTest, ContinuationsCanArriveAsClicksWithSendDragSet) {
    const auto id = events.openComp();
    // The continuations keep their send-drag flag and tag; only the event type changes.
    events.setContinuationsAsClicks(true);
    standIn.events.clear();
    events.press(id, {0, 0});
    events.drag(id, {1, 0});
    events.release(id, {2, 0});
    ASSERT_EQ(standIn.events.size(), 3u);
    for (std::size_t k = 1; k < 3; ++k) {
        EXPECT_EQ(standIn.events[k].type, PF_Event_DO_CLICK);
        EXPECT_TRUE(standIn.events[k].sendDragIn);
        EXPECT_EQ(standIn.events[k].refcon0, kDragTag);
    }
    EXPECT_TRUE(standIn.events[2].lastTime);
}

TEST_F(EventHostTest, EachContextKeepsItsOwnStateSlotsUntilClosed) {
    const auto comp = events.openComp();
    const auto ec = events.openEffectControls(2, PF_Rect{0, 0, 488, 544});
    ASSERT_EQ(standIn.events.size(), 2u);
    EXPECT_EQ(standIn.events[0].type, PF_Event_NEW_CONTEXT);
    EXPECT_EQ(standIn.events[0].window, PF_Window_COMP);
    EXPECT_EQ(standIn.events[1].window, PF_Window_EFFECT);
    EXPECT_EQ(events.context(comp).plugin_state[0], 1234);
    // Written from outside, so the value can be seen to survive an event, while the other window's
    // context keeps its 1234.
    events.context(comp).plugin_state[0] = 99;
    events.press(comp, {0, 0});
    EXPECT_EQ(events.context(comp).plugin_state[0], 99);
    EXPECT_EQ(events.context(ec).plugin_state[0], 1234);

    // The stand-in clears only slot 0 at close: slot 1 is left behind.
    events.close(comp);
    EXPECT_FALSE(events.isOpen(comp));
    // Slot 1 still holds 5678 after the close event, and this counts as one context closed with
    // state left.
    EXPECT_EQ(events.closedWithState(), 1);
    EXPECT_EQ(standIn.events.back().type, PF_Event_CLOSE_CONTEXT);
}

TEST_F(EventHostTest, MessageTimesFollowTheClockAndWrap) {
    const auto id = events.openComp();
    // Sixteen below the 32-bit limit, so the clock's 5,000 ms carry the sum past it: the click's
    // time is 4,984.
    clock.setMessageTimeBase(0xFFFFFFF0u);
    events.press(id, {0, 0});
    // 25,000 microseconds are 25 ms, which makes the drag's time 5,009.
    clock.advance(25'000);
    events.drag(id, {0, 0});
    events.setStampMessageTimes(false);
    events.drag(id, {0, 0});
    ASSERT_EQ(standIn.events.size(), 4u);
    EXPECT_EQ(standIn.events[1].when, 0xFFFFFFF0u + 5'000u);
    EXPECT_EQ(standIn.events[2].when, 0xFFFFFFF0u + 5'025u);  // wrapped
    // With stamping off the time is zero, whatever the clock says.
    EXPECT_EQ(standIn.events[3].when, 0u);
}

TEST_F(EventHostTest, AnEventThatChangesAValueIsOneUndoStepAndTellsTheHook) {
    const auto id = events.openComp();
    int changes = 0;
    events.setParamsChangedHook([&] { ++changes; });
    const std::size_t before = params.undoSteps();
    standIn.writeOnDrag = true;
    // The click writes no parameter, so it adds neither an undo step nor a call of the hook.
    EXPECT_TRUE(events.press(id, {0, 0}).changed.empty());
    const EventOutcome d = events.drag(id, {1, 1});
    EXPECT_EQ(d.changed, std::vector<PF_ParamIndex>{3});
    events.drag(id, {2, 2});
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(params.undoSteps(), before + 2);
    const auto entries = params.undoEntries();
    // Events are numbered from the opening of the context: 1 new context, 2 click, 3 and 4 the
    // drags.
    EXPECT_EQ(entries.back().label, "event 4 drag");
    EXPECT_EQ(entries.back().changed, std::vector<PF_ParamIndex>{3});

    // Lowering the limit drops the older steps at once but not the count of steps recorded. One
    // undo then empties the list, and the next has nothing to take back.
    params.setUndoLimit(1);
    EXPECT_EQ(params.undoSteps(), 1u);
    EXPECT_EQ(params.recordedSteps(), before + 2);
    ASSERT_TRUE(params.undo());
    EXPECT_FALSE(params.undo());
}

TEST_F(EventHostTest, OutcomeCarriesTheOutFlagsCursorAndInvalidations) {
    const auto id = events.openComp();
    standIn.invalidateOnClick = true;
    const EventOutcome click = events.press(id, {0, 0});
    EXPECT_EQ(click.outFlags, 0x20000);
    // The first count belongs to this event alone, the second to the context.
    EXPECT_EQ(click.invalidations, 1);
    EXPECT_EQ(events.invalidations(id), 1);
    events.setInvalidateError(PF_Err_OUT_OF_MEMORY);
    // The error set above is returned to whoever calls the suite, also outside an event.
    EXPECT_EQ(EventHost::appSuite()->PF_InvalidateRect(events.contextHandle(id), nullptr),
              PF_Err_OUT_OF_MEMORY);
    const EventOutcome cursor = events.hover(id, {3, 4});
    EXPECT_EQ(cursor.cursor, 8);
    EXPECT_TRUE(cursor.handled());
    EXPECT_EQ(host.basic.acquireCount(kPFAppSuite, kPFAppSuiteVersion6), 0);
}

// The callbacks as a plug-in calls them, in 16.16: window point to layer
// point (frame to source, then comp to layer) and back.
struct MappedPoint {
    // When false, x and y are not a mapped point: they hold whatever the failed step left.
    bool ok = false;
    double x = 0, y = 0;
};

MappedPoint viaCallbacks(PF_EventCallbacks& cbs, PF_ContextH h, double x, double y, bool toLayer) {
    // 16.16 keeps the value times 65536, rounded to the nearest step: 62.5 becomes 4,096,000.
    PF_FixedPoint p{static_cast<PF_Fixed>(std::lround(x * 65536)),
                    static_cast<PF_Fixed>(std::lround(y * 65536))};
    PF_Err err = PF_Err_NONE;
    if (toLayer) {
        // The callbacks change p in place, so the second step works on the result of the first,
        // and is skipped if that failed. The way back runs the inverse steps in the opposite
        // order.
        err = cbs.frame_to_source(cbs.refcon, h, &p);
        if (err == PF_Err_NONE) {
            err = cbs.comp_to_layer(cbs.refcon, h, 0, 24, &p);
        }
    } else {
        err = cbs.layer_to_comp(cbs.refcon, h, 0, 24, &p);
        if (err == PF_Err_NONE) {
            err = cbs.source_to_frame(cbs.refcon, h, &p);
        }
    }
    return MappedPoint{err == PF_Err_NONE, p.x / 65536.0, p.y / 65536.0};
}

PF_EventCallbacks callbacksOf(EventHost& events, EventHost::ContextId id) {
    PF_EventExtra extra{};
    extra.e_type = PF_Event_IDLE;
    events.send(id, extra);
    return extra.cbs;
}

TEST_F(EventHostTest, MappingCallbacksFollowTheView) {
    struct Case {
        const char* name;
        ViewTransform view;
        double x, y;            // window point
        double layerX, layerY;  // expected layer point
    };
    // Each layer point is the window point with the view undone. Zoom 2 with pan (100, 50): (160 -
    // 100) / 2 = 30 and (90 - 50) / 2 = 20. Moved by (10, 20) at scale 0.5: (30 - 10) / 0.5 = 40
    // and (40 - 20) / 0.5 = 40. Tilted: y = 200 / (1 - 0.2) = 250, then x = 50 * (1 + 0.25) =
    // 62.5.
    const Case cases[] = {
        {"identity", ViewTransform{}, 30, 40, 30, 40},
        {"zoom 2, pan", ViewTransform::affine(2.0, 100, 50), 160, 90, 30, 20},
        {"layer moved and scaled", ViewTransform::affine(1.0, 0, 0, 10, 20, 0.5), 30, 40, 40, 40},
        {"layer turned 90 degrees", ViewTransform::affine(1.0, 0, 0, 0, 0, 1.0, 90.0), 0, 10, 10,
         0},
        // Tilted: comp y = ly / (1 + 0.001 ly), so ly = y / (1 - 0.001 y).
        {"perspective", ViewTransform::perspective(1.0, 0, 0, 0.001), 50, 200, 62.5, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = events.openComp(c.view);
        PF_EventCallbacks cbs = callbacksOf(events, id);
        PF_ContextH h = events.contextHandle(id);
        const MappedPoint l = viaCallbacks(cbs, h, c.x, c.y, true);
        ASSERT_TRUE(l.ok);
        // Two steps of 16.16. The way back is allowed four, since it starts from a rounded point
        // and a zoom enlarges that error.
        EXPECT_NEAR(l.x, c.layerX, 1.0 / 32768);
        EXPECT_NEAR(l.y, c.layerY, 1.0 / 32768);
        const MappedPoint back = viaCallbacks(cbs, h, l.x, l.y, false);
        ASSERT_TRUE(back.ok);
        EXPECT_NEAR(back.x, c.x, 1.0 / 16384);
        EXPECT_NEAR(back.y, c.y, 1.0 / 16384);
        A_long exists = 0;
        PF_FloatMatrix m{};
        EXPECT_EQ(cbs.get_comp2layer_xform(cbs.refcon, h, 0, 24, &exists, &m), PF_Err_NONE);
        EXPECT_EQ(exists, 1);
        // Compared as a string, because comparing two char pointers would test addresses and not
        // the text.
        EXPECT_EQ(c.view.isAffine(), std::string(c.name) != "perspective");
        events.close(id);
    }
}

TEST_F(EventHostTest, MappingFailsWhereTheHostHasNoTransform) {
    const auto id = events.openComp();
    PF_EventCallbacks cbs = callbacksOf(events, id);
    PF_ContextH h = events.contextHandle(id);
    events.view(id).setTransformExists(false);
    // Starts at 1, so that the 0 below must have been written by the callback. A missing transform
    // is an answer and not an error here, while mapping a point through it fails.
    A_long exists = 1;
    PF_FloatMatrix m{};
    EXPECT_EQ(cbs.get_comp2layer_xform(cbs.refcon, h, 0, 24, &exists, &m), PF_Err_NONE);
    EXPECT_EQ(exists, 0);
    EXPECT_FALSE(viaCallbacks(cbs, h, 1, 1, true).ok);
    // Restored first, so that the next failure can come only from the mapping error.
    events.view(id).setTransformExists(true);
    events.view(id).setMappingError(PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_FALSE(viaCallbacks(cbs, h, 1, 1, true).ok);
    events.view(id).setMappingError(PF_Err_NONE);
    // Behind a tilted layer's horizon there is no layer point.
    events.view(id).setTransform(ViewTransform::perspective(1.0, 0, 0, 0.01));
    // The horizon is where 1 - 0.01 y reaches zero, at y = 100. At y = 150 the divisor is -0.5.
    EXPECT_FALSE(viaCallbacks(cbs, h, 0, 150, true).ok);
    // A result beyond 16.16 is an error, not a wrapped value.
    events.view(id).setTransform(ViewTransform::affine(1e-4, 0, 0));
    // 30000 / 0.0001 is 300,000,000, while 16.16 ends just below 32,768.
    EXPECT_FALSE(viaCallbacks(cbs, h, 30000, 0, true).ok);
}

TEST_F(EventHostTest, InfoTextAndDesktopPointsReachTheHost) {
    ViewTransform view;
    view.desktopX = -1920;
    view.desktopY = 40;
    view.desktopScale = 1.5;
    const auto id = events.openComp(view);
    PF_EventCallbacks cbs = callbacksOf(events, id);
    EXPECT_EQ(cbs.info_draw_text(cbs.refcon, "Title", "Hint"), PF_Err_NONE);
    ASSERT_EQ(events.infoTexts().size(), 1u);
    EXPECT_EQ(events.infoTexts()[0].title, "Title");
    EXPECT_EQ(events.infoTexts()[0].hint, "Hint");
    // The text carries the clock's time, still at its start value because nothing advanced it.
    EXPECT_EQ(events.infoTexts()[0].atUs, 5'000'000);

    // Window to desktop works during an event of the context.
    PF_Point global{};
    const PF_Point local{10, 20};
    // No event is being delivered at this point, so the suite has no window to convert from and
    // must refuse.
    EXPECT_NE(EventHost::appSuite()->PF_ConvertLocalToGlobal(&local, &global), PF_Err_NONE);
    double dx = 0, dy = 0;
    events.view(id).windowToDesktop(10, 20, dx, dy);
    // -1920 + 10 * 1.5 = -1905, and 40 + 20 * 1.5 = 70.
    EXPECT_EQ(dx, -1905);
    EXPECT_EQ(dy, 70);
}

// The host sends a window's events only to an effect whose custom UI
// registered for that kind of window: a registration the host cannot read
// leaves the effect deaf in both.
TEST(EventHostRegistrationTest, EventsReachOnlyTheWindowsTheCustomUiAskedFor) {
    struct Case {
        const char* name;
        PF_CustomEventFlags events;
        bool comp, effect;
    };
    const Case cases[] = {
        {"both", PF_CustomEFlag_COMP | PF_CustomEFlag_EFFECT, true, true},
        {"Composition only", PF_CustomEFlag_COMP, true, false},
        {"Effect Controls only", PF_CustomEFlag_EFFECT, false, true},
        {"none", PF_CustomEFlag_NONE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandIn standIn;
        gStandIn = &standIn;
        // Set before setup() below, which reads it. The fixture would have run setup already, so
        // this test builds its own objects for each case.
        gUiEvents = c.events;
        {
            SimHost host{&standInMain, nullptr};
            ParamSet params{host};
            ASSERT_EQ(params.setup(), PF_Err_NONE);
            SimClock clock{SimClock::Kind::Fake, 5'000'000};
            EventHost events{host, params, clock};
            const auto comp = events.openComp();
            const auto panel = events.openEffectControls(2, PF_Rect{0, 0, 488, 544});
            // Both windows open in every case; the registration decides only whether the event is
            // sent on to the effect.
            EXPECT_EQ(events.hover(comp, {10, 10}).sent, c.comp);
            EXPECT_EQ(events.hover(panel, {10, 10}).sent, c.effect);
            events.closeAll();
        }
        // The global outlives this test, and the fixture's tests count on both windows being
        // registered.
        gUiEvents = PF_CustomEFlag_COMP | PF_CustomEFlag_EFFECT;
        gStandIn = nullptr;
    }
}

}  // namespace
}  // namespace brenvallis::simhost
