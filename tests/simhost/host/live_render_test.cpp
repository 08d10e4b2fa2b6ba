// The host's renders after each change: started when the host is idle with
// the values of that moment, delivered when the render latency has passed,
// one waiting change collected into the next render.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "entry/effect_main.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/live_render.h"
#include "simhost/host/mask_bytes.h"
#include "simhost/host/param_set.h"
#include "simhost/host/plugin_session.h"
#include "simhost/host/sim_clock.h"

namespace brenvallis::simhost {
namespace {

constexpr PF_ParamIndex kMask = 13;

MaskStrokeRecord line(float y, int points) {
    MaskStrokeRecord s;
    s.size = 6.0f;
    s.hardness = 0.5f;
    for (int k = 0; k < points; ++k) {
        s.points.push_back(MaskPoint{4.0f + 3.0f * static_cast<float>(k), y, 1.0f});
    }
    return s;
}

class LiveRenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(session.start(), PF_Err_NONE);
        ASSERT_EQ(params.setup(), PF_Err_NONE);
        live.setFrameHook([&](const LiveFrame& f, const PixelWorld& out) {
            frames.push_back(f);
            outputs.push_back(out.rawPixels());
        });
    }

    // A change of "Mask Strokes" made by a command, as an edit makes it.
    void setMask(const std::vector<MaskStrokeRecord>& strokes) {
        const std::vector<std::uint8_t> bytes = writeMaskBytes(strokes);
        params.run([&](PF_ParamDef** p) {
            PF_Handle h = p[kMask]->u.arb_d.value;
            EXPECT_EQ(HandleHeap::handleSuite()->host_resize_handle(bytes.size(), &h), PF_Err_NONE);
            std::memcpy(host().heap.lock(h), bytes.data(), bytes.size());
            host().heap.unlock(h);
            p[kMask]->u.arb_d.value = h;
            p[kMask]->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
            return PF_Err_NONE;
        });
        live.paramsChanged();
    }

    SimHost& host() { return session.host(); }

    PluginSession session{&EffectMain, &PluginDataEntryFunction2};
    SimClock clock{SimClock::Kind::Fake, 2'000'000};
    ParamSet params{session.host()};
    LiveRender live{session.host(), params, clock, &EffectMain, 48, 32};
    std::vector<LiveFrame> frames;
    std::vector<std::vector<unsigned char>> outputs;
};

TEST_F(LiveRenderTest, FrameArrivesAfterTheLatencyWithTheValuesOfItsStart) {
    live.setLatency(100'000);
    setMask({line(10.0f, 4)});
    EXPECT_EQ(live.nextDueUs(), 2'100'000);
    live.service();
    EXPECT_TRUE(frames.empty());

    // Two more changes while the first render runs: one render follows,
    // with the newest values.
    clock.advance(30'000);
    setMask({line(10.0f, 8)});
    setMask({line(10.0f, 12)});
    clock.advance(70'000);
    live.service();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].startUs, 2'000'000);
    EXPECT_EQ(frames[0].doneUs, 2'100'000);
    EXPECT_EQ(frames[0].mask, writeMaskBytes({line(10.0f, 4)}));
    EXPECT_EQ(live.nextDueUs(), 2'200'000);

    live.drain();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].mask, writeMaskBytes({line(10.0f, 12)}));
    EXPECT_EQ(clock.nowMicros(), 2'200'000);
    EXPECT_EQ(live.nextDueUs(), LiveRender::kNever);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].err, PF_Err_NONE);
        EXPECT_EQ(outputs[k], live.renderFresh(frames[k].mask, frames[k].params)) << k;
    }
    EXPECT_NE(outputs[0], outputs[1]);
}

TEST_F(LiveRenderTest, WithoutLatencyEveryChangeRendersAtOnce) {
    const int handles = host().heap.liveHandles();
    setMask({line(5.0f, 3)});
    live.service();
    setMask({line(5.0f, 6)});
    live.service();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(live.framesDelivered(), 2);
    EXPECT_EQ(frames[1].startUs, frames[1].doneUs);
    live.setEnabled(false);
    setMask({line(5.0f, 9)});
    live.drain();
    EXPECT_EQ(frames.size(), 2u);
    // The host's copies of the values are gone with their frames.
    EXPECT_EQ(host().heap.liveHandles(), handles);
}

}  // namespace
}  // namespace brenvallis::simhost
