/*
 * Drives parallelFor over a WorkerPool and judges each loop by what its items record: run counts
 * per index, thread ids, and how often the abort check was asked. Where threads are wanted, the
 * items are kept busy or held back so that the caller cannot drain the loop before the pool's two
 * workers join in. The serial cases (at most one item, the parallel flag off, a nested loop, a
 * busy pool) instead require the items to stay on the calling thread. The later tests end and
 * restart workers through stop and shutdown; the probe and lifetime hooks they install outlive a
 * pool and are set back to null.
 */
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/render_abort.h"
#include "tests/host/failing_allocator.h"

namespace brenvallis {
namespace {

using Check = std::function<bool()>;

// Collects the threads that ran items and how often each index ran.
struct Tally {
    // The vector gets its full size here because atomics can be neither copied nor moved, so it
    // could not grow later. note() indexes it without a bounds check, so n must be larger than
    // every index of the loop.
    explicit Tally(std::uint64_t n) : runs(n) {}
    std::vector<std::atomic<int>> runs;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    // The counter is atomic and needs no lock; the mutex guards only the set. Tests read the set
    // without it once parallelFor has returned.
    void note(std::uint64_t i) {
        runs[i].fetch_add(1);
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
    }
};

// Keeps an item busy long enough for every thread of the loop to take one.
void spin(std::chrono::microseconds d) {
    // Busy waiting keeps the thread occupied for the whole time, and a steady clock does not jump
    // when the system time is set.
    const auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
    }
}

// Holds an item until `want` threads have taken one, so a loaded machine
// cannot let the caller finish the loop before the workers wake (bounded:
// after five seconds from `start` the item goes on).
void holdUntilThreads(Tally& tally, std::size_t want, std::chrono::steady_clock::time_point start) {
    // The deadline belongs to the loop, not to the item: if the third thread never comes, the run
    // loses about five seconds, where five per item could add up to 3000 seconds for 600 items.
    const auto deadline = start + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            // The inner block drops the lock before the yield, so that other threads can get into
            // note() and raise the size waited for.
            std::lock_guard<std::mutex> lock(tally.mutex);
            if (tally.threads.size() >= want) {
                return;
            }
        }
        std::this_thread::yield();
    }
}

TEST(WorkerPoolThreadedTest, EveryIndexRunsOnceOnThreeThreads) {
    WorkerPool pool;
    // The tally must be as large as the loop, since each index has its own counter.
    Tally tally(600);
    const auto start = std::chrono::steady_clock::now();
    parallelFor(
        pool, 600, true,
        [&](std::uint64_t i, const Check&) {
            // The item enters its thread before it waits. The other way round, three waiting
            // threads would look at an empty set until the deadline.
            tally.note(i);
            holdUntilThreads(tally, 3, start);
            spin(std::chrono::microseconds(200));
        },
        Check());
    for (auto& r : tally.runs) {
        EXPECT_EQ(r.load(), 1);
    }
    // Three is the calling thread plus the two workers reported below.
    EXPECT_EQ(tally.threads.size(), 3u);
    EXPECT_TRUE(tally.threads.count(std::this_thread::get_id()));
    EXPECT_EQ(pool.startedWorkers(), 2);
}

TEST(WorkerPoolTest, SmallAndSerialLoopsStayOnTheCallingThread) {
    WorkerPool pool;
    // With a count of zero the body must not be called at all; one call would fail the test.
    parallelFor(
        pool, 0, true, [](std::uint64_t, const Check&) { FAIL(); }, Check());
    // A plain vector without a lock is enough because both loops below must stay on this thread.
    // It also records the order: 0 from the one-item loop, then 0 to 4 from the serial one.
    std::vector<std::uint64_t> order;
    const auto me = std::this_thread::get_id();
    auto body = [&](std::uint64_t i, const Check&) {
        EXPECT_EQ(std::this_thread::get_id(), me);
        order.push_back(i);
    };
    parallelFor(pool, 1, true, body, Check());
    parallelFor(pool, 5, false, body, Check());
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(pool.startedWorkers(), 0);
}

TEST(WorkerPoolTest, SerialPathPassesTheCallersCheckUnchanged) {
    WorkerPool pool;
    int asked = 0;
    // This check says stop from the first question on, so a serial path that asked it between
    // items would end the loop early and also push the count above 4.
    const Check check = [&] {
        ++asked;
        return true;
    };
    int items = 0;
    parallelFor(
        pool, 4, false,
        [&](std::uint64_t, const Check& c) {
            ++items;
            EXPECT_TRUE(c());
        },
        check);
    EXPECT_EQ(items, 4);  // no abort test of the pool's own on this path
    EXPECT_EQ(asked, 4);  // only the items' own questions
}

