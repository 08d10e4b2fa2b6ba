// A tablet driver behind the nine Wintab entry points the pressure reader
// binds: the driver's information by category and index (any answer, wrong
// sizes included), the default context, a packet queue with serials, status
// bits, buttons and pressure, queue sizes it accepts, and packet counts it
// can get wrong. Natively its entry points are handed to a simulated system
// as "Wintab32.dll"; the Windows build also makes it a real Wintab32.dll.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/wintab.h"

namespace brenvallis::simhost {

// The cursors of the default tablet.
inline constexpr std::uint32_t kFakePuckCursor = 0;  // no pressure
inline constexpr std::uint32_t kFakePenCursor = 1;   // pressure, tip on button 0
inline constexpr std::uint32_t kFakeEraserCursor = 2;

class FakeWintab {
  public:
    struct InfoAnswer {
        std::vector<std::uint8_t> bytes;
        // The sizes reported without and with a buffer, when not the bytes'.
        std::optional<std::uint32_t> sizeWithoutBuffer;
        std::optional<std::uint32_t> sizeWithBuffer;
    };

    // One device (0) with pressure 0..1023 owning cursors 0 to 2; a default
    // context of 10000 x 8000 output units over a 1000 x 800 pixel desktop.
    // The newest fake made is the one the entry points reach.
    FakeWintab();
    ~FakeWintab();
    FakeWintab(const FakeWintab&) = delete;
    FakeWintab& operator=(const FakeWintab&) = delete;

    // The entry points by exported name, those named in `missing` left out.
    static std::vector<std::pair<std::string, void (*)()>> entryPoints(
        const std::vector<std::string>& missing = {});

    // The driver's information.
    std::map<std::pair<std::uint32_t, std::uint32_t>, InfoAnswer> info;
    void setInfoBytes(std::uint32_t category, std::uint32_t index, const void* data,
                      std::size_t size);
    template <class T>
    void setInfo(std::uint32_t category, std::uint32_t index, const T& value) {
        setInfoBytes(category, index, &value, sizeof value);
    }
    LOGCONTEXTA defaultContext() const;
    void setDefaultContext(const LOGCONTEXTA& c) { setInfo(WTI_DEFSYSCTX, 0, c); }
    void setPressureRange(std::uint32_t device, std::int32_t min, std::int32_t max);

    // Opening: refused, or accepted with the record changed by the driver.
    bool refuseOpen = false;
    std::optional<WTPKT> openPktData;
    std::optional<WTPKT> openPktMode;
    std::optional<std::uint32_t> openDevice;
    int openCalls = 0;
    int closeCalls = 0;
    bool isOpen() const { return open_; }
    LOGCONTEXTA requested{};  // the record as the caller passed it to WTOpenA
    HWND__* openWindow = nullptr;
    // The open context as WTGetA reports it; change it between polls.
    LOGCONTEXTA openContext{};
    bool refuseGet = false;

    // Queue length: what WTQueueSizeGet answers, and the largest length
    // WTQueueSizeSet accepts (0: none).
    int queueLength = 8;
    int largestAcceptedQueue = 1 << 20;
    std::vector<int> queueSizeRequests;

    // The packet queue; packets are read from the front.
    std::vector<TabletPacket> queue;
    std::size_t nextUnread = 0;
    std::size_t unread() const { return queue.size() - nextUnread; }
    // A pen packet of cursor 1 (serial one above the last made), tip down
    // while pressure > 0, at tablet position (x, y).
    TabletPacket penPacket(std::int32_t x, std::int32_t y, std::uint32_t pressure,
                           std::uint32_t time);
    void queuePenPackets(int count, std::int32_t x, std::int32_t y, std::uint32_t pressure,
                         std::uint32_t time);
    std::uint32_t nextSerial = 1;

    // WTPacketsGet: every call answers this count instead when set; the
    // counts asked for are kept (the first 64).
    std::optional<int> packetsGetResult;
    std::array<int, 64> packetsGetRequests{};
    std::size_t packetsGetCalls = 0;
    bool refuseQueuePacketsEx = false;
    int peekCalls = 0;

    // The entry points.
    static std::uint32_t WINTAB_API_CALL infoA(std::uint32_t category, std::uint32_t index,
                                               void* output);
    static HCTX WINTAB_API_CALL openA(HWND__* window, LOGCONTEXTA* context, std::int32_t enable);
    static std::int32_t WINTAB_API_CALL close(HCTX context);
    static int WINTAB_API_CALL packetsGet(HCTX context, int maxPackets, void* packets);
    static std::int32_t WINTAB_API_CALL getA(HCTX context, LOGCONTEXTA* record);
    static int WINTAB_API_CALL queueSizeGet(HCTX context);
    static std::int32_t WINTAB_API_CALL queueSizeSet(HCTX context, int packets);
    static std::int32_t WINTAB_API_CALL queuePacketsEx(HCTX context, std::uint32_t* oldest,
                                                       std::uint32_t* newest);
    static int WINTAB_API_CALL dataPeek(HCTX context, std::uint32_t begin, std::uint32_t end,
                                        int maxPackets, void* packets, int* copied);

  private:
    static FakeWintab* driverOf(HCTX context);
    HCTX handle() { return reinterpret_cast<HCTX>(this); }

    bool open_ = false;
    FakeWintab* previous_ = nullptr;
};

// What the Windows Wintab32.dll of the fake reports to a test that asks
// through its export "FakeWintabReport".
struct FakeWintabReport {
    int openCalls = 0;
    int closeCalls = 0;
    int isOpen = 0;
    void* openWindow = nullptr;
    LOGCONTEXTA requested{};
    std::uint64_t unread = 0;
};

}  // namespace brenvallis::simhost
