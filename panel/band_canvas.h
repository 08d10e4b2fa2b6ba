// The drawing context that the brush toolbar and the alpha-mode strip each
// build for one draw: the host's five drawing suites, the surface of the
// event's context with its state pushed and clipped to the band, a set of
// default fonts, a brush per colour, and filled rectangles, polygons,
// 40-gon circles and text at an origin. Everything is released when it ends.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "panel/drawbot_canvas.h"
#include "panel/drawbot_drawing.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"
#include "sdk/drawbot.h"

namespace brenvallis {

using BandFont = CanvasFont;

class BandCanvas {
  public:
    static constexpr std::size_t kMaxFonts = DrawbotDrawing::kMaxFonts;

    BandCanvas(const BandCanvas&) = delete;
    BandCanvas& operator=(const BandCanvas&) = delete;

    void fillRect(float x, float y, float width, float height, const DRAWBOT_ColorRGBA& colour);
    // The closed polygon through the points; fewer than 3 draw nothing.
    void fillPolygon(std::span<const DRAWBOT_PointF32> points, const DRAWBOT_ColorRGBA& colour);
    // The same from x, y pairs.
    void fillPolygon(std::span<const float> xy, const DRAWBOT_ColorRGBA& colour);
    // The 40-gon of the circle, its first vertex to the right of the centre.
    void fillCircle(float cx, float cy, float radius, const DRAWBOT_ColorRGBA& colour);

    float originX() const { return originX_; }
    float originY() const { return originY_; }
    float width() const { return width_; }
    float height() const { return height_; }
    float fontSize(std::size_t font) const { return drawing_.fontSize(font); }

  protected:
    // The canvas of the event's context at the current frame's top-left
    // corner, clipped to `clip`, with one default font per size. Host
    // errors are thrown as HostError: 515 for a missing suite, 516 without
    // an event, context or drawing reference, any DRAWBOT error as its own
    // number; whatever was acquired is released.
    BandCanvas(const PF_InData* in, const PF_EventExtra* event, const DRAWBOT_Rect32& clip,
               std::span<const BandFont> fonts);
    ~BandCanvas() = default;

    // Text with each byte one UTF-16 unit (the panels draw ASCII), cut with
    // an ellipsis at the width (at least 1).
    void drawBandText(float x, float y, float width, std::string_view text,
                      const DRAWBOT_ColorRGBA& colour, TextAlign alignment, std::size_t font);
    void moveOriginBy(float dx, float dy) {
        originX_ += dx;
        originY_ += dy;
    }

  private:
    DrawbotDrawing drawing_;
    float originX_ = 0.0f;
    float originY_ = 0.0f;
    float width_ = 0.0f;
    float height_ = 0.0f;
};

}  // namespace brenvallis
