// The tiled rasteriser at 3840 x 2160 under 1,000 committed strokes:
//  - BM_PaintFrames: the top stroke grows by 4 points a frame for 1,000
//    frames, each frame one renderMaskRaster call on the long-lived cache;
//    per-frame times against a fresh full render of the same document, and
//    the frame at 4,000 points against the frame at 40 points.
//  - BM_FullRender: a fresh full render, with the pool and on one thread.
//  - BM_PaintFrameByStack: one painting frame (the top stroke grown by 4
//    points) under 100 and under 10,000 committed strokes, each iteration
//    one frame, on every shape: committed strokes short (20 to 80 points)
//    or long (200 to 400), the stroke painted soft (hardness 0.7) or opaque
//    (1.0); each as a Document stamped with its lineage, as the render
//    document cache hands it to renders, and as a bare stroke list (which
//    the raster cache compares stroke by stroke); the ratio of 10,000 to
//    100 of each shape is printed after the table: a frame's cost should
//    follow what changed, not the stack's length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/raster.h"
#include "core/worker_pool.h"

namespace {

using namespace brenvallis;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kCommitted = 1000;
constexpr int kFrames = 1000;
constexpr int kPointsPerFrame = 4;

RasterGeometry geometry4k() {
    RasterGeometry g;
    g.width = kWidth;
    g.height = kHeight;
    return g;
}

// 1,000 strokes of 20 to 80 mouse samples (or of minPoints to maxPoints) 2
// to 8 px apart, radius 5 to 60, all over the frame; a reproducible document.
std::vector<Stroke> committedStrokes(int count = kCommitted, int minPoints = 20,
                                     int maxPoints = 80) {
    std::mt19937 rng(2024);
    auto uni = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    std::vector<Stroke> strokes;
    for (int i = 0; i < count; ++i) {
        Stroke s;
        s.mode = uni(0, 1) < 0.6 ? PaintMode::Erase : PaintMode::Restore;
        s.size = float(uni(5, 60));
        s.hardness = float(uni(0, 1));
        s.opacity = uni(0, 1) < 0.7 ? 1.0f : float(uni(0.2, 1));
        s.id = std::uint64_t(i + 1);
        double x = uni(0, kWidth), y = uni(0, kHeight), heading = uni(0, 6.283);
        const int n = int(uni(minPoints, maxPoints));
        for (int k = 0; k < n; ++k) {
            s.points.pushBack({float(x), float(y), 1.0f});
            heading += uni(-0.4, 0.4);
            const double step = uni(2, 8);
            x += std::cos(heading) * step;
            y += std::sin(heading) * step;
        }
        strokes.push_back(std::move(s));
    }
    return strokes;
}

// The path of the stroke being painted: a smooth curve over the frame with
// samples about 4 px apart.
Point topPoint(int i) {
    const double t = i * 0.0011;
    return Point{float(1920.0 + 1500.0 * std::sin(t * 1.3)),
                 float(1080.0 + 800.0 * std::sin(t * 2.1 + 0.5)), 1.0f};
}

Stroke topStroke(int points, float hardness = 0.7f) {
    Stroke s;
    s.mode = PaintMode::Erase;
    s.size = 25.0f;
    s.hardness = hardness;
    s.id = kCommitted + 1;
    for (int i = 0; i < points; ++i) {
        s.points.pushBack(topPoint(i));
    }
    return s;
}

const std::vector<Stroke>& committed() {
    static const std::vector<Stroke> s = committedStrokes();
    return s;
}

// Holds the process pool busy from another thread, so that a render finds it
// taken and runs its tile jobs on its own thread.
class PoolHold {
  public:
    PoolHold() {
        holder_ = std::thread([this] {
            parallelFor(
                WorkerPool::instance(), 2, true,
                [this](std::uint64_t, const AbortCheck&) {
                    started_ = true;
                    while (!release_) {
                        std::this_thread::yield();
                    }
                },
                AbortCheck());
        });
        while (!started_) {
            std::this_thread::yield();
        }
    }
    ~PoolHold() {
        release_ = true;
        holder_.join();
    }

