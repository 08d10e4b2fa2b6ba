/*
 * Turns one command's option table into argument parsing and usage text. `readToolArgs` walks the
 * arguments, finds each option in the table and hands its value to the option's own `apply`, which
 * stores it or returns the reason it does not fit. The value readers at the end supply those
 * reasons under one convention: an empty string means success, and the output is written only
 * then. Refusals go through `refuse`, which prints the reason and yields status 2.
 */
#include "simhost/tools/tool_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace brenvallis::simhost {
namespace {

// Keeps limits readable in messages: 1 prints as "1" and 0.1 as "0.1", without trailing zeros.
// Sign, 15 digits, point and exponent fit well within 40 characters.
std::string shortest(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// The pointer refers into `command.options`, so it is good only while the command lives unchanged.
// `readToolArgs` also uses it as the option's identity.
const ToolOption* findOption(const ToolCommand& command, const std::string& name) {
    for (const ToolOption& o : command.options) {
        if (o.name == name) {
            return &o;
        }
    }
    return nullptr;
}

int refuse(const ToolCommand& command, const std::string& why) {
    std::fprintf(stderr, "simhost %s: %s\n(simhost %s --help lists the options)\n",
                 command.name.c_str(), why.c_str(), command.name.c_str());
    return 2;
}

}  // namespace

// `text` in lines of at most `width` characters, each after `indent`.
void printWrapped(std::FILE* to, const std::string& text, const char* indent, std::size_t width) {
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = text.find(' ', at);
        if (next == std::string::npos) {
            next = text.size();
        }
        const std::string word = text.substr(at, next - at);
        // The 1 is the space that would join the word: at width 72, a line of 70 takes a word of
        // one letter (72) but not of two (73). The width does not count the indent. The test for
        // an empty line keeps an overlong word from printing a blank line first; such a word
        // stands uncut on its own line.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            std::fprintf(to, "%s%s\n", indent, line.c_str());
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Steps over the space. After the last word this is one past the size, which ends the
        // loop.
        at = next + 1;
    }
    if (!line.empty()) {
        std::fprintf(to, "%s%s\n", indent, line.c_str());
    }
}

void printToolUsage(const ToolCommand& command, std::FILE* to) {
    std::fprintf(to, "usage: simhost %s %s\n", command.name.c_str(), command.synopsis.c_str());
    if (!command.about.empty()) {
        std::fprintf(to, "%s\n", command.about.c_str());
    }
    std::fprintf(to, "options:\n");
    for (const ToolOption& o : command.options) {
        std::string help = o.help;
        // A needed option is marked as such even if it also names a default, since that default
        // could never apply.
        if (o.required) {
            help += " (needed)";
        } else if (!o.dephault.empty()) {
            help += " (default " + o.dephault + ")";
        }
        std::fprintf(to, "  %s%s\n", o.name.c_str(),
                     o.value.empty() ? "" : (" " + o.value).c_str());
        printWrapped(to, help, "      ", 72);
    }
    // Written by hand because `--help` is not in the table; `readToolArgs` handles it before
    // looking any option up.
    std::fprintf(to, "  --help\n      prints this usage\n");
}

