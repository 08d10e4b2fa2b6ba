// One effect instance in the simulated host with its Effect Controls panel
// open, driven through EffectMain as the host drives it: parameters with
// their undo record, events of the panel's context, the left mouse button
// down for clicks (a simulated system), and the clear-all question answered
// as a test says.
#pragma once

#include <cstdint>
#include <vector>

#include "core/mask_format.h"
#include "core/steady_clock.h"
#include "core/stroke.h"
#include "entry/effect_main.h"
#include "host/params.h"
#include "panel/stroke_stack_geometry.h"
#include "panel/stroke_stack_panel_state.h"
#include "platform/simulated_system.h"
#include "platform/system.h"
#include "sdk/ae_commands.h"
#include "simhost/host/event_host.h"
#include "simhost/host/param_set.h"
#include "simhost/host/sim_clock.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::testing {

using simhost::EventOutcome;

class PanelHost {
  public:
    PanelHost() {
        system.pressKey(platform::kVirtualKeyLeftButton);
        host.command(PF_Cmd_GLOBAL_SETUP);
        params.setup();
        panel = events.openEffectControls(ae::kParamEraseRestore, PF_Rect{0, 0, 488, 544});
    }
    ~PanelHost() {
        events.closeAll();
        host.command(PF_Cmd_GLOBAL_SETDOWN);
    }
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    // "Mask Strokes" as a project would hold them, outside any command.
    void setMask(const std::vector<Stroke>& strokes) {
        PF_ParamDef& p = params[ae::kParamMaskStrokes];
        PF_Handle old = p.u.arb_d.value;
        p.u.arb_d.value = host.heap.adopt(writeMaskBinary(strokes));
        if (old != nullptr) {
            host.heap.dispose(old);
        }
    }
    std::vector<std::uint8_t> maskBytes() {
        return host.heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value);
    }
    std::vector<Stroke> mask() {
        const std::vector<std::uint8_t> bytes = maskBytes();
        return readMaskBinary(bytes.data(), bytes.size());
    }
    std::vector<std::uint64_t> maskIds() {
        std::vector<std::uint64_t> ids;
        for (const Stroke& s : mask()) {
            ids.push_back(s.id);
        }
        return ids;
    }
    A_long selectedStroke() { return params[ae::kParamSelectedStroke].u.sd.value; }
    void setEditing(bool on) { params[ae::kParamEnablePainting].u.bd.value = on ? 1 : 0; }

    // Window points of the panel (its control area lies at 0, 0).
    static PF_Point at(std::int32_t px, std::int32_t py) {
        return PF_Point{px, py + kStackBandTop};
    }
    static PF_Point rowPoint(std::int32_t row, std::int32_t x) {
        return at(x, kStackListTop + kStackRowHeight * row + 11);
    }
    static PF_Point buttonPoint(StackButtonId id) {
        if (id == StackButtonId::FrameFilter) {
            return at(450, 10);
        }
        for (const StackButtonRect& b : kStackButtons) {
            if (b.id == id) {
                return at(b.x + b.width / 2, b.y + b.height / 2);
            }
        }
        return at(0, 0);
    }

    // A click and, when it opened a drag, the button's release there.
    EventOutcome tap(PF_Point p, PF_Modifiers mods = PF_Mod_NONE) {
        EventOutcome o = events.press(panel, p, mods);
        if (events.dragging(panel)) {
            events.release(panel, p, mods);
        }
        return o;
    }
    EventOutcome tapRow(std::int32_t row, std::int32_t x, PF_Modifiers mods = PF_Mod_NONE) {
        return tap(rowPoint(row, x), mods);
    }
    EventOutcome tapButton(StackButtonId id) { return tap(buttonPoint(id)); }

    StrokeStackPanelState* state() { return StrokeStackPanelState::find(&events.context(panel)); }
    const std::string& lastInfoTitle() {
        static const std::string none;
        return events.infoTexts().empty() ? none : events.infoTexts().back().title;
    }

    platform::SimulatedSystem system;
    platform::ScopedSystem scopedSystem{system};
    simhost::SimHost host{&EffectMain, &PluginDataEntryFunction2};
    simhost::ParamSet params{host};
    simhost::SimClock clock;
    // The plug-in's throttles and auto-scroll read the host's fake clock.
    struct PluginClockOnHostClock {
        PluginClockOnHostClock()
            : previous(setSteadyClockSource(&simhost::SimClock::activeNowMicros)) {}
        ~PluginClockOnHostClock() { setSteadyClockSource(previous); }
        SteadyClockSource previous;
    } pluginClock;
    simhost::EventHost events{host, params, clock};
    simhost::EventHost::ContextId panel = 0;
};

// Columns to click: cells that only select on a Constant stroke, and the
// cells that edit.
inline constexpr std::int32_t kSelectOnlyX = 400;  // Start of a Constant stroke
inline constexpr std::int32_t kOnX = 50;
inline constexpr std::int32_t kStrokeX = 80;
inline constexpr std::int32_t kModeX = 130;
inline constexpr std::int32_t kColourX = 180;
inline constexpr std::int32_t kLifetimeX = 350;

}  // namespace brenvallis::testing
