// Off Windows: the machine as the program that loaded the plug-in plays it
// (sdk/simulated_machine.h), while it does; null otherwise.
#pragma once

#include "platform/system.h"

namespace brenvallis::platform {

System* loadingProgramMachine() noexcept;

}  // namespace brenvallis::platform
