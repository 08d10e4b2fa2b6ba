#include "platform/process_shutdown.h"

#include <windows.h>

namespace brenvallis::platform {

namespace {

using ShutdownQuery = BOOLEAN(WINAPI*)();

// ntdll is mapped in every process and stays mapped until its end.
ShutdownQuery lookUpShutdownQuery() noexcept {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<ShutdownQuery>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDllShutdownInProgress")));
}

}  // namespace

bool processShutdownInProgress() noexcept {
    static const ShutdownQuery query = lookUpShutdownQuery();
    return query != nullptr && query() != FALSE;
}

}  // namespace brenvallis::platform
