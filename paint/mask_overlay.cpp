/*
 * Draws the mask as a translucent red overlay on a coarse grid of cells. The stroke document is
 * replayed onto the grid, each cell's value is rounded to a level, and each level is filled as one
 * path whose opacity rises with the level. Data that is too large, a replay that takes too long or
 * a perspective view leaves the overlay out and shows a notice instead. The replayed plane lives
 * in the session's raster cache, so it has to be read before that cache is used again.
 */
#include "paint/mask_overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "core/raster.h"
#include "core/steady_clock.h"
#include "host/host_error.h"
#include "host/mask_store.h"
#include "host/params.h"
#include "host/render_document_cache.h"
#include "host/scoped_suite.h"
#include "paint/comp_drawbot_object.h"
#include "paint/comp_paint_session.h"
#include "paint/comp_view_refresh.h"
#include "paint/slider_value.h"
#include "paint/view_mapping.h"
#include "sdk/ae_suites.h"
#include "sdk/drawbot.h"

namespace brenvallis {
namespace {

using ae::ScopedSuite;
using ae::throwIfHostError;

constexpr const char* kOmittedTitle = "Brenvallis: overlay preview omitted";
constexpr float kRed = 1.0f;
constexpr float kGreenBlue = 0.08f;

std::int64_t steadyNowNs() {
    return steadyNowMicros() * 1000;
}

// The layer's corners in the window: (0, 0), (width, 0), (0, height) and
// (width, height).
using LayerCorners = std::array<DRAWBOT_PointF32, 4>;

// Stops at the first corner that cannot be mapped, leaving the rest of the array unset, so the
// corners are usable only when this returns true.
bool mapLayerCorners(const PF_InData* in, const PF_EventExtra* event, LayerCorners& c) {
    const auto w = static_cast<float>(in->width);
    const auto h = static_cast<float>(in->height);
    const std::array<Point, 4> layer = {Point{0, 0, 1}, Point{w, 0, 1}, Point{0, h, 1},
                                        Point{w, h, 1}};
    for (std::size_t i = 0; i < layer.size(); ++i) {
        if (!layerToView(in, event, layer[i], c[i].x, c[i].y)) {
            return false;
        }
    }
    return true;
}

// An affine view carries the layer onto a parallelogram; how far the
// fourth corner misses it tells a perspective view.
bool perspectiveView(const LayerCorners& c) {
    // For corners (0, 0), (100, 0), (0, 50) and (100, 50) both differences are 0; with the last at
    // (110, 50) dx is 10, and that distance is compared with the tolerance.
    const float dx = c[3].x - c[1].x - c[2].x + c[0].x;
    const float dy = c[3].y - c[1].y - c[2].y + c[0].y;
    return std::hypot(dx, dy) > kOverlayPerspectiveTolerance;
}

// Plane B of the mask on the overlay grid; null after the size or the time
// notice. The session's raster cache keeps the plane until its next use.
const std::vector<float>* overlayPlaneB(const PF_InData* in, PF_ParamDef* params[],
                                        const PF_EventExtra* event, CompPaintSession& session,
                                        const RasterGeometry& grid) {
    const PF_Handle handle = params[ae::kParamMaskStrokes]->u.arb_d.value;
    // A null handle has no size to ask for, so it skips the budget test and goes straight to
    // loading.
    if (handle != nullptr &&
        ae::hostHandleCallbacks(in).host_get_handle_size(handle) > kOverlayMaskBudgetBytes) {
        showInfoNotice(event, kOmittedTitle, "Stroke data exceeds interactive preview budget");
        return nullptr;
    }
    // The clock starts before the document is loaded, so a slow load leaves less time for the
    // replay, which is where the deadline is polled.
    const std::int64_t deadline = steadyNowNs() + kOverlayTimeBudgetNs;
    const std::shared_ptr<const Document> doc = ae::loadMaskDocument(in, handle);
    try {
        return &renderDocumentPlaneB(session.overlayRaster, *doc, grid,
                                     [deadline] { return previewDeadlineReached(deadline); });
    } catch (const RenderAborted&) {
        showInfoNotice(event, kOmittedTitle, "Replay exceeds interactive preview time budget");
        return nullptr;
    }
}

struct OverlayCells {
    std::vector<std::uint8_t> levels;  // row-major, one per cell
    std::int32_t cols = 0;
    std::int32_t rows = 0;
};

// The runs of one level, each one quadrilateral of the path; true when the
// level has any.
bool addLevelRuns(const DRAWBOT_PathSuite1& paths, DRAWBOT_PathRef path, const OverlayCells& cells,
                  int level, const LayerCorners& c) {
    // The two edges that leave the first corner span the whole layer; the fourth corner is not
    // used, which is why perspective views must be turned away beforehand.
    const DRAWBOT_PointF32 ux{c[1].x - c[0].x, c[1].y - c[0].y};
    const DRAWBOT_PointF32 vy{c[2].x - c[0].x, c[2].y - c[0].y};
    const auto at = [&](std::int32_t col, std::int32_t row) {
        // Grid lines become fractions of the layer: with 48 columns, column 12 is u = 0.25, a
        // quarter of the way along the top edge.
        const float u = static_cast<float>(col) / static_cast<float>(cells.cols);
        const float v = static_cast<float>(row) / static_cast<float>(cells.rows);
        return DRAWBOT_PointF32{c[0].x + u * ux.x + v * vy.x, c[0].y + u * ux.y + v * vy.y};
    };
    bool any = false;
    for (std::int32_t k = 0; k < cells.rows; ++k) {
        const std::uint8_t* row = cells.levels.data() + static_cast<std::size_t>(k) * cells.cols;
        for (std::int32_t m = 0; m < cells.cols;) {
            if (row[m] != level) {
                ++m;
                continue;
            }
            // Finds the end of the run, one past its last cell. For levels 0 3 3 3 0 and level 3,
            // m is 1 and j is 4, so three cells become a single quadrilateral.
            std::int32_t j = m + 1;
            while (j < cells.cols && row[j] == level) {
                ++j;
            }
            const DRAWBOT_PointF32 q[4] = {at(m, k), at(j, k), at(j, k + 1), at(m, k + 1)};
            throwIfHostError(paths.MoveTo(path, q[0].x, q[0].y));
            for (int i = 1; i < 4; ++i) {
                throwIfHostError(paths.LineTo(path, q[i].x, q[i].y));
            }
            throwIfHostError(paths.Close(path));
            any = true;
            m = j;
        }
    }
    return any;
}

// One path and at most one fill per level; the suites in the host's order,
// released in reverse on every path.
void fillOverlayLevels(const PF_InData* in, PF_EventExtra* event, const OverlayCells& cells,
                       const LayerCorners& corners, float opacity) {
    const ScopedSuite<PF_EffectCustomUISuite2> ui(in, kPFEffectCustomUISuite,
                                                  kPFEffectCustomUISuiteVersion2);
    const ScopedSuite<DRAWBOT_DrawbotSuite1> draw(in, kDRAWBOT_DrawSuite,
                                                  kDRAWBOT_DrawSuite_Version1);
    const ScopedSuite<DRAWBOT_SupplierSuite1> supplier(in, kDRAWBOT_SupplierSuite,
                                                       kDRAWBOT_SupplierSuite_Version1);
    const ScopedSuite<DRAWBOT_PathSuite1> paths(in, kDRAWBOT_PathSuite,
                                                kDRAWBOT_PathSuite_Version1);
    const ScopedSuite<DRAWBOT_SurfaceSuite2> surface(in, kDRAWBOT_SurfaceSuite,
                                                     kDRAWBOT_SurfaceSuite_Version2);
    DRAWBOT_DrawRef ref = nullptr;
    throwIfHostError(ui->PF_GetDrawingReference(event->contextH, &ref));
    // Without a drawing reference nothing is drawn and the event is not marked as handled.
    if (ref == nullptr) {
        return;
    }
    DRAWBOT_SupplierRef supplierRef = nullptr;
    DRAWBOT_SurfaceRef surfaceRef = nullptr;
    throwIfHostError(draw->GetSupplier(ref, &supplierRef));
    throwIfHostError(draw->GetSurface(ref, &surfaceRef));
    // Starts at 1 because level 0 is unmasked and needs no fill.
    for (int level = 1; level <= kOverlayLevels; ++level) {
        // A fresh path per level, since each level is filled with its own colour; if a call below
        // throws, the destructor releases it.
        CompDrawbotObject path(*supplier);
        path.newPath(supplierRef);
        if (addLevelRuns(*paths, path.get(), cells, level, corners)) {
            // Alpha grows by a sixteenth of the opacity per level: level 8 at opacity 0.5 gives
            // 0.25.
            const DRAWBOT_ColorRGBA colour{kRed, kGreenBlue, kGreenBlue,
                                           static_cast<float>(level) * opacity * 0.0625f};
            CompDrawbotObject brush(*supplier);
            brush.newBrush(supplierRef, colour);
            throwIfHostError(
                surface->FillPath(surfaceRef, brush.get(), path.get(), kDRAWBOT_FillType_Winding));
            brush.release();
        }
        path.release();
    }
    event->evt_out_flags |= PF_EO_HANDLED_EVENT;
}

}  // namespace

RasterGeometry overlayGrid(std::int32_t width, std::int32_t height, std::int64_t timeValue,
                           std::uint32_t timeScale) {
    // ceil(side / (longer / 48)) in integers: the same count the cell size
    // gives, without a quotient that lands a hair above a whole number.
    const std::int64_t longer = std::max<std::int64_t>({width, height, 1});
    // A 1920 by 1080 layer gets 48 by 27 cells. The 64-bit product cannot overflow for any 32-bit
    // side, and a very thin or empty side still gets one cell.
    const auto cellsAlong = [longer](std::int32_t side) {
        const std::int64_t n = (std::int64_t{side} * kOverlayGridCells + longer - 1) / longer;
        return static_cast<std::int32_t>(std::max<std::int64_t>(n, 1));
    };
    RasterGeometry g;
    g.width = cellsAlong(width);
    g.height = cellsAlong(height);
    // Cell sizes come from the rounded-up counts, so the cells cover the layer exactly but need
    // not be square: 100 by 3 pixels gives 2 rows of 1.5 pixels.
    g.pixelWidth = static_cast<double>(width) / g.width;
    g.pixelHeight = static_cast<double>(height) / g.height;
    g.timeValue = timeValue;
    // A zero time scale becomes 1, which keeps a zero denominator out of the grid's time.
    g.timeScale = timeScale != 0 ? timeScale : 1;
    return g;
}

int overlayLevel(float b) {
    // The scale is inverted: a plane value of 1 gives level 0 and draws nothing, while 0 gives the
    // highest level. Halves round away from zero.
    return static_cast<int>(std::lroundf((1.0f - b) * static_cast<float>(kOverlayLevels)));
}

bool previewDeadlineReached(std::int64_t deadlineNs) {
    return steadyNowNs() >= deadlineNs;
}

void drawMaskOverlay(const PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                     CompPaintSession& session) {
    // These tests come before any loading or replay, so a hidden overlay or an empty layer costs
    // almost nothing.
    if (params[ae::kParamShowMaskOverlay]->u.bd.value == 0 ||
        (event->evt_in_flags & PF_EI_DONT_DRAW) != 0 || in->width < 1 || in->height < 1) {
        return;
    }
    const RasterGeometry grid =
        overlayGrid(in->width, in->height, in->current_time, in->time_scale);
    const std::vector<float>* planeB = overlayPlaneB(in, params, event, session, grid);
    // The notice has already been shown by overlayPlaneB, so there is nothing more to report.
    if (planeB == nullptr) {
        return;
    }
    LayerCorners corners{};
    if (!mapLayerCorners(in, event, corners)) {
        return;
    }
    if (perspectiveView(corners)) {
        showInfoNotice(event, kOmittedTitle,
                       "Perspective overlay is outside the 2D prototype scope");
        return;
    }
    // One level per plane value in the same row-major order; addLevelRuns relies on the plane
    // holding width times height values.
    OverlayCells cells{std::vector<std::uint8_t>(planeB->size()), grid.width, grid.height};
    std::transform(planeB->begin(), planeB->end(), cells.levels.begin(),
                   [](float b) { return static_cast<std::uint8_t>(overlayLevel(b)); });
    // The slider is in percent, so 50 becomes 0.5 before it is limited to the range 0 to 1.
    const double opacity = params[ae::kParamOverlayOpacity]->u.fs_d.value / 100.0;
    fillOverlayLevels(in, event, cells, corners, sliderWithin(opacity, 0.0f, 1.0f));
}

}  // namespace brenvallis
