// The mask overlay of the Composition view: the layer tinted red where the
// mask removes alpha, from a coarse raster of plane B made in the painting
// session's own raster cache. A cheap preview: mask data over the size
// budget, a replay over the time budget and a perspective view each leave
// a notice in the Info panel instead of stalling the interface.
#pragma once

#include <cstdint>

#include "core/raster_geometry.h"
#include "sdk/ae_effect.h"

namespace brenvallis {

struct CompPaintSession;

inline constexpr std::uint64_t kOverlayMaskBudgetBytes = 0x40000;  // 256 KiB of mask data
inline constexpr std::int64_t kOverlayTimeBudgetNs = 8'000'000;    // of replay per draw
inline constexpr std::int32_t kOverlayGridCells = 48;              // along the longer side
inline constexpr int kOverlayLevels = 16;
// How far the fourth corner of the layer may stray, in window pixels, before
// the view counts as perspective.
inline constexpr float kOverlayPerspectiveTolerance = 0.25f;

// The raster of the overlay: square cells of max(width, height) / 48 layer
// pixels (at most 48 along the longer side, at least one each way), covering
// the layer exactly, at the given time (a time scale of 0 reads as 1).
RasterGeometry overlayGrid(std::int32_t width, std::int32_t height, std::int64_t timeValue,
                           std::uint32_t timeScale);

// The red level of a cell of plane-B value b: 0 (nothing removed, not
// painted) to 16 (fully erased), halves rounded away from zero.
int overlayLevel(float b);

// The overlay's abort test: the steady clock has reached the deadline (ns).
// Reads nothing else, so any thread of the replay may ask it.
bool previewDeadlineReached(std::int64_t deadlineNs);

// Draws the overlay on a draw event, shows a notice, or does nothing ("Show
// Mask Overlay" off, a do-not-draw event, a layer of no size, a layer
// corner that does not map). Marks the event handled only when it drew.
// A missing suite throws 515, a DRAWBOT error its own number.
void drawMaskOverlay(const PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                     CompPaintSession& session);

}  // namespace brenvallis
