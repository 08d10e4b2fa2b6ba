// Answers the message dialogs this process shows, as a user would: under
// Windows by posting a command to the real dialog from another thread once
// it is on screen, elsewhere through the answerer seam of the Linux build.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_dialog.h"

#if defined(_WIN32)
#include <windows.h>

#include <chrono>
#include <thread>
#endif

namespace brenvallis::testing {

class MessageDialogAnswerer {
  public:
    enum class How {
        Button,  // a click on the button with `buttonId`
        Enter,   // IDOK
        Escape,  // IDCANCEL
        Close,   // the close box
    };

#if defined(_WIN32)
    // `probe` runs on the answering thread with the dialog before it answers.
    explicit MessageDialogAnswerer(How how, std::int32_t buttonId = 0,
                                   std::function<void(HWND)> probe = {})
        : how_(how),
          buttonId_(buttonId),
          probe_(std::move(probe)),
          thread_([this] { answerLoop(); }) {}
    ~MessageDialogAnswerer() {
        stop_ = true;
        thread_.join();
    }
#else
    explicit MessageDialogAnswerer(How how, std::int32_t buttonId = 0)
        : how_(how), buttonId_(buttonId) {
        platform::setMessageDialogAnswerer([this](const platform::MessageDialogRequest& r) {
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
            return answerFor(r);
        });
    }
    ~MessageDialogAnswerer() {
        platform::setMessageDialogAnswerer({});
    }
#endif
    MessageDialogAnswerer(const MessageDialogAnswerer&) = delete;
    MessageDialogAnswerer& operator=(const MessageDialogAnswerer&) = delete;

    // The dialogs answered so far (under Windows, their message texts).
    int answered() const {
        return answered_;
    }
    std::vector<std::string> messages() const {
        std::lock_guard lock(mutex_);
#if defined(_WIN32)
        return messages_;
#else
        std::vector<std::string> m;
        for (const auto& r : requests_) {
            m.push_back(r.message);
        }
        return m;
#endif
    }

  private:
#if defined(_WIN32)
    static BOOL CALLBACK findDialog(HWND window, LPARAM found) {
        DWORD process = 0;
        wchar_t cls[16] = {};
        GetWindowThreadProcessId(window, &process);
        GetClassNameW(window, cls, 16);
        if (process == GetCurrentProcessId() && std::wstring(cls) == L"#32770" &&
            IsWindowVisible(window)) {
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        }
        return TRUE;
    }

    void answerLoop() {
        while (!stop_) {
            HWND dialog = nullptr;
            EnumWindows(&findDialog, reinterpret_cast<LPARAM>(&dialog));
            if (dialog == nullptr || dialog == lastAnswered_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            lastAnswered_ = dialog;
            wchar_t text[512] = {};
            GetDlgItemTextW(dialog, 102, text, 512);
            {
                std::lock_guard lock(mutex_);
                std::string narrow;
                for (const wchar_t* c = text; *c != 0; ++c) {
                    narrow += *c < 0x80 ? static_cast<char>(*c) : '?';
                }
                messages_.push_back(narrow);
            }
            if (probe_) {
                probe_(dialog);
            }
            // Counted before the answer is posted: the dialog may close and
            // the test read the count before this thread runs again.
            ++answered_;
            switch (how_) {
                case How::Button:
                    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1000 + buttonId_, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1000 + buttonId_)));
                    break;
                case How::Enter:
                    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                    break;
                case How::Escape:
                    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                    break;
                case How::Close:
                    PostMessageW(dialog, WM_CLOSE, 0, 0);
                    break;
            }
        }
    }
#else
    std::int32_t answerFor(const platform::MessageDialogRequest& r) {
        ++answered_;
        std::int32_t chosen = -1;
        for (const auto& b : r.buttons) {
            if ((how_ == How::Button && b.id == buttonId_) || (how_ == How::Enter && b.isDefault) ||
                ((how_ == How::Escape || how_ == How::Close) && b.isCancel)) {
                chosen = b.id;  // the last such button, as the dialog does
            }
        }
        return chosen;
    }
#endif

    How how_;
    std::int32_t buttonId_;
    std::atomic<int> answered_{0};
    mutable std::mutex mutex_;
#if defined(_WIN32)
    std::function<void(HWND)> probe_;
    std::vector<std::string> messages_;
    HWND lastAnswered_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
#else
    std::vector<platform::MessageDialogRequest> requests_;
#endif
};

}  // namespace brenvallis::testing
