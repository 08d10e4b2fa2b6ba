// The drawing context of one brush toolbar draw: a band canvas over the
// whole control area with the toolbar's five fonts, and the capsule outline
// of the Flow icon.
#pragma once

#include <string_view>

#include "panel/band_canvas.h"

namespace brenvallis {

class ToolbarCanvas : public BandCanvas {
  public:
    // Fonts by index: the default size f (at most 11), 9, 1.25 f, 1.4 f and 1.1 f.
    static constexpr std::size_t kFontCount = 5;

    // Clipped to the event's current frame, the origin at its top-left corner.
    ToolbarCanvas(const PF_InData* in, const PF_EventExtra* event);

    void moveOrigin(float dx, float dy) { moveOriginBy(dx, dy); }

    // A 1-pixel capsule outline 37 x 13 centred on (cx, cy).
    void drawCapsule(float cx, float cy, const DRAWBOT_ColorRGBA& colour);

    void drawText(float x, float y, float width, std::string_view text,
                  const DRAWBOT_ColorRGBA& colour, TextAlign alignment, std::size_t font) {
        drawBandText(x, y, width, text, colour, alignment, font);
    }
};

}  // namespace brenvallis
