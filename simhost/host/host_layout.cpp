/*
 * Looks up the size of a suite's function table and allocates zeroed blocks whose tail is a guard.
 * The constructor and destructor of GuardedBlock work out the same total from size_, so the
 * rounding must stay identical in both. Only a build with AddressSanitizer poisons the guard;
 * elsewhere it is plain zeroed memory and an overrun goes unreported.
 */
#include "simhost/host/host_layout.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define BV_POISON(addr, size) ASAN_POISON_MEMORY_REGION(addr, size)
#define BV_UNPOISON(addr, size) ASAN_UNPOISON_MEMORY_REGION(addr, size)
#else
#define BV_POISON(addr, size) ((void)(addr), (void)(size))
#define BV_UNPOISON(addr, size) ((void)(addr), (void)(size))
#endif

namespace brenvallis::simhost {
namespace {

struct SuiteSize {
    std::string_view name;
    std::int32_t version;
    std::size_t size;
};

// The host's function tables by published name and version.
constexpr SuiteSize kSuites[] = {
    {"PF Handle Suite", 2, 48},           {"PF World Suite", 2, 24},
    {"PF AE App Suite", 1, 120},          {"PF Param Utils Suite", 3, 72},
    {"PF Effect Custom UI Suite", 2, 16}, {"PF Effect Custom UI Overlay Theme Suite", 1, 64},
    {"PF GPU Device Suite", 1, 120},      {"AEGP Utility Suite", 13, 264},
    {"DRAWBOT Draw Suite", 1, 16},        {"DRAWBOT Supplier Suite", 1, 104},
    {"DRAWBOT Surface Suite", 2, 136},    {"DRAWBOT Path Suite", 1, 48},
};

// Wide enough that a member read or written past the end lands in it.
constexpr std::size_t kGuardBytes = 64;
constexpr std::size_t kAlignment = 16;

}  // namespace

std::size_t hostSuiteSize(std::string_view name, std::int32_t version) {
    for (const SuiteSize& s : kSuites) {
        // Name and version must both match: "PF Handle Suite" gives 48 for version 2 and 0 for
        // version 1.
        if (s.name == name && s.version == version) {
            return s.size;
        }
    }
    return 0;
}

GuardedBlock::GuardedBlock(std::size_t size) : size_(size) {
    // Rounds up to whole 16-byte units: 72 bytes become 144, which leaves a guard of 72, never
    // less than 64.
    const std::size_t total = (size + kGuardBytes + kAlignment - 1) / kAlignment * kAlignment;
    data_ = ::operator new (total, std::align_val_t{kAlignment});
    std::memset(data_, 0, total);
    BV_POISON(static_cast<char*>(data_) + size, total - size);
}

GuardedBlock::~GuardedBlock() {
    const std::size_t total = (size_ + kGuardBytes + kAlignment - 1) / kAlignment * kAlignment;
    // Lifts the poison before the memory goes back, so that it does not outlast the block.
    BV_UNPOISON(data_, total);
    ::operator delete (data_, std::align_val_t{kAlignment});
}

}  // namespace brenvallis::simhost
