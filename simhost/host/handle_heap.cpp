/*
 * Implements handles as the addresses of data pointers inside separately allocated blocks, so a
 * block's bytes can move while its handle stays the same. The plug-in arrives through static
 * thunks, which forward to the newest heap; its methods then take mutex_, look the handle up in
 * blocks_ and count the call. Locking and resizing may replace the bytes and issue a new stamp,
 * while dispose frees the bytes and parks the block in retired_. Test helpers read the same map
 * without adding to the call or misuse counts.
 */
#include "simhost/host/handle_heap.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "sdk/ae_errors.h"
#include "simhost/host/call_side.h"
#include "simhost/host/host_call_faults.h"

namespace brenvallis::simhost {

namespace {
std::atomic<HandleHeap*> gActive{nullptr};

// Null when malloc fails. The handle records the size asked for, so a zero-sized one still reports
// 0.
void* allocateFilled(A_HandleSize size) {
    // Never a zero-byte allocation, so a zero-sized handle still locks.
    const std::size_t n = static_cast<std::size_t>(std::max<A_HandleSize>(size, 1));
    void* p = std::malloc(n);
    if (p != nullptr) {
        std::memset(p, HandleHeap::kFillByte, n);
    }
    return p;
}
}  // namespace

HandleHeap::HandleHeap() {
    previous_ = gActive.exchange(this);
}

HandleHeap::~HandleHeap() {
    // The exchange steps back to the previous heap only while this one is still the newest. It
    // needs a local copy because a failed exchange overwrites its expected value.
    HandleHeap* self = this;
    gActive.compare_exchange_strong(self, previous_);
    // Only live blocks own bytes; those of retired blocks were freed by dispose.
    for (auto& [h, block] : blocks_) {
        std::free(block->data);
    }
}

HandleHeap* HandleHeap::active() {
    return gActive.load();
}

// Fires once: from 3, two calls pass, the third reaches 0 and fails, and later calls pass because
// 0 means off.
bool HandleHeap::countDown(int& failAt) {
    if (failAt <= 0) {
        return false;
    }
    return --failAt == 0;
}

bool HandleHeap::moveBlock(Block& b, A_HandleSize size) {
    void* moved = allocateFilled(size);
    if (moved == nullptr) {
        return false;
    }
    // Copies the smaller size: growing 8 bytes to 12 keeps 8 and leaves 4 fill bytes, shrinking to
    // 4 keeps the first 4. The old bytes are freed only after this.
    std::memcpy(moved, b.data, static_cast<std::size_t>(std::min(b.size, size)));
    std::free(b.data);
    // The handle is the address of this field, so dereferencing it now gives the new location.
    b.data = moved;
    b.size = size;
    return true;
}

// The caller holds mutex_. A miss counts as a misuse, so the test helpers search blocks_
// themselves.
HandleHeap::Block* HandleHeap::find(PF_Handle h) const {
    auto it = blocks_.find(h);
    if (it == blocks_.end()) {
        ++misuses_;
        return nullptr;
    }
    return it->second.get();
}

PF_Handle HandleHeap::insert(A_HandleSize size) {
    void* data = allocateFilled(size);
    if (data == nullptr) {
        return nullptr;
    }
    auto block = std::make_unique<Block>();
    block->data = data;
    block->size = size;
    block->stamp = ++lastStamp_;
    // Moving the unique_ptr into the map does not move the Block, so this address stays valid as
    // the handle.
    PF_Handle h = &block->data;
    blocks_.emplace(h, std::move(block));
    return h;
}

PF_Handle HandleHeap::newHandle(A_HandleSize size) {
    std::lock_guard l(mutex_);
    ++newCalls_;
    if (countDown(newFailAt_) || HostCallFaults::failsNow(HostCallKind::NewHandle)) {
        return nullptr;
    }
    return insert(size);
}

void* HandleHeap::lock(PF_Handle h) {
    std::lock_guard l(mutex_);
    ++lockCalls_;
    Block* b = find(h);
    // The checks stop at the first that applies, so an unknown handle does not use up the
    // countdown. A failed lock leaves the lock count and the bytes alone.
    if (b == nullptr || countDown(lockFailAt_) ||
        HostCallFaults::failsNow(HostCallKind::LockHandle)) {
        return nullptr;
    }
    // Only the first lock may move the block; a nested lock has to return the pointer already in
    // use.
    if (b->locks == 0 && movesOnLock_) {
        // An unlocked block may move, as the host's do: a pointer the
        // plug-in kept from an earlier lock then points at freed memory.
        // Without memory for the move it stays where it is.
        moveBlock(*b, b->size);
    }
    ++b->locks;
    // The holder may write through the pointer, so each successful lock counts as a possible
    // change.
    b->stamp = ++lastStamp_;
    return b->data;
}

void HandleHeap::unlock(PF_Handle h) {
    std::lock_guard l(mutex_);
    Block* b = find(h);
    if (b == nullptr) {
        return;
    }
    if (b->locks == 0) {
        ++misuses_;
        return;
    }
    --b->locks;
}

void HandleHeap::dispose(PF_Handle h) {
    std::lock_guard l(mutex_);
    ++disposeCalls_;
    Block* b = find(h);
    if (b == nullptr) {
        return;
    }
    // A locked handle is counted as a misuse and then disposed of all the same.
    if (b->locks != 0) {
        ++misuses_;
    }
    std::free(b->data);
    // The block stays allocated for a while, so a handle used after its
    // dispose cannot alias a newer one and is counted as a misuse.
    retired_.push_back(std::move(blocks_.extract(h).mapped()));
    // Oldest out first: the 4097th retired block releases the first, whose address the allocator
    // may then use again.
    if (retired_.size() > kRetiredBlocks) {
        retired_.pop_front();
    }
}

// 0 is the answer for an unknown handle as well as for an empty one; only the unknown one adds a
// misuse.
A_HandleSize HandleHeap::size(PF_Handle h) const {
    std::lock_guard l(mutex_);
    const Block* b = find(h);
    return b == nullptr ? 0 : b->size;
}

PF_Err HandleHeap::resize(A_HandleSize newSize, PF_Handle* h) {
    std::lock_guard l(mutex_);
    ++resizeCalls_;
    if (h == nullptr) {
        ++misuses_;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    Block* b = find(*h);
    if (b == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // A locked block must stay where the plug-in's pointer points.
    if (b->locks != 0) {
        ++misuses_;
    }
    // Asked after the handle has been checked, so a resize of a bad handle does not consume the
    // countdown.
    if (countDown(resizeFailAt_) || HostCallFaults::failsNow(HostCallKind::ResizeHandle)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    if (!moveBlock(*b, newSize)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    // Reached only on success; a failed resize changed no bytes and keeps the old stamp.
    b->stamp = ++lastStamp_;
    return PF_Err_NONE;
}

// Calls insert directly, so an adopted handle is not counted as a new call and cannot be hit by an
// injected failure.
PF_Handle HandleHeap::adopt(std::span<const std::uint8_t> bytes) {
    std::lock_guard l(mutex_);
    PF_Handle h = insert(bytes.size());
    // An empty span may have a null data pointer, so nothing is copied, yet the caller still gets
    // a valid handle of size 0.
    if (h != nullptr && !bytes.empty()) {
        std::memcpy(*h, bytes.data(), bytes.size());
    }
    return h;
}

// Returns a copy, which stays valid after the block moves or is disposed of. An unknown handle
// gives an empty vector.
std::vector<std::uint8_t> HandleHeap::bytes(PF_Handle h) const {
    std::lock_guard l(mutex_);
    auto it = blocks_.find(h);
    if (it == blocks_.end()) {
        return {};
    }
    const auto* p = static_cast<const std::uint8_t*>(it->second->data);
    return std::vector<std::uint8_t>(p, p + it->second->size);
}

bool HandleHeap::isLive(PF_Handle h) const {
    std::lock_guard l(mutex_);
    return blocks_.count(h) != 0;
}

int HandleHeap::lockCount(PF_Handle h) const {
    std::lock_guard l(mutex_);
    auto it = blocks_.find(h);
    return it == blocks_.end() ? 0 : it->second->locks;
}

// Stamps are raised before use and so start at 1, which keeps 0 free for unknown handles.
std::uint64_t HandleHeap::writeStamp(PF_Handle h) const {
    std::lock_guard l(mutex_);
    auto it = blocks_.find(h);
    return it == blocks_.end() ? 0 : it->second->stamp;
}

int HandleHeap::liveHandles() const {
    std::lock_guard l(mutex_);
    return static_cast<int>(blocks_.size());
}

// Counts nested locks one by one: a handle locked twice and another locked once give 3.
int HandleHeap::outstandingLocks() const {
    std::lock_guard l(mutex_);
    int n = 0;
    for (const auto& [h, b] : blocks_) {
        n += b->locks;
    }
    return n;
}

int HandleHeap::misuses() const {
    std::lock_guard l(mutex_);
    return misuses_;
}
int HandleHeap::newCalls() const {
    std::lock_guard l(mutex_);
    return newCalls_;
}
int HandleHeap::lockCalls() const {
    std::lock_guard l(mutex_);
    return lockCalls_;
}
int HandleHeap::resizeCalls() const {
    std::lock_guard l(mutex_);
    return resizeCalls_;
}
int HandleHeap::disposeCalls() const {
    std::lock_guard l(mutex_);
    return disposeCalls_;
}

// The hostSide object is built first and lives until the return, so it spans the whole heap call.
// Without an active heap the answer is null.
PF_Handle PF_API_CALL HandleHeap::newThunk(A_HandleSize size) {
    const HostCallback hostSide;
    HandleHeap* heap = active();
    return heap == nullptr ? nullptr : heap->newHandle(size);
}
void* PF_API_CALL HandleHeap::lockThunk(PF_Handle h) {
    const HostCallback hostSide;
    HandleHeap* heap = active();
    return heap == nullptr ? nullptr : heap->lock(h);
}
void PF_API_CALL HandleHeap::unlockThunk(PF_Handle h) {
    const HostCallback hostSide;
    if (HandleHeap* heap = active()) {
        heap->unlock(h);
    }
}
void PF_API_CALL HandleHeap::disposeThunk(PF_Handle h) {
    const HostCallback hostSide;
    if (HandleHeap* heap = active()) {
        heap->dispose(h);
    }
}
A_HandleSize PF_API_CALL HandleHeap::sizeThunk(PF_Handle h) {
    const HostCallback hostSide;
    HandleHeap* heap = active();
    return heap == nullptr ? 0 : heap->size(h);
}
// A missing heap gives PF_Err_INVALID_CALLBACK, distinct from the PF_Err_BAD_CALLBACK_PARAM of a
// bad handle.
PF_Err PF_API_CALL HandleHeap::resizeThunk(A_HandleSize size, PF_Handle* h) {
    const HostCallback hostSide;
    HandleHeap* heap = active();
    return heap == nullptr ? PF_Err_INVALID_CALLBACK : heap->resize(size, h);
}

// Installs the same thunks as handleSuite, so a handle made through one table can be used through
// the other.
void HandleHeap::fillUtilCallbacks(PF_UtilCallbacks& utils) {
    utils.host_new_handle = &newThunk;
    utils.host_lock_handle = &lockThunk;
    utils.host_unlock_handle = &unlockThunk;
    utils.host_dispose_handle = &disposeThunk;
    utils.host_get_handle_size = &sizeThunk;
    utils.host_resize_handle = &resizeThunk;
}

// The entries are positional and must keep the member order of PF_HandleSuite1. The table is
// static, so its pointer outlives any single heap.
const PF_HandleSuite1* HandleHeap::handleSuite() {
    static const PF_HandleSuite1 suite = {&newThunk,     &lockThunk, &unlockThunk,
                                          &disposeThunk, &sizeThunk, &resizeThunk};
    return &suite;
}

}  // namespace brenvallis::simhost
