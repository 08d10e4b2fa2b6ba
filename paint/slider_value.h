// Brush and overlay slider values as painting uses them. An expression can
// give a slider a value that is not a number; it then counts as the
// slider's lowest, as the toolbar shows it (std::clamp would pass it on).
#pragma once

#include <algorithm>
#include <cmath>

namespace brenvallis {

// The value, or `lowest` when it is not a number.
inline double sliderNumber(double value, double lowest) {
    return std::isnan(value) ? lowest : value;
}

// The value within [lo, hi]; one that is not a number is lo.
inline float sliderWithin(double value, float lo, float hi) {
    return static_cast<float>(std::clamp(sliderNumber(value, lo), double{lo}, double{hi}));
}

}  // namespace brenvallis
