/*
 * Lends out render states for one CUDA context and accounts for their device memory. A state comes
 * from a cache or is made new, has its buffers grown under a byte budget, and goes back to the
 * cache or is freed; cached states are evicted when the budget or the host refuses memory. States
 * that cannot be freed are parked, and destroy() tries them again. The mutex guards the cache, the
 * parked list, the in-use count and the closing flag, while host callbacks and driver calls run
 * outside it. Creation, destroy() and the destructor make the context current themselves; the
 * other methods do not.
 */
#include "gpu/device.h"

#include <utility>

#include "gpu/context_scope.h"
#include "gpu/failure_status.h"
#include "gpu/stream_sync.h"

namespace brenvallis::gpu {

namespace {

void* pointer(std::uint64_t address) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

std::uint64_t address(void* p) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

// Growable buffers double from 256 bytes, so a stroke's batches settle on
// one size after a few frames.
std::uint64_t growableSize(std::uint64_t bytes) {
    // Past the budget the size is returned as it is, which also keeps the doubling from
    // overflowing. Otherwise 300 bytes become 512, and 1000 become 1024.
    if (bytes > kDeviceBudgetBytes) {
        return bytes;
    }
    std::uint64_t size = 256;
    while (size < bytes) {
        size *= 2;
    }
    return size;
}

}  // namespace

Device::Device(const CudaDriver& driver, CUcontext context) : driver_(driver), context_(context) {
    // Releasing a state into the cache must never allocate.
    cache_.reserve(kCachedStatesMax);
}

// Unloads the module only if its context can be made current. There are no host callbacks here, so
// handing back the states' memory is the work of destroy(), which must come first.
Device::~Device() {
    if (module_ != nullptr && driver_.cuCtxPushCurrent_v2(context_) == CUDA_SUCCESS) {
        (void)driver_.cuModuleUnload(module_);
        CUcontext scratch = nullptr;
        (void)driver_.cuCtxPopCurrent_v2(&scratch);
    }
    deleteChain(std::move(parked_));
}

void Device::deleteChain(std::unique_ptr<RenderState> head) noexcept {
    // One at a time, so a long chain cannot exhaust the stack.
    while (head) {
        // The rest of the chain is detached before the head is deleted; otherwise each state's
        // destructor would delete the next from within itself.
        std::unique_ptr<RenderState> next = std::move(head->next);
        head = std::move(next);
    }
}

// Needs the context current. The module handle is stored before the lookups, so if one of them
// throws, the destructor still unloads the module.
void Device::loadModule(const char* ptx) {
    checkDriver(driver_.cuModuleLoadData(&module_, ptx));
    // Paired by index with kKernelNames, so both must keep the same order.
    CUfunction* slots[7] = {
        &kernels_.initialize, &kernels_.clearCoverage, &kernels_.clearCoverageTiles,
        &kernels_.accumulate, &kernels_.commit,        &kernels_.commitTiles,
        &kernels_.apply};
    for (int i = 0; i < 7; ++i) {
        checkDriver(driver_.cuModuleGetFunction(slots[i], module_, kKernelNames[i]));
    }
}

std::size_t Device::cachedStates() const {
    std::lock_guard lock(mutex_);
    return cache_.size();
}

std::size_t Device::parkedStates() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const RenderState* s = parked_.get(); s != nullptr; s = s->next.get()) {
        ++n;
    }
    return n;
}

std::uint64_t Device::statesInUse() const {
    std::lock_guard lock(mutex_);
    return statesInUse_;
}

// Prefers a valid state of the same owner and raster, then an invalid one, then the oldest cached
// state if there is no room for another, and last a new one. The holder should come in empty: a
// state already in it would be used in place of a new one.
void Device::acquireState(std::unique_ptr<RenderState>& holder, const void* ownerKey,
                          const RasterGeometry& geometry, std::uint64_t byteHint) {
    {
        std::lock_guard lock(mutex_);
        if (closing_) {
            fail(FailureKind::Unavailable);
        }
        // Released states are added at the back, so the last match is the most recent. With a
        // valid match at 1 and an invalid one at 3, chosen ends the loop at 3 and lastValid brings
        // it back to 1.
        std::ptrdiff_t chosen = -1, lastValid = -1;
        for (std::size_t i = 0; i < cache_.size(); ++i) {
            const RenderState& s = *cache_[i];
            if (s.ownerKey == ownerKey && s.geometry.sameRaster(geometry)) {
                chosen = static_cast<std::ptrdiff_t>(i);
                if (s.valid) {
                    lastValid = chosen;
                }
            }
        }
        if (lastValid >= 0) {
            chosen = lastValid;
        }
        if (chosen < 0) {
            const std::uint64_t used = bytesInUse_.load(std::memory_order_acquire);
            // Room means both a free place among cached and lent states and enough budget for the
            // hint. The test of used comes first, so the subtraction cannot wrap.
            const bool roomForNew = cache_.size() + statesInUse_ < kCachedStatesMax &&
                                    used <= kDeviceBudgetBytes &&
                                    byteHint <= kDeviceBudgetBytes - used;
            if (!cache_.empty() && !roomForNew) {
                chosen = 0;
            }
        }
        if (chosen >= 0) {
            holder = std::move(cache_[static_cast<std::size_t>(chosen)]);
            cache_.erase(cache_.begin() + chosen);
        }
        // Counted under the same lock as the closing check, so destroy() either finds this state
        // in use and refuses, or has closed the device before it is lent.
        ++statesInUse_;
    }
    try {
        if (!holder) {
            holder = std::make_unique<RenderState>();
        }
    } catch (...) {
        std::lock_guard lock(mutex_);
        --statesInUse_;
        throw;
    }
    // A state taken over from another owner must not pass for this one's work. Only the owner is
    // compared here; the geometry stays as it was.
    if (holder->ownerKey != ownerKey) {
        holder->invalidate();
    }
    holder->ownerKey = ownerKey;
}

