/*
 * Records what a plug-in passes to the registration callback and answers with the result preset in
 * the record. The strings are copied, so the record does not depend on the plug-in's memory
 * afterwards.
 */
#include "simhost/host/registration.h"

namespace brenvallis::simhost {

namespace {
// Null becomes an empty string, because building a std::string from a null pointer is undefined.
std::string copyOf(const char* s) {
    return s == nullptr ? std::string() : std::string(s);
}
}  // namespace

PF_Err PF_API_CALL registrationCallback(PF_PluginDataPtr inPtr, const PF_PluginDataChar* inNameZ,
                                        const PF_PluginDataChar* inMatchNameZ,
                                        const PF_PluginDataChar* inCategoryZ,
                                        const PF_PluginDataChar* inEntryPointNameZ, A_long inKind,
                                        A_long inApiVersionMajor, A_long inApiVersionMinor,
                                        A_long inReservedInfo,
                                        const PF_PluginDataChar* inSupportURLZ) {
    auto* r = static_cast<Registration*>(inPtr);
    if (r == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // A repeated registration overwrites the fields below, so with calls at 2 they describe the
    // second one.
    ++r->calls;
    r->dataPtr = inPtr;
    r->name = copyOf(inNameZ);
    r->matchName = copyOf(inMatchNameZ);
    r->category = copyOf(inCategoryZ);
    r->entryPoint = copyOf(inEntryPointNameZ);
    r->kind = inKind;
    r->apiMajor = inApiVersionMajor;
    r->apiMinor = inApiVersionMinor;
    r->reserved = inReservedInfo;
    r->supportUrl = copyOf(inSupportURLZ);
    return r->result;
}

std::string fourCharCode(A_long code) {
    const auto u = static_cast<A_u_long>(code);
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        // The highest byte comes first: 0x65464B54 shifted by 24, 16, 8 and 0 yields 0x65, 0x46,
        // 0x4B and 0x54, which is "eFKT".
        s[static_cast<std::size_t>(i)] = static_cast<char>((u >> (24 - 8 * i)) & 0xFFu);
    }
    return s;
}

}  // namespace brenvallis::simhost
