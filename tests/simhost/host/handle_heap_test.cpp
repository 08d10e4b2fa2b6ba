/*
 * Exercises a handle heap that stands in for a host's memory functions and keeps score of how it
 * is used. A test takes handles with newHandle or adopt, locks them to reach the bytes, unlocks
 * them and disposes of them, while the heap counts live handles, outstanding locks, calls and
 * misuses. Blocks are made to move and chosen calls to fail, so code that keeps stale pointers or
 * ignores errors shows up in those counts. The static callback tables carry no heap of their own
 * and reach the newest living one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "simhost/host/handle_heap.h"

namespace {

using brenvallis::simhost::HandleHeap;

TEST(HandleHeapTest, NewLockUnlockDisposeKeepCounts) {
    HandleHeap heap;
    PF_Handle h = heap.newHandle(10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(heap.size(h), 10u);
    EXPECT_EQ(heap.liveHandles(), 1);
    void* p = heap.lock(h);
    ASSERT_NE(p, nullptr);
    // A handle is a pointer to the block's pointer, so dereferencing it gives the same address
    // that lock returned.
    EXPECT_EQ(p, *h);
    EXPECT_EQ(heap.outstandingLocks(), 1);
    heap.unlock(h);
    EXPECT_EQ(heap.outstandingLocks(), 0);
    heap.dispose(h);
    EXPECT_EQ(heap.liveHandles(), 0);
    EXPECT_EQ(heap.misuses(), 0);
}

TEST(HandleHeapTest, ResizeMovesTheBlockAndKeepsLeadingBytes) {
    HandleHeap heap;
    PF_Handle h = heap.adopt(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6});
    const void* before = *h;
    ASSERT_EQ(heap.resize(9, &h), PF_Err_NONE);
    EXPECT_NE(*h, before);
    // Growing from 6 to 9 bytes fills the 3 new ones with 0xCD rather than zero, so code that
    // relies on cleared memory is noticed.
    EXPECT_EQ(heap.bytes(h), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 0xCD, 0xCD, 0xCD}));
    ASSERT_EQ(heap.resize(2, &h), PF_Err_NONE);
    EXPECT_EQ(heap.bytes(h), (std::vector<std::uint8_t>{1, 2}));
    heap.dispose(h);
}

// A pointer kept from an earlier lock is stale: the block moves when it is
// locked again after an unlock, never while it stays locked.
TEST(HandleHeapTest, AnUnlockedBlockMovesOnItsNextLock) {
    HandleHeap heap;
    PF_Handle h = heap.adopt(std::vector<std::uint8_t>{1, 2, 3});
    void* first = heap.lock(h);
    EXPECT_EQ(heap.lock(h), first);  // still locked: stays put
    heap.unlock(h);
    heap.unlock(h);
    void* second = heap.lock(h);
    EXPECT_NE(second, first);
    EXPECT_EQ(second, *h);
    heap.unlock(h);
    EXPECT_EQ(heap.bytes(h), (std::vector<std::uint8_t>{1, 2, 3}));
    heap.dispose(h);
    EXPECT_EQ(heap.misuses(), 0);
}

TEST(HandleHeapTest, FailsTheNthCallOfEachKindOnly) {
    HandleHeap heap;
    heap.failNthNew(2);
    PF_Handle a = heap.newHandle(4);
    EXPECT_NE(a, nullptr);
    // The failed call still counts: two successes and this failure make the 3 that newCalls
    // reports below.
    EXPECT_EQ(heap.newHandle(4), nullptr);
    PF_Handle b = heap.newHandle(4);
    EXPECT_NE(b, nullptr);

    heap.failNthLock(1);
    EXPECT_EQ(heap.lock(a), nullptr);
    EXPECT_NE(heap.lock(a), nullptr);
    heap.unlock(a);

    heap.failNthResize(1);
    const auto kept = heap.bytes(b);
    const void* where = *b;
    EXPECT_EQ(heap.resize(100, &b), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(*b, where);  // unchanged by the failure
    EXPECT_EQ(heap.bytes(b), kept);
    EXPECT_EQ(heap.resize(100, &b), PF_Err_NONE);

    EXPECT_EQ(heap.newCalls(), 3);
    EXPECT_EQ(heap.lockCalls(), 2);
    EXPECT_EQ(heap.resizeCalls(), 2);
    heap.dispose(a);
    heap.dispose(b);
    EXPECT_EQ(heap.liveHandles(), 0);
    EXPECT_EQ(heap.outstandingLocks(), 0);
}

TEST(HandleHeapTest, MisusesAreCountedNotFatal) {
    HandleHeap heap;
    PF_Handle h = heap.newHandle(1);
    heap.unlock(h);  // never locked
    EXPECT_EQ(heap.lock(nullptr), nullptr);
    heap.dispose(nullptr);
    EXPECT_EQ(heap.misuses(), 3);
    // Leaves one lock open on purpose: disposing now is the fourth misuse, and the handle is gone
    // afterwards, so disposing again is the fifth.
    heap.lock(h);
    heap.dispose(h);  // while locked
    EXPECT_EQ(heap.misuses(), 4);
    heap.dispose(h);  // twice
    EXPECT_EQ(heap.misuses(), 5);
}

TEST(HandleHeapTest, ResizingALockedHandleIsAMisuse) {
    HandleHeap heap;
    PF_Handle h = heap.newHandle(4);
    ASSERT_NE(heap.lock(h), nullptr);
    // The resize succeeds and the lock count survives it, which is why the unlock below adds no
    // misuse.
    EXPECT_EQ(heap.resize(64, &h), PF_Err_NONE);  // the pointer the lock gave is gone
    EXPECT_EQ(heap.misuses(), 1);
    heap.unlock(h);
    EXPECT_EQ(heap.resize(8, &h), PF_Err_NONE);
    EXPECT_EQ(heap.misuses(), 1);
    heap.dispose(h);
}

TEST(HandleHeapTest, AHandleUsedAfterItsDisposeNeverReachesANewerOne) {
    HandleHeap heap;
    // Repeated 64 times because an allocator is free to hand a just released address out again,
    // though it need not do so on a given round.
    for (int k = 0; k < 64; ++k) {
        PF_Handle stale = heap.newHandle(16);
        heap.dispose(stale);
        PF_Handle fresh = heap.newHandle(16);
        ASSERT_NE(fresh, stale) << k;
        const int before = heap.misuses();
        EXPECT_EQ(heap.lock(stale), nullptr) << k;
        EXPECT_EQ(heap.size(stale), 0u) << k;
        // The lock and the size query on the stale handle count one misuse each.
        EXPECT_EQ(heap.misuses(), before + 2) << k;
        EXPECT_EQ(heap.lockCount(fresh), 0) << k;
        heap.dispose(fresh);
    }
    EXPECT_EQ(heap.liveHandles(), 0);
}

TEST(HandleHeapTest, CallbacksReachTheNewestHeap) {
    HandleHeap outer;
    PF_UtilCallbacks utils{};
    // Filled while outer is the only heap, yet the calls below land in inner: the heap is looked
    // up at call time, not when the table is filled.
    HandleHeap::fillUtilCallbacks(utils);
    {
        HandleHeap inner;
        PF_Handle h = utils.host_new_handle(3);
        EXPECT_EQ(inner.liveHandles(), 1);
        EXPECT_EQ(outer.liveHandles(), 0);
        EXPECT_EQ(utils.host_get_handle_size(h), 3u);
        EXPECT_EQ(HandleHeap::handleSuite()->host_resize_handle(8, &h), PF_Err_NONE);
        EXPECT_EQ(utils.host_get_handle_size(h), 8u);
        utils.host_dispose_handle(h);
    }
    // With inner destroyed, the same table reaches outer again.
    PF_Handle h = utils.host_new_handle(1);
    EXPECT_EQ(outer.liveHandles(), 1);
    utils.host_dispose_handle(h);
}

TEST(HandleHeapTest, ZeroSizedHandlesStillLock) {
    HandleHeap heap;
    PF_Handle h = heap.newHandle(0);
    ASSERT_NE(h, nullptr);
    // A non-null pointer even for zero bytes lets callers treat null from lock as failure.
    EXPECT_NE(heap.lock(h), nullptr);
    heap.unlock(h);
    heap.dispose(h);
}

}  // namespace
