/*
 * Implements the System interface with user32 and kernel32 calls, through one static object that
 * nativeSystem hands out. The object has no fields: all state lives in Windows, and the key and
 * message queries answer for the calling thread's own message queue, so they mean little on
 * another thread. UTF-8 text is widened into fixed stack buffers before a wide call, and text that
 * fails to convert makes the method return null. Handles travel as untyped pointers and are cast
 * back to HWND or HMODULE here.
 */
#include <windows.h>

#include <cstddef>

#include "platform/system.h"

namespace brenvallis::platform {

namespace {

// mouseMovePoints lets Windows write straight into the caller's MouseMovePoint array through a
// cast, so size and field offsets must match exactly. The 24 bytes are three 4-byte fields, 4
// bytes of padding and an 8-byte extraInfo.
static_assert(sizeof(MOUSEMOVEPOINT) == 24 && sizeof(MouseMovePoint) == 24);
static_assert(offsetof(MOUSEMOVEPOINT, x) == offsetof(MouseMovePoint, x));
static_assert(offsetof(MOUSEMOVEPOINT, y) == offsetof(MouseMovePoint, y));
static_assert(offsetof(MOUSEMOVEPOINT, time) == offsetof(MouseMovePoint, time));
static_assert(offsetof(MOUSEMOVEPOINT, dwExtraInfo) == offsetof(MouseMovePoint, extraInfo));

// UTF-8 to a zero-terminated UTF-16 string in a fixed buffer; false when it
// does not convert or does not fit.
template <int N>
bool widen(const char* text, wchar_t (&out)[N]) {
    if (text == nullptr) {
        return false;
    }
    // Length -1 makes the call convert the terminator as well, so a success is always
    // zero-terminated and an empty string still returns 1. A buffer of 128 therefore holds at most
    // 127 units of text.
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, N) > 0;
}

// A drive, a root or a folder in a file name.
bool hasFolderPart(const wchar_t* name) {
    for (; *name != L'\0'; ++name) {
        // The colon is tested as well because a drive-relative name such as "C:x.dll" has no slash
        // in it.
        if (*name == L'\\' || *name == L'/' || *name == L':') {
            return true;
        }
    }
    return false;
}

class Win32System final : public System {
  public:
    std::int16_t keyState(int virtualKey) noexcept override { return GetKeyState(virtualKey); }
    std::uint32_t messageTime() noexcept override {
        return static_cast<std::uint32_t>(GetMessageTime());
    }
    std::uint64_t messageExtraInfo() noexcept override {
        return static_cast<std::uint64_t>(GetMessageExtraInfo());
    }
    int mouseMovePoints(const MouseMovePoint& query, MouseMovePoint* points,
                        int capacity) noexcept override {
        // The query is copied because the Windows call takes a pointer to non-const; the output
        // array needs no copy.
        MOUSEMOVEPOINT q{};
        q.x = query.x;
        q.y = query.y;
        q.time = query.time;
        q.dwExtraInfo = query.extraInfo;
        return GetMouseMovePointsEx(sizeof(MOUSEMOVEPOINT), &q,
                                    reinterpret_cast<MOUSEMOVEPOINT*>(points), capacity,
                                    GMMP_USE_DISPLAY_POINTS);
    }
    bool cursorPosition(std::int32_t& x, std::int32_t& y) noexcept override {
        POINT p{};
        if (!GetCursorPos(&p)) {
            return false;
        }
        x = p.x;
        y = p.y;
        return true;
    }
    std::uint32_t tickCount() noexcept override { return GetTickCount(); }

    WindowHandle foregroundWindow() noexcept override { return GetForegroundWindow(); }
    bool windowProcessId(WindowHandle window, std::uint32_t& processId) noexcept override {
        DWORD process = 0;
        // The call returns the thread id, which is zero for an invalid window; the caller's
        // processId is then left untouched.
        if (GetWindowThreadProcessId(static_cast<HWND>(window), &process) == 0) {
            return false;
        }
        processId = process;
        return true;
    }
    std::uint32_t currentProcessId() noexcept override { return GetCurrentProcessId(); }
    bool windowExists(WindowHandle window) noexcept override {
        return window != nullptr && IsWindow(static_cast<HWND>(window));
    }
    WindowHandle createHiddenToolWindow(WindowHandle owner, const char* title) noexcept override {
        wchar_t wide[128];
        if (!widen(title, wide)) {
            return nullptr;
        }
        // Without WS_VISIBLE the window stays hidden, and the tool-window style keeps it off the
        // taskbar. For a WS_POPUP window the parent argument names the owner, and Windows destroys
        // an owned window together with its owner, so the returned handle can go dead before
        // destroyWindow is called.
        return CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", wide, WS_POPUP, 0, 0,
                               0, 0, static_cast<HWND>(owner), nullptr, GetModuleHandleW(nullptr),
                               nullptr);
    }
    void destroyWindow(WindowHandle window) noexcept override {
        if (window != nullptr) {
            DestroyWindow(static_cast<HWND>(window));
        }
    }

    LibraryHandle loadSystemLibrary(const char* fileName) noexcept override {
        wchar_t wide[MAX_PATH];
        if (!widen(fileName, wide) || hasFolderPart(wide)) {
            return nullptr;
        }
        // The system folder only: a library of that name planted beside the
        // host or on the search path is never loaded. The search flag only
        // governs bare names (a full or rooted path loads that very file), so
        // anything with a folder in it was refused above.
        return LoadLibraryExW(wide, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    LibraryFunction libraryFunction(LibraryHandle library, const char* name) noexcept override {
        if (library == nullptr) {
            return nullptr;
        }
        return reinterpret_cast<LibraryFunction>(
            GetProcAddress(static_cast<HMODULE>(library), name));
    }
    void freeLibrary(LibraryHandle library) noexcept override {
        if (library != nullptr) {
            FreeLibrary(static_cast<HMODULE>(library));
        }
    }
};

}  // namespace

System& nativeSystem() noexcept {
    static Win32System win32;
    return win32;
}

}  // namespace brenvallis::platform
