// The Composition view's mask overlay: one draw event through EffectMain
// with "Show Mask Overlay" on, at 1920 x 1080 and 3840 x 2160 layers, over
// a committed mask of 40 strokes of 150 points (soft brushes at hardness
// 0.3, or opaque ones) spread across the layer. Three kinds of redraw:
//
//   unchanged  the mask as at the last draw: the overlay's raster cache
//              answers, only the grid's paths and fills are drawn
//   growing    the last stroke four points longer at every draw, as while
//              painting: the cache rasterises only what was added
//   cold       a viewer drawn for the first time: the whole mask replayed
//
// against the overlay's 8 ms time budget. The path suite is the host's
// cheapest possible (it counts the points it is given), so the figures are
// the plug-in's work and one call per point, not the recording host's
// copying of every path.
//
//   build/native/bench/bench_mask_overlay

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "entry/effect_main.h"
#include "sdk/ae_sdk.h"
#include "sdk/drawbot.h"
#include "simhost/host/arbitrary_host.h"
#include "simhost/host/event_host.h"
#include "simhost/host/handle_heap.h"
#include "simhost/host/mask_bytes.h"
#include "simhost/host/param_set.h"
#include "simhost/host/plugin_session.h"
#include "simhost/host/sim_clock.h"

namespace {

using namespace brenvallis::simhost;

constexpr PF_ParamIndex kShowMaskOverlay = 11;
constexpr PF_ParamIndex kMask = 13;
constexpr int kStrokes = 40;
constexpr int kPointsPerStroke = 150;
constexpr int kPointsPerEvent = 4;
// Draws recorded per benchmark: every recorded surface is kept by the host.
constexpr int kDraws = 200;
constexpr int kWarmUpDraws = 50;

enum class Redraw { Unchanged, Growing, Cold };

// "DRAWBOT Path Suite" 1 that only counts.
std::int64_t gPathCalls = 0;
PF_Err SPAPI countPoint(DRAWBOT_PathRef, float, float) {
    ++gPathCalls;
    return PF_Err_NONE;
}
PF_Err SPAPI countClose(DRAWBOT_PathRef) {
    ++gPathCalls;
    return PF_Err_NONE;
}
const DRAWBOT_PathSuite1 kCountingPaths{&countPoint, &countPoint, nullptr,
                                        nullptr,     nullptr,     &countClose};

std::vector<MaskStrokeRecord> committedStrokes(int width, int height, float hardness) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> x(0.0f, static_cast<float>(width));
    std::uniform_real_distribution<float> y(0.0f, static_cast<float>(height));
    std::uniform_real_distribution<float> turn(-0.05f, 0.05f);
    const float scale = static_cast<float>(width) / 1920.0f;
    std::vector<MaskStrokeRecord> strokes;
    for (int k = 0; k < kStrokes; ++k) {
        MaskStrokeRecord s;
        s.mode = k % 5 == 4 ? 1 : 0;
        s.size = 30.0f * scale;
        s.hardness = hardness;
        s.id = static_cast<std::uint64_t>(k + 1);
        float px = x(rng), py = y(rng), heading = turn(rng) * 60.0f;
        for (int p = 0; p < kPointsPerStroke; ++p) {
            s.points.push_back(MaskPoint{px, py, 1.0f});
            heading += turn(rng);
            px += 4.0f * scale * std::cos(heading);
            py += 4.0f * scale * std::sin(heading);
        }
        strokes.push_back(std::move(s));
    }
    return strokes;
}

