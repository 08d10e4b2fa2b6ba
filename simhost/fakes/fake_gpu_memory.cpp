/*
 * Keeps a ledger of host and device blocks behind C-style allocation callbacks. The static
 * callbacks turn their context pointer back into the object and call allocate or free, which count
 * the call, apply scripted errors and update live_, the byte totals and the bad-free counters
 * under mutex_. A device block is either real memory or, when unbacked, a bare address that must
 * not be dereferenced. live_ is ordered by address, which lets containsLive find the block around
 * a pointer.
 */
#include "simhost/fakes/fake_gpu_memory.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sdk/ae_errors.h"

namespace brenvallis::simhost {

namespace {

// The cast checks nothing, so the context handed to the callbacks must be a pointer to a living
// FakeGpuMemory.
FakeGpuMemory& self(void* context) {
    return *static_cast<FakeGpuMemory*>(context);
}

}  // namespace

FakeGpuMemory::~FakeGpuMemory() {
    for (auto& [address, block] : live_) {
        // Unbacked addresses did not come from operator new and must not be given to operator
        // delete.
        if (block.owned) {
            ::operator delete (const_cast<unsigned char*>(address), std::align_val_t{kAlignment});
        }
    }
}

PF_Err FakeGpuMemory::scripted(Script& script, int call) {
    for (const auto& [at, error] : script.failAt) {
        if (at == call) {
            return error;
        }
    }
    return script.failAll;
}

void* FakeGpuMemory::obtain(Kind kind, std::size_t bytes) {
    // A request for 0 bytes still takes one, so it gets an address of its own.
    const std::size_t n = std::max<std::size_t>(bytes, 1);
    if (kind == Kind::Device && !backed_) {
        void* p = reinterpret_cast<void*>(nextUnbacked_);
        // Rounds up to whole alignment units: with an alignment of 64, 100 bytes would advance the
        // address by 128. Unbacked addresses are not handed out twice.
        nextUnbacked_ += (n + kAlignment - 1) / kAlignment * kAlignment;
        return p;
    }
    void* p = ::operator new (n, std::align_val_t{kAlignment}, std::nothrow);
    if (p != nullptr) {
        std::memset(p, kind == Kind::Device ? kDeviceFill : kHostFill, n);
    }
    return p;
}

PF_Err FakeGpuMemory::allocate(Kind kind, std::size_t bytes, void** address) {
    std::lock_guard lock(mutex_);
    Script& script = allocScript_[index(kind)];
    // Counted before the checks, so a call with a null address also uses up a number that a script
    // may name.
    const int call = ++script.calls;
    if (address == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *address = nullptr;
    PF_Err error = scripted(script, call);
    // A script can return an error together with an address. Such a block is entered as live, and
    // the caller has to free it despite the error.
    const bool handOut =
        std::find(script.handOutAt.begin(), script.handOutAt.end(), call) != script.handOutAt.end();
    // A capacity of 0 sets no limit. With a capacity of 100 and 60 in the total, a request for 40
    // fits and one for 41 is refused. A scripted error takes precedence.
    if (error == PF_Err_NONE && kind == Kind::Device && deviceCapacity_ != 0 &&
        liveBytes_[0] + bytes > deviceCapacity_) {
        error = PF_Err_OUT_OF_MEMORY;
    }
    if (error != PF_Err_NONE && !handOut) {
        return error;
    }
    void* p = obtain(kind, bytes);
    if (p == nullptr) {
        return PF_Err_OUT_OF_MEMORY;
    }
    const auto* key = static_cast<const unsigned char*>(p);
    live_[key] = Block{bytes, kind, kind == Kind::Host || backed_};
    // operator new may return an address that was freed before. Its old entry is blanked, so no
    // address is in freed_ and live_ at once.
    std::replace(freed_.begin(), freed_.end(), static_cast<const void*>(p),
                 static_cast<const void*>(nullptr));
    liveBytes_[index(kind)] += bytes;
    peakBytes_[index(kind)] = std::max(peakBytes_[index(kind)], liveBytes_[index(kind)]);
    *address = p;
    return error;
}

PF_Err FakeGpuMemory::free(Kind kind, void* address) {
    std::lock_guard lock(mutex_);
    Script& script = freeScript_[index(kind)];
    const int call = ++script.calls;
    auto it = live_.find(static_cast<const unsigned char*>(address));
    // Null ends up among the unknown frees. freed_ remembers a limited number of addresses, so a
    // second free is told apart only until newer frees have overwritten the entry.
    if (it == live_.end()) {
        if (address != nullptr &&
            std::find(freed_.begin(), freed_.end(), address) != freed_.end()) {
            ++doubleFrees_;
        } else {
            ++unknownFrees_;
        }
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (it->second.kind != kind) {
        ++wrongKindFrees_;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Scripted errors come after the address checks, so they hit only frees that would have
    // succeeded. The block stays live and can be freed again.
    if (const PF_Err error = scripted(script, call); error != PF_Err_NONE) {
        return error;
    }
    liveBytes_[index(kind)] -= it->second.bytes;
    if (it->second.owned) {
        ::operator delete (address, std::align_val_t{kAlignment});
    }
    live_.erase(it);
    // Used as a ring: the counter wraps by the modulo and the oldest entry is replaced.
    freed_[freedNext_++ % freed_.size()] = address;
    return PF_Err_NONE;
}

A_long FakeGpuMemory::allocateDevice(void* s, std::size_t bytes, void** address) {
    return self(s).allocate(Kind::Device, bytes, address);
}
A_long FakeGpuMemory::freeDevice(void* s, void* address) {
    return self(s).free(Kind::Device, address);
}
A_long FakeGpuMemory::allocateHost(void* s, std::size_t bytes, void** address) {
    return self(s).allocate(Kind::Host, bytes, address);
}
A_long FakeGpuMemory::freeHost(void* s, void* address) {
    return self(s).free(Kind::Host, address);
}

void FakeGpuMemory::failNthAllocation(Kind kind, int nth, PF_Err error, bool handOutAddress) {
    std::lock_guard lock(mutex_);
    Script& script = allocScript_[index(kind)];
    script.failAt.emplace_back(script.calls + nth, error);
    if (handOutAddress) {
        // The same call number goes into both lists, so that allocate finds the error and the
        // hand-out for one call.
        script.handOutAt.push_back(script.calls + nth);
    }
}

void FakeGpuMemory::failNthFree(Kind kind, int nth, PF_Err error) {
    std::lock_guard lock(mutex_);
    Script& script = freeScript_[index(kind)];
    script.failAt.emplace_back(script.calls + nth, error);
}

void FakeGpuMemory::failAllAllocations(Kind kind, PF_Err error) {
    std::lock_guard lock(mutex_);
    allocScript_[index(kind)].failAll = error;
}

void FakeGpuMemory::setDeviceCapacity(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    deviceCapacity_ = bytes;
}

std::uint64_t FakeGpuMemory::liveBytes(Kind kind) const {
    std::lock_guard lock(mutex_);
    return liveBytes_[index(kind)];
}

std::uint64_t FakeGpuMemory::peakBytes(Kind kind) const {
    std::lock_guard lock(mutex_);
    return peakBytes_[index(kind)];
}

int FakeGpuMemory::liveBlocks(Kind kind) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(live_.begin(), live_.end(),
                                          [&](const auto& e) { return e.second.kind == kind; }));
}

int FakeGpuMemory::allocations(Kind kind) const {
    std::lock_guard lock(mutex_);
    return allocScript_[index(kind)].calls;
}

int FakeGpuMemory::frees(Kind kind) const {
    std::lock_guard lock(mutex_);
    return freeScript_[index(kind)].calls;
}

int FakeGpuMemory::doubleFrees() const {
    std::lock_guard lock(mutex_);
    return doubleFrees_;
}

int FakeGpuMemory::unknownFrees() const {
    std::lock_guard lock(mutex_);
    return unknownFrees_;
}

int FakeGpuMemory::wrongKindFrees() const {
    std::lock_guard lock(mutex_);
    return wrongKindFrees_;
}

bool FakeGpuMemory::clean() const {
    std::lock_guard lock(mutex_);
    // A free that a script made fail leaves its block in live_, so it gives false here until the
    // block is freed after all.
    return live_.empty() && doubleFrees_ == 0 && unknownFrees_ == 0 && wrongKindFrees_ == 0;
}

bool FakeGpuMemory::containsLive(Kind kind, const void* address, std::size_t bytes) const {
    std::lock_guard lock(mutex_);
    const auto* p = static_cast<const unsigned char*>(address);
    // Finds the first block that starts after p; the one before it is the only one that can
    // contain p. If there is none before it, p lies below all live blocks.
    auto it = live_.upper_bound(p);
    if (it == live_.begin()) {
        return false;
    }
    --it;
    // The range must fit in this one block: for a block of 64 bytes, offset 40 with 24 bytes
    // passes and 25 does not. A block of 0 bytes counts as one byte, as obtain reserved it.
    return it->second.kind == kind && p >= it->first &&
           static_cast<std::size_t>(p - it->first) + bytes <=
               std::max<std::size_t>(it->second.bytes, 1);
}

}  // namespace brenvallis::simhost
