#include "platform/system_library.h"

namespace brenvallis::platform {

namespace {

// The portable build has no system folder of Windows libraries: nothing is
// ever found, and the features that need one stay unavailable.
void* openSystemLibrary(const char*) noexcept {
    return nullptr;
}

void* systemLibrarySymbol(void*, const char*) noexcept {
    return nullptr;
}

void closeSystemLibrary(void*) noexcept {}

}  // namespace

const SystemLibraryLoader& systemLibraryLoader() noexcept {
    static const SystemLibraryLoader loader{&openSystemLibrary, &systemLibrarySymbol,
                                            &closeSystemLibrary};
    return loader;
}

}  // namespace brenvallis::platform
