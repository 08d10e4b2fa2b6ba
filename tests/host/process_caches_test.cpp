// Global setdown empties every process-wide cache and stops the worker pool,
// also when memory has run out: then nothing on its path may allocate.
#include "host/process_caches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "core/mask_format.h"
#include "core/worker_pool.h"
#include "entry/effect_main.h"
#include "failing_allocator.h"
#include "mask_store_test_support.h"
#include "sdk/ae_sdk.h"

namespace brenvallis::ae {
namespace {

using store_testing::fakeEffectRef;
using store_testing::makeStrokes;

RasterGeometry smallRaster() {
    RasterGeometry g;
    g.width = 16;
    g.height = 16;
    g.pixelWidth = 1.0;
    g.pixelHeight = 1.0;
    g.timeScale = 24;
    return g;
}

// Two history entries, two document entries and running workers.
void fillProcessState() {
    ProcessCaches& caches = processCaches();
    for (std::uintptr_t i = 1; i <= 2; ++i) {
        { RenderHistoryLease lease = caches.history.acquire(fakeEffectRef(i), smallRaster()); }
        const MaskBlob bytes = writeMaskBinary(makeStrokes(3, 4));
        auto entry = caches.documents.acquire(fakeEffectRef(i));
        caches.documents.decode(*entry, bytes.data(), bytes.size(), nullptr);
    }
    std::atomic<int> items{0};
    parallelFor(
        WorkerPool::instance(), 64, true,
        [&](std::uint64_t, const std::function<bool()>&) { items.fetch_add(1); },
        std::function<bool()>());
    ASSERT_EQ(items.load(), 64);
}

TEST(ProcessCachesTest, GlobalSetdownWithNoMemoryLeftEmptiesEveryCacheAndStopsThePool) {
    fillProcessState();
    ProcessCaches& caches = processCaches();
    ASSERT_EQ(caches.history.entryCount(), 2u);
    ASSERT_TRUE(caches.documents.find(fakeEffectRef(1)));
    ASSERT_GT(WorkerPool::instance().startedWorkers(), 0);
    const std::uint64_t generation = caches.history.generation();

    PF_Err err = PF_Err_NONE;
    std::uint64_t refused = 0;
    {
        testing::FailingAllocations noMemory;
        err = EffectMain(PF_Cmd_GLOBAL_SETDOWN, nullptr, nullptr, nullptr, nullptr, nullptr);
        refused = noMemory.refused();
    }
    EXPECT_EQ(err, PF_Err_NONE);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(caches.history.entryCount(), 0u);
    EXPECT_EQ(caches.history.generation(), generation + 1);
    EXPECT_FALSE(caches.documents.find(fakeEffectRef(1)));
    EXPECT_FALSE(caches.documents.find(fakeEffectRef(2)));
    EXPECT_EQ(WorkerPool::instance().startedWorkers(), 0);
}

// A process that never ran a parallel loop has no worker pool: setdown with
// no memory left must neither fail for want of one nor leave the documents
// behind. The test runs in a process of its own, where no pool was made.
TEST(ProcessCachesDeathTest, GlobalSetdownWithNoMemoryLeftBeforeAnyParallelLoop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ProcessCaches& caches = processCaches();
            const MaskBlob bytes = writeMaskBinary(makeStrokes(3, 4));
            auto entry = caches.documents.acquire(fakeEffectRef(1));
            caches.documents.decode(*entry, bytes.data(), bytes.size(), nullptr);
            entry.reset();
            PF_Err err = PF_Err_NONE;
            {
                testing::FailingAllocations noMemory;
                err =
                    EffectMain(PF_Cmd_GLOBAL_SETDOWN, nullptr, nullptr, nullptr, nullptr, nullptr);
            }
            const bool emptied = !caches.documents.find(fakeEffectRef(1));
            std::_Exit(err == PF_Err_NONE && emptied ? 0 : 10 + err);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brenvallis::ae
