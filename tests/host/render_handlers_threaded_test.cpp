/*
 * Renders two effect instances from four threads at once and compares each frame with one rendered
 * serially beforehand. The main thread prepares the masks and reference pixels, and the workers
 * only read them. Two threads share each instance while moving through different depths and stroke
 * lengths, so they compete for the same instance's state. Workers report through atomic counters
 * that are checked after the join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "render_test_support.h"

namespace brenvallis::simhost {
namespace {

using testing::curveStroke;
using testing::effectRef;

// Large enough that both the rasteriser's tiles and the compositor's bands
// are spread over the worker pool.
constexpr int kSize = 520;

std::vector<MaskStrokeRecord> instanceStrokes(int instance, int livePoints) {
    std::vector<MaskStrokeRecord> s;
    for (int k = 0; k < 5; ++k) {
        // Adding the instance number flips the alternation of stroke kinds, so the two instances
        // never hold the same mask.
        s.push_back(curveStroke((k + instance) % 2, 20.0f + 30.0f * k, 40.0f + 90.0f * k, 120,
                                25.0f + 5.0f * instance, 0.4f));
    }
    s.push_back(
        curveStroke(instance % 2, 10.0f, 300.0f + 40.0f * instance, livePoints, 30.0f, 0.7f));
    for (std::size_t k = 0; k < s.size(); ++k) {
        s[k].id = k + 1;
    }
    return s;
}

class RenderThreadedTest : public testing::RenderTestBase {};

TEST_F(RenderThreadedTest, FourRenderThreadsOnTwoInstancesMatchSerialRenders) {
    // Two effect instances, each painted through three states of its last stroke.
    const int states = 3;
    PF_Handle masks[2][states];
    for (int instance = 0; instance < 2; ++instance) {
        for (int s = 0; s < states; ++s) {
            // The last stroke has 10, 50 or 90 points.
            masks[instance][s] = mask(instanceStrokes(instance, 10 + 40 * s));
        }
    }

    const PixelDepth depths[2] = {PixelDepth::k8, PixelDepth::k32};
    // Filled completely before the first thread starts. After that it is only looked up, which
    // needs no lock.
    std::map<std::tuple<int, int, int>, std::vector<unsigned char>> expected;
    std::uintptr_t fresh = 500;
    for (int instance = 0; instance < 2; ++instance) {
        for (int s = 0; s < states; ++s) {
            for (int d = 0; d < 2; ++d) {
                FrameParams params;
                params.mask = masks[instance][s];
                params.incomingAlpha = instance == 0 ? 1 : 2;
                expected[{instance, s, d}] =
                    renderSmart(effectRef(fresh++), depths[d], params, kSize, kSize);
            }
        }
    }

    std::atomic<int> mismatches{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Threads 0 and 2 render instance 0, threads 1 and 3 instance 1.
            const int instance = t % 2;
            for (int frame = 0; frame < 6; ++frame) {
                // State 2 is followed by state 0 again, so the last stroke also shrinks, from 90
                // points back to 10.
                const int s = frame % states;
                // Half of the thread number shifts the depth, so the two threads of an instance
                // use opposite depths at equal frame numbers. Over six frames a thread meets all
                // six pairs of state and depth.
                const int d = (frame + t / 2) % 2;
                PixelWorld layer(kSize, kSize, depths[d]);
                testing::fillTestLayer(layer);
                PixelWorld output(kSize, kSize, depths[d]);
                FrameParams params;
                params.mask = masks[instance][s];
                params.incomingAlpha = instance == 0 ? 1 : 2;
                RenderFrame renderFrame(&EffectMain, inFor(effectRef(1 + instance), layer, 0),
                                        params, &layer, &output);
                // The plain render serves 8-bit worlds only (deeper ones come through smart
                // render).
                const bool plain = depths[d] == PixelDepth::k8 && (frame + t) % 3 == 2;
                // The condition picks one plain render per thread: frames 2, 4, 3 and 5 for
                // threads 0 to 3.
                const PF_Err err = plain ? renderFrame.plainRender() : renderFrame.smartFrame();
                if (err != PF_Err_NONE || !renderFrame.balanced() || !output.paddingIntact()) {
                    failures.fetch_add(1);
                }
                // Pixels are compared only for frames that succeeded, so a failed render is not
                // counted as a mismatch too.
                if (err == PF_Err_NONE && output.rawPixels() != expected.at({instance, s, d})) {
                    mismatches.fetch_add(1);
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace brenvallis::simhost
