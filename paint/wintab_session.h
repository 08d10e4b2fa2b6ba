// One open Wintab context of the pressure reader: the driver library and
// its entry points, the hidden window that owns the context, and what the
// reader has learnt of the pen (its cursor's tip button and pressure range,
// the tablet-to-screen mapping and whether it can be trusted, the packet
// serials). Created, opened, read and destroyed only by TabletPressureReader.
#pragma once

#include <cstdint>

#include "paint/pressure_evaluation.h"
#include "paint/tablet_sample.h"
#include "platform/system.h"
#include "sdk/wintab.h"

namespace brenvallis {

// The name of the context and of its hidden window.
inline constexpr char kTabletContextName[] = "Brenvallis pressure";
inline constexpr char kWintabLibrary[] = "Wintab32.dll";

struct WintabEntryPoints {
    // Required.
    WTInfoAFunc WTInfoA = nullptr;
    WTOpenAFunc WTOpenA = nullptr;
    WTCloseFunc WTClose = nullptr;
    WTPacketsGetFunc WTPacketsGet = nullptr;
    // Optional.
    WTGetAFunc WTGetA = nullptr;
    WTQueueSizeGetFunc WTQueueSizeGet = nullptr;
    WTQueueSizeSetFunc WTQueueSizeSet = nullptr;
    WTQueuePacketsExFunc WTQueuePacketsEx = nullptr;
    WTDataPeekFunc WTDataPeek = nullptr;
};

struct TabletMapping {
    std::int64_t outOrgX = 0, outOrgY = 0, outExtX = 0, outExtY = 0;
    std::int64_t sysOrgX = 0, sysOrgY = 0, sysExtX = 0, sysExtY = 0;
    bool sysMode = false;

    bool operator==(const TabletMapping&) const = default;
};

class WintabSession {
  public:
    static constexpr std::uint32_t kNoCursor = 0xFFFFFFFF;
    static constexpr std::uint32_t kMaxCursorIndex = 10000;
    static constexpr int kPacketChunk = 128;

    explicit WintabSession(platform::System& system) noexcept : system_(system) {}
    WintabSession(const WintabSession&) = delete;
    WintabSession& operator=(const WintabSession&) = delete;

    // Binds the driver and opens the context on a hidden window owned by
    // `owner`; on failure `status` says why and the caller destroys the
    // half-built session with teardown().
    bool open(platform::WindowHandle owner) noexcept;
    // Closes the context, the hidden window and the library, whatever exists.
    void teardown() noexcept;

    // Drains the packets queued since the last read into `buffer` and judges
    // the newest packet ever read.
    PressureResult readPackets(TabletSampleBuffer& buffer) noexcept;

    platform::WindowHandle ownerWindow() const noexcept { return ownerWindow_; }
    platform::WindowHandle hiddenWindow() const noexcept { return hiddenWindow_; }
    PressureStatus status() const noexcept { return status_; }

  private:
    bool bind() noexcept;
    bool negotiateQueueSize() noexcept;
    // The query rule: the size without a buffer must be `size` exactly, and
    // the answer into a zeroed buffer of that size the same size again.
    bool queryInfo(std::uint32_t category, std::uint32_t index, void* out,
                   std::uint32_t size) noexcept;
    void selectCursor(std::uint32_t cursor) noexcept;
    bool findPressureAxis(std::uint32_t cursor) noexcept;
    bool readDeviceAxis(std::uint32_t device) noexcept;
    // How a packet is judged.
    struct Judging {
        std::uint32_t now = 0;
        bool freshBatch = false;
        bool penMessage = false;
        // Compare the pen's mapped position with the system pointer, and
        // give the message time; otherwise the positions count as agreeing.
        bool checkPointer = false;
    };
    PressureInput makePressureInput(const TabletPacket& packet, const Judging& judging) noexcept;
    bool pointerAgreesWith(const TabletPacket& packet) noexcept;
    // Reads packets into the buffer until the queue is empty or the buffer
    // full; false on a packet count the driver got wrong.
    bool drainQueue(TabletSampleBuffer& buffer, std::uint32_t tick) noexcept;
    PressureResult verdictBeforeAnyPacket(bool penMessage) noexcept;
    PressureResult sampleVerdict(const TabletPacket& packet) noexcept;
    void readMapping(const LOGCONTEXTA& context) noexcept;
    bool tabletToScreen(std::int64_t x, std::int64_t y, double& screenX,
                        double& screenY) const noexcept;
    bool judgedTrusted(const PressureInput& input) const noexcept;
    void probeTrust(bool penMessage) noexcept;
    bool penMessageNow() noexcept;

    platform::System& system_;
    platform::LibraryHandle module_ = nullptr;
    platform::WindowHandle hiddenWindow_ = nullptr;
    platform::WindowHandle ownerWindow_ = nullptr;
    HCTX context_ = nullptr;
    WintabEntryPoints wt_;
    TabletPacket lastPacket_;
    bool packetSeen_ = false;
    bool mappingValid_ = false;
    TabletMapping mapping_;
    bool positionTrusted_ = false;
    bool serialSeen_ = false;
    std::uint32_t lastSerial_ = 0;
    std::uint32_t queueSize_ = 0;
    std::uint32_t device_ = 0;
    std::uint32_t currentCursor_ = kNoCursor;
    std::uint32_t tipMask_ = 0;
    AXIS pressureAxis_{};
    bool hasPressure_ = false;
    PressureStatus status_ = PressureStatus::ContextUnavailable;
};

}  // namespace brenvallis
