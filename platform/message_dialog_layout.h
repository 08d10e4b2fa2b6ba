// The message dialog's rules that need no window: its in-memory template,
// the layout of the message and buttons at a DPI, the placement on the
// owner within the monitor's work area, and which button a command chooses.
// The Win32 glue (message_dialog_win32.cpp) only carries them out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/message_dialog.h"

namespace brenvallis::platform {

// DLGTEMPLATE: popup, clip children, caption, system menu, modal frame;
// control parent; no controls; 180 x 80 dialog units at 0, 0.
inline constexpr std::uint32_t kMessageDialogStyle = 0x82C80080u;
inline constexpr std::uint32_t kMessageDialogExStyle = 0x00010000u;
// The 24 bytes of the template: the DLGTEMPLATE, then zero menu, class and
// title words. Little-endian, as Windows reads it.
std::array<std::uint8_t, 24> messageDialogTemplate();

// Colours as Win32 COLORREF values (0x00BBGGRR).
inline constexpr std::uint32_t dialogRgb(int r, int g, int b) {
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
           (static_cast<std::uint32_t>(b) << 16);
}
inline constexpr std::uint32_t kDialogBackground = dialogRgb(34, 36, 40);
inline constexpr std::uint32_t kDialogButtonFace = dialogRgb(48, 51, 57);
inline constexpr std::uint32_t kDialogButtonPressed = dialogRgb(64, 70, 80);
inline constexpr std::uint32_t kDialogButtonBorder = dialogRgb(80, 84, 92);
inline constexpr std::uint32_t kDialogButtonFocusBorder = dialogRgb(80, 154, 220);
inline constexpr std::uint32_t kDialogText = dialogRgb(228, 230, 234);

inline constexpr int kMessageControlId = 102;
inline constexpr int kButtonControlBase = 1000;

// n x numerator / denominator rounded half away from zero, as Win32's
// MulDiv; -1 for a denominator of 0 or a result outside 32 bits.
std::int32_t mulDiv(std::int32_t n, std::int32_t numerator, std::int32_t denominator);
inline std::int32_t scaledForDpi(std::int32_t n, std::int32_t dpi) {
    return mulDiv(n, dpi, 96);
}

struct DialogRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct MessageDialogButtonLayout {
    std::int32_t id = 0;
    std::int32_t controlId = 0;  // 1000 + id
    DialogRect rect;
};

struct MessageDialogLayout {
    std::int32_t dpi = 96;
    std::int32_t fontHeight = 0;  // the font's (negative) character height: 10 point
    std::int32_t margin = 0;
    std::int32_t gap = 0;
    std::int32_t contentWidth = 0;
    DialogRect message;
    std::vector<MessageDialogButtonLayout> buttons;
    std::int32_t defaultId = -1;  // the last default button's id
    std::int32_t cancelId = -1;   // the last cancel button's id
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
};

// The width the message is measured in at a DPI (scaled 220).
std::int32_t messageContentWidth(std::int32_t dpi);

// Everything but the message's measured height, which needs the font.
MessageDialogLayout layoutMessageDialog(const MessageDialogRequest& request, std::int32_t dpi,
                                        std::int32_t measuredMessageHeight);

struct ScreenRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The top-left corner of a width x height window centred on `reference`
// and moved inside `workArea` (its left and top edges win when the window
// is larger than the area).
ScreenPoint placeMessageDialog(const ScreenRect& reference, const ScreenRect& workArea,
                               std::int32_t width, std::int32_t height);

// The button a WM_COMMAND chooses: IDOK the default, IDCANCEL the cancel
// button (-1 when there is none), a plain command (notification 0) from a
// button's control its id; empty for anything left to the system.
std::optional<std::int32_t> messageDialogCommand(const MessageDialogLayout& layout,
                                                 std::uint32_t commandId,
                                                 std::uint32_t notification);

// The answer to DM_GETDEFID: the default button's control id in the low
// word, DC_HASDEFID in the high word.
std::uint32_t messageDialogDefIdAnswer(const MessageDialogLayout& layout);

}  // namespace brenvallis::platform
