/*
 * Decodes one blob of 3000 small strokes and has eight threads write to, read and drop their own
 * copies of the result at the same time. Four rounds repeat this with a fresh decode each. The
 * threads share the failure counter and whatever storage the copied strokes have in common, while
 * each vector of strokes belongs to one thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/mask_format.h"
#include "core/stroke.h"

namespace brenvallis {
namespace {

// The strokes of one decoded document share a few blocks; threads holding
// copies release them in their own orders, and write to some (detaching),
// while the others still read theirs.
TEST(PointArenaThreadedTest, ThreadsReleaseTheStrokesOfOneDecodedDocument) {
    constexpr int kStrokes = 3000;
    constexpr int kThreads = 8;
    std::vector<Stroke> source;
    for (int i = 0; i < kStrokes; ++i) {
        Stroke s;
        s.id = static_cast<std::uint64_t>(i + 1);
        for (int p = 0; p < 4 + i % 13; ++p) {
            s.points.pushBack({static_cast<float>(i), static_cast<float>(p), 1.0f});
        }
        source.push_back(std::move(s));
    }
    const MaskBlob blob = writeMaskBinary(source);

    for (int round = 0; round < 4; ++round) {
        std::vector<std::vector<Stroke>> copies;
        {
            // The decoded vector dies at the end of this scope, so by the time the threads start
            // their copies are the only holders left.
            const std::vector<Stroke> decoded = readMaskBinary(blob.data(), blob.size());
            copies.assign(kThreads, decoded);
        }
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                std::vector<Stroke>& mine = copies[t];
                for (int k = 0; k < kStrokes; ++k) {
                    // Even threads walk up and odd ones down, so stroke 0 is the first one thread
                    // drops and the last its neighbour reaches.
                    const int i = (t % 2 == 0) ? k : kStrokes - 1 - k;
                    if ((i + t) % 5 == 0) {
                        mine[i].points.mutableAt(0).pressure = 0.5f;
                    }
                    // These values are the ones written into the source. The write above changes
                    // only a pressure, so a mismatch means the points themselves were disturbed.
                    if (mine[i].points[1].y != 1.0f ||
                        mine[i].points[0].x != static_cast<float>(i)) {
                        ++failures;
                    }
                    // Two strokes in three go here, the rest in clear().
                    if (k % 3 != t % 3) {
                        mine[i] = Stroke{};
                    }
                }
                mine.clear();
            });
        }
        for (auto& th : threads) {
            th.join();
        }
        EXPECT_EQ(failures.load(), 0) << round;
    }
}

}  // namespace
}  // namespace brenvallis
