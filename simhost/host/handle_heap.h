// The simulated host's handle heap behind the utility callbacks and "PF
// Handle Suite" 2: relocatable blocks with lock counts, fault injection of
// the Nth new, lock or resize, and accounting of live handles and locks.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "sdk/ae_errors.h"
#include "sdk/ae_suites.h"
#include "sdk/ae_util_callbacks.h"

namespace brenvallis::simhost {

class HandleHeap {
  public:
    // Fresh and grown bytes hold this, so nothing may rely on zeroed memory.
    static constexpr unsigned char kFillByte = 0xCD;

    // The newest HandleHeap is the one the callback thunks reach.
    HandleHeap();
    ~HandleHeap();  // frees every handle still live
    HandleHeap(const HandleHeap&) = delete;
    HandleHeap& operator=(const HandleHeap&) = delete;

    // The host operations, as the plug-in calls them.
    PF_Handle newHandle(A_HandleSize size);
    // A block that was not locked moves first, so no pointer outlives its
    // lock unnoticed (unless setMovesOnLock(false)).
    void* lock(PF_Handle h);
    void unlock(PF_Handle h);
    void dispose(PF_Handle h);
    A_HandleSize size(PF_Handle h) const;
    // Moves the block to new memory keeping the leading bytes; a failure
    // leaves the handle unchanged.
    PF_Err resize(A_HandleSize newSize, PF_Handle* h);

    // Fail the nth call of a kind counted from now (1 = the next one); 0 stops
    // failing. A failed new or lock returns null, a failed resize 4.
    void failNthNew(int nth) {
        std::lock_guard l(mutex_);
        newFailAt_ = nth;
    }
    void failNthLock(int nth) {
        std::lock_guard l(mutex_);
        lockFailAt_ = nth;
    }
    void failNthResize(int nth) {
        std::lock_guard l(mutex_);
        resizeFailAt_ = nth;
    }

    // Test helpers, not counted as plug-in calls.
    PF_Handle adopt(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> bytes(PF_Handle h) const;
    bool isLive(PF_Handle h) const;
    int lockCount(PF_Handle h) const;
    // Changes whenever the handle's bytes may have changed (made, locked or
    // resized), and is never the same for two handles: equal stamps mean
    // equal bytes. 0 for an unknown handle.
    std::uint64_t writeStamp(PF_Handle h) const;

    // Benchmarks switch the move on lock off: its copy of the block is the
    // simulated host's cost, not the plug-in's.
    void setMovesOnLock(bool moves) { movesOnLock_ = moves; }

    int liveHandles() const;
    int outstandingLocks() const;
    // Calls on unknown, disposed or null handles, unlocks without a lock,
    // resizes and disposes of locked handles.
    int misuses() const;
    int newCalls() const;
    int lockCalls() const;
    int resizeCalls() const;
    int disposeCalls() const;

    // The callback tables over the newest heap.
    static void fillUtilCallbacks(PF_UtilCallbacks& utils);
    static const PF_HandleSuite1* handleSuite();
    static HandleHeap* active();

  private:
    struct Block {
        void* data = nullptr;  // first member: the handle points here
        A_HandleSize size = 0;
        int locks = 0;
        std::uint64_t stamp = 0;
    };

    static bool countDown(int& failAt);
    // Moves the block to new memory of `size` bytes, keeping the leading
    // ones and filling any new ones; false, unchanged, without memory.
    static bool moveBlock(Block& b, A_HandleSize size);
    Block* find(PF_Handle h) const;
    PF_Handle insert(A_HandleSize size);

    static PF_Handle PF_API_CALL newThunk(A_HandleSize size);
    static void* PF_API_CALL lockThunk(PF_Handle h);
    static void PF_API_CALL unlockThunk(PF_Handle h);
    static void PF_API_CALL disposeThunk(PF_Handle h);
    static A_HandleSize PF_API_CALL sizeThunk(PF_Handle h);
    static PF_Err PF_API_CALL resizeThunk(A_HandleSize size, PF_Handle* h);

    mutable std::mutex mutex_;
    std::map<PF_Handle, std::unique_ptr<Block>> blocks_;
    // Disposed blocks, newest last, whose addresses are not handed out again.
    static constexpr std::size_t kRetiredBlocks = 4096;
    std::deque<std::unique_ptr<Block>> retired_;
    bool movesOnLock_ = true;
    int newFailAt_ = 0;
    int lockFailAt_ = 0;
    int resizeFailAt_ = 0;
    mutable int misuses_ = 0;
    int newCalls_ = 0;
    int lockCalls_ = 0;
    int resizeCalls_ = 0;
    int disposeCalls_ = 0;
    std::uint64_t lastStamp_ = 0;
    HandleHeap* previous_ = nullptr;
};

}  // namespace brenvallis::simhost
