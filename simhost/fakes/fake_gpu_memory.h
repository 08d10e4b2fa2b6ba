// The host's GPU memory as "PF GPU Device Suite" lends it to a plug-in:
// device and host (staging) blocks with a ledger of what is live, what was
// freed twice or never handed out, and scripted failures of the Nth
// allocation or free. Device blocks are ordinary memory, so the fake driver
// and its kernels can read and write them; an unbacked ledger hands out
// addresses without memory, for budget tests of hundreds of megabytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "sdk/ae_types.h"

namespace brenvallis::simhost {

class FakeGpuMemory {
  public:
    enum class Kind { Device = 0, Host = 1 };

    // Fresh device bytes are all ones (NaN as floats), fresh host bytes
    // 0xCD, so nothing can rely on zeroed memory.
    static constexpr unsigned char kDeviceFill = 0xFF;
    static constexpr unsigned char kHostFill = 0xCD;
    // Device blocks start on this boundary, as the driver's do.
    static constexpr std::size_t kAlignment = 256;

    explicit FakeGpuMemory(bool backed = true) : backed_(backed) {}
    ~FakeGpuMemory();  // frees what is still live (the ledger still shows it)
    FakeGpuMemory(const FakeGpuMemory&) = delete;
    FakeGpuMemory& operator=(const FakeGpuMemory&) = delete;

    // The suite's four memory functions as the plug-in calls them (the
    // effect reference and device index are left to the suite): 0, or the
    // host error.
    PF_Err allocate(Kind kind, std::size_t bytes, void** address);
    PF_Err free(Kind kind, void* address);

    // The same as callbacks over a context pointer to this ledger.
    static A_long allocateDevice(void* self, std::size_t bytes, void** address);
    static A_long freeDevice(void* self, void* address);
    static A_long allocateHost(void* self, std::size_t bytes, void** address);
    static A_long freeHost(void* self, void* address);

    // The nth allocation (or free) of a kind counted from now (1 = the next)
    // returns error; a failing allocation may still hand out an address,
    // which is then live until freed. A failing free keeps the block.
    void failNthAllocation(Kind kind, int nth, PF_Err error = 4, bool handOutAddress = false);
    void failNthFree(Kind kind, int nth, PF_Err error = 512);
    // Every allocation of a kind returns error from now on (0 stops it).
    void failAllAllocations(Kind kind, PF_Err error);
    // Device allocations that would bring the live bytes above this fail
    // with 4 (0 = no limit).
    void setDeviceCapacity(std::uint64_t bytes);

    // The ledger.
    std::uint64_t liveBytes(Kind kind) const;
    std::uint64_t peakBytes(Kind kind) const;
    int liveBlocks(Kind kind) const;
    int allocations(Kind kind) const;  // calls, failed ones included
    int frees(Kind kind) const;
    int doubleFrees() const;     // an address freed again after its free
    int unknownFrees() const;    // an address never handed out (null included)
    int wrongKindFrees() const;  // a device block freed as host memory or the reverse
    // No block live and no misuse: what every test ends with.
    bool clean() const;
    // Whether [address, address + bytes) lies inside one live block of the kind.
    bool containsLive(Kind kind, const void* address, std::size_t bytes) const;

  private:
    struct Block {
        std::size_t bytes = 0;
        Kind kind = Kind::Device;
        bool owned = false;  // memory of ours to release
    };
    struct Script {
        std::vector<std::pair<int, PF_Err>> failAt;  // call number -> error
        std::vector<int> handOutAt;
        PF_Err failAll = 0;
        int calls = 0;
    };

    static int index(Kind kind) { return static_cast<int>(kind); }
    void* obtain(Kind kind, std::size_t bytes);
    static PF_Err scripted(Script& script, int call);

    const bool backed_;
    mutable std::mutex mutex_;
    std::map<const unsigned char*, Block> live_;
    // The latest freed addresses, kept without allocating, so that the
    // plug-in's release paths can be run under a failing allocator.
    std::array<const void*, 4096> freed_{};
    std::size_t freedNext_ = 0;
    Script allocScript_[2];
    Script freeScript_[2];
    std::uint64_t liveBytes_[2] = {0, 0};
    std::uint64_t peakBytes_[2] = {0, 0};
    std::uint64_t deviceCapacity_ = 0;
    std::uintptr_t nextUnbacked_ = std::uintptr_t(1) << 40;
    int doubleFrees_ = 0;
    int unknownFrees_ = 0;
    int wrongKindFrees_ = 0;
};

}  // namespace brenvallis::simhost
