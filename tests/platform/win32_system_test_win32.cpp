// The Win32 system under a real (emulated) Windows: the thread's key state,
// windows and the foreground, the hidden tool window, the system-folder
// library load and the pointer history.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/pointer_state.h"
#include "platform/system.h"
#include "tests/platform/foreground_window.h"

namespace brenvallis::platform {
namespace {

// Sets the calling thread's key state for the test and puts it back.
class HeldKeys {
  public:
    // Replaces the whole 256-entry table, so keys not listed read as up whatever was held before.
    // Each key is used directly as an index and must be a virtual-key code from 0 to 255.
    explicit HeldKeys(std::initializer_list<int> keys) {
        // The old table has to be read before SetKeyboardState overwrites it, or the destructor
        // would have nothing to put back.
        GetKeyboardState(saved_);
        BYTE state[256] = {};
        for (int key : keys) {
            // The high bit of an entry marks the key as down; the low bit, left clear here, is the
            // toggle state.
            state[key] = 0x80;
        }
        SetKeyboardState(state);
    }
    // Runs at the end of the scope, also when a failed ASSERT returns early, so one test's keys do
    // not leak into the next. Objects on the same thread must be destroyed in reverse order of
    // creation for the first table to come back.
    ~HeldKeys() { SetKeyboardState(saved_); }

