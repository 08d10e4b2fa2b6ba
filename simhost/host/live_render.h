// The host's renders while the user works in a viewer: after every change
// of a parameter value the host renders the current frame again as soon as
// it is idle. A render takes its inputs when it starts (its own copy of the
// parameter values, then smart pre-render) and delivers its frame when the
// render latency has passed on the host clock (smart render then, so the
// plug-in sees the delivery at that time). Changes made meanwhile wait for
// the next render, which starts when this one is done.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "sdk/ae_effect.h"
#include "simhost/host/pixel_world.h"
#include "simhost/host/render_frame.h"

namespace brenvallis::simhost {

class ParamSet;
class SimClock;
class SimHost;

// One delivered frame.
struct LiveFrame {
    std::int64_t startUs = 0;
    std::int64_t doneUs = 0;
    std::vector<std::uint8_t> mask;  // the "Mask Strokes" bytes it rendered
    FrameParams params;              // its alpha modes (mask: the host's copy, gone by now)
    PF_Err err = PF_Err_NONE;
};

class LiveRender {
  public:
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

    LiveRender(SimHost& host, ParamSet& params, SimClock& clock, PF_FilterProc effectMain,
               std::int32_t width, std::int32_t height, PixelDepth depth = PixelDepth::k8);
    ~LiveRender();
    LiveRender(const LiveRender&) = delete;
    LiveRender& operator=(const LiveRender&) = delete;

    // The input layer the renders draw on (a test pattern until changed).
    PixelWorld& layer() { return layer_; }
    void setLatency(std::int64_t us) { latencyUs_ = us; }
    std::int64_t latency() const { return latencyUs_; }
    // Off: changes are not rendered (a host that shows nothing).
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // A value changed: render now when idle, else after the running render.
    void paramsChanged();
    // Delivers the running render when its time has come, then starts the
    // next one if a change waits.
    void service();
    // The time the running render delivers, kNever when idle.
    std::int64_t nextDueUs() const;
    // Runs renders until nothing waits, moving the clock as they take.
    void drain();

    // Called with every delivered frame and its output world.
    void setFrameHook(std::function<void(const LiveFrame&, const PixelWorld&)> hook) {
        onFrame_ = std::move(hook);
    }
    int framesDelivered() const { return delivered_; }
    int renderFailures() const { return failures_; }
    const PixelWorld* lastOutput() const { return lastOutput_.get(); }

    // A render of `mask` by an effect instance that has never rendered:
    // what the frame must look like. Raw output pixels.
    std::vector<unsigned char> renderFresh(const std::vector<std::uint8_t>& mask,
                                           const FrameParams& params);

  private:
    struct Running;

    PF_InData frameInput(PF_ProgPtr effect) const;
    FrameParams currentParams(PF_Handle mask) const;
    void start();
    void deliver();

    SimHost& host_;
    ParamSet& params_;
    SimClock& clock_;
    PF_FilterProc effectMain_;
    PixelWorld layer_;
    std::int64_t latencyUs_ = 0;
    bool enabled_ = true;
    bool pending_ = false;
    std::unique_ptr<Running> running_;
    std::unique_ptr<PixelWorld> lastOutput_;
    std::function<void(const LiveFrame&, const PixelWorld&)> onFrame_;
    int delivered_ = 0;
    int failures_ = 0;
    std::uintptr_t freshRefs_ = 0;
};

}  // namespace brenvallis::simhost
