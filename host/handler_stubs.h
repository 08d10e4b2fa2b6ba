// Stand-ins for handlers that are not written yet: each answers 0 and does
// nothing. EffectMain calls stubs::name until the real handler exists; then
// that one call drops the "stubs::" prefix and the stub here can go.
#pragma once

#include <cstdint>

#include "host/effect_handlers.h"

namespace brenvallis::ae::stubs {

inline PF_Err updateParamsUi(PF_InData*, PF_ParamDef*[]) {
    return PF_Err_NONE;
}

}  // namespace brenvallis::ae::stubs
