#include "panel/band_canvas.h"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "host/host_error.h"
#include "panel/drawbot_path.h"

namespace brenvallis {

const std::array<DRAWBOT_PointF32, 40>& unitCircle40() {
    static const std::array<DRAWBOT_PointF32, 40> circle = [] {
        std::array<DRAWBOT_PointF32, 40> points{};
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double angle = static_cast<double>(i) * 2.0 * std::numbers::pi / 40.0;
            points[i] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
        }
        return points;
    }();
    return circle;
}

BandCanvas::BandCanvas(const PF_InData* in, const PF_EventExtra* event, const DRAWBOT_Rect32& clip,
                       std::span<const BandFont> fonts)
    : customUiSuite_(in, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2),
      drawSuite_(in, kDRBT_DrawSuite, kDRBT_DrawSuiteVersion1),
      supplierSuite_(in, kDRBT_SupplierSuite, kDRBT_SupplierSuiteVersion1),
      surfaceSuite_(in, kDRBT_SurfaceSuite, kDRBT_SurfaceSuiteVersion2),
      pathSuite_(in, kDRBT_PathSuite, kDRBT_PathSuiteVersion1) {
    if (event == nullptr || event->contextH == nullptr || fonts.size() > kMaxFonts) {
        ae::throwHostError(PF_Err_BAD_CALLBACK_PARAM);
    }
    const PF_UnionableRect& frame = event->effect_win.current_frame;
    originX_ = static_cast<float>(frame.left);
    originY_ = static_cast<float>(frame.top);
    width_ = static_cast<float>(std::int64_t{frame.right} - frame.left);
    height_ = static_cast<float>(std::int64_t{frame.bottom} - frame.top);
    try {
        makeDrawing(*event, clip, fonts);
    } catch (...) {
        releaseDrawing();
        throw;
    }
}

void BandCanvas::makeDrawing(const PF_EventExtra& event, const DRAWBOT_Rect32& clip,
                             std::span<const BandFont> fonts) {
    DRAWBOT_DrawRef drawRef = nullptr;
    ae::throwIfHostError(customUiSuite_->PF_GetDrawingReference(event.contextH, &drawRef));
    if (drawRef == nullptr) {
        ae::throwHostError(PF_Err_BAD_CALLBACK_PARAM);
    }
    ae::throwIfHostError(drawSuite_->GetSupplier(drawRef, &supplier_));
    ae::throwIfHostError(drawSuite_->GetSurface(drawRef, &surface_));
    float hostSize = 0.0f;
    ae::throwIfHostError(supplierSuite_->GetDefaultFontSize(supplier_, &hostSize));
    const float base = panelFontSize(hostSize);
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const BandFont& font = fonts[i];
        fontSizes_[i] = font.fixedSize > 0.0f ? font.fixedSize : font.scaleOfDefault * base;
        ae::throwIfHostError(supplierSuite_->NewDefaultFont(supplier_, fontSizes_[i], &fonts_[i]));
    }
    ae::throwIfHostError(surfaceSuite_->PushStateStack(surface_));
    statePushed_ = true;
    ae::throwIfHostError(surfaceSuite_->Clip(surface_, supplier_, &clip));
}

BandCanvas::~BandCanvas() {
    releaseDrawing();
}

// Brushes, the pushed state and the fonts; the suites go with their holders
// (in the reverse order of their acquisition).
void BandCanvas::releaseDrawing() noexcept {
    brushes_.releaseAll();
    if (statePushed_) {
        surfaceSuite_->PopStateStack(surface_);
        statePushed_ = false;
    }
    for (DRAWBOT_FontRef& font : fonts_) {
        if (font != nullptr) {
            supplierSuite_->ReleaseObject(font);
            font = nullptr;
        }
    }
}

void BandCanvas::fillRect(float x, float y, float width, float height,
                          const DRAWBOT_ColorRGBA& colour) {
    const DRAWBOT_RectF32 rect{x + originX_, y + originY_, width, height};
    ae::throwIfHostError(surfaceSuite_->PaintRect(surface_, &colour, &rect));
}

void BandCanvas::fillPolygon(std::span<const DRAWBOT_PointF32> points,
                             const DRAWBOT_ColorRGBA& colour) {
    if (points.size() < 3) {
        return;
    }
    ScopedDrawbotPath path(*supplierSuite_, supplier_);
    ae::throwIfHostError(
        pathSuite_->MoveTo(path.get(), points[0].x + originX_, points[0].y + originY_));
    for (std::size_t i = 1; i < points.size(); ++i) {
        ae::throwIfHostError(
            pathSuite_->LineTo(path.get(), points[i].x + originX_, points[i].y + originY_));
    }
    ae::throwIfHostError(pathSuite_->Close(path.get()));
    const DRAWBOT_BrushRef brush = brushes_.brushFor(supplierSuite_.get(), supplier_, colour);
    ae::throwIfHostError(
        surfaceSuite_->FillPath(surface_, brush, path.get(), kDRAWBOT_FillType_Winding));
    path.release();
}

void BandCanvas::fillPolygon(std::span<const float> xy, const DRAWBOT_ColorRGBA& colour) {
    std::vector<DRAWBOT_PointF32> points(xy.size() / 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = {xy[2 * i], xy[2 * i + 1]};
    }
    fillPolygon(std::span<const DRAWBOT_PointF32>(points), colour);
}

void BandCanvas::fillCircle(float cx, float cy, float radius, const DRAWBOT_ColorRGBA& colour) {
    const auto& unit = unitCircle40();
    std::array<DRAWBOT_PointF32, 40> points{};
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = {cx + radius * unit[i].x, cy + radius * unit[i].y};
    }
    fillPolygon(std::span<const DRAWBOT_PointF32>(points), colour);
}

void BandCanvas::drawBandText(float x, float y, float width, std::string_view text,
                              const DRAWBOT_ColorRGBA& colour, TextAlign alignment,
                              std::size_t font) {
    std::u16string units;
    units.reserve(text.size());
    for (char c : text) {
        units.push_back(static_cast<unsigned char>(c));
    }
    const DRAWBOT_BrushRef brush = brushes_.brushFor(supplierSuite_.get(), supplier_, colour);
    const DRAWBOT_PointF32 origin{x + originX_, y + originY_};
    static_assert(sizeof(DRAWBOT_UTF16Char) == sizeof(char16_t));
    ae::throwIfHostError(surfaceSuite_->DrawString(
        surface_, brush, fonts_[font], reinterpret_cast<const DRAWBOT_UTF16Char*>(units.c_str()),
        &origin, static_cast<DRAWBOT_TextAlignment>(alignment), kDRAWBOT_TextTruncation_EndEllipsis,
        width > 1.0f ? width : 1.0f));
}

}  // namespace brenvallis
