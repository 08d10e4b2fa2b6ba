/*
 * Compares renders that build on an effect instance's stored raster state with renders that start
 * from nothing, and checks how that state is dropped at global setdown. The growing-stroke test
 * keeps one instance per case while its last stroke lengthens, and uses a new instance for each
 * reference. The setdown tests stop the plug-in between frames or in the middle of one, then look
 * at the entry count of the process-wide history. Because that history outlives a single frame,
 * tests that need it empty restart the session first.
 */
#include <gtest/gtest.h>

#include "host/process_caches.h"
#include "render_test_support.h"
#include "sdk/ae_commands.h"

namespace brenvallis::simhost {
namespace {

using testing::curveStroke;
using testing::effectRef;

// Strokes under the one being painted: erase, restore, a grey level, and a
// Single-frame stroke seen on frame 3 only.
std::vector<MaskStrokeRecord> committedStrokes() {
    std::vector<MaskStrokeRecord> s;
    s.push_back(curveStroke(0, 5.0f, 20.0f, 40, 12.0f, 0.3f));
    s.push_back(curveStroke(1, 20.0f, 24.0f, 25, 6.0f, 0.9f));
    MaskStrokeRecord grey = curveStroke(0, 0.0f, 60.0f, 50, 8.0f, 0.5f);
    grey.colour = 0.5f;
    s.push_back(grey);
    MaskStrokeRecord single = curveStroke(1, 40.0f, 10.0f, 6, 15.0f, 1.0f);
    single.lifetime = 1;
    single.start = 3;
    single.timeScale = 24;
    single.length = 1;
    s.push_back(single);
    for (std::size_t k = 0; k < s.size(); ++k) {
        s[k].id = k + 1;
    }
    return s;
}

// For the incoming mode 2 means editable; for the input and output modes 2 means straight alpha.
struct PaintingCase {
    PixelDepth depth;
    PF_ParamValue incoming, inputAlpha, outputAlpha;
};

class RenderPaintingTest : public testing::RenderTestBase {};

TEST_F(RenderPaintingTest, GrowingLastStrokeRendersLikeAFreshRenderAtEveryFrame) {
    const PaintingCase cases[] = {
        {PixelDepth::k8, 1, 1, 1},
        {PixelDepth::k16, 2, 1, 2},
        {PixelDepth::k32, 2, 2, 1},
    };
    // Each case uses eleven fresh refs, ten references and one unpainted render, so the three
    // cases take 100 to 132.
    std::uintptr_t fresh = 100;
    for (const PaintingCase& c : cases) {
        const PF_ProgPtr painted = effectRef(c.incoming * 10 + static_cast<int>(c.depth));
        for (int frame = 0; frame < 10; ++frame) {
            std::vector<MaskStrokeRecord> strokes = committedStrokes();
            // The live stroke grows by four points a frame, from 2 at frame 0 to 38 at frame 9.
            MaskStrokeRecord live = curveStroke(0, 10.0f, 40.0f, 2 + 4 * frame, 10.0f, 0.6f);
            live.id = strokes.size() + 1;
            strokes.push_back(live);
            FrameParams params;
            params.mask = mask(strokes);
            params.incomingAlpha = c.incoming;
            params.inputAlpha = c.inputAlpha;
            params.outputAlpha = c.outputAlpha;
            // The frame number is also the render time, so the Single-frame stroke enters at frame
            // 3 and leaves at frame 4. The kept state must follow that change beneath the live
            // stroke too.
            const auto incremental = renderSmart(painted, c.depth, params, 150, 90, frame);
            const auto reference = renderSmart(effectRef(fresh++), c.depth, params, 150, 90, frame);
            ASSERT_EQ(incremental, reference)
                << "depth " << depthName(c.depth) << ", frame " << frame;
            // Equality alone would also hold if both renders ignored the mask, so one frame must
            // differ from an unpainted one.
            if (frame == 0) {
                FrameParams unpainted = params;
                unpainted.mask = mask({});
                ASSERT_NE(incremental,
                          renderSmart(effectRef(fresh++), c.depth, unpainted, 150, 90, frame));
            }

            // The painted instance's raster state was stored by this frame
            // and serves the next one.
            RasterGeometry g;
            g.width = 150;
            g.height = 90;
            // The lease ends with this loop pass, before the next frame renders on the same
            // instance.
            ae::RenderHistoryLease lease = ae::processCaches().history.acquire(painted, g);
            ASSERT_TRUE(lease.cache()->valid) << frame;
            ASSERT_EQ(lease.cache()->strokes.size(), strokes.size());
            EXPECT_EQ(lease.cache()->strokes.back().points.size(), live.points.size());
            EXPECT_EQ(lease.cache()->geometry.timeValue, frame);
        }
    }
}

TEST_F(RenderPaintingTest, GlobalSetdownDiscardsTheHistory) {
    FrameParams params;
    params.mask = mask(committedStrokes());
    const auto before = renderSmart(effectRef(1), PixelDepth::k8, params, 80, 60);
    EXPECT_GE(ae::processCaches().history.entryCount(), 1u);
    const std::uint64_t generation = ae::processCaches().history.generation();
    ASSERT_EQ(session.stop(), PF_Err_NONE);
    EXPECT_EQ(ae::processCaches().history.entryCount(), 0u);
    EXPECT_EQ(ae::processCaches().history.generation(), generation + 1);
    ASSERT_EQ(session.start(), PF_Err_NONE);
    // The history is empty after the restart, so this render has to rebuild its raster state and
    // still match.
    EXPECT_EQ(renderSmart(effectRef(1), PixelDepth::k8, params, 80, 60), before);
}

TEST_F(RenderPaintingTest, SetdownDuringARenderDiscardsThatRendersCache) {
    FrameParams params;
    params.mask = mask(committedStrokes());
    const auto reference = renderSmart(effectRef(2), PixelDepth::k32, params, 80, 60);
    // Empties the history of the reference render, so the final count of 0 speaks for the
    // interrupted frame alone.
    ASSERT_EQ(session.stop(), PF_Err_NONE);
    ASSERT_EQ(session.start(), PF_Err_NONE);

    PixelWorld layer(80, 60, PixelDepth::k32);
    testing::fillTestLayer(layer);
    PixelWorld output(80, 60, PixelDepth::k32);
    RenderFrame frame(&EffectMain, inFor(effectRef(3), layer), params, &layer, &output);
    // The host sets the plug-in down while the frame is being drawn.
    frame.setAbortHook([&](int call) -> PF_Err {
        if (call == 1) {
            PF_InData in = *session.host().in.get();
            EXPECT_EQ(EffectMain(PF_Cmd_GLOBAL_SETDOWN, &in, nullptr, nullptr, nullptr, nullptr),
                      PF_Err_NONE);
        }
        return PF_Err_NONE;
    });
    // The hook answers no error, so the frame must finish with correct pixels even though setdown
    // ran inside it.
    ASSERT_EQ(frame.smartFrame(), PF_Err_NONE);
    EXPECT_EQ(output.rawPixels(), reference);
    // The state in use during setdown must not be put back afterwards, or it would outlive the
    // history it came from.
    EXPECT_EQ(ae::processCaches().history.entryCount(), 0u);
    EXPECT_TRUE(frame.balanced());
}

}  // namespace
}  // namespace brenvallis::simhost
