/*
 * Turns the text of a recorded gesture into a list of timed inputs and back again. parseGesture
 * splits the text into lines and passes each one that is not blank or a comment to parseInput,
 * which checks the time and leaves the rest to a parser for that kind of input. The parsers report
 * a reason through why, and parseGesture puts the line number before it. The latest time seen is
 * carried from line to line to limit how far a time may step back. formatGesture writes the same
 * grammar.
 */
#include "simhost/tools/gesture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "simhost/tools/file_bytes.h"

namespace brenvallis::simhost {
namespace {

// Names may come in any order and repeat, since each one just sets its bit. mods is cleared first
// and may hold part of the word when false is returned.
bool parseModifiers(const std::string& word, PF_Modifiers& mods) {
    mods = PF_Mod_NONE;
    if (word == "-") {
        return true;
    }
    std::istringstream parts(word);
    std::string name;
    while (std::getline(parts, name, '+')) {
        if (name == "ctrl") {
            mods |= PF_Mod_CMD_CTRL_KEY;
        } else if (name == "shift") {
            mods |= PF_Mod_SHIFT_KEY;
        } else if (name == "alt") {
            mods |= PF_Mod_OPT_ALT_KEY;
        } else {
            return false;
        }
    }
    return true;
}

// The counterpart of parseModifiers, in the fixed order ctrl, shift, alt. With none of the three
// set it gives "-", so the field is there to be read back.
std::string modifierWord(PF_Modifiers mods) {
    std::string w;
    auto add = [&](PF_Modifiers bit, const char* name) {
        if ((mods & bit) != 0) {
            if (!w.empty()) {
                w += '+';
            }
            w += name;
        }
    };
    add(PF_Mod_CMD_CTRL_KEY, "ctrl");
    add(PF_Mod_SHIFT_KEY, "shift");
    add(PF_Mod_OPT_ALT_KEY, "alt");
    return w.empty() ? "-" : w;
}

// isfinite is needed because infinity equals its own floor.
bool wholeNumber(double v) {
    return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9;
}

bool parsePen(std::istringstream& in, GestureInput& g, std::string& why) {
    long long serial = 0;
    // serial is read as a wider signed number, so a negative or too large one is caught here
    // instead of wrapping in the cast to 32 bits.
    if (!(in >> g.x >> g.y >> g.pressure >> serial) || serial < 0 || serial > 0xFFFFFFFFll) {
        why = "pen needs X Y PRESSURE SERIAL";
        return false;
    }
    g.serial = static_cast<std::uint32_t>(serial);
    std::string word;
    // These words are optional and come in any order; of several states the last one stands. The
    // number after cursor is read in the condition itself, so that branch has nothing left to do,
    // and a missing number ends in the error branch.
    while (in >> word) {
        if (word == "tip" || word == "hover" || word == "away") {
            g.pen = word == "tip"     ? GestureInput::PenState::Tip
                    : word == "hover" ? GestureInput::PenState::Hover
                                      : GestureInput::PenState::Away;
        } else if (word == "cursor" && (in >> g.cursor)) {
        } else {
            why = "unknown pen word '" + word + "'";
            return false;
        }
    }
    return true;
}

bool parseKey(std::istringstream& in, GestureInput& g, std::string& why) {
    std::string code;
    if (!(in >> code)) {
        why = "key needs a CODE";
        return false;
    }
    // A quoted character such as 'a' is three bytes long. The cast to unsigned char keeps a byte
    // above 127 from being sign-extended over the flag bits.
    if (code.size() == 3 && code.front() == '\'' && code.back() == '\'') {
        g.keyCode =
            static_cast<A_long>(PF_KEYCODE_FLAG_Printable | static_cast<unsigned char>(code[1]));
    } else {
        // Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0. std::stoll throws
        // when there is no number or it is out of range, and parseGesture reports that as "bad
        // number".
        g.keyCode = static_cast<A_long>(std::stoll(code, nullptr, 0));
    }
    std::string mods;
    if (in >> mods && !parseModifiers(mods, g.modifiers)) {
        why = "unknown modifiers '" + mods + "'";
        return false;
    }
    return true;
}

// "layer WIDTH HEIGHT".
bool parseLayer(std::istringstream& in, Gesture& gesture, std::string& why) {
    long long w = 0, h = 0;
    std::string extra;
    if (!(in >> w >> h) || w < 1 || h < 1 || w > 16384 || h > 16384) {
        why = "layer needs WIDTH HEIGHT, each 1 to 16384";
        return false;
    }
    if (in >> extra) {
        why = "unexpected '" + extra + "'";
        return false;
    }
    // layerWidth doubles as the mark that a layer line was seen; the bounds above keep it from
    // being 0 after one.
    if (gesture.layerWidth != 0 || !gesture.inputs.empty()) {
        why = "layer comes once, before the first input";
        return false;
    }
    gesture.layerWidth = static_cast<int>(w);
    gesture.layerHeight = static_cast<int>(h);
    return true;
}

// Reads what follows the time. pen and key have parsers of their own; move, down and up share the
// tail of this one: two whole pixels and an optional modifier word, with nothing after it.
bool parseLine(std::istringstream& in, GestureInput& g, std::string& why) {
    std::string kind;
    if (!(in >> kind)) {
        why = "expected TIME KIND";
        return false;
    }
    if (kind == "pen") {
        g.kind = GestureInput::Kind::Pen;
        return parsePen(in, g, why);
    }
    if (kind == "key") {
        g.kind = GestureInput::Kind::Key;
        return parseKey(in, g, why);
    }
    if (kind == "move") {
        g.kind = GestureInput::Kind::Move;
    } else if (kind == "down") {
        g.kind = GestureInput::Kind::Down;
    } else if (kind == "up") {
        g.kind = GestureInput::Kind::Up;
    } else {
        why = "unknown kind '" + kind + "'";
        return false;
    }
    if (!(in >> g.x >> g.y) || !wholeNumber(g.x) || !wholeNumber(g.y)) {
        why = kind + " needs whole window pixels X Y";
        return false;
    }
    std::string mods, extra;
    if (in >> mods && !parseModifiers(mods, g.modifiers)) {
        why = "unknown modifiers '" + mods + "'";
        return false;
    }
    if (in >> extra) {
        why = "unexpected '" + extra + "'";
        return false;
    }
    return true;
}

// One line that is not blank or a comment: an input into `g`, or the layer
// into `gesture` (`g` then keeps the time -1).
bool parseInput(const std::string& line, Gesture& gesture, std::int64_t latestUs, GestureInput& g,
                std::string& why) {
    std::istringstream in(line);
    std::string first;
    in >> first;
    if (first == "layer") {
        // Tells parseGesture that the line brought no input. A real input cannot carry this value,
        // as negative times are refused below.
        g.timeUs = -1;
        return parseLayer(in, gesture, why);
    }
    // The time as a whole number within its bounds, before anything is
    // done with it.
    char* end = nullptr;
    errno = 0;
    const long long t = std::strtoll(first.c_str(), &end, 10);
    // strtoll stops at the first foreign character, so "12ms" ends at index 2 of 4 and is refused
    // instead of counting as 12.
    if (first.empty() || end != first.c_str() + first.size()) {
        why = "expected TIME KIND";
        return false;
    }
    // Tested before ERANGE, which a hugely negative number sets as well.
    if (t < 0) {
        why = "time " + first + " is negative";
        return false;
    }
    if (errno == ERANGE || t > kGestureMaxTimeUs) {
        why = "time " + first + " is beyond a day (" + std::to_string(kGestureMaxTimeUs) + " us)";
        return false;
    }
    // Measured from the latest time seen, not from the line before, so small steps back cannot add
    // up: after 5000000 and then 4500000, the next time is still compared with 5000000.
    if (t < latestUs - kGestureMaxStepBackUs) {
        why = "time " + first + " lies more than a second before " + std::to_string(latestUs);
        return false;
    }
    g.timeUs = t;
    return parseLine(in, g, why);
}

}  // namespace

// gesture is emptied first and filled line by line, so after a failure it holds what came before
// the bad line.
bool parseGesture(const std::string& text, Gesture& gesture, std::string& error) {
    gesture = Gesture{};
    std::int64_t latestUs = 0;
    std::istringstream lines(text);
    std::string line;
    // Skipped lines are counted too, so the number in a message is the line's place in the text.
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        // A carriage return counts as blank, so Windows line ends pass. A # opens a comment only
        // as the first character that is not blank.
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        GestureInput g;
        std::string why;
        try {
            if (!parseInput(line, gesture, latestUs, g, why)) {
                error = "line " + std::to_string(number) + ": " + why;
                return false;
            }
        } catch (const std::exception&) {
            error = "line " + std::to_string(number) + ": bad number";
            return false;
        }
        if (g.timeUs >= 0) {
            latestUs = std::max(latestUs, g.timeUs);
            // Inputs keep the order of the text even where their times step back.
            gesture.inputs.push_back(g);
        }
    }
    return true;
}

