// EffectMain and PluginDataEntryFunction2 driven through the simulated host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/render_abort.h"
#include "entry/effect_main.h"
#include "entry/entry_guard.h"
#include "host/about_text.h"
#include "host/preview_session.h"
#include "host/process_caches.h"
#include "host/render_stats.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/sim_host.h"

namespace {

using brenvallis::simhost::OutputRecord;
using brenvallis::simhost::Registration;
using brenvallis::simhost::SimHost;

// GoogleTest builds a new fixture for each test, so the host's counts of allocations and blocks
// start afresh and cover one test alone.
class EffectMainTest : public ::testing::Test {
  protected:
    SimHost host{&EffectMain, &PluginDataEntryFunction2};
};

TEST_F(EffectMainTest, RegistersOnceWithTheEffectsIdentity) {
    Registration r;
    r.result = 1234;  // the callback's answer comes back unchanged
    EXPECT_EQ(host.registerPlugin(r), 1234);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.dataPtr, &r);
    EXPECT_EQ(r.name, "Brenvallis");
    EXPECT_EQ(r.matchName, "Zorvik Brenvallis");
    EXPECT_EQ(r.category, "Cindermoor");
    EXPECT_EQ(r.entryPoint, "EffectMain");
    EXPECT_EQ(r.kind, 0x65464B54);  // 'eFKT'
    EXPECT_EQ(r.apiMajor, 13);
    EXPECT_EQ(r.apiMinor, 28);
    EXPECT_EQ(r.reserved, 8);
    EXPECT_FALSE(r.supportUrl.empty());
}

TEST_F(EffectMainTest, RegistrationWithoutCallbackIsAMissingCallback) {
    // With every argument null, the entry point has to answer before it follows any of them.
    EXPECT_EQ(PluginDataEntryFunction2(nullptr, nullptr, nullptr, nullptr, nullptr), 515);
}

