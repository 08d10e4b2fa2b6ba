// Dab stamping, one thread, against libmypaint's fixed tiled surface on the
// same dab stream: radius 20, hardness 0.5, spacing 5 px, 200,000 dabs on a
// 1024 x 1024 raster. Arguments: the distance between passes (4 or 48 px) and
// the flow in per cent (100: opaque dabs; 10: a soft, low-flow brush whose
// pixels never reach the dab's level, so no chunk can be skipped). Items per
// second are dabs per second; the ratios are printed after the table.
//
//   build/native/bench/bench_dab_vs_mypaint --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <unistd.h>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/dab_sampling.h"
#include "core/raster.h"
#include "core/raster_tile.h"
#include "core/worker_pool.h"

#ifdef BV_HAVE_MYPAINT
extern "C" {
#include <libmypaint/mypaint-fixed-tiled-surface.h>
#include <libmypaint/mypaint-surface.h>
}
#endif

namespace {

using namespace brenvallis;

constexpr int kSide = 1024;
constexpr int kDabs = 200'000;
constexpr float kRadius = 20.0f;  // spacing 0.25 x 20 = 5 px
constexpr double kSpacing = 5.0;

// A zigzag across the raster, `passStep` px further down (then up again) on
// each pass, cut where the 200,000th dab falls. With 4 px between passes every
// pixel lies under about 80 dabs; with 48 px, under about 8 (those of one pass).
struct DabStream {
    std::vector<Point> polyline;
    std::vector<double> dabX, dabY;