int readToolArgs(const ToolCommand& command, const std::vector<std::string>& args,
                 std::vector<std::string>& positionals) {
    // Values are applied as they are met, so a later refusal leaves the earlier ones already
    // stored. The options and positionals are complete only when the result is -1.
    positionals.clear();
    std::vector<const ToolOption*> seen;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // Arguments are read left to right, so help wins only over mistakes that come after it.
        // Right after an option that takes a value, "--help" is consumed as that value.
        if (arg == "--help" || arg == "-h") {
            printToolUsage(command, stdout);
            return 0;
        }
        // Only two dashes make an option; "-5" or a lone "-" counts as positional.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (positionals.size() == command.maxPositionals) {
                return refuse(command, command.maxPositionals == 0
                                           ? "unexpected argument " + arg
                                           : "one argument too many: " + arg);
            }
            positionals.push_back(arg);
            continue;
        }
        const std::size_t equals = arg.find('=');
        // Without '=' the position is `npos` and the whole argument is the name. Only the first
        // '=' splits, so "--out=a=b.png" gives the value "a=b.png".
        const std::string name = arg.substr(0, equals);
        const ToolOption* option = findOption(command, name);
        if (option == nullptr) {
            return refuse(command, "unknown option " + name);
        }
        std::string value;
        if (option->value.empty()) {
            if (equals != std::string::npos) {
                return refuse(command, name + " takes no value");
            }
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (k + 1 < args.size()) {
            // The next argument is taken whatever it looks like, so "--time -3/24" works.
            // Advancing `k` keeps the loop from reading it again as an argument of its own.
            value = args[++k];
        } else {
            return refuse(command, name + " needs a value: " + option->value);
        }
        // Checked before `apply`, so that a repeated option cannot overwrite the first value. Both
        // spellings, with '=' and with a space, find the same table entry.
        for (const ToolOption* s : seen) {
            if (s == option) {
                return refuse(command, name + " is given twice");
            }
        }
        seen.push_back(option);
        if (const std::string why = option->apply(value); !why.empty()) {
            // The refused value is quoted with the reason, as in "--depth 9: must be 8, 16 or 32";
            // a flag has no value to show.
            return refuse(command, name + (option->value.empty() ? "" : " " + value) + ": " + why);
        }
    }
    for (const ToolOption& o : command.options) {
        bool given = false;
        for (const ToolOption* s : seen) {
            given = given || s == &o;
        }
        if (o.required && !given) {
            // A command called with nothing at all gets the full usage, on stderr and with status
            // 2, while a partly filled line gets only the missing option's name.
            if (args.empty()) {
                printToolUsage(command, stderr);
                return 2;
            }
            return refuse(command, o.name + " " + o.value + " is needed");
        }
    }
    if (positionals.size() < command.minPositionals) {
        if (args.empty()) {
            printToolUsage(command, stderr);
            return 2;
        }
        return refuse(command, "needs " + command.synopsis);
    }
    return -1;
}

bool isTerminal(std::FILE* stream) {
#if defined(_WIN32)
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

std::string readNumber(const std::string& text, double lo, double hi, double& out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The parse must reach the end of the text, so "12px" is refused. The finite test drops "inf",
    // "nan" and overflow such as 1e999; it must come before the range tests, because a NaN would
    // pass both comparisons.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v)) {
        return "must be a number";
    }
    if (v < lo) {
        return "must be at least " + shortest(lo);
    }
    if (v > hi) {
        return "must be at most " + shortest(hi);
    }
    out = v;
    return {};
}

std::string readWhole(const std::string& text, std::int64_t lo, std::int64_t hi,
                      std::int64_t& out) {
    char* end = nullptr;
    // Base 10 is fixed, so "010" is ten and "0x10" is refused at the x. "5.5" stops at the point
    // and is refused too.
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size()) {
        return "must be a whole number";
    }
    // Beyond the range of the type it reads as the type's limit.
    if (v < lo) {
        return "must be at least " + std::to_string(lo);
    }
    if (v > hi) {
        return "must be at most " + std::to_string(hi);
    }
    out = v;
    return {};
}

std::string readChoice(const std::string& text, const std::vector<std::string>& choices,
                       int& chosen) {
    std::string list;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (text == choices[i]) {
            chosen = static_cast<int>(i);
            return {};
        }
        // The list is built while searching, so a miss has the full message ready: three choices
        // give "8, 16 or 32", two give "preserve or editable".
        list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
    }
    return "must be " + list;
}

std::string readTime(const std::string& text, std::int32_t& time, std::uint32_t& scale) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return "must be N/SCALE (5/24 is frame 5 at 24 a second)";
    }
    std::int64_t t = 0, s = 0;
    // Both ranges fit the 32-bit results, so the casts below lose nothing. "5/24" gives 5 and 24,
    // "5/0" is refused as "SCALE must be at least 1", and "1/2/3" fails because "2/3" is no whole
    // number.
    if (const std::string why = readWhole(text.substr(0, slash), -0x7FFFFFFF, 0x7FFFFFFF, t);
        !why.empty()) {
        return "N " + why;
    }
    if (const std::string why = readWhole(text.substr(slash + 1), 1, 0x7FFFFFFF, s); !why.empty()) {
        return "SCALE " + why;
    }
    time = static_cast<std::int32_t>(t);
    scale = static_cast<std::uint32_t>(s);
    return {};
}

}  // namespace brenvallis::simhost