void Device::releaseState(std::unique_ptr<RenderState>& holder, const MemoryCallbacks& callbacks,
                          bool keep) {
    std::unique_ptr<RenderState> evicted;
    {
        std::lock_guard lock(mutex_);
        // The count drops before anything can throw, so a failed free does not leave the state
        // counted as lent.
        --statesInUse_;
        if (keep && !closing_ && holder) {
            // Making a place first keeps the cache within its reserved capacity, so the push below
            // does not allocate.
            if (cache_.size() >= kCachedStatesMax) {
                evicted = std::move(cache_.front());
                cache_.erase(cache_.begin());
            }
            cache_.push_back(std::move(holder));
        }
    }
    if (evicted) {
        // Another stream's state: when the host refuses its memory it is
        // parked, and the frame that finished stays finished.
        try {
            freeAndDelete(evicted, callbacks);
        } catch (const Failure&) {
        }
    }
    // Still set only when the state was not cached. Unlike the evicted one, a failure to free it
    // reaches the caller.
    if (holder) {
        freeAndDelete(holder, callbacks);
    }
}

// Returns false only for an empty cache. A state that cannot be freed is parked and the failure
// thrown, which also ends the caller's retry loop.
bool Device::evictOneState(const MemoryCallbacks& callbacks) {
    std::unique_ptr<RenderState> oldest;
    {
        std::lock_guard lock(mutex_);
        if (cache_.empty()) {
            return false;
        }
        oldest = std::move(cache_.front());
        cache_.erase(cache_.begin());
    }
    // Outside the lock, because a failed free parks the state and parking takes the mutex itself.
    freeAndDelete(oldest, callbacks);
    return true;
}

void Device::parkState(std::unique_ptr<RenderState> state) noexcept {
    if (!state) {
        return;
    }
    try {
        std::lock_guard lock(mutex_);
        state->next = std::move(parked_);
        parked_ = std::move(state);
    } catch (...) {
        // The lock itself failed: the state is let go of rather than
        // destroyed with memory the host still counts as ours.
        (void)state.release();
    }
}

// Leaves the pointer empty either way: the state is deleted once all its resources are gone, or
// moved to the parked list before the failure is passed on.
void Device::freeAndDelete(std::unique_ptr<RenderState>& state, const MemoryCallbacks& callbacks) {
    try {
        freeStateResources(*state, callbacks);
    } catch (...) {
        parkState(std::move(state));
        throw;
    }
    state.reset();
}

// Goes on after a failure, so that as much as possible is returned. What was freed is zeroed at
// once, so a second attempt touches only what is left. A missing callback counts as a failure if
// there is memory to free.
bool Device::freeStateMemory(RenderState& state, const MemoryCallbacks& callbacks) noexcept {
    bool failed = false;
    for (DeviceBuffer* b : {&state.dabIndices, &state.tileRecords, &state.dabs, &state.coverage}) {
        if (b->address == 0) {
            continue;
        }
        if (callbacks.freeDevice != nullptr &&
            callbacks.freeDevice(callbacks.context, pointer(b->address)) == 0) {
            // Budget is given back only once the host has taken the memory. Host staging memory,
            // below, is not part of the budget.
            releaseBudget(b->capacity);
            *b = DeviceBuffer{};
        } else {
            failed = true;
        }
    }
    if (state.staging != nullptr) {
        if (callbacks.freeHost != nullptr &&
            callbacks.freeHost(callbacks.context, state.staging) == 0) {
            state.staging = nullptr;
            state.stagingCapacity = 0;
        } else {
            failed = true;
        }
    }
    return !failed;
}

