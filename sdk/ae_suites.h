// The effect suites, acquired through the basic suite by published name and
// version: handles, worlds, application services, parameter UI updates and
// custom-UI drawing.
#pragma once

#include "sdk/ae_events.h"
#include "sdk/ae_params.h"
#include "sdk/ae_types.h"
#include "sdk/ae_world.h"
#include "sdk/drawbot.h"

extern "C" {

// Declares the function tables through which an effect uses host services: memory handles, pixel
// worlds, application queries, parameter state and custom-UI drawing. The effect asks the basic
// suite for a name and version, treats the returned pointer as the matching table, and releases
// the suite when done. Calls go by slot position, so a table's members must keep their order and
// signatures, and a name or version paired with the wrong struct would call the wrong function.
// Most work comes in pairs, such as lock and unlock, new and dispose, or checkout and checkin.
#define kPFHandleSuite "PF Handle Suite"
// The version to request is 2 although the struct name ends in 1; pass this constant, not the
// number in the type's name.
#define kPFHandleSuiteVersion1 2
// A handle is not the data itself: lock it to get a pointer, and unlock it when finished. As
// resizing can move the block, drop any earlier pointer and lock again afterwards. The resize call
// takes the handle by address, so go on with the value it leaves there.
typedef struct PF_HandleSuite1 {
    // Returns the handle rather than a PF_Err, so a failed allocation shows only as a null result.
    PF_Handle(SPAPI* host_new_handle)(A_HandleSize size);
    void*(SPAPI* host_lock_handle)(PF_Handle pf_handle);
    void(SPAPI* host_unlock_handle)(PF_Handle pf_handle);
    void(SPAPI* host_dispose_handle)(PF_Handle pf_handle);
    A_HandleSize(SPAPI* host_get_handle_size)(PF_Handle pf_handle);
    // Keeps the leading bytes; the block may move; a failure leaves it unchanged.
    PF_Err(SPAPI* host_resize_handle)(A_HandleSize new_sizeL, PF_Handle* handlePH);
} PF_HandleSuite1;

#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2
typedef struct PF_WorldSuite2 {
    // The caller provides the PF_EffectWorld record and the host fills it and allocates the
    // pixels. PF_DisposeWorld frees those pixels, not the record. Without clear_pixB the pixels
    // start with undefined contents, so write every one before reading.
    PF_Err(SPAPI* PF_NewWorld)(PF_ProgPtr effect_ref, A_long widthL, A_long heightL,
                               PF_Boolean clear_pixB, PF_PixelFormat pixel_format,
                               PF_EffectWorld* worldP);
    PF_Err(SPAPI* PF_DisposeWorld)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP);
    // Ask for the format before choosing a pixel type: it tells 8-bit, 16-bit and float worlds
    // apart, which the PF_WorldFlag_DEEP bit alone does not.
    PF_Err(SPAPI* PF_GetPixelFormat)(const PF_EffectWorld* worldP, PF_PixelFormat* pixel_formatP);
} PF_WorldSuite2;

// Channels are 16 bits wide, unlike the float colours of the picker below. Dividing by 257 gives
// 8-bit values: 65535 / 257 = 255.
typedef struct {
    A_u_short red, green, blue;
} PF_App_Color;

typedef struct {
    A_char name[64];
    A_char org[64];
    A_char serial_str[64];
} PF_AppPersonalTextInfo;

typedef struct {
    A_char font_nameAC[256];
} PF_FontName;

typedef struct _PF_AppProgressDialog* PF_AppProgressDialogP;

