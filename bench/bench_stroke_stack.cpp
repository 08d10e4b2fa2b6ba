// The Stroke Stack of the Effect Controls panel through EffectMain, on
// 10^5 strokes of 1 point against 10^5 strokes of 40 points (about 52 MiB,
// near the 64 MiB a stored mask may hold, so 10^3 points a stroke cannot
// be stored): a redraw of the panel once its view is cached, a cursor event
// over a row, a click that only selects, and an edit (the Mode cell) with
// its one write, against the encoding of the same document alone, which
// every edit pays. The smaller stack fits the render document cache; the
// larger one does not, and the panel holds its Document itself.
//
// Counters per event: points decoded (through the panel's loads), heap
// allocations (the simulated host's included) and mask writes; and for an
// edit the strokes whose point storage differs between the Document before
// and the one after it, both read as the panel reads them (the render
// document cache's for the small stack, the panel's own hold for the large
// one, without decoding), which counts every copy of points the edit made.
//
// Value scrubs of the Hardness cell: a drag stream of 1,000 events a second
// on the host's fake clock, a pixel each way, over a page of strokes, 10^4
// and 10^5 strokes of 40 points, counting the writes a second of that clock
// (the scrub's 16 ms throttle allows 62.5 and the first step at once); and
// one scrub application (a drag event 16 ms after the last) on 10^4 strokes
// of 1 and of 40 points and on 10^5 of 40 against the encoding of the same
// stack alone, with the strokes whose point storage the write copied and the
// bytes the event allocated beside the bytes of the stack's points.
//
//   build/native/bench/bench_stroke_stack

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/mask_format.h"
#include "host/render_document_cache.h"
#include "panel/mask_document_holder.h"
#include "tests/panel/panel_host.h"

// The counting allocator replaces operator new and delete in this program.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

bool g_counting = false;
std::uint64_t g_allocations = 0;
std::uint64_t g_bytes = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (g_counting) {
        ++g_allocations;
        g_bytes += size;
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

namespace {

using namespace brenvallis;
using brenvallis::testing::kModeX;
using brenvallis::testing::kSelectOnlyX;
using brenvallis::testing::PanelHost;

// Allocations made while one lives.
class CountedAllocations {
  public:
    CountedAllocations() : start_(g_allocations), bytesStart_(g_bytes) { g_counting = true; }
    ~CountedAllocations() { g_counting = false; }
    std::uint64_t count() const { return g_allocations - start_; }
    std::uint64_t bytes() const { return g_bytes - bytesStart_; }

  private:
    std::uint64_t start_;
    std::uint64_t bytesStart_;
};

// The panel's loads, with the points each one decoded.
std::uint64_t g_pointsDecoded = 0;
std::shared_ptr<const Document> countedLoad(const PF_InData* in, PF_Handle handle,
                                            ae::DocumentLoadInfo* info) {
    auto document = ae::loadMaskDocument(in, handle, info);
    g_pointsDecoded += info->pointCount;
    return document;
}

constexpr std::size_t kStrokes = 100'000;

std::vector<Stroke> stackOf(std::size_t count, std::int64_t pointsPerStroke) {
    std::vector<Stroke> strokes(count);
    for (std::size_t i = 0; i < count; ++i) {
        strokes[i].id = i + 1;
        for (std::int64_t j = 0; j < pointsPerStroke; ++j) {
            strokes[i].points.pushBack(
                Point{static_cast<float>(j % 1920), static_cast<float>(i % 1080), 1.0f});
        }
    }
    return strokes;
}

std::vector<Stroke> stack(std::int64_t pointsPerStroke) {
    return stackOf(kStrokes, pointsPerStroke);
}

// The panel open over the stack, its view cached by a first click.
std::unique_ptr<PanelHost> panelOver(std::int64_t pointsPerStroke) {
    auto p = std::make_unique<PanelHost>();
    p->params.setKeepUndoValues(false);  // no copies of a 52 MiB parameter
    p->host.heap.setMovesOnLock(false);
    p->setMask(stack(pointsPerStroke));
    p->tapRow(0, kSelectOnlyX);
    p->state()->maskDocument.setLoader(&countedLoad);
    return p;
}

// The Document of the mask as the panel reads it, through its hold: the
// render document cache's when the cache keeps it, else the one the panel
// holds itself.
std::shared_ptr<const Document> panelDocument(PanelHost& p, ae::DocumentLoadInfo* info) {
    return p.state()->maskDocument.load(p.host.in.get(),
                                        p.params[ae::kParamMaskStrokes].u.arb_d.value, info);
}

// Strokes whose point storage differs between two Documents of the stack.
std::int64_t strokesWithOtherStorage(const Document& before, const Document& after) {
    std::int64_t n = 0;
    for (std::size_t i = 0; i < after.strokes.size() && i < before.strokes.size(); ++i) {
        n += after.strokes[i].points.storage() != before.strokes[i].points.storage() ? 1 : 0;
    }
    return n;
}

bool wroteStrokes(const simhost::EventOutcome& o) {
    return std::find(o.changed.begin(), o.changed.end(), ae::kParamMaskStrokes) != o.changed.end();
}

// Per-event averages of what the timed events did.
struct EventCounts {
    std::uint64_t allocations = 0;
    std::uint64_t pointsDecoded = 0;
    std::uint64_t writes = 0;

    void report(benchmark::State& state) const {
        const auto perEvent = benchmark::Counter::kAvgIterations;
        state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), perEvent);
        state.counters["points_decoded"] =
            benchmark::Counter(static_cast<double>(pointsDecoded), perEvent);
        state.counters["writes"] = benchmark::Counter(static_cast<double>(writes), perEvent);
    }
};