TEST(WorkerPoolThreadedTest, AbortAtStartRunsNoItem) {
    WorkerPool pool;
    std::atomic<int> items{0};
    // The check is true before the loop begins, so it has to be asked before any thread, worker or
    // caller, is given an item.
    EXPECT_THROW(parallelFor(
                     pool, 100, true, [&](std::uint64_t, const Check&) { items.fetch_add(1); },
                     [] { return true; }),
                 RenderAborted);
    EXPECT_EQ(items.load(), 0);
}

TEST(WorkerPoolThreadedTest, CallersCheckIsAskedOnlyOnTheCallingThread) {
    WorkerPool pool;
    const auto me = std::this_thread::get_id();
    std::atomic<int> foreignAsks{0};
    std::atomic<int> asks{0};
    std::atomic<int> items{0};
    const Check check = [&] {
        if (std::this_thread::get_id() != me) {
            foreignAsks.fetch_add(1);
        }
        // fetch_add returns the value before the increment, so the first 20 questions see 0 to 19
        // and get false; the 21st and all later ones get true.
        return asks.fetch_add(1) >= 20;
    };
    // A million items of 50 microseconds are 50 seconds of work, about 17 across three threads,
    // which leaves ample room for the abort to cut the loop short.
    EXPECT_THROW(parallelFor(
                     pool, 1000000, true,
                     [&](std::uint64_t, const Check& c) {
                         items.fetch_add(1);
                         spin(std::chrono::microseconds(50));
                         // On a worker this check has to answer without calling the caller's
                         // function, or foreignAsks would leave zero.
                         if (c())
                             throw RenderAborted();
                     },
                     check),
                 RenderAborted);
    EXPECT_EQ(foreignAsks.load(), 0);
    EXPECT_LT(items.load(), 1000000);
}

TEST(WorkerPoolThreadedTest, WaitingCallerPollsItsCheck) {
    // Worker items run until their check says stop; only the caller's check,
    // polled while the caller waits for them, can ever say so.
    WorkerPool pool;
    const auto me = std::this_thread::get_id();
    std::atomic<bool> workerIn{false};
    std::atomic<bool> stopNow{false};
    EXPECT_THROW(parallelFor(
                     pool, 1000, true,
                     [&](std::uint64_t, const Check& c) {
                         if (std::this_thread::get_id() == me) {
                             // The caller's first item waits until a worker is inside one, so that
                             // the stop is raised while there is somebody to wait for. Later items
                             // of the caller pass straight through. This wait has no time limit
                             // and needs a worker to start.
                             while (!workerIn)
                                 std::this_thread::yield();
                             stopNow = true;
                             return;
                         }
                         workerIn = true;
                         while (!c())
                             spin(std::chrono::microseconds(100));
                     },
                     [&] { return stopNow.load(); }),
                 RenderAborted);
}

TEST(WorkerPoolThreadedTest, FirstFailureWinsOverLaterAbort) {
    WorkerPool pool;
    const auto me = std::this_thread::get_id();
    std::atomic<bool> failed{false};
    try {
        parallelFor(
            pool, 10000, true,
            [&](std::uint64_t, const Check&) {
                spin(std::chrono::microseconds(20));
                // exchange returns the old value, so just the first worker to get here throws. The
                // same flag turns the caller's check to stop, which puts the abort in competition
                // with the exception.
                if (std::this_thread::get_id() != me && !failed.exchange(true)) {
                    throw std::length_error("worker failed");
                }
            },
            [&] { return failed.load(); });
        FAIL() << "no exception";
    } catch (const std::length_error& e) {
        // A RenderAborted would not match this handler and would escape the test body, which also
        // fails the test.
        EXPECT_STREQ(e.what(), "worker failed");
    }
}

