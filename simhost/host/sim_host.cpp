/*
 * Wires the host's suites into one BasicSuite at construction, then drives the plug-in through the
 * two entry points it was given. command() passes the host's in and out records to the effect.
 * After a global setup that succeeds it copies the out flags aside, and the capability questions
 * read that copy, not the live record.
 */
#include "simhost/host/sim_host.h"

#include "sdk/ae_commands.h"
#include "sdk/ae_errors.h"
#include "sdk/ae_flags.h"
#include "sdk/ae_suites.h"
#include "simhost/host/call_side.h"

namespace brenvallis::simhost {

SimHost::SimHost(PF_FilterProc effectMain, PluginDataEntryFunction2Ptr pluginDataEntry)
    : effectMain_(effectMain), pluginDataEntry_(pluginDataEntry) {
    basic.provide(kPFHandleSuite, kPFHandleSuiteVersion1, HandleHeap::handleSuite());
    drawbot.provideSuites(basic);
    utility.provideSuite(basic);
    paramUtils.provideSuite(basic);
}

PF_Err SimHost::registerPlugin(Registration& registration) {
    if (pluginDataEntry_ == nullptr) {
        return PF_Err_INVALID_CALLBACK;
    }
    return pluginDataEntry_(&registration, &registrationCallback, basic.table(), "SimHost", "1.0");
}

PF_Err SimHost::command(PF_Cmd cmd, PF_ParamDef* params[], PF_LayerDef* output, void* extra) {
    // The lambda ends PluginCall's lifetime before the out record is read below, so only the
    // effect's own call runs inside it.
    const PF_Err err = [&] {
        const PluginCall plugin;
        return effectMain_(cmd, in.get(), out.get(), params, output, extra);
    }();
    if (cmd == PF_Cmd_GLOBAL_SETUP && err == PF_Err_NONE) {
        globalOutFlags_ = out->out_flags;
        globalOutFlags2_ = out->out_flags2;
    }
    return err;
}

bool SimHost::sendsUpdateParamsUi() const {
    return (globalOutFlags_ & PF_OutFlag_SEND_UPDATE_PARAMS_UI) != 0;
}

bool SimHost::sendsSmartRender() const {
    return (globalOutFlags2_ & PF_OutFlag2_SUPPORTS_SMART_RENDER) != 0;
}

bool SimHost::offersGpu() const {
    return (globalOutFlags2_ & PF_OutFlag2_SUPPORTS_GPU_RENDER_F32) != 0;
}

// Copies no flags, so a global setup sent this way leaves the capability answers as they were.
PF_Err SimHost::commandWithoutOutput(PF_Cmd cmd, PF_ParamDef* params[], PF_LayerDef* output,
                                     void* extra) {
    const PluginCall plugin;
    return effectMain_(cmd, in.get(), nullptr, params, output, extra);
}

bool SimHost::tidy() const {
    // Misuse and unbalanced release counters must be zero too: a plug-in that ends with nothing
    // held can still fail here.
    return heap.liveHandles() == 0 && heap.outstandingLocks() == 0 && heap.misuses() == 0 &&
           basic.outstanding() == 0 && basic.unbalancedReleases() == 0 &&
           interact.outstandingCheckouts() == 0 && interact.checkinMisuses() == 0 && drawbot.tidy();
}

}  // namespace brenvallis::simhost
