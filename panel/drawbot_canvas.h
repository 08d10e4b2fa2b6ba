// The drawing context of one draw event in the Effect Controls panel: the
// host's drawing suites acquired for the draw, the surface clipped to the
// event's control area, and a handful of primitives in coordinates relative
// to that area's top-left corner. Everything is released when it ends.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "panel/drawbot_drawing.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"
#include "sdk/drawbot.h"

namespace brenvallis {

// The canvas's text alignments, as DRAWBOT numbers them.
enum class TextAlign : int { Left = 0, Centre = 1, Right = 2 };

class DrawbotCanvas {
  public:
    // Acquires the five suites, takes the surface of the event's context,
    // makes the default font (the host's size, at most 11) and clips to the
    // event's current frame. Host errors are thrown as HostError: 515 for a
    // missing suite, 516 without an event, context or drawing reference, any
    // DRAWBOT error as its own number; whatever was acquired is released.
    DrawbotCanvas(const PF_InData* in, const PF_EventExtra* event);
    DrawbotCanvas(const DrawbotCanvas&) = delete;
    DrawbotCanvas& operator=(const DrawbotCanvas&) = delete;

    void fillRect(float x, float y, float width, float height, const DRAWBOT_ColorRGBA& colour);
    // A one-pixel outline inside the rectangle.
    void strokeRect(float x, float y, float width, float height, const DRAWBOT_ColorRGBA& colour);
    // Fewer than 3 points draw nothing.
    void fillPolygon(std::span<const DRAWBOT_PointF32> points, const DRAWBOT_ColorRGBA& colour);
    // A quadrilateral of the line width centred on the segment, flat ends; a
    // segment of length 0 draws nothing.
    void drawLine(float x0, float y0, float x1, float y1, float lineWidth,
                  const DRAWBOT_ColorRGBA& colour);
    // The inscribed 24-gon, its first vertex to the right of the centre.
    void fillCircle(float x, float y, float radius, const DRAWBOT_ColorRGBA& colour);
    // The text in the default font at (x, y), cut with an ellipsis at the
    // width (at least 1).
    void drawText(float x, float y, float width, std::string_view text,
                  const DRAWBOT_ColorRGBA& colour, TextAlign alignment = TextAlign::Left);

    // For drawing code that calls the surface directly (offset by the origin).
    const DRAWBOT_SurfaceSuite2& surfaceSuite() const { return drawing_.surfaceSuite(); }
    const DRAWBOT_SupplierSuite1& supplierSuite() const { return drawing_.supplierSuite(); }
    DRAWBOT_SurfaceRef surface() const { return drawing_.surface(); }
    DRAWBOT_SupplierRef supplier() const { return drawing_.supplier(); }
    BrushCache& brushes() { return drawing_.brushes(); }
    float originX() const { return originX_; }
    float originY() const { return originY_; }
    float width() const { return width_; }
    float height() const { return height_; }

  private:
    DrawbotDrawing drawing_;
    float originX_ = 0.0f;
    float originY_ = 0.0f;
    float width_ = 0.0f;
    float height_ = 0.0f;
};

}  // namespace brenvallis
