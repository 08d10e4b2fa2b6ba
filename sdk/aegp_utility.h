// "AEGP Utility Suite" version 13 hands out this table; the effect asks it
// only whether the host suppresses interactive UI (scripted or headless
// runs).
#pragma once

#include "sdk/ae_types.h"

extern "C" {

// A_Err and PF_Err are both A_long, so a result from this table can be stored in a PF_Err variable
// with no conversion, and the compiler will not tell the two apart.
typedef A_long A_Err;

#define kAEGPUtilitySuite "AEGP Utility Suite"
// The 6 in the names and the 13 passed to AcquireSuite are separate numberings. The host picks the
// table by the string and the 13, so this number and the struct below have to change together.
#define kAEGPUtilitySuiteVersion6 13
typedef struct {
    // Twelve 32-bit words, 48 bytes, that the caller provides. The state handed to
    // AEGP_StartQuietErrors has to stay alive until the matching AEGP_EndQuietErrors takes it
    // back.
    A_long reservedAL[12];
} AEGP_ErrReportState;

typedef struct {
    // Alpha comes first and the channels are doubles, while DRAWBOT_ColorRGBA holds floats with
    // alpha last. Convert between them member by member, never by copying memory.
    A_FpLong alphaF, redF, greenF, blueF;
} AEGP_ColorVal;

typedef struct {
    // The numerator is signed and the denominator unsigned, so an integer division in C turns the
    // numerator unsigned first: -1 over 2 would give 2147483647. Convert both to double before
    // dividing, and rule out a zero denominator.
    A_long num;
    A_u_long den;
} A_Ratio;

typedef struct _AEGP_GlobalRefcon* AEGP_GlobalRefcon;
// A pointer to a pointer to an incomplete type. It does not convert implicitly to or from
// PF_Handle, which keeps these blocks from being passed to the input record's handle functions by
// mistake.
typedef struct _Up_OpaqueMem** AEGP_MemHandle;
typedef A_long AEGP_PluginID;
typedef A_long AEGP_ScriptLanguage;
typedef A_u_long AEGP_GetPathTypes;

// The host fills this table by position, so each entry has to keep its place even if the effect
// never calls it. AEGP_GetSuppressInteractiveUI follows 24 other pointers, which puts it at byte
// 192 on a 64-bit build; removing or reordering an earlier entry would make the call land in
// another function.
typedef struct AEGP_UtilitySuite6 {
    A_Err(SPAPI* AEGP_ReportInfo)(AEGP_PluginID aegp_plugin_id, const A_char* info_stringZ);
    // The text is in 16-bit units here, unlike the char string of AEGP_ReportInfo, so a wchar_t
    // string fits only where wchar_t is 16 bits wide.
    A_Err(SPAPI* AEGP_ReportInfoUnicode)(AEGP_PluginID aegp_plugin_id,
                                         const A_u_short* info_stringP);
    A_Err(SPAPI* AEGP_GetDriverPluginInitFuncVersion)(A_short* major_versionPS,
                                                      A_short* minor_versionPS);
    A_Err(SPAPI* AEGP_GetDriverImplementationVersion)(A_short* major_versionPS,
                                                      A_short* minor_versionPS);
    A_Err(SPAPI* AEGP_StartQuietErrors)(AEGP_ErrReportState* err_stateP);
    A_Err(SPAPI* AEGP_EndQuietErrors)(A_Boolean report_quieted_errorsB,
                                      AEGP_ErrReportState* err_stateP);
    A_Err(SPAPI* AEGP_GetLastErrorMessage)(A_long buffer_size, A_char* error_string,
                                           A_Err* error_num);
    A_Err(SPAPI* AEGP_StartUndoGroup)(const A_char* undo_nameZ);
    A_Err(SPAPI* AEGP_EndUndoGroup)(void);
    A_Err(SPAPI* AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon global_refcon, const A_char* plugin_nameZ,
                                        AEGP_PluginID* plugin_id);
    A_Err(SPAPI* AEGP_GetMainHWND)(void* main_hwnd);
    A_Err(SPAPI* AEGP_ShowHideAllFloaters)(A_Boolean include_tool_palB);
    A_Err(SPAPI* AEGP_PaintPalGetForeColor)(AEGP_ColorVal* fore_colorP);
    A_Err(SPAPI* AEGP_PaintPalGetBackColor)(AEGP_ColorVal* back_colorP);
    A_Err(SPAPI* AEGP_PaintPalSetForeColor)(const AEGP_ColorVal* fore_colorP);
    A_Err(SPAPI* AEGP_PaintPalSetBackColor)(const AEGP_ColorVal* back_colorP);
    A_Err(SPAPI* AEGP_CharPalGetFillColor)(A_Boolean* is_fill_color_defined,
                                           AEGP_ColorVal* fill_colorP);
    A_Err(SPAPI* AEGP_CharPalGetStrokeColor)(A_Boolean* is_stroke_color_defined,
                                             AEGP_ColorVal* stroke_colorP);
    A_Err(SPAPI* AEGP_CharPalSetFillColor)(const AEGP_ColorVal* fill_colorP);
    A_Err(SPAPI* AEGP_CharPalSetStrokeColor)(const AEGP_ColorVal* stroke_colorP);
    A_Err(SPAPI* AEGP_CharPalIsFillColorUIFrontmost)(A_Boolean* is_fill_color_selected);
    A_Err(SPAPI* AEGP_ConvertFpLongToHSFRatio)(A_FpLong numberF, A_Ratio* ratioP);
    A_Err(SPAPI* AEGP_ConvertHSFRatioToFpLong)(A_Ratio ratioR, A_FpLong* numberF);
    A_Err(SPAPI* AEGP_CauseIdleRoutinesToBeCalled)(void);
    // The answer is written through a pointer to A_Boolean, a single unsigned byte. Pass a
    // variable of that type and initialise it, so that a failed call leaves a known value to act
    // on.
    A_Err(SPAPI* AEGP_GetSuppressInteractiveUI)(A_Boolean* ui_is_suppressedPB);
    A_Err(SPAPI* AEGP_WriteToOSConsole)(const A_char* textZ);
    A_Err(SPAPI* AEGP_WriteToDebugLog)(const A_char* subsystemZ, const A_char* event_typeZ,
                                       const A_char* infoZ);
    A_Err(SPAPI* AEGP_IsScriptingAvailable)(A_Boolean* outAvailablePB);
    // The script's result and its error text come back through separate handles, apart from the
    // A_Err the call itself returns.
    A_Err(SPAPI* AEGP_ExecuteScript)(AEGP_PluginID plugin_id, const A_char* scriptZ,
                                     const A_Boolean platform_encodingB,
                                     AEGP_MemHandle* outResultPH0,
                                     AEGP_MemHandle* outErrorStringPH0);
    A_Err(SPAPI* AEGP_HostIsActivated)(A_Boolean* outIsActivatedPB);
    A_Err(SPAPI* AEGP_GetPluginPlatformRef)(AEGP_PluginID plugin_id, void** plat_refPPV);
    A_Err(SPAPI* AEGP_UpdateFontList)(void);
    A_Err(SPAPI* AEGP_GetPluginPaths)(AEGP_PluginID aegp_plugin_id, AEGP_GetPathTypes path_type,
                                      AEGP_MemHandle* unicode_pathPH);
} AEGP_UtilitySuite6;

}  // extern "C"
