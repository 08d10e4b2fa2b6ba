#include "paint/tablet_pressure_reader.h"

#include <new>

#include "paint/wintab_session.h"

namespace brenvallis {

void TabletPressureReader::destroySession() noexcept {
    if (session_ != nullptr) {
        session_->teardown();
        delete session_;
        session_ = nullptr;
    }
}

void TabletPressureReader::close() noexcept {
    destroySession();
    attempted_ = false;
    status_ = PressureStatus{};
}

PressureResult TabletPressureReader::poll(TabletSampleBuffer& buffer) noexcept {
    buffer.reset();
    platform::System& sys = system();

    // Tablet input belongs to this process only while one of its windows is
    // in the foreground.
    const platform::WindowHandle foreground = sys.foregroundWindow();
    std::uint32_t process = 0;
    if (foreground == nullptr || !sys.windowProcessId(foreground, process) ||
        process != sys.currentProcessId()) {
        close();
        return bareVerdict(PressureStatus::Inactive, false);
    }
    // The context follows the foreground window of this process.
    if (session_ != nullptr &&
        (session_->ownerWindow() != foreground || !sys.windowExists(session_->hiddenWindow()))) {
        close();
    }

    if (!attempted_) {
        attempted_ = true;
        session_ = new (std::nothrow) WintabSession(sys);
        if (session_ == nullptr) {
            status_ = PressureStatus::AllocationFailed;
        } else if (!session_->open(foreground)) {
            status_ = session_->status();
            destroySession();
        }
    }
    if (session_ != nullptr) {
        return session_->readPackets(buffer);
    }
    // A reader that failed can never deliver pressure: its verdict must not
    // hold a stroke back.
    return bareVerdict(status_, false);
}

}  // namespace brenvallis