// One timed event, counted.
template <typename Event>
void countEvent(EventCounts& counts, Event&& event) {
    const std::uint64_t decodedBefore = g_pointsDecoded;
    const CountedAllocations allocations;
    counts.writes += wroteStrokes(event()) ? 1 : 0;
    counts.allocations += allocations.count();
    counts.pointsDecoded += g_pointsDecoded - decodedBefore;
}

void BM_StackRedraw(benchmark::State& state) {
    const auto p = panelOver(state.range(0));
    EventCounts counts;
    for (auto _ : state) {
        countEvent(counts, [&] { return p->events.draw(p->panel); });
    }
    counts.report(state);
}

void BM_StackHover(benchmark::State& state) {
    const auto p = panelOver(state.range(0));
    EventCounts counts;
    std::int32_t row = 0;
    for (auto _ : state) {
        row = (row + 1) % 11;
        countEvent(counts,
                   [&] { return p->events.hover(p->panel, PanelHost::rowPoint(row, 180)); });
    }
    counts.report(state);
}

void BM_StackSelectClick(benchmark::State& state) {
    const auto p = panelOver(state.range(0));
    EventCounts counts;
    std::int32_t row = 0;
    for (auto _ : state) {
        row = 1 - row;  // a different stroke each time, so "Selected stroke" changes
        countEvent(counts, [&] { return p->tapRow(row, kSelectOnlyX); });
    }
    counts.report(state);
}

void BM_StackEdit(benchmark::State& state) {
    const auto p = panelOver(state.range(0));
    EventCounts counts;
    std::int64_t copiedPoints = 0;
    bool writtenDocumentKept = true;
    for (auto _ : state) {
        state.PauseTiming();
        const auto before = panelDocument(*p, nullptr);
        state.ResumeTiming();
        countEvent(counts, [&] { return p->tapRow(0, kModeX); });
        state.PauseTiming();
        // The written Document as the writer left it, in the cache or in the
        // panel's hold; one decoded afresh would differ whatever the edit did.
        ae::DocumentLoadInfo info;
        const auto after = panelDocument(*p, &info);
        writtenDocumentKept = writtenDocumentKept && info.reused;
        copiedPoints += strokesWithOtherStorage(*before, *after);
        state.ResumeTiming();
    }
    counts.report(state);
    if (writtenDocumentKept) {
        state.counters["strokes_with_copied_points"] = static_cast<double>(copiedPoints);
    }
}

// The floor of an edit: the document encoded once.
void BM_EncodeStack(benchmark::State& state) {
    const std::vector<Stroke> strokes = stack(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(writeMaskBinary(strokes).size());
    }
}

constexpr std::int32_t kHardnessX = 290;

