/*
 * Draws rectangles, polygons, lines, circles and text on the host's surface for one draw event, in
 * coordinates that start at the top-left corner of the event's frame. The constructor lets
 * drawing_ acquire suites, surface and font first and then reads the frame's origin and size.
 * Lines and circles are reduced to polygons and outlines to thin rectangles, so the origin is
 * added once, in fillRect, fillPolygon or drawText, just before the host is called. Host errors
 * leave as exceptions.
 */
#include "panel/drawbot_canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "host/host_error.h"
#include "panel/drawbot_path.h"
#include "panel/unit_circle.h"
#include "platform/utf8_text.h"

namespace brenvallis {

namespace {

// The drawn texts are ASCII; UTF-8 is decoded all the same, and bytes that
// are not UTF-8 become one code unit each, of the byte's value.
std::u16string drawingText(std::string_view text) {
    if (auto decoded = platform::decodeUtf8(text)) {
        return std::move(*decoded);
    }
    std::u16string units;
    units.reserve(text.size());
    for (char c : text) {
        // Without the cast a byte such as 0xE9 would be sign-extended to 0xFFE9 where char is
        // signed; with it the unit is 0x00E9.
        units.push_back(static_cast<unsigned char>(c));
    }
    return units;
}

}  // namespace

namespace {

constexpr std::array<CanvasFont, 1> kDefaultFont{{{1.0f, 0.0f}}};

}  // namespace

DrawbotCanvas::DrawbotCanvas(const PF_InData* in, const PF_EventExtra* event)
    : drawing_(in, event, DrawbotDrawing::frameOf(event), kDefaultFont) {
    // The event is read without a null check because drawing_ has already thrown if it was null.
    const PF_UnionableRect& frame = event->effect_win.current_frame;
    originX_ = static_cast<float>(frame.left);
    originY_ = static_cast<float>(frame.top);
    width_ = static_cast<float>(frame.right - frame.left);
    height_ = static_cast<float>(frame.bottom - frame.top);
}

void DrawbotCanvas::fillRect(float x, float y, float width, float height,
                             const DRAWBOT_ColorRGBA& colour) {
    const DRAWBOT_RectF32 rect{x + originX_, y + originY_, width, height};
    ae::throwIfHostError(drawing_.surfaceSuite().PaintRect(drawing_.surface(), &colour, &rect));
}

void DrawbotCanvas::strokeRect(float x, float y, float width, float height,
                               const DRAWBOT_ColorRGBA& colour) {
    fillRect(x, y, width, 1.0f, colour);
    fillRect(x, y + height - 1.0f, width, 1.0f, colour);
    fillRect(x, y, 1.0f, height, colour);
    fillRect(x + width - 1.0f, y, 1.0f, height, colour);
}

void DrawbotCanvas::fillPolygon(std::span<const DRAWBOT_PointF32> points,
                                const DRAWBOT_ColorRGBA& colour) {
    if (points.size() < 3) {
        return;
    }
    ScopedDrawbotPath path(drawing_.supplierSuite(), drawing_.supplier());
    const DRAWBOT_BrushRef brush = drawing_.brushFor(colour);
    const DRAWBOT_PathSuite1& paths = drawing_.pathSuite();
    ae::throwIfHostError(paths.MoveTo(path.get(), points[0].x + originX_, points[0].y + originY_));
    for (std::size_t i = 1; i < points.size(); ++i) {
        ae::throwIfHostError(
            paths.LineTo(path.get(), points[i].x + originX_, points[i].y + originY_));
    }
    ae::throwIfHostError(paths.Close(path.get()));
    ae::throwIfHostError(drawing_.surfaceSuite().FillPath(drawing_.surface(), brush, path.get(),
                                                          kDRAWBOT_FillType_Winding));
    // Releases explicitly so that a host error is reported; the path is null afterwards, so the
    // destructor does not release it a second time.
    path.release();
}

void DrawbotCanvas::drawLine(float x0, float y0, float x1, float y1, float lineWidth,
                             const DRAWBOT_ColorRGBA& colour) {
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float length = std::hypot(dx, dy);
    // Written as a negated comparison so that a NaN length returns here too, before the divisions
    // below.
    if (!(length > 0.0f)) {
        return;
    }
    // Half the line width along the segment's normal: for (0, 0) to (10, 0) and width 2 the offset
    // is (0, 1), so the corners are (0, 1), (10, 1), (10, -1) and (0, -1).
    const float ox = lineWidth * -0.5f * dy / length;
    const float oy = lineWidth * 0.5f * dx / length;
    const std::array<DRAWBOT_PointF32, 4> quad{{
        {x0 + ox, y0 + oy},
        {x1 + ox, y1 + oy},
        {x1 - ox, y1 - oy},
        {x0 - ox, y0 - oy},
    }};
    fillPolygon(quad, colour);
}

void DrawbotCanvas::fillCircle(float x, float y, float radius, const DRAWBOT_ColorRGBA& colour) {
    fillPolygon(circlePolygon<24>(x, y, radius), colour);
}

void DrawbotCanvas::drawText(float x, float y, float width, std::string_view text,
                             const DRAWBOT_ColorRGBA& colour, TextAlign alignment) {
    const std::u16string units = drawingText(text);
    const DRAWBOT_BrushRef brush = drawing_.brushFor(colour);
    const DRAWBOT_PointF32 origin{x + originX_, y + originY_};
    static_assert(sizeof(DRAWBOT_UTF16Char) == sizeof(char16_t));
    // units must outlive this call, since the host gets a bare pointer to its zero-terminated
    // text.
    ae::throwIfHostError(drawing_.surfaceSuite().DrawString(
        drawing_.surface(), brush, drawing_.font(0),
        reinterpret_cast<const DRAWBOT_UTF16Char*>(units.c_str()), &origin,
        static_cast<DRAWBOT_TextAlignment>(alignment), kDRAWBOT_TextTruncation_EndEllipsis,
        width > 1.0f ? width : 1.0f));
}

}  // namespace brenvallis
