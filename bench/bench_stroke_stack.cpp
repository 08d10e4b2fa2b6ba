// The Stroke Stack of the Effect Controls panel through EffectMain, on
// 10^5 strokes of 1 point against 10^5 strokes of 40 points (about 48 MiB,
// near the 64 MiB a stored mask may hold, so 10^3 points a stroke cannot
// be stored): a redraw of the panel once its view is cached, a click that
// only selects, and an edit (the Mode cell) with its one write, against the
// encoding of the same document alone, which every edit pays. Counters say
// what was written and how many strokes had their points copied.
//
//   build/native/bench/bench_stroke_stack

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/mask_format.h"
#include "host/render_document_cache.h"
#include "tests/panel/panel_host.h"

namespace {

using namespace brenvallis;
using brenvallis::testing::kModeX;
using brenvallis::testing::kSelectOnlyX;
using brenvallis::testing::PanelHost;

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
    p->params.setKeepUndoValues(false);  // no copies of a 48 MiB parameter
    p->setMask(stack(pointsPerStroke));
    p->tapRow(0, kSelectOnlyX);
    return p;
}

std::shared_ptr<const Document> currentDocument(PanelHost& p) {
    return ae::loadMaskDocument(p.host.in.get(), p.params[ae::kParamMaskStrokes].u.arb_d.value);
}

bool wroteStrokes(const simhost::EventOutcome& o) {
    return std::find(o.changed.begin(), o.changed.end(), ae::kParamMaskStrokes) != o.changed.end();
}

void BM_StackRedraw(benchmark::State& state) {
    const auto p = panelOver(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(p->events.draw(p->panel).err);
    }
}

void BM_StackSelectClick(benchmark::State& state) {
    const auto p = panelOver(state.range(0));
    std::int64_t writes = 0;
    std::int32_t row = 0;
    for (auto _ : state) {
        row = 1 - row;  // a different stroke each time, so "Selected stroke" changes
        writes += wroteStrokes(p->tapRow(row, kSelectOnlyX)) ? 1 : 0;
    }
    state.counters["stroke_writes"] = static_cast<double>(writes);
}

void BM_StackEdit(benchmark::State& state) {
    const auto p = panelOver(state.range(0));
    std::int64_t writes = 0;
    std::int64_t copiedPoints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto before = currentDocument(*p);
        state.ResumeTiming();
        writes += wroteStrokes(p->tapRow(0, kModeX)) ? 1 : 0;
        state.PauseTiming();
        const auto after = currentDocument(*p);
        for (std::size_t i = 0; i < kStrokes; ++i) {
            copiedPoints +=
                after->strokes[i].points.storage() != before->strokes[i].points.storage();
        }
        state.ResumeTiming();
    }
    state.counters["stroke_writes"] = static_cast<double>(writes);
    state.counters["strokes_with_copied_points"] = static_cast<double>(copiedPoints);
}

// The floor of an edit: the document encoded once.
void BM_EncodeStack(benchmark::State& state) {
    const std::vector<Stroke> strokes = stack(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(writeMaskBinary(strokes).size());
    }
}

BENCHMARK(BM_StackRedraw)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackSelectClick)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackEdit)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EncodeStack)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
