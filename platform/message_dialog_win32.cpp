/*
 * Shows a message dialog as a modal Win32 dialog and returns the chosen button's id, or -1 when it
 * could not be set up. The run's state lives on the caller's stack and travels through the init
 * parameter into the window's user data, where the dialog procedure finds it for later messages.
 * WM_INITDIALOG creates the font, brush and controls from the computed layout; after that,
 * commands and painting read that state. A choice ends the modal loop, and the GDI objects are
 * deleted once the dialog is gone.
 */
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "platform/message_dialog.h"
#include "platform/message_dialog_layout.h"
#include "platform/utf8_text.h"

namespace brenvallis::platform {

namespace {

// One run of the dialog, handed to the dialog procedure and kept in the
// dialog's user data.
struct MessageDialogState {
    // Borrowed from the caller of runMessageDialog, which stays blocked for as long as the dialog
    // runs.
    const MessageDialogRequest* request = nullptr;
    // The font and the brush are made in layOut and belong to this state. Controls and paint
    // handlers use them without owning them, so they must outlive the dialog.
    HFONT font = nullptr;
    HBRUSH backgroundBrush = nullptr;
    int dpi = 96;
    int clientWidth = 0;
    int clientHeight = 0;
    int defaultId = -1;
    int cancelId = -1;
    int resultId = -1;
    bool modal = true;
    // Set once every control exists. While it is false, runMessageDialog reports -1 whatever the
    // dialog call returned.
    bool initialised = false;
    MessageDialogLayout layout;
};

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// Functions that older systems lack, looked up by name.
template <class Fn>
Fn user32Function(const char* name) {
    // Takes no reference on user32, so there is nothing to free. A missing function gives null,
    // and callers must have a fallback.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 == nullptr
               ? nullptr
               : reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

HMODULE thisModule() {
    HMODULE module = nullptr;
    // An address inside this code finds the module that contains it, which may be a DLL rather
    // than the program. The reference count is left alone, so the handle needs no release.
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&runMessageDialog)), &module);
    return module;
}

// A modal dialog disables its owner, so only a window of this process may
// be it: the active window, else the foreground window when it is ours.
HWND dialogOwner() {
    // GetActiveWindow reports windows of the calling thread's own message queue, so this one needs
    // no process check, unlike the foreground window below.
    if (HWND active = GetActiveWindow()) {
        return active;
    }
    HWND foreground = GetForegroundWindow();
    DWORD process = 0;
    if (foreground != nullptr && GetWindowThreadProcessId(foreground, &process) != 0 &&
        process == GetCurrentProcessId()) {
        return foreground;
    }
    return nullptr;
}

int windowDpi(HWND dialog) {
    if (auto getDpi = user32Function<GetDpiForWindowFn>("GetDpiForWindow")) {
        if (const UINT dpi = getDpi(dialog); dpi != 0) {
            return static_cast<int>(dpi);
        }
    }
    return 96;
}

bool measureMessage(HWND dialog, const MessageDialogState& s, const std::wstring& message,
                    int width, int& height) {
    HDC dc = GetDC(dialog);
    if (dc == nullptr) {
        return false;
    }
    // The dialog's own font must be selected, or the text would be measured in the DC's default
    // font and wrap at other places.
    HGDIOBJ previous = SelectObject(dc, s.font);
    RECT r{0, 0, width, 0};
    // DT_CALCRECT draws nothing and sets the rectangle's bottom to the wrapped height. Word
    // breaking and the literal ampersand match the static control that later shows the text; a
    // difference would make the measured height wrong.
    DrawTextW(dc, message.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(dialog, dc);
    height = r.bottom - r.top;
    return true;
}

bool makeControl(HWND dialog, const MessageDialogState& s, const wchar_t* cls,
                 const std::wstring& text, DWORD style, int id, const DialogRect& r) {
    HWND control =
        CreateWindowExW(0, cls, text.c_str(), style, r.x, r.y, r.width, r.height, dialog,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), thisModule(), nullptr);
    if (control == nullptr) {
        return false;
    }
    // A new control uses the system font until told otherwise. It does not take over the font, so
    // the state still deletes it.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
    return true;
}

SIZE windowSize(HWND dialog, const MessageDialogState& s) {
    // The rectangle starts as the bare client area at 0, 0 and is grown outwards by the frame and
    // caption. Left and top turn negative, so the size is a difference of edges.
    RECT r{0, 0, s.clientWidth, s.clientHeight};
    const auto style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE));
    // The frame's thickness depends on DPI. The plain function assumes the system DPI and serves
    // where the newer one is absent.
    if (auto adjust = user32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi")) {
        adjust(&r, style, FALSE, exStyle, static_cast<UINT>(s.dpi));
    } else {
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
    }
    return SIZE{r.right - r.left, r.bottom - r.top};
}

ScreenRect toScreenRect(const RECT& r) {
    return ScreenRect{r.left, r.top, r.right, r.bottom};
}

