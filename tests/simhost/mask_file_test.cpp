// Mask conversion through the arbitrary-data callbacks of the linked plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/effect_main.h"
#include "sdk/ae_errors.h"
#include "simhost/mask_file.h"
#include "simhost/sim_host.h"

namespace {

using brenvallis::simhost::convertMask;
using brenvallis::simhost::SimHost;

// Converts a mask between its binary form and "BVM5:" hex text through a simulated host built on
// the plug-in's entry points. The form of the input picks the direction, which comes back in
// toText beside the result code and the output bytes. Both tests end by asking the host whether it
// is still tidy, after refused input as well.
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
    // The trailing newline must not count as mask data: the 32 hex digits still give the same 16
    // bytes.
    const auto back = convertMask(host, bytesOf("BVM5:414c5048414d534b0500000000000000\n"));
    ASSERT_EQ(back.result, PF_Err_NONE);
    EXPECT_FALSE(back.toText);
    EXPECT_EQ(back.output, empty);
    EXPECT_TRUE(host.tidy());
}

TEST(MaskFileTest, DamagedInputIsRefusedWithTheCallbacksResult) {
    SimHost host{&EffectMain, &PluginDataEntryFunction2};
    // Two hex pairs decode to 2 bytes, short of the 16 that even an empty mask takes.
    const auto badText = convertMask(host, bytesOf("BVM5:414c"));
    EXPECT_EQ(badText.result, PF_Err_CANNOT_PARSE_KEYFRAME_TEXT);
    EXPECT_TRUE(badText.output.empty());
    const auto badBinary = convertMask(host, bytesOf("ALPHAMSX"));
    EXPECT_EQ(badBinary.result, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(host.tidy());
}

}  // namespace
