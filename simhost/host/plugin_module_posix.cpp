/*
 * Opens a shared library with dlopen, looks up its two entry points by name and closes it in the
 * destructor; pointers taken from the object must not be used after it is gone.
 */
#include <dlfcn.h>

#include "sdk/bv_helpers.h"
#include "simhost/host/plugin_module.h"

namespace brenvallis::simhost {

PluginModule::PluginModule(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = why != nullptr ? why : "dlopen failed";
        return;
    }
    effectMain_ = reinterpret_cast<PF_FilterProc>(dlsym(handle_, BV_EFFECT_MAIN_NAME));
    pluginDataEntry_ =
        reinterpret_cast<PluginDataEntryFunction2Ptr>(dlsym(handle_, PF_PLUGIN_DATA_ENTRY_NAME));
    // A library missing either symbol stays open until the destructor, although loaded() is false.
    if (!loaded()) {
        error_ = "entry points not exported";
    }
}

PluginModule::~PluginModule() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

}  // namespace brenvallis::simhost
