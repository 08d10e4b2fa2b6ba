#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "sdk/drawbot.h"

namespace brenvallis {

// {cos, sin} of i x 2 pi / N for i = 0 to N - 1, as floats: the corners of
// the polygons that draw circles and ellipses. Made once for each N.
template <std::size_t N>
const std::array<DRAWBOT_PointF32, N>& unitCircle() {
    static const std::array<DRAWBOT_PointF32, N> circle = [] {
        std::array<DRAWBOT_PointF32, N> points{};
        for (std::size_t i = 0; i < N; ++i) {
            const double angle =
                static_cast<double>(i) * 2.0 * std::numbers::pi / static_cast<double>(N);
            points[i] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
        }
        return points;
    }();
    return circle;
}

// The circle of `radius` around (cx, cy) as the N corners of unitCircle<N>().
template <std::size_t N>
std::array<DRAWBOT_PointF32, N> circlePolygon(float cx, float cy, float radius) {
    const auto& unit = unitCircle<N>();
    std::array<DRAWBOT_PointF32, N> points{};
    for (std::size_t i = 0; i < N; ++i) {
        points[i] = {cx + radius * unit[i].x, cy + radius * unit[i].y};
    }
    return points;
}

}  // namespace brenvallis
