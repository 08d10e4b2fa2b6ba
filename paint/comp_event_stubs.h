// Stand-in for the handler handleEvent routes Effect Controls events to
// that is not written yet: the Stroke Stack panel. It offers each event to
// the brush toolbar and then to the alpha-mode strip, as the panel does
// before its own list, and does nothing else; when the real one exists, its
// call in paint/comp_events.cpp drops the "stubs::" prefix and the stand-in
// goes.
#pragma once

#include "panel/alpha_mode_strip.h"
#include "panel/brush_toolbar.h"
#include "sdk/ae_effect.h"

namespace brenvallis {

struct CompPaintSession;

namespace stubs {

struct StrokeStackPanel {
    static PF_Err handleEvent(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                              PF_EventExtra* event) {
        if (!handleBrushToolbarEvent(in, out, params, event))
            handleAlphaModeStripEvent(in, out, params, event);
        return PF_Err_NONE;
    }
};

}  // namespace stubs
}  // namespace brenvallis