bool readGestureFile(const std::string& path, Gesture& gesture, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (const FileStatus read = readFileBytes(path, bytes); !read) {
        error = read.error;
        return false;
    }
    if (!parseGesture(std::string(bytes.begin(), bytes.end()), gesture, error)) {
        // Gives "PATH: line N: reason"; a read failure above already names the path.
        error = path + ": " + error;
        return false;
    }
    return true;
}

// The layer line comes first because parseLayer refuses it after an input. Pen positions are
// rounded to two decimals and pressure to four, so a pen input can change slightly when written
// and read again.
std::string formatGesture(const Gesture& gesture) {
    std::string out;
    char line[160];
    if (gesture.layerWidth > 0) {
        std::snprintf(line, sizeof line, "layer %d %d\n", gesture.layerWidth, gesture.layerHeight);
        out += line;
    }
    for (const GestureInput& g : gesture.inputs) {
        const long long t = static_cast<long long>(g.timeUs);
        switch (g.kind) {
            case GestureInput::Kind::Pen:
                std::snprintf(line, sizeof line, "%lld pen %.2f %.2f %.4f %u %s cursor %u\n", t,
                              g.x, g.y, static_cast<double>(g.pressure), g.serial,
                              g.pen == GestureInput::PenState::Tip     ? "tip"
                              : g.pen == GestureInput::PenState::Hover ? "hover"
                                                                       : "away",
                              g.cursor);
                break;
            case GestureInput::Kind::Key:
                std::snprintf(line, sizeof line, "%lld key %ld %s\n", t,
                              static_cast<long>(g.keyCode), modifierWord(g.modifiers).c_str());
                break;
            default:
                std::snprintf(line, sizeof line, "%lld %s %.0f %.0f %s\n", t,
                              g.kind == GestureInput::Kind::Move   ? "move"
                              : g.kind == GestureInput::Kind::Down ? "down"
                                                                   : "up",
                              g.x, g.y, modifierWord(g.modifiers).c_str());
                break;
        }
        out += line;
    }
    return out;
}

}  // namespace brenvallis::simhost
