#include "panel/drawbot_canvas.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "host/host_error.h"
#include "panel/drawbot_path.h"
#include "platform/utf8_text.h"

namespace brenvallis {

namespace {

bool sameBits(const DRAWBOT_ColorRGBA& a, const DRAWBOT_ColorRGBA& b) {
    return std::bit_cast<std::uint32_t>(a.red) == std::bit_cast<std::uint32_t>(b.red) &&
           std::bit_cast<std::uint32_t>(a.green) == std::bit_cast<std::uint32_t>(b.green) &&
           std::bit_cast<std::uint32_t>(a.blue) == std::bit_cast<std::uint32_t>(b.blue) &&
           std::bit_cast<std::uint32_t>(a.alpha) == std::bit_cast<std::uint32_t>(b.alpha);
}

// The drawn texts are ASCII; UTF-8 is decoded all the same, and bytes that
// are not UTF-8 become one code unit each, of the byte's value.
std::u16string drawingText(std::string_view text) {
    if (auto decoded = platform::decodeUtf8(text)) {
        return std::move(*decoded);
    }
    std::u16string units;
    units.reserve(text.size());
    for (char c : text) {
        units.push_back(static_cast<unsigned char>(c));
    }
    return units;
}

}  // namespace

DRAWBOT_BrushRef BrushCache::brushFor(const DRAWBOT_SupplierSuite1* suite,
                                      DRAWBOT_SupplierRef supplier,
                                      const DRAWBOT_ColorRGBA& colour) {
    for (std::uint64_t i = 0; i < used_; ++i) {
        if (sameBits(entries_[i].colour, colour)) {
            return entries_[i].brush;
        }
    }
    DRAWBOT_BrushRef brush = nullptr;
    ae::throwIfHostError(suite->NewBrush(supplier, &colour, &brush));
    supplierSuite_ = suite;
    if (used_ < kSlots) {
        entries_[used_++] = Entry{colour, brush};
        return brush;
    }
    Entry& slot = entries_[nextVictim_++ % kSlots];
    const DRAWBOT_BrushRef replaced = slot.brush;
    // The new brush is in the cache before the old one goes, so a failing
    // release leaks nothing of ours.
    slot = Entry{colour, brush};
    ae::throwIfHostError(suite->ReleaseObject(replaced));
    return brush;
}

void BrushCache::releaseAll() noexcept {
    for (std::uint64_t i = 0; i < used_; ++i) {
        if (entries_[i].brush != nullptr && supplierSuite_ != nullptr) {
            supplierSuite_->ReleaseObject(entries_[i].brush);
        }
        entries_[i] = Entry{};
    }
    used_ = 0;
    nextVictim_ = 0;
}

const std::array<DRAWBOT_PointF32, 24>& unitCircle() {
    static const std::array<DRAWBOT_PointF32, 24> circle = [] {
        std::array<DRAWBOT_PointF32, 24> points{};
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double angle = static_cast<double>(i) * 2.0 * std::numbers::pi / 24.0;
            points[i] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
        }
        return points;
    }();
    return circle;
}

