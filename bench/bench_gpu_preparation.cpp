// GPU stroke preparation while the user paints, at 3840 x 2160: the top
// stroke, decoded into new point storage each frame, has grown by 4 points
// since the last frame.
//  - BM_PrepareGrownStroke: the incremental frame (one comparison pass over
//    the cached points, dabs for the 4 new segments only);
//  - BM_PrepareFresh: a fresh preparation of the same stroke (every dab);
//  - BM_PrepareUnchanged: the same stroke again with its storage shared
//    with the cache (no pass over the points).
// Shapes: short (40 points) and long (4,000 and 40,000 points) strokes, of
// mouse samples (constant spacing) and of pen samples with pressure on the
// size (pressure-scaled spacing), a 40-pixel brush; the hardness of a brush
// plays no part here. Report: frame / fresh per shape, the worst named.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "gpu/stroke_preparation.h"

namespace {

using namespace brenvallis;
using namespace brenvallis::gpu;

RasterGeometry geometry4k() {
    RasterGeometry g;
    g.width = 3840;
    g.height = 2160;
    return g;
}

// A winding stroke of n samples 2 to 8 px apart over the frame.
Stroke paintedStroke(int n, bool pen) {
    std::mt19937 rng(7);
    auto uni = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    Stroke s;
    s.size = 20.0f;
    double x = 1920, y = 1080, heading = 0;
    for (int k = 0; k < n; ++k) {
        const float pressure = pen ? float(0.3 + 0.7 * std::fabs(std::sin(k * 0.01))) : 1.0f;
        s.points.pushBack({float(x), float(y), pressure});
        heading += uni(-0.3, 0.3);
        const double step = uni(2, 8);
        x = std::fmod(x + std::cos(heading) * step + 3840, 3840);
        y = std::fmod(y + std::sin(heading) * step + 2160, 2160);
    }
    return s;
}

// The first `count` points in storage of their own, as a new decode has them.
Stroke firstPoints(const Stroke& s, std::size_t count) {
    Stroke t = s;
    t.points = SharedPointBuffer<Point>();
    for (std::size_t i = 0; i < count; ++i) {
        t.points.pushBack(s.points[i]);
    }
    return t;
}

void BM_PrepareGrownStroke(benchmark::State& state) {
    const int n = int(state.range(0));
    const Stroke full = paintedStroke(n, state.range(1) != 0);
    const Stroke grown = firstPoints(full, full.points.size());
    StrokeCache before;
    prepareStroke(before, firstPoints(full, full.points.size() - 4), geometry4k(), {});
    PreparedStroke result;
    for (auto _ : state) {
        StrokeCache cache = before;
        prepareStroke(cache, grown, geometry4k(), {}, result);
        benchmark::DoNotOptimize(result.dabs.data());
    }
    state.counters["newDabs"] = double(result.dabs.size());
}

void BM_PrepareFresh(benchmark::State& state) {
    const Stroke s = paintedStroke(int(state.range(0)), state.range(1) != 0);
    PreparedStroke result;
    for (auto _ : state) {
        StrokeCache cache;
        prepareStroke(cache, s, geometry4k(), {}, result);
        benchmark::DoNotOptimize(result.dabs.data());
    }
    state.counters["dabs"] = double(result.dabs.size());
}

void BM_PrepareUnchanged(benchmark::State& state) {
    const Stroke s = paintedStroke(int(state.range(0)), state.range(1) != 0);
    StrokeCache before;
    prepareStroke(before, s, geometry4k(), {});
    PreparedStroke result;
    for (auto _ : state) {
        StrokeCache cache = before;
        prepareStroke(cache, s, geometry4k(), {}, result);
        benchmark::DoNotOptimize(result.dabs.data());
    }
}

void shapes(benchmark::internal::Benchmark* b) {
    for (int pen : {0, 1}) {
        for (int n : {40, 4000, 40000}) {
            b->Args({n, pen});
        }
    }
    b->ArgNames({"points", "pen"});
}

BENCHMARK(BM_PrepareGrownStroke)->Apply(shapes);
BENCHMARK(BM_PrepareFresh)->Apply(shapes);
BENCHMARK(BM_PrepareUnchanged)->Apply(shapes);

}  // namespace

BENCHMARK_MAIN();
