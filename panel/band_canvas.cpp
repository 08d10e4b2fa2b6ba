/*
 * Paints shapes and text through the host's drawing suites in area coordinates: each call adds the
 * stored origin, so callers work from the area's corner. Circles and flat x, y lists are turned
 * into point lists and end in the one polygon routine that builds a host path. The result of each
 * suite call goes to throwIfHostError, so a failing step ends the draw with an exception.
 */
#include "panel/band_canvas.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "panel/drawbot_path.h"
#include "panel/unit_circle.h"

namespace brenvallis {

BandCanvas::BandCanvas(const PF_InData* in, const PF_EventExtra* event, const DRAWBOT_Rect32& clip,
                       std::span<const BandFont> fonts)
    : drawing_(in, event, clip, fonts) {
    // The drawing member must already have thrown for a null event, because the event is
    // dereferenced here without a check.
    const PF_UnionableRect& frame = event->effect_win.current_frame;
    originX_ = static_cast<float>(frame.left);
    originY_ = static_cast<float>(frame.top);
    // Widened before subtracting so that a frame with extreme edges cannot overflow 32 bits.
    width_ = static_cast<float>(std::int64_t{frame.right} - frame.left);
    height_ = static_cast<float>(std::int64_t{frame.bottom} - frame.top);
}

void BandCanvas::fillRect(float x, float y, float width, float height,
                          const DRAWBOT_ColorRGBA& colour) {
    const DRAWBOT_RectF32 rect{x + originX_, y + originY_, width, height};
    ae::throwIfHostError(drawing_.surfaceSuite().PaintRect(drawing_.surface(), &colour, &rect));
}

void BandCanvas::fillPolygon(std::span<const DRAWBOT_PointF32> points,
                             const DRAWBOT_ColorRGBA& colour) {
    if (points.size() < 3) {
        return;
    }
    ScopedDrawbotPath path(drawing_.supplierSuite(), drawing_.supplier());
    const DRAWBOT_PathSuite1& paths = drawing_.pathSuite();
    ae::throwIfHostError(paths.MoveTo(path.get(), points[0].x + originX_, points[0].y + originY_));
    for (std::size_t i = 1; i < points.size(); ++i) {
        ae::throwIfHostError(
            paths.LineTo(path.get(), points[i].x + originX_, points[i].y + originY_));
    }
    ae::throwIfHostError(paths.Close(path.get()));
    const DRAWBOT_BrushRef brush = drawing_.brushFor(colour);
    ae::throwIfHostError(drawing_.surfaceSuite().FillPath(drawing_.surface(), brush, path.get(),
                                                          kDRAWBOT_FillType_Winding));
    path.release();
}

void BandCanvas::fillPolygon(std::span<const float> xy, const DRAWBOT_ColorRGBA& colour) {
    // Integer division drops an odd trailing value: 7 floats make 3 points.
    std::vector<DRAWBOT_PointF32> points(xy.size() / 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = {xy[2 * i], xy[2 * i + 1]};
    }
    fillPolygon(std::span<const DRAWBOT_PointF32>(points), colour);
}

void BandCanvas::fillCircle(float cx, float cy, float radius, const DRAWBOT_ColorRGBA& colour) {
    const auto points = circlePolygon<40>(cx, cy, radius);
    fillPolygon(std::span<const DRAWBOT_PointF32>(points), colour);
}

void BandCanvas::drawBandText(float x, float y, float width, std::string_view text,
                              const DRAWBOT_ColorRGBA& colour, TextAlign alignment,
                              std::size_t font) {
    std::u16string units;
    units.reserve(text.size());
    for (char c : text) {
        // Going through unsigned char stops sign extension: byte 0xE9 becomes unit 0x00E9, not
        // 0xFFE9 where char is signed.
        units.push_back(static_cast<unsigned char>(c));
    }
    const DRAWBOT_BrushRef brush = drawing_.brushFor(colour);
    const DRAWBOT_PointF32 origin{x + originX_, y + originY_};
    static_assert(sizeof(DRAWBOT_UTF16Char) == sizeof(char16_t));
    // No length is passed, so the string ends at the terminator that c_str() supplies. A width of
    // 1 or less, or NaN, fails the comparison and becomes 1.
    ae::throwIfHostError(drawing_.surfaceSuite().DrawString(
        drawing_.surface(), brush, drawing_.font(font),
        reinterpret_cast<const DRAWBOT_UTF16Char*>(units.c_str()), &origin,
        static_cast<DRAWBOT_TextAlignment>(alignment), kDRAWBOT_TextTruncation_EndEllipsis,
        width > 1.0f ? width : 1.0f));
}

}  // namespace brenvallis
