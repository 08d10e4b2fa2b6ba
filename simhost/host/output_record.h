// The output record the simulated host hands to each command, with its
// 256-byte return message.
#pragma once

#include <cstring>
#include <string>

#include "sdk/ae_effect.h"
#include "simhost/host/host_layout.h"

namespace brenvallis::simhost {

class OutputRecord {
  public:
    OutputRecord() { reset(); }

    // Zeroes the record, as the host does before a command.
    void reset() { std::memset(data_.get(), 0, host_size::kOutData); }
    // Fills every byte with `byte`, so a test can tell which ones a command wrote.
    void poison(unsigned char byte) { std::memset(data_.get(), byte, host_size::kOutData); }

    PF_OutData* get() { return data_.get(); }
    const PF_OutData& data() const { return *data_; }
    PF_OutData* operator->() { return data_.get(); }

    // The return message up to its terminating zero (all 256 bytes when none).
    std::string returnMessage() const {
        const std::size_t n = strnlen(data_->return_msg, sizeof data_->return_msg);
        return std::string(data_->return_msg, n);
    }

    // Whole-record comparison, padding included: both records were filled
    // with memset, so untouched padding compares equal.
    bool sameBytesAs(const OutputRecord& other) const {
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        return std::memcmp(data_.get(), other.data_.get(), host_size::kOutData) == 0;
    }

  private:
    // At the host's size, with a guard after it.
    HostRecord<PF_OutData> data_{host_size::kOutData};
};

}  // namespace brenvallis::simhost
