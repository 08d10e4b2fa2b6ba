// Stand-ins for the handlers handleEvent routes to that are not written
// yet: the Stroke Stack panel of the Effect Controls window. Each does
// nothing; when the real one exists, its call in paint/comp_events.cpp drops
// the "stubs::" prefix and the stand-in goes.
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

}  // namespace stubs
}  // namespace brenvallis
