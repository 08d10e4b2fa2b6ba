#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/mask_format.h"
#include "host/render_document_cache.h"
#include "mask_store_test_support.h"

namespace brenvallis::ae {
namespace {

using store_testing::Bytes;
using store_testing::fakeEffectRef;
using store_testing::makeStroke;
using store_testing::makeStrokes;
using store_testing::stressSteps;

// The newest parameter bytes, as the UI thread publishes them.
class PublishedBytes {
  public:
    void publish(Bytes b) {
        auto next = std::make_shared<const Bytes>(std::move(b));
        std::lock_guard lock(mutex_);
        current_ = std::move(next);
    }
    std::shared_ptr<const Bytes> current() const {
        std::lock_guard lock(mutex_);
        return current_;
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Bytes> current_;
};

// Four render threads decode the bytes of one effect instance through the
// cache while the UI thread grows the last stroke, appends strokes and
// stores its own writes. Every Document a render gets must equal the bytes
// it asked for, and stay so for as long as the render holds it.
TEST(DocCacheThreadedTest, RendersLoadWhileTheUiThreadWrites) {
    RenderDocumentCache cache;
    const PF_ProgPtr effect = fakeEffectRef(7);
    PublishedBytes published;
    std::vector<Stroke> strokes = makeStrokes(20, 12);
    published.publish(writeMaskBinary(strokes));

    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::atomic<long> loads{0};
    std::vector<std::thread> renders;
    for (int r = 0; r < 4; ++r) {
        renders.emplace_back([&, r] {
            std::deque<std::pair<std::shared_ptr<const Document>, std::shared_ptr<const Bytes>>>
                held;
            while (!done.load(std::memory_order_relaxed)) {
                auto bytes = published.current();
                auto entry = cache.acquire(effect);
                auto doc = cache.decode(*entry, bytes->data(), bytes->size(), nullptr);
                entry.reset();
                cache.trim();
                if (writeMaskBinary(doc->strokes) != *bytes) {
                    mismatches.fetch_add(1);
                }
                loads.fetch_add(1, std::memory_order_relaxed);
                // Some renders keep their Document for a few frames.
                held.emplace_back(std::move(doc), std::move(bytes));
                while (held.size() > static_cast<std::size_t>(r)) {
                    if (writeMaskBinary(held.front().first->strokes) != *held.front().second) {
                        mismatches.fetch_add(1);
                    }
                    held.pop_front();
                }
            }
        });
    }

    const int steps = stressSteps(300);
    for (int step = 0; step < steps; ++step) {
        if (step % 50 == 49) {
            strokes.push_back(makeStroke(1, step));
        }
        // The growing stroke gets fresh point storage each frame: storage
        // handed to the cache is never written again.
        PointVector grown = strokes.back().points.points();
        for (int i = 0; i < 8; ++i) {
            grown.push_back(Point{static_cast<float>(step), static_cast<float>(i), 1.0f});
        }
        strokes.back().points = SharedPointBuffer<Point>();
        strokes.back().points.mutablePoints(false) = std::move(grown);
        Bytes bytes = writeMaskBinary(strokes);
        published.publish(bytes);
        if (step % 10 == 0) {
            // An Effect Controls edit storing its result.
            auto copy = std::make_shared<CachedDocument>(strokes);
            const std::uint64_t estimate = documentMemoryEstimate(copy->document.strokes);
            auto entry = cache.acquire(effect);
            cache.tryStoreWritten(*entry, bytes, copy, estimate);
        }
        std::this_thread::yield();
    }
    while (loads.load() < 4 * 50) {
        std::this_thread::yield();
    }
    done = true;
    for (auto& t : renders) {
        t.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    cache.clear();
}

// A render reads its Document and lets it go; the next load changes that
// Document in place. The render's reads must happen before that change,
// even when nothing else orders the two threads (the flag is relaxed).
TEST(DocCacheThreadedTest, AnInPlaceChangeWaitsForTheLastReaderToLetGo) {
    RenderDocumentCache cache;
    auto entry = std::make_shared<RenderDocumentEntry>(fakeEffectRef(8));
    std::vector<Stroke> strokes = makeStrokes(3, 40);
    const int rounds = stressSteps(50);
    int inPlace = 0;
    for (int round = 0; round < rounds; ++round) {
        const Bytes before = writeMaskBinary(strokes);
        auto doc = cache.decode(*entry, before.data(), before.size(), nullptr);
        std::atomic<bool> dropped{false};
        std::thread render([&dropped, held = std::move(doc)]() mutable {
            float sum = 0;
            for (const Stroke& s : held->strokes) {
                for (const Point& p : s.points) {
                    sum += p.x;
                }
            }
            EXPECT_GT(sum, -1e30f);
            held.reset();
            dropped.store(true, std::memory_order_relaxed);
        });
        while (!dropped.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
        strokes.back().points.pushBack(Point{1, 1, 1});
        const Bytes after = writeMaskBinary(strokes);
        DocumentLoadInfo info;
        cache.decode(*entry, after.data(), after.size(), &info);
        inPlace += info.incremental && !info.copiedDocument ? 1 : 0;
        render.join();
    }
    EXPECT_GT(inPlace, 0);
}

// Many effect instances at once: the table evicts while other threads
// decode through entries they still hold.
TEST(DocCacheThreadedTest, EvictionWhileLoadingKeepsEveryResultRight) {
    RenderDocumentCache cache;
    const Bytes bytes = writeMaskBinary(makeStrokes(5, 5));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    const int rounds = stressSteps(400);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                auto entry = cache.acquire(
                    fakeEffectRef(100 + static_cast<std::uintptr_t>((i * 7 + t) % 12)));
                auto doc = cache.decode(*entry, bytes.data(), bytes.size(), nullptr);
                cache.trim();
                if (doc->strokes.size() != 5) {
                    mismatches.fetch_add(1);
                }
                if (i % 97 == 0) {
                    cache.clear();
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    cache.clear();
}

}  // namespace
}  // namespace brenvallis::ae
