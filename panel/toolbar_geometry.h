// Where the brush toolbar's controls lie, in toolbar coordinates (area x,
// area y + 12): the boxes the hit test asks and the drawing frames, from
// one table. Boxes are half-open; a disc holds the points within its radius.
#pragma once

#include <array>
#include <cstdint>

#include "panel/brush_toolbar_model.h"

namespace brenvallis {

struct ToolbarBox {
    float left, top, width, height;

    constexpr float right() const { return left + width; }
    constexpr float bottom() const { return top + height; }
    constexpr bool contains(float x, float y) const {
        return x >= left && x < right() && y >= top && y < bottom();
    }
    // The box d pixels in from every edge: a frame's well.
    constexpr ToolbarBox inset(float d) const {
        return {left + d, top + d, width - 2.0f * d, height - 2.0f * d};
    }
};

struct ToolbarDisc {
    float cx, cy, radius;

    constexpr bool contains(float x, float y) const {
        const float dx = x - cx;
        const float dy = y - cy;
        return dx * dx + dy * dy <= radius * radius;
    }
};

// A round button: the box it is hit in (for Erase and Restore the disc and
// the label; for Single and Constant the label band, the disc hitting as
// well) and the disc drawn as its frame.
struct ToolbarRoundButton {
    ToolbarControlId id;
    ToolbarBox box;
    ToolbarDisc disc;
};

// The Editing/Playback button.
inline constexpr ToolbarBox kModeButtonBox{8, 20, 44, 44};

inline constexpr std::array<ToolbarRoundButton, 2> kEraseRestoreButtons{{
    {ToolbarControlId::Erase, {60, 20, 44, 52}, {82, 42, 12}},
    {ToolbarControlId::Restore, {106, 20, 44, 52}, {128, 42, 12}},
}};

// A slider's column: its spec's x, 64 wide, from toolbar y 20 to 112.
inline constexpr float kToolbarSliderTop = 20.0f;
inline constexpr float kToolbarSliderHeight = 92.0f;
constexpr ToolbarBox toolbarSliderBox(const ToolbarSliderSpec& slider) {
    return {slider.x, kToolbarSliderTop, kToolbarSliderWidth, kToolbarSliderHeight};
}

// The pressure toggle's box is 57.6 wide from 419.2; its right edge is the
// single-precision sum, 476.80002.
inline constexpr ToolbarBox kPressureToggleBox{419.2f, 23.2f, 57.6f, 57.6f};

// The "Pressure Target" box, and the list that opens under it: four rows,
// 22 pixels apart, each a 20-pixel well inside the list's frame.
inline constexpr ToolbarBox kPressureTargetBox{416, 92, 64, 22};
inline constexpr ToolbarBox kPressureTargetList{416, 116, 64, 88};
inline constexpr std::int32_t kPressureTargetRows = 4;
inline constexpr float kPressureTargetRowPitch = 22.0f;
static_assert(kPressureTargetRowPitch * kPressureTargetRows == kPressureTargetList.height);

constexpr ToolbarBox pressureTargetRowBox(std::int32_t row) {
    return {kPressureTargetList.left + 1.0f,
            kPressureTargetList.top + 1.0f + kPressureTargetRowPitch * static_cast<float>(row),
            kPressureTargetList.width - 2.0f, kPressureTargetRowPitch - 2.0f};
}

inline constexpr std::array<ToolbarRoundButton, 2> kDurationButtons{{
    {ToolbarControlId::Single, {60, 102, 44, 14}, {82, 86, 14}},
    {ToolbarControlId::Constant, {106, 102, 44, 14}, {128, 86, 14}},
}};

}  // namespace brenvallis