void Device::freeStateResources(RenderState& state, const MemoryCallbacks& callbacks) {
    bool failed = !freeStateMemory(state, callbacks);
    std::int32_t driverCode = 0;
    if (state.event != nullptr) {
        const CUresult r = driver_.cuEventDestroy_v2(state.event);
        if (r == CUDA_SUCCESS) {
            state.event = nullptr;
        } else {
            failed = true;
            driverCode = r;
        }
    }
    // Done even after a failure, since some of the memory may already be gone.
    state.invalidate();
    if (failed) {
        fail(FailureKind::DriverError, driverCode);
    }
}

// Takes the bytes from the budget without a lock. A failed exchange reloads the used count, so the
// limit is tested again on the fresh value. If the budget were 100 with 70 used, 30 would fit and
// 31 would not, as 70 is more than 69.
bool Device::tryReserve(std::uint64_t bytes) noexcept {
    std::uint64_t used = bytesInUse_.load(std::memory_order_relaxed);
    do {
        if (bytes > kDeviceBudgetBytes || used > kDeviceBudgetBytes - bytes) {
            return false;
        }
    } while (!bytesInUse_.compare_exchange_weak(used, used + bytes, std::memory_order_acq_rel,
                                                std::memory_order_relaxed));
    return true;
}

// Must be given exactly what was reserved; a larger amount would wrap the unsigned count.
void Device::releaseBudget(std::uint64_t bytes) noexcept {
    bytesInUse_.fetch_sub(bytes, std::memory_order_acq_rel);
}

void Device::reserveBudget(std::uint64_t bytes, const MemoryCallbacks& callbacks) {
    // Each pass removes one cached state, so the loop ends with the bytes reserved, an empty cache
    // or a failed eviction.
    while (!tryReserve(bytes)) {
        if (!evictOneState(callbacks)) {
            fail(FailureKind::OutOfMemory);
        }
    }
}

// Growing does not keep the old contents: the old memory is freed before the new is allocated. On
// a failed free, the buffer and its reservation stay as they were.
void Device::ensureBuffer(DeviceBuffer& buffer, std::uint64_t bytes,
                          const MemoryCallbacks& callbacks, CUstream stream, CUevent event,
                          bool growable) {
    if (buffer.capacity >= bytes) {
        return;
    }
    if (buffer.address != 0) {
        // The stream may still read or write the old memory.
        waitForStream(driver_, stream, event);
        if (callbacks.freeDevice == nullptr ||
            callbacks.freeDevice(callbacks.context, pointer(buffer.address)) != 0) {
            fail(FailureKind::DriverError);
        }
        releaseBudget(buffer.capacity);
        // Emptied before the allocation, so that if it throws the buffer does not point at freed
        // memory.
        buffer = DeviceBuffer{};
    }
    std::uint64_t size = growable ? growableSize(bytes) : bytes;
    // The rounded size is tried without evicting anything. If it does not fit, only the exact need
    // is worth an eviction: a request for 300 tries 512 first, then evicts for 300.
    if (!tryReserve(size)) {
        size = bytes;
        reserveBudget(size, callbacks);
    }
    allocateInto(buffer, size, callbacks);
}

// Allocates the reserved bytes, evicting cached states while the host
// refuses; the reservation goes with the memory, or is released.
void Device::allocateInto(DeviceBuffer& buffer, std::uint64_t bytes,
                          const MemoryCallbacks& callbacks) {
    try {
        for (;;) {
            void* p = nullptr;
            const std::int32_t error =
                callbacks.allocateDevice == nullptr
                    ? 1
                    : callbacks.allocateDevice(callbacks.context, static_cast<std::size_t>(bytes),
                                               &p);
            if (error == 0 && p != nullptr) {
                buffer = DeviceBuffer{address(p), bytes};
                return;
            }
            // A refusal that still set a pointer: the memory is handed back before the next
            // attempt, or it would be lost.
            if (p != nullptr && (callbacks.freeDevice == nullptr ||
                                 callbacks.freeDevice(callbacks.context, p) != 0)) {
                // Memory the host will not take back stays with the buffer,
                // and so does its reservation, until the state is freed.
                buffer = DeviceBuffer{address(p), bytes};
                // The reservation now belongs to the buffer's capacity, so the handler below must
                // release nothing.
                bytes = 0;
                fail(FailureKind::DriverError);
            }
            if (!evictOneState(callbacks)) {
                fail(FailureKind::OutOfMemory);
            }
        }
    } catch (...) {
        releaseBudget(bytes);
        throw;
    }
}