// Centred on the owner, or on the work area without one, and kept inside
// the work area of the nearest monitor.
void placeWindow(HWND dialog, SIZE size) {
    RECT reference{};
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (owner == nullptr || !GetWindowRect(owner, &reference)) {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &reference, 0);
    }
    // Should the monitor lookup fail, the reference rectangle itself acts as the work area.
    RECT work = reference;
    MONITORINFO info{};
    // GetMonitorInfoW rejects a structure whose size field is not set beforehand.
    info.cbSize = sizeof info;
    if (HMONITOR monitor = MonitorFromRect(&reference, MONITOR_DEFAULTTONEAREST);
        monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
        work = info.rcWork;
    }
    const ScreenPoint at =
        placeMessageDialog(toScreenRect(reference), toScreenRect(work), size.cx, size.cy);
    SetWindowPos(dialog, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void useDarkTitleBar(HWND dialog) {
    // Searches the system directory alone. The dark caption is decoration: if the library or
    // function is absent, the dialog goes on with the usual title bar.
    HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dwm == nullptr) {
        return;
    }
    if (auto set = reinterpret_cast<DwmSetWindowAttributeFn>(
            reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")))) {
        const BOOL on = TRUE;
        // 20 is the attribute's number on current systems, 19 on early ones.
        if (FAILED(set(dialog, 20, &on, sizeof on))) {
            set(dialog, 19, &on, sizeof on);
        }
    }
    FreeLibrary(dwm);
}

// The order matters: the DPI decides the font, the font decides the message height, and that
// height decides the layout from which the controls and window size come. A false return makes
// dialogProc end the dialog; whatever was created by then stays in the state for runMessageDialog
// to delete.
bool layOut(HWND dialog, MessageDialogState& s) {
    s.dpi = windowDpi(dialog);
    // The same formula as the layout's fontHeight, computed here because measuring needs the font
    // before a layout exists. At 144 DPI it gives -20.
    s.font = CreateFontW(-mulDiv(10, s.dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
    s.backgroundBrush = CreateSolidBrush(kDialogBackground);
    if (s.font == nullptr || s.backgroundBrush == nullptr) {
        return false;
    }
    const std::wstring message = utf8ToWide(s.request->message);
    int measured = 0;
    if (!measureMessage(dialog, s, message, messageContentWidth(s.dpi), measured)) {
        return false;
    }
    s.layout = layoutMessageDialog(*s.request, s.dpi, measured);
    if (!makeControl(dialog, s, L"STATIC", message, WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX,
                     kMessageControlId, s.layout.message)) {
        return false;
    }
    for (std::size_t i = 0; i < s.layout.buttons.size(); ++i) {
        const MessageDialogButtonLayout& b = s.layout.buttons[i];
        // BS_OWNERDRAW makes Windows send WM_DRAWITEM for each button, which drawButton answers;
        // WS_TABSTOP lets Tab reach it.
        if (!makeControl(dialog, s, L"BUTTON", utf8ToWide(s.request->buttons[i].label),
                         WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, b.controlId, b.rect)) {
            return false;
        }
    }
    s.defaultId = s.layout.defaultId;
    s.cancelId = s.layout.cancelId;
    s.clientWidth = s.layout.clientWidth;
    s.clientHeight = s.layout.clientHeight;
    placeWindow(dialog, windowSize(dialog, s));
    useDarkTitleBar(dialog);
    if (s.defaultId >= 0) {
        SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(kButtonControlBase + s.defaultId), 0);
    }
    s.initialised = true;
    if (s.defaultId >= 0) {
        // Focus can be set only after the controls exist. WM_INITDIALOG then returns FALSE so that
        // Windows does not move it to the first tab stop.
        SetFocus(GetDlgItem(dialog, kButtonControlBase + s.defaultId));
    }
    return true;
}

void choose(HWND dialog, MessageDialogState& s, int id) {
    s.resultId = id;
    if (s.modal) {
        // EndDialog marks the dialog for closing and returns; the modal loop ends after the
        // handler is done, and the id becomes the result of DialogBoxIndirectParamW.
        EndDialog(dialog, id);
    }
}

void drawButton(const MessageDialogState& s, const DRAWITEMSTRUCT& item) {
    // The whole label, however long: the layout sized the button for all of
    // it. Read first, so that a failed allocation leaves no GDI object made
    // or selected.
    const int length = GetWindowTextLengthW(item.hwndItem);
    // One extra character holds the terminator that GetWindowTextW writes; the resize then trims
    // to the count copied. For "OK" the buffer is 3 long and ends at 2.
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(item.hwndItem, text.data(), static_cast<int>(text.size()))));
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    // The rounded shape does not cover the rectangle's corners, so they get the dialog's
    // background first.
    FillRect(dc, &r, s.backgroundBrush);
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    HBRUSH face = CreateSolidBrush(pressed ? kDialogButtonPressed : kDialogButtonFace);
    HPEN pen = CreatePen(PS_SOLID, scaledForDpi(1, s.dpi),
                         focused ? kDialogButtonFocusBorder : kDialogButtonBorder);
    // If a brush or pen could not be made, an empty stock object takes its place, and the label is
    // still drawn without face or border.
    HGDIOBJ oldBrush = SelectObject(dc, face != nullptr ? face : GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, pen != nullptr ? pen : GetStockObject(NULL_PEN));
    const int corner = scaledForDpi(5, s.dpi);
    RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
    SetTextColor(dc, kDialogText);
    // Without this the text would paint its own background box over the button's face.
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, s.font);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // A GDI object must not be deleted while selected into a DC, so the old ones go back before
    // the deletes below. The font is just deselected, as the state owns it.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    if (pen != nullptr) {
        DeleteObject(pen);
    }
    if (face != nullptr) {
        DeleteObject(face);
    }
}

