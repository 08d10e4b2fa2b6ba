// End to end, one fault at a time: smart and plain renders at each depth,
// then a pen stroke painted from a recorded gesture, each run with its Nth
// host call (a handle's new, lock or resize, a suite, a checkout, a
// parameter UI update, a redraw request) failed, for N = 1, 2, ... until a
// run goes through unfailed, and then likewise with the plug-in's Nth
// allocation refused. After every run nothing is locked, no suite is held,
// the checkouts are balanced, and the result is the one an unfailed run
// gives or an error: never a different picture reported as done. The
// Stroke Stack's edits are swept the same way in
// tests/panel/stroke_stack_edit_faults_test.cpp.
//
// BV_FAULT_SWEEP=stress sweeps the other recorded gestures too (the mouse
// scribble and the pen wave that ends hovering), for a stress run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../paint/paint_test_support.h"
#include "failing_allocator.h"
#include "render_test_support.h"
#include "simhost/tools/gesture.h"

namespace {

using namespace brenvallis;
using simhost::FrameParams;
using simhost::PixelDepth;
using simhost::PixelWorld;
using simhost::RenderFrame;

bool stressSweep() {
    const char* v = std::getenv("BV_FAULT_SWEEP");
    return v != nullptr && std::string(v) == "stress";
}

// One fault armed for a run: the Nth host call, or the plug-in's Nth
// allocation on this thread.
class Fault {
  public:
    Fault(simhost::SimHost& host, bool allocation, std::uint64_t nth)
        : host_(host), allocation_(allocation) {
        if (allocation_) {
            refusal_.emplace(nth);
        } else {
            host_.faults.failNth(nth);
        }
    }
    ~Fault() { host_.faults.failNth(0); }
    Fault(const Fault&) = delete;
    Fault& operator=(const Fault&) = delete;

    // Whether the fault came during the run.
    bool came() const { return allocation_ ? refusal_->refused() : host_.faults.failed(); }

