// The command line of one simhost command: "--name value" or "--name=value",
// flags without a value, positional arguments, and --help. A command lists
// its options once; the same table reads the arguments and prints the usage
// with every option and its default, so the two never disagree.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace brenvallis::simhost {

struct ToolOption {
    std::string name;      // "--brush"
    std::string value;     // what it takes, as the usage shows it ("PIXELS"); empty for a flag
    std::string help;      // one line on what it does
    std::string dephault;  // the value without the option, as the usage shows it; may be empty
    // Takes the value (a flag gets ""): empty when it fits, else why not
    // ("must be at least 1").
    std::function<std::string(const std::string& value)> apply;
    bool required = false;
};

struct ToolCommand {
    std::string name;      // "paint"
    std::string synopsis;  // the arguments after the name, as the first usage line shows them
    std::string about;     // a few lines on what the command does
    std::vector<ToolOption> options;
    std::size_t minPositionals = 0;
    std::size_t maxPositionals = 0;
};

// Reads `args` (those after the command's name) into the options and
// `positionals`. Returns -1 to run the command; otherwise its exit status
// once it printed the usage (--help: 0) or why the arguments do not fit (2).
int readToolArgs(const ToolCommand& command, const std::vector<std::string>& args,
                 std::vector<std::string>& positionals);
void printToolUsage(const ToolCommand& command, std::FILE* to);

// Progress is shown only where a person watches: on a terminal.
bool isTerminal(std::FILE* stream);

// Value readers for ToolOption::apply: empty when the text fits, else why not.
std::string readNumber(const std::string& text, double lo, double hi, double& out);
std::string readWhole(const std::string& text, std::int64_t lo, std::int64_t hi, std::int64_t& out);
// One of `choices` ("erase", "restore"): its index into `chosen`.
std::string readChoice(const std::string& text, const std::vector<std::string>& choices,
                       int& chosen);
// A time "N/SCALE": N a whole number of 1/SCALE seconds, SCALE above 0.
std::string readTime(const std::string& text, std::int32_t& time, std::uint32_t& scale);

}  // namespace brenvallis::simhost
