// Drawing parameter 2's control area: the background and the brush toolbar,
// then the alpha-mode strip and the Stroke Stack, and the open
// pressure-target list over them. What it shows comes from the effect
// parameters and the toolbar state; drawing changes nothing.
#pragma once

#include <cstddef>
#include <string>

#include "panel/brush_toolbar.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"
#include "sdk/drawbot.h"

namespace brenvallis {

namespace toolbar_colours {
inline constexpr DRAWBOT_ColorRGBA kBackground{0.11f, 0.12f, 0.135f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kFrameGrey{0.29f, 0.31f, 0.34f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kDarkWell{0.15f, 0.16f, 0.18f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kSelectedFill{0.1f, 0.29f, 0.43f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kAccent{0.38f, 0.74f, 1.0f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kEditingInk{0.9f, 0.91f, 0.93f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kPlaybackInk{0.43f, 0.44f, 0.46f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kGlyphWhite{0.92f, 0.93f, 0.95f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kEraseRed{1.0f, 0.35f, 0.32f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kRestoreGreen{0.38f, 0.86f, 0.5f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kCheckerLight{0.42f, 0.44f, 0.47f, 1.0f};
inline constexpr DRAWBOT_ColorRGBA kMutedGauge{0.48f, 0.5f, 0.53f, 1.0f};
}  // namespace toolbar_colours

// A slider's value as the toolbar shows it: "%.1f"; for the percentages
// without a trailing ".0" and with "%" (100%, 37.5%).
std::string toolbarValueText(PF_ParamIndex paramIndex, double value);

// A 0..1 value as one of 11 levels, floor(10 v + 0.5) within 0..10; not a
// number is level 0.
int toolbarIconLevel(double v);

// The Size icon's level: log2 of the size (within 1..8192) over 13.
int sizeIconLevel(double brushSize);

// A draw of parameter 2's control area. Nothing at all is drawn, and the
// event is not marked, when the host says not to draw; otherwise the event
// is marked handled. Host errors are thrown as HostError; the canvas
// releases what it holds on every path.
void drawBrushToolbar(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                      const ToolbarState& state);

}  // namespace brenvallis
