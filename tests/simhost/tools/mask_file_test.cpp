// Mask conversion through the arbitrary-data callbacks of the linked plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/effect_main.h"
#include "sdk/ae_errors.h"
#include "simhost/host/plugin_session.h"
#include "simhost/host/sim_host.h"
#include "simhost/tools/mask_file.h"

namespace {

using brenvallis::simhost::convertMask;
using brenvallis::simhost::PluginSession;
using brenvallis::simhost::SimHost;

// Runs masks through the plug-in's arbitrary-data callbacks by two routes: convertMask on a
// SimHost, and a PluginSession that loads the mask into a handle. The first two tests cover
// conversion both ways and the result codes for damaged input. The last one feeds the same file
// bytes to both routes and expects them to accept or refuse alike. A session is started before it
// loads and stopped before its host is asked whether it is tidy.
std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(MaskFileTest, BinaryAndTextConvertBothWaysAndLeaveTheHostTidy) {
    SimHost host{&EffectMain, &PluginDataEntryFunction2};
    const std::vector<std::uint8_t> empty = {'A', 'L', 'P', 'H', 'A', 'M', 'S', 'K',
                                             5,   0,   0,   0,   0,   0,   0,   0};
    const auto text = convertMask(host, empty);
    ASSERT_EQ(text.result, PF_Err_NONE);
    EXPECT_TRUE(text.toText);
    EXPECT_EQ(text.output, bytesOf("BVM5:414c5048414d534b0500000000000000"));
    // The newline is there as it would be in a saved text file; it must not reach the decoded
    // bytes.
    const auto back = convertMask(host, bytesOf("BVM5:414c5048414d534b0500000000000000\n"));
    ASSERT_EQ(back.result, PF_Err_NONE);
    EXPECT_FALSE(back.toText);
    EXPECT_EQ(back.output, empty);
    EXPECT_TRUE(host.tidy());
}

TEST(MaskFileTest, DamagedInputIsRefusedWithTheCallbacksResult) {
    SimHost host{&EffectMain, &PluginDataEntryFunction2};
    // The prefix is right but only 2 bytes follow, so this fails as text, with another code than
    // the binary case below.
    const auto badText = convertMask(host, bytesOf("BVM5:414c"));
    EXPECT_EQ(badText.result, PF_Err_CANNOT_PARSE_KEYFRAME_TEXT);
    EXPECT_TRUE(badText.output.empty());
    // No "BVM5:" prefix, so these bytes are taken as binary; the eighth letter is X where a mask
    // has K.
    const auto badBinary = convertMask(host, bytesOf("ALPHAMSX"));
    EXPECT_EQ(badBinary.result, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(host.tidy());
}

// `simhost mask` and `simhost render` read mask text by one rule: white
// space at the end is not part of it, anything else is.
TEST(MaskFileTest, ConversionAndRenderReadTextByTheSameRule) {
    const std::string text = "BVM5:414c5048414d534b0500000000000000";
    const std::vector<std::uint8_t> empty = {'A', 'L', 'P', 'H', 'A', 'M', 'S', 'K',
                                             5,   0,   0,   0,   0,   0,   0,   0};
    struct Case {
        const char* suffix;
        bool accepted;
    };
    // In " x" the white space is not at the end, so it stays part of the text and spoils it. The
    // "0" makes 33 hex digits, which cannot pair up into bytes.
    for (const Case& c : {Case{"", true}, Case{"\n", true}, Case{"\r\n", true}, Case{" ", true},
                          Case{"\t \r\n \n", true}, Case{" x", false}, Case{"0", false}}) {
        const std::vector<std::uint8_t> file = bytesOf(text + c.suffix);
        // A new host and a new session for each suffix keep one case's leftovers out of the next
        // case's tidy check.
        SimHost host{&EffectMain, &PluginDataEntryFunction2};
        const auto converted = convertMask(host, file);
        EXPECT_EQ(converted.result == PF_Err_NONE, c.accepted) << '"' << c.suffix << '"';
        if (c.accepted) {
            EXPECT_EQ(converted.output, empty);
        }

        PluginSession session(&EffectMain, &PluginDataEntryFunction2);
        ASSERT_EQ(session.start(), PF_Err_NONE);
        PF_Handle h = nullptr;
        const PF_Err loaded = session.loadMask(file, &h);
        EXPECT_EQ(loaded == PF_Err_NONE, c.accepted) << '"' << c.suffix << '"';
        // This goes by the handle and not by the result, so whatever loadMask handed out is given
        // back before the session stops.
        if (h != nullptr) {
            EXPECT_EQ(session.disposeMask(h), PF_Err_NONE);
        }
        ASSERT_EQ(session.stop(), PF_Err_NONE);
        EXPECT_TRUE(host.tidy() && session.host().tidy());
    }
}

}  // namespace
