/*
 * Plays a tablet driver out of plain data in memory. Constructing a fake makes it the one the
 * static entry points reach and fills a table of answers that infoA looks up by category and
 * index. openA hands out the object's own address as the context handle, and later context calls
 * go through driverOf, which accepts that handle only while the context is open and its fake is
 * the installed one. Packets stay in a vector with a read position: packetsGet advances it, while
 * queuePacketsEx and dataPeek only look.
 */
#include "simhost/fakes/fake_wintab.h"

#include <algorithm>
#include <cstring>

#include "simhost/host/call_side.h"

namespace brenvallis::simhost {

namespace {

// The entry points are plain functions without an object pointer, so they find their fake here.
// Null means no fake exists, and infoA then answers 0.
FakeWintab* installed = nullptr;

// One common pointer type lets functions of different signatures share a table. A caller has to
// cast back to the exact signature, calling convention included, before calling.
template <class F>
void (*asFunction(F f))() {
    return reinterpret_cast<void (*)()>(f);
}

}  // namespace

// Remembers the fake that was installed before, so that fakes can nest.
FakeWintab::FakeWintab() : previous_(installed) {
    installed = this;

    // Category 0 answers with the size of the largest record, as drivers do.
    setInfoBytes(0, 0, nullptr, sizeof(LOGCONTEXTA));
    setInfo<std::uint32_t>(WTI_INTERFACE, IFC_NDEVICES, 1);

    LOGCONTEXTA c{};
    // 18 characters and the terminating zero.
    std::memcpy(c.lcName, "Default Digitizing", 19);
    c.lcOptions = CXO_SYSTEM | CXO_MESSAGES | CXO_CSRMESSAGES | 0x0400;
    c.lcDevice = 0;
    c.lcPktRate = 200;
    c.lcPktData = PK_X | PK_Y | PK_BUTTONS;
    c.lcPktMode = PK_BUTTONS;
    c.lcMoveMask = PK_X | PK_Y;
    c.lcBtnDnMask = c.lcBtnUpMask = 0xFFFFFFFF;
    // 10000 units over 1000 pixels, and 8000 over 800 below, give 10 output units a pixel on both
    // axes.
    c.lcInExtX = c.lcOutExtX = 10000;
    c.lcInExtY = c.lcOutExtY = 8000;
    c.lcInExtZ = c.lcOutExtZ = 1024;
    // Fixed point with 16 fraction bits: 0x10000 is 1.0.
    c.lcSensX = c.lcSensY = c.lcSensZ = 0x10000;
    c.lcSysExtX = 1000;
    c.lcSysExtY = 800;
    c.lcSysSensX = c.lcSysSensY = 0x10000;
    setDefaultContext(c);

    setInfo<std::uint32_t>(WTI_DEVICES, DVC_NCSRTYPES, 3);
    setInfo<std::uint32_t>(WTI_DEVICES, DVC_FIRSTCSR, 0);
    setPressureRange(0, 0, 1023);

    // Button i maps to button i, so the pen's tip stays on button 0.
    std::array<std::uint8_t, 32> identity{};
    for (std::size_t i = 0; i < identity.size(); ++i) {
        identity[i] = static_cast<std::uint8_t>(i);
    }
    for (std::uint32_t cursor : {kFakePuckCursor, kFakePenCursor, kFakeEraserCursor}) {
        const std::uint32_t category = WTI_CURSORS + cursor;
        // The masks differ in one bit, 0x400, which the cursor without pressure lacks.
        const WTPKT data = cursor == kFakePuckCursor ? WTPKT{0x1FF} : WTPKT{0x5FF};
        setInfo(category, CSR_PKTDATA, data);
        setInfo<std::uint8_t>(category, CSR_NPBUTTON, 0);
        setInfo(category, CSR_BUTTONMAP, identity);
    }
}

// Fakes have to be destroyed in the reverse order of their making. One that is not installed
// leaves the pointer alone, and a newer fake would still hold its address in previous_ and
// reinstall it later.
FakeWintab::~FakeWintab() {
    if (installed == this) {
        installed = previous_;
    }
}

// Needs no fake to exist, since the functions look up the installed one at each call. Names in
// `missing` must match exactly; unknown ones have no effect.
std::vector<std::pair<std::string, void (*)()>> FakeWintab::entryPoints(
    const std::vector<std::string>& missing) {
    const std::pair<std::string, void (*)()> all[] = {
        {"WTInfoA", asFunction(&infoA)},
        {"WTOpenA", asFunction(&openA)},
        {"WTClose", asFunction(&close)},
        {"WTPacketsGet", asFunction(&packetsGet)},
        {"WTGetA", asFunction(&getA)},
        {"WTQueueSizeGet", asFunction(&queueSizeGet)},
        {"WTQueueSizeSet", asFunction(&queueSizeSet)},
        {"WTQueuePacketsEx", asFunction(&queuePacketsEx)},
        {"WTDataPeek", asFunction(&dataPeek)},
    };
    std::vector<std::pair<std::string, void (*)()>> out;
    for (const auto& entry : all) {
        if (std::find(missing.begin(), missing.end(), entry.first) == missing.end()) {
            out.push_back(entry);
        }
    }
    return out;
}

// Replaces the whole answer, so size overrides set earlier for the same key are dropped. With null
// data the answer is `size` zero bytes.
void FakeWintab::setInfoBytes(std::uint32_t category, std::uint32_t index, const void* data,
                              std::size_t size) {
    InfoAnswer answer;
    answer.bytes.resize(size);
    if (data != nullptr && size > 0) {
        std::memcpy(answer.bytes.data(), data, size);
    }
    info[{category, index}] = std::move(answer);
}

LOGCONTEXTA FakeWintab::defaultContext() const {
    LOGCONTEXTA c{};
    const auto it = info.find({WTI_DEFSYSCTX, 0});
    if (it != info.end()) {
        // The stored answer may have any size: a shorter one leaves the rest of the record zero, a
        // longer one is cut off.
        std::memcpy(&c, it->second.bytes.data(), std::min(sizeof c, it->second.bytes.size()));
    }
    return c;
}

void FakeWintab::setPressureRange(std::uint32_t device, std::int32_t min, std::int32_t max) {
    const AXIS axis{min, max, 0, 0};
    setInfo(WTI_DEVICES + device, DVC_NPRESSURE, axis);
}

// Only makes the packet and uses up a serial; the caller puts it in the queue.
TabletPacket FakeWintab::penPacket(std::int32_t x, std::int32_t y, std::uint32_t pressure,
                                   std::uint32_t time) {
    TabletPacket p;
    p.time = time;
    p.serial = nextSerial++;
    p.cursor = kFakePenCursor;
    p.buttons = pressure > 0 ? 1u : 0u;
    p.x = x;
    p.y = y;
    p.pressure = pressure;
    return p;
}

// Three packets from x = 100 and time = 50 get x 100, 101, 102 and times 50, 51, 52, with
// consecutive serials.
void FakeWintab::queuePenPackets(int count, std::int32_t x, std::int32_t y, std::uint32_t pressure,
                                 std::uint32_t time) {
    for (int i = 0; i < count; ++i) {
        queue.push_back(penPacket(x + i, y, pressure, time + static_cast<std::uint32_t>(i)));
    }
}

// Null for a closed context, a foreign handle, or one of a fake that a newer one has covered. A
// context opened again has the same handle as before, because the handle is the object's address.
FakeWintab* FakeWintab::driverOf(HCTX context) {
    if (installed == nullptr || !installed->open_ || context != installed->handle()) {
        return nullptr;
    }
    return installed;
}

std::uint32_t FakeWintab::infoA(std::uint32_t category, std::uint32_t index, void* output) {
    const HostCallback driverSide;
    if (installed == nullptr) {
        return 0;
    }
    const auto it = installed->info.find({category, index});
    if (it == installed->info.end()) {
        return 0;
    }
    const InfoAnswer& a = it->second;
    const auto size = static_cast<std::uint32_t>(a.bytes.size());
    // Without a buffer the call is a size query, whose answer can be scripted apart from the size
    // reported after a copy.
    if (output == nullptr) {
        return a.sizeWithoutBuffer.value_or(size);
    }
    // A driver writes what it says it wrote.
    const std::uint32_t written = a.sizeWithBuffer.value_or(size);
    if (a.bytes.empty()) {
        return written;
    }
    // Four stored bytes with a reported size of 2 copy 2; with a reported size of 10 they copy 4
    // and still return 10.
    std::memcpy(output, a.bytes.data(), std::min<std::size_t>(written, a.bytes.size()));
    return written;
}

HCTX FakeWintab::openA(HWND__* window, LOGCONTEXTA* record, std::int32_t enable) {
    const HostCallback driverSide;
    FakeWintab* d = installed;
    if (d == nullptr || record == nullptr) {
        return nullptr;
    }
    // Counted and recorded before any refusal, so a test can see what a refused caller asked for.
    ++d->openCalls;
    d->requested = *record;
    if (d->refuseOpen || window == nullptr || !enable) {
        return nullptr;
    }
    // The changes go into the caller's own record, which is how it learns what it was granted, and
    // then into openContext, so that getA reports the same. The packet queue is left as it was.
    if (d->openPktData) {
        record->lcPktData = *d->openPktData;
    }
    if (d->openPktMode) {
        record->lcPktMode = *d->openPktMode;
    }
    if (d->openDevice) {
        record->lcDevice = *d->openDevice;
    }
    d->openContext = *record;
    d->openWindow = window;
    d->open_ = true;
    return d->handle();
}

std::int32_t FakeWintab::close(HCTX context) {
    const HostCallback driverSide;
    FakeWintab* d = driverOf(context);
    if (d == nullptr) {
        return 0;
    }
    ++d->closeCalls;
    d->open_ = false;
    return 1;
}

int FakeWintab::packetsGet(HCTX context, int maxPackets, void* packets) {
    const HostCallback driverSide;
    FakeWintab* d = driverOf(context);
    if (d == nullptr) {
        return 0;
    }
    // Requests beyond the array's end are counted but not kept.
    if (d->packetsGetCalls < d->packetsGetRequests.size()) {
        d->packetsGetRequests[d->packetsGetCalls] = maxPackets;
    }
    ++d->packetsGetCalls;
    // A scripted count returns without copying or consuming packets, so the caller's buffer stays
    // as it was.
    if (d->packetsGetResult) {
        return *d->packetsGetResult;
    }
    // A negative maximum reads nothing. With 10 packets queued, 4 of them read and a maximum of 8,
    // the count is 6.
    const auto n = static_cast<std::size_t>(std::max(0, maxPackets));
    const std::size_t count = std::min(n, d->unread());
    if (count > 0) {
        std::memcpy(packets, d->queue.data() + d->nextUnread, count * sizeof(TabletPacket));
    }
    d->nextUnread += count;
    return static_cast<int>(count);
}

std::int32_t FakeWintab::getA(HCTX context, LOGCONTEXTA* record) {
    const HostCallback driverSide;
    FakeWintab* d = driverOf(context);
    if (d == nullptr || d->refuseGet || record == nullptr) {
        return 0;
    }
    *record = d->openContext;
    return 1;
}

int FakeWintab::queueSizeGet(HCTX context) {
    const HostCallback driverSide;
    FakeWintab* d = driverOf(context);
    return d == nullptr ? 0 : d->queueLength;
}

std::int32_t FakeWintab::queueSizeSet(HCTX context, int packets) {
    const HostCallback driverSide;
    FakeWintab* d = driverOf(context);
    if (d == nullptr) {
        return 0;
    }
    // Refused sizes are recorded too, and leave queueLength unchanged. The length is only a
    // reported number: it does not limit the queue vector.
    d->queueSizeRequests.push_back(packets);
    if (packets < 1 || packets > d->largestAcceptedQueue) {
        return 0;
    }
    d->queueLength = packets;
    return 1;
}

std::int32_t FakeWintab::queuePacketsEx(HCTX context, std::uint32_t* oldest,
                                        std::uint32_t* newest) {
    const HostCallback driverSide;
    FakeWintab* d = driverOf(context);
    // On failure neither output is written.
    if (d == nullptr || d->refuseQueuePacketsEx || d->unread() == 0) {
        return 0;
    }
    *oldest = d->queue[d->nextUnread].serial;
    *newest = d->queue.back().serial;
    return 1;
}

// Copies unread packets with serials from begin to end, both included, and leaves them unread.
int FakeWintab::dataPeek(HCTX context, std::uint32_t begin, std::uint32_t end, int maxPackets,
                         void* packets, int* copied) {
    const HostCallback driverSide;
    FakeWintab* d = driverOf(context);
    if (d == nullptr) {
        return 0;
    }
    ++d->peekCalls;
    int n = 0;
    auto* out = static_cast<TabletPacket*>(packets);
    for (std::size_t i = d->nextUnread; i < d->queue.size() && n < maxPackets; ++i) {
        const std::uint32_t serial = d->queue[i].serial;
        // Unsigned subtraction keeps the test right when serials wrap: for begin 0xFFFFFFFE and
        // end 1 the span is 3, so serial 0 (distance 2) matches and serial 5 (distance 7) does
        // not.
        if (serial - begin <= end - begin) {
            out[n++] = d->queue[i];
        }
    }
    if (copied != nullptr) {
        *copied = n;
    }
    return n;
}

}  // namespace brenvallis::simhost
