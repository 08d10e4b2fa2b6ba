// "PF Param Utils Suite" 3 as the simulated host offers it: PF_UpdateParamUI
// is applied to the definitions of the effect instance whose command is
// running (the target a ParamSet sets for its commands), as the host's own
// copy of a parameter's UI changes, then recorded (index, UI flags, name)
// and handed to a test's hook; a test can make the Nth call fail.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/ae_errors.h"
#include "sdk/ae_suites.h"

namespace brenvallis::simhost {

class BasicSuite;

class ParamUtilsHost {
  public:
    struct Update {
        PF_ParamIndex index;
        PF_ParamUIFlags uiFlags;
        std::string name;
    };

    // The newest ParamUtilsHost is the one the suite reaches.
    ParamUtilsHost();
    ~ParamUtilsHost();
    ParamUtilsHost(const ParamUtilsHost&) = delete;
    ParamUtilsHost& operator=(const ParamUtilsHost&) = delete;

    void provideSuite(BasicSuite& basic);

    const std::vector<Update>& updates() const { return updates_; }
    void clearUpdates() { updates_.clear(); }
    // Where an update lands: answers 0 when applied, else the error the
    // call returns (nothing recorded then). Without one, updates are only
    // recorded.
    using Target = std::function<PF_Err(PF_ParamIndex, const PF_ParamDef&)>;
    // Installs `target` and gives back the one it replaces.
    Target exchangeTarget(Target target) {
        std::swap(target, target_);
        return target;
    }

    // Called for every update that succeeds.
    void setUpdateHook(std::function<void(PF_ParamIndex, const PF_ParamDef&)> hook) {
        hook_ = std::move(hook);
    }
    // The call numbered `n` from now (1 = the next) answers `err`; 0 never.
    void failUpdateAt(int n, PF_Err err) {
        failAt_ = n;
        failErr_ = err;
    }

    static ParamUtilsHost* active();

  private:
    static PF_Err SPAPI updateThunk(PF_ProgPtr effect, PF_ParamIndex index, const PF_ParamDef* def);

    std::vector<Update> updates_;
    std::function<void(PF_ParamIndex, const PF_ParamDef&)> hook_;
    Target target_;
    int failAt_ = 0;
    PF_Err failErr_ = PF_Err_NONE;
    ParamUtilsHost* previous_ = nullptr;
};

}  // namespace brenvallis::simhost