// "PF AE App Suite" version 1 hands out this table.
#define kPFAppSuite "PF AE App Suite"
#define kPFAppSuiteVersion6 1
typedef struct PFAppSuite6 {
    PF_Err(SPAPI* PF_AppGetBgColor)(PF_App_Color* bg_colorP);
    PF_Err(SPAPI* PF_AppGetColor)(A_short color_type, PF_App_Color* app_colorP);
    // No buffer size is passed, so the caller must provide enough room: a tag such as en_US needs
    // 6 bytes with its terminating zero.
    PF_Err(SPAPI* PF_AppGetLanguage)(A_char* lang_tagZ);
    PF_Err(SPAPI* PF_GetPersonalInfo)(PF_AppPersonalTextInfo* ptiP);
    PF_Err(SPAPI* PF_GetFontStyleSheet)(A_char sheet, PF_FontName* font_nameP0,
                                        A_short* font_numPS0, A_short* sizePS0, A_short* stylePS0);
    PF_Err(SPAPI* PF_SetCursor)(PF_CursorType cursor);
    PF_Err(SPAPI* PF_IsRenderEngine)(PF_Boolean* render_enginePB);
    PF_Err(SPAPI* PF_AppColorPickerDialog)(const A_char* dialog_titleZ0,
                                           const PF_PixelFloat* sample_colorP,
                                           PF_Boolean use_ws_to_monitor_xformB,
                                           PF_PixelFloat* result_colorP);
    PF_Err(SPAPI* PF_GetMouse)(PF_Point* pointP);
    // Invalidates a custom-UI rectangle of the context; null means all of it.
    PF_Err(SPAPI* PF_InvalidateRect)(const PF_ContextH contextH, const PF_Rect* rectP0);
    PF_Err(SPAPI* PF_ConvertLocalToGlobal)(const PF_Point* localP, PF_Point* globalP);
    // Takes global coordinates, so convert a point in local ones with PF_ConvertLocalToGlobal
    // first.
    PF_Err(SPAPI* PF_GetColorAtGlobalPoint)(const PF_Point* globalP, A_short eyeDropperB,
                                            A_short averageB, PF_PixelFloat* colorP);
    // The strings use 16-bit characters, unlike the A_char title of the colour picker. The dialog
    // returned here is passed to each update and must finally go to PF_DisposeAppProgressDialog,
    // also when the work fails or is cancelled.
    PF_Err(SPAPI* PF_CreateNewAppProgressDialog)(const A_u_short* titleZ,
                                                 const A_u_short* cancel_strZ0,
                                                 PF_Boolean indeterminateB,
                                                 PF_AppProgressDialogP* dialogP);
    // Progress is the ratio of the two counts: 25 of 100 shows a quarter done. Keep totalL above
    // zero.
    PF_Err(SPAPI* PF_AppProgressDialogUpdate)(PF_AppProgressDialogP dialog, A_long countL,
                                              A_long totalL);
    PF_Err(SPAPI* PF_DisposeAppProgressDialog)(PF_AppProgressDialogP dialog);
} PFAppSuite6;

// An opaque snapshot. Compare two with PF_AreStatesIdentical; the words have no meaning for the
// effect.
typedef struct {
    A_long reservedAL[4];
} PF_State;