    explicit DabStream(double passStep) {
        const double total = kSpacing * (kDabs - 1);
        double run = 0.0;
        double y = 40.0, dy = passStep;
        bool right = true;
        polyline.push_back({40.0f, float(y), 1.0f});
        auto add = [&](double x, double ny) {
            const Point& last = polyline.back();
            const double len = std::hypot(x - last.x, ny - last.y);
            if (run + len >= total) {
                const double t = (total - run) / len;
                polyline.push_back(
                    {float(last.x + (x - last.x) * t), float(last.y + (ny - last.y) * t), 1.0f});
                run = total;
                return false;
            }
            polyline.push_back({float(x), float(ny), 1.0f});
            run += len;
            return true;
        };
        for (;;) {
            if (!add(right ? 984.0 : 40.0, y)) {
                break;
            }
            right = !right;
            if (y + dy > 984.0 || y + dy < 40.0) {
                dy = -dy;
            }
            y += dy;
            if (!add(right ? 40.0 : 984.0, y)) {
                break;
            }
        }
        // The same dabs by the same rule: one every 5 px of path.
        std::size_t seg = 1;
        double segStart = 0.0;
        for (int k = 0; k < kDabs; ++k) {
            const double d = kSpacing * k;
            for (;;) {
                const Point& a = polyline[seg - 1];
                const Point& b = polyline[seg];
                const double len = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
                if (d <= segStart + len || seg + 1 == polyline.size()) {
                    const double t = len > 0 ? std::min(1.0, (d - segStart) / len) : 0.0;
                    dabX.push_back(a.x + (double(b.x) - a.x) * t);
                    dabY.push_back(a.y + (double(b.y) - a.y) * t);
                    break;
                }
                segStart += len;
                ++seg;
            }
        }
    }
};

const DabStream& stream(int passStep) {
    static const DabStream dense(4.0), sparse(48.0);
    return passStep == 4 ? dense : sparse;
}

// Our engine: the stroke through every tile of the raster on one thread, as
// the tile jobs run it (walk, stamp, blend into both planes).
void BM_BrenvallisDabs(benchmark::State& state) {
    Stroke stroke;
    stroke.mode = PaintMode::Erase;
    stroke.size = kRadius;
    stroke.hardness = 0.5f;
    stroke.flow = float(state.range(1)) / 100.0f;
    for (const Point& p : stream(int(state.range(0))).polyline) {
        stroke.points.pushBack(p);
    }
    StrokeSampleCache record;
    buildStrokeSampleCache(stroke, record, AbortCheck(), 0);
    RasterGeometry g;
    g.width = kSide;
    g.height = kSide;
    std::vector<float> a(std::size_t(kSide) * kSide, 0.0f), b(std::size_t(kSide) * kSide, 1.0f);
    for (auto _ : state) {
        for (int ty = 0; ty < kSide; ty += kTileSize) {
            for (int tx = 0; tx < kSide; tx += kTileSize) {
                rasteriseStrokeInTile(stroke, record, g, tx, ty, kTileSize, kTileSize, a.data(),
                                      b.data(), AbortCheck(), nullptr);
            }
        }
        benchmark::DoNotOptimize(b.data());
    }
    state.SetItemsProcessed(state.iterations() * kDabs);
}
// {distance between passes, flow in per cent}
void dabStreams(benchmark::internal::Benchmark* b) {
    b->Args({4, 100})->Args({48, 100})->Args({4, 10})->Args({48, 10});
}
BENCHMARK(BM_BrenvallisDabs)->Apply(dabStreams)->Unit(benchmark::kMillisecond);

// The same stroke through renderMaskRaster on a fresh cache, with the pool.
void BM_BrenvallisDabsFullRenderPool(benchmark::State& state) {
    Stroke stroke;
    stroke.size = kRadius;
    stroke.hardness = 0.5f;
    stroke.flow = float(state.range(1)) / 100.0f;
    for (const Point& p : stream(int(state.range(0))).polyline) {
        stroke.points.pushBack(p);
    }
    const std::vector<Stroke> strokes{stroke};
    RasterGeometry g;
    g.width = kSide;
    g.height = kSide;
    for (auto _ : state) {
        std::unique_ptr<RasterCache> cache;
        benchmark::DoNotOptimize(renderMaskRaster(cache, strokes, g, AbortCheck()).planeB.data());
    }
    state.SetItemsProcessed(state.iterations() * kDabs);
}
BENCHMARK(BM_BrenvallisDabsFullRenderPool)
    ->Apply(dabStreams)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef BV_HAVE_MYPAINT
void BM_MyPaintDabs(benchmark::State& state) {
    MyPaintFixedTiledSurface* surface = mypaint_fixed_tiled_surface_new(kSide, kSide);
    MyPaintSurface* s = mypaint_fixed_tiled_surface_interface(surface);
    const DabStream& d = stream(int(state.range(0)));
    const float opaque = float(state.range(1)) / 100.0f;
    for (auto _ : state) {
        mypaint_surface_begin_atomic(s);
        for (int k = 0; k < kDabs; ++k) {
            mypaint_surface_draw_dab(s, float(d.dabX[std::size_t(k)]),
                                     float(d.dabY[std::size_t(k)]), kRadius, 0.0f, 0.0f, 0.0f,
                                     opaque, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        }
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(s, &roi);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDabs);
    mypaint_surface_unref(s);
}
BENCHMARK(BM_MyPaintDabs)->Apply(dabStreams)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    // libmypaint's tiled surface may spread tile processing over OpenMP
    // threads, whose count the OpenMP runtime reads before main: run again
    // with one thread, so the comparison is one thread against one thread.
    const char* omp = std::getenv("OMP_NUM_THREADS");
    if (omp == nullptr || std::string(omp) != "1") {
        setenv("OMP_NUM_THREADS", "1", 1);
        execv("/proc/self/exe", argv);
    }
    return brenvallis::bench::runWithRatios(argc, argv, [](const auto& r) {
        std::printf("\nlibmypaint's time against ours, one thread (how many times faster):\n");
        for (const char* shape : {"/4/100", "/48/100", "/4/10", "/48/10"}) {
            r.printTimeRatio(std::string("BM_MyPaintDabs") + shape,
                             std::string("BM_BrenvallisDabs") + shape);
        }
    });
}
