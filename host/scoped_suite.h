// A suite held for one operation and released on every path.
#pragma once

#include "host/host_error.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_errors.h"
#include "sdk/sp_basic.h"

namespace brenvallis::ae {

// Acquires a suite by published name and version through the basic suite and
// releases it when the holder ends. A missing suite (no basic suite, a failed
// acquire or a null table) throws PF_Err_INVALID_CALLBACK (515).
template <class Suite>
class ScopedSuite {
  public:
    ScopedSuite(const SPBasicSuite* basic, const char* name, A_long version)
        : basic_(basic), name_(name), version_(version) {
        const void* table = nullptr;
        if (basic_ == nullptr || basic_->AcquireSuite == nullptr ||
            basic_->AcquireSuite(name_, version_, &table) != kSPNoError) {
            throwHostError(PF_Err_INVALID_CALLBACK);
        }
        suite_ = static_cast<const Suite*>(table);
        if (suite_ == nullptr) {
            release();
            throwHostError(PF_Err_INVALID_CALLBACK);
        }
    }

    ScopedSuite(const PF_InData* in, const char* name, A_long version)
        : ScopedSuite(in != nullptr ? in->pica_basicP : nullptr, name, version) {}

    ~ScopedSuite() { release(); }

    ScopedSuite(const ScopedSuite&) = delete;
    ScopedSuite& operator=(const ScopedSuite&) = delete;

    const Suite* get() const { return suite_; }
    const Suite* operator->() const { return suite_; }
    const Suite& operator*() const { return *suite_; }

  private:
    void release() noexcept {
        if (basic_ != nullptr && basic_->ReleaseSuite != nullptr && name_ != nullptr) {
            basic_->ReleaseSuite(name_, version_);
            name_ = nullptr;
        }
    }

    const SPBasicSuite* basic_;
    const char* name_;
    A_long version_;
    const Suite* suite_ = nullptr;
};

}  // namespace brenvallis::ae
