#include "platform/process_shutdown.h"

namespace brenvallis::platform {

// exit() runs static destructors while the other threads still run, so there
// is never a half-ended process to guard against here.
bool processShutdownInProgress() noexcept {
    return false;
}

}  // namespace brenvallis::platform
