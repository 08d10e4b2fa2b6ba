/*
 * Opens real message dialogs and checks their geometry, focus, answers and drawing.
 * runMessageDialog blocks the test thread, so the answerer's thread finds the dialog, runs an
 * optional probe on it and then posts the answer. Probes only record what they see into locals of
 * the test. Those locals are checked after the answerer's scope closes, because its destructor
 * joins the thread and makes the reads ordered.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "message_dialog_answerer.h"
#include "platform/message_dialog.h"

namespace {

using brenvallis::platform::MessageDialogRequest;
using brenvallis::platform::runMessageDialog;
using brenvallis::platform::utf8ToWide;
using brenvallis::testing::MessageDialogAnswerer;

const MessageDialogRequest kClearAll{
    "Clear all strokes?\n\nEvery stroke and inversion on this layer will be removed. After "
    "Effects Undo can restore them.",
    {{1, "Clear strokes", false, false}, {2, "Cancel", true, true}}};

// What the probe records while the dialog is open; once the dialog is answered its windows are
// gone and can no longer be queried.
struct Seen {
    HWND dialog = nullptr;
    RECT client{};
    RECT clear{};
    RECT cancel{};
    std::wstring clearLabel;
    LRESULT defId = 0;
    HWND focus = nullptr;
    HWND cancelButton = nullptr;
    HWND owner = nullptr;
};

// Gives a control's rectangle in the dialog's client coordinates, the system the layout uses.
// GetWindowRect answers in screen coordinates, and the count of 2 makes MapWindowPoints convert
// both corners of the rectangle.
RECT childRect(HWND dialog, int id) {
    RECT r{};
    HWND child = GetDlgItem(dialog, id);
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The real dialog under Windows: created, laid out, answered by a posted
// command from another thread, and destroyed when it returns.
TEST(MessageDialogWin32Test, AClickOnClearStrokesAnswersOne) {
    Seen seen;
    std::int32_t result = 0;
    {
        MessageDialogAnswerer answer(MessageDialogAnswerer::How::Button, 1, [&](HWND dialog) {
            seen.dialog = dialog;
            GetClientRect(dialog, &seen.client);
            seen.clear = childRect(dialog, 1001);
            seen.cancel = childRect(dialog, 1002);
            wchar_t label[64] = {};
            GetDlgItemTextW(dialog, 1001, label, 64);
            seen.clearLabel = label;
            // SendMessageW waits for the dialog's own thread to reply, so the value is complete
            // before the probe goes on.
            seen.defId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            // Focus belongs to a thread's input state, and GetFocus would answer for the probe's
            // thread, so the dialog's thread is asked by id.
            GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
            seen.focus = info.hwndFocus;
            seen.cancelButton = GetDlgItem(dialog, 1002);
            seen.owner = GetWindow(dialog, GW_OWNER);
        });
        result = runMessageDialog(kClearAll);
        EXPECT_EQ(answer.answered(), 1);
        ASSERT_EQ(answer.messages().size(), 1u);
        EXPECT_EQ(answer.messages()[0].rfind("Clear all strokes?", 0), 0u);
    }
    EXPECT_EQ(result, 1);
    ASSERT_NE(seen.dialog, nullptr);
    // The dialog must be destroyed by the time runMessageDialog returns, not merely hidden.
    EXPECT_FALSE(IsWindow(seen.dialog));
    // Only a window of this process may own it.
    if (seen.owner != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(seen.owner, &process);
        EXPECT_EQ(process, GetCurrentProcessId());
    }
    // At 96 DPI: content 220 between margins of 12; buttons 98 and 56, 8 apart.
    EXPECT_EQ(seen.client.right, 244);
    EXPECT_EQ(seen.clear.left, 41);
    EXPECT_EQ(seen.clear.right - seen.clear.left, 98);
    EXPECT_EQ(seen.cancel.left, 147);
    EXPECT_EQ(seen.cancel.right - seen.cancel.left, 56);
    EXPECT_EQ(seen.clear.bottom - seen.clear.top, 26);
    // The message height depends on the font, so the bottom is checked relative to the button,
    // with the margin of 12 below it.
    EXPECT_EQ(seen.client.bottom, seen.cancel.bottom + 12);
    EXPECT_EQ(seen.clearLabel, L"Clear strokes");
    EXPECT_EQ(seen.defId, static_cast<LRESULT>(MAKELONG(1002, 0x534B)));
    EXPECT_EQ(seen.focus, seen.cancelButton);  // the default button has the focus
}

// Escape and the close box reach the cancel button and Enter the default one; Cancel is both, so
// all three answer 2. Each pass has its own answerer, joined before the next dialog opens.
TEST(MessageDialogWin32Test, EscapeCloseAndEnterAnswerCancel) {
    for (auto how : {MessageDialogAnswerer::How::Escape, MessageDialogAnswerer::How::Close,
                     MessageDialogAnswerer::How::Enter}) {
        MessageDialogAnswerer answer(how);
        EXPECT_EQ(runMessageDialog(kClearAll), 2) << static_cast<int>(how);
    }
}

// The only button has id 0 and is the default but not the cancel button, so Escape must yield -1
// and neither 0 nor the default.
TEST(MessageDialogWin32Test, EscapeWithoutACancelButtonAnswersMinusOne) {
    MessageDialogAnswerer answer(MessageDialogAnswerer::How::Escape);
    EXPECT_EQ(runMessageDialog(MessageDialogRequest{"Saved.", {{0, "OK", true, false}}}), -1);
}

// The first button as the dialog draws it into a wide bitmap with `label`.
std::vector<std::uint32_t> drawnButton(HWND dialog, const std::wstring& label) {
    // At the longest label tested, 200 characters, this leaves 20 pixels for each, so the last one
    // has room to appear.
    constexpr int kWidth = 4000, kHeight = 26;
    SetDlgItemTextW(dialog, 1001, label.c_str());
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    // A negative height makes the bitmap top-down, with the first row first in memory.
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = 1001;
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = GetDlgItem(dialog, 1001);
    item.hDC = dc;
    item.rcItem = RECT{0, 0, kWidth, kHeight};
    // The dialog draws into this memory DC as if Windows had asked for the button. The call is
    // synchronous, so the local item stays valid throughout.
    SendMessageW(dialog, WM_DRAWITEM, 1001, reinterpret_cast<LPARAM>(&item));
    // GDI may batch its drawing; without the flush the pixels could be read before they are
    // written.
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    // The pixels belong to the bitmap and are copied out before it is deleted, which in turn needs
    // it deselected from the DC first.
    std::vector<std::uint32_t> out(pixels, pixels + kWidth * kHeight);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

// If a label were cut before its last character, the pictures ending in i and W would be
// identical. At length 128, for instance, both begin with the same 127 letters.
TEST(MessageDialogWin32Test, ALongButtonLabelIsDrawnWhole) {
    // Labels alike up to their last character, at lengths around and past
    // what a fixed text buffer would hold.
    std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> drawn;
    {
        MessageDialogAnswerer answer(MessageDialogAnswerer::How::Button, 1, [&](HWND dialog) {
            for (std::size_t length : {10u, 127u, 128u, 200u}) {
                const std::wstring common(length - 1, L'a');
                drawn.emplace_back(drawnButton(dialog, common + L"i"),
                                   drawnButton(dialog, common + L"W"));
            }
        });
        EXPECT_EQ(runMessageDialog(kClearAll), 1);
    }
    ASSERT_EQ(drawn.size(), 4u);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_NE(drawn[i].first, drawn[i].second) << "case " << i;
    }
}

// A lone E9 opens a three-byte UTF-8 sequence that never follows, so the text is invalid and the
// fallback applies. Its last character depends on the machine's code page, so only the length and
// the first three are checked.
TEST(MessageDialogWin32Test, Utf8ToWideFallsBackToTheAnsiCodePage) {
    EXPECT_EQ(utf8ToWide(""), L"");
    EXPECT_EQ(utf8ToWide("caf\xC3\xA9"), L"caf\u00E9");
    // Not UTF-8: the ANSI code page decodes it (one character for the byte).
    const std::wstring ansi = utf8ToWide("caf\xE9");
    ASSERT_EQ(ansi.size(), 4u);
    EXPECT_EQ(ansi.substr(0, 3), L"caf");
}

}  // namespace
