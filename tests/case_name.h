#pragma once

// A parameterised case's name for GoogleTest from its plain-text label:
// every character that may not stand in a test name becomes '_'.
#include <cctype>
#include <string>

namespace brenvallis::testing {

inline std::string caseNameOf(const char* label) {
    std::string name;
    for (const char* ch = label; *ch != '\0'; ++ch) {
        name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
    }
    return name;
}

}  // namespace brenvallis::testing
