/*
 * Offers the suite through which a plug-in updates its parameter UI. The suite function is static
 * and gets no host object, so it finds the newest host through one atomic pointer. A call passes
 * the planned failures first, then the target, and only then is it recorded and shown to the hook.
 */
#include "simhost/host/param_utils_host.h"

#include <atomic>
#include <cstring>

#include "simhost/host/basic_suite.h"
#include "simhost/host/call_side.h"
#include "simhost/host/host_call_faults.h"

namespace brenvallis::simhost {

namespace {
std::atomic<ParamUtilsHost*> gActive{nullptr};
}  // namespace

ParamUtilsHost::ParamUtilsHost() {
    previous_ = gActive.exchange(this);
}

ParamUtilsHost::~ParamUtilsHost() {
    ParamUtilsHost* self = this;
    // The previous host is put back only if this one is still active; otherwise the pointer stays
    // with the newer host.
    gActive.compare_exchange_strong(self, previous_);
}

ParamUtilsHost* ParamUtilsHost::active() {
    return gActive.load();
}

void ParamUtilsHost::provideSuite(BasicSuite& basic) {
    // Static, so the pointer handed to the basic suite stays valid after this call.
    static const PF_ParamUtilsSuite3 suite = [] {
        PF_ParamUtilsSuite3 s{};
        s.PF_UpdateParamUI = &updateThunk;
        return s;
    }();
    basic.provide(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &suite);
}

PF_Err SPAPI ParamUtilsHost::updateThunk(PF_ProgPtr, PF_ParamIndex index, const PF_ParamDef* def) {
    const HostCallback hostSide;
    ParamUtilsHost* self = active();
    if (self == nullptr || def == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // With failAt_ at 2, the first call lowers it to 1 and goes on, the second reaches 0 and
    // fails, and later calls pass.
    if (self->failAt_ > 0 && --self->failAt_ == 0) {
        return self->failErr_;
    }
    if (HostCallFaults::failsNow(HostCallKind::UpdateParamUi)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    if (self->target_) {
        if (const PF_Err err = self->target_(index, *def); err != PF_Err_NONE) {
            return err;
        }
    }
    // The name need not be terminated within its 32 bytes.
    self->updates_.push_back(
        Update{index, def->ui_flags, std::string(def->name, strnlen(def->name, sizeof def->name))});
    if (self->hook_) {
        self->hook_(index, *def);
    }
    return PF_Err_NONE;
}

}  // namespace brenvallis::simhost
