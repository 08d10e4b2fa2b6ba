// The parameter definitions a checkout handed out and no checkin has taken
// back yet: a checkin takes back only one of them, and only once.
#pragma once

#include <algorithm>
#include <vector>

#include "sdk/ae_params.h"

namespace brenvallis::simhost {

class CheckoutLedger {
  public:
    void checkedOut(const PF_ParamDef* def) { out_.push_back(def); }

    // Takes `def` back; false, a misuse, when it is not out.
    bool checkIn(const PF_ParamDef* def) {
        const auto it = std::find(out_.begin(), out_.end(), def);
        if (def == nullptr || it == out_.end()) {
            return false;
        }
        out_.erase(it);
        return true;
    }

  private:
    std::vector<const PF_ParamDef*> out_;
};

}  // namespace brenvallis::simhost