  private:
    std::atomic<bool> started_{false}, release_{false};
    std::thread holder_;
};

double fullRenderSeconds(const std::vector<Stroke>& strokes) {
    std::unique_ptr<RasterCache> cache;
    const auto t0 = Clock::now();
    renderMaskRaster(cache, strokes, geometry4k(), AbortCheck());
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_FullRender(benchmark::State& state) {
    std::vector<Stroke> strokes = committed();
    const bool oneThread = state.range(0) == 1;
    for (auto _ : state) {
        if (oneThread) {
            PoolHold hold;
            state.SetIterationTime(fullRenderSeconds(strokes));
        } else {
            state.SetIterationTime(fullRenderSeconds(strokes));
        }
    }
    state.SetLabel(oneThread ? "one thread" : "pool");
}
BENCHMARK(BM_FullRender)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One painted stroke of 1,000 frames. As in the host, every frame brings a
// freshly decoded top stroke (new point storage): the render validates and
// compares its points, then redraws the tiles around the new points.
void BM_PaintFrames(benchmark::State& state) {
    std::vector<std::vector<double>> frames(kFrames);  // seconds, one per iteration
    double fullSum = 0.0;
    for (auto _ : state) {
        std::vector<Stroke> doc = committed();
        fullSum += fullRenderSeconds(doc);
        std::unique_ptr<RasterCache> cache;
        renderMaskRaster(cache, doc, geometry4k(), AbortCheck());
        doc.push_back(Stroke());
        double total = 0.0;
        for (int f = 0; f < kFrames; ++f) {
            doc.back() = topStroke((f + 1) * kPointsPerFrame);
            const auto t0 = Clock::now();
            renderMaskRaster(cache, doc, geometry4k(), AbortCheck());
            const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
            frames[std::size_t(f)].push_back(dt);
            total += dt;
        }
        state.SetIterationTime(total / kFrames);
    }
    // Frame f has 4 x (f + 1) points; frame 0 appends the stroke.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto window = [&](int from, int to) {
        std::vector<double> v;
        for (int f = from; f < to; ++f) {
            v.insert(v.end(), frames[std::size_t(f)].begin(), frames[std::size_t(f)].end());
        }
        return v;
    };
    std::vector<double> all = window(1, kFrames);
    double mean = 0.0;
    for (double d : all) {
        mean += d;
    }
    mean /= double(all.size());
    const double worst = *std::max_element(all.begin(), all.end());
    std::vector<double> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted[sorted.size() * 99 / 100];
    const double full = fullSum / double(state.iterations());
    const double at40 = median(window(4, 15));        // 20 to 60 points
    const double at4000 = median(window(989, 1000));  // 3,960 to 4,000 points
    state.counters["full_ms"] = full * 1e3;
    state.counters["frame_mean_us"] = mean * 1e6;
    state.counters["frame_median_us"] = median(all) * 1e6;
    state.counters["frame_worst_us"] = worst * 1e6;
    state.counters["mean_vs_full_pct"] = 100.0 * mean / full;
    state.counters["worst_vs_full_pct"] = 100.0 * worst / full;
    state.counters["frame_p99_us"] = p99 * 1e6;
    state.counters["p99_vs_full_pct"] = 100.0 * p99 / full;
    state.counters["frame40_us"] = at40 * 1e6;
    state.counters["frame4000_us"] = at4000 * 1e6;
    state.counters["f4000_vs_f40"] = at4000 / at40;
}
BENCHMARK(BM_PaintFrames)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

// Painting frames over `state.range(0)` committed strokes, short or long
// (range 1), painted soft or opaque (range 2): the document is rendered once,
// then every iteration is one frame whose top stroke has grown by 4 points
// (a freshly decoded stroke, as in the host).
void BM_PaintFrameByStack(benchmark::State& state) {
    const bool longStrokes = state.range(1) == 1;
    const float hardness = state.range(2) == 1 ? 1.0f : 0.7f;
    const bool withLineage = state.range(3) == 1;
    Document doc;
    doc.strokes =
        committedStrokes(int(state.range(0)), longStrokes ? 200 : 20, longStrokes ? 400 : 80);
    // As the render document cache stamps the Documents it changes in place:
    // a lineage begun by the full decode, one appended stroke, then each
    // frame a replaced last stroke.
    if (withLineage) {
        doc.lineage.set(DocumentLineage::start());
    }
    std::unique_ptr<RasterCache> cache;
    const auto frame = [&] {
        if (withLineage) {
            renderDocumentRaster(cache, doc, geometry4k(), AbortCheck());
        } else {
            renderMaskRaster(cache, doc.strokes, geometry4k(), AbortCheck());
        }
    };
    frame();
    doc.strokes.push_back(topStroke(kPointsPerFrame, hardness));
    doc.lineage.set(doc.lineage.get().next(doc.strokes.size() - 1));
    frame();
    int points = kPointsPerFrame;
    for (auto _ : state) {
        points += kPointsPerFrame;
        state.PauseTiming();
        doc.strokes.back() = topStroke(points, hardness);
        doc.lineage.set(doc.lineage.get().next(doc.strokes.size() - 1));
        state.ResumeTiming();
        frame();
    }
    state.SetLabel(std::string(longStrokes ? "long" : "short") + " committed, " +
                   (hardness == 1.0f ? "opaque" : "soft") +
                   (withLineage ? ", Document with its lineage" : ", bare stroke list"));
}
BENCHMARK(BM_PaintFrameByStack)
    ->ArgsProduct({{100, 10000}, {0, 1}, {0, 1}, {1, 0}})
    ->Iterations(400)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return brenvallis::bench::runWithRatios(argc, argv, [](const auto& r) {
        std::printf(
            "\nPainting frame at 10,000 committed strokes against 100 (committed "
            "short/long, painted soft/opaque; a Document with its lineage, then a bare "
            "stroke list):\n");
        for (const char* lineage : {"/1", "/0"}) {
            for (const char* shape : {"/0/0", "/0/1", "/1/0", "/1/1"}) {
                r.printTimeRatio(std::string("BM_PaintFrameByStack/10000") + shape + lineage +
                                     "/iterations:400/real_time",
                                 std::string("BM_PaintFrameByStack/100") + shape + lineage +
                                     "/iterations:400/real_time");
            }
        }
    });
}
