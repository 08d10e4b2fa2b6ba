#pragma once

#include <type_traits>

namespace brenvallis {

// One stroke sample in layer pixels.
struct Point {
    float x = 0.0f;
    float y = 0.0f;
    float pressure = 1.0f;  // pen pressure 0..1
};
static_assert(sizeof(Point) == 12, "Point is stored and copied as three packed floats");
static_assert(std::is_trivially_copyable_v<Point>, "points move as raw blocks");

}  // namespace brenvallis
