// The plug-in's two exported entry points. The module exports them under
// these undecorated names; tests link them directly from bv_entry.
#pragma once

#include "sdk/ae_effect.h"

#if defined(_WIN32)
#define BV_ENTRY_POINT
#else
#define BV_ENTRY_POINT __attribute__((visibility("default")))
#endif

extern "C" {

// Registration: called once by the host before any command.
BV_ENTRY_POINT PF_Err PF_API_CALL PluginDataEntryFunction2(PF_PluginDataPtr inPtr,
                                                           PF_PluginDataCB2 inPluginDataCallBackPtr,
                                                           SPBasicSuite* inSPBasicSuitePtr,
                                                           const char* inHostName,
                                                           const char* inHostVersion);

// Every command: dispatches by number and maps escaping failures to host errors.
BV_ENTRY_POINT PF_Err PF_API_CALL EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                             PF_ParamDef* params[], PF_LayerDef* output,
                                             void* extra);

}  // extern "C"
