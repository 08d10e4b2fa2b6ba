/*
 * Runs one Wintab context from opening to teardown and turns its queued packets into timed samples
 * with pressure verdicts. open loads the driver, opens a context on a hidden window and settles
 * the queue length; readPackets then refreshes the mapping, drains the queue and judges the newest
 * packet. The cursor's pressure range and tip button are cached and looked up again when a packet
 * comes from another cursor. Sample positions count as mapped only once a packet's place has
 * agreed with the system pointer, and that trust is lost when the mapping changes.
 */
#include "paint/wintab_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brenvallis {

namespace {

constexpr std::uint32_t kInfoSizeContext = sizeof(LOGCONTEXTA);
constexpr std::uint32_t kInfoSizeUint = 4;
constexpr std::uint32_t kInfoSizeByte = 1;
constexpr std::uint32_t kInfoSizeButtonMap = 32;
constexpr std::uint32_t kInfoSizeAxis = sizeof(AXIS);
constexpr std::size_t kInfoScratchSize = 1024;

constexpr WTPKT kMoveMask = PK_X | PK_Y | PK_NORMAL_PRESSURE;
constexpr std::uint32_t kLargestQueue = 4096;
// Tried from the front, so the longest queue the driver accepts wins.
constexpr int kQueueSizes[] = {4096, 2048, 1024, 512, 128, 32, 1};
constexpr int kMaxSearchedDevices = 32;

// Pointer and pen positions agree within this many desktop pixels.
constexpr double kPointerTolerance = 8.0;

// The extra information of a window message that came from a pen or touch
// digitiser; bit 0x80 set means touch.
constexpr std::uint64_t kPenSignatureMask = 0xFFFFFF00;
constexpr std::uint64_t kPenSignature = 0xFF515700;
constexpr std::uint64_t kTouchBit = 0x80;

bool hasPenSignature(std::uint64_t extra) noexcept {
    return (extra & kPenSignatureMask) == kPenSignature;
}

// TabletPacket can be read correctly only if the driver sends exactly these fields, and mode 0
// means that all of them are absolute values.
bool packetFormatIsOurs(const LOGCONTEXTA& c) noexcept {
    return c.lcPktData == kTabletPacketData && c.lcPktMode == 0;
}

template <class F>
void bindEntryPoint(platform::System& system, platform::LibraryHandle module, const char* name,
                    F& out) noexcept {
    out = reinterpret_cast<F>(system.libraryFunction(module, name));
}

}  // namespace

// The four functions tested below are required. The others may stay null, so each use of them
// checks first.
bool WintabSession::bind() noexcept {
    module_ = system_.loadSystemLibrary(kWintabLibrary);
    if (module_ == nullptr) {
        status_ = PressureStatus::DriverUnavailable;
        return false;
    }
    bindEntryPoint(system_, module_, "WTInfoA", wt_.WTInfoA);
    bindEntryPoint(system_, module_, "WTOpenA", wt_.WTOpenA);
    bindEntryPoint(system_, module_, "WTClose", wt_.WTClose);
    bindEntryPoint(system_, module_, "WTPacketsGet", wt_.WTPacketsGet);
    bindEntryPoint(system_, module_, "WTGetA", wt_.WTGetA);
    bindEntryPoint(system_, module_, "WTQueueSizeGet", wt_.WTQueueSizeGet);
    bindEntryPoint(system_, module_, "WTQueueSizeSet", wt_.WTQueueSizeSet);
    bindEntryPoint(system_, module_, "WTQueuePacketsEx", wt_.WTQueuePacketsEx);
    bindEntryPoint(system_, module_, "WTDataPeek", wt_.WTDataPeek);
    // A driver that answers no interface query is not running.
    if (wt_.WTInfoA == nullptr || wt_.WTOpenA == nullptr || wt_.WTClose == nullptr ||
        wt_.WTPacketsGet == nullptr || wt_.WTInfoA(0, 0, nullptr) == 0) {
        status_ = PressureStatus::DriverNotResponding;
        return false;
    }
    return true;
}

