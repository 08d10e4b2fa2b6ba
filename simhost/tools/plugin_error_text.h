// How the simhost tools report a plug-in's refusal: the host error number,
// its meaning, and the plug-in's own message when it left one in the output
// record ("516 (bad parameter): Brenvallis: Too many strokes").
#pragma once

#include <string>

#include "sdk/ae_types.h"

namespace brenvallis::simhost {

std::string pluginErrorText(PF_Err err, const std::string& returnMessage = {});

}  // namespace brenvallis::simhost
