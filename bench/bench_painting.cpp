// Painting events of the recorded 20,000-point stroke (tests/gestures/
// long_stroke.gesture) through EffectMain, over committed masks of 16 KiB,
// 4 MiB and 60 MiB, on the simulated host's fake clock: drag events every
// 16 ms with the pointer's path since the previous event; the host does not
// render, so writes follow the pacer's spacing without deliveries. Per event
// it times the plug-in's own work apart from the host's resize of the
// handle, which is timed on its own, and it reports early against late
// events (the stroke's first and last 2,000 points) and writing against
// non-writing events, with one memcmp of the final handle as the yardstick.
//
// BM_PaintingFrames renders the frames the host draws while it paints (a
// 1920 x 1080 layer, the 16 KiB and 4 MiB masks) and, against them, a cold
// render of the final bytes by an instance nothing is cached for.
//
//   build/native/bench/bench_painting

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/steady_clock.h"
#include "entry/effect_main.h"
#include "platform/simulated_system.h"
#include "platform/system.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/arbitrary_host.h"
#include "simhost/host/event_host.h"
#include "simhost/host/handle_heap.h"
#include "simhost/host/live_render.h"
#include "simhost/host/mask_bytes.h"
#include "simhost/host/param_set.h"
#include "simhost/host/plugin_session.h"
#include "simhost/host/sim_clock.h"
#include "simhost/tools/gesture.h"
#include "simhost/tools/gesture_player.h"

namespace {

using namespace brenvallis;
using namespace brenvallis::simhost;
using Clock = std::chrono::steady_clock;

constexpr PF_ParamIndex kMask = 13;

// Committed masks of about the named sizes: strokes of `points` points
// spread over a 1920 x 1080 layer.
struct CommittedShape {
    const char* name;
    int strokes;
    int points;
};
constexpr CommittedShape kShapes[] = {
    {"16KiB", 20, 60},
    {"4MiB", 1000, 344},
    {"60MiB", 1024, 5114},
};

std::vector<std::uint8_t> committedMask(const CommittedShape& shape) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0.0f, 1920.0f), y(0.0f, 1080.0f), step(-2.0f, 2.0f);
    std::vector<MaskStrokeRecord> strokes;
    for (int k = 0; k < shape.strokes; ++k) {
        MaskStrokeRecord s;
        s.mode = k % 4 == 0 ? 1 : 0;
        s.size = 8.0f;
        s.hardness = 0.7f;
        s.id = static_cast<std::uint64_t>(k + 1);
        float px = x(rng), py = y(rng);
        const float dx = step(rng), dy = step(rng);
        for (int p = 0; p < shape.points; ++p) {
            s.points.push_back(MaskPoint{px + dx * p, py + dy * p, 1.0f});
        }
        strokes.push_back(std::move(s));
    }
    return writeMaskBytes(strokes);
}

// Times of the plug-in's calls and of the host's resizes made inside them;
// render time of the painting instance's frames and of other instances'.
struct Timing {
    double lastCallUs = 0;
    double resizeUs = 0;
    std::uint64_t resizedBytes = 0;
    PF_ProgPtr painting = nullptr;
    double paintingRenderUs = 0;
    double otherRenderUs = 0;
};
Timing gTiming;
const PF_HandleSuite1* gHeapSuite = nullptr;

PF_Err PF_API_CALL timedEffectMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out,
                                   PF_ParamDef* params[], PF_LayerDef* output, void* extra) {
    const auto t0 = Clock::now();
    const PF_Err err = EffectMain(cmd, in, out, params, output, extra);
    gTiming.lastCallUs = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    if (cmd == PF_Cmd_SMART_PRE_RENDER || cmd == PF_Cmd_SMART_RENDER) {
        (in->effect_ref == gTiming.painting ? gTiming.paintingRenderUs : gTiming.otherRenderUs) +=
            gTiming.lastCallUs;
    }
    return err;
}

PF_Err SPAPI timedResize(A_HandleSize size, PF_Handle* h) {
    const auto t0 = Clock::now();
    const PF_Err err = gHeapSuite->host_resize_handle(size, h);
    gTiming.resizeUs += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    gTiming.resizedBytes += size;
    return err;
}