// A false return may leave the library, window or context behind; the caller must run teardown,
// which releases whatever was obtained.
bool WintabSession::open(platform::WindowHandle owner) noexcept {
    if (!bind()) {
        return false;
    }
    // The driver's default system context serves as the template, so fields not set below keep the
    // driver's own values.
    LOGCONTEXTA ctx;
    if (!queryInfo(WTI_DEFSYSCTX, 0, &ctx, kInfoSizeContext)) {
        return false;
    }
    device_ = ctx.lcDevice;

    std::memset(ctx.lcName, 0, sizeof ctx.lcName);
    std::memcpy(ctx.lcName, kTabletContextName, sizeof kTabletContextName);
    // Packets are only ever polled: no window messages.
    ctx.lcOptions = (ctx.lcOptions | CXO_SYSTEM) & ~(CXO_MESSAGES | CXO_CSRMESSAGES);
    ctx.lcPktData = kTabletPacketData;
    ctx.lcPktMode = 0;
    ctx.lcMoveMask = kMoveMask;
    // tabletToScreen accepts only a negative y extent, so an extent of 10,000 is turned into
    // -10,000 here.
    if (ctx.lcOutExtY > 0) {
        ctx.lcOutExtY = -ctx.lcOutExtY;  // output y grows downwards, as on screen
    }

    hiddenWindow_ = system_.createHiddenToolWindow(owner, kTabletContextName);
    if (hiddenWindow_ == nullptr) {
        return false;
    }
    ownerWindow_ = owner;
    context_ = wt_.WTOpenA(static_cast<HWND__*>(hiddenWindow_), &ctx, 1);
    // WTOpenA writes the attributes it really granted back into ctx, so the device, the packet
    // format and the mapping are taken from it after the call.
    device_ = ctx.lcDevice;
    if (context_ == nullptr || !packetFormatIsOurs(ctx)) {
        return false;
    }
    readMapping(ctx);
    return negotiateQueueSize();
}

// Asking for a new size discards the old queue even when the driver refuses, so smaller sizes are
// tried until one is accepted. If even a queue of 1 is refused, the context has no queue and
// opening fails.
bool WintabSession::negotiateQueueSize() noexcept {
    queueSize_ = 0;
    if (wt_.WTQueueSizeGet != nullptr) {
        queueSize_ = static_cast<std::uint32_t>(std::max(wt_.WTQueueSizeGet(context_), 0));
    }
    // A long queue loses little while the host pauses between events.
    if (wt_.WTQueueSizeSet == nullptr || queueSize_ >= kLargestQueue) {
        return true;
    }
    for (int size : kQueueSizes) {
        if (wt_.WTQueueSizeSet(context_, size)) {
            queueSize_ = static_cast<std::uint32_t>(size);
            return true;
        }
    }
    return false;
}

// The order matters: the context is closed while its window still exists, and the library goes
// last because WTClose lives in it. Clearing the handles and the function table makes a second
// call do nothing.
void WintabSession::teardown() noexcept {
    if (context_ != nullptr && wt_.WTClose != nullptr) {
        wt_.WTClose(context_);
    }
    context_ = nullptr;
    if (hiddenWindow_ != nullptr) {
        system_.destroyWindow(hiddenWindow_);
        hiddenWindow_ = nullptr;
    }
    if (module_ != nullptr) {
        system_.freeLibrary(module_);
        module_ = nullptr;
    }
    wt_ = {};
}

// Asks for the length first and accepts only an exact match, so a record of another layout is
// never copied into the caller's variable.
bool WintabSession::queryInfo(std::uint32_t category, std::uint32_t index, void* out,
                              std::uint32_t size) noexcept {
    if (wt_.WTInfoA(category, index, nullptr) != size) {
        return false;
    }
    // Read into a scratch record, so a refused answer leaves `out` alone.
    // The room beyond `size` takes in a driver whose second answer is
    // longer than its first, which the size check then refuses.
    alignas(8) unsigned char scratch[kInfoScratchSize];
    if (size > sizeof scratch) {
        return false;
    }
    std::memset(scratch, 0, size);
    if (wt_.WTInfoA(category, index, scratch) != size) {
        return false;
    }
    std::memcpy(out, scratch, size);
    return true;
}

// Everything cached is cleared first, so any early return leaves a cursor without pressure rather
// than with the previous cursor's values.
void WintabSession::selectCursor(std::uint32_t cursor) noexcept {
    currentCursor_ = cursor;
    pressureAxis_ = {};
    tipMask_ = 0;
    hasPressure_ = false;
    if (cursor > kMaxCursorIndex) {
        return;
    }
    const std::uint32_t category = WTI_CURSORS + cursor;
    std::uint32_t packetData = 0;
    if (!queryInfo(category, CSR_PKTDATA, &packetData, kInfoSizeUint) ||
        (packetData & PK_NORMAL_PRESSURE) == 0) {
        return;
    }
    // Set before the range is looked up: a pen whose range cannot be found still counts as having
    // pressure, with an empty range.
    hasPressure_ = true;
    std::uint8_t tipButton = 0;
    // The pressure button is a physical number, while packets report logical ones, hence the map.
    // If button 0 maps to logical button 2, the mask is 1 << 2 = 4. Both numbers are kept below
    // 32, for the array index and for the shift.
    if (queryInfo(category, CSR_NPBUTTON, &tipButton, kInfoSizeByte) && tipButton < 32) {
        std::uint8_t buttonMap[kInfoSizeButtonMap] = {};
        if (queryInfo(category, CSR_BUTTONMAP, buttonMap, kInfoSizeButtonMap) &&
            buttonMap[tipButton] < 32) {
            tipMask_ = 1u << buttonMap[tipButton];
        }
    }
    findPressureAxis(cursor);
}

