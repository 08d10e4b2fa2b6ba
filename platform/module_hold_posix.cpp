/*
 * Satisfies both calls with empty bodies, so callers need no platform check.
 */
#include "platform/module_hold.h"

namespace brenvallis::platform {

void holdThisModule() noexcept {}
void releaseThisModule() noexcept {}

}  // namespace brenvallis::platform
