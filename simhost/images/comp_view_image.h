// The Composition view as a person sees it: the layer's last rendered frame
// placed in the viewer window through the view, with what the plug-in drew
// on a draw event (the mask overlay, the brush cursor) on top.
#pragma once

#include "simhost/host/drawbot_host.h"
#include "simhost/host/drawbot_record.h"
#include "simhost/host/event_host.h"
#include "simhost/host/view_mapping.h"
#include "simhost/images/png_image.h"

namespace brenvallis::simhost {

// The viewer's own grey around the layer.
inline constexpr std::uint8_t kCompViewerGrey = 40;

// One draw event of the viewer on a surface of width x height, as the host
// sends it; the drawing is drawbot's last surface.
EventOutcome drawCompView(EventHost& events, EventHost::ContextId viewer, DrawbotHost& drawbot,
                          int width, int height);

// The window's picture as a recording: the frame (an opaque image of the
// layer) where the view shows the layer, viewer grey elsewhere, as one
// image drawn first, then everything the plug-in drew on `drawn`.
DrawbotSurfaceRecord compViewRecord(const RgbaImage& frame, const ViewMapping& view,
                                    const DrawbotSurfaceRecord& drawn);

}  // namespace brenvallis::simhost