// The panel open over `count` strokes of `points` points at hardness 0.5,
// with a scrub of the bottom stroke's Hardness pressed.
std::unique_ptr<PanelHost> scrubbing(std::size_t count, std::int64_t points, PF_Point& press) {
    auto p = std::make_unique<PanelHost>();
    p->params.setKeepUndoValues(false);
    p->host.heap.setMovesOnLock(false);
    std::vector<Stroke> strokes = stackOf(count, points);
    for (Stroke& s : strokes) {
        s.hardness = 0.5f;
    }
    p->setMask(strokes);
    p->tapRow(0, kSelectOnlyX);
    p->state()->maskDocument.setLoader(&countedLoad);
    press = PanelHost::rowPoint(0, kHardnessX);
    p->events.press(p->panel, press);
    return p;
}

// A pixel a millisecond, back and forth over 40 pixels, so the value
// changes at every event.
std::int32_t sweep(std::uint64_t event) {
    const auto t = static_cast<std::int32_t>(event % 80);
    return t < 40 ? t + 1 : 79 - t;
}

void BM_ScrubDragStream(benchmark::State& state) {
    PF_Point press{};
    const auto p = scrubbing(static_cast<std::size_t>(state.range(0)), 40, press);
    std::uint64_t events = 0;
    std::uint64_t writes = 0;
    for (auto _ : state) {
        p->clock.advance(1'000);
        writes += wroteStrokes(p->events.drag(p->panel, PF_Point{press.h - sweep(events), press.v}))
                      ? 1
                      : 0;
        ++events;
    }
    p->events.release(p->panel, press);
    // Events are 1 ms apart on the host's clock.
    state.counters["writes_per_s"] =
        static_cast<double>(writes) * 1000.0 / static_cast<double>(events);
    state.counters["writes"] =
        benchmark::Counter(static_cast<double>(writes), benchmark::Counter::kAvgIterations);
}

void BM_ScrubApplication(benchmark::State& state) {
    PF_Point press{};
    const auto strokes = static_cast<std::size_t>(state.range(1));
    const auto p = scrubbing(strokes, state.range(0), press);
    EventCounts counts;
    std::uint64_t bytes = 0;
    std::int64_t copiedPoints = 0;
    bool writtenDocumentKept = true;
    std::uint64_t events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p->clock.advance(16'000);
        const auto before = panelDocument(*p, nullptr);
        state.ResumeTiming();
        const std::uint64_t bytesBefore = g_bytes;
        countEvent(counts, [&] {
            return p->events.drag(p->panel,
                                  PF_Point{press.h - 1 - static_cast<A_long>(events & 1), press.v});
        });
        bytes += g_bytes - bytesBefore;
        ++events;
        state.PauseTiming();
        ae::DocumentLoadInfo info;
        const auto after = panelDocument(*p, &info);
        writtenDocumentKept = writtenDocumentKept && info.reused;
        copiedPoints += strokesWithOtherStorage(*before, *after);
        state.ResumeTiming();
    }
    counts.report(state);
    state.counters["alloc_bytes"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    state.counters["point_bytes"] =
        static_cast<double>(strokes * static_cast<std::size_t>(state.range(0)) * sizeof(Point));
    state.counters["mask_bytes"] = static_cast<double>(p->maskBytes().size());
    if (writtenDocumentKept) {
        state.counters["strokes_with_copied_points"] = static_cast<double>(copiedPoints);
    }
}

void BM_EncodeStack10k(benchmark::State& state) {
    const std::vector<Stroke> strokes = stackOf(10'000, state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(writeMaskBinary(strokes).size());
    }
}

BENCHMARK(BM_StackRedraw)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackHover)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackSelectClick)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackEdit)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EncodeStack)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrubDragStream)
    ->Arg(11)
    ->Arg(10'000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);
BENCHMARK(BM_ScrubDragStream)->Arg(100'000)->Unit(benchmark::kMicrosecond)->Iterations(250);
BENCHMARK(BM_ScrubApplication)
    ->Args({1, 10'000})
    ->Args({40, 10'000})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);
// In the unit of the encoding it is compared with.
BENCHMARK(BM_ScrubApplication)->Args({40, 100'000})->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_EncodeStack10k)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return brenvallis::bench::runWithRatios(argc, argv, [](const auto& r) {
        std::printf("\nA scrub application against the encoding of the stack:\n");
        for (const char* shape : {"/1", "/40"}) {
            r.printTimeRatio(std::string("BM_ScrubApplication") + shape + "/10000/iterations:50",
                             std::string("BM_EncodeStack10k") + shape);
        }
        r.printTimeRatio("BM_ScrubApplication/40/100000/iterations:50",
                         "BM_EncodeStack/40/iterations:5");
    });
}
