/*
 * Feeds byte strings through decodeUtf8 and compares each result with the UTF-16 text expected, or
 * with no value where the bytes must be refused as a whole.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/utf8_text.h"

namespace {

using brenvallis::platform::decodeUtf8;

struct Utf8Case {
    const char* name;
    std::string bytes;
    // An empty optional means the bytes must be refused. The empty input instead expects a present
    // but empty string, so the two outcomes stay distinct.
    std::optional<std::u16string> expected;
};

TEST(Utf8TextTest, DecodesStrictUtf8AndRejectsEverythingElse) {
    // The surrogate row works out as U+1F600 minus 0x10000 = 0xF600, whose top ten bits give
    // 0xD83D and low ten bits 0xDE00. In the last row the literal is split because a hex escape
    // takes every hex digit that follows, and "\xC3A" would read as one escape.
    const Utf8Case cases[] = {
        {"empty", "", u""},
        {"ascii", "Clear strokes", u"Clear strokes"},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE2\x80\xA6", u"\u2026"},
        {"four bytes: a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"largest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"stray continuation", "a\x80", std::nullopt},
        {"truncated", "\xE2\x80", std::nullopt},
        {"overlong slash", "\xC0\xAF", std::nullopt},
        {"overlong three bytes", "\xE0\x80\xAF", std::nullopt},
        {"surrogate", "\xED\xA0\x80", std::nullopt},
        {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"Latin-1 byte", "caf\xE9", std::nullopt},
        {"lead without continuation",
         "\xC3"
         "A",
         std::nullopt},
    };
    for (const Utf8Case& c : cases) {
        // The row's name is printed on a mismatch, since the loop gives each row the same source
        // line. EXPECT lets the remaining rows run after a failure.
        EXPECT_EQ(decodeUtf8(c.bytes), c.expected) << c.name;
    }
}

}  // namespace