bool WintabSession::readDeviceAxis(std::uint32_t device) noexcept {
    // A range that was read but is empty stays: it reports "range unavailable".
    return queryInfo(WTI_DEVICES + device, DVC_NPRESSURE, &pressureAxis_, kInfoSizeAxis) &&
           pressureAxis_.axMin < pressureAxis_.axMax;
}

// Tries the context's own device first, as the driver reports it now, or else the one noted at
// opening. A device number of 32 or more goes straight to the search.
bool WintabSession::findPressureAxis(std::uint32_t cursor) noexcept {
    std::uint32_t device = device_;
    LOGCONTEXTA ctx;
    if (wt_.WTGetA != nullptr && wt_.WTGetA(context_, &ctx)) {
        device = ctx.lcDevice;
    }
    if (device < 32 && readDeviceAxis(device)) {
        return true;
    }
    // Otherwise the device that owns the cursor.
    std::uint32_t devices = 0;
    if (!queryInfo(WTI_INTERFACE, IFC_NDEVICES, &devices, kInfoSizeUint) || devices == 0) {
        return false;
    }
    const std::uint32_t searched = std::min<std::uint32_t>(devices, kMaxSearchedDevices);
    for (std::uint32_t i = 0; i < searched; ++i) {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        if (!queryInfo(WTI_DEVICES + i, DVC_FIRSTCSR, &first, kInfoSizeUint) ||
            !queryInfo(WTI_DEVICES + i, DVC_NCSRTYPES, &count, kInfoSizeUint)) {
            continue;
        }
        // Testing first <= cursor keeps the unsigned subtraction from wrapping. With first 3 and
        // count 3, cursor 5 belongs to the device (5 - 3 = 2) and cursor 6 does not.
        if (first <= cursor && cursor - first < count && readDeviceAxis(i)) {
            return true;
        }
    }
    return false;
}

// Trust was earned under the old mapping, so any changed field withdraws it until a packet agrees
// with the pointer again.
void WintabSession::readMapping(const LOGCONTEXTA& c) noexcept {
    TabletMapping m;
    m.outOrgX = c.lcOutOrgX;
    m.outOrgY = c.lcOutOrgY;
    m.outExtX = c.lcOutExtX;
    m.outExtY = c.lcOutExtY;
    m.sysMode = c.lcSysMode != 0;
    m.sysOrgX = c.lcSysOrgX;
    m.sysOrgY = c.lcSysOrgY;
    m.sysExtX = c.lcSysExtX;
    m.sysExtY = c.lcSysExtY;
    if (!(m == mapping_)) {
        positionTrusted_ = false;
    }
    mapping_ = m;
    double x = 0.0;
    double y = 0.0;
    // Mapping the output origin is a trial run: it fails when the extents or the mode rule out a
    // conversion.
    mappingValid_ = tabletToScreen(m.outOrgX, m.outOrgY, x, y);
}

// Scales from the context's output range to the screen area. With origins at 0, output extents
// 10,000 and -10,000 and a 1920 x 1080 screen, packet (5000, 2500) lands at (960, 270). Relative
// mode is refused because its packets do not fix a place on the screen.
bool WintabSession::tabletToScreen(std::int64_t x, std::int64_t y, double& screenX,
                                   double& screenY) const noexcept {
    const TabletMapping& m = mapping_;
    if (m.sysMode || m.outExtX <= 0 || m.outExtY >= 0 || m.sysExtX <= 0 || m.sysExtY <= 0) {
        return false;
    }
    const double sx = static_cast<double>(x - m.outOrgX) * static_cast<double>(m.sysExtX) /
                          static_cast<double>(m.outExtX) +
                      static_cast<double>(m.sysOrgX);
    const double sy = static_cast<double>(m.sysOrgY) - static_cast<double>(y - m.outOrgY) *
                                                           static_cast<double>(m.sysExtY) /
                                                           static_cast<double>(m.outExtY);
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
        return false;
    }
    screenX = sx;
    screenY = sy;
    return true;
}