TEST_F(EffectMainTest, GlobalSetupReportsVersionAndBothFlagWordsAndAllocatesNothing) {
    // The second round shows that a repeated setup gives the same answer. The reset in between
    // makes sure that the values were written by this round and not left from the first.
    for (int round = 0; round < 2; ++round) {
        host.out.reset();
        ASSERT_EQ(host.command(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_EQ(host.out->my_version, 0x80607u);
        // Equality instead of a bit test means that an additional flag fails just as a lost one
        // does.
        EXPECT_EQ(host.out->out_flags, 0x4 | 0x400 | 0x8000 | 0x2000000 | 0x4000000);
        EXPECT_EQ(host.out->out_flags2, 0x8 | 0x80 | 0x400 | 0x1000 | 0x2000000 | 0x8000000);
    }
    // These counts are taken after both rounds, so neither the first nor the repeated setup may
    // allocate.
    EXPECT_EQ(host.heap.newCalls(), 0);
    EXPECT_EQ(host.basic.liveBlocks(), 0);
    EXPECT_TRUE(host.tidy());
}

TEST_F(EffectMainTest, IgnoredCommandsLeaveTheOutputRecordUntouched) {
    const PF_Cmd ignored[] = {2,  5,  6,  7,  8,  9,  10, 12, 16, 17,  18, 19,   20,
                              21, 25, 26, 27, 28, 29, 30, 34, 35, 100, -1, -1000};
    for (PF_Cmd cmd : ignored) {
        // Both records are filled with the same byte, so a field written by the command shows up
        // as a difference, even one set to zero.
        host.out.poison(0xA5);
        OutputRecord before;
        before.poison(0xA5);
        EXPECT_EQ(host.command(cmd), PF_Err_NONE) << "command " << cmd;
        EXPECT_TRUE(host.out.sameBytesAs(before)) << "command " << cmd;
    }
    EXPECT_TRUE(host.tidy());
}

// Commands whose answer does not depend on any parameter or host state.
TEST_F(EffectMainTest, DispatchedCommandsWithFixedAnswers) {
    // The braces zero the whole structure, which is what makes the handle to dispose of null.
    PF_ArbParamsExtra arb{};
    arb.id = 12;
    arb.which_function = PF_Arbitrary_DISPOSE_FUNC;  // of a null handle: nothing to do
    host.out.reset();
    EXPECT_EQ(host.command(PF_Cmd_ARBITRARY_CALLBACK, nullptr, nullptr, &arb), PF_Err_NONE);
    EXPECT_EQ(host.command(PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
    EXPECT_EQ(host.command(PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);  // twice is harmless
    // The record is not reset between the three commands, so flags or a message left by any of
    // them would show here.
    EXPECT_EQ(host.out->out_flags, 0);
    EXPECT_EQ(host.out.returnMessage(), "");
    EXPECT_TRUE(host.tidy());
}

TEST_F(EffectMainTest, AboutAndGlobalSetupNeedAnOutputRecord) {
    // Both commands answer through the record, one with its message and the other with version and
    // flags, so without it they can only report an error.
    EXPECT_EQ(host.commandWithoutOutput(PF_Cmd_ABOUT), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host.commandWithoutOutput(PF_Cmd_GLOBAL_SETUP), PF_Err_BAD_CALLBACK_PARAM);
}

TEST_F(EffectMainTest, AboutPrintsTheCountersInFiveLines) {
    // Other tests of this binary may have counted; nothing renders meanwhile.
    const auto s = brenvallis::ae::snapshotRenderStats();
    const auto p = brenvallis::ae::processCaches().previews.stats();
    host.out.poison(0x5A);
    ASSERT_EQ(host.command(PF_Cmd_ABOUT), PF_Err_NONE);
    const std::string expected =
        "Brenvallis 1.0\rCUDA " + std::to_string(s.cudaRenders) + "; CPU " +
        std::to_string(s.cpuRenders) + "\rHistory reused " + std::to_string(s.historyReused) +
        "; cold strokes " + std::to_string(s.coldStrokes) + "\rGPU failures " +
        std::to_string(s.gpuFailures) + "; error " + std::to_string(s.lastError) + "; driver " +
        std::to_string(s.lastDriverCode) + "\rPreview requests " + std::to_string(p.requests) +
        "; hints " + std::to_string(p.hints) + "; timeouts " + std::to_string(p.timeouts);
    EXPECT_EQ(host.out.returnMessage(), expected);
    EXPECT_EQ(host.out->out_flags, static_cast<PF_OutFlags>(0x5A5A5A5A));  // only the message
}

// --- the about text, against hand-written fixtures

TEST(AboutTextTest, ZeroCountersByteForByte) {
    char msg[256];
    // The filler leaves no zero byte in the buffer, so the comparison works only if the function
    // writes the terminator itself.
    std::memset(msg, 'x', sizeof msg);
    brenvallis::ae::writeAboutText(msg, sizeof msg, {}, {});
    const char expected[] =
        "Brenvallis 1.0\rCUDA 0; CPU 0\rHistory reused 0; cold strokes 0\r"
        "GPU failures 0; error 0; driver 0\rPreview requests 0; hints 0; timeouts 0";
    EXPECT_STREQ(msg, expected);
    const std::string text(msg);
    // Five lines need four separators, with none after the last line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 4);
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(AboutTextTest, FieldsGoToTheirPlaces) {
    brenvallis::ae::RenderStatsSnapshot s;
    // Each field has a different value, so two swapped fields cannot cancel out in the text.
    s.cpuRenders = 2;
    s.cudaRenders = 1;
    s.gpuFailures = 5;
    s.lastError = -3;
    s.lastDriverCode = 700;
    s.historyReused = 3;
    s.coldStrokes = 4;
    char msg[256];
    brenvallis::ae::writeAboutText(msg, sizeof msg, s, {6, 7, 8});
    EXPECT_STREQ(msg,
                 "Brenvallis 1.0\rCUDA 1; CPU 2\rHistory reused 3; cold strokes 4\r"
                 "GPU failures 5; error -3; driver 700\rPreview requests 6; hints 7; timeouts 8");
}

TEST(AboutTextTest, LongTextIsCutAt255Characters) {
    brenvallis::ae::RenderStatsSnapshot s;
    const std::uint64_t big = 18446744073709551615ull;
    s.cpuRenders = s.cudaRenders = s.gpuFailures = s.historyReused = s.coldStrokes = big;
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign is applied.
    s.lastError = s.lastDriverCode = -2147483647 - 1;
    char msg[256];
    std::memset(msg, 'x', sizeof msg);
    brenvallis::ae::writeAboutText(msg, sizeof msg, s, {big, big, big});
    const std::string full =
        "Brenvallis 1.0\r"
        "CUDA 18446744073709551615; CPU 18446744073709551615\r"
        "History reused 18446744073709551615; cold strokes 18446744073709551615\r"
        "GPU failures 18446744073709551615; error -2147483648; driver -2147483648\r"
        "Preview requests 18446744073709551615; hints 18446744073709551615; "
        "timeouts 18446744073709551615";
    // Guards the test itself: the uncut text has 307 characters, so 52 are lost. The buffer of 256
    // holds 255 characters and the terminator.
    ASSERT_GT(full.size(), 255u);
    EXPECT_EQ(msg[255], '\0');
    EXPECT_EQ(std::string(msg), full.substr(0, 255));
}

// --- the catch ladder

struct LadderCase {
    const char* name;
    // A plain function pointer is enough because the throwing lambdas below capture nothing.
    void (*thrower)();
    PF_Err expected;
};

class CatchLadderTest : public ::testing::TestWithParam<LadderCase> {};

TEST_P(CatchLadderTest, MapsWhatEscapesAndLeavesTheRecordAlone) {
    OutputRecord out;
    out.poison(0x11);
    OutputRecord before;
    before.poison(0x11);
    // The return after the thrower is needed for the lambda's result type; each case of the table
    // throws before reaching it. Unlike a standard exception with a text, these must leave the
    // record untouched.
    const PF_Err err = brenvallis::ae::guardedCall(out.get(), [] {
        GetParam().thrower();
        return PF_Err_NONE;
    });
    EXPECT_EQ(err, GetParam().expected);
    EXPECT_TRUE(out.sameBytesAs(before));
}

// An int is taken as the result itself, so 515, 0 and -7 come back unchanged, while 515L is a
// long, matches no int handler and ends in 512. Both allocation failures derive from
// std::exception, so they have to be caught ahead of it; otherwise they would give 516 and write a
// message.
INSTANTIATE_TEST_SUITE_P(
    Throws, CatchLadderTest,
    ::testing::Values(LadderCase{"Int515", [] { throw 515; }, 515},
                      LadderCase{"IntZero", [] { throw 0; }, 0},
                      LadderCase{"IntNegative", [] { throw -7; }, -7},
                      LadderCase{"BadAlloc", [] { throw std::bad_alloc(); }, 4},
                      LadderCase{"BadArrayNewLength", [] { throw std::bad_array_new_length(); }, 4},
                      LadderCase{"RenderAborted", [] { throw brenvallis::RenderAborted(); }, 517},
                      LadderCase{"Double", [] { throw 1.5; }, 512},
                      LadderCase{"Long", [] { throw 515L; }, 512},
                      LadderCase{"CString", [] { throw "text"; }, 512}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CatchLadderMessageTest, StdExceptionIs516WithItsTextAndTheDisplayFlag) {
    OutputRecord out;
    // A flag is set beforehand to show that the display flag is added to the word and does not
    // replace it.
    out->out_flags = PF_OutFlag_CUSTOM_UI;
    const PF_Err err = brenvallis::ae::guardedCall(
        out.get(), []() -> PF_Err { throw std::runtime_error("Stroke ID limit reached"); });
    EXPECT_EQ(err, 516);
    EXPECT_EQ(out.returnMessage(), "Brenvallis: Stroke ID limit reached");
    EXPECT_EQ(out->out_flags, PF_OutFlag_CUSTOM_UI | 0x100);
}

TEST(CatchLadderMessageTest, MessageIsCutAt200Characters) {
    OutputRecord out;
    // 250 characters are cut to 200, which leaves the 150 a's and 50 of the b's. The prefix is not
    // counted, so the whole message has 212 characters.
    const std::string longText = std::string(150, 'a') + std::string(100, 'b');
    const PF_Err err = brenvallis::ae::guardedCall(
        out.get(), [&]() -> PF_Err { throw std::invalid_argument(longText); });
    EXPECT_EQ(err, 516);
    EXPECT_EQ(out.returnMessage(), "Brenvallis: " + std::string(150, 'a') + std::string(50, 'b'));
}

TEST(CatchLadderMessageTest, WithoutAnOutputRecordOnly516) {
    // There is nowhere to put the text, so the result code is all that is left of the exception.
    const PF_Err err =
        brenvallis::ae::guardedCall(nullptr, []() -> PF_Err { throw std::logic_error("x"); });
    EXPECT_EQ(err, 516);
}

TEST(CatchLadderMessageTest, ReturnedResultsPassThroughUnchanged) {
    OutputRecord out;
    out.poison(0x22);
    OutputRecord before;
    before.poison(0x22);
    // 518 is returned, not thrown, and so must pass through without a message or a flag.
    EXPECT_EQ(brenvallis::ae::guardedCall(out.get(), [] { return 518; }), 518);
    EXPECT_TRUE(out.sameBytesAs(before));
}

}  // namespace