class OverlayViewer {
  public:
    OverlayViewer(int width, int height, std::vector<MaskStrokeRecord> strokes)
        : width_(width), height_(height), strokes_(std::move(strokes)) {
        session_.start();
        session_.host().basic.provide(kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1,
                                      &kCountingPaths);
        params_ = std::make_unique<ParamSet>(session_.host());
        params_->setup();
        params_->setKeepUndoValues(false);
        session_.host().heap.setMovesOnLock(false);
        (*params_)[kShowMaskOverlay].u.bd.value = 1;
        session_.host().in->width = width;
        session_.host().in->height = height;
        events_ = std::make_unique<EventHost>(session_.host(), *params_, clock_);
        setMask();
        comp_ = events_->openComp();
    }
    ~OverlayViewer() {
        events_->closeAll();
        events_.reset();
        params_.reset();
        session_.stop();
    }

    // One draw event on a surface of the layer's size; false when the
    // overlay was omitted (over its time budget: on a loaded machine a
    // replay can be).
    bool draw() {
        DrawbotHost& drawbot = session_.host().drawbot;
        const std::int64_t callsBefore = drawbot.calls() + gPathCalls;
        drawbot.beginDraw(events_->context(comp_), width_, height_);
        const EventOutcome o = events_->draw(comp_);
        drawbot.endDraw(events_->context(comp_));
        if (o.err != PF_Err_NONE) {
            throw std::runtime_error("the draw failed");
        }
        calls_ = drawbot.calls() + gPathCalls - callsBefore;
        return o.handled();
    }
    // The last stroke longer by one event's points.
    void growLastStroke() {
        std::vector<MaskPoint>& points = strokes_.back().points;
        for (int k = 0; k < kPointsPerEvent; ++k) {
            const MaskPoint last = points.back();
            points.push_back(MaskPoint{last.x + 3.0f, last.y + 1.0f, 1.0f});
        }
        setMask();
    }
    // A viewer that has never drawn: its painting session, and with it the
    // overlay's raster cache, is new.
    void reopen() {
        events_->close(comp_);
        comp_ = events_->openComp();
    }

    // DRAWBOT calls of the last draw.
    std::int64_t calls() const { return calls_; }

  private:
    void setMask() {
        PF_Handle& h = (*params_)[kMask].u.arb_d.value;
        if (h != nullptr) {
            ArbitraryHost(session_.host(), kMaskStrokesArbId).dispose(h);
        }
        h = session_.host().heap.adopt(writeMaskBytes(strokes_));
    }

    int width_, height_;
    std::vector<MaskStrokeRecord> strokes_;
    SimClock clock_;
    PluginSession session_{&EffectMain, &PluginDataEntryFunction2};
    std::unique_ptr<ParamSet> params_;
    std::unique_ptr<EventHost> events_;
    EventHost::ContextId comp_ = 0;
    std::int64_t calls_ = 0;
};

void BM_OverlayRedraw(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width * 9 / 16;
    const auto redraw = static_cast<Redraw>(state.range(1));
    const float hardness = state.range(2) != 0 ? 1.0f : 0.3f;
    OverlayViewer viewer(width, height, committedStrokes(width, height, hardness));
    for (int k = 0; k < kWarmUpDraws; ++k) {
        viewer.draw();
    }
    int omitted = 0;
    for (auto _ : state) {
        if (redraw != Redraw::Unchanged) {
            state.PauseTiming();
            if (redraw == Redraw::Growing) {
                viewer.growLastStroke();
            } else {
                viewer.reopen();
            }
            state.ResumeTiming();
        }
        omitted += viewer.draw() ? 0 : 1;
    }
    // Draws over the time budget (none on a quiet machine), and the DRAWBOT
    // calls of the last draw.
    state.counters["omitted"] = omitted;
    state.counters["drawbot_calls"] = static_cast<double>(viewer.calls());
}

BENCHMARK(BM_OverlayRedraw)
    ->ArgNames({"width", "redraw", "opaque"})
    ->ArgsProduct({{1920, 3840},
                   {static_cast<int>(Redraw::Unchanged), static_cast<int>(Redraw::Growing),
                    static_cast<int>(Redraw::Cold)},
                   {0, 1}})
    ->MeasureProcessCPUTime()
    ->Iterations(kDraws)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