// Without a usable mapping there is nothing to compare, so the packet is not held against the pen.
// Callers that grant trust must therefore check mappingValid_ themselves.
bool WintabSession::pointerAgreesWith(const TabletPacket& p) noexcept {
    if (!mappingValid_) {
        return true;
    }
    double sx = 0.0;
    double sy = 0.0;
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    return tabletToScreen(p.x, p.y, sx, sy) && system_.cursorPosition(cx, cy) &&
           std::abs(sx - cx) <= kPointerTolerance && std::abs(sy - cy) <= kPointerTolerance;
}

PressureInput WintabSession::makePressureInput(const TabletPacket& p,
                                               const Judging& judging) noexcept {
    // Must come before the fields below, which read the axis, tip mask and pressure flag of the
    // selected cursor.
    if (p.cursor != currentCursor_) {
        selectCursor(p.cursor);
    }
    PressureInput in;
    in.raw = p.pressure;
    in.min = pressureAxis_.axMin;
    in.max = pressureAxis_.axMax;
    in.packetTime = p.time;
    in.now = judging.now;
    // Wintab sets TPS_PROXIMITY when the cursor is out of the context, so a clear bit means the
    // pen is near.
    in.inProximity = (p.status & TPS_PROXIMITY) == 0;
    in.tipDown = (p.buttons & tipMask_) != 0;
    in.hasTipMask = tipMask_ != 0;
    in.hasPressure = hasPressure_;
    in.freshBatch = judging.freshBatch;
    in.penMessage = judging.penMessage;
    // The pointer shows only where the pen is now, so this comparison is asked for the newest
    // packet and not for older samples.
    if (judging.checkPointer) {
        in.pointerAgrees = pointerAgreesWith(p);
        in.hasMessageTime = true;
        in.messageTime = system_.messageTime();
    }
    return in;
}

// A packet judged as if it had just arrived where the pointer is: what
// decides its verdict is proximity, pressure support, range and tip.
PressureResult WintabSession::sampleVerdict(const TabletPacket& p) noexcept {
    PressureInput in = makePressureInput(p, {.now = p.time, .freshBatch = true});
    in.penMessage = in.hasPressure;
    return evaluatePressure(in);
}

// Position alone is not enough: a stale packet, or one from a cursor without pressure or out of
// range, could match the pointer by chance.
bool WintabSession::judgedTrusted(const PressureInput& in) const noexcept {
    return in.pointerAgrees && in.hasPressure && in.inProximity &&
           packetAgeMs(in.packetTime, in.now) <= kStalePacketMs;
}

// With these constants, extra information 0xFF515701 is a pen message and 0xFF515781 is touch.
bool WintabSession::penMessageNow() noexcept {
    const std::uint64_t extra = system_.messageExtraInfo();
    return hasPenSignature(extra) && (extra & kTouchBit) == 0;
}

// Looks at the newest queued packet, without taking it from the queue, to
// learn whether the tablet's mapped position agrees with the pointer.
void WintabSession::probeTrust(bool penMessage) noexcept {
    // Needs a packet still in the queue, so it has to run before drainQueue. Once trust is
    // granted, it costs nothing more until the mapping changes.
    if (positionTrusted_ || !mappingValid_ || wt_.WTQueuePacketsEx == nullptr ||
        wt_.WTDataPeek == nullptr) {
        return;
    }
    std::uint32_t oldest = 0;
    std::uint32_t newest = 0;
    if (!wt_.WTQueuePacketsEx(context_, &oldest, &newest)) {
        return;
    }
    TabletPacket packet;
    int copied = 0;
    // The newest serial is both ends of the range, so exactly one packet is expected.
    if (wt_.WTDataPeek(context_, newest, newest, 1, &packet, &copied) != 1 || copied != 1) {
        return;
    }
    const PressureInput in = makePressureInput(packet, {.now = system_.tickCount(),
                                                        .freshBatch = true,
                                                        .penMessage = penMessage,
                                                        .checkPointer = true});
    if (judgedTrusted(in)) {
        positionTrusted_ = true;
    }
}

