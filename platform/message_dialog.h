// A small modal dialog that shows a message and a row of buttons in the
// panel's dark colours and returns the id of the button chosen. It needs no
// resource: the template is built in memory and every control is made at
// run time, sized for the monitor's DPI and drawn by the dialog itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brenvallis::platform {

struct MessageDialogButton {
    std::int32_t id = 0;     // returned when the button is chosen; 0 or more
    std::string label;       // UTF-8
    bool isDefault = false;  // chosen by Enter (IDOK), focused at start
    bool isCancel = false;   // chosen by Escape (IDCANCEL) and the close box
};

struct MessageDialogRequest {
    std::string message;                       // UTF-8; may hold line breaks
    std::vector<MessageDialogButton> buttons;  // left to right
};

// Blocks until the user chooses (the owner window is disabled meanwhile) and
// returns the chosen button's id; -1 when the dialog could not be shown or
// laid out, or when Enter or Escape has no button to choose. The owner is a
// window of this process only: the active window, else the foreground
// window when it is ours, else none.
std::int32_t runMessageDialog(const MessageDialogRequest& request);

#if defined(_WIN32)
// The UTF-16 form for Win32; bytes that are not UTF-8 are decoded in the
// system's ANSI code page instead. An empty string stays empty.
std::wstring utf8ToWide(const std::string& text);
#else
// Linux builds have no dialog: runMessageDialog asks this answerer, and
// answers -1 when none is set. Tests answer through it.
using MessageDialogAnswerer = std::function<std::int32_t(const MessageDialogRequest&)>;
void setMessageDialogAnswerer(MessageDialogAnswerer answerer);
#endif

}  // namespace brenvallis::platform
