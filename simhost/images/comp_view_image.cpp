/*
 * Builds a picture of the viewer in two stages. drawCompView() sends a draw event while the
 * recording surface is open, which leaves the plug-in's drawing in drawbot. compViewRecord() then
 * takes such a record, samples the frame into a background of the same size and puts it beneath
 * the recorded operations.
 */
#include "simhost/images/comp_view_image.h"

#include <cmath>
#include <memory>

namespace brenvallis::simhost {
namespace {

// Each window pixel shows the layer pixel under its centre (nearest, as a
// viewer at full resolution does).
std::shared_ptr<DrawbotImagePixels> windowBackground(const RgbaImage& frame,
                                                     const ViewMapping& view, int width,
                                                     int height) {
    auto px = std::make_shared<DrawbotImagePixels>();
    px->width = width;
    px->height = height;
    px->rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* out = &px->rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            double lx = 0, ly = 0;
            const bool mapped = view.windowToLayer(x + 0.5, y + 0.5, lx, ly);
            // Floor, not truncation: a layer x of -0.3 becomes -1 and falls outside, where
            // truncation would show pixel 0. At zoom 2 with no pan and an identity layer, window
            // pixel 1 samples 0.75 and shows layer pixel 0.
            const double fx = std::floor(lx);
            const double fy = std::floor(ly);
            // The mapped test is needed because a failed mapping can leave lx and ly at 0, which
            // looks like a valid pixel. Bounds are compared as doubles, before the casts to an
            // unsigned index.
            if (mapped && fx >= 0 && fy >= 0 && fx < frame.width && fy < frame.height) {
                const std::size_t at =
                    (static_cast<std::size_t>(fy) * frame.width + static_cast<std::size_t>(fx)) * 4;
                for (int k = 0; k < 4; ++k) {
                    out[k] = frame.rgba[at + k];
                }
            } else {
                out[0] = out[1] = out[2] = kCompViewerGrey;
                out[3] = 255;
            }
        }
    }
    return px;
}

}  // namespace

EventOutcome drawCompView(EventHost& events, EventHost::ContextId viewer, DrawbotHost& drawbot,
                          int width, int height) {
    PF_EventExtra draw{};
    draw.e_type = PF_Event_DRAW;
    draw.u.draw.update_rect = PF_Rect{0, 0, width, height};
    draw.u.draw.depth = 32;
    // The surface has to be open for this viewer's context before the event goes out, and is
    // closed after it whatever the outcome.
    drawbot.beginDraw(events.context(viewer), width, height);
    const EventOutcome drawn = events.send(viewer, draw);
    drawbot.endDraw(events.context(viewer));
    return drawn;
}

DrawbotSurfaceRecord compViewRecord(const RgbaImage& frame, const ViewMapping& view,
                                    const DrawbotSurfaceRecord& drawn) {
    DrawbotSurfaceRecord picture;
    picture.width = drawn.width;
    picture.height = drawn.height;
    picture.ended = drawn.ended;
    picture.depthAtEnd = drawn.depthAtEnd;
    DrawbotOp layer;
    layer.kind = DrawbotOpKind::DrawImage;
    layer.image = windowBackground(frame, view, drawn.width, drawn.height);
    picture.ops.reserve(drawn.ops.size() + 1);
    // Operations replay in order, so the background goes first or it would cover the plug-in's
    // drawing. The operations are copied and drawn stays unchanged.
    picture.ops.push_back(std::move(layer));
    picture.ops.insert(picture.ops.end(), drawn.ops.begin(), drawn.ops.end());
    return picture;
}

}  // namespace brenvallis::simhost
