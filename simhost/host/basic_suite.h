// The simulated basic suite: suites are registered under a published name and
// version, acquired and released with counts, and any one can be withheld so
// the plug-in sees it missing.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "sdk/sp_basic.h"
#include "simhost/host/host_layout.h"

namespace brenvallis::simhost {

class BasicSuite {
  public:
    // The newest BasicSuite is the one the SPBasicSuite thunks reach.
    BasicSuite();
    ~BasicSuite();
    BasicSuite(const BasicSuite&) = delete;
    BasicSuite& operator=(const BasicSuite&) = delete;

    // The table handed to the plug-in (in the input record and at registration).
    SPBasicSuite* table() { return &table_; }

    // Offers `suite` under name and version; replaces an earlier one. The
    // plug-in acquires a copy of it in a block of the size the host's table
    // has for that name and version, taken when it acquires, so a table
    // changed after it was offered hands out its new entries.
    template <class Suite>
    void provide(const std::string& name, A_long version, const Suite* suite) {
        provideTable(name, version, suite, sizeof(Suite));
    }
    // While withheld, acquiring fails with kSPSuiteNotFoundError.
    void withhold(const std::string& name, A_long version, bool withheld = true);

    int acquireCount(const std::string& name, A_long version) const;
    int releaseCount(const std::string& name, A_long version) const;
    // Acquires not yet released, over every suite; 0 when the plug-in is tidy.
    int outstanding() const;
    // Releases of a suite never acquired (or released once too often).
    int unbalancedReleases() const { return unbalancedReleases_; }
    // Blocks from AllocateBlock not yet freed.
    int liveBlocks() const;

    static BasicSuite* active();

  private:
    struct Entry {
        const void* suite = nullptr;
        std::size_t suiteSize = 0;
        std::unique_ptr<GuardedBlock> handedOut;
        bool withheld = false;
        int acquired = 0;
        int released = 0;
    };
    using Key = std::pair<std::string, A_long>;

    void provideTable(const std::string& name, A_long version, const void* suite, std::size_t size);
    static const void* handOut(const Key& key, Entry& e);
    SPErr acquire(const char* name, A_long version, const void** suite);
    SPErr release(const char* name, A_long version);

    static SPErr SPAPI acquireThunk(const char* name, A_long version, const void** suite);
    static SPErr SPAPI releaseThunk(const char* name, A_long version);
    static SPBoolean SPAPI isEqualThunk(const char* a, const char* b);
    static SPErr SPAPI allocateThunk(size_t size, void** block);
    static SPErr SPAPI freeThunk(void* block);
    static SPErr SPAPI reallocateThunk(void* block, size_t size, void** newBlock);
    static SPErr SPAPI undefinedThunk();

    mutable std::mutex mutex_;
    std::map<Key, Entry> entries_;
    int unbalancedReleases_ = 0;
    int liveBlocks_ = 0;
    SPBasicSuite table_{};
    BasicSuite* previous_ = nullptr;
};

}  // namespace brenvallis::simhost
