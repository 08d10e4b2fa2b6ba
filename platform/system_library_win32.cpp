/*
 * Widens an ASCII file name by hand, loads it with the System32 search flag, and offers open,
 * symbol and close as one static table of function pointers; null arguments are answered here and
 * never reach Windows.
 */
#include "platform/system_library.h"

#include <windows.h>

#include <cstddef>

namespace brenvallis::platform {

namespace {

void* openSystemLibrary(const char* fileName) noexcept {
    if (fileName == nullptr)
        return nullptr;
    // The names are plain ASCII file names; anything else is not looked for.
    wchar_t wide[MAX_PATH];
    std::size_t i = 0;
    for (; fileName[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(fileName[i]);
        // The second test keeps a slot for the terminator: with MAX_PATH at 260, index 258 takes
        // the last character and index 259 can only hold the zero.
        if (c >= 0x80 || i + 1 >= MAX_PATH)
            return nullptr;
        wide[i] = static_cast<wchar_t>(c);
    }
    wide[i] = L'\0';
    return LoadLibraryExW(wide, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* systemLibrarySymbol(void* library, const char* name) noexcept {
    if (library == nullptr || name == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeSystemLibrary(void* library) noexcept {
    if (library != nullptr)
        FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace

const SystemLibraryLoader& systemLibraryLoader() noexcept {
    static const SystemLibraryLoader loader{&openSystemLibrary, &systemLibrarySymbol,
                                            &closeSystemLibrary};
    return loader;
}

}  // namespace brenvallis::platform