// A message's answer through DWLP_MSGRESULT, as dialog procedures give it.
INT_PTR answer(HWND dialog, LONG_PTR result) {
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR handleMessage(HWND dialog, MessageDialogState& s, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // BeginPaint and EndPaint also mark the area as painted; without them Windows would
            // keep sending WM_PAINT.
            HDC dc = BeginPaint(dialog, &paint);
            RECT client;
            GetClientRect(dialog, &client);
            FillRect(dc, &client, s.backgroundBrush);
            EndPaint(dialog, &paint);
            return TRUE;
        }
        // The colour messages are an exception among dialog messages: the brush is the return
        // value itself, not passed through DWLP_MSGRESULT.
        case WM_CTLCOLORDLG:
            return reinterpret_cast<INT_PTR>(s.backgroundBrush);
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(w);
            SetTextColor(dc, kDialogText);
            // The text background equals the brush colour, so the message shows no box behind its
            // letters.
            SetBkColor(dc, kDialogBackground);
            return reinterpret_cast<INT_PTR>(s.backgroundBrush);
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
            if (item == nullptr || item->CtlType != ODT_BUTTON) {
                return FALSE;
            }
            drawButton(s, *item);
            return TRUE;
        }
        case DM_GETDEFID:
            return answer(dialog, static_cast<LONG_PTR>(messageDialogDefIdAnswer(s.layout)));
        // Claims success but stores nothing, so the default stays the one in the layout. Returning
        // TRUE also keeps the dialog manager's own handling of the message from running.
        case DM_SETDEFID:
            return answer(dialog, 1);
        case WM_COMMAND:
            if (const auto id = messageDialogCommand(s.layout, LOWORD(w), HIWORD(w))) {
                choose(dialog, s, *id);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            // The close button counts as cancel and gives -1 when no button is marked so.
            choose(dialog, s, s.cancelId);
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_INITDIALOG) {
        // Stored before layOut, because creating controls and moving the window send messages back
        // into this procedure, and those need the state.
        SetWindowLongPtrW(dialog, GWLP_USERDATA, l);
        auto* s = reinterpret_cast<MessageDialogState*>(l);
        bool laidOut = false;
        // No exception may pass through the Windows code that calls this procedure, so a failed
        // allocation is treated as a failed layout.
        try {
            laidOut = s != nullptr && layOut(dialog, *s);
        } catch (...) {
            laidOut = false;
        }
        if (!laidOut) {
            if (s != nullptr) {
                s->initialised = false;
            }
            EndDialog(dialog, -1);
        }
        return FALSE;  // the focus is set already
    }
    auto* s = reinterpret_cast<MessageDialogState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    // Messages sent before WM_INITDIALOG arrive while the user data is still null and are left to
    // Windows.
    if (s == nullptr) {
        return FALSE;
    }
    try {
        return handleMessage(dialog, *s, message, w, l);
    } catch (...) {
        return FALSE;
    }
}

}  // namespace

std::wstring utf8ToWide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    // Text that decodeUtf8 does not accept is read in the system's ANSI code page instead, so it
    // still shows something.
    if (auto decoded = decodeUtf8(text)) {
        return std::wstring(decoded->begin(), decoded->end());
    }
    // The first call has no buffer and returns the length needed; the second fills it. As the byte
    // count is passed explicitly, no terminator is counted.
    const int n =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::int32_t runMessageDialog(const MessageDialogRequest& request) {
    MessageDialogState state;
    state.request = &request;
    // DLGTEMPLATE must be DWORD aligned.
    alignas(4) std::array<std::uint8_t, 24> bytes = messageDialogTemplate();
    // Blocks until EndDialog. By the time it returns the window and its controls are destroyed, so
    // the font and brush can be deleted.
    const INT_PTR result =
        DialogBoxIndirectParamW(thisModule(), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()),
                                dialogOwner(), &dialogProc, reinterpret_cast<LPARAM>(&state));
    if (state.font != nullptr) {
        DeleteObject(state.font);
    }
    if (state.backgroundBrush != nullptr) {
        DeleteObject(state.backgroundBrush);
    }
    // A dialog that was never created also yields a number, possibly 0, which could pass for a
    // button id; the flag turns that into -1.
    return state.initialised ? static_cast<std::int32_t>(result) : -1;
}

}  // namespace brenvallis::platform
