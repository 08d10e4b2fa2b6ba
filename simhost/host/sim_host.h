// The simulated host in one piece: basic suite, handle heap, interact
// callbacks, the recording DRAWBOT, the AEGP utility suite, input and output
// records, driving a plug-in through its entry points (linked directly or
// loaded from a module).
#pragma once

#include "sdk/ae_effect.h"
#include "simhost/host/aegp_utility_host.h"
#include "simhost/host/basic_suite.h"
#include "simhost/host/drawbot_host.h"
#include "simhost/host/handle_heap.h"
#include "simhost/host/host_call_faults.h"
#include "simhost/host/input_record.h"
#include "simhost/host/interact_host.h"
#include "simhost/host/output_record.h"
#include "simhost/host/param_utils_host.h"
#include "simhost/host/registration.h"

namespace brenvallis::simhost {

class SimHost {
  public:
    SimHost(PF_FilterProc effectMain, PluginDataEntryFunction2Ptr pluginDataEntry);
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // Registration through PluginDataEntryFunction2 into `registration`.
    PF_Err registerPlugin(Registration& registration);

    // One command with this host's input and output records.
    PF_Err command(PF_Cmd cmd, PF_ParamDef* params[] = nullptr, PF_LayerDef* output = nullptr,
                   void* extra = nullptr);
    // One command with a null output record.
    PF_Err commandWithoutOutput(PF_Cmd cmd, PF_ParamDef* params[] = nullptr,
                                PF_LayerDef* output = nullptr, void* extra = nullptr);

    // No handle live or locked, no suite held, no parameter checked out.
    bool tidy() const;

    // The out flags of the last global setup that succeeded (0 before one).
    PF_OutFlags globalOutFlags() const { return globalOutFlags_; }
    // The effect asked for PF_Cmd_UPDATE_PARAMS_UI at global setup: the host
    // then sends it when the effect is applied, when a project is loaded and
    // after each parameter change the user makes.
    bool sendsUpdateParamsUi() const;
    // The effect declared smart render at global setup: the host renders it
    // through smart pre-render and smart render, else through PF_Cmd_RENDER.
    bool sendsSmartRender() const;
    // The effect declared 32-bit float GPU rendering at global setup: only
    // then does the host set a GPU device up for it.
    bool offersGpu() const;

    // First, so the host's parts count on it for as long as they live.
    HostCallFaults faults;
    BasicSuite basic;
    HandleHeap heap;
    InteractHost interact;
    DrawbotHost drawbot;
    AegpUtilityHost utility;
    ParamUtilsHost paramUtils;
    InputRecord in{basic};
    OutputRecord out;

  private:
    PF_FilterProc effectMain_;
    PluginDataEntryFunction2Ptr pluginDataEntry_;
    PF_OutFlags globalOutFlags_ = 0;
    PF_OutFlags2 globalOutFlags2_ = 0;
};

}  // namespace brenvallis::simhost