// The machine under the plug-in: buttons, message time and pointer path.
class Machine final : public SystemInput {
  public:
    explicit Machine(platform::SimulatedSystem& s) : s_(s) {}
    void setButtons(bool left, bool, bool) override {
        if (left) {
            s_.pressKey(platform::kVirtualKeyLeftButton);
        } else {
            s_.releaseKey(platform::kVirtualKeyLeftButton);
        }
    }
    void setMessageTime(std::uint32_t ms) override { s_.messageTimeValue = ms; }
    void pointerAt(std::int32_t x, std::int32_t y, std::uint32_t t) override {
        s_.movePoints.insert(s_.movePoints.begin(),
                             platform::MouseMovePoint{x & 0xFFFF, y & 0xFFFF, t, 0});
        if (s_.movePoints.size() > 64) {
            s_.movePoints.pop_back();
        }
    }
    void penPacket(const PenPacket&) override {}

  private:
    platform::SimulatedSystem& s_;
};

struct World {
    SimClock clock{SimClock::Kind::Fake, 10'000'000};
    platform::SimulatedSystem system;
    Machine machine{system};
    platform::System* previousSystem = platform::installSystem(&system);
    SteadyClockSource previousClock = setSteadyClockSource(&SimClock::activeNowMicros);
    PluginSession session{&timedEffectMain, &PluginDataEntryFunction2};
    std::unique_ptr<ParamSet> params;
    std::unique_ptr<EventHost> events;
    std::unique_ptr<LiveRender> live;
    PF_HandleSuite1 heapSuite{};

