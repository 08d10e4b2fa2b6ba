/*
 * Keeps a registry of suites by name and version and lends them to the plug-in through a table of
 * C function pointers. Those functions take no object, so each thunk that needs one looks up the
 * BasicSuite built last and works on its entries. provide stores a pointer and prepares a block,
 * acquire copies the suite into that block and counts, and release counts back. One mutex guards
 * the entries and the count of live blocks, while the memory itself comes from malloc.
 */
#include "simhost/host/basic_suite.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "simhost/host/call_side.h"
#include "simhost/host/host_call_faults.h"

namespace brenvallis::simhost {

namespace {
std::atomic<BasicSuite*> gActive{nullptr};
}  // namespace

BasicSuite::BasicSuite() {
    table_.AcquireSuite = &acquireThunk;
    table_.ReleaseSuite = &releaseThunk;
    table_.IsEqual = &isEqualThunk;
    table_.AllocateBlock = &allocateThunk;
    table_.FreeBlock = &freeThunk;
    table_.ReallocateBlock = &reallocateThunk;
    table_.Undefined = &undefinedThunk;
    // Published last, when the table is already filled.
    previous_ = gActive.exchange(this);
}

BasicSuite::~BasicSuite() {
    BasicSuite* self = this;
    // Does nothing if a newer BasicSuite has become active in the meantime.
    gActive.compare_exchange_strong(self, previous_);
}

BasicSuite* BasicSuite::active() {
    return gActive.load();
}

// Offering a suite again changes only its pointer and size. Counts, the withheld flag and the
// block stay, so a pointer acquired earlier remains valid. The suite itself is not copied here and
// must live as long as it can be acquired.
void BasicSuite::provideTable(const std::string& name, A_long version, const void* suite,
                              std::size_t size) {
    std::lock_guard lock(mutex_);
    Entry& e = entries_[{name, version}];
    e.suite = suite;
    e.suiteSize = size;
    // Made here, so acquiring allocates nothing the plug-in's allocation
    // faults could hit.
    const std::size_t hostSize = hostSuiteSize(name, version);
    if (hostSize != 0 && e.handedOut == nullptr) {
        e.handedOut = std::make_unique<GuardedBlock>(hostSize);
    }
}

// The host hands out its own table for a name and version: our declaration
// of it must be exactly the host's size, or the plug-in would call through
// another entry than it means (a larger one reaches the block's guard).
const void* BasicSuite::handOut(const Key& key, Entry& e) {
    // Called from acquire with mutex_ held, which keeps two acquires from writing the same block
    // at once.
    const std::size_t hostSize = hostSuiteSize(key.first, key.second);
    if (hostSize == 0) {
        return e.suite;  // a test's own suite, not one the host serves
    }
    if (e.suiteSize != hostSize) {
        std::fprintf(stderr,
                     "simhost: \"%s\" version %d is %zu bytes in the host, %zu as declared\n",
                     key.first.c_str(), static_cast<int>(key.second), hostSize, e.suiteSize);
        std::abort();
    }
    // Only a changed table is written again, so threads already calling
    // through the block read it unraced.
    if (std::memcmp(e.handedOut->data(), e.suite, hostSize) != 0) {
        std::memcpy(e.handedOut->data(), e.suite, hostSize);
    }
    return e.handedOut->data();
}

void BasicSuite::withhold(const std::string& name, A_long version, bool withheld) {
    std::lock_guard lock(mutex_);
    // Creates the entry if there is none yet, so a suite can be withheld before it is provided.
    entries_[{name, version}].withheld = withheld;
}

int BasicSuite::acquireCount(const std::string& name, A_long version) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find({name, version});
    return it == entries_.end() ? 0 : it->second.acquired;
}

int BasicSuite::releaseCount(const std::string& name, A_long version) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find({name, version});
    return it == entries_.end() ? 0 : it->second.released;
}

int BasicSuite::outstanding() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [key, e] : entries_) {
        // Three acquires and one release of one suite and two of each for another give 2. No term
        // is negative, since release refuses to pass the acquire count.
        n += e.acquired - e.released;
    }
    return n;
}

int BasicSuite::liveBlocks() const {
    std::lock_guard lock(mutex_);
    return liveBlocks_;
}

