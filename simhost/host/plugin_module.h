// A built plug-in module loaded as the host loads it: dlopen natively,
// LoadLibrary on Windows; its two entry points looked up by name.
#pragma once

#include <string>

#include "sdk/ae_effect.h"

namespace brenvallis::simhost {

class PluginModule {
  public:
    // Loads the module; error() says why when it failed.
    explicit PluginModule(const std::string& path);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    bool loaded() const { return effectMain_ != nullptr && pluginDataEntry_ != nullptr; }
    const std::string& error() const { return error_; }

    PF_FilterProc effectMain() const { return effectMain_; }
    PluginDataEntryFunction2Ptr pluginDataEntry() const { return pluginDataEntry_; }

  private:
    void* handle_ = nullptr;
    PF_FilterProc effectMain_ = nullptr;
    PluginDataEntryFunction2Ptr pluginDataEntry_ = nullptr;
    std::string error_;
};

}  // namespace brenvallis::simhost