    World(const std::vector<std::uint8_t>& committed, int width, int height) {
        session.start();
        gHeapSuite = HandleHeap::handleSuite();
        heapSuite = *gHeapSuite;
        heapSuite.host_resize_handle = &timedResize;
        session.host().basic.provide(kPFHandleSuite, kPFHandleSuiteVersion1, &heapSuite);
        params = std::make_unique<ParamSet>(session.host());
        params->setup();
        params->setKeepUndoValues(false);  // the host's undo copies are not what is measured
        session.host().heap.setMovesOnLock(false);  // nor its moves of handles
        (*params)[3].u.fs_d.value = 24.0;
        PF_Handle h = nullptr;
        ArbitraryHost arb(session.host(), kMaskStrokesArbId);
        arb.unflatten(committed, h);
        arb.dispose((*params)[kMask].u.arb_d.value);
        (*params)[kMask].u.arb_d.value = h;
        session.host().in->width = width;
        session.host().in->height = height;
        events = std::make_unique<EventHost>(session.host(), *params, clock);
        live = std::make_unique<LiveRender>(session.host(), *params, clock, &timedEffectMain, width,
                                            height);
        live->setLatency(30'000);
        events->setParamsChangedHook([this] { live->paramsChanged(); });
    }
    ~World() {
        events->closeAll();
        live->drain();
        live.reset();
        events.reset();
        params.reset();
        session.stop();
        setSteadyClockSource(previousClock);
        platform::installSystem(previousSystem);
    }
};

Gesture longStroke() {
    Gesture g;
    std::string error;
    if (!readGestureFile(std::string(BV_SOURCE_DIR) + "/tests/gestures/long_stroke.gesture", g,
                         error)) {
        throw std::runtime_error(error);
    }
    return g;
}

// Mean and median of event times: growth of the stroke's vectors (doubling)
// lands in single events, which the median leaves out.
struct Mean {
    double sum = 0;
    int n = 0;
    std::vector<double> values;
    void add(double v) {
        sum += v;
        ++n;
        values.push_back(v);
    }
    double value() const { return n == 0 ? 0.0 : sum / n; }
    double median() {
        if (values.empty()) {
            return 0.0;
        }
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    }
};

// One memcmp of the final handle's bytes against a copy, the least any test
// that nobody else changed the handle can cost: the yardstick for a write.
double compareOnceUs(const std::vector<std::uint8_t>& bytes) {
    const std::vector<std::uint8_t> copy = bytes;
    Mean m;
    for (int k = 0; k < 5; ++k) {
        const auto t0 = Clock::now();
        const int d = std::memcmp(bytes.data(), copy.data(), bytes.size());
        benchmark::DoNotOptimize(d);
        m.add(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return m.median();
}

void BM_PaintingEvents(benchmark::State& state) {
    const CommittedShape& shape = kShapes[state.range(0)];
    const std::vector<std::uint8_t> committed = committedMask(shape);
    const Gesture gesture = longStroke();
    // Events without a write, and writes, in the stroke's first and last 2 s.
    Mean quietEarly, quietLate, writeEarly, writeLate, resize, growth, blob, compare;
    for (auto _ : state) {
        World world(committed, 1920, 1080);
        world.live->setEnabled(false);
        // The gesture's 160 x 120 window area over the middle of the layer.
        const auto comp = world.events->openComp(ViewTransform::affine(0.125, -40, -7.5));
        GesturePlayer player(*world.events, comp, world.machine, world.live.get());
        player.setEventInterval(16'000);
        std::uint64_t lastBytes = committed.size();
        double totalUs = 0;
        int events = 0;
        const std::int64_t start = world.clock.nowMicros();
        player.setEventHook([&](const PlayedEvent& e) {
            const double pluginUs = gTiming.lastCallUs - gTiming.resizeUs;
            const double resizeUs = gTiming.resizeUs;
            gTiming.resizeUs = 0;
            if (e.outcome.type != PF_Event_DRAG || e.outcome.lastTime) {
                return;
            }
            totalUs += pluginUs;
            ++events;
            const std::int64_t t = e.timeUs - start;
            const bool early = t<2'000'000, late = t> 18'000'000;
            if (e.wroteMask) {
                if (early) {
                    writeEarly.add(pluginUs);
                } else if (late) {
                    writeLate.add(pluginUs);
                }
                resize.add(resizeUs);
                growth.add(static_cast<double>(e.maskBytes - lastBytes));
                blob.add(static_cast<double>(e.maskBytes - committed.size()));
                lastBytes = e.maskBytes;
            } else if (early) {
                quietEarly.add(pluginUs);
            } else if (late) {
                quietLate.add(pluginUs);
            }
        });
        gTiming = {};
        player.play(gesture);
        state.SetIterationTime(totalUs / events / 1e6);
        compare.add(
            compareOnceUs(world.session.host().heap.bytes((*world.params)[kMask].u.arb_d.value)));
    }
    state.counters["quiet_early_us"] = quietEarly.median();
    state.counters["quiet_late_us"] = quietLate.median();
    state.counters["write_early_us"] = writeEarly.median();
    state.counters["write_late_us"] = writeLate.median();
    state.counters["resize_us"] = resize.median();
    state.counters["compare_us"] = compare.median();
    state.counters["writes"] = growth.n;
    state.counters["growth_B"] = growth.value();
    state.counters["stroke_B"] = blob.value();
    state.SetLabel(shape.name);
}
BENCHMARK(BM_PaintingEvents)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

// The frames the host renders while the stroke grows, against a cold render
// of the final bytes (an instance with nothing cached). The first frame of
// the painting instance is cold too and is left out.
void BM_PaintingFrames(benchmark::State& state) {
    const CommittedShape& shape = kShapes[state.range(0)];
    const std::vector<std::uint8_t> committed = committedMask(shape);
    const Gesture gesture = longStroke();
    Mean frame, cold;
    for (auto _ : state) {
        World world(committed, 1920, 1080);
        gTiming = {};
        gTiming.painting = world.session.host().in->effect_ref;
        int frames = 0;
        double firstUs = 0;
        world.live->setFrameHook([&](const LiveFrame&, const PixelWorld&) {
            if (++frames == 1) {
                firstUs = gTiming.paintingRenderUs;
            }
        });
        const auto comp = world.events->openComp(ViewTransform::affine(0.125, -40, -7.5));
        GesturePlayer player(*world.events, comp, world.machine, world.live.get());
        player.setEventInterval(16'000);
        player.play(gesture);
        frame.add((gTiming.paintingRenderUs - firstUs) / (frames - 1));
        const std::vector<std::uint8_t> final =
            world.session.host().heap.bytes((*world.params)[kMask].u.arb_d.value);
        gTiming.otherRenderUs = 0;
        world.live->renderFresh(final, FrameParams{});
        cold.add(gTiming.otherRenderUs);
        state.SetIterationTime(frame.value() / 1e6);
        state.counters["frames"] = frames;
    }
    state.counters["frame_us"] = frame.value();
    state.counters["cold_us"] = cold.value();
    state.counters["frame/cold"] = frame.value() / cold.value();
    state.SetLabel(shape.name);
}
BENCHMARK(BM_PaintingFrames)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
