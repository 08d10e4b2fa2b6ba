#pragma once

namespace brenvallis::platform {

// True once the process has begun to terminate (on Windows: the loader's
// shutdown-in-progress state, when other threads may already be gone).
// Callable at any time, also from static destructors at unload.
bool processShutdownInProgress() noexcept;

}  // namespace brenvallis::platform
