// Recorded input for painting: a small text format, one input a line, in
// the order it happened.
//
//   # a comment; blank lines are ignored
//   TIME move X Y [MODS]      the pointer at window point (X, Y)
//   TIME down X Y [MODS]      the left button pressed there
//   TIME up X Y [MODS]        the left button released there
//   TIME pen X Y PRESSURE SERIAL [tip|hover|away] [cursor N]
//                             a pen packet at window point (X, Y), pressure
//                             0..1, with the driver's serial number; the tip
//                             is down (tip, the default), the pen hovers, or
//                             it left the tablet (away)
//   TIME key CODE [MODS]      a key: a character ('[') or a number
//   layer WIDTH HEIGHT        the layer the gesture was recorded over (at
//                             most once, before the first input)
//
// TIME is in microseconds from the gesture's start, 0 to a day
// (86,400,000,000). A recording's clock may step back a little: a time may
// lie up to a second before the latest time above it, never more. Pointer
// coordinates are whole window pixels, pen coordinates may have fractions.
// MODS is "-" or modifier names joined by '+': ctrl, shift, alt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/ae_events.h"

namespace brenvallis::simhost {

struct GestureInput {
    enum class Kind { Move, Down, Up, Pen, Key };
    enum class PenState { Tip, Hover, Away };

    std::int64_t timeUs = 0;
    Kind kind = Kind::Move;
    double x = 0.0, y = 0.0;
    PF_Modifiers modifiers = PF_Mod_NONE;
    float pressure = 1.0f;  // pen packets
    std::uint32_t serial = 0;
    PenState pen = PenState::Tip;
    std::uint32_t cursor = 1;
    A_long keyCode = 0;
};

inline constexpr std::int64_t kGestureMaxTimeUs = 86'400'000'000;
inline constexpr std::int64_t kGestureMaxStepBackUs = 1'000'000;

struct Gesture {
    std::vector<GestureInput> inputs;
    int layerWidth = 0, layerHeight = 0;  // 0: not recorded
};

// Parses the text; false with the line number and the reason in `error`.
bool parseGesture(const std::string& text, Gesture& gesture, std::string& error);
bool readGestureFile(const std::string& path, Gesture& gesture, std::string& error);
std::string formatGesture(const Gesture& gesture);

}  // namespace brenvallis::simhost
