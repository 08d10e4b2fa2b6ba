#pragma once

#include <array>

#include "sdk/ae_effect.h"

namespace brenvallis::ae {

// The effect's parameters by index. Index 0 is the input layer; every other
// part of the effect reads and writes parameters by these numbers.
inline constexpr PF_ParamIndex kParamInput = 0;
inline constexpr PF_ParamIndex kParamEnablePainting = 1;  // checkbox "Editing"
inline constexpr PF_ParamIndex kParamEraseRestore = 2;    // popup; carries the Effect Controls UI
inline constexpr PF_ParamIndex kParamBrushSize = 3;       // brush diameter in layer pixels
inline constexpr PF_ParamIndex kParamHardness = 4;        // percent
inline constexpr PF_ParamIndex kParamOpacity = 5;         // percent
inline constexpr PF_ParamIndex kParamFlow = 6;            // percent
inline constexpr PF_ParamIndex kParamClearMask = 7;       // button
inline constexpr PF_ParamIndex kParamInvertMask = 8;      // button
inline constexpr PF_ParamIndex kParamIncomingAlpha = 9;   // popup Preserve|Editable
inline constexpr PF_ParamIndex kParamInputAlpha = 10;     // popup Premultiplied|Straight
inline constexpr PF_ParamIndex kParamShowMaskOverlay = 11;
inline constexpr PF_ParamIndex kParamOverlayOpacity = 12;  // percent
inline constexpr PF_ParamIndex kParamMaskStrokes = 13;     // arbitrary data: the stored mask
inline constexpr PF_ParamIndex kParamOutputAlpha = 14;     // popup Premultiplied|Straight
inline constexpr PF_ParamIndex kParamBrushDuration = 15;   // popup Constant|Single
inline constexpr PF_ParamIndex kParamBrushPressure = 16;   // checkbox "Enable tablet pressure"
inline constexpr PF_ParamIndex kParamStrokeStack =
    17;  // no data; target of the Stroke Stack's events
inline constexpr PF_ParamIndex kParamStrokeStackGroup = 18;
inline constexpr PF_ParamIndex kParamCurrentFrameOnly = 19;
inline constexpr PF_ParamIndex kParamSelectedStroke = 20;    // 1-based position, 0 for none
inline constexpr PF_ParamIndex kParamSelectedLifetime = 21;  // popup Constant|Single|Range
inline constexpr PF_ParamIndex kParamStartFrame = 22;
inline constexpr PF_ParamIndex kParamEndFrame = 23;
inline constexpr PF_ParamIndex kParamSelectedOpacity = 24;  // percent
inline constexpr PF_ParamIndex kParamMoveEarlier = 25;
inline constexpr PF_ParamIndex kParamMoveLater = 26;
inline constexpr PF_ParamIndex kParamDeleteStroke = 27;
inline constexpr PF_ParamIndex kParamStrokeStackGroupEnd = 28;
inline constexpr PF_ParamIndex kParamPressureTarget = 29;  // popup Size|Hardness|Opacity|Flow
inline constexpr PF_ParamIndex kParamCount = 30;

// The id each parameter is written under in projects. Not the index order:
// indices 9 and 10 came later (ids 27 and 28), and index 17 keeps id 17
// ahead of its group start's 15. Never change an entry: saved projects
// find their values by these ids.
inline constexpr std::array<A_long, kParamCount> kParamDiskIds = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  27, 28, 9,  10, 11, 12,
    13, 14, 17, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 29,
};

// Popup values are 1-based.
inline constexpr PF_ParamValue kPopupErase = 1;
inline constexpr PF_ParamValue kPopupRestore = 2;
inline constexpr PF_ParamValue kPopupPreserve = 1;
inline constexpr PF_ParamValue kPopupEditable = 2;
inline constexpr PF_ParamValue kPopupPremultiplied = 1;
inline constexpr PF_ParamValue kPopupStraight = 2;
inline constexpr PF_ParamValue kPopupConstant = 1;
inline constexpr PF_ParamValue kPopupSingle = 2;
inline constexpr PF_ParamValue kPopupRange = 3;

// The Effect Controls area of index 2, in pixels.
inline constexpr A_short kControlAreaWidth = 488;
inline constexpr A_short kControlAreaHeight = 544;

// PF_Cmd_PARAMS_SETUP: adds parameters 1 to 29 in index order, sets the
// parameter count and registers custom UI for the Composition and Effect
// Controls windows. Returns the first failing add at once (the rest are not
// added and the count is not set), else the result of the UI registration.
PF_Err setupParams(PF_InData* in, PF_OutData* out);

}  // namespace brenvallis::ae