#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFParamUtilsSuiteVersion3 3
typedef struct PF_ParamUtilsSuite3 {
    // Changes only the UI of a parameter (flags, name); never its value.
    PF_Err(SPAPI* PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                    const PF_ParamDef* defP);
    // To notice a change, keep the state from an earlier call, take a new one for the same
    // parameter and time span, and compare the two.
    PF_Err(SPAPI* PF_GetCurrentState)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                      const A_Time* startPT0, const A_Time* durationPT0,
                                      PF_State* stateP);
    PF_Err(SPAPI* PF_AreStatesIdentical)(PF_ProgPtr effect_ref, const PF_State* state1P,
                                         const PF_State* state2P, A_Boolean* samePB);
    // Each time has its own scale, so moments written differently can be compared: 24 at scale 24
    // and 30 at scale 30 are both 1 s.
    PF_Err(SPAPI* PF_IsIdenticalCheckout)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                          A_long what_time1, A_long time_step1,
                                          A_u_long time_scale1, A_long what_time2,
                                          A_long time_step2, A_u_long time_scale2,
                                          PF_Boolean* identicalPB);
    // The key index and time are meaningful only if foundPB0 comes back true, so ask for that flag
    // whenever you use them.
    PF_Err(SPAPI* PF_FindKeyframeTime)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                       A_long what_time, A_u_long time_scale, A_long time_dir,
                                       PF_Boolean* foundPB0, A_long* key_indexPL0,
                                       A_long* key_timePL0, A_u_long* key_timescalePLu0);
    PF_Err(SPAPI* PF_GetKeyframeCount)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                       A_long* key_countPL);
    // Key indices start at 0, so the last one is PF_GetKeyframeCount's result minus 1. A parameter
    // checked out here must be returned through PF_CheckinKeyframe, using the same record.
    PF_Err(SPAPI* PF_CheckoutKeyframe)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                       A_long key_index, A_long* key_timePL0,
                                       A_u_long* key_timescalePLu0, PF_ParamDef* paramP0);
    PF_Err(SPAPI* PF_CheckinKeyframe)(PF_ProgPtr effect_ref, PF_ParamDef* paramP);
    PF_Err(SPAPI* PF_KeyIndexToTime)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                     A_long key_indexL, A_long* key_timePL,
                                     A_u_long* key_timescalePLu);
} PF_ParamUtilsSuite3;

#define kPFEffectCustomUISuite "PF Effect Custom UI Suite"
#define kPFEffectCustomUISuiteVersion2 2
typedef struct PF_EffectCustomUISuite2 {
    // The const applies to the handle variable, not to the context behind it, because PF_ContextH
    // is a pointer typedef.
    PF_Err(SPAPI* PF_GetDrawingReference)(const PF_ContextH effect_contextH,
                                          DRAWBOT_DrawRef* referenceP0);
    // Writing "struct PF_InData" lets this header name the type without its definition, as only a
    // pointer is needed.
    PF_Err(SPAPI* PF_GetContextAsyncManager)(struct PF_InData* in_data, PF_EventExtra* extraP,
                                             PF_AsyncManagerP* managerPP0);
} PF_EffectCustomUISuite2;

#define kPFEffectCustomUIOverlayThemeSuite "PF Effect Custom UI Overlay Theme Suite"
#define kPFEffectCustomUIOverlayThemeSuiteVersion1 1
// The getters report the host's overlay style for effects that draw by themselves. The stroke and
// fill calls take no colour or width, as they apply that style on their own.
typedef struct PF_EffectCustomUIOverlayThemeSuite1 {
    PF_Err(SPAPI* PF_GetPreferredForegroundColor)(DRAWBOT_ColorRGBA* foreground_colorP);
    PF_Err(SPAPI* PF_GetPreferredShadowColor)(DRAWBOT_ColorRGBA* shadow_colorP);
    PF_Err(SPAPI* PF_GetPreferredStrokeWidth)(float* stroke_widthPF);
    PF_Err(SPAPI* PF_GetPreferredVertexSize)(float* vertex_sizePF);
    PF_Err(SPAPI* PF_GetPreferredShadowOffset)(A_LPoint* shadow_offsetP);
    PF_Err(SPAPI* PF_StrokePath)(const DRAWBOT_DrawRef drawbot_ref, const DRAWBOT_PathRef path_ref,
                                 PF_Boolean draw_shadowB);
    PF_Err(SPAPI* PF_FillPath)(const DRAWBOT_DrawRef drawbot_ref, const DRAWBOT_PathRef path_ref,
                               PF_Boolean draw_shadowB);
    // Takes only a centre point; the size of the vertex comes from the theme, as
    // PF_GetPreferredVertexSize reports it.
    PF_Err(SPAPI* PF_FillVertex)(const DRAWBOT_DrawRef drawbot_ref,
                                 const A_FloatPoint* center_pointP, PF_Boolean draw_shadowB);
} PF_EffectCustomUIOverlayThemeSuite1;

}  // extern "C"
