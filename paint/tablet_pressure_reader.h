// The pen-pressure reader of one painting session: opens a Wintab context
// when polled, drains the packets the driver queued since the last poll and
// judges the newest. Nothing is pushed; packets are read only when polled.
// Without a tablet driver every poll reports a status and pressure 1.0, so
// painting falls back to the pointer.
#pragma once

#include "paint/pressure_evaluation.h"
#include "paint/tablet_sample.h"
#include "platform/system.h"

namespace brenvallis {

class WintabSession;

class TabletPressureReader {
  public:
    // Reads through `system`, or through the process's system when none is
    // given.
    explicit TabletPressureReader(platform::System* system = nullptr) noexcept : system_(system) {}
    ~TabletPressureReader() { close(); }
    TabletPressureReader(const TabletPressureReader&) = delete;
    TabletPressureReader& operator=(const TabletPressureReader&) = delete;

    // Fills `buffer` with the packets that arrived since the last poll,
    // oldest first, and returns the verdict on the newest packet ever read.
    // Opens the context first when needed; a failed open is retried only
    // after close, or once the foreground window was in another process.
    PressureResult poll(TabletSampleBuffer& buffer) noexcept;

    // Releases the context, its window and the driver; the next poll opens again.
    void close() noexcept;

    bool isOpen() const noexcept { return session_ != nullptr; }

  private:
    platform::System& system() const noexcept {
        return system_ != nullptr ? *system_ : platform::currentSystem();
    }
    void destroySession() noexcept;

    platform::System* system_;
    WintabSession* session_ = nullptr;
    bool attempted_ = false;
    PressureStatus status_{};  // reported while there is no session
};

}  // namespace brenvallis
