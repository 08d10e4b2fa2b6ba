// Stand-ins for the handlers handleEvent routes to that are not written
// yet: the Stroke Stack panel of the Effect Controls window, and the
// Composition panel's brush-size drag, shortcut keys, mask overlay and brush
// cursor. Each does nothing; when the real one exists, its call in
// paint/comp_events.cpp drops the "stubs::" prefix and the stand-in goes.
#pragma once

#include "sdk/ae_effect.h"

namespace brenvallis {

struct CompPaintSession;

namespace stubs {

struct StrokeStackPanel {
    static PF_Err handleEvent(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_EventExtra*) {
        return PF_Err_NONE;
    }
};

inline void handleBrushSizeDrag(const PF_InData*, PF_OutData*, PF_ParamDef*[], PF_EventExtra*,
                                CompPaintSession&, bool /*isContinuation*/) {}
// Escape during a size drag: the size the drag started from comes back.
inline void cancelBrushSizeDrag(const PF_InData*, PF_ParamDef*[], PF_EventExtra*,
                                CompPaintSession&) {}
// True when it changed a parameter.
inline bool handleShortcutKey(const PF_InData*, PF_ParamDef*[], PF_EventExtra*, CompPaintSession&,
                              A_u_long /*character*/) {
    return false;
}

}  // namespace stubs
}  // namespace brenvallis
