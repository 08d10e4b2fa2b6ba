// The simhost commands' argument reader: "--name value" and "--name=value",
// flags, positional arguments, and a refusal that names the argument and
// the reason instead of printing the whole usage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simhost/tools/tool_options.h"

namespace brenvallis::simhost {
namespace {

struct Read {
    double brush = 24;
    std::string out;
    bool gpu = false;
};

ToolCommand command(Read& r) {
    ToolCommand c;
    c.name = "try";
    c.synopsis = "--out DIR [options] IN";
    c.minPositionals = c.maxPositionals = 1;
    c.options = {
        {"--out", "DIR", "where", "",
         [&r](const std::string& v) {
             r.out = v;
             return std::string();
         },
         true},
        {"--brush", "PIXELS", "size", "24",
         [&r](const std::string& v) { return readNumber(v, 1, 8192, r.brush); }},
        {"--gpu", "", "a flag", "",
         [&r](const std::string&) {
             r.gpu = true;
             return std::string();
         }},
    };
    return c;
}

TEST(ToolOptionsTest, ReadsBothFormsAndNamesWhatItRefuses) {
    struct Case {
        std::vector<std::string> args;
        int status;  // -1: run
        double brush;
        const char* stderrText;  // what the refusal says, "" when run
    };
    const Case cases[] = {
        {{"--out", "d", "--brush", "5", "in"}, -1, 5, ""},
        {{"--out=d", "--brush=7.5", "in"}, -1, 7.5, ""},
        {{"in", "--gpu", "--out", "d"}, -1, 24, ""},
        {{"--out", "d", "--brush", "0", "in"}, 2, 24, "simhost try: --brush 0: must be at least 1"},
        {{"--out", "d", "--brush=9000", "in"}, 2, 24, "--brush 9000: must be at most 8192"},
        {{"--out", "d", "--brush", "x", "in"}, 2, 24, "--brush x: must be a number"},
        {{"--out", "d", "in", "--brush"}, 2, 24, "--brush needs a value: PIXELS"},
        {{"--out", "d", "--size", "3", "in"}, 2, 24, "unknown option --size"},
        {{"--out", "d", "--gpu=1", "in"}, 2, 24, "--gpu takes no value"},
        {{"--out", "d", "--out", "e", "in"}, 2, 24, "--out is given twice"},
        {{"--out", "d"}, 2, 24, "needs --out DIR [options] IN"},
        {{"--out", "d", "in", "more"}, 2, 24, "one argument too many: more"},
        {{"in"}, 2, 24, "--out DIR is needed"},
        {{}, 2, 24, "usage: simhost try --out DIR [options] IN"},
    };
    for (const Case& c : cases) {
        Read r;
        std::vector<std::string> positionals;
        ::testing::internal::CaptureStderr();
        const int status = readToolArgs(command(r), c.args, positionals);
        const std::string err = ::testing::internal::GetCapturedStderr();
        std::string joined;
        for (const std::string& a : c.args) {
            joined += a + " ";
        }
        EXPECT_EQ(status, c.status) << joined << err;
        EXPECT_EQ(r.brush, c.brush) << joined;
        if (c.status < 0) {
            EXPECT_EQ(positionals, std::vector<std::string>{"in"}) << joined;
            EXPECT_EQ(err, "") << joined;
        } else {
            EXPECT_NE(err.find(c.stderrText), std::string::npos) << joined << " gave: " << err;
            // A refusal is one line and a pointer to --help, not the usage.
            if (!c.args.empty()) {
                EXPECT_EQ(err.find("usage:"), std::string::npos) << joined;
            }
        }
    }
}

TEST(ToolOptionsTest, HelpPrintsEveryOptionWithItsDefault) {
    Read r;
    std::vector<std::string> positionals;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(readToolArgs(command(r), {"--brush", "3", "--help"}, positionals), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    for (const char* text :
         {"usage: simhost try --out DIR [options] IN", "  --out DIR\n", "where (needed)",
          "  --brush PIXELS\n", "size (default 24)", "  --gpu\n", "  --help\n"}) {
        EXPECT_NE(out.find(text), std::string::npos) << text << " in:\n" << out;
    }
}

TEST(ToolOptionsTest, ValueReaders) {
    std::int32_t t = 0;
    std::uint32_t s = 0;
    EXPECT_EQ(readTime("5/24", t, s), "");
    EXPECT_EQ(t, 5);
    EXPECT_EQ(s, 24u);
    EXPECT_EQ(readTime("-3/30", t, s), "");
    EXPECT_EQ(t, -3);
    EXPECT_EQ(readTime("5/0", t, s), "SCALE must be at least 1");
    EXPECT_EQ(readTime("5", t, s), "must be N/SCALE (5/24 is frame 5 at 24 a second)");
    EXPECT_EQ(readTime("99999999999/24", t, s), "N must be at most 2147483647");
    int chosen = -1;
    EXPECT_EQ(readChoice("restore", {"erase", "restore"}, chosen), "");
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(readChoice("both", {"size", "hardness", "opacity", "flow"}, chosen),
              "must be size, hardness, opacity or flow");
    std::int64_t w = 0;
    EXPECT_EQ(readWhole("12.5", 0, 100, w), "must be a whole number");
    EXPECT_EQ(readWhole("-99999999999999999999", 0, 100, w), "must be at least 0");
}

}  // namespace
}  // namespace brenvallis::simhost
