// A project as the host saves it: every parameter value of an effect
// instance under its disk id, an arbitrary-data value as the bytes FLATTEN
// gave. Loading matches values to parameters by disk id and turns saved
// bytes back into a value with UNFLATTEN; duplicating an effect copies its
// arbitrary-data values with COPY.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sdk/ae_params.h"

namespace brenvallis::simhost {

class ParamSet;

struct SavedValue {
    PF_ParamType type = PF_Param_RESERVED;
    PF_ParamDefUnion value{};        // the value fields as they were
    std::vector<std::uint8_t> flat;  // an arbitrary-data value's saved bytes
    bool hasFlat = false;
};

struct SavedProject {
    std::map<A_long, SavedValue> values;  // by disk id
};

PF_Err saveProject(ParamSet& params, SavedProject& out);
// Into a set fresh from setup: each saved value goes to the parameter with
// its disk id.
PF_Err loadProject(ParamSet& params, const SavedProject& project);
// Values of `from` into `to` (both set up from the same plug-in).
PF_Err duplicateEffect(ParamSet& from, ParamSet& to);

}  // namespace brenvallis::simhost
