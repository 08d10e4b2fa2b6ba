/*
 * Pure arithmetic and table building for a message dialog; nothing here calls Windows. A caller
 * takes the content width for its DPI, measures the message at that width, and hands the height to
 * the layout, which stacks message and button row and records the default and cancel ids. Commands
 * and default-button queries are then answered from that finished layout. Sizes are given at 96
 * DPI and scaled through one rounding division, so measuring and layout agree on the width.
 */
#include "platform/message_dialog_layout.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace brenvallis::platform {

namespace {

// These match IDOK, IDCANCEL and DC_HASDEFID, spelled out so that this code builds without
// windows.h.
constexpr std::uint32_t kIdOk = 1;
constexpr std::uint32_t kIdCancel = 2;
constexpr std::uint32_t kHasDefId = 0x534B;

// 1000 + id, wrapping rather than overflowing for ids near the 32-bit limit.
std::int32_t controlIdOf(std::int32_t id) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(kButtonControlBase) +
                                     static_cast<std::uint32_t>(id));
}

// Writes the low byte first by shifting, so the bytes come out the same whatever the byte order of
// the machine.
void put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* at, std::uint32_t v) {
    put16(at, static_cast<std::uint16_t>(v));
    put16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

// The size written here lasts until WM_INITDIALOG, where the Win32 side resizes the window to fit
// its controls.
std::array<std::uint8_t, 24> messageDialogTemplate() {
    std::array<std::uint8_t, 24> t{};
    put32(&t[0], kMessageDialogStyle);
    put32(&t[4], kMessageDialogExStyle);
    // cdit 0, x 0, y 0 stay zero; then cx and cy; menu, class and title 0.
    put16(&t[14], 180);
    put16(&t[16], 80);
    return t;
}

std::int32_t mulDiv(std::int32_t n, std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) {
        return -1;
    }
    // Two 32-bit factors cannot overflow a 64-bit product.
    const std::int64_t product = static_cast<std::int64_t>(n) * numerator;
    const std::int64_t d = denominator;
    const std::int64_t half = std::llabs(d) / 2;
    const bool negative = (product < 0) != (d < 0);
    // Rounding works on magnitudes and the sign goes back on afterwards, so both signs round
    // alike: 10 x 120 / 72 gives (1200 + 36) / 72 = 17, and -5 x 1 / 2 gives -((5 + 1) / 2) = -3.
    const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(d);
    const std::int64_t result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<std::int32_t>::max() ||
        result < std::numeric_limits<std::int32_t>::min()) {
        return -1;
    }
    return static_cast<std::int32_t>(result);
}

std::int32_t messageContentWidth(std::int32_t dpi) {
    return scaledForDpi(220, dpi);
}

MessageDialogLayout layoutMessageDialog(const MessageDialogRequest& request, std::int32_t dpi,
                                        std::int32_t measuredMessageHeight) {
    MessageDialogLayout l;
    l.dpi = dpi;
    // A negative height asks Windows for character height rather than cell height. At 96 DPI it is
    // -13.
    l.fontHeight = -mulDiv(10, dpi, 72);
    l.margin = scaledForDpi(12, dpi);
    l.gap = scaledForDpi(10, dpi);
    l.contentWidth = messageContentWidth(dpi);
    // The floor keeps a row's height for an empty or very short message.
    const std::int32_t messageHeight = std::max(scaledForDpi(20, dpi), measuredMessageHeight);
    l.message = DialogRect{l.margin, l.margin, l.contentWidth, messageHeight};
    const std::int32_t y = l.margin + messageHeight + l.gap;

    const std::int32_t spacing = scaledForDpi(8, dpi);
    const std::int32_t buttonHeight = scaledForDpi(26, dpi);
    std::vector<std::int32_t> widths;
    std::int64_t rowWidth = 0;
    for (const MessageDialogButton& b : request.buttons) {
        const std::int64_t bytes = static_cast<std::int64_t>(b.label.size());
        // The width is estimated from the label's UTF-8 bytes, so non-ASCII labels get extra room.
        // "OK" gives 32 and is raised to 56; a 10-byte label gives 80. The cap below keeps the
        // cast in 32 bits.
        const std::int64_t units = std::max<std::int64_t>(56, 6 * bytes + 20);
        widths.push_back(
            scaledForDpi(static_cast<std::int32_t>(std::min<std::int64_t>(units, 1'000'000)), dpi));
        rowWidth += widths.back() + (widths.size() > 1 ? spacing : 0);
    }
    // Truncating division: a row wider than the content starts left of it.
    std::int64_t x = l.margin + (l.contentWidth - rowWidth) / 2;
    // Buttons keep the request's order and count; the Win32 code relies on this to pair labels
    // with rectangles by index.
    for (std::size_t i = 0; i < request.buttons.size(); ++i) {
        const MessageDialogButton& b = request.buttons[i];
        l.buttons.push_back(MessageDialogButtonLayout{
            b.id, controlIdOf(b.id),
            DialogRect{static_cast<std::int32_t>(x), y, widths[i], buttonHeight}});
        x += widths[i] + spacing;
        if (b.isDefault) {
            l.defaultId = b.id;
        }
        if (b.isCancel) {
            l.cancelId = b.id;
        }
    }
    l.clientWidth = l.contentWidth + 2 * l.margin;
    l.clientHeight = y + buttonHeight + l.margin;
    return l;
}

ScreenPoint placeMessageDialog(const ScreenRect& reference, const ScreenRect& workArea,
                               std::int32_t width, std::int32_t height) {
    const std::int64_t refWidth = std::int64_t{reference.right} - reference.left;
    const std::int64_t refHeight = std::int64_t{reference.bottom} - reference.top;
    // The right edge is applied before the left, which is why the left wins when both cannot hold.
    // A 400-wide window on a reference from 0 to 1000 wants x = 300; a work area from 0 to 600
    // pulls it back to 200.
    const std::int64_t x = std::max<std::int64_t>(
        workArea.left,
        std::min<std::int64_t>(reference.left + (refWidth - width) / 2, workArea.right - width));
    const std::int64_t y = std::max<std::int64_t>(
        workArea.top,
        std::min<std::int64_t>(reference.top + (refHeight - height) / 2, workArea.bottom - height));
    return ScreenPoint{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

std::optional<std::int32_t> messageDialogCommand(const MessageDialogLayout& layout,
                                                 std::uint32_t commandId,
                                                 std::uint32_t notification) {
    // The two standard ids are tested before the notification code, so they answer whatever that
    // code is. An id of -1 is still a non-empty result, and the caller closes the dialog on it.
    if (commandId == kIdOk) {
        return layout.defaultId;
    }
    if (commandId == kIdCancel) {
        return layout.cancelId;
    }
    if (notification != 0) {
        return std::nullopt;
    }
    for (const MessageDialogButtonLayout& b : layout.buttons) {
        // WM_COMMAND carries the control id in 16 bits.
        if ((static_cast<std::uint32_t>(b.controlId) & 0xFFFFu) == commandId) {
            return b.id;
        }
    }
    return std::nullopt;
}

std::uint32_t messageDialogDefIdAnswer(const MessageDialogLayout& layout) {
    // A default id of 3 gives control 1003, or 0x3EB, and so the answer 0x534B03EB.
    const auto control = static_cast<std::uint32_t>(controlIdOf(layout.defaultId));
    return (control & 0xFFFFu) | (kHasDefId << 16);
}

}  // namespace brenvallis::platform
