// What every panel canvas holds for one draw event: the host's five drawing
// suites, the supplier and surface of the event's context with its state
// pushed and clipped, the fonts it asked for, and a brush cache. Acquired in
// that order and released in reverse, on every way out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/scoped_suite.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"
#include "sdk/ae_suites.h"
#include "sdk/drawbot.h"

namespace brenvallis {

// Brushes by colour for one draw. Panels paint hundreds of cells in a dozen
// colours, so a dozen brushes serve them; at most 48 live at once, the
// oldest replaced first when a 49th colour comes.
class BrushCache {
  public:
    static constexpr std::size_t kSlots = 48;
    struct Entry {
        DRAWBOT_ColorRGBA colour{};
        DRAWBOT_BrushRef brush = nullptr;
    };

    BrushCache() = default;
    ~BrushCache() { releaseAll(); }
    BrushCache(const BrushCache&) = delete;
    BrushCache& operator=(const BrushCache&) = delete;

    // The brush of a colour, matched bit for bit (a -0.0 component is another
    // colour than +0.0). It stays valid until it is replaced or the cache is
    // released, so use it at once. DRAWBOT errors are thrown as HostError.
    DRAWBOT_BrushRef brushFor(const DRAWBOT_SupplierSuite1* suite, DRAWBOT_SupplierRef supplier,
                              const DRAWBOT_ColorRGBA& colour);

    // Releases every brush through the suite that made it; errors of the
    // release are not reported (it runs on the way out of failures too).
    void releaseAll() noexcept;

    std::uint64_t used() const { return used_; }
    std::uint64_t nextVictim() const { return nextVictim_; }
    const Entry& entry(std::size_t slot) const { return entries_[slot]; }

  private:
    std::array<Entry, kSlots> entries_{};
    std::uint64_t used_ = 0;
    std::uint64_t nextVictim_ = 0;
    const DRAWBOT_SupplierSuite1* supplierSuite_ = nullptr;
};

// One font of a canvas: a fixed size, or a multiple of the panels' default
// size (the host's, at most 11).
struct CanvasFont {
    float scaleOfDefault = 1.0f;
    float fixedSize = 0.0f;  // used when above 0
};

class DrawbotDrawing {
  public:
    static constexpr std::size_t kMaxFonts = 5;

    // Host errors are thrown as HostError: 515 for a missing suite, 516
    // without an event, context or drawing reference or with more than
    // kMaxFonts fonts, any DRAWBOT error as its own number; whatever was
    // acquired is released.
    DrawbotDrawing(const PF_InData* in, const PF_EventExtra* event, const DRAWBOT_Rect32& clip,
                   std::span<const CanvasFont> fonts);
    ~DrawbotDrawing();
    DrawbotDrawing(const DrawbotDrawing&) = delete;
    DrawbotDrawing& operator=(const DrawbotDrawing&) = delete;

    // The event's current frame as a clip rectangle; empty without an event.
    static DRAWBOT_Rect32 frameOf(const PF_EventExtra* event);

    const DRAWBOT_SurfaceSuite2& surfaceSuite() const { return *surfaceSuite_; }
    const DRAWBOT_SupplierSuite1& supplierSuite() const { return *supplierSuite_; }
    const DRAWBOT_PathSuite1& pathSuite() const { return *pathSuite_; }
    DRAWBOT_SurfaceRef surface() const { return surface_; }
    DRAWBOT_SupplierRef supplier() const { return supplier_; }
    DRAWBOT_FontRef font(std::size_t i) const { return fonts_[i]; }
    float fontSize(std::size_t i) const { return fontSizes_[i]; }
    // The brush of a colour from this draw's cache.
    DRAWBOT_BrushRef brushFor(const DRAWBOT_ColorRGBA& colour) {
        return brushes_.brushFor(supplierSuite_.get(), supplier_, colour);
    }
    BrushCache& brushes() { return brushes_; }

  private:
    void acquire(const PF_EventExtra& event, const DRAWBOT_Rect32& clip,
                 std::span<const CanvasFont> fonts);
    void release() noexcept;

    ae::ScopedSuite<PF_EffectCustomUISuite2> customUiSuite_;
    ae::ScopedSuite<DRAWBOT_DrawbotSuite1> drawSuite_;
    ae::ScopedSuite<DRAWBOT_SupplierSuite1> supplierSuite_;
    ae::ScopedSuite<DRAWBOT_SurfaceSuite2> surfaceSuite_;
    ae::ScopedSuite<DRAWBOT_PathSuite1> pathSuite_;
    DRAWBOT_SupplierRef supplier_ = nullptr;
    DRAWBOT_SurfaceRef surface_ = nullptr;
    std::array<DRAWBOT_FontRef, kMaxFonts> fonts_{};
    std::array<float, kMaxFonts> fontSizes_{};
    BrushCache brushes_;
    bool statePushed_ = false;
};

}  // namespace brenvallis
