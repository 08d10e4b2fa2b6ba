// Ctrl-click and drag in the Composition view resizes the brush: "Brush
// Size" follows the pointer's horizontal travel in layer pixels, shown in
// the Info panel, and Escape puts the size back. The pen's samples during
// the drag are drained and never painted; its release and what follows it
// wait for the next stroke.
#pragma once

#include <cstdint>

#include "sdk/ae_effect.h"

namespace brenvallis {

struct CompPaintSession;
struct TabletSampleBuffer;

inline constexpr double kMinBrushSize = 1.0;
inline constexpr double kMaxBrushSize = 8192.0;

// The brush size a drag from layer x `startX` to `x` gives: twice the
// travel, scaled by the pixel aspect, added to the start size; 1 to 8192.
double brushSizeFromDrag(double startSize, float startX, float x, float pixelAspect);

// A Ctrl-click (isContinuation false) or a later click or drag event of a
// size drag, whose continuation reference holds 'BVSZ'.
void handleBrushSizeDrag(const PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                         PF_EventExtra* event, CompPaintSession& session, bool isContinuation);

// Escape during a size drag: "Brush Size" is the size the drag started
// from again and the drag is over; the host's drag ends at its next event.
void cancelBrushSizeDrag(const PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                         CompPaintSession& session);

// Walks `buffer`'s samples up to `messageTime`, noting the pen's contact
// and release during the drag and stopping after the release; the samples
// not walked become the session's pending tail. True when any were kept.
// `buffer` may be the pending tail itself.
bool retainSamplesAfterPenUp(CompPaintSession& session, const TabletSampleBuffer& buffer,
                             std::uint32_t messageTime);

}  // namespace brenvallis
