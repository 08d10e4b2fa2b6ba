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
// allocations (the simulated host's included), for the long strokes the
// allocations of one stroke's point vector (a decode makes one a stroke, and
// so would a copy of the points), and mask writes; and, where the render
// document cache keeps the written Document, the strokes whose point storage
// differs from the Document before the edit.
//
//   build/native/bench/bench_stroke_stack

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "core/mask_format.h"
#include "host/render_document_cache.h"
#include "panel/mask_document_holder.h"
#include "tests/panel/panel_host.h"

// The counting allocator replaces operator new and delete in this program.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

bool g_counting = false;
std::uint64_t g_allocations = 0;
// Allocations of exactly this size: the point vector of one stroke of the
// large stack (40 points), which a decode or a copy of its points makes.
std::size_t g_pointBufferBytes = 0;
std::uint64_t g_pointBuffers = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (g_counting) {
        ++g_allocations;
        g_pointBuffers += size == g_pointBufferBytes ? 1 : 0;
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
    CountedAllocations() : start_(g_allocations), pointBuffersStart_(g_pointBuffers) {
        g_counting = true;
    }
    ~CountedAllocations() { g_counting = false; }
    std::uint64_t count() const { return g_allocations - start_; }
    std::uint64_t pointBuffers() const { return g_pointBuffers - pointBuffersStart_; }

  private:
    std::uint64_t start_;
    std::uint64_t pointBuffersStart_;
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

std::vector<Stroke> stack(std::int64_t pointsPerStroke) {
    std::vector<Stroke> strokes(kStrokes);
    for (std::size_t i = 0; i < kStrokes; ++i) {
        strokes[i].id = i + 1;
        for (std::int64_t j = 0; j < pointsPerStroke; ++j) {
            strokes[i].points.pushBack(
                Point{static_cast<float>(j % 1920), static_cast<float>(i % 1080), 1.0f});
        }
    }
    return strokes;
}

// The panel open over the stack, its view cached by a first click.
std::unique_ptr<PanelHost> panelOver(std::int64_t pointsPerStroke) {
    auto p = std::make_unique<PanelHost>();
    p->params.setKeepUndoValues(false);  // no copies of a 52 MiB parameter
    p->setMask(stack(pointsPerStroke));
    p->tapRow(0, kSelectOnlyX);
    p->state()->maskDocument.setLoader(&countedLoad);
    // Sizes of a few points are common; only the long strokes' are told apart.
    g_pointBufferBytes =
        pointsPerStroke >= 40 ? static_cast<std::size_t>(pointsPerStroke) * sizeof(Point) : 0;
    return p;
}

std::shared_ptr<const Document> currentDocument(PanelHost& p, ae::DocumentLoadInfo* info) {
    return ae::loadMaskDocument(p.host.in.get(), p.params[ae::kParamMaskStrokes].u.arb_d.value,
                                info);
}

bool wroteStrokes(const simhost::EventOutcome& o) {
    return std::find(o.changed.begin(), o.changed.end(), ae::kParamMaskStrokes) != o.changed.end();
}

// Per-event averages of what the timed events did.
struct EventCounts {
    std::uint64_t allocations = 0;
    std::uint64_t pointBuffers = 0;
    std::uint64_t pointsDecoded = 0;
    std::uint64_t writes = 0;

    void report(benchmark::State& state) const {
        const auto perEvent = benchmark::Counter::kAvgIterations;
        state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), perEvent);
        if (g_pointBufferBytes != 0) {
            state.counters["point_buffers"] =
                benchmark::Counter(static_cast<double>(pointBuffers), perEvent);
        }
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
    counts.pointBuffers += allocations.pointBuffers();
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
        const auto before = currentDocument(*p, nullptr);
        state.ResumeTiming();
        countEvent(counts, [&] { return p->tapRow(0, kModeX); });
        state.PauseTiming();
        // The written Document, when the writer could leave it in the cache;
        // a mask beyond the cache's budget is decoded afresh here, so its
        // point storage differs whatever the edit did.
        ae::DocumentLoadInfo info;
        const auto after = currentDocument(*p, &info);
        writtenDocumentKept = writtenDocumentKept && info.reused;
        for (std::size_t i = 0; i < kStrokes; ++i) {
            copiedPoints +=
                after->strokes[i].points.storage() != before->strokes[i].points.storage();
        }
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

BENCHMARK(BM_StackRedraw)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackHover)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackSelectClick)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackEdit)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EncodeStack)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
