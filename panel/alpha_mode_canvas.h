// The drawing context of one alpha-mode strip draw: a band canvas clipped
// to the strip's rows of the control area, with one font and centred text.
#pragma once

#include <string_view>

#include "panel/band_canvas.h"

namespace brenvallis {

// The strip lies in area rows 112..199.
inline constexpr A_long kAlphaStripTop = 112;
inline constexpr A_long kAlphaStripBottom = 200;  // exclusive

class AlphaModeCanvas : public BandCanvas {
  public:
    // Origin at the area's top-left corner; clipped to the strip's band
    // (the area's width, rows 112 up to 200 or the area's bottom).
    AlphaModeCanvas(const PF_InData* in, const PF_EventExtra* event);

    // Centred on x, cut with an ellipsis at the width.
    void drawText(float x, float y, float width, std::string_view text,
                  const DRAWBOT_ColorRGBA& colour) {
        drawBandText(x, y, width, text, colour, TextAlign::Centre, 0);
    }
};

}  // namespace brenvallis
