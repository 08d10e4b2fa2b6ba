// The recorded gestures replayed through EffectMain on the host clock, with
// the host rendering after every change: each gesture lands as one stroke
// with every sample of its pointer path, every write is one undo step, and
// every frame the host rendered while the stroke grew equals a fresh render
// of the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint_test_support.h"
#include "simhost/tools/gesture.h"

namespace brenvallis::paint_testing {
namespace {

simhost::Gesture loadGesture(const char* name) {
    simhost::Gesture g;
    std::string error;
    EXPECT_TRUE(
        simhost::readGestureFile(std::string(BV_SOURCE_DIR) + "/tests/gestures/" + name, g, error))
        << error;
    return g;
}

// The pointer's path from the press to the release, without repeats: the
// points a mouse stroke must end up with.
std::vector<Point> pointerPath(const simhost::Gesture& g) {
    std::vector<Point> path;
    bool down = false;
    for (const simhost::GestureInput& in : g.inputs) {
        using Kind = simhost::GestureInput::Kind;
        if (in.kind == Kind::Down) {
            down = true;
        }
        if (!down || in.kind == Kind::Pen || in.kind == Kind::Key) {
            continue;
        }
        const Point p{static_cast<float>(in.x), static_cast<float>(in.y), 1.0f};
        if (path.empty() || path.back().x != p.x || path.back().y != p.y) {
            path.push_back(p);
        }
        if (in.kind == Kind::Up) {
            break;
        }
    }
    return path;
}

struct ReplayRow {
    const char* file;
    std::int64_t latencyUs;
    std::int64_t eventIntervalUs;
};

class GestureReplayTest : public PaintTest, public ::testing::WithParamInterface<ReplayRow> {};

TEST_P(GestureReplayTest, LandsAsOneStrokeAndEveryFrameMatchesAFreshRender) {
    const ReplayRow row = GetParam();
    const simhost::Gesture gesture = loadGesture(row.file);
    loadMask(simhost::writeMaskBytes({brushRecord(4, pointsAt({{5, 100}, {150, 110}}))}));
    live.setLatency(row.latencyUs);
    int frames = 0;
    live.setFrameHook([&](const simhost::LiveFrame& f, const simhost::PixelWorld& out) {
        ++frames;
        ASSERT_EQ(f.err, PF_Err_NONE);
        ASSERT_EQ(out.rawPixels(), live.renderFresh(f.mask, f.params)) << "frame " << frames;
    });
    simhost::GesturePlayer player(events, comp, input, &live);
    player.setEventInterval(row.eventIntervalUs);
    const std::size_t stepsBefore = params.recordedSteps();
    const auto played = player.play(gesture);

    int writes = 0;
    int changes = 0;
    for (const simhost::PlayedEvent& e : played) {
        EXPECT_EQ(e.outcome.err, PF_Err_NONE);
        writes += e.wroteMask ? 1 : 0;
        changes += e.outcome.changed.empty() ? 0 : 1;
    }
    // One undo step an event that changed anything; the host renders after
    // each of them, or after several when it was busy.
    EXPECT_EQ(params.recordedSteps(), stepsBefore + changes);
    EXPECT_GT(writes, 2);
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames, changes);

    const std::vector<Stroke> s = strokes();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].id, 5u);
    EXPECT_EQ(selected(), 2);
    const std::vector<Point> path = pointerPath(gesture);
    ASSERT_EQ(s[1].points.size(), path.size());
    for (std::size_t k = 0; k < path.size(); ++k) {
        ASSERT_EQ(s[1].points[k].x, path[k].x) << k;
        ASSERT_EQ(s[1].points[k].y, path[k].y) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Gestures, GestureReplayTest,
                         ::testing::Values(ReplayRow{"mouse_scribble.gesture", 0, 16'000},
                                           ReplayRow{"mouse_scribble.gesture", 120'000, 30'000},
                                           ReplayRow{"pen_pressure.gesture", 20'000, 16'000},
                                           ReplayRow{"long_stroke.gesture", 40'000, 16'000}),
                         [](const ::testing::TestParamInfo<ReplayRow>& p) {
                             std::string name = p.param.file;
                             name = name.substr(0, name.find('.'));
                             return name + "_latency" + std::to_string(p.param.latencyUs / 1000) +
                                    "ms";
                         });

}  // namespace
}  // namespace brenvallis::paint_testing
