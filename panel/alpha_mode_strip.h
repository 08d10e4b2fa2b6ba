// The alpha-mode strip: the band of parameter 2's control area below the
// brush toolbar (area rows 112..199) that shows and sets "Incoming Alpha",
// "Input Alpha" and "Output Alpha", each a column of two round option
// buttons. It works in Playback as well and keeps no state.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"
#include "sdk/drawbot.h"

namespace brenvallis {

class AlphaModeCanvas;

// One option: x is its centre, y its top (area coordinates).
struct AlphaModeOption {
    PF_ParamIndex paramIndex;
    PF_ParamValue value;
    float x;
    float y;
    float width;
    const char* label;
    const char* tooltip;
};
extern const std::array<AlphaModeOption, 6> kAlphaModeOptions;

namespace alpha_strip_colours {
inline constexpr DRAWBOT_ColorRGBA kBackground{0.11f, 0.12f, 0.135f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kLightInk{0.9f, 0.91f, 0.93f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kAccent{0.38f, 0.74f, 1.0f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kFrameGrey{0.29f, 0.31f, 0.34f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kDarkWell{0.15f, 0.16f, 0.18f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kSelectedFill{0.1f, 0.29f, 0.43f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kCheckerDark{0.32f, 0.32f, 0.32f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kCheckerLight{0.72f, 0.72f, 0.72f, 1.0f};
}  // namespace alpha_strip_colours

// The option at an area point: its button (radius 21 around (x, y + 43))
// or its label band (at most 68 wide, rows y + 66 up to y + 85); the first
// in table order wins.
const AlphaModeOption* hitTestAlphaModePoint(float ax, float ay);

// The option under a panel point: none outside the area rectangle.
const AlphaModeOption* hitTestAlphaMode(const PF_Rect& area, PF_Point point);

// The option's Info-panel lines: "Brenvallis <setting>: <label>" and its tooltip.
struct AlphaModeInfoLines {
    std::string title;
    std::string hint;
};
AlphaModeInfoLines alphaModeInfoLines(const AlphaModeOption& option);

// Shows them (nothing without the host's info text callback).
void showAlphaModeInfo(const PF_EventExtra& event, const AlphaModeOption& option);

// Offered every Effect Controls event the brush toolbar declined; true when
// the strip took it. Throws HostError 516 when a click or cursor event in
// the strip comes without parameters.
bool handleAlphaModeStripEvent(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                               PF_EventExtra* event);

// The strip, drawn through its own canvas; nothing when the host says not
// to draw or the area is 112 pixels tall or less.
void drawAlphaModeStrip(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event);

// The option's icon at (o.x, o.y + 43); `selected` picks the button face
// the icon's cut-outs take.
void drawAlphaModeIcon(AlphaModeCanvas& canvas, const AlphaModeOption& option, bool selected);

}  // namespace brenvallis
