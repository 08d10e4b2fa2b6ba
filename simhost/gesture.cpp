/*
 * Turns a line-based gesture script into a list of GestureInput and back. parseGesture feeds each
 * line that is neither blank nor a # comment to parseLine, which reads the time and kind and
 * leaves the rest of a pen or key line to its own parser. The parsers share one stream per line,
 * so each takes up where the last stopped. They give a bare reason; parseGesture puts the line
 * number before it and readGestureFile the path.
 */
#include "simhost/gesture.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "simhost/file_bytes.h"

namespace brenvallis::simhost {
namespace {

// Splits at plus signs: "ctrl+shift" sets two bits and "-" none. An empty name between two plus
// signs is refused like an unknown one, and on refusal mods keeps the bits set before it.
bool parseModifiers(const std::string& word, PF_Modifiers& mods) {
    mods = PF_Mod_NONE;
    if (word == "-")
        return true;
    std::istringstream parts(word);
    std::string name;
    while (std::getline(parts, name, '+')) {
        if (name == "ctrl")
            mods |= PF_Mod_CMD_CTRL_KEY;
        else if (name == "shift")
            mods |= PF_Mod_SHIFT_KEY;
        else if (name == "alt")
            mods |= PF_Mod_OPT_ALT_KEY;
        else
            return false;
    }
    return true;
}

// The inverse of parseModifiers. The order is fixed, so equal masks give equal words, and bits
// other than these three are dropped. No modifiers give "-", so the field is never blank.
std::string modifierWord(PF_Modifiers mods) {
    std::string w;
    auto add = [&](PF_Modifiers bit, const char* name) {
        if ((mods & bit) != 0)
            w += (w.empty() ? "" : "+") + std::string(name);
    };
    add(PF_Mod_CMD_CTRL_KEY, "ctrl");
    add(PF_Mod_SHIFT_KEY, "shift");
    add(PF_Mod_OPT_ALT_KEY, "alt");
    return w.empty() ? "-" : w;
}

// 3.0 and -7.0 pass; 2.5, NaN and infinity do not. The bound keeps the value within a 32-bit
// integer.
bool wholeNumber(double v) {
    return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9;
}

bool parsePen(std::istringstream& in, GestureInput& g, std::string& why) {
    long long serial = 0;
    // The serial is read wider than its field so that -1 or 4294967296 is refused instead of
    // wrapping; 4294967295 is the largest accepted.
    if (!(in >> g.x >> g.y >> g.pressure >> serial) || serial < 0 || serial > 0xFFFFFFFFll) {
        why = "pen needs X Y PRESSURE SERIAL";
        return false;
    }
    g.serial = static_cast<std::uint32_t>(serial);
    std::string word;
    // These words are optional and come in any order. With none of the three states given, g.pen
    // keeps its default; with several, the last one counts.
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
    // 'a' in quotes becomes 97 with the printable flag. The cast to unsigned char keeps a
    // character above 127 from spreading its sign over the flag bits. A quoted space cannot be
    // written, as the stream splits there. Other codes go to stoll with base 0, so 65 and 0x41
    // mean the same; its exceptions are caught in parseGesture.
    if (code.size() == 3 && code.front() == '\'' && code.back() == '\'')
        g.keyCode =
            static_cast<A_long>(PF_KEYCODE_FLAG_Printable | static_cast<unsigned char>(code[1]));
    else
        g.keyCode = static_cast<A_long>(std::stoll(code, nullptr, 0));
    std::string mods;
    // The modifiers may be left out, and g.modifiers then keeps its default.
    if (in >> mods && !parseModifiers(mods, g.modifiers)) {
        why = "unknown modifiers '" + mods + "'";
        return false;
    }
    return true;
}

bool parseLine(const std::string& line, GestureInput& g, std::string& why) {
    std::istringstream in(line);
    std::string kind;
    if (!(in >> g.timeUs >> kind)) {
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
    if (kind == "move")
        g.kind = GestureInput::Kind::Move;
    else if (kind == "down")
        g.kind = GestureInput::Kind::Down;
    else if (kind == "up")
        g.kind = GestureInput::Kind::Up;
    else {
        why = "unknown kind '" + kind + "'";
        return false;
    }
    // Mouse positions must be whole, and formatGesture relies on that when it prints them without
    // decimals; pen positions may be fractional.
    if (!(in >> g.x >> g.y) || !wholeNumber(g.x) || !wholeNumber(g.y)) {
        why = kind + " needs whole window pixels X Y";
        return false;
    }
    std::string mods, extra;
    if (in >> mods && !parseModifiers(mods, g.modifiers)) {
        why = "unknown modifiers '" + mods + "'";
        return false;
    }
    // A second word after the position is an error, so a mistyped line does not pass with its tail
    // ignored.
    if (in >> extra) {
        why = "unexpected '" + extra + "'";
        return false;
    }
    return true;
}

}  // namespace

// The old inputs go first, even if parsing then fails. After a failure the gesture holds the
// inputs of the lines before the bad one.
bool parseGesture(const std::string& text, Gesture& gesture, std::string& error) {
    gesture.inputs.clear();
    std::istringstream lines(text);
    std::string line;
    // Skipped lines are counted too, so the number in a message matches the text.
    for (int number = 1; std::getline(lines, line); ++number) {
        // The carriage return is in the set so that an empty line with a CRLF ending still counts
        // as blank.
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        // A fresh input for each line, so optional fields left out take their defaults and not the
        // values of the line before.
        GestureInput g;
        std::string why;
        // stoll throws when a key code is no number or is out of range; both end as "bad number".
        try {
            if (!parseLine(line, g, why)) {
                error = "line " + std::to_string(number) + ": " + why;
                return false;
            }
        } catch (const std::exception&) {
            error = "line " + std::to_string(number) + ": bad number";
            return false;
        }
        gesture.inputs.push_back(g);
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
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Writes lines that parseGesture accepts. Pen positions are rounded to two decimals and pressure
// to four, so a pen input read back may differ slightly: 10.126 returns as 10.13. A key code comes
// out as a plain decimal number, flag included, even if it was read in quotes.
std::string formatGesture(const Gesture& gesture) {
    std::string out;
    char line[160];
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
            // Move, down and up share one line shape and differ only in the word.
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
