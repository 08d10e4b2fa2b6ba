// Shift straight lines: one paint event's snapping (four new samples) on
// lines of 10,000 and 100,000 points in an affine view (the layer at half
// size, turned 30 degrees). With direction and view unchanged only the new
// samples are projected, so the time per event stays flat in the line's
// length; BM_SnapEventViewChanged moves the view between every two events,
// which projects the whole line again: what the cached matrix saves.
//
//   build/native/bench/bench_line_snapping

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "paint/comp_paint_session.h"
#include "paint/straight_line_snapping.h"
#include "paint/viewer_transform_probe.h"

namespace {

using namespace brenvallis;

constexpr int kSamplesPerEvent = 4;
// The line is cut back to its starting length this often, so that a long
// run measures the same length throughout.
constexpr std::int64_t kEventsBetweenCuts = 256;

ViewerTransformProbe affineProbe(double turnDegrees) {
    const double a = turnDegrees * std::numbers::pi / 180.0;
    // Layer pixels per window pixel of a layer shown at half size, turned.
    const LayerPerView m{2.0 * std::cos(a), 2.0 * std::sin(a), -2.0 * std::sin(a),
                         2.0 * std::cos(a)};
    ViewerTransformProbe p;
    p.valid = true;
    p.layerMapAffine = true;
    p.step = 64.0;
    p.corner0 = Point{500.0f, 400.0f, 1.0f};
    p.cornerX = Point{static_cast<float>(500 + 64 * m[0]), static_cast<float>(400 + 64 * m[2]), 1};
    p.cornerY = Point{static_cast<float>(500 + 64 * m[1]), static_cast<float>(400 + 64 * m[3]), 1};
    return p;
}

// Sample i of a hand-drawn line: along the layer's x with a wobble.
Point sampleAt(std::int64_t i) {
    const auto t = static_cast<float>(i);
    return Point{100.0f + 0.25f * t, 300.0f + 3.0f * std::sin(t * 0.05f), 1.0f};
}

struct SnappingLine {
    CompPaintSession session;
    PF_InData in{};
    PF_EventExtra event{};
    std::int64_t length = 0;
    std::int64_t next = 0;

    explicit SnappingLine(std::int64_t points, const ViewerTransformProbe& probe) : length(points) {
        session.working.assign(1, Stroke{});
        session.straight.active = true;
        for (; next < points; ++next) {
            session.appendStrokeSample(sampleAt(next));
        }
        snapStraightLine(&in, &event, session, probe);
    }
    void addSamples() {
        for (int k = 0; k < kSamplesPerEvent; ++k) {
            session.appendStrokeSample(sampleAt(next++));
        }
    }
    // Back to its starting length, everything on it projected.
    void cut() {
        session.inputPath.resize(static_cast<std::size_t>(length));
        session.activeStroke().points.resize(static_cast<std::size_t>(length));
        session.straight.projectedCount = static_cast<std::uint64_t>(length);
        next = length;
    }
};

void runEvents(benchmark::State& state, bool viewMoves) {
    const ViewerTransformProbe probes[2] = {affineProbe(30.0), affineProbe(30.5)};
    SnappingLine line(state.range(0), probes[0]);
    std::int64_t events = 0;
    for (auto _ : state) {
        line.addSamples();
        snapStraightLine(&line.in, &line.event, line.session,
                         probes[viewMoves ? (events & 1) ^ 1 : 0]);
        benchmark::DoNotOptimize(line.session.cursorPoint);
        if (++events % kEventsBetweenCuts == 0) {
            state.PauseTiming();
            line.cut();
            state.ResumeTiming();
        }
    }
    state.counters["points"] = static_cast<double>(state.range(0));
    state.SetItemsProcessed(state.iterations() * kSamplesPerEvent);
}

void BM_SnapEvent(benchmark::State& state) {
    runEvents(state, false);
}
void BM_SnapEventViewChanged(benchmark::State& state) {
    runEvents(state, true);
}

BENCHMARK(BM_SnapEvent)->Arg(10'000)->Arg(100'000);
BENCHMARK(BM_SnapEventViewChanged)->Arg(10'000)->Arg(100'000);

}  // namespace

BENCHMARK_MAIN();