  private:
    // The thread's table as it was before construction, one byte for each virtual-key code.
    BYTE saved_[256] = {};
};

using testing::ForegroundWindow;

TEST(Win32SystemTest, WithNothingInstalledTheProcessUsesWin32) {
    System& win32 = nativeSystem();
    // Compares addresses: the current system must be the very same object as the native one, not
    // just one that behaves alike.
    EXPECT_EQ(&currentSystem(), &win32);
    EXPECT_EQ(win32.currentProcessId(), GetCurrentProcessId());
    EXPECT_LT(GetTickCount() - win32.tickCount(), 1000u);
}

// Each key combination sits in its own block so that its HeldKeys restores the table before the
// next one saves it.
TEST(Win32SystemTest, ButtonTestsReadTheThreadsKeyState) {
    System& win32 = nativeSystem();
    {
        HeldKeys keys{VK_LBUTTON};
        EXPECT_TRUE(isLeftButtonOnlyDown(win32));
        EXPECT_FALSE(isMiddleOrRightButtonDown(win32));
    }
    {
        // With left and right both down, the "only" test must turn false although the left button
        // is held.
        HeldKeys keys{VK_LBUTTON, VK_RBUTTON};
        EXPECT_FALSE(isLeftButtonOnlyDown(win32));
        EXPECT_TRUE(isMiddleOrRightButtonDown(win32));
    }
    {
        HeldKeys keys{VK_MBUTTON};
        EXPECT_TRUE(isMiddleOrRightButtonDown(win32));
    }
    // Empty braces reach the initializer_list constructor with no keys, because the class has no
    // default constructor. The table is then all zero, so a button really held during the run
    // cannot affect the two checks below.
    HeldKeys none{};
    EXPECT_FALSE(isLeftButtonOnlyDown(win32));
    EXPECT_FALSE(isMiddleOrRightButtonDown(win32));
}

TEST(Win32SystemTest, ForegroundWindowBelongsToThisProcess) {
    ForegroundWindow host;
    // The checks below compare against this handle, and a null one could match a null foreground
    // window, so the test stops here.
    ASSERT_NE(host.get(), nullptr);
    System& win32 = nativeSystem();
    EXPECT_EQ(win32.foregroundWindow(), host.get());
    // Starts at a value that differs from this process's id, so the comparison below passes only
    // if the call wrote the output.
    std::uint32_t process = 0;
    ASSERT_TRUE(win32.windowProcessId(host.get(), process));
    EXPECT_EQ(process, win32.currentProcessId());
    // A null handle names no window, and the call must report that by returning false.
    EXPECT_FALSE(win32.windowProcessId(nullptr, process));
}

// Creates the window through the system interface, then inspects it with direct Win32 calls, so
// that the interface is not checked only against itself. The host window serves both as owner and
// as the foreground window that must keep its place.
TEST(Win32SystemTest, HiddenToolWindowIsOwnedNeverShownAndGoesAway) {
    ForegroundWindow host;
    System& win32 = nativeSystem();
    WindowHandle hidden = win32.createHiddenToolWindow(host.get(), "Brenvallis pressure");
    // Everything after this queries the window, so a failed creation ends the test.
    ASSERT_NE(hidden, nullptr);
    HWND h = static_cast<HWND>(hidden);
    EXPECT_TRUE(win32.windowExists(hidden));
    wchar_t text[64] = {};
    GetWindowTextW(h, text, 64);
    EXPECT_STREQ(text, L"Brenvallis pressure");
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    // Window class names are case-insensitive and Windows may report this one as "Static", hence
    // the comparison that ignores case.
    EXPECT_EQ(lstrcmpiW(cls, L"STATIC"), 0);
    // GW_OWNER asks for the owner, which is a different relation from the parent of a child
    // window. An owned window is destroyed along with its owner.
    EXPECT_EQ(GetWindow(h, GW_OWNER), host.get());
    const LONG_PTR ex = GetWindowLongPtrW(h, GWL_EXSTYLE);
    // Masking first means both bits must be set while other extended style bits may take any
    // value. WS_EX_NOACTIVATE keeps a click from activating the window, and WS_EX_TOOLWINDOW keeps
    // it off the taskbar.
    EXPECT_EQ(ex & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW), WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
    const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    EXPECT_NE(style & WS_POPUP, 0);
    // WS_VISIBLE must be clear: the window exists but was not shown.
    EXPECT_EQ(style & WS_VISIBLE, 0);
    // Creating the hidden window must not have taken the foreground from the host.
    EXPECT_EQ(win32.foregroundWindow(), host.get());
    win32.destroyWindow(hidden);
    // The handle value is kept after destruction only to ask whether it still names a window.
    EXPECT_FALSE(win32.windowExists(hidden));
}

TEST(Win32SystemTest, LibrariesComeFromTheSystemFolder) {
    System& win32 = nativeSystem();
    LibraryHandle user32 = win32.loadSystemLibrary("user32.dll");
    // The function lookups below need a loaded module, so a null handle ends the test.
    ASSERT_NE(user32, nullptr);
    EXPECT_NE(win32.libraryFunction(user32, "GetKeyState"), nullptr);
    // A missing export gives null, while the lookup just above shows that the same module handle
    // does find a real one.
    EXPECT_EQ(win32.libraryFunction(user32, "NoSuchFunction"), nullptr);
    win32.freeLibrary(user32);
    // A library that cannot be found is reported as a null handle.
    EXPECT_EQ(win32.loadSystemLibrary("no-such-library.dll"), nullptr);
}

// A copy of a system library planted in the temporary folder, which is also
// made the current folder while the test runs.
class PlantedLibrary {
  public:
    // The constructor spells the same name again as a wide literal. The two must stay equal, or
    // the test would ask for a file that was not planted and its null results would prove nothing.
    static constexpr char kName[] = "bv-planted-version.dll";
    // Copies the system's version.dll under a name of its own, so that a load which searched the
    // temporary or current folder would find a real, loadable library there.
    PlantedLibrary() {
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        wchar_t temp[MAX_PATH] = {};
        // GetTempPathW returns a path that ends in a backslash, so the file name is appended
        // directly. GetSystemDirectoryW normally returns none, which is why the copy below adds
        // "\\version.dll" with its separator.
        GetTempPathW(MAX_PATH, temp);
        folder_ = temp;
        path_ = folder_ + L"bv-planted-version.dll";
        // The final FALSE allows overwriting, so a file left by an interrupted run does not make
        // the copy fail. The outcome is only stored, because a constructor cannot use ASSERT; the
        // test checks it through copied().
        copied_ =
            CopyFileW((std::wstring(system) + L"\\version.dll").c_str(), path_.c_str(), FALSE) != 0;
        // The current folder belongs to the whole process, so it is saved before the change and
        // given back by the destructor.
        GetCurrentDirectoryW(MAX_PATH, savedFolder_);
        SetCurrentDirectoryW(folder_.c_str());
    }
    // Puts the process's current folder back and removes the copy. Windows refuses to delete a
    // library that is still loaded, so each handle to the planted file must be released before
    // this runs.
    ~PlantedLibrary() {
        SetCurrentDirectoryW(savedFolder_);
        DeleteFileW(path_.c_str());
    }
    // Must be checked before relying on a failed load: without the file in place, a null handle
    // says nothing about where the loader looked.
    bool copied() const { return copied_; }
    // The planted file's full path, UTF-8.
    std::string fullPath() const {
        // One UTF-16 unit becomes at most three UTF-8 bytes, and a surrogate pair takes four bytes
        // for two units, so three bytes per unit is enough: 260 units need at most 780 bytes.
        char out[MAX_PATH * 3] = {};
        // The length -1 means the source is null-terminated and makes the call write the
        // terminator too, which the conversion to std::string on return depends on.
        WideCharToMultiByte(CP_UTF8, 0, path_.c_str(), -1, out, sizeof out, nullptr, nullptr);
        return out;
    }

