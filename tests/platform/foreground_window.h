// For the Windows tests: a visible window of this process, brought to the
// foreground for as long as it lives.
#pragma once

#include <windows.h>

namespace brenvallis::testing {

class ForegroundWindow {
  public:
    ForegroundWindow()
        : hwnd_(CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr)) {
        SetForegroundWindow(hwnd_);
    }
    ~ForegroundWindow() { DestroyWindow(hwnd_); }
    ForegroundWindow(const ForegroundWindow&) = delete;
    ForegroundWindow& operator=(const ForegroundWindow&) = delete;
    HWND get() const { return hwnd_; }

  private:
    HWND hwnd_;
};

}  // namespace brenvallis::testing
