// The tablet reader against a driver that answers anything: entry points
// left out, information records of any size and content, a default context
// of any bytes, queue lengths, packets and packet counts of any value, pen
// and touch messages, moving pointers and clocks. The reader must never
// crash, and what it hands on must hold its promises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "paint/tablet_pressure_reader.h"
#include "platform/simulated_system.h"
#include "simhost/fakes/fake_wintab.h"

namespace {

using namespace brenvallis;

// Hands out the fuzz input front to back. Past its end the reads give zeros, so a short input
// still runs the whole set-up and a reader is built and closed in any case.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    template <class T>
    T value() {
        // Zeroed first, since a value may be cut short: with 2 bytes left, a 4-byte value takes
        // both and its other two bytes stay zero.
        T v{};
        // The inner minimum keeps the subtraction from wrapping; n is at most what is left, so
        // pos_ never passes size_.
        const std::size_t n = std::min(sizeof v, size_ - std::min(pos_, size_));
        std::memcpy(&v, data_ + pos_, n);
        pos_ += n;
        return v;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The information the reader asks for, by category and index.
const std::pair<std::uint32_t, std::uint32_t> kAsked[] = {
    {0, 0},
    {WTI_DEFSYSCTX, 0},
    {WTI_INTERFACE, IFC_NDEVICES},
    {WTI_DEVICES, DVC_NPRESSURE},
    {WTI_DEVICES, DVC_FIRSTCSR},
    {WTI_DEVICES, DVC_NCSRTYPES},
    {WTI_DEVICES + 1, DVC_NPRESSURE},
    {WTI_DEVICES + 1, DVC_FIRSTCSR},
    {WTI_DEVICES + 1, DVC_NCSRTYPES},
    {WTI_CURSORS + 1, CSR_PKTDATA},
    {WTI_CURSORS + 1, CSR_NPBUTTON},
    {WTI_CURSORS + 1, CSR_BUTTONMAP},
    {WTI_CURSORS + 2, CSR_PKTDATA},
};

const char* const kEntryPoints[] = {"WTInfoA",        "WTOpenA",          "WTClose",
                                    "WTPacketsGet",   "WTGetA",           "WTQueueSizeGet",
                                    "WTQueueSizeSet", "WTQueuePacketsEx", "WTDataPeek"};

void check(bool ok) {
    if (!ok) {
        // Traps on the spot, in every build type, so a broken promise ends the run just as a crash
        // does.
        __builtin_trap();
    }
}

// An inactive verdict must carry exactly 1.0. An active one lies in 0 to 1, and a NaN is refused
// too, because both comparisons are false for it.
void checkVerdict(const PressureResult& r) {
    check(static_cast<std::uint32_t>(r.status) <= 18);
    if (r.active) {
        check(r.pressure >= 0.0f && r.pressure <= 1.0f);
    } else {
        check(r.pressure == 1.0f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    platform::SimulatedSystem sys;
    simhost::FakeWintab fake;

    const auto missingBits = in.value<std::uint16_t>();
    std::vector<std::string> missing;
    for (int i = 0; i < 9; ++i) {
        // Bit 15 switches the removal on and bits 0 to 8 pick the names: 0x8001 leaves out WTInfoA
        // alone, while 0x0001 leaves out nothing.
        if ((missingBits >> i) & 1 && (missingBits >> 15) & 1) {
            missing.push_back(kEntryPoints[i]);
        }
    }
    sys.addSystemLibrary("Wintab32.dll", simhost::FakeWintab::entryPoints(missing));

    // Records replaced by arbitrary bytes, sizes reported at will.
    const int replaced = in.byte() % 8;
    for (int i = 0; i < replaced; ++i) {
        // A key drawn twice keeps the later answer.
        const auto& key = kAsked[in.byte() % std::size(kAsked)];
        std::vector<std::uint8_t> bytes(in.byte() % 180);
        for (auto& b : bytes) {
            b = in.byte();
        }
        simhost::FakeWintab::InfoAnswer answer;
        answer.bytes = std::move(bytes);
        // Each reported size is drawn apart from the record's real length, so it can claim more or
        // fewer bytes than the record holds.
        if (in.byte() & 1) {
            answer.sizeWithoutBuffer = in.byte();
        }
        if (in.byte() & 1) {
            answer.sizeWithBuffer = in.byte();
        }
        fake.info[key] = std::move(answer);
    }
    fake.queueLength = in.value<std::int16_t>();
    fake.largestAcceptedQueue = in.value<std::int16_t>();
    if (in.byte() & 1) {
        fake.openPktData = in.value<std::uint32_t>();
    }
    fake.openDevice = in.byte();

    // One buffer and one reader serve all polls, so whatever a poll leaves in either is the
    // starting state of the next.
    auto buffer = std::make_unique<TabletSampleBuffer>();
    TabletPressureReader reader(&sys);
    for (int poll = 0; poll < 6 && !in.empty(); ++poll) {
        sys.tick = in.value<std::uint32_t>();
        sys.messageTimeValue = in.value<std::uint32_t>();
        sys.extraInfo = in.byte() & 1 ? 0xFF515700u | in.byte() : 0;
        sys.cursorX = in.value<std::int16_t>();
        sys.cursorY = in.value<std::int16_t>();
        // Taken for one byte value in eight, zero included, so an exhausted input takes it as
        // well.
        if (in.byte() % 8 == 0) {
            fake.openContext.lcSysMode = in.byte() & 1;
            fake.openContext.lcSysExtX = in.value<std::int32_t>();
            fake.openContext.lcOutExtY = in.value<std::int32_t>();
        }
        // Cleared at each poll, so a forced result lasts for that poll only.
        fake.packetsGetResult.reset();
        if (in.byte() % 16 == 0) {
            fake.packetsGetResult = in.value<std::int16_t>();
        }
        const int packets = in.value<std::uint16_t>() % 1600;
        // Stops early when the input runs out; the last packet may then be partly zeros. Packets
        // are added without emptying the queue here.
        for (int i = 0; i < packets && !in.empty(); ++i) {
            fake.queue.push_back(in.value<TabletPacket>());
        }
        const PressureResult r = reader.poll(*buffer);
        checkVerdict(r);
        // Checked before the loop below, which trusts the count as its bound. A full flag demands
        // a full buffer, but a full buffer need not set the flag.
        check(buffer->count <= TabletSampleBuffer::kCapacity);
        check(!buffer->bufferFull || buffer->count == TabletSampleBuffer::kCapacity);
        for (std::uint64_t i = 0; i < buffer->count; ++i) {
            const TabletSample& s = buffer->samples[i];
            checkVerdict(s.pressure);
            check(!s.mapped || (std::isfinite(s.screenX) && std::isfinite(s.screenY)));
        }
    }
    // Closed by hand, so that the library and hidden window counts can be checked while the
    // simulated system still exists.
    reader.close();
    check(sys.loadedLibraries() == 0 && sys.liveHiddenWindows() == 0);
    return 0;
}
