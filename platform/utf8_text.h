// UTF-8 to UTF-16 for the Win32 calls and DRAWBOT strings that take wide
// text. Portable: only the ANSI fallback of the dialog needs Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenvallis::platform {

// The UTF-16 form of strict UTF-8; empty when the bytes are not UTF-8
// (truncated or stray continuation bytes, overlong forms, surrogates, code
// points above U+10FFFF).
std::optional<std::u16string> decodeUtf8(std::string_view bytes);

}  // namespace brenvallis::platform