  private:
    // The temporary folder, with its trailing backslash.
    std::wstring folder_;
    std::wstring path_;
    // The process's current folder from before construction, restored by the destructor.
    wchar_t savedFolder_[MAX_PATH] = {};
    bool copied_ = false;
};

// Tries to reach the planted file by six spellings of its name, each of which would work for an
// ordinary path lookup from the temporary folder. All must fail, and a library that really is in
// the system folder must then load.
TEST(Win32SystemTest, ANameWithAPathNeverLeavesTheSystemFolder) {
    PlantedLibrary planted;
    // Without the planted file each load below would fail for the wrong reason, so the test stops
    // here.
    ASSERT_TRUE(planted.copied());
    const std::string full = planted.fullPath();
    // The same full path with forward slashes, which Windows file calls also accept as separators.
    // A check that looks only for backslashes would miss it.
    std::string forward = full;
    for (char& c : forward) {
        if (c == '\\') {
            c = '/';
        }
    }
    const std::string bare = PlantedLibrary::kName;
    System& win32 = nativeSystem();
    // The names are the bare file name, the full path with either slash, the name relative to the
    // current folder with either slash, and the full path without its first two characters. That
    // last one turns a path such as C:\Temp\x.dll into \Temp\x.dll, which is resolved against the
    // current drive.
    for (const std::string& name :
         {bare, full, forward, ".\\" + bare, "./" + bare, full.substr(2)}) {
        LibraryHandle library = win32.loadSystemLibrary(name.c_str());
        // EXPECT rather than ASSERT, so one accepted spelling does not hide the others and the
        // handle is still released on the next line.
        EXPECT_EQ(library, nullptr) << name;
        // If a load did succeed, this gives the handle back so that the planted file can be
        // deleted afterwards.
        win32.freeLibrary(library);
    }
    // The library of that name in the system folder still loads by its name.
    LibraryHandle version = win32.loadSystemLibrary("version.dll");
    // Shows that the null results above come from the names asked for and not from a loader that
    // refuses everything.
    EXPECT_NE(version, nullptr);
    win32.freeLibrary(version);
}

// Moves the real cursor, reads the system's own record of pointer points, and checks that
// collectMouseHistory returns as many points, ending with the newest.
TEST(Win32SystemTest, PointerHistoryEndsAtTheCursor) {
    System& win32 = nativeSystem();
    SetCursorPos(120, 60);
    // The second move sets the position the history must end at; the first gives the pointer a
    // different place to come from.
    SetCursorPos(130, 64);
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(win32.cursorPosition(x, y));
    // Confirms that the cursor really is where it was put, since x and y are used below to look up
    // the history.
    EXPECT_EQ(x, 130);
    EXPECT_EQ(y, 64);
    // The newest point the system recorded there, and its time.
    MOUSEMOVEPOINT q{};
    // The lookup starts from a point given by its screen coordinates. The time field stays zero
    // because the time stamp is what this call is meant to find out.
    q.x = x;
    q.y = y;
    MOUSEMOVEPOINT newest[64] = {};
    // Windows returns the points newest first, so newest[0] is the latest one at the cursor. The
    // array holds 64 points, the most this call can return.
    const int n = GetMouseMovePointsEx(sizeof q, &q, newest, 64, GMMP_USE_DISPLAY_POINTS);
    // The call returns -1 on failure. At least one point is needed before newest[0] is read and
    // before n is converted to an unsigned count.
    ASSERT_GE(n, 1);
    const MouseHistory h = collectMouseHistory(x, y, newest[0].time, win32);
    // ASSERT, because the lines below index with n - 1 and that entry is filled only if the counts
    // agree.
    ASSERT_EQ(h.count, static_cast<std::uint64_t>(n));
    // The collected history runs oldest first, the reverse of the Windows order, so its last entry
    // must match newest[0].
    EXPECT_EQ(h.points[n - 1].x, 130);
    EXPECT_EQ(h.points[n - 1].y, 64);
    EXPECT_EQ(h.points[n - 1].time, newest[0].time);
    // One pixel to the right, at 131, the point does not match the one recorded for that time, and
    // the result must be an empty history rather than a nearby one.
    EXPECT_EQ(collectMouseHistory(x + 1, y, newest[0].time, win32).count, 0u);
}

}  // namespace
}  // namespace brenvallis::platform