TEST(WorkerPoolThreadedTest, NestedLoopsRunSeriallyWithoutDeadlock) {
    WorkerPool pool;
    std::atomic<int> inner{0};
    std::mutex mutex;
    std::set<std::thread::id> outerThreads;
    parallelFor(
        pool, 64, true,
        [&](std::uint64_t, const Check&) {
            const auto self = std::this_thread::get_id();
            {
                std::lock_guard<std::mutex> lock(mutex);
                outerThreads.insert(self);
            }
            // The inner loop asks for threads on the pool that is running the outer one. Waiting
            // for those workers could block for good, so its 8 items must run on the thread that
            // took the outer item.
            parallelFor(
                pool, 8, true,
                [&](std::uint64_t, const Check&) {
                    EXPECT_EQ(std::this_thread::get_id(), self);
                    inner.fetch_add(1);
                },
                Check());
            // Hold the first items until a second thread has taken
            // one, so a loaded machine cannot let the caller finish
            // alone before the workers wake (bounded, never hangs).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < deadline) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (outerThreads.size() > 1) {
                        break;
                    }
                }
                std::this_thread::yield();
            }
            spin(std::chrono::microseconds(100));
        },
        Check());
    // 64 outer items with 8 inner ones each give 512, so no inner loop was dropped or run twice.
    EXPECT_EQ(inner.load(), 64 * 8);
    EXPECT_GT(outerThreads.size(), 1u);
}

TEST(WorkerPoolThreadedTest, LoopOnABusyPoolRunsSeriallyOnItsThread) {
    WorkerPool pool;
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    std::thread other([&] {
        parallelFor(
            pool, 16, true,
            [&](std::uint64_t, const Check&) {
                started = true;
                while (!release) {
                    std::this_thread::yield();
                }
            },
            Check());
    });
    // The second loop may start only once the first one holds the pool, otherwise it could get the
    // workers itself.
    while (!started) {
        std::this_thread::yield();
    }
    const auto me = std::this_thread::get_id();
    std::vector<std::uint64_t> order;
    // release is still false here, so a loop that waited for the pool would never return. The
    // unlocked push_back relies on the items staying on this thread.
    parallelFor(
        pool, 10, true,
        [&](std::uint64_t i, const Check&) {
            EXPECT_EQ(std::this_thread::get_id(), me);
            order.push_back(i);
        },
        Check());
    EXPECT_EQ(order.size(), 10u);
    pool.stop();  // a loop is running elsewhere: nothing happens
    EXPECT_EQ(pool.startedWorkers(), 2);
    release = true;
    // The join comes before the pool and the flags leave scope, because the other thread uses them
    // by reference.
    other.join();
}

TEST(WorkerPoolThreadedTest, StopEndsWorkersAndTheNextLoopRestartsThem) {
    WorkerPool pool;
    // Each call has its own tally, so the second run cannot pass on thread ids left from the
    // first.
    auto run = [&] {
        Tally tally(300);
        const auto start = std::chrono::steady_clock::now();
        parallelFor(
            pool, 300, true,
            [&](std::uint64_t i, const Check&) {
                tally.note(i);
                holdUntilThreads(tally, 3, start);
                spin(std::chrono::microseconds(200));
            },
            Check());
        for (auto& r : tally.runs) {
            EXPECT_EQ(r.load(), 1);
        }
        return tally.threads.size();
    };
    EXPECT_EQ(run(), 3u);
    pool.stop();
    // The count drops to zero on stop and is back at 2 after the next loop, without a new pool.
    EXPECT_EQ(pool.startedWorkers(), 0);
    EXPECT_EQ(run(), 3u);
    EXPECT_EQ(pool.startedWorkers(), 2);
}

TEST(WorkerPoolThreadedTest, EmptyCheckNeverAborts) {
    WorkerPool pool;
    std::atomic<int> items{0};
    parallelFor(
        pool, 500, true,
        [&](std::uint64_t, const Check& c) {
            // Calling an empty std::function throws, so the pool must hand its items a callable
            // check that answers false when the caller gave none.
            EXPECT_FALSE(c());
            items.fetch_add(1);
        },
        Check());
    EXPECT_EQ(items.load(), 500);
}

TEST(WorkerPoolThreadedTest, ProcessPoolIsShared) {
    // Comparing addresses shows that both calls return the same object and not two equal pools.
    EXPECT_EQ(&WorkerPool::instance(), &WorkerPool::instance());
    std::atomic<int> items{0};
    parallelFor(
        WorkerPool::instance(), 100, true, [&](std::uint64_t, const Check&) { items.fetch_add(1); },
        Check());
    EXPECT_EQ(items.load(), 100);
}

}  // namespace
}  // namespace brenvallis

