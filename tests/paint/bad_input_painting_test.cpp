// Input a painting session must survive: message times that run backwards,
// a pointer far outside the layer, a layer of no size, and a stroke that
// would take the mask past its size limit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "paint_test_support.h"
#include "simhost/tools/gesture.h"

namespace brenvallis::paint_testing {
namespace {

class BadInputPaintingTest : public PaintTest {};

TEST_F(BadInputPaintingTest, MessageTimesRunningBackwardsStillGiveAStrokeOfThePath) {
    // The pointer path is recorded with the times given; the third drag's
    // time lies before the second's.
    simhost::Gesture g;
    std::string error;
    ASSERT_TRUE(
        simhost::parseGesture("0 down 10 10\n"
                              "8000 move 12 10\n"
                              "16000 move 14 10\n"
                              "24000 move 16 10\n"
                              "12000 move 18 10\n"
                              "4000 move 20 10\n"
                              "40000 move 22 10\n"
                              "48000 up 24 10\n",
                              g, error))
        << error;
    int frames = 0;
    live.setFrameHook([&](const simhost::LiveFrame& f, const simhost::PixelWorld& out) {
        ++frames;
        EXPECT_EQ(out.rawPixels(), live.renderFresh(f.mask, f.params));
    });
    simhost::GesturePlayer player(events, comp, input, &live);
    for (const simhost::PlayedEvent& e : player.play(g)) {
        EXPECT_EQ(e.outcome.err, PF_Err_NONE);
    }
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 1u);
    // Every event point in the order the events came; the path before the
    // last event comes back by its recorded times, each entry newer than the
    // previous event's time taken once more.
    std::vector<float> xs;
    for (const Point& p : s[0].points) {
        xs.push_back(p.x);
    }
    EXPECT_EQ(xs, (std::vector<float>{10, 12, 14, 16, 18, 20, 12, 14, 16, 18, 22, 24}));
    EXPECT_GT(frames, 0);
}

TEST_F(BadInputPaintingTest, APointerFarOutsideTheLayerPaintsNothingThereAndEndsAtTheLimit) {
    int frames = 0;
    live.setFrameHook([&](const simhost::LiveFrame& f, const simhost::PixelWorld& out) {
        ++frames;
        EXPECT_EQ(out.rawPixels(), live.renderFresh(f.mask, f.params));
    });
    press(20, 20);
    wait(40'000);
    EXPECT_FALSE(drag(30000, -30000).changed.empty());
    wait(40'000);
    EXPECT_FALSE(drag(-20000, 25000).changed.empty());
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s[0].points.size(), 3u);
    EXPECT_EQ(s[0].points[1].x, 30000.0f);
    // Past the mapping's reach the stroke ends with its last write.
    const Bytes written = mask();
    wait(40'000);
    EXPECT_FALSE(drag(-40000, 10).sendDrag);
    EXPECT_EQ(mask(), written);
    live.drain();
    EXPECT_GT(frames, 0);
    EXPECT_EQ(live.renderFailures(), 0);
}

TEST_F(BadInputPaintingTest, ALayerOfNoSizeStillTakesTheStroke) {
    live.setEnabled(false);
    host().in->width = 0;
    host().in->height = 0;
    host().in->pixel_aspect_ratio = PF_RationalScale{0, 0};
    press(5, 5);
    wait(40'000);
    drag(9, 5);
    EXPECT_EQ(release(9, 5).err, PF_Err_NONE);
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].points.size(), 2u);
    EXPECT_EQ(s[0].pixelAspect, 1.0f);
}

TEST_F(BadInputPaintingTest, AStrokeThatWouldPassTheSizeLimitStopsWithTheCommittedStrokesKept) {
    live.setEnabled(false);
    params.setKeepUndoValues(false);
    // One committed stroke that leaves room for the new stroke's record and
    // three points: 16 + (68 + 12 x 5,592,389) + 68 + 12 x 3 = 64 MiB - 8.
    constexpr std::size_t kCommittedPoints = 5'592'389;
    MaskStrokeRecord big = brushRecord(1);
    big.points.resize(kCommittedPoints, MaskPoint{50, 50, 1});
    loadMask(simhost::writeMaskBytes({big}));
    big.points.clear();
    const std::size_t committedSize = mask().size();
    ASSERT_EQ(committedSize, 16u + 68u + 12u * kCommittedPoints);

    press(10, 10);
    for (int k = 1; k <= 2; ++k) {
        wait(40'000);
        ASSERT_FALSE(drag(10 + k, 10).changed.empty());
    }
    EXPECT_EQ(mask().size(), 67'108'864u - 8u);
    const Bytes full = mask();
    wait(40'000);
    const EventOutcome over = drag(13, 10);
    EXPECT_EQ(over.err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host().out.returnMessage(), "Brenvallis: Mask data exceeds safety limit");
    EXPECT_NE(over.outFlags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_FALSE(over.sendDrag);
    EXPECT_TRUE(over.changed.empty());
    EXPECT_EQ(mask(), full);
    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].points.size(), kCommittedPoints);
    EXPECT_EQ(s[1].points.size(), 3u);
    EXPECT_EQ(selected(), 0);
}

}  // namespace
}  // namespace brenvallis::paint_testing
