// The input record the simulated host hands to each command: the callbacks
// of the handle heap and the interact host, the basic suite, and the time,
// size and scale fields with plain defaults a test may change.
#pragma once

#include "sdk/ae_effect.h"
#include "simhost/host/host_layout.h"

namespace brenvallis::simhost {

class BasicSuite;

class InputRecord {
  public:
    // Callbacks reach the newest HandleHeap and InteractHost; the basic
    // suite is the given one.
    explicit InputRecord(BasicSuite& basic);
    InputRecord(const InputRecord&) = delete;
    InputRecord& operator=(const InputRecord&) = delete;

    PF_InData* get() { return data_.get(); }
    PF_InData* operator->() { return data_.get(); }
    PF_UtilCallbacks& utils() { return *utils_; }

  private:
    // At the host's sizes, each with a guard after it.
    HostRecord<PF_UtilCallbacks> utils_{host_size::kUtilCallbacks};
    HostRecord<PF_InData> data_{host_size::kInData};
    char effectRefToken_ = 0;
};

}  // namespace brenvallis::simhost
