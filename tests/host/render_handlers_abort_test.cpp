/*
 * Stops CPU renders through the simulated host's abort hook and checks the error handed back, the
 * pixels left in the output and the frame that follows. The main test paints an earlier mask on an
 * effect instance, stops a second frame of the same instance at a chosen moment, then renders that
 * frame again without a stop. Its result must equal a render on an instance that was never
 * interrupted. A shorter test covers the plain render command.
 */
#include <gtest/gtest.h>

#include "host/render_history_cache.h"
#include "host/render_stats.h"
#include "render_test_support.h"

namespace brenvallis::simhost {
namespace {

using testing::curveStroke;
using testing::effectRef;

class RenderAbortTest : public testing::RenderTestBase {
  protected:
    // Only the last stroke depends on the argument, so masks built with 20 and 36 points share
    // their first six strokes, as two moments of one painting do.
    std::vector<MaskStrokeRecord> strokes(int lastPoints) {
        std::vector<MaskStrokeRecord> s;
        for (int k = 0; k < 6; ++k) {
            s.push_back(curveStroke(k % 2, 4.0f * k, 10.0f + 12.0f * k, 60, 7.0f, 0.4f));
        }
        s.push_back(curveStroke(0, 0.0f, 50.0f, lastPoints, 9.0f, 0.7f));
        for (std::size_t k = 0; k < s.size(); ++k) {
            s[k].id = k + 1;
        }
        return s;
    }
};

// Where a frame is stopped: at the first question, later while the mask is
// rasterised (nothing written yet), or while it is composited (rows written).
enum class StopAt { kFirstQuestion, kRasterising, kCompositing };

TEST_F(RenderAbortTest, AbortAnywhereReturnsTheHostAnswerAndTheNextFrameIsRight) {
    const int width = 200, height = 120;
    FrameParams before;
    before.mask = mask(strokes(20));
    FrameParams after;
    after.mask = mask(strokes(36));
    // Rendered on ref 900, apart from refs 10 to 15 that the loop hands out, so no interrupted
    // history can reach the reference.
    const auto expected = renderSmart(effectRef(900), PixelDepth::k16, after, width, height);

    int instance = 10;
    for (StopAt where : {StopAt::kFirstQuestion, StopAt::kRasterising, StopAt::kCompositing}) {
        for (PF_Err answer : {PF_Interrupt_CANCEL, PF_Err_OUT_OF_MEMORY}) {
            const PF_ProgPtr painted = effectRef(instance++);
            renderSmart(painted, PixelDepth::k16, before, width, height);
            const std::uint64_t rendersBefore = ae::renderStats().cpuRenders.load();

            PixelWorld layer(width, height, PixelDepth::k16);
            testing::fillTestLayer(layer);
            PixelWorld output(width, height, PixelDepth::k16);
            output.fill(0xEE);
            // The 0xEE fill marks bytes nobody wrote. This snapshot is compared again inside the
            // hook and after the stop.
            const auto untouched = output.rawPixels();
            RenderFrame frame(&EffectMain, inFor(painted, layer), after, &layer, &output);
            bool stopped = false;
            // The hook detects compositing by its effect: the first question asked after any
            // output byte changed. The rasterising case needs the second question to arrive while
            // the output is still unchanged.
            frame.setAbortHook([&](int call) -> PF_Err {
                const bool written = output.rawPixels() != untouched;
                const bool stop = where == StopAt::kFirstQuestion ? call == 1
                                  : where == StopAt::kRasterising ? call == 2 && !written
                                                                  : written;
                stopped = stopped || stop;
                return stop ? answer : PF_Err_NONE;
            });
            ASSERT_EQ(frame.smartFrame(), answer) << static_cast<int>(where);
            // Without this check, an out-of-memory error from elsewhere could pass for the
            // injected answer.
            EXPECT_TRUE(stopped);
            EXPECT_TRUE(frame.balanced());
            EXPECT_EQ(ae::renderStats().cpuRenders.load(),
                      rendersBefore);  // a failed render counts nothing
            EXPECT_TRUE(output.paddingIntact());
            if (where == StopAt::kCompositing) {
                // Rows written before the stop stay written; the rest are untouched.
                const std::vector<unsigned char> got = output.rawPixels();
                // A 16-bit pixel has four 2-byte channels, so 200 pixels take 1600 bytes.
                const std::size_t row = static_cast<std::size_t>(width) * 8;
                EXPECT_EQ(std::vector<unsigned char>(got.begin(), got.begin() + row),
                          std::vector<unsigned char>(expected.begin(), expected.begin() + row));
                EXPECT_EQ(std::vector<unsigned char>(got.end() - row, got.end()),
                          std::vector<unsigned char>(untouched.end() - row, untouched.end()));
            } else {
                EXPECT_EQ(output.rawPixels(), untouched);
            }

            // The aborted render gave its raster state back; the next frame
            // is right.
            EXPECT_EQ(renderSmart(painted, PixelDepth::k16, after, width, height), expected);
        }
    }
}

TEST_F(RenderAbortTest, PlainRenderAbortsToo) {
    FrameParams params;
    params.mask = mask(strokes(30));
    PixelWorld layer(64, 48, PixelDepth::k8);
    PixelWorld output(64, 48, PixelDepth::k8);
    RenderFrame frame(&EffectMain, inFor(effectRef(30), layer), params, &layer, &output);
    frame.abortFromCall(1);
    EXPECT_EQ(frame.plainRender(), PF_Interrupt_CANCEL);
    EXPECT_TRUE(frame.balanced());
    // Zero turns the abort off, and the same frame object must then render normally.
    frame.abortFromCall(0);
    EXPECT_EQ(frame.plainRender(), PF_Err_NONE);
}

}  // namespace
}  // namespace brenvallis::simhost