  private:
    simhost::SimHost& host_;
    bool allocation_;
    std::optional<brenvallis::testing::FailingPluginAllocation> refusal_;
};

std::vector<simhost::MaskStrokeRecord> sweepStrokes() {
    using simhost::testing::curveStroke;
    simhost::MaskStrokeRecord invert;
    invert.mode = 2;
    return {curveStroke(0, 4, 6, 14), curveStroke(1, 8, 30, 10, 6.0f, 1.0f), invert,
            curveStroke(0, 20, 10, 6, 12.0f, 0.2f)};
}

struct RenderRun {
    PF_Err err = PF_Err_NONE;
    std::vector<unsigned char> pixels;
    bool faultCame = false;
};

// One frame in a fresh session, so that no cache of an earlier run answers
// for it.
RenderRun renderOnce(bool smart, PixelDepth depth, bool allocation, std::uint64_t nth) {
    RenderRun run;
    simhost::PluginSession session(&EffectMain, &PluginDataEntryFunction2);
    EXPECT_EQ(session.start(), PF_Err_NONE);
    PF_Handle mask = nullptr;
    EXPECT_EQ(session.loadMask(simhost::writeMaskBytes(sweepStrokes()), &mask), PF_Err_NONE);
    PixelWorld layer(48, 40, depth);
    simhost::testing::fillTestLayer(layer);
    PixelWorld output(48, 40, depth);
    output.fill(0xEE);
    PF_InData in = *session.host().in.get();
    in.width = layer.width();
    in.height = layer.height();
    in.extent_hint = PF_Rect{0, 0, layer.width(), layer.height()};
    {
        RenderFrame frame(&EffectMain, in, FrameParams{mask}, &layer, &output);
        {
            const Fault fault(session.host(), allocation, nth);
            run.err = smart ? frame.smartFrame() : frame.plainRender();
            run.faultCame = nth != 0 && fault.came();
        }
        EXPECT_TRUE(frame.balanced());
    }
    EXPECT_EQ(session.host().heap.outstandingLocks(), 0);
    EXPECT_EQ(session.host().basic.outstanding(), 0);
    EXPECT_TRUE(output.paddingIntact());
    run.pixels = output.rawPixels();
    EXPECT_EQ(session.disposeMask(mask), PF_Err_NONE);
    EXPECT_EQ(session.stop(), PF_Err_NONE);
    EXPECT_TRUE(session.host().tidy());
    return run;
}

TEST(FaultSweepTest, RendersAtEveryDepthFailOrGiveTheUnfailedPicture) {
    for (const bool smart : {true, false}) {
        for (const PixelDepth depth : {PixelDepth::k8, PixelDepth::k16, PixelDepth::k32}) {
            const RenderRun reference = renderOnce(smart, depth, false, 0);
            ASSERT_EQ(reference.err, PF_Err_NONE);
            for (const bool allocation : {false, true}) {
                int failures = 0;
                for (std::uint64_t nth = 1;; ++nth) {
                    SCOPED_TRACE(std::string(smart ? "smart" : "plain") + " depth " +
                                 std::to_string(static_cast<int>(depth)) +
                                 (allocation ? ", allocation " : ", host call ") +
                                 std::to_string(nth));
                    const RenderRun run = renderOnce(smart, depth, allocation, nth);
                    if (run.err == PF_Err_NONE) {
                        EXPECT_EQ(run.pixels, reference.pixels);
                    } else {
                        ++failures;
                    }
                    if (!run.faultCame) {
                        EXPECT_EQ(run.err, PF_Err_NONE);
                        break;
                    }
                    ASSERT_LT(nth, 5000u);
                }
                EXPECT_GT(failures, 0);
            }
        }
    }
}

// A pen stroke painted from the recorded gesture, in a fresh session.
struct GestureRun {
    bool faultCame = false;
    bool anyError = false;
    std::vector<Stroke> strokes;
    bool undoneToStart = false;
};

GestureRun paintOnce(const simhost::Gesture& gesture, bool allocation, std::uint64_t nth,
                     bool withTablet = true) {
    using namespace brenvallis::paint_testing;
    GestureRun run;
    simhost::SimClock clock{simhost::SimClock::Kind::Fake, 10'000'000};
    platform::SimulatedSystem system;
    SimulatedInput input{system};
    PluginClockOnHostClock clockHook;
    InstalledSystem installed{system};
    simhost::FakeWintab wintab;
    if (withTablet) {
        system.addSystemLibrary("Wintab32.dll", simhost::FakeWintab::entryPoints());
        input.wintab = &wintab;
    }
    simhost::PluginSession session{&EffectMain, &PluginDataEntryFunction2};
    EXPECT_EQ(session.start(), PF_Err_NONE);
    simhost::ParamSet params{session.host()};
    EXPECT_EQ(params.setup(), PF_Err_NONE);
    params[ae::kParamBrushSize].u.fs_d.value = 20.0;
    session.host().in->width = 160;
    session.host().in->height = 120;
    simhost::EventHost events{session.host(), params, clock};
    simhost::LiveRender live{session.host(), params, clock, &EffectMain, 160, 120};
    live.setLatency(20'000);
    events.setParamsChangedHook([&] { live.paramsChanged(); });
    const auto comp = events.openComp();
    const Bytes start = session.host().heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value);
    const std::size_t steps = params.undoSteps();
    simhost::GesturePlayer player(events, comp, input, &live);
    player.setEventInterval(16'000);
    {
        const Fault fault(session.host(), allocation, nth);
        player.play(gesture);
        run.faultCame = nth != 0 && fault.came();
    }
    for (const simhost::PlayedEvent& e : player.played()) {
        run.anyError = run.anyError || (e.outcome.sent && e.outcome.err != PF_Err_NONE);
    }
    events.closeAll();
    live.drain();
    EXPECT_EQ(session.host().heap.outstandingLocks(), 0);
    EXPECT_EQ(session.host().basic.outstanding(), 0);
    EXPECT_EQ(session.host().interact.outstandingCheckouts(), 0);
    EXPECT_EQ(params.unflaggedWrites(), 0);
    const Bytes bytes = session.host().heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value);
    run.strokes = readMaskBinary(bytes.data(), bytes.size());
    while (params.undoSteps() > steps) {
        params.undo();
    }
    run.undoneToStart =
        session.host().heap.bytes(params[ae::kParamMaskStrokes].u.arb_d.value) == start;
    return run;
}

// Whether `part` is `whole`'s first points, at its places.
bool isPrefixOf(const Stroke& part, const Stroke& whole) {
    if (part.points.size() > whole.points.size()) {
        return false;
    }
    for (std::size_t k = 0; k < part.points.size(); ++k) {
        if (part.points[k].x != whole.points[k].x || part.points[k].y != whole.points[k].y) {
            return false;
        }
    }
    return true;
}

// Each run's stroke is the whole stroke of an unfailed run (with the pen,
// or with the pointer alone where the tablet could not be read), a prefix
// of one, or none; anything short of a whole stroke comes with an error.
void sweepGesture(const std::string& name) {
    SCOPED_TRACE(name);
    simhost::Gesture gesture;
    std::string error;
    ASSERT_TRUE(simhost::readGestureFile(std::string(BV_SOURCE_DIR) + "/tests/gestures/" + name,
                                         gesture, error))
        << error;
    const GestureRun reference = paintOnce(gesture, false, 0);
    ASSERT_FALSE(reference.anyError);
    ASSERT_EQ(reference.strokes.size(), 1u);
    ASSERT_GT(reference.strokes[0].points.size(), 10u);
    // A tablet that cannot be read leaves the pointer painting, along its
    // own path at full pressure.
    const GestureRun pointer = paintOnce(gesture, false, 0, false);
    ASSERT_FALSE(pointer.anyError);
    ASSERT_EQ(pointer.strokes.size(), 1u);
    const Stroke& pen = reference.strokes[0];
    const Stroke& mouse = pointer.strokes[0];
    for (const bool allocation : {false, true}) {
        int failures = 0;
        for (std::uint64_t nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(allocation ? "allocation " : "host call ") +
                         std::to_string(nth));
            const GestureRun run = paintOnce(gesture, allocation, nth);
            EXPECT_TRUE(run.undoneToStart);
            ASSERT_LE(run.strokes.size(), 1u);
            const auto wholeAs = [&](const Stroke& whole) {
                return run.strokes.size() == 1 &&
                       run.strokes[0].points.size() == whole.points.size() &&
                       isPrefixOf(run.strokes[0], whole);
            };
            const bool whole = wholeAs(pen) || wholeAs(mouse);
            if (!run.strokes.empty()) {
                EXPECT_TRUE(isPrefixOf(run.strokes[0], pen) || isPrefixOf(run.strokes[0], mouse));
            }
            if (!whole) {
                EXPECT_TRUE(run.anyError) << "a stroke cut short without an error";
            }
            failures += run.anyError ? 1 : 0;
            if (!run.faultCame) {
                EXPECT_FALSE(run.anyError);
                break;
            }
            ASSERT_LT(nth, 200'000u);
        }
        EXPECT_GT(failures, 0);
    }
}

TEST(FaultSweepTest, APaintedPenStrokeIsWholeAPrefixOrNoneAndOnlyWholeWithoutAnError) {
    sweepGesture("pen_pressure.gesture");
    if (stressSweep()) {
        sweepGesture("mouse_scribble.gesture");
        sweepGesture("comp_view.gesture");
    }
}

}  // namespace
