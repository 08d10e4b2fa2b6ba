#pragma once

// End-to-end render tests drive the plug-in through EffectMain (linked from
// bv_host) with the simulated host: masks made through UNFLATTEN like a
// project's, frames rendered through smart render or the plain render.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "entry/effect_main.h"
#include "sdk/ae_errors.h"
#include "simhost/host/mask_bytes.h"
#include "simhost/host/pixel_world.h"
#include "simhost/host/plugin_session.h"
#include "simhost/host/render_frame.h"
#include "simhost/tools/demo_sample.h"

namespace brenvallis::simhost::testing {

inline PF_ProgPtr effectRef(std::uintptr_t n) {
    return reinterpret_cast<PF_ProgPtr>(0x10000 + 64 * n);
}

// A stroke of `count` points along a gentle curve, starting at (x0, y0).
inline MaskStrokeRecord curveStroke(std::int32_t mode, float x0, float y0, int count,
                                    float size = 9.0f, float hardness = 0.5f) {
    MaskStrokeRecord s;
    s.mode = mode;
    s.size = size;
    s.hardness = hardness;
    for (int k = 0; k < count; ++k) {
        const float t = static_cast<float>(k);
        s.points.push_back(MaskPoint{x0 + 3.0f * t, y0 + 0.02f * t * t, 1.0f - 0.004f * t});
    }
    return s;
}

// A layer with every channel varying, premultiplied.
inline void fillTestLayer(PixelWorld& world) {
    for (int y = 0; y < world.height(); ++y) {
        for (int x = 0; x < world.width(); ++x) {
            const double a = ((x * 7 + y * 3) % 256) / 255.0;
            world.setUnit(
                x, y, UnitPixel{a, (x % 64) / 63.0, (y % 32) / 31.0, ((x + y) % 16) / 15.0}, true);
        }
    }
}

class RenderTestBase : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(session.start(), PF_Err_NONE); }
    void TearDown() override {
        for (PF_Handle h : masks_) {
            session.disposeMask(h);
        }
        masks_.clear();
        EXPECT_EQ(session.stop(), PF_Err_NONE);
        EXPECT_TRUE(session.host().tidy());
    }

    // A mask value made through UNFLATTEN; disposed at the end of the test.
    PF_Handle mask(const std::vector<MaskStrokeRecord>& strokes) {
        PF_Handle h = nullptr;
        EXPECT_EQ(session.loadMask(writeMaskBytes(strokes), &h), PF_Err_NONE);
        masks_.push_back(h);
        return h;
    }

    PF_InData inFor(PF_ProgPtr effect, const PixelWorld& layer, A_long time = 0) {
        PF_InData in = *session.host().in.get();
        in.effect_ref = effect;
        in.width = layer.width();
        in.height = layer.height();
        in.current_time = time;
        return in;
    }

    // One smart frame for `effect`; the output's raw pixels.
    std::vector<unsigned char> renderSmart(PF_ProgPtr effect, PixelDepth depth,
                                           const FrameParams& params, int width, int height,
                                           A_long time = 0) {
        PixelWorld layer(width, height, depth);
        fillTestLayer(layer);
        PixelWorld output(width, height, depth);
        output.fill(0xEE);
        RenderFrame frame(&EffectMain, inFor(effect, layer, time), params, &layer, &output);
        EXPECT_EQ(frame.smartFrame(), PF_Err_NONE);
        EXPECT_TRUE(frame.balanced());
        EXPECT_TRUE(output.paddingIntact());
        return output.rawPixels();
    }

    PluginSession session{&EffectMain, &PluginDataEntryFunction2};

  private:
    std::vector<PF_Handle> masks_;
};

}  // namespace brenvallis::simhost::testing
