/*
 * Simulates a viewer that renders again after parameter changes, with at most one render in
 * flight. start() copies the mask, runs pre-render and sets a due time; service() compares that
 * time with the clock and lets deliver() run smart render and hand out the frame. Time passes only
 * on the SimClock, so a frame appears only when service() or drain() is called. renderFresh()
 * stands apart and leaves the running render and the counters alone.
 */
#include "simhost/host/live_render.h"

#include "sdk/ae_errors.h"
#include "simhost/host/param_set.h"
#include "simhost/host/sim_clock.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::simhost {
namespace {

constexpr PF_ParamIndex kIncomingAlpha = 9;
constexpr PF_ParamIndex kInputAlpha = 10;
constexpr PF_ParamIndex kMaskStrokes = 13;
constexpr PF_ParamIndex kOutputAlpha = 14;

// A layer whose every channel varies, premultiplied, so that each alpha mode
// shows in the output.
void fillPattern(PixelWorld& world) {
    for (int y = 0; y < world.height(); ++y) {
        for (int x = 0; x < world.width(); ++x) {
            // Squares of 16 pixels alternate between alpha 1.0 and 0.35 + 0.65 * 0.7 = 0.805. The
            // colour periods of 97, 61 and 37 pixels differ from the squares and from each other.
            const double a = 0.35 + 0.65 * (((x / 16 + y / 16) % 2 == 0) ? 1.0 : 0.7);
            world.setUnit(
                x, y, UnitPixel{a, (x % 97) / 96.0, (y % 61) / 60.0, ((x + y) % 37) / 36.0}, true);
        }
    }
}

}  // namespace

// The render in flight: the host's copy of the mask, the frame with its
// pre-render data, and the world it draws into.
struct LiveRender::Running {
    // Members are destroyed in reverse order, so render goes before the output world it points to.
    // The mask handle is not released with this struct: whoever ends a render must dispose of it
    // on the heap.
    LiveFrame frame;
    PF_Handle mask = nullptr;
    std::unique_ptr<PixelWorld> output;
    std::unique_ptr<RenderFrame> render;
};

LiveRender::LiveRender(SimHost& host, ParamSet& params, SimClock& clock, PF_FilterProc effectMain,
                       std::int32_t width, std::int32_t height, PixelDepth depth)
    : host_(host),
      params_(params),
      clock_(clock),
      effectMain_(effectMain),
      layer_(width, height, depth) {
    fillPattern(layer_);
}

LiveRender::~LiveRender() {
    // A render still in flight is dropped without a smart render or a call to the frame hook.
    if (running_ != nullptr) {
        running_->render.reset();
        host_.heap.dispose(running_->mask);
    }
}

PF_InData LiveRender::frameInput(PF_ProgPtr effect) const {
    // Works on a copy, so a test's settings in the host's record carry over and the record itself
    // stays unchanged.
    PF_InData in = *host_.in.get();
    in.effect_ref = effect;
    in.width = layer_.width();
    in.height = layer_.height();
    in.extent_hint = PF_Rect{0, 0, layer_.width(), layer_.height()};
    return in;
}

FrameParams LiveRender::currentParams(PF_Handle mask) const {
    FrameParams p;
    p.mask = mask;
    auto popup = [&](PF_ParamIndex i, PF_ParamValue fallback) {
        // A parameter set too short to hold the popup gets the fallback value.
        return static_cast<std::size_t>(i) < params_.size() ? params_[i].u.pd.value : fallback;
    };
    p.incomingAlpha = popup(kIncomingAlpha, 1);
    p.inputAlpha = popup(kInputAlpha, 1);
    p.outputAlpha = popup(kOutputAlpha, 1);
    return p;
}

void LiveRender::paramsChanged() {
    if (!enabled_) {
        return;
    }
    // One flag stands for any number of changes: three made during a render lead to one further
    // render, which reads the values current when it starts.
    pending_ = true;
    if (running_ == nullptr) {
        start();
    }
}

void LiveRender::start() {
    pending_ = false;
    auto r = std::make_unique<Running>();
    r->frame.startUs = clock_.nowMicros();
    const PF_Handle live = params_[kMaskStrokes].u.arb_d.value;
    // The set must reach index 13 here, as only the popups have a fallback. The bytes are copied
    // out and put into a new handle, so later edits of the live mask do not reach this render.
    r->frame.mask = host_.heap.bytes(live);
    r->mask = host_.heap.adopt(r->frame.mask);
    r->frame.params = currentParams(r->mask);
    r->output = std::make_unique<PixelWorld>(layer_.width(), layer_.height(), layer_.depth());
    r->render = std::make_unique<RenderFrame>(effectMain_, frameInput(host_.in->effect_ref),
                                              r->frame.params, &layer_, r->output.get());
    // A pre-render error is only stored; the frame still takes its full latency, and deliver()
    // then skips smart render and counts the failure.
    r->frame.err = r->render->preRender();
    r->frame.doneUs = r->frame.startUs + latencyUs_;
    running_ = std::move(r);
}

void LiveRender::deliver() {
    // running_ is empty from here on, so a frame hook that calls paramsChanged() starts the next
    // render at once. During the hook, lastOutput() still returns the frame before this one.
    std::unique_ptr<Running> r = std::move(running_);
    if (r->frame.err == PF_Err_NONE) {
        r->frame.err = r->render->smartRender();
    }
    r->render.reset();
    host_.heap.dispose(r->mask);
    r->frame.params.mask = nullptr;
    // Replaces the planned time with the actual one: a frame due at 1000 but serviced at 1500
    // reports 1500.
    r->frame.doneUs = clock_.nowMicros();
    ++delivered_;
    if (r->frame.err != PF_Err_NONE) {
        ++failures_;
    }
    if (onFrame_) {
        onFrame_(r->frame, *r->output);
    }
    lastOutput_ = std::move(r->output);
}

void LiveRender::service() {
    // The next render starts at the current clock time, not at the earlier due time. With zero
    // latency it is already due and is delivered in this same call.
    while (running_ != nullptr && clock_.nowMicros() >= running_->frame.doneUs) {
        deliver();
        if (pending_ && enabled_) {
            start();
        }
    }
}

std::int64_t LiveRender::nextDueUs() const {
    return running_ == nullptr ? kNever : running_->frame.doneUs;
}

void LiveRender::drain() {
    while (running_ != nullptr) {
        // The due time is read anew on each pass, since service() may have started another render.
        clock_.waitUntil(running_->frame.doneUs);
        service();
    }
}

std::vector<unsigned char> LiveRender::renderFresh(const std::vector<std::uint8_t>& mask,
                                                   const FrameParams& params) {
    // This copy takes the place of any handle in params.mask. The layer is the live one, so a
    // comparison holds only while layer() is unchanged. A failed render returns an empty vector.
    const PF_Handle copy = host_.heap.adopt(mask);
    FrameParams p = params;
    p.mask = copy;
    PixelWorld output(layer_.width(), layer_.height(), layer_.depth());
    // An effect instance of its own each time, so nothing of an earlier render helps.
    const auto fresh = reinterpret_cast<PF_ProgPtr>(0x7F000000u + 64u * ++freshRefs_);
    RenderFrame frame(effectMain_, frameInput(fresh), p, &layer_, &output);
    const PF_Err err = frame.smartFrame();
    host_.heap.dispose(copy);
    if (err != PF_Err_NONE) {
        return {};
    }
    return output.rawPixels();
}

}  // namespace brenvallis::simhost
