// Stand-in for the part of the Effect Controls panel that the toolbar's
// drawing calls and that is not written yet: the Stroke Stack draws
// nothing. The call site names
// stubs::toolbar::StrokeStackPanel::handleDrawEvent; the real one drops the
// "stubs::toolbar::" prefix there and this file goes.
#pragma once

#include "sdk/ae_effect.h"
#include "sdk/ae_events.h"

namespace brenvallis::stubs::toolbar {

struct StrokeStackPanel {
    static void handleDrawEvent(PF_InData*, PF_ParamDef*[], PF_EventExtra*) {}
};

}  // namespace brenvallis::stubs::toolbar
