#include "platform/module_hold.h"

#include <windows.h>

#include <atomic>

namespace brenvallis::platform {

namespace {

std::atomic<HMODULE> heldModule{nullptr};

}  // namespace

void holdThisModule() noexcept {
    HMODULE module = nullptr;
    // Looking the module up by an address inside it adds one reference.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&holdThisModule)),
                            &module)) {
        return;
    }
    if (HMODULE previous = heldModule.exchange(module)) {
        FreeLibrary(previous);
    }
}

void releaseThisModule() noexcept {
    // The caller runs inside the module and the host holds its own reference
    // while it calls in, so this never unmaps the code that is running.
    if (HMODULE module = heldModule.exchange(nullptr)) {
        FreeLibrary(module);
    }
}

}  // namespace brenvallis::platform