namespace brenvallis {
namespace {

// Puts 64 items of 100 microseconds through the pool, 6.4 milliseconds of work in all, to leave it
// with started workers.
void runOnPool(WorkerPool& pool) {
    std::atomic<int> items{0};
    parallelFor(
        pool, 64, true,
        [&](std::uint64_t, const std::function<bool()>&) {
            items.fetch_add(1);
            spin(std::chrono::microseconds(100));
        },
        std::function<bool()>());
    EXPECT_EQ(items.load(), 64);
}

TEST(WorkerPoolThreadedTest, UnloadJoinsIdleWorkers) {
    WorkerPool pool;
    runOnPool(pool);
    EXPECT_EQ(pool.startedWorkers(), 2);
    EXPECT_TRUE(pool.shutdown());
    EXPECT_EQ(pool.startedWorkers(), 0);
}

TEST(WorkerPoolThreadedTest, UnloadNeverWaitsForARunningLoop) {
    WorkerPool pool;
    std::atomic<bool> release{false}, started{false};
    std::thread other([&] {
        parallelFor(
            pool, 16, true,
            [&](std::uint64_t, const std::function<bool()>&) {
                started = true;
                while (!release) {
                    std::this_thread::yield();
                }
            },
            std::function<bool()>());
    });
    while (!started) {
        std::this_thread::yield();
    }
    // The loop cannot end before release is set, so a shutdown that waited for it would hang here.
    // Once the loop is over, the same call succeeds.
    EXPECT_FALSE(pool.shutdown());  // returns at once, joins nothing
    release = true;
    other.join();
    EXPECT_TRUE(pool.shutdown());
}

TEST(WorkerPoolThreadedTest, UnloadWhileTheProcessTerminatesTouchesNothing) {
    WorkerPool pool;
    runOnPool(pool);
    // The probe is not tied to one pool. It has to be null again before the last shutdown, which
    // would otherwise decline as well and leave the workers running.
    setProcessTerminatingProbe([] { return true; });
    EXPECT_FALSE(pool.shutdown());
    EXPECT_EQ(pool.startedWorkers(), 2);
    setProcessTerminatingProbe(nullptr);
    EXPECT_TRUE(pool.shutdown());
}

}  // namespace
}  // namespace brenvallis

namespace brenvallis {
namespace {

TEST(WorkerPoolThreadedTest, LoopAfterUnloadShutdownStartsFreshWorkers) {
    WorkerPool pool;
    runOnPool(pool);
    ASSERT_TRUE(pool.shutdown());
    // Covers both ways back: a loop after shutdown here, and a loop after stop below.
    runOnPool(pool);  // must not wait for workers that a past shutdown ended
    EXPECT_EQ(pool.startedWorkers(), 2);
    pool.stop();
    runOnPool(pool);
    EXPECT_EQ(pool.startedWorkers(), 2);
}

// The counter lives outside the test because the hooks are plain functions and cannot capture a
// local.
std::atomic<int> heldCount{0};
void countHold() {
    heldCount.fetch_add(1);
}
void countRelease() {
    heldCount.fetch_sub(1);
}

TEST(WorkerPoolThreadedTest, LifetimeHoldIsReturnedWhenNoWorkerCanStart) {
    WorkerPool pool;
    heldCount = 0;
    setWorkerLifetimeHooks(&countHold, &countRelease);
    // The body is made before the scope that refuses memory, so the refusals hit the loop's own
    // allocations.
    const ParallelBody body = [](std::uint64_t, const std::function<bool()>&) {};
    {
        testing::FailingAllocations noMemory;  // no thread can be made
        parallelFor(pool, 64, true, body, std::function<bool()>());
    }
    EXPECT_EQ(pool.startedWorkers(), 0);
    // The loop returns normally without workers, and a hold taken for a thread that was never made
    // has been given back.
    EXPECT_EQ(heldCount.load(), 0);
    runOnPool(pool);
    // One hold stands for the workers together, not one for each; stop returns it.
    EXPECT_EQ(heldCount.load(), 1);
    pool.stop();
    EXPECT_EQ(heldCount.load(), 0);
    setWorkerLifetimeHooks(nullptr, nullptr);
}

TEST(WorkerPoolThreadedTest, LoopOnStartedWorkersAllocatesNothing) {
    WorkerPool pool;
    // Starting threads allocates, so the workers are started before counting begins.
    runOnPool(pool);
    std::array<std::uint64_t, 8> large{};  // beyond the small body a function keeps inline
    std::atomic<int> items{0};
    // The array is 64 bytes of zeros, so each item adds 0 + 1 and 256 items make 256. The
    // remainder keeps the index inside the eight elements, for example 9 becomes 1.
    const ParallelBody body = [large, &items](std::uint64_t i, const std::function<bool()>&) {
        items.fetch_add(static_cast<int>(large[i % large.size()] + 1));
    };
    {
        testing::CountedAllocations counted;
        parallelFor(pool, 256, true, body, std::function<bool()>());
        EXPECT_EQ(counted.count(), 0u);
    }
    EXPECT_EQ(items.load(), 256);
}

}  // namespace
}  // namespace brenvallis
