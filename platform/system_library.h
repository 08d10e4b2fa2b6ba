#pragma once

namespace brenvallis::platform {

// Libraries that the operating system provides (drivers among them), opened
// from the system folder only: the current directory, the host's folder and
// the PATH are never searched, so a copy placed there is never loaded. A
// table of functions, so that a test can hand in a loader of its own.
struct SystemLibraryLoader {
    // The library's handle, or null when the system folder has none.
    void* (*open)(const char* fileName) noexcept;
    // The exported function of that name, or null.
    void* (*symbol)(void* library, const char* name) noexcept;
    void (*close)(void* library) noexcept;
};

// The loader of this platform.
const SystemLibraryLoader& systemLibraryLoader() noexcept;

}  // namespace brenvallis::platform
