#include "host/render_history_cache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "failing_allocator.h"
#include "host/process_caches.h"

namespace brenvallis::ae {
namespace {

// Caches carry their pretend size in lruCounter, so budgets can be tested
// without building caches of hundreds of megabytes.
std::uint64_t pretendSize(const std::unique_ptr<RasterCache>& cache) {
    return cache ? cache->lruCounter : 0;
}

PF_ProgPtr effect(std::uintptr_t n) {
    return reinterpret_cast<PF_ProgPtr>(n * 16);
}

RasterGeometry geometry(std::int32_t width = 64, double pixel = 1.0, std::int64_t time = 0) {
    RasterGeometry g;
    g.width = width;
    g.height = 32;
    g.originX = 3.0;
    g.originY = -2.0;
    g.pixelWidth = pixel;
    g.pixelHeight = pixel;
    g.timeValue = time;
    g.timeScale = 24;
    return g;
}

// Leases, marks and returns a cache of the given pretend size; returns the
// cache object's address so tests can follow it.
// A new cache has no tiles; a stored one is tagged in cachedTileCount so that
// tests can recognise it (addresses of freed caches may be reused).
const RasterCache* store(RenderHistoryCache& history, PF_ProgPtr who, const RasterGeometry& g,
                         std::uint64_t size = 1, std::uint64_t tag = 0) {
    RenderHistoryLease lease = history.acquire(who, g);
    lease.cache()->lruCounter = size;
    if (tag != 0) {
        lease.cache()->cachedTileCount = tag;
    }
    return lease.cache().get();
}

TEST(HistoryCacheTest, NextFrameAtTheSameRasterReusesTheCache) {
    RenderHistoryCache history(1000, pretendSize);
    const RasterCache* first = store(history, effect(1), geometry(64, 1.0, 0));
    {
        RenderHistoryLease lease = history.acquire(effect(1), geometry(64, 1.0, 1));
        EXPECT_EQ(lease.cache().get(), first);
        EXPECT_EQ(lease.geometry().timeValue, 1);
        EXPECT_EQ(history.entryCount(), 0u);  // never shared while leased
    }
    EXPECT_EQ(history.entryCount(), 1u);
    // Another downsampling, output size or instance gets a fresh cache.
    for (auto [who, g] : {std::pair{effect(1), geometry(64, 2.0)},
                          std::pair{effect(1), geometry(65)}, std::pair{effect(2), geometry(64)}}) {
        RenderHistoryLease lease = history.acquire(who, g);
        EXPECT_NE(lease.cache().get(), first);
        ASSERT_TRUE(lease.cache());
        EXPECT_FALSE(lease.cache()->valid);
    }
}

TEST(HistoryCacheTest, TwoRendersOfOneKeyKeepTheCacheReturnedLast) {
    RenderHistoryCache history(1000, pretendSize);
    const RasterCache* stored = store(history, effect(1), geometry());
    RenderHistoryLease a = history.acquire(effect(1), geometry());
    RenderHistoryLease b = history.acquire(effect(1), geometry());
    EXPECT_EQ(a.cache().get(), stored);
    EXPECT_NE(b.cache().get(), stored);
    a.cache()->lruCounter = b.cache()->lruCounter = 1;
    const RasterCache* last = b.cache().get();
    a.release();
    b.release();
    EXPECT_EQ(history.entryCount(), 1u);
    RenderHistoryLease again = history.acquire(effect(1), geometry());
    EXPECT_EQ(again.cache().get(), last);
}

TEST(HistoryCacheTest, NinthKeyEvictsTheOldestStamp) {
    RenderHistoryCache history(1000, pretendSize);
    for (std::uintptr_t k = 1; k <= 8; ++k) {
        store(history, effect(k), geometry(), 1, k);
    }
    // Re-storing instance 1 makes instance 2 the oldest.
    store(history, effect(1), geometry());
    store(history, effect(9), geometry(), 1, 9);
    EXPECT_EQ(history.entryCount(), 8u);
    RenderHistoryLease two = history.acquire(effect(2), geometry());
    EXPECT_EQ(two.cache()->cachedTileCount, 0u);
    for (std::uintptr_t k : {1, 3, 8, 9}) {
        RenderHistoryLease kept = history.acquire(effect(k), geometry());
        EXPECT_EQ(kept.cache()->cachedTileCount, k);
    }
}

TEST(HistoryCacheTest, BudgetEvictsOldEntriesUntilTheTotalFits) {
    RenderHistoryCache history(1000, pretendSize);
    store(history, effect(1), geometry(), 400);
    store(history, effect(2), geometry(), 400);
    store(history, effect(3), geometry(), 150);
    EXPECT_EQ(history.storedBytes(), 950u);
    store(history, effect(4), geometry(), 500);  // 1450: drop 1 (1050), then 2 (650)
    EXPECT_EQ(history.entryCount(), 2u);
    EXPECT_EQ(history.storedBytes(), 650u);
    store(history, effect(5), geometry(), 1000);  // alone at the budget: all others go
    EXPECT_EQ(history.entryCount(), 1u);
    EXPECT_EQ(history.storedBytes(), 1000u);
}

TEST(HistoryCacheTest, CacheOverTheBudgetIsFreedAndOthersStay) {
    RenderHistoryCache history(1000, pretendSize);
    store(history, effect(1), geometry(), 10);
    store(history, effect(2), geometry(), 1001);
    EXPECT_EQ(history.entryCount(), 1u);
    EXPECT_EQ(history.storedBytes(), 10u);
    // The default budget is 512 MiB; one byte more is refused there too.
    RenderHistoryCache full(RenderHistoryCache::kBudgetBytes, pretendSize);
    store(full, effect(1), geometry(), RenderHistoryCache::kBudgetBytes + 1);
    EXPECT_EQ(full.entryCount(), 0u);
    store(full, effect(1), geometry(), RenderHistoryCache::kBudgetBytes);
    EXPECT_EQ(full.entryCount(), 1u);
}

TEST(HistoryCacheTest, LeaseTakenBeforeSetdownIsDiscardedOnReturn) {
    RenderHistoryCache history(1000, pretendSize);
    store(history, effect(2), geometry());
    RenderHistoryLease running = history.acquire(effect(1), geometry());
    running.cache()->lruCounter = 1;
    EXPECT_EQ(history.takeAll().size(), 1u);
    EXPECT_EQ(history.generation(), 1u);
    running.release();
    EXPECT_EQ(history.entryCount(), 0u);
    // Leases taken after the setdown are stored again.
    store(history, effect(1), geometry());
    EXPECT_EQ(history.entryCount(), 1u);
}

TEST(HistoryCacheTest, ReleaseProcessCachesEmptiesTheProcessStore) {
    RenderHistoryCache& history = processCaches().history;
    releaseProcessCaches();
    const std::uint64_t before = history.generation();
    { RenderHistoryLease lease = history.acquire(effect(77), geometry()); }
    EXPECT_EQ(history.entryCount(), 1u);
    RenderHistoryLease running = history.acquire(effect(78), geometry());
    releaseProcessCaches();
    EXPECT_EQ(history.entryCount(), 0u);
    EXPECT_EQ(history.generation(), before + 1);
    running.release();
    EXPECT_EQ(history.entryCount(), 0u);
}

TEST(HistoryCacheTest, MovedLeaseReturnsOnce) {
    RenderHistoryCache history(1000, pretendSize);
    RenderHistoryLease a = history.acquire(effect(1), geometry());
    a.cache()->lruCounter = 1;
    RenderHistoryLease b = std::move(a);
    a.release();
    EXPECT_EQ(history.entryCount(), 0u);
    b.release();
    EXPECT_EQ(history.entryCount(), 1u);
    b.release();
    EXPECT_EQ(history.entryCount(), 1u);
}

// A render that failed for lack of memory returns its lease then, from a
// destructor: storing it, evicting for it or refusing it must not allocate.
TEST(HistoryCacheTest, ReturningALeaseAllocatesNothing) {
    struct Case {
        const char* name;
        std::uint64_t size;  // of the returned cache, budget 100
        int storedBefore;    // entries of other instances, 10 bytes each
        bool sameKeyStored;  // an older cache of the returned key is stored
        bool setdownBefore;  // everything was taken out before the lease
        std::size_t entriesAfter;
    };
    const Case cases[] = {
        {"into an empty store", 10, 0, false, false, 1},
        {"over an older cache of its key", 10, 2, true, false, 3},
        {"evicting the oldest for the budget", 85, 3, false, false, 2},
        {"evicting for the ninth entry", 1, 8, false, false, 8},
        {"after a setdown took every entry", 10, 3, false, true, 1},
        {"refused, over the budget", 101, 2, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderHistoryCache history(100, pretendSize);
        for (int i = 0; i < c.storedBefore; ++i) {
            store(history, effect(10 + i), geometry(), 10);
        }
        if (c.sameKeyStored) {
            store(history, effect(1), geometry(), 10);
        }
        if (c.setdownBefore) {
            history.takeAll();
        }
        RenderHistoryLease lease = history.acquire(effect(1), geometry());
        lease.cache()->lruCounter = c.size;
        std::uint64_t refused = 0;
        {
            testing::FailingAllocations noMemory;
            lease.release();
            refused = noMemory.refused();
        }
        EXPECT_EQ(refused, 0u);
        EXPECT_EQ(history.entryCount(), c.entriesAfter);
        EXPECT_LE(history.storedBytes(), 100u);
    }
}

TEST(HistoryThreadedTest, RendersOnManyThreadsNeverShareACache) {
    RenderHistoryCache history(1u << 20, pretendSize);
    std::vector<std::thread> threads;
    std::atomic<int> shared{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                RenderHistoryLease lease =
                    history.acquire(effect(1 + (i + t) % 3), geometry(64, 1.0, i));
                // A cache held by two leases at once would see the other's mark.
                if (lease.cache()->lruCounter & 0x100) {
                    shared.fetch_add(1);
                }
                lease.cache()->lruCounter = 0x100 | 1;
                lease.cache()->lruCounter = 1;
                if (i % 500 == 0 && t == 0) {
                    history.takeAll();
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(shared.load(), 0);
    EXPECT_LE(history.entryCount(), 3u);
}

}  // namespace
}  // namespace brenvallis::ae
