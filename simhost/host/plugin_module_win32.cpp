/*
 * Loads a DLL, looks up its two entry points by name and frees it in the destructor; pointers
 * taken from the object must not be used after it is gone.
 */
#include <windows.h>

#include "sdk/bv_helpers.h"
#include "simhost/host/plugin_module.h"

namespace brenvallis::simhost {

PluginModule::PluginModule(const std::string& path) {
    HMODULE module = LoadLibraryA(path.c_str());
    // The error code belongs to the thread's latest Windows call, so no other call may come before
    // GetLastError.
    if (module == nullptr) {
        error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return;
    }
    handle_ = module;
    // GetProcAddress yields a generic function pointer; the cast goes via void*.
    effectMain_ = reinterpret_cast<PF_FilterProc>(
        reinterpret_cast<void*>(GetProcAddress(module, BV_EFFECT_MAIN_NAME)));
    pluginDataEntry_ = reinterpret_cast<PluginDataEntryFunction2Ptr>(
        reinterpret_cast<void*>(GetProcAddress(module, PF_PLUGIN_DATA_ENTRY_NAME)));
    if (!loaded()) {
        error_ = "entry points not exported";
    }
}

PluginModule::~PluginModule() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
    }
}

}  // namespace brenvallis::simhost
