// A simulated host whose Effect Controls events go to the brush toolbar and
// then the alpha-mode strip, as the panel offers them, with the plug-in's
// own parameters, an Effect Controls context on parameter 2's control area,
// a machine whose left button is down, and the drawing of each draw event
// recorded.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "entry/effect_main.h"
#include "host/host_error.h"
#include "host/params.h"
#include "panel/alpha_mode_strip.h"
#include "panel/brush_toolbar.h"
#include "panel/stroke_stack_panel.h"
#include "platform/simulated_system.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/drawbot_record.h"
#include "simhost/host/event_host.h"
#include "simhost/host/param_set.h"
#include "simhost/host/sim_clock.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::testing {

// Whether the last event reached the toolbar or the strip, and which took it.
struct PanelRouting {
    int toolbarTaken = 0;
    int stripTaken = 0;
    int offered = 0;
};
inline PanelRouting gRouting;

inline PF_Err PF_API_CALL toolbarStripMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out,
                                           PF_ParamDef* params[], PF_LayerDef* output,
                                           void* extra) {
    if (cmd != PF_Cmd_EVENT) {
        return EffectMain(cmd, in, out, params, output, extra);
    }
    try {
        auto* event = static_cast<PF_EventExtra*>(extra);
        ++gRouting.offered;
        if (handleBrushToolbarEvent(in, out, params, event)) {
            ++gRouting.toolbarTaken;
        } else if (handleAlphaModeStripEvent(in, out, params, event)) {
            ++gRouting.stripTaken;
        } else if (event != nullptr && event->e_type == PF_Event_CLOSE_CONTEXT) {
            // The Stroke Stack's state, made by the toolbar's drawing of the
            // band, goes with the context as the panel's entry lets it.
            return StrokeStackPanel::handleEvent(in, out, params, event);
        }
        return PF_Err_NONE;
    } catch (...) {
        return ae::currentExceptionToHostError();
    }
}

// The control area: 488 x 544 at (100, 50) in the panel.
inline constexpr PF_Rect kArea{100, 50, 588, 594};

class ToolbarTestHost {
  public:
    explicit ToolbarTestHost(PF_Rect area = kArea) : area_(area) {
        gRouting = {};
        system.pressKey(platform::kVirtualKeyLeftButton);
        EXPECT_EQ(params.setup(), PF_Err_NONE);
        context = events.openEffectControls(ae::kParamEraseRestore, area_);
    }
    ~ToolbarTestHost() {
        events.closeAll();
        EXPECT_EQ(events.closedWithState(), 0);
        if (expectTidyDrawing) {
            EXPECT_TRUE(host.drawbot.tidy());
        }
        EXPECT_EQ(host.basic.outstanding(), 0);
    }

    // A panel point from area coordinates; toolbar coordinates are area y + 12.
    PF_Point area(int ax, int ay) const { return {area_.left + ax, area_.top + ay}; }
    PF_Point toolbar(int x, int y) const { return area(x, y - 12); }

    // A popup's or a checkbox's value.
    PF_ParamValue integer(PF_ParamIndex index) {
        const PF_ParamDef& def = params[index];
        return def.param_type == PF_Param_CHECKBOX ? def.u.bd.value : def.u.pd.value;
    }
    double value(PF_ParamIndex index) { return params[index].u.fs_d.value; }
    PF_ParamValue choice(PF_ParamIndex index) { return params[index].u.pd.value; }
    PF_ParamValue checkbox(PF_ParamIndex index) { return params[index].u.bd.value; }
    void setChoice(PF_ParamIndex index, PF_ParamValue v) { params[index].u.pd.value = v; }
    void setCheckbox(PF_ParamIndex index, bool on) { params[index].u.bd.value = on ? 1 : 0; }
    void setValue(PF_ParamIndex index, double v) { params[index].u.fs_d.value = v; }

    // One draw event of the context, its drawing recorded.
    simhost::EventOutcome draw(PF_EventInFlags inFlags = PF_EI_NONE) {
        host.drawbot.beginDraw(events.context(context), 800, 800);
        PF_EventExtra extra{};
        extra.e_type = PF_Event_DRAW;
        extra.evt_in_flags = inFlags;
        const simhost::EventOutcome o = events.send(context, extra);
        host.drawbot.endDraw(events.context(context));
        return o;
    }
    const simhost::DrawbotSurfaceRecord& drawn() const { return host.drawbot.lastSurface(); }

    ToolbarState* state() {
        PF_Context& c = events.context(context);
        return c.plugin_state[kToolbarTagSlot] == kToolbarStateTag
                   ? reinterpret_cast<ToolbarState*>(c.plugin_state[kToolbarStateSlot])
                   : nullptr;
    }

    std::vector<simhost::InfoText> takeInfo() {
        std::vector<simhost::InfoText> info = events.infoTexts();
        events.clearInfoTexts();
        return info;
    }

    // Off for tests that make the host refuse releases.
    bool expectTidyDrawing = true;
    platform::SimulatedSystem system;
    platform::ScopedSystem installed{system};
    simhost::SimHost host{&toolbarStripMain, &PluginDataEntryFunction2};
    simhost::ParamSet params{host};
    simhost::SimClock clock;
    simhost::EventHost events{host, params, clock};
    simhost::EventHost::ContextId context = 0;

  private:
    PF_Rect area_;
};

}  // namespace brenvallis::testing
