/*
 * Builds one line of text from a host error number, a short meaning where one is known, and the
 * plug-in's message where there is one.
 */
#include "simhost/tools/plugin_error_text.h"

#include "sdk/ae_errors.h"

namespace brenvallis::simhost {
namespace {

// Null means there is no phrase for the code, and the caller then leaves the parentheses out.
// Success also lands there, as it has no case.
const char* meaningOf(PF_Err err) {
    switch (err) {
        case PF_Err_OUT_OF_MEMORY:
            return "out of memory";
        case PF_Err_INTERNAL_STRUCT_DAMAGED:
            return "internal error";
        case PF_Err_INVALID_INDEX:
            return "invalid index";
        case PF_Err_UNRECOGNIZED_PARAM_TYPE:
            return "unrecognised parameter type";
        case PF_Err_INVALID_CALLBACK:
            return "missing suite or callback";
        case PF_Err_BAD_CALLBACK_PARAM:
            return "bad parameter";
        case PF_Interrupt_CANCEL:
            return "cancelled";
        case PF_Err_CANNOT_PARSE_KEYFRAME_TEXT:
            return "text not parseable";
        default:
            return nullptr;
    }
}

}  // namespace

// The number comes first in every result, so a code without a phrase or message still reads as its
// bare digits.
std::string pluginErrorText(PF_Err err, const std::string& returnMessage) {
    std::string text = std::to_string(err);
    if (const char* meaning = meaningOf(err)) {
        text += std::string(" (") + meaning + ")";
    }
    if (!returnMessage.empty()) {
        text += ": " + returnMessage;
    }
    return text;
}

}  // namespace brenvallis::simhost
