// "AEGP Utility Suite" 13: the effect asks it only whether the host
// suppresses interactive UI (scripted or headless runs). Entries ahead of
// that one are declared by position.
#pragma once

#include "sdk/ae_types.h"

extern "C" {

typedef A_long A_Err;

#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPUtilitySuiteVersion13 13
typedef struct AEGP_UtilitySuite13 {
    void* AEGP_ReportInfo;
    void* AEGP_ReportInfoUnicode;
    void* AEGP_GetDriverPluginInitFuncVersion;
    void* AEGP_GetDriverImplementationVersion;
    void* AEGP_StartQuietErrors;
    void* AEGP_EndQuietErrors;
    void* AEGP_GetLastErrorMessage;
    void* AEGP_StartUndoGroup;
    void* AEGP_EndUndoGroup;
    void* AEGP_RegisterWithAEGP;
    void* AEGP_GetMainHWND;
    void* AEGP_ShowHideAllFloaters;
    void* AEGP_PaintPalGetForeColor;
    void* AEGP_PaintPalGetBackColor;
    void* AEGP_PaintPalSetForeColor;
    void* AEGP_PaintPalSetBackColor;
    void* AEGP_CharPalGetFillColor;
    void* AEGP_CharPalGetStrokeColor;
    void* AEGP_CharPalSetFillColor;
    void* AEGP_CharPalSetStrokeColor;
    void* AEGP_CharPalIsFillColorUIFrontmost;
    void* AEGP_ConvertFpLongToHSFRatio;
    void* AEGP_ConvertHSFRatioToFpLong;
    void* AEGP_CauseIdleRoutinesToBeCalled;
    A_Err(SPAPI* AEGP_GetSuppressInteractiveUI)(A_Boolean* ui_is_suppressedPB);
    void* AEGP_WriteToOSConsole;
    void* AEGP_WriteToDebugLog;
    void* AEGP_IsScriptingAvailable;
    void* AEGP_ExecuteScript;
    void* AEGP_HostIsActivated;
    void* AEGP_GetPluginPlatformRef;
    void* AEGP_UpdateFontList;
    void* AEGP_GetPluginPaths;
    void* reserved[24];
} AEGP_UtilitySuite13;

}  // extern "C"