SPErr BasicSuite::acquire(const char* name, A_long version, const void** suite) {
    // Cleared before any check, so a failed acquire cannot leave an old pointer in the caller's
    // variable.
    if (suite != nullptr) {
        *suite = nullptr;
    }
    if (name == nullptr || suite == nullptr) {
        return kSPSuiteNotFoundError;
    }
    std::lock_guard lock(mutex_);
    auto it = entries_.find({name, version});
    // The fault is asked for last, only when the suite could otherwise be handed out. A refused
    // acquire is not counted, so it needs no release.
    if (it == entries_.end() || it->second.withheld || it->second.suite == nullptr ||
        HostCallFaults::failsNow(HostCallKind::AcquireSuite)) {
        return kSPSuiteNotFoundError;
    }
    ++it->second.acquired;
    *suite = handOut(it->first, it->second);
    return kSPNoError;
}

SPErr BasicSuite::release(const char* name, A_long version) {
    if (name == nullptr) {
        return kSPSuiteNotFoundError;
    }
    std::lock_guard lock(mutex_);
    auto it = entries_.find({name, version});
    // A release that matches no acquire is tallied apart and leaves the entry's own counts alone,
    // so outstanding stays right.
    if (it == entries_.end() || it->second.released >= it->second.acquired) {
        ++unbalancedReleases_;
        return kSPSuiteNotFoundError;
    }
    ++it->second.released;
    return kSPNoError;
}

SPErr SPAPI BasicSuite::acquireThunk(const char* name, A_long version, const void** suite) {
    // Must stand before the lookup: building the key's std::string may allocate, and that memory
    // is to count as the host's.
    const HostCallback hostSide;
    BasicSuite* self = active();
    if (self == nullptr) {
        if (suite != nullptr) {
            *suite = nullptr;
        }
        return kSPSuiteNotFoundError;
    }
    return self->acquire(name, version, suite);
}

SPErr SPAPI BasicSuite::releaseThunk(const char* name, A_long version) {
    const HostCallback hostSide;
    BasicSuite* self = active();
    return self == nullptr ? kSPSuiteNotFoundError : self->release(name, version);
}

// Null equals nothing, not even another null.
SPBoolean SPAPI BasicSuite::isEqualThunk(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// A size of 0 asks for one byte, because malloc(0) may return null and that would look like a
// failure.
SPErr SPAPI BasicSuite::allocateThunk(size_t size, void** block) {
    const HostCallback hostSide;
    if (block == nullptr) {
        return kSPSuiteNotFoundError;
    }
    *block = std::malloc(size == 0 ? 1 : size);
    if (*block == nullptr) {
        return kSPSuiteNotFoundError;
    }
    // The block is handed out even when no BasicSuite is active; it is then just not counted.
    if (BasicSuite* self = active()) {
        std::lock_guard lock(self->mutex_);
        ++self->liveBlocks_;
    }
    return kSPNoError;
}

SPErr SPAPI BasicSuite::freeThunk(void* block) {
    const HostCallback hostSide;
    // Freeing null succeeds and leaves the count alone, as no block was ever counted for it.
    if (block == nullptr) {
        return kSPNoError;
    }
    std::free(block);
    if (BasicSuite* self = active()) {
        std::lock_guard lock(self->mutex_);
        --self->liveBlocks_;
    }
    return kSPNoError;
}

// One block replaces another, so the live count does not change, except that a null block turns
// this into a counted allocation. On failure the old block stays valid and newBlock is not
// written.
SPErr SPAPI BasicSuite::reallocateThunk(void* block, size_t size, void** newBlock) {
    const HostCallback hostSide;
    if (newBlock == nullptr) {
        return kSPSuiteNotFoundError;
    }
    if (block == nullptr) {
        return allocateThunk(size, newBlock);
    }
    void* moved = std::realloc(block, size == 0 ? 1 : size);
    if (moved == nullptr) {
        return kSPSuiteNotFoundError;
    }
    *newBlock = moved;
    return kSPNoError;
}

// Fills the table's last slot so that calling it is harmless and not a jump through null.
SPErr SPAPI BasicSuite::undefinedThunk() {
    return kSPNoError;
}

}  // namespace brenvallis::simhost
