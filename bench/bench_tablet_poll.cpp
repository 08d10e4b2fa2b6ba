// One tablet poll of a full queue (1,024 packets) through the Wintab reader
// and the fake driver, against memcpy of the same 32 KiB of packets: a pen
// stroke, a hovering pen, the pen and its eraser end alternating (a cursor
// reload per packet, the worst shape), and an empty poll. The "allocs"
// counter is the allocations per poll (it must be 0).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "paint/tablet_pressure_reader.h"
#include "platform/simulated_system.h"
#include "simhost/fakes/fake_wintab.h"

// The counting allocator replaces operator new and delete in this program;
// GCC cannot tell that its free() pairs with its own malloc().
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

bool counting = false;
std::uint64_t allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (counting) {
        ++allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace brenvallis {
namespace {

using simhost::FakeWintab;

enum class Shape { PenStroke, Hover, CursorFlip, Empty };

void pollFullQueue(benchmark::State& state, Shape shape) {
    platform::SimulatedSystem sys;
    FakeWintab fake;
    sys.addSystemLibrary("Wintab32.dll", FakeWintab::entryPoints());
    sys.tick = 100'000;
    auto buffer = std::make_unique<TabletSampleBuffer>();
    TabletPressureReader reader(&sys);
    reader.poll(*buffer);

    const int packets = shape == Shape::Empty ? 0 : 1024;
    for (int i = 0; i < packets; ++i) {
        const std::uint32_t pressure = shape == Shape::Hover ? 0 : 200 + (i % 600);
        TabletPacket p = fake.penPacket(3000 + i, 2000, pressure, sys.tick - 1024 + i);
        if (shape == Shape::CursorFlip && i % 2 == 1) {
            p.cursor = simhost::kFakeEraserCursor;
        }
        fake.queue.push_back(p);
    }
    // Where the newest packet maps, so the positions are trusted.
    sys.cursorX = (3000 + 1023) / 10;
    sys.cursorY = 200;

    allocations = 0;
    counting = true;
    std::uint64_t polls = 0;
    for (auto _ : state) {
        fake.nextUnread = 0;  // the same packets queued again
        const PressureResult r = reader.poll(*buffer);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(buffer->samples[0]);
        ++polls;
    }
    counting = false;
    if (buffer->count != static_cast<std::uint64_t>(packets)) {
        state.SkipWithError("the poll did not read every packet");
    }
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(polls);
    state.counters["ns_per_packet"] =
        benchmark::Counter(static_cast<double>(polls) * packets,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PollPenStroke(benchmark::State& state) {
    pollFullQueue(state, Shape::PenStroke);
}
void BM_PollHover(benchmark::State& state) {
    pollFullQueue(state, Shape::Hover);
}
void BM_PollCursorFlip(benchmark::State& state) {
    pollFullQueue(state, Shape::CursorFlip);
}
void BM_PollEmpty(benchmark::State& state) {
    pollFullQueue(state, Shape::Empty);
}

// The floor: the 1,024 packets copied once, as any driver read must.
void BM_MemcpyPackets(benchmark::State& state) {
    std::vector<TabletPacket> from(1024);
    std::vector<TabletPacket> to(1024);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(TabletPacket));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_MemcpyPackets);
BENCHMARK(BM_PollPenStroke);
BENCHMARK(BM_PollHover);
BENCHMARK(BM_PollCursorFlip);
BENCHMARK(BM_PollEmpty);

}  // namespace
}  // namespace brenvallis

BENCHMARK_MAIN();
