// The Win32 system under a real (emulated) Windows: the thread's key state,
// windows and the foreground, the hidden tool window, the system-folder
// library load and the pointer history.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/pointer_state.h"
#include "platform/system.h"
#include "tests/platform/foreground_window.h"

namespace brenvallis::platform {
namespace {

// Sets the calling thread's key state for the test and puts it back.
class HeldKeys {
  public:
    explicit HeldKeys(std::initializer_list<int> keys) {
        GetKeyboardState(saved_);
        BYTE state[256] = {};
        for (int key : keys) {
            state[key] = 0x80;
        }
        SetKeyboardState(state);
    }
    ~HeldKeys() { SetKeyboardState(saved_); }

  private:
    BYTE saved_[256] = {};
};

using testing::ForegroundWindow;

TEST(Win32SystemTest, WithNothingInstalledTheProcessUsesWin32) {
    System& win32 = nativeSystem();
    EXPECT_EQ(&currentSystem(), &win32);
    EXPECT_EQ(win32.currentProcessId(), GetCurrentProcessId());
    EXPECT_LT(GetTickCount() - win32.tickCount(), 1000u);
}

TEST(Win32SystemTest, ButtonTestsReadTheThreadsKeyState) {
    System& win32 = nativeSystem();
    {
        HeldKeys keys{VK_LBUTTON};
        EXPECT_TRUE(isLeftButtonOnlyDown(win32));
        EXPECT_FALSE(isMiddleOrRightButtonDown(win32));
    }
    {
        HeldKeys keys{VK_LBUTTON, VK_RBUTTON};
        EXPECT_FALSE(isLeftButtonOnlyDown(win32));
        EXPECT_TRUE(isMiddleOrRightButtonDown(win32));
    }
    {
        HeldKeys keys{VK_MBUTTON};
        EXPECT_TRUE(isMiddleOrRightButtonDown(win32));
    }
    HeldKeys none{};
    EXPECT_FALSE(isLeftButtonOnlyDown(win32));
    EXPECT_FALSE(isMiddleOrRightButtonDown(win32));
}

TEST(Win32SystemTest, ForegroundWindowBelongsToThisProcess) {
    ForegroundWindow host;
    ASSERT_NE(host.get(), nullptr);
    System& win32 = nativeSystem();
    EXPECT_EQ(win32.foregroundWindow(), host.get());
    std::uint32_t process = 0;
    ASSERT_TRUE(win32.windowProcessId(host.get(), process));
    EXPECT_EQ(process, win32.currentProcessId());
    EXPECT_FALSE(win32.windowProcessId(nullptr, process));
}

TEST(Win32SystemTest, HiddenToolWindowIsOwnedNeverShownAndGoesAway) {
    ForegroundWindow host;
    System& win32 = nativeSystem();
    WindowHandle hidden = win32.createHiddenToolWindow(host.get(), "Brenvallis pressure");
    ASSERT_NE(hidden, nullptr);
    HWND h = static_cast<HWND>(hidden);
    EXPECT_TRUE(win32.windowExists(hidden));
    wchar_t text[64] = {};
    GetWindowTextW(h, text, 64);
    EXPECT_STREQ(text, L"Brenvallis pressure");
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    EXPECT_EQ(lstrcmpiW(cls, L"STATIC"), 0);
    EXPECT_EQ(GetWindow(h, GW_OWNER), host.get());
    const LONG_PTR ex = GetWindowLongPtrW(h, GWL_EXSTYLE);
    EXPECT_EQ(ex & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW), WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
    const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    EXPECT_NE(style & WS_POPUP, 0);
    EXPECT_EQ(style & WS_VISIBLE, 0);
    EXPECT_EQ(win32.foregroundWindow(), host.get());
    win32.destroyWindow(hidden);
    EXPECT_FALSE(win32.windowExists(hidden));
}

TEST(Win32SystemTest, LibrariesComeFromTheSystemFolder) {
    System& win32 = nativeSystem();
    LibraryHandle user32 = win32.loadSystemLibrary("user32.dll");
    ASSERT_NE(user32, nullptr);
    EXPECT_NE(win32.libraryFunction(user32, "GetKeyState"), nullptr);
    EXPECT_EQ(win32.libraryFunction(user32, "NoSuchFunction"), nullptr);
    win32.freeLibrary(user32);
    EXPECT_EQ(win32.loadSystemLibrary("no-such-library.dll"), nullptr);
}

TEST(Win32SystemTest, PointerHistoryEndsAtTheCursor) {
    System& win32 = nativeSystem();
    SetCursorPos(120, 60);
    SetCursorPos(130, 64);
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(win32.cursorPosition(x, y));
    EXPECT_EQ(x, 130);
    EXPECT_EQ(y, 64);
    // The newest point the system recorded there, and its time.
    MOUSEMOVEPOINT q{};
    q.x = x;
    q.y = y;
    MOUSEMOVEPOINT newest[64] = {};
    const int n = GetMouseMovePointsEx(sizeof q, &q, newest, 64, GMMP_USE_DISPLAY_POINTS);
    ASSERT_GE(n, 1);
    const MouseHistory h = collectMouseHistory(x, y, newest[0].time, win32);
    ASSERT_EQ(h.count, static_cast<std::uint64_t>(n));
    EXPECT_EQ(h.points[n - 1].x, 130);
    EXPECT_EQ(h.points[n - 1].y, 64);
    EXPECT_EQ(h.points[n - 1].time, newest[0].time);
    EXPECT_EQ(collectMouseHistory(x + 1, y, newest[0].time, win32).count, 0u);
}

}  // namespace
}  // namespace brenvallis::platform
