// The "Mask Strokes" store, measured through the simulated host's handles:
//  - loadMaskDocument per frame while the last stroke grows by 8 points a
//    frame, against a full decode of the same bytes (no effect reference, so
//    no cache), and against one memcmp of the handle's bytes (the floor of
//    a frame that must look at every committed byte), for documents of 10,
//    1,000 and 100,000 strokes of 16 points and of 1,000 strokes of 20 to 200
//    points (argument 0 for the points);
//  - commitStrokeToMaskParam per paced write against the committed size,
//    with the floor it should approach: two comparisons of the committed
//    part and one copy of the new stroke's bytes;
//  - FLATTEN and COPY through the arbitrary-data callback against memcpy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/mask_format.h"
#include "entry/effect_main.h"
#include "host/mask_writers.h"
#include "host/process_caches.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/arbitrary_host.h"
#include "simhost/host/sim_host.h"

namespace {

using namespace brenvallis;
using namespace brenvallis::ae;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPointsPerStroke = 16;

Stroke strokeWith(std::size_t points, int seed) {
    Stroke s;
    s.id = static_cast<std::uint64_t>(seed) + 1;
    auto& pts = s.points.mutablePoints(false);
    pts.reserve(points);
    for (std::size_t i = 0; i < points; ++i) {
        pts.push_back(Point{static_cast<float>(seed % 1000) + 0.25f * static_cast<float>(i),
                            static_cast<float>(i % 101), 0.75f});
    }
    return s;
}

// Strokes of `pointsEach` points, or of 20 to 200 points when it is 0.
std::vector<Stroke> documentOf(std::size_t count, std::size_t pointsEach = kPointsPerStroke) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> points(20, 200);
    std::vector<Stroke> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(strokeWith(pointsEach != 0 ? pointsEach : points(rng), static_cast<int>(i)));
    }
    return out;
}

// A painting session in miniature: the committed strokes of a document and
// a last stroke that grows by 8 points every frame (starting over after 64
// frames), written in place into the parameter's handle.
struct PaintedParameter {
    explicit PaintedParameter(std::size_t count, std::size_t pointsEach = kPointsPerStroke)
        : strokes(documentOf(count - 1, pointsEach)) {
        host.heap.setMovesOnLock(false);  // the host's copies are not the store's cost
        param.u.arb_d.value = host.heap.adopt(writeMaskBinary(strokes));
        record = loadCommittedMaskBytes(host.in.get(), param.u.arb_d.value, strokes);
        path = strokeWith(8 * 64, 777);
    }
    ~PaintedParameter() { host.heap.dispose(param.u.arb_d.value); }

    // One paced write of the growing stroke.
    void nextFrame() {
        frame = frame % 64 + 1;
        Stroke s = path;
        s.points.resize(8 * frame);
        const std::size_t reuse = record.pendingAppended ? std::min(previous, s.points.size()) : 0;
        commitStrokeToMaskParam(host.in.get(), param, s, record, reuse);
        previous = s.points.size();
    }

    simhost::SimHost host{&EffectMain, &PluginDataEntryFunction2};
    std::vector<Stroke> strokes;
    PF_ParamDef param{};
    CommittedMaskBytes record;
    Stroke path;
    std::size_t frame = 0;
    std::size_t previous = 0;
};