DrawbotCanvas::DrawbotCanvas(const PF_InData* in, const PF_EventExtra* event)
    : customUiSuite_(in, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2),
      drawSuite_(in, kDRBT_DrawSuite, kDRBT_DrawSuiteVersion1),
      supplierSuite_(in, kDRBT_SupplierSuite, kDRBT_SupplierSuiteVersion1),
      surfaceSuite_(in, kDRBT_SurfaceSuite, kDRBT_SurfaceSuiteVersion2),
      pathSuite_(in, kDRBT_PathSuite, kDRBT_PathSuiteVersion1) {
    if (event == nullptr || event->contextH == nullptr) {
        ae::throwHostError(PF_Err_BAD_CALLBACK_PARAM);
    }
    const PF_UnionableRect& frame = event->effect_win.current_frame;
    originX_ = static_cast<float>(frame.left);
    originY_ = static_cast<float>(frame.top);
    width_ = static_cast<float>(frame.right - frame.left);
    height_ = static_cast<float>(frame.bottom - frame.top);
    try {
        DRAWBOT_DrawRef drawRef = nullptr;
        ae::throwIfHostError(customUiSuite_->PF_GetDrawingReference(event->contextH, &drawRef));
        if (drawRef == nullptr) {
            ae::throwHostError(PF_Err_BAD_CALLBACK_PARAM);
        }
        ae::throwIfHostError(drawSuite_->GetSupplier(drawRef, &supplier_));
        ae::throwIfHostError(drawSuite_->GetSurface(drawRef, &surface_));
        float hostSize = 0.0f;
        ae::throwIfHostError(supplierSuite_->GetDefaultFontSize(supplier_, &hostSize));
        const float fontSize = panelFontSize(hostSize);
        ae::throwIfHostError(supplierSuite_->NewDefaultFont(supplier_, fontSize, &font_));
        ae::throwIfHostError(surfaceSuite_->PushStateStack(surface_));
        statePushed_ = true;
        const DRAWBOT_Rect32 clip{frame.left, frame.top, frame.right - frame.left,
                                  frame.bottom - frame.top};
        ae::throwIfHostError(surfaceSuite_->Clip(surface_, supplier_, &clip));
    } catch (...) {
        releaseDrawing();
        throw;
    }
}

DrawbotCanvas::~DrawbotCanvas() {
    releaseDrawing();
}

// Brushes, the pushed state and the font; the suites go with their holders.
void DrawbotCanvas::releaseDrawing() noexcept {
    brushes_.releaseAll();
    if (statePushed_) {
        surfaceSuite_->PopStateStack(surface_);
        statePushed_ = false;
    }
    if (font_ != nullptr) {
        supplierSuite_->ReleaseObject(font_);
        font_ = nullptr;
    }
    brushes_.releaseAll();
}

void DrawbotCanvas::fillRect(float x, float y, float width, float height,
                             const DRAWBOT_ColorRGBA& colour) {
    const DRAWBOT_RectF32 rect{x + originX_, y + originY_, width, height};
    ae::throwIfHostError(surfaceSuite_->PaintRect(surface_, &colour, &rect));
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
    ScopedDrawbotPath path(*supplierSuite_, supplier_);
    const DRAWBOT_BrushRef brush = brushes_.brushFor(supplierSuite_.get(), supplier_, colour);
    ae::throwIfHostError(
        pathSuite_->MoveTo(path.get(), points[0].x + originX_, points[0].y + originY_));
    for (std::size_t i = 1; i < points.size(); ++i) {
        ae::throwIfHostError(
            pathSuite_->LineTo(path.get(), points[i].x + originX_, points[i].y + originY_));
    }
    ae::throwIfHostError(pathSuite_->Close(path.get()));
    ae::throwIfHostError(
        surfaceSuite_->FillPath(surface_, brush, path.get(), kDRAWBOT_FillType_Winding));
    path.release();
}

void DrawbotCanvas::drawLine(float x0, float y0, float x1, float y1, float lineWidth,
                             const DRAWBOT_ColorRGBA& colour) {
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float length = std::hypot(dx, dy);
    if (!(length > 0.0f)) {
        return;
    }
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
    std::array<DRAWBOT_PointF32, 24> points{};
    const auto& unit = unitCircle();
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = {radius * unit[i].x + x, radius * unit[i].y + y};
    }
    fillPolygon(points, colour);
}

void DrawbotCanvas::drawText(float x, float y, float width, std::string_view text,
                             const DRAWBOT_ColorRGBA& colour, TextAlign alignment) {
    const std::u16string units = drawingText(text);
    const DRAWBOT_BrushRef brush = brushes_.brushFor(supplierSuite_.get(), supplier_, colour);
    const DRAWBOT_PointF32 origin{x + originX_, y + originY_};
    static_assert(sizeof(DRAWBOT_UTF16Char) == sizeof(char16_t));
    ae::throwIfHostError(surfaceSuite_->DrawString(
        surface_, brush, font_, reinterpret_cast<const DRAWBOT_UTF16Char*>(units.c_str()), &origin,
        static_cast<DRAWBOT_TextAlignment>(alignment), kDRAWBOT_TextTruncation_EndEllipsis,
        width > 1.0f ? width : 1.0f));
}

}  // namespace brenvallis