// Refuses, changing nothing, if a callback is missing or a state is still lent out. After a
// partial failure it can be called again to retry the parked states.
RenderStatus Device::destroy(const MemoryCallbacks& callbacks) noexcept {
    if (callbacks.freeDevice == nullptr || callbacks.freeHost == nullptr) {
        return RenderStatus::Invalid;
    }
    try {
        std::vector<std::unique_ptr<RenderState>> cached;
        std::unique_ptr<RenderState> parked;
        {
            std::lock_guard lock(mutex_);
            if (statesInUse_ != 0) {
                return RenderStatus::Invalid;
            }
            // Never cleared here, even on failure: from now on no state is lent and a released one
            // is not cached.
            closing_ = true;
            cached.swap(cache_);
            parked = std::move(parked_);
        }
        std::int32_t driverCode = 0;
        bool failed = false;
        // The host's memory goes back even when the context cannot be made
        // current (a lost one); only the events then stay, with the states.
        const CUresult pushed = driver_.cuCtxPushCurrent_v2(context_);
        const bool inContext = pushed == CUDA_SUCCESS;
        for (auto& state : cached) {
            failed |= !freeAndDeleteTaken(state, callbacks, inContext, driverCode);
        }
        while (parked) {
            // Detached first, because parking a state that fails overwrites its link to the rest
            // of the chain.
            std::unique_ptr<RenderState> next = std::move(parked->next);
            failed |= !freeAndDeleteTaken(parked, callbacks, inContext, driverCode);
            parked = std::move(next);
        }
        if (inContext) {
            CUcontext scratch = nullptr;
            (void)driver_.cuCtxPopCurrent_v2(&scratch);
        } else {
            // A failed push decides the result, even if the host took all the memory back.
            setLastDriverCode(pushed);
            return pushed == CUDA_ERROR_OUT_OF_MEMORY ? RenderStatus::OutOfMemory
                                                      : RenderStatus::Failed;
        }
        if (driverCode != 0) {
            setLastDriverCode(driverCode);
        }
        return failed ? RenderStatus::Failed : RenderStatus::Ok;
    } catch (...) {
        const CaughtStatus caught = currentExceptionToStatus(kSetdownRules);
        if (caught.driverResult != 0) {
            setLastDriverCode(caught.driverResult);
        }
        return caught.status;
    }
}

// Set-down's free: a state that fails is parked again, its driver result
// (the first of the set-down) kept for the statistics.
bool Device::freeAndDeleteTaken(std::unique_ptr<RenderState>& state,
                                const MemoryCallbacks& callbacks, bool inContext,
                                std::int32_t& driverCode) noexcept {
    try {
        if (inContext) {
            freeStateResources(*state, callbacks);
        } else {
            const bool memoryFreed = freeStateMemory(*state, callbacks);
            state->invalidate();
            // An event cannot be destroyed outside the context, so a state that has one is parked
            // even when its memory was freed.
            if (!memoryFreed || state->event != nullptr) {
                fail(FailureKind::DriverError);
            }
        }
        state.reset();
        return true;
    } catch (...) {
        if (driverCode == 0) {
            driverCode = currentExceptionToStatus(kSetdownRules).driverResult;
        }
    }
    parkState(std::move(state));
    return false;
}

std::unique_ptr<Device> createDevice(const CudaDriver& driver, CUcontext context, const char* ptx,
                                     RenderStatus& status) {
    status = RenderStatus::Unavailable;
    if (context == nullptr || ptx == nullptr || ptx[0] == '\0') {
        status = RenderStatus::Invalid;
        return nullptr;
    }
    try {
        // Declared before the device, so if loading throws, the device is destroyed while the
        // context is still current.
        ContextScope scope(driver, context);
        auto device = std::make_unique<Device>(driver, context);
        device->loadModule(ptx);
        status = RenderStatus::Ok;
        return device;
    } catch (...) {
        status = currentExceptionToStatus(kCreationRules).status;
    }
    return nullptr;
}

std::unique_ptr<Device> createDevice(CUcontext context, const char* ptx, RenderStatus& status) {
    // Checked before the driver is asked for, so bad arguments give Invalid without loading the
    // library.
    if (context == nullptr || ptx == nullptr || ptx[0] == '\0') {
        status = RenderStatus::Invalid;
        return nullptr;
    }
    try {
        return createDevice(cudaDriver(), context, ptx, status);
    } catch (...) {
        status = currentExceptionToStatus(kCreationRules).status;
    }
    return nullptr;
}

// The Device object itself survives this, which is what makes a second attempt possible;
// deleteDevice() ends it.
RenderStatus destroyDevice(Device& device, const MemoryCallbacks& callbacks) noexcept {
    return device.destroy(callbacks);
}

void deleteDevice(std::unique_ptr<Device>& device) noexcept {
    device.reset();
}

}  // namespace brenvallis::gpu
