/*
 * Acquires and holds what one draw needs from the host, and reuses brushes by colour while it
 * lasts. DrawbotDrawing's constructor takes the suites in member order, then acquire() gets
 * supplier and surface, makes the fonts and finally pushes and clips the surface state. Fonts and
 * the pushed state are recorded in members as they come, so release() can undo a half-finished
 * setup as well as a complete one. Brushes are made on first use through BrushCache, which must be
 * emptied while the suite that made them is still held.
 */
#include "panel/drawbot_drawing.h"

#include <bit>

#include "host/event_context.h"
#include "host/host_error.h"
#include "panel/drawbot_path.h"

namespace brenvallis {

namespace {

// Comparing bits lets a NaN component match itself; with == such a colour would miss on every
// lookup and make a new brush each time.
bool sameBits(const DRAWBOT_ColorRGBA& a, const DRAWBOT_ColorRGBA& b) {
    return std::bit_cast<std::uint32_t>(a.red) == std::bit_cast<std::uint32_t>(b.red) &&
           std::bit_cast<std::uint32_t>(a.green) == std::bit_cast<std::uint32_t>(b.green) &&
           std::bit_cast<std::uint32_t>(a.blue) == std::bit_cast<std::uint32_t>(b.blue) &&
           std::bit_cast<std::uint32_t>(a.alpha) == std::bit_cast<std::uint32_t>(b.alpha);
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
    // Slots are replaced in the order they were filled, whatever their last use: the 49th colour
    // takes slot 0, the 50th slot 1 and the 97th slot 0 again.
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
    // With no used slots left a second call does nothing, which matters because
    // DrawbotDrawing::release() and the cache's own destructor both come here.
    used_ = 0;
    nextVictim_ = 0;
}

DRAWBOT_Rect32 DrawbotDrawing::frameOf(const PF_EventExtra* event) {
    if (event == nullptr) {
        return {};
    }
    const PF_UnionableRect& frame = event->effect_win.current_frame;
    // Edges become position and size: 10, 20, 210, 120 gives 10, 20, 200, 100.
    return {frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
}

DrawbotDrawing::DrawbotDrawing(const PF_InData* in, const PF_EventExtra* event,
                               const DRAWBOT_Rect32& clip, std::span<const CanvasFont> fonts)
    : customUiSuite_(in, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2),
      drawSuite_(in, kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1),
      supplierSuite_(in, kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1),
      surfaceSuite_(in, kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2),
      pathSuite_(in, kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1) {
    if (ae::eventContext(event) == nullptr || fonts.size() > kMaxFonts) {
        ae::throwHostError(PF_Err_BAD_CALLBACK_PARAM);
    }
    try {
        acquire(*event, clip, fonts);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so fonts and state
        // are given back here; the suite holders are destroyed by the language afterwards.
        release();
        throw;
    }
}

void DrawbotDrawing::acquire(const PF_EventExtra& event, const DRAWBOT_Rect32& clip,
                             std::span<const CanvasFont> fonts) {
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
        const CanvasFont& font = fonts[i];
        // The cap applies to the base, not to the product: a host size of 14 gives base 11, and a
        // scale of 1.5 then makes 16.5.
        fontSizes_[i] = font.fixedSize > 0.0f ? font.fixedSize : font.scaleOfDefault * base;
        ae::throwIfHostError(supplierSuite_->NewDefaultFont(supplier_, fontSizes_[i], &fonts_[i]));
    }
    ae::throwIfHostError(surfaceSuite_->PushStateStack(surface_));
    // Set before Clip, so that a failing clip still pops the state pushed above.
    statePushed_ = true;
    ae::throwIfHostError(surfaceSuite_->Clip(surface_, supplier_, &clip));
}

DrawbotDrawing::~DrawbotDrawing() {
    release();
}

// Brushes, the pushed state and the fonts; the suites go with their holders
// (in the reverse order of their acquisition).
void DrawbotDrawing::release() noexcept {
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

}  // namespace brenvallis