template <class F>
double timed(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_LoadMaskDocumentPerFrame(benchmark::State& state) {
    processCaches().documents.clear();
    PaintedParameter p(static_cast<std::size_t>(state.range(0)),
                       static_cast<std::size_t>(state.range(1)));
    p.nextFrame();
    loadMaskDocument(p.host.in.get(), p.param.u.arb_d.value);
    std::uint64_t decodedPoints = 0;
    for (auto _ : state) {
        p.nextFrame();
        DocumentLoadInfo info;
        state.SetIterationTime(timed([&] {
            auto doc = loadMaskDocument(p.host.in.get(), p.param.u.arb_d.value, &info);
            benchmark::DoNotOptimize(doc);
        }));
        decodedPoints += info.pointCount;
    }
    state.counters["points/frame"] =
        benchmark::Counter(static_cast<double>(decodedPoints), benchmark::Counter::kAvgIterations);
    processCaches().documents.clear();
}

void BM_FullDecodePerFrame(benchmark::State& state) {
    PaintedParameter p(static_cast<std::size_t>(state.range(0)),
                       static_cast<std::size_t>(state.range(1)));
    PF_InData uncached = *p.host.in.get();
    uncached.effect_ref = nullptr;  // no entry: every load decodes everything
    for (auto _ : state) {
        p.nextFrame();
        state.SetIterationTime(timed([&] {
            auto doc = loadMaskDocument(&uncached, p.param.u.arb_d.value);
            benchmark::DoNotOptimize(doc);
        }));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(p.host.heap.size(p.param.u.arb_d.value)));
}

// One memcmp of the handle's bytes against an equal copy, per frame.
void BM_MemcmpHandlePerFrame(benchmark::State& state) {
    PaintedParameter p(static_cast<std::size_t>(state.range(0)),
                       static_cast<std::size_t>(state.range(1)));
    p.nextFrame();
    const Bytes copy = p.host.heap.bytes(p.param.u.arb_d.value);
    for (auto _ : state) {
        p.nextFrame();
        const Bytes& now = p.host.heap.bytes(p.param.u.arb_d.value);
        const std::size_t n = std::min(now.size(), copy.size());
        state.SetIterationTime(
            timed([&] { benchmark::DoNotOptimize(std::memcmp(now.data(), copy.data(), n)); }));
    }
}

// {strokes, points per committed stroke (0: 20 to 200)}. 100,000 strokes of
// 16 points exceed the cache's 32 MiB budget (blob plus Document), so those
// frames decode in full by the rule; with 4 points they fit.
void documentShapes(benchmark::internal::Benchmark* b) {
    b->Args({10, 16})->Args({1000, 16})->Args({1000, 0})->Args({100000, 16})->Args({100000, 4});
}
BENCHMARK(BM_LoadMaskDocumentPerFrame)
    ->Apply(documentShapes)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDecodePerFrame)
    ->Apply(documentShapes)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcmpHandlePerFrame)
    ->Apply(documentShapes)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Strokes of 16 points are 260 bytes; the committed document is sized to
// about the requested byte count.
std::size_t strokesForBytes(std::int64_t bytes) {
    return std::max<std::size_t>(2, static_cast<std::size_t>(bytes) / (68 + 12 * kPointsPerStroke));
}

void BM_CommitPacedWrite(benchmark::State& state) {
    PaintedParameter p(strokesForBytes(state.range(0)));
    p.nextFrame();
    for (auto _ : state) {
        p.nextFrame();
    }
    state.counters["committed"] = static_cast<double>(bytesOf(p.record.committed).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytesOf(p.record.committed).size()));
}

// The floor of a paced write: compare the committed part twice and copy
// the stroke's bytes (the average pending stroke of the cycle above).
void BM_CommitFloor(benchmark::State& state) {
    const MaskBlob committed = writeMaskBinary(documentOf(strokesForBytes(state.range(0))));
    const MaskBlob handle = committed;
    Bytes stroke(68 + 12 * 8 * 32);
    Bytes target(stroke.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memcmp(committed.data(), handle.data(), committed.size()));
        benchmark::DoNotOptimize(std::memcmp(committed.data(), handle.data(), committed.size()));
        std::memcpy(target.data(), stroke.data(), stroke.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(committed.size()));
}

