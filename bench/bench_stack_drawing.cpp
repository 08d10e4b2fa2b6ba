// The Effect Controls panel's draw event through EffectMain on the
// simulated host's recording DRAWBOT (toolbar, alpha-mode strip and the
// Stroke Stack's page of eleven rows), over stacks of 11, 1,000 and 100,000
// strokes of short and long strokes:
//
// - BM_PanelDraw: a redraw of an unchanged stack, as the host repeats it
//   while the pointer moves;
// - BM_PanelDrawAfterEdit: the redraw after a click in the On column wrote
//   the stack (the click itself is not timed), which copies the view list
//   and rebuilds the row view for the new document.
//
// Only the plug-in's own work is timed (its EffectMain calls), not the
// simulated host's bookkeeping around the event. Counters: DRAWBOT calls
// and brushes made per draw. The recording host keeps every surface, so
// each benchmark runs a fixed number of draws.
//
//   build/native/bench/bench_stack_drawing

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "entry/effect_main.h"
#include "platform/simulated_system.h"
#include "platform/system.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/arbitrary_host.h"
#include "simhost/host/event_host.h"
#include "simhost/host/mask_bytes.h"
#include "simhost/host/param_set.h"
#include "simhost/host/sim_clock.h"
#include "simhost/host/sim_host.h"

namespace {

using namespace brenvallis;
using namespace brenvallis::simhost;

constexpr PF_ParamIndex kPanelParam = 2;
constexpr PF_ParamIndex kMask = 13;
constexpr int kDraws = 200;

// EffectMain, timed: the plug-in's share of an event.
std::chrono::steady_clock::duration gPluginTime{};
PF_Err PF_API_CALL timedEffectMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out,
                                   PF_ParamDef* params[], PF_LayerDef* output, void* extra) {
    const auto start = std::chrono::steady_clock::now();
    const PF_Err err = EffectMain(cmd, in, out, params, output, extra);
    gPluginTime += std::chrono::steady_clock::now() - start;
    return err;
}

// One draw; the plug-in's time in seconds.
double timedDraw(EventHost& events, EventHost::ContextId panel) {
    gPluginTime = {};
    benchmark::DoNotOptimize(events.draw(panel).err);
    return std::chrono::duration<double>(gPluginTime).count();
}

// A stack of `strokes` strokes of `points` points each, soft and opaque in
// turn, every fourth a Restore.
std::vector<std::uint8_t> stackMask(int strokes, int points) {
    std::vector<MaskStrokeRecord> stack;
    stack.reserve(static_cast<std::size_t>(strokes));
    for (int k = 0; k < strokes; ++k) {
        MaskStrokeRecord s;
        s.mode = k % 4 == 0 ? 1 : 0;
        s.hardness = k % 2 == 0 ? 1.0f : 0.3f;
        s.id = static_cast<std::uint64_t>(k + 1);
        for (int p = 0; p < points; ++p) {
            s.points.push_back(MaskPoint{10.0f + p, 20.0f + (k % 100), 1.0f});
        }
        stack.push_back(std::move(s));
    }
    return writeMaskBytes(stack);
}

// One effect instance with its Effect Controls panel open on the stack.
struct PanelBench {
    explicit PanelBench(const std::vector<std::uint8_t>& mask) {
        system.pressKey(platform::kVirtualKeyLeftButton);
        host.heap.setMovesOnLock(false);  // the host's copies are not the panel's cost
        host.command(PF_Cmd_GLOBAL_SETUP);
        params.setup();
        PF_ParamDef& def = params[kMask];
        ArbitraryHost(host, def.u.arb_d.id).dispose(def.u.arb_d.value);
        def.u.arb_d.value = host.heap.adopt(mask);
        panel = events.openEffectControls(kPanelParam, PF_Rect{0, 0, 488, 544});
        for (int i = 0; i < 20; ++i) {
            events.draw(panel);  // the Stroke Stack's state, and warm caches
        }
    }
    ~PanelBench() {
        events.closeAll();
        host.command(PF_Cmd_GLOBAL_SETDOWN);
    }

    // The On cell of the first row: switches the stroke and writes.
    void toggleFirstStroke() {
        const PF_Point on{50, 204 + 59 + 11};
        events.press(panel, on);
        if (events.dragging(panel)) {
            events.release(panel, on);
        }
    }

    platform::SimulatedSystem system;
    platform::ScopedSystem scopedSystem{system};
    SimHost host{&timedEffectMain, &PluginDataEntryFunction2};
    ParamSet params{host};
    SimClock clock;
    EventHost events{host, params, clock};
    EventHost::ContextId panel = 0;
};

void report(benchmark::State& state, PanelBench& b, int callsBefore, int brushesBefore) {
    const double draws = static_cast<double>(state.iterations());
    state.counters["calls"] = (b.host.drawbot.calls() - callsBefore) / draws;
    state.counters["brushes"] =
        (b.host.drawbot.createdObjects(DrawbotObjectKind::Brush) - brushesBefore) / draws;
}

void BM_PanelDraw(benchmark::State& state) {
    PanelBench b(stackMask(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    const int calls = b.host.drawbot.calls();
    const int brushes = b.host.drawbot.createdObjects(DrawbotObjectKind::Brush);
    for (auto _ : state) {
        state.SetIterationTime(timedDraw(b.events, b.panel));
    }
    report(state, b, calls, brushes);
}

void BM_PanelDrawAfterEdit(benchmark::State& state) {
    PanelBench b(stackMask(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    int calls = 0;
    int brushes = 0;
    for (auto _ : state) {
        b.toggleFirstStroke();
        calls -= b.host.drawbot.calls();
        brushes -= b.host.drawbot.createdObjects(DrawbotObjectKind::Brush);
        state.SetIterationTime(timedDraw(b.events, b.panel));
        calls += b.host.drawbot.calls();
        brushes += b.host.drawbot.createdObjects(DrawbotObjectKind::Brush);
    }
    state.counters["calls"] = calls / static_cast<double>(state.iterations());
    state.counters["brushes"] = brushes / static_cast<double>(state.iterations());
}

// {strokes, points per stroke}: short and long strokes; the largest stacks
// stay under the 64 MiB mask limit.
void shapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"strokes", "points"});
    b->Args({11, 16})->Args({11, 5000})->Args({1000, 16})->Args({1000, 5000})->Args({100000, 16});
    b->Iterations(kDraws)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_PanelDraw)->Apply(shapes);
BENCHMARK(BM_PanelDrawAfterEdit)->Apply(shapes);

}  // namespace

BENCHMARK_MAIN();
