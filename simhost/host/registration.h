// The host's registration callback: what the plug-in registered through
// PluginDataEntryFunction2. The record itself is the callback's data pointer.
#pragma once

#include <string>

#include "sdk/ae_effect.h"

namespace brenvallis::simhost {

struct Registration {
    int calls = 0;
    PF_PluginDataPtr dataPtr = nullptr;
    std::string name;
    std::string matchName;
    std::string category;
    std::string entryPoint;
    A_long kind = 0;
    A_long apiMajor = 0;
    A_long apiMinor = 0;
    A_long reserved = 0;
    std::string supportUrl;
    // What the callback answers.
    PF_Err result = PF_Err_NONE;
};

// Pass a Registration* as the plug-in data pointer.
PF_Err PF_API_CALL registrationCallback(PF_PluginDataPtr inPtr, const PF_PluginDataChar* inNameZ,
                                        const PF_PluginDataChar* inMatchNameZ,
                                        const PF_PluginDataChar* inCategoryZ,
                                        const PF_PluginDataChar* inEntryPointNameZ, A_long inKind,
                                        A_long inApiVersionMajor, A_long inApiVersionMinor,
                                        A_long inReservedInfo,
                                        const PF_PluginDataChar* inSupportURLZ);

// 'eFKT' from a packed four-character code.
std::string fourCharCode(A_long code);

}  // namespace brenvallis::simhost