// What the simulated host's resize costs by itself at each size: it moves
// every block to new memory, so each paced write pays one copy of the
// whole handle on top of the store's own work.
void BM_HostResize(benchmark::State& state) {
    PaintedParameter p(strokesForBytes(state.range(0)));
    PF_Handle h = p.param.u.arb_d.value;
    const std::size_t base = p.host.heap.size(h);
    std::size_t extra = 0;
    for (auto _ : state) {
        extra = extra % 64 + 1;
        benchmark::DoNotOptimize(p.host.heap.resize(base + 68 + 96 * extra, &h));
    }
    p.param.u.arb_d.value = h;
}

BENCHMARK(BM_CommitPacedWrite)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 32 << 20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitFloor)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 32 << 20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostResize)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 32 << 20)
    ->Unit(benchmark::kMicrosecond);

// FLATTEN and COPY of a handle of the given size, and memcpy of as many bytes.
struct StoredMask {
    explicit StoredMask(std::int64_t bytes) {
        host.heap.setMovesOnLock(false);
        h = host.heap.adopt(writeMaskBinary(documentOf(strokesForBytes(bytes))));
        size = host.heap.size(h);
    }
    ~StoredMask() { host.heap.dispose(h); }
    simhost::SimHost host{&EffectMain, &PluginDataEntryFunction2};
    simhost::ArbitraryHost arb{host, 12};
    PF_Handle h = nullptr;
    std::size_t size = 0;
};

void BM_Flatten(benchmark::State& state) {
    StoredMask m(state.range(0));
    Bytes buffer(m.size);
    PF_ArbParamsExtra x;
    std::memset(&x, 0, sizeof x);
    x.which_function = PF_Arbitrary_FLATTEN_FUNC;
    x.u.flatten_func_params.arbH = m.h;
    x.u.flatten_func_params.buf_sizeLu = static_cast<A_u_long>(buffer.size());
    x.u.flatten_func_params.flat_dataPV = buffer.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.arb.call(x));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size));
}

void BM_Copy(benchmark::State& state) {
    StoredMask m(state.range(0));
    for (auto _ : state) {
        PF_Handle copy = nullptr;
        benchmark::DoNotOptimize(m.arb.copy(m.h, copy));
        state.PauseTiming();
        m.host.heap.dispose(copy);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size));
}

void BM_Memcpy(benchmark::State& state) {
    StoredMask m(state.range(0));
    const Bytes source = m.host.heap.bytes(m.h);
    Bytes target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size));
}

// A new buffer of the size, filled: what COPY does besides the host's calls.
void BM_AllocateAndMemcpy(benchmark::State& state) {
    StoredMask m(state.range(0));
    const Bytes source = m.host.heap.bytes(m.h);
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> target(new std::uint8_t[source.size()]);
        std::memcpy(target.get(), source.data(), source.size());
        benchmark::DoNotOptimize(target.get());
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size));
}

BENCHMARK(BM_Flatten)->RangeMultiplier(16)->Range(1 << 10, 16 << 20);
BENCHMARK(BM_Memcpy)->RangeMultiplier(16)->Range(1 << 10, 16 << 20);
BENCHMARK(BM_Copy)->RangeMultiplier(16)->Range(1 << 10, 16 << 20);
BENCHMARK(BM_AllocateAndMemcpy)->RangeMultiplier(16)->Range(1 << 10, 16 << 20);

}  // namespace

int main(int argc, char** argv) {
    return brenvallis::bench::runWithRatios(argc, argv, [](const auto& r) {
        std::printf(
            "\nloadMaskDocument per frame against one memcmp of the handle, and "
            "against a full decode:\n");
        for (const char* shape : {"/10/16", "/1000/16", "/1000/0", "/100000/16", "/100000/4"}) {
            const std::string load = std::string("BM_LoadMaskDocumentPerFrame") + shape;
            r.printTimeRatio(load + "/manual_time",
                             std::string("BM_MemcmpHandlePerFrame") + shape + "/manual_time");
            r.printTimeRatio(load + "/manual_time",
                             std::string("BM_FullDecodePerFrame") + shape + "/manual_time");
        }
    });
}
