// The fake tablet driver as a Windows Wintab32.dll: the nine entry points
// under their exported names, and a few exports through which a test that
// placed the library in the system folder feeds and inspects it.
#include "simhost/fakes/fake_wintab.h"

using brenvallis::TabletPacket;
using brenvallis::simhost::FakeWintab;
using brenvallis::simhost::FakeWintabReport;

namespace {

FakeWintab& driver() {
    static FakeWintab fake;
    return fake;
}

}  // namespace

#define FAKE_WINTAB_EXPORT extern "C" __declspec(dllexport)

FAKE_WINTAB_EXPORT std::uint32_t WINTAB_API_CALL WTInfoA(std::uint32_t category,
                                                         std::uint32_t index, void* output) {
    driver();
    return FakeWintab::infoA(category, index, output);
}

FAKE_WINTAB_EXPORT HCTX WINTAB_API_CALL WTOpenA(HWND__* window, LOGCONTEXTA* context,
                                                std::int32_t enable) {
    driver();
    return FakeWintab::openA(window, context, enable);
}

FAKE_WINTAB_EXPORT std::int32_t WINTAB_API_CALL WTClose(HCTX context) {
    return FakeWintab::close(context);
}

FAKE_WINTAB_EXPORT int WINTAB_API_CALL WTPacketsGet(HCTX context, int maxPackets, void* packets) {
    return FakeWintab::packetsGet(context, maxPackets, packets);
}

FAKE_WINTAB_EXPORT std::int32_t WINTAB_API_CALL WTGetA(HCTX context, LOGCONTEXTA* record) {
    return FakeWintab::getA(context, record);
}

FAKE_WINTAB_EXPORT int WINTAB_API_CALL WTQueueSizeGet(HCTX context) {
    return FakeWintab::queueSizeGet(context);
}

FAKE_WINTAB_EXPORT std::int32_t WINTAB_API_CALL WTQueueSizeSet(HCTX context, int packets) {
    return FakeWintab::queueSizeSet(context, packets);
}

FAKE_WINTAB_EXPORT std::int32_t WINTAB_API_CALL WTQueuePacketsEx(HCTX context,
                                                                 std::uint32_t* oldest,
                                                                 std::uint32_t* newest) {
    return FakeWintab::queuePacketsEx(context, oldest, newest);
}

FAKE_WINTAB_EXPORT int WINTAB_API_CALL WTDataPeek(HCTX context, std::uint32_t begin,
                                                  std::uint32_t end, int maxPackets, void* packets,
                                                  int* copied) {
    return FakeWintab::dataPeek(context, begin, end, maxPackets, packets, copied);
}

// Queues `count` pen packets of cursor 1 from tablet position (x, y) onwards
// (x one higher per packet), one millisecond apart from `time`.
FAKE_WINTAB_EXPORT void FakeWintabQueuePenPackets(int count, std::int32_t x, std::int32_t y,
                                                  std::uint32_t pressure, std::uint32_t time) {
    driver().queuePenPackets(count, x, y, pressure, time);
}

FAKE_WINTAB_EXPORT void FakeWintabGetReport(FakeWintabReport* report) {
    FakeWintab& d = driver();
    report->openCalls = d.openCalls;
    report->closeCalls = d.closeCalls;
    report->isOpen = d.isOpen() ? 1 : 0;
    report->openWindow = d.openWindow;
    report->requested = d.requested;
    report->unread = d.unread();
}
