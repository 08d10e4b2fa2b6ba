/*
 * Checks the arithmetic behind the message dialog without opening a window: the dialog template,
 * rounding, the placing of message and buttons, the dialog's position on screen, and the mapping
 * from commands to button ids. A request and a DPI go through layoutMessageDialog, and the
 * resulting layout is then what messageDialogCommand and messageDialogDefIdAnswer consult.
 * Expected values are literal pixels, so a changed margin, gap or rounding rule shows up here
 * first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/message_dialog_layout.h"

namespace {

using namespace brenvallis::platform;

// The two flags after each label are default and cancel. Cancel carries both, so Enter and Escape
// lead to the same button, and the destructive one has to be chosen explicitly.
MessageDialogRequest clearAllRequest() {
    return MessageDialogRequest{"Clear all strokes?",
                                {{1, "Clear strokes", false, false}, {2, "Cancel", true, true}}};
}

// The fields add up to 4 + 4 + 2 + 4 + 4 = 18 bytes, and three empty 16-bit words make 24.
// Multi-byte values are little-endian, so B4 00 is 180.
TEST(MessageDialogLayoutTest, TemplateIsTheTwentyFourBytesOfAnEmptyDialog) {
    const std::array<std::uint8_t, 24> expected{
        0x80, 0x00, 0xC8, 0x82,              // style
        0x00, 0x00, 0x01, 0x00,              // extended style
        0x00, 0x00,                          // no controls
        0x00, 0x00, 0x00, 0x00,              // at 0, 0
        0xB4, 0x00, 0x50, 0x00,              // 180 x 80 dialog units
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // no menu, class or title
    };
    EXPECT_EQ(messageDialogTemplate(), expected);
}

TEST(MessageDialogLayoutTest, MulDivRoundsHalvesAwayFromZero) {
    struct Case {
        std::int32_t n, num, den, expected;
    };
    // 1 x 144 / 96 is 1.5 and gives 2; -3 / 2 is -1.5 and gives -2. A zero divisor and a quotient
    // beyond 32 bits, as in 0x40000000 x 4, both give -1.
    const Case cases[] = {{10, 96, 72, 13}, {12, 144, 96, 18},     {5, 120, 96, 6},
                          {1, 144, 96, 2},  {-3, 1, 2, -2},        {3, -1, 2, -2},
                          {7, 1, 0, -1},    {0x40000000, 4, 1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(mulDiv(c.n, c.num, c.den), c.expected) << c.n << " " << c.num << " " << c.den;
    }
}

TEST(MessageDialogLayoutTest, ClearAllConfirmationAt96And144Dpi) {
    // The last argument is the measured height of the message text, which the caller supplies; the
    // layout itself measures nothing.
    const auto at96 = layoutMessageDialog(clearAllRequest(), 96, 60);
    EXPECT_EQ(at96.fontHeight, -13);
    EXPECT_EQ(at96.contentWidth, 220);
    EXPECT_EQ(at96.margin, 12);
    EXPECT_EQ(at96.message.y, 12);
    EXPECT_EQ(at96.message.height, 60);
    ASSERT_EQ(at96.buttons.size(), 2u);
    // 98 + 8 + 56 = 162 wide, centred under the 220 of the message.
    EXPECT_EQ(at96.buttons[0].rect.x, 41);
    EXPECT_EQ(at96.buttons[0].rect.width, 98);
    EXPECT_EQ(at96.buttons[1].rect.x, 147);
    EXPECT_EQ(at96.buttons[1].rect.width, 56);
    EXPECT_EQ(at96.buttons[1].rect.y, 12 + 60 + 10);
    EXPECT_EQ(at96.buttons[1].rect.height, 26);
    EXPECT_EQ(at96.buttons[0].controlId, 1001);
    EXPECT_EQ(at96.defaultId, 2);
    EXPECT_EQ(at96.cancelId, 2);
    EXPECT_EQ(at96.clientWidth, 244);
    EXPECT_EQ(at96.clientHeight, 82 + 26 + 12);

    // Every length scales by 1.5 here: the margin 12 becomes 18, the content 220 becomes 330 and
    // the gap between buttons 8 becomes 12. The measured text height of 10 is below the minimum
    // and is raised to 30.
    const auto at144 = layoutMessageDialog(clearAllRequest(), 144, 10);
    EXPECT_EQ(at144.fontHeight, -20);
    EXPECT_EQ(at144.message.height, 30);  // at least scaled 20
    EXPECT_EQ(at144.buttons[0].rect.width, 147);
    EXPECT_EQ(at144.buttons[1].rect.width, 84);
    // The row is 147 + 12 + 84 = 243 wide. Half of the remaining 87 truncates to 43, so the first
    // button starts at 61.
    EXPECT_EQ(at144.buttons[0].rect.x, 18 + (330 - 243) / 2);
    EXPECT_EQ(at144.buttons[1].rect.x, at144.buttons[0].rect.x + 147 + 12);
    EXPECT_EQ(at144.buttons[0].rect.y, 18 + 30 + 15);
    EXPECT_EQ(at144.clientWidth, 330 + 36);
    EXPECT_EQ(at144.clientHeight, 63 + 39 + 18);
}

// The widths fit 6 per byte plus 20, with a floor of 56: seven bytes give 62, thirteen give 98,
// and the short and empty labels stay at 56.
TEST(MessageDialogLayoutTest, ButtonWidthsFollowTheLabelsBytes) {
    MessageDialogRequest request;
    for (const char* label : {"Seven77", "OK", "", "\xC3\xA9t\xC3\xA9", "Clear strokes"}) {
        request.buttons.push_back({0, label, false, false});
    }
    const auto l = layoutMessageDialog(request, 96, 0);
    const std::array<std::int32_t, 5> widths{62, 56, 56, 56, 98};
    for (std::size_t i = 0; i < widths.size(); ++i) {
        EXPECT_EQ(l.buttons[i].rect.width, widths[i]) << i;
    }
    // 328 + 4 x 8 = 360 wide: it starts left of the margin, truncating.
    EXPECT_EQ(l.buttons[0].rect.x, 12 + (220 - 360) / 2);
    // With no button flagged, both ids are -1, which cannot be confused with the id 0 these
    // buttons carry.
    EXPECT_EQ(l.defaultId, -1);
    EXPECT_EQ(l.cancelId, -1);
}

// The dialog is centred on the reference and then pushed back inside the work area. At the right
// edge the centre 1900 less 130 gives 1770, which is cut to 1920 - 260 = 1660. When the dialog is
// wider than the work area the left edge wins, so x is 0 and not -80. With an odd width of 261
// centred on 550, the half truncates to 130 and x is 420.
TEST(MessageDialogLayoutTest, PlacementCentresOnTheOwnerInsideTheWorkArea) {
    struct Case {
        const char* name;
        ScreenRect reference, work;
        std::int32_t w, h;
        ScreenPoint expected;
    };
    const ScreenRect screen{0, 0, 1920, 1040};
    const Case cases[] = {
        {"centred on the owner", {100, 100, 500, 400}, screen, 260, 150, {170, 175}},
        {"owner at the right edge", {1800, 100, 2000, 300}, screen, 260, 150, {1660, 125}},
        {"owner at the bottom edge", {100, 1000, 300, 1100}, screen, 260, 150, {70, 890}},
        {"wider than the work area", {0, 0, 100, 100}, screen, 2000, 150, {0, 0}},
        {"no owner: the work area", screen, screen, 260, 150, {830, 445}},
        {"truncating halves", {500, 0, 600, 100}, screen, 261, 101, {420, 0}},
        {"second monitor", {2000, 100, 2400, 400}, {1920, 0, 3840, 1040}, 260, 150, {2070, 175}},
    };
    for (const Case& c : cases) {
        const ScreenPoint p = placeMessageDialog(c.reference, c.work, c.w, c.h);
        EXPECT_EQ(p.x, c.expected.x) << c.name;
        EXPECT_EQ(p.y, c.expected.y) << c.name;
    }
}

// Control ids are 1000 plus the button id, while commands 1 and 2 stand for Enter and Escape. An
// empty result means the command chooses nothing, which differs from the answer -1.
TEST(MessageDialogLayoutTest, CommandsChooseButtons) {
    const auto l = layoutMessageDialog(clearAllRequest(), 96, 0);
    struct Case {
        const char* name;
        std::uint32_t command, notification;
        std::optional<std::int32_t> chosen;
    };
    const Case cases[] = {
        {"Enter: the default, Cancel", 1, 0, 2},
        {"Escape: the cancel button", 2, 0, 2},
        {"a click on Clear strokes", 1001, 0, 1},
        {"a click on Cancel", 1002, 0, 2},
        {"a notification that is no click", 1001, 5, std::nullopt},
        {"a control that is no button", 102, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageDialogCommand(l, c.command, c.notification), c.chosen) << c.name;
    }
    // The reply to DM_GETDEFID holds the default button's control id in the low word and the
    // DC_HASDEFID mark, 0x534B, in the high word.
    EXPECT_EQ(messageDialogDefIdAnswer(l), 1002u | (0x534Bu << 16));

    MessageDialogRequest plain{"m", {{1, "OK", false, false}}};
    const auto noDefault = layoutMessageDialog(plain, 96, 0);
    // Enter and Escape still produce an answer when no button is flagged, but it is -1 and not the
    // only button's id.
    EXPECT_EQ(messageDialogCommand(noDefault, 1, 0), -1);
    EXPECT_EQ(messageDialogCommand(noDefault, 2, 0), -1);
}

}  // namespace