// Reads in chunks until the queue runs dry or the buffer is full. False means the driver returned
// an impossible count; samples already stored then have to be dropped by the caller.
bool WintabSession::drainQueue(TabletSampleBuffer& buffer, std::uint32_t tick) noexcept {
    TabletPacket chunk[kPacketChunk];
    for (;;) {
        const int want = static_cast<int>(
            std::min<std::uint64_t>(TabletSampleBuffer::kCapacity - buffer.count, kPacketChunk));
        const int got = wt_.WTPacketsGet(context_, want, chunk);
        if (got < 0 || got > want) {
            return false;
        }
        for (int i = 0; i < got; ++i) {
            const TabletPacket& p = chunk[i];
            // Serials run on across polls, so a gap between two polls counts.
            if ((p.status & TPS_QUEUE_ERR) != 0 || (serialSeen_ && p.serial - lastSerial_ != 1)) {
                buffer.lostPackets = true;
            }
            lastSerial_ = p.serial;
            serialSeen_ = true;
            TabletSample& s = buffer.samples[buffer.count++];
            s.time = p.time;
            s.cursor = p.cursor;
            s.pressure = sampleVerdict(p);
            // sampleVerdict judged the packet at its own time, which gives age 0, so the real age
            // is put in afterwards.
            s.pressure.ageMs = packetAgeMs(p.time, tick);
            s.screenX = 0.0;
            s.screenY = 0.0;
            s.mapped = tabletToScreen(p.x, p.y, s.screenX, s.screenY);
            // Kept beyond this poll, so that a later poll that finds the queue empty can still
            // judge the last known packet.
            lastPacket_ = p;
            packetSeen_ = true;
        }
        // A short chunk means the queue is empty; a full one may have more behind it.
        if (got < want || buffer.count >= TabletSampleBuffer::kCapacity) {
            return true;
        }
    }
}

PressureResult WintabSession::verdictBeforeAnyPacket(bool penMessage) noexcept {
    PressureStatus status = PressureStatus::WaitingForPen;
    LOGCONTEXTA ctx;
    if (wt_.WTGetA != nullptr && wt_.WTGetA(context_, &ctx)) {
        // Disabled is tested first and so wins when both bits are set.
        if ((ctx.lcStatus & CXS_DISABLED) != 0) {
            status = PressureStatus::ContextDisabled;
        } else if ((ctx.lcStatus & CXS_OBSCURED) != 0) {
            status = PressureStatus::OwnedByOtherContext;
        }
    }
    // Only a context that works may let a pen message hold the stroke.
    return bareVerdict(status, status == PressureStatus::WaitingForPen && penMessage);
}

PressureResult WintabSession::readPackets(TabletSampleBuffer& buffer) noexcept {
    buffer.reset();
    buffer.queueSize = queueSize_;
    const bool penMessage = penMessageNow();
    const std::uint32_t tick = system_.tickCount();
    // Also clears the lost-packet flag and the queue size, so a dropped poll hands on nothing but
    // its status.
    const auto dropPoll = [&buffer](PressureStatus status, bool eligible) {
        buffer.reset();
        return bareVerdict(status, eligible);
    };

    LOGCONTEXTA ctx;
    if (wt_.WTGetA != nullptr && wt_.WTGetA(context_, &ctx)) {
        if (!packetFormatIsOurs(ctx)) {
            return dropPoll(PressureStatus::PacketError, false);
        }
        // Read again at each poll, before any packet is converted, so that a mapping changed since
        // opening applies to this batch.
        readMapping(ctx);
    }
    probeTrust(penMessage);
    if (!drainQueue(buffer, tick)) {
        return dropPoll(PressureStatus::PacketError, false);
    }
    buffer.bufferFull = buffer.count == TabletSampleBuffer::kCapacity;
    const bool freshBatch = buffer.count > 0;

    const std::uint64_t extra = system_.messageExtraInfo();
    // Tested after the drain, so packets queued during touch input are already removed and cannot
    // turn up in the next poll.
    if (hasPenSignature(extra) && (extra & kTouchBit) != 0) {
        return dropPoll(PressureStatus::TouchInput, penMessage);
    }
    if (!packetSeen_) {
        return verdictBeforeAnyPacket(penMessage);
    }

    // Read again because draining takes time and packets may arrive meanwhile; the verdict and the
    // final sample ages use this later tick.
    const std::uint32_t t = system_.tickCount();
    const PressureInput in = makePressureInput(
        lastPacket_,
        {.now = t, .freshBatch = freshBatch, .penMessage = penMessage, .checkPointer = true});
    // An empty poll judges an old packet again, which must not earn trust, and an invalid mapping
    // makes pointerAgreesWith true without a comparison.
    if (freshBatch && mappingValid_ && judgedTrusted(in)) {
        positionTrusted_ = true;
    }
    // Done after the trust decision, so a batch whose newest packet agrees with the pointer also
    // has its earlier samples marked as mapped.
    for (std::uint64_t i = 0; i < buffer.count; ++i) {
        TabletSample& s = buffer.samples[i];
        s.mapped = s.mapped && positionTrusted_;
        s.pressure.ageMs = packetAgeMs(s.time, t);
    }
    return evaluatePressure(in);
}

}  // namespace brenvallis
