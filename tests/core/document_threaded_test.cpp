/*
 * Sets eight threads on one shared document; each copies it, writes to one stroke of its copy and
 * drops both again. A copied stroke must share its point storage before the first write and have
 * its own afterwards. The expected bytes are taken before the threads start and compared during
 * and after the run, so a write that reached the shared strokes would show.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/mask_format.h"
#include "core/stroke.h"

namespace brenvallis {
namespace {

std::shared_ptr<const Document> makeDocument(int strokes, int points) {
    auto doc = std::make_shared<Document>();
    for (int s = 0; s < strokes; ++s) {
        Stroke stroke;
        stroke.id = static_cast<std::uint64_t>(s + 1);
        for (int p = 0; p < points; ++p) {
            stroke.points.pushBack({static_cast<float>(s), static_cast<float>(p), 1.0f});
        }
        doc->strokes.push_back(std::move(stroke));
    }
    return doc;
}

// Threads copy and drop one shared document: copies share the point
// storages, and each thread's writes detach its own copy only.
TEST(DocumentThreadedTest, ThreadsCopyAndDropOneSharedDocument) {
    constexpr int kStrokes = 32;
    constexpr int kPoints = 64;
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::shared_ptr<const Document> shared = makeDocument(kStrokes, kPoints);
    const MaskBlob expected = writeMaskBinary(shared->strokes);

    // Workers add to this atomic count instead of asserting; the main thread checks it once they
    // are joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                std::shared_ptr<const Document> held = shared;  // another holder of the document
                Document copy = *held;                          // shares every storage
                // Eight threads in the same round number pick different strokes, and over 200
                // rounds each thread passes over all 32.
                Stroke& mine = copy.strokes[(t + round) % kStrokes];
                if (!mine.points.sharesStorageWith(held->strokes[(t + round) % kStrokes].points)) {
                    ++failures;
                }
                mine.points.mutableAt(0).x = static_cast<float>(1000 + t);  // detaches
                mine.points.pushBack({});
                if (mine.points.sharesStorageWith(held->strokes[(t + round) % kStrokes].points)) {
                    ++failures;
                }
                std::vector<Stroke> strokes = held->strokes;
                if (round % 50 == 0 && writeMaskBinary(strokes) != expected) {
                    ++failures;
                }
                if (!strokes.back().equalsWithPoints(held->strokes.back(), {})) {
                    ++failures;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(writeMaskBinary(shared->strokes), expected);
    for (const Stroke& s : shared->strokes) {
        // A count of one means that the copies made by the threads have let go of this storage.
        EXPECT_EQ(s.points.useCount(), 1);
        EXPECT_FALSE(s.points.mutableMarked());
    }
}

}  // namespace
}  // namespace brenvallis
