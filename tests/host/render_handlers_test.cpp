/*
 * Drives the pre-render, smart-render and plain-render commands through a simulated host and
 * checks what they request, return and release. A RenderFrame plays one frame: pre-render checks
 * out parameters and the layer and leaves its data behind, and smart render then uses that data to
 * draw. Many tests finish with a balance check, so checkouts must be returned on success and on
 * failure alike. Several tests change process-wide state, such as the clock source, the world
 * suite's answers or the render history, and have to put it back or reset it around their checks.
 * The last test exercises the rectangle helpers directly.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/steady_clock.h"
#include "host/gpu_render_readiness.h"
#include "host/host_error.h"
#include "host/preview_session.h"
#include "host/process_caches.h"
#include "host/render_handlers.h"
#include "host/render_stats.h"
#include "render_test_support.h"
#include "sdk/ae_flags.h"
#include "sdk/ae_suites.h"
#include "simhost/host/world_suite.h"

namespace brenvallis::simhost {
namespace {

using testing::curveStroke;
using testing::effectRef;

class RenderHandlersTest : public testing::RenderTestBase {
  protected:
    std::vector<MaskStrokeRecord> someStrokes() {
        std::vector<MaskStrokeRecord> s = {curveStroke(0, 3.0f, 8.0f, 20),
                                           curveStroke(1, 10.0f, 12.0f, 10)};
        s[0].id = 1;
        s[1].id = 2;
        return s;
    }
    // Dereferences the pointer without a check, so call it only after preRender has succeeded. The
    // result is a reference into the frame's own pre-render data, not a copy.
    const ae::PreRenderData& preRenderData(const RenderFrame& frame) {
        return *static_cast<const ae::PreRenderData*>(frame.preRenderOutput().pre_render_data);
    }
};

// The first four fields are the parameter modes and the host's own preserve flag; the last two are
// what the plug-in must then ask of its layer.
struct RequestCase {
    PF_ParamValue incoming, inputAlpha, outputAlpha;
    bool hostPreserves;
    PF_ChannelMask expectedMask;
    bool expectedPreserve;
};

TEST_F(RenderHandlersTest, PreRenderAsksForAlphaOnlyWhenTheModesNeedIt) {
    // With incoming mode 1, colour channels suffice while input and output modes agree, as in 1,1
    // and 2,2. A mismatch such as 1,2 adds alpha. A host that preserves RGB under zero alpha, or
    // editable incoming alpha, adds both alpha and the preserve flag.
    const RequestCase cases[] = {
        {1, 1, 1, false, PF_ChannelMask_RED | PF_ChannelMask_GREEN | PF_ChannelMask_BLUE, false},
        {1, 2, 2, false, PF_ChannelMask_RED | PF_ChannelMask_GREEN | PF_ChannelMask_BLUE, false},
        {1, 1, 2, false, PF_ChannelMask_ARGB, false},
        {1, 2, 1, false, PF_ChannelMask_ARGB, false},
        {1, 1, 1, true, PF_ChannelMask_ARGB, true},
        {2, 1, 1, false, PF_ChannelMask_ARGB, true},
    };
    FrameParams params;
    params.mask = mask(someStrokes());
    for (const RequestCase& c : cases) {
        params.incomingAlpha = c.incoming;
        params.inputAlpha = c.inputAlpha;
        params.outputAlpha = c.outputAlpha;
        PixelWorld layer(40, 30, PixelDepth::k8);
        PixelWorld output(40, 30, PixelDepth::k8);
        RenderFrame frame(&EffectMain, inFor(effectRef(1), layer), params, &layer, &output);
        // The host asks for colour only, so an alpha bit in the layer request must have been added
        // by pre-render.
        frame.request().channel_mask =
            PF_ChannelMask_RED | PF_ChannelMask_GREEN | PF_ChannelMask_BLUE;
        frame.request().preserve_rgb_of_zero_alpha = c.hostPreserves;
        ASSERT_EQ(frame.preRender(), PF_Err_NONE);
        EXPECT_EQ(frame.layerRequest().channel_mask, c.expectedMask)
            << c.incoming << c.inputAlpha << c.outputAlpha;
        EXPECT_EQ(frame.layerRequest().preserve_rgb_of_zero_alpha != 0, c.expectedPreserve);
        EXPECT_EQ(frame.paramCheckouts(), 4);
        const ae::PreRenderData& data = preRenderData(frame);
        EXPECT_EQ(data.editableIncomingAlpha, c.incoming == 2);
        EXPECT_EQ(data.inputStraight, c.inputAlpha == 2);
        EXPECT_EQ(data.outputStraight, c.outputAlpha == 2);
        EXPECT_EQ(data.document->strokes.size(), 2u);
        // Runs the second half of the frame too, since the balance check below covers the whole
        // exchange.
        ASSERT_EQ(frame.smartRender(), PF_Err_NONE);
        EXPECT_TRUE(frame.balanced());
    }
}

TEST_F(RenderHandlersTest, EditableLayerRectangleIsTheDownsampledLayer) {
    FrameParams params;
    params.mask = mask(someStrokes());
    params.incomingAlpha = 2;
    // The second pair reports a reference size of 0 by 0, and the rectangle must come out the same
    // as with the full size.
    for (auto [refWidth, refHeight] : {std::pair{101, 51}, std::pair{0, 0}}) {
        PixelWorld layer(51, 26, PixelDepth::k8);
        PixelWorld output(51, 26, PixelDepth::k8);
        PF_InData in = inFor(effectRef(2), layer);
        in.width = 101;
        in.height = 51;
        in.downsample_x = PF_RationalScale{1, 2};
        in.downsample_y = PF_RationalScale{1, 2};
        RenderFrame frame(&EffectMain, in, params, &layer, &output);
        frame.setLayerReferenceSize(refWidth, refHeight);
        ASSERT_EQ(frame.preRender(), PF_Err_NONE);
        const PF_LRect r = preRenderData(frame).layerRect;
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        // Half of 101 is 50.5 and half of 51 is 25.5; both round up, giving 51 by 26, so a partly
        // covered last pixel is kept.
        EXPECT_EQ(r.right, 51) << refWidth;
        EXPECT_EQ(r.bottom, 26) << refHeight;
    }
}

TEST_F(RenderHandlersTest, ResultRectanglesWithAnEmptyCheckout) {
    FrameParams params;
    params.mask = mask(someStrokes());
    for (PF_ParamValue incoming : {1, 2}) {
        params.incomingAlpha = incoming;
        PixelWorld output(30, 15, PixelDepth::k8);
        // A 30 by 15 output at origin (10, 5) covers 10,5 to 40,20, which lies wholly inside the
        // 51 by 26 layer.
        output.setOrigin(10, 5);
        PF_InData in = *session.host().in.get();
        in.width = 51;
        in.height = 26;
        RenderFrame frame(&EffectMain, in, params, nullptr, &output);  // no layer pixels at all
        ASSERT_EQ(frame.preRender(), PF_Err_NONE);
        const PF_PreRenderOutput& out = frame.preRenderOutput();
        const PF_LRect none{0, 0, 0, 0};
        const PF_LRect layer{0, 0, 51, 26};
        const PF_LRect clipped{10, 5, 40, 20};
        // Editable mode can produce alpha without source pixels, so its result is the requested
        // area and its maximum the whole layer. The other mode has nothing to draw and reports
        // empty rectangles for both.
        const PF_LRect& expectResult = incoming == 2 ? clipped : none;
        const PF_LRect& expectMax = incoming == 2 ? layer : none;
        EXPECT_EQ(std::memcmp(&out.result_rect, &expectResult, sizeof expectResult), 0) << incoming;
        EXPECT_EQ(std::memcmp(&out.max_result_rect, &expectMax, sizeof expectMax), 0) << incoming;
        EXPECT_EQ(out.solid, 0);
        EXPECT_EQ(out.flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 0);
        // The host frees the pre-render data through this pointer, so it must be set even when the
        // result is empty.
        EXPECT_EQ(out.delete_pre_render_data_func, &ae::deletePreRenderData);
        // Editable inside the rectangle with no source: alpha from plane A
        // (0 here), colour 0; Preserve clears.
        ASSERT_EQ(frame.smartRender(), PF_Err_NONE);
        EXPECT_TRUE(frame.balanced());
    }
}

// The clock source is a plain function pointer that cannot capture, so the fake time lives at
// namespace scope where the test can move it.
std::int64_t gFakeNow = 0;
std::int64_t fakeNow() noexcept {
    return gFakeNow;
}

TEST_F(RenderHandlersTest, GpuIsOfferedOnlyOnceTheBackOffHasPassed) {
    FrameParams params;
    params.mask = mask(someStrokes());
    ae::GpuRenderReadiness gpu;
    gpu.hasDevice = true;
    gpu.deviceIndex = 1;
    gFakeNow = 5'000'000;
    // One microsecond past the fake present, which lets the test stand on either side of the limit
    // exactly.
    gpu.retryAtUs = gFakeNow + 1;
    // The replacement holds beyond this test unless undone. The checks below use EXPECT, which
    // does not return early, so a failed one still reaches the restore at the end.
    const SteadyClockSource real = setSteadyClockSource(&fakeNow);
    // Builds a new frame for every offer and runs pre-render alone; the answer is read from the
    // output flag, and nothing is drawn.
    auto offered = [&](PF_GPU_Framework framework, A_u_long device, const void* data) {
        PixelWorld layer(8, 8, PixelDepth::k32);
        PixelWorld output(8, 8, PixelDepth::k32);
        RenderFrame frame(&EffectMain, inFor(effectRef(3), layer), params, &layer, &output);
        frame.offerGpu(framework, device, data);
        EXPECT_EQ(frame.preRender(), PF_Err_NONE);
        return (frame.preRenderOutput().flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE) != 0;
    };
    EXPECT_FALSE(offered(PF_GPU_Framework_CUDA, 1, &gpu));  // retry lies 1 us ahead
    // Now equals retryAtUs at 5,000,001, so the limit is inclusive: the GPU is offered from that
    // very microsecond.
    gFakeNow += 1;
    EXPECT_TRUE(offered(PF_GPU_Framework_CUDA, 1, &gpu));
    // From the accepted offer, each following call spoils one condition: the device index, the
    // framework, the device data, and finally the disabled flag.
    EXPECT_FALSE(offered(PF_GPU_Framework_CUDA, 0, &gpu));
    EXPECT_FALSE(offered(PF_GPU_Framework_OPENCL, 1, &gpu));
    EXPECT_FALSE(offered(PF_GPU_Framework_CUDA, 1, nullptr));
    gpu.disabled = true;
    EXPECT_FALSE(offered(PF_GPU_Framework_CUDA, 1, &gpu));
    setSteadyClockSource(real);
}

TEST_F(RenderHandlersTest, RendersAcknowledgeTheMatchingPreviewRequest) {
    std::vector<MaskStrokeRecord> committed = someStrokes();
    MaskStrokeRecord live = curveStroke(0, 1.0f, 20.0f, 12);
    live.id = 3;
    // The rendered mask is the committed strokes plus the live one, which is what the preview
    // describes in two pieces, base and delta.
    std::vector<MaskStrokeRecord> painted = committed;
    painted.push_back(live);
    FrameParams params;
    params.mask = mask(painted);

    PixelWorld layer(20, 20, PixelDepth::k8);
    PF_InData in = inFor(effectRef(4), layer);
    const std::vector<std::uint8_t> baseBytes = writeMaskBytes(committed);
    const std::vector<std::uint8_t> deltaBytes = writeMaskBytes({live});
    auto base = std::make_shared<const MaskBlob>(baseBytes.begin(), baseBytes.end());
    auto delta = std::make_shared<const MaskBlob>(deltaBytes.begin(), deltaBytes.end());
    std::shared_ptr<ae::PreviewSession> preview = ae::processCaches().previews.open(&in, base, {});
    // Reads the running total of hints; the steps compare differences, so earlier tests do not
    // disturb them.
    auto hints = [] { return ae::processCaches().previews.stats().hints; };

    struct Step {
        bool smart;
        int width;
        bool acknowledges;
    };
    // Smart and plain renders each run once with a 20-pixel output and once with zero width. The
    // empty output counts as a render but must not acknowledge the preview, as it shows nothing.
    for (const Step& step : {Step{true, 20, true}, Step{false, 20, true}, Step{true, 0, false},
                             Step{false, 0, false}}) {
        ae::PreviewSession::publish(preview, &in, delta, steadyNowMicros());
        // Read after the publication, so only hints sent during the render enter the difference.
        const std::uint64_t hintsBefore = hints();
        const std::uint64_t rendersBefore = ae::renderStats().cpuRenders.load();
        PixelWorld output(step.width, 20, PixelDepth::k8);
        RenderFrame frame(&EffectMain, in, params, &layer, &output);
        ASSERT_EQ(step.smart ? frame.smartFrame() : frame.plainRender(), PF_Err_NONE);
        EXPECT_EQ(ae::renderStats().cpuRenders.load(),
                  rendersBefore + 1);  // an empty output still counts
        EXPECT_EQ(hints(), hintsBefore + (step.acknowledges ? 1 : 0))
            << step.smart << " " << step.width;
        EXPECT_TRUE(frame.balanced());
    }
    // Other bytes do not match the request: no acknowledgement.
    ae::PreviewSession::publish(preview, &in, delta, steadyNowMicros());
    FrameParams other;
    // Leaves out the live stroke, so these bytes equal the base alone and not base plus delta.
    other.mask = mask(committed);
    const std::uint64_t hintsBefore = hints();
    PixelWorld output(20, 20, PixelDepth::k8);
    RenderFrame frame(&EffectMain, in, other, &layer, &output);
    ASSERT_EQ(frame.smartFrame(), PF_Err_NONE);
    EXPECT_EQ(hints(), hintsBefore);
    ae::PreviewSession::end(preview);
}

TEST_F(RenderHandlersTest, PlainRenderOfADeepWorldIsSixteenBit) {
    FrameParams params;
    params.mask = mask(someStrokes());
    const auto smart = renderSmart(effectRef(5), PixelDepth::k16, params, 48, 40);
    PixelWorld layer(48, 40, PixelDepth::k16);
    testing::fillTestLayer(layer);
    PixelWorld output(48, 40, PixelDepth::k16);
    RenderFrame frame(&EffectMain, inFor(effectRef(6), layer), params, &layer, &output);
    ASSERT_EQ(frame.plainRender(), PF_Err_NONE);
    // The two commands share no instance here, refs 5 and 6, so equal bytes mean that both paths
    // compute the same 16-bit result.
    EXPECT_EQ(output.rawPixels(), smart);
    EXPECT_TRUE(output.paddingIntact());
}

TEST_F(RenderHandlersTest, SmartRenderFailuresCheckEverythingBackIn) {
    FrameParams params;
    params.mask = mask(someStrokes());
    PixelWorld layer(16, 16, PixelDepth::k8);
    PixelWorld output(16, 16, PixelDepth::k8);
    const PF_InData in = inFor(effectRef(7), layer);

    {  // no pre-render data
        // Smart render is called without a preceding pre-render, and must refuse before it checks
        // out any pixels.
        RenderFrame frame(&EffectMain, in, params, &layer, &output);
        EXPECT_EQ(frame.smartRender(), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(frame.pixelCheckouts(), 0);
    }
    {  // a pixel format the compositor does not know
        WorldSuiteHost::reportFormat(PF_PixelFormat_BGRA32);
        RenderFrame frame(&EffectMain, in, params, &layer, &output);
        EXPECT_EQ(frame.smartFrame(), PF_Err_BAD_CALLBACK_PARAM);
        // The forced format belongs to the suite and not to the frame, so it is cleared before the
        // next block builds its own.
        WorldSuiteHost::reportFormat(0);
        EXPECT_TRUE(frame.balanced());
        // The format is rejected after one pixel checkout, so the balance check above has
        // something to prove.
        EXPECT_EQ(frame.pixelCheckouts(), 1);
    }
    {  // the world suite's own failure
        WorldSuiteHost::failFormatQueries(PF_Err_INTERNAL_STRUCT_DAMAGED);
        RenderFrame frame(&EffectMain, in, params, &layer, &output);
        // The suite's own code must come through unchanged rather than as a general callback
        // error.
        EXPECT_EQ(frame.smartFrame(), PF_Err_INTERNAL_STRUCT_DAMAGED);
        WorldSuiteHost::failFormatQueries(PF_Err_NONE);
        EXPECT_TRUE(frame.balanced());
    }
    {  // the world suite missing
        session.host().basic.withhold(kPFWorldSuite, kPFWorldSuiteVersion2);
        RenderFrame frame(&EffectMain, in, params, &layer, &output);
        EXPECT_EQ(frame.smartFrame(), PF_Err_INVALID_CALLBACK);
        // Offers the suite again; otherwise later frames would fail for this reason as well.
        session.host().basic.withhold(kPFWorldSuite, kPFWorldSuiteVersion2, false);
        EXPECT_TRUE(frame.balanced());
    }
    // All four checkouts happen before the layer is requested, so whichever fails, the layer count
    // stays 0 and the parameters already taken are returned.
    for (PF_ParamIndex failing : {13, 14, 9, 10}) {  // a parameter checkout fails
        RenderFrame frame(&EffectMain, in, params, &layer, &output);
        frame.failCheckoutOf(failing, PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(frame.preRender(), PF_Err_OUT_OF_MEMORY) << failing;
        EXPECT_TRUE(frame.balanced()) << failing;
        EXPECT_EQ(frame.layerCheckouts(), 0);
    }
}

TEST_F(RenderHandlersTest, AbortedRenderReturnsItsRasterStateToTheHistory) {
    // Restarting empties the history left by other tests, so the single entry found at the end
    // belongs to the aborted frame.
    ASSERT_EQ(session.stop(), PF_Err_NONE);
    ASSERT_EQ(session.start(), PF_Err_NONE);
    FrameParams params;
    params.mask = mask(someStrokes());
    PixelWorld layer(64, 64, PixelDepth::k8);
    PixelWorld output(64, 64, PixelDepth::k8);
    RenderFrame frame(&EffectMain, inFor(effectRef(8), layer), params, &layer, &output);
    frame.abortFromCall(2);
    ASSERT_EQ(frame.smartFrame(), PF_Interrupt_CANCEL);
    EXPECT_EQ(ae::processCaches().history.entryCount(), 1u);
}

TEST(RenderRectTest, RectangleRules) {
    // The third rectangle has equal left and right edges, so it is empty although its height is 6.
    const PF_LRect a{0, 0, 10, 10}, b{5, -5, 20, 6}, empty{3, 3, 3, 9};
    auto same = [](const PF_LRect& x, const PF_LRect& y) {
        return std::memcmp(&x, &y, sizeof x) == 0;
    };
    EXPECT_TRUE(same(ae::intersectRect(a, b), PF_LRect{5, 0, 10, 6}));
    // Edges that only touch at x = 10 share no pixels, and the result is normalised to all zeros.
    EXPECT_TRUE(same(ae::intersectRect(a, PF_LRect{10, 0, 12, 5}), PF_LRect{0, 0, 0, 0}));
    EXPECT_TRUE(same(ae::unionRect(a, b), PF_LRect{0, -5, 20, 10}));
    // An empty rectangle is ignored, not merged: taking its corners in would give 3,-5 to 20,9.
    EXPECT_TRUE(same(ae::unionRect(empty, b), b));
    EXPECT_TRUE(same(ae::unionRect(a, empty), a));
    PF_InData in{};
    in.downsample_x = PF_RationalScale{1, 2};
    in.downsample_y = PF_RationalScale{2, 3};
    // 101 x 1/2 is 50.5 and rounds up to 51; 51 x 2/3 is exactly 34 and must not be rounded
    // further.
    EXPECT_TRUE(same(ae::scaledLayerSize(in, 101, 51), PF_LRect{0, 0, 51, 34}));
    EXPECT_THROW(ae::scaledLayerSize(in, -1, 5), ae::HostError);
    // A zero scale is refused even for a valid size, as a negative size is above.
    in.downsample_y = PF_RationalScale{0, 1};
    EXPECT_THROW(ae::scaledLayerSize(in, 1, 1), ae::HostError);
    in.downsample_y = PF_RationalScale{3, 1};
    // Three times 2,147,483,647 does not fit a 32-bit coordinate, so it must throw and not wrap.
    EXPECT_THROW(ae::scaledLayerSize(in, 1, 0x7FFFFFFF), ae::HostError);
}

}  // namespace
}  // namespace brenvallis::simhost
