// Where the Stroke Stack lies in parameter 2's control area and what its
// pixels are: the band from 204 pixels down, the title, header, list rows
// and columns, the button column and the page buttons, all in panel
// coordinates (event coordinates minus the band's top-left corner); and the
// re-addressing of an event to the band.
#pragma once

#include <array>
#include <cstdint>

#include "panel/stroke_stack_panel_state.h"
#include "sdk/ae_events.h"

namespace brenvallis {

inline constexpr std::int32_t kStackBandTop = 204;     // below the toolbar and the strip
inline constexpr std::int32_t kStackBandWidth = 488;   // at most
inline constexpr std::int32_t kStackBandBottom = 544;  // at most, from the area's top

inline constexpr std::int32_t kStackRows = 11;  // rows a page
inline constexpr std::uint64_t kRowsPerPage = 11;
inline constexpr std::int32_t kStackRowHeight = 23;
inline constexpr std::int32_t kStackListLeft = 40;
inline constexpr std::int32_t kStackListRight = 469;  // inclusive
inline constexpr std::int32_t kStackListTop = 59;
inline constexpr std::int32_t kStackListBottom = 311;  // inclusive

// Columns of the list by x, inclusive ranges.
inline constexpr std::int32_t kOnColumnLeft = 40;
inline constexpr std::int32_t kStrokeColumnLeft = 64;
inline constexpr std::int32_t kModeColumnLeft = 106;
inline constexpr std::int32_t kColourColumnLeft = 158;
inline constexpr std::int32_t kOpacityColumnLeft = 213;
inline constexpr std::int32_t kHardnessColumnLeft = 268;
inline constexpr std::int32_t kLifetimeColumnLeft = 322;
inline constexpr std::int32_t kStartColumnLeft = 378;
inline constexpr std::int32_t kEndColumnLeft = 424;

// Texts and toggles other Parts draw and hit-test.
struct StackTextOrigin {
    float x, y, width;
};
inline constexpr StackTextOrigin kStackTitle{40, 22, 380};
inline constexpr StackTextOrigin kStackFooter{120, 332, 350};
inline constexpr std::int32_t kStackHeaderTop = 35;
inline constexpr std::int32_t kStackHeaderBottom = 57;
inline constexpr std::int32_t kStackHeaderLabelY = 51;

struct StackButtonRect {
    StackButtonId id;
    std::int32_t x, y, width, height;
};

// The buttons, in the order they are hit-tested.
inline constexpr std::array<StackButtonRect, 7> kStackButtons{{
    {StackButtonId::Invert, 6, 60, 28, 28},
    {StackButtonId::MoveEarlier, 6, 124, 28, 28},
    {StackButtonId::MoveLater, 6, 160, 28, 28},
    {StackButtonId::Delete, 6, 196, 28, 28},
    {StackButtonId::ClearAll, 6, 276, 28, 28},
    {StackButtonId::PreviousPage, 40, 312, 32, 28},
    {StackButtonId::NextPage, 80, 312, 32, 28},
}};
// The frame filter toggle at the top right, inclusive.
inline constexpr StackButtonRect kFrameFilterToggle{StackButtonId::FrameFilter, 440, 4, 30, 26};

// The band of a control area (the event's current frame); empty (left >=
// right or top >= bottom) when the area is 204 pixels high or less.
PF_Rect stackBandOf(const PF_Rect& area) noexcept;
bool rectIsEmpty(const PF_Rect& r) noexcept;

StackButtonId hitTestStackButton(std::int32_t x, std::int32_t y) noexcept;
ScrubKind scrubKindAtX(std::int32_t x) noexcept;

// The page row under a panel point in the list, or -1 outside it.
std::int32_t stackRowAt(std::int32_t x, std::int32_t y) noexcept;

// While it lives, an event of parameter 2's control area whose point lies in
// the Stroke Stack's band (any draw of it) names parameter 17 and carries the
// band as its current frame; at its end, on every path, the event's
// parameter index, area, current frame, title frame and horizontal offset
// are put back as they were.
class StackAreaRedirect {
  public:
    StackAreaRedirect(PF_EventExtra& event, bool isDraw) noexcept;
    ~StackAreaRedirect();
    StackAreaRedirect(const StackAreaRedirect&) = delete;
    StackAreaRedirect& operator=(const StackAreaRedirect&) = delete;

    bool redirected() const noexcept { return redirected_; }
    // The event now names the Stroke Stack (parameter 17, control area).
    bool isStrokeStackEvent() const noexcept;

  private:
    PF_EventExtra& event_;
    PF_EffectWindowInfo saved_;
    bool redirected_ = false;
};

}  // namespace brenvallis
