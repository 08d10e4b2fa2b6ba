// A painting session through smart render at 3840 x 2160: 1,000 committed
// strokes and a last stroke that grows by 4 points a frame, the way the
// host re-renders while the user paints (the parameter's bytes rewritten in
// place, the frame pre-rendered and rendered). Against it, the same frame
// rendered with a cold history (an effect instance nothing is cached for).
//
//   build/native/bench/bench_render --benchmark_min_time=1

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "entry/effect_main.h"
#include "simhost/host/mask_bytes.h"
#include "simhost/host/pixel_world.h"
#include "simhost/host/plugin_session.h"
#include "simhost/host/render_frame.h"

namespace {

using namespace brenvallis::simhost;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kCommitted = 1000;
constexpr int kGrowth = 4;

std::vector<MaskStrokeRecord> committedStrokes() {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> x(0.0f, kWidth), y(0.0f, kHeight), radius(10.0f, 50.0f),
        step(-6.0f, 6.0f), unit(0.0f, 1.0f);
    std::vector<MaskStrokeRecord> strokes;
    for (int k = 0; k < kCommitted; ++k) {
        MaskStrokeRecord s;
        s.mode = k % 3 == 0 ? 1 : 0;
        s.size = radius(rng);
        s.hardness = unit(rng);
        s.opacity = 0.5f + 0.5f * unit(rng);
        s.id = static_cast<std::uint64_t>(k + 1);
        float px = x(rng), py = y(rng), dx = step(rng), dy = step(rng);
        for (int p = 0; p < 60; ++p) {
            s.points.push_back(MaskPoint{px, py, 0.5f + 0.5f * unit(rng)});
            px += dx;
            py += dy;
        }
        strokes.push_back(std::move(s));
    }
    return strokes;
}

MaskStrokeRecord liveStroke(int points) {
    MaskStrokeRecord s;
    s.size = 30.0f;
    s.hardness = 0.6f;
    s.id = kCommitted + 1;
    for (int p = 0; p < points; ++p) {
        const float t = static_cast<float>(p);
        s.points.push_back(MaskPoint{200.0f + 3.0f * t, 900.0f + 0.01f * t * t, 1.0f});
    }
    return s;
}

// The committed bytes once, the live stroke appended per frame.
class MaskBytes {
  public:
    MaskBytes() : committed_(writeMaskBytes(committedStrokes())) {}
    std::vector<std::uint8_t> withLive(int points) const {
        std::vector<std::uint8_t> out = committed_;
        const std::vector<std::uint8_t> one = writeMaskBytes({liveStroke(points)});
        out.insert(out.end(), one.begin() + 16, one.end());
        const std::uint32_t count = kCommitted + 1;
        std::memcpy(out.data() + 12, &count, 4);
        return out;
    }

  private:
    std::vector<std::uint8_t> committed_;
};

struct Session {
    PluginSession plugin{&EffectMain, &PluginDataEntryFunction2};
    MaskBytes bytes;
    PixelWorld layer{kWidth, kHeight, PixelDepth::k8};
    PixelWorld output{kWidth, kHeight, PixelDepth::k8};
    PF_Handle mask = nullptr;

    Session() {
        plugin.start();
        plugin.host().heap.setMovesOnLock(false);  // the host's own copies are not measured
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                layer.setChannels(x, y, 255, x & 255, y & 255, (x ^ y) & 255);
            }
        }
        mask = plugin.host().heap.adopt(bytes.withLive(2));
    }
    ~Session() { plugin.host().heap.dispose(mask); }

    // The host's side of a paint write: the handle's bytes replaced in place.
    void write(const std::vector<std::uint8_t>& b) {
        plugin.host().heap.resize(b.size(), &mask);
        void* p = plugin.host().heap.lock(mask);
        std::memcpy(p, b.data(), b.size());
        plugin.host().heap.unlock(mask);
    }

    PF_Err frame(PF_ProgPtr effect) {
        PF_InData in = *plugin.host().in.get();
        in.effect_ref = effect;
        in.width = kWidth;
        in.height = kHeight;
        FrameParams params;
        params.mask = mask;
        RenderFrame renderFrame(&EffectMain, in, params, &layer, &output);
        return renderFrame.smartFrame();
    }
};

// Never destroyed: the plug-in's own statics may be gone by then.
Session& session() {
    static Session* s = new Session;
    return *s;
}

PF_ProgPtr effect(std::uintptr_t n) {
    return reinterpret_cast<PF_ProgPtr>(0x100000 + 64 * n);
}

void BM_PaintingFrame(benchmark::State& state) {
    Session& s = session();
    int points = 2;
    s.write(s.bytes.withLive(points));
    s.frame(effect(1));  // the session's first frame fills the history
    for (auto _ : state) {
        state.PauseTiming();
        points += kGrowth;
        s.write(s.bytes.withLive(points));
        state.ResumeTiming();
        if (s.frame(effect(1)) != PF_Err_NONE) {
            state.SkipWithError("render failed");
        }
    }
    state.counters["live points"] = points;
}
BENCHMARK(BM_PaintingFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same frame as the painting's middle one, drawn from nothing.
void BM_ColdHistoryFrame(benchmark::State& state) {
    Session& s = session();
    s.write(s.bytes.withLive(1500));
    std::uintptr_t fresh = 1000;
    for (auto _ : state) {
        if (s.frame(effect(fresh++)) != PF_Err_NONE) {
            state.SkipWithError("render failed");
        }
    }
}
BENCHMARK(BM_ColdHistoryFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
