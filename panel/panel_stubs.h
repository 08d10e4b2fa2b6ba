// Stand-ins for the parts of the Effect Controls panel that are not written
// yet: the inspector parameters change nothing. Each call site names
// stubs::name; the real function drops the prefix there.
#pragma once

#include "sdk/ae_effect.h"

namespace brenvallis::stubs {

inline PF_Err handleInspectorParamChange(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_ParamIndex) {
    return PF_Err_NONE;
}

}  // namespace brenvallis::stubs
