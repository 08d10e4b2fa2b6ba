/*
 * Answers an effect's interact callbacks from values and failures set beforehand, and records what
 * the effect asked for. The function table holds static thunks without an object; each one that
 * needs state looks up the newest InteractHost at the time of the call and forwards to a private
 * method that locks mutex_. Hosts nest through previous_, so they must be destroyed newest first.
 */
#include "simhost/host/interact_host.h"

#include <atomic>

#include "sdk/ae_errors.h"
#include "sdk/ae_params.h"
#include "simhost/host/call_side.h"
#include "simhost/host/host_call_faults.h"

namespace brenvallis::simhost {

namespace {
std::atomic<InteractHost*> gActive{nullptr};

// param_type decides which union member is valid, so only the matching pointer is read. Other
// types and a null pointer give an empty text.
std::string textOf(const PF_ParamDef& def) {
    const char* s = nullptr;
    switch (def.param_type) {
        case PF_Param_CHECKBOX:
            s = def.u.bd.u.nameptr;
            break;
        case PF_Param_POPUP:
            s = def.u.pd.u.namesptr;
            break;
        case PF_Param_BUTTON:
            s = def.u.button_d.u.namesptr;
            break;
        default:
            break;
    }
    return s == nullptr ? std::string() : std::string(s);
}
}  // namespace

InteractHost::InteractHost() {
    previous_ = gActive.exchange(this);
}

InteractHost::~InteractHost() {
    InteractHost* self = this;
    // Puts the earlier host back only while this one is still active, so a newer host is not
    // displaced.
    gActive.compare_exchange_strong(self, previous_);
}

InteractHost* InteractHost::active() {
    return gActive.load();
}

void InteractHost::failAddParamAt(int nth, PF_Err err) {
    std::lock_guard l(mutex_);
    // A countdown rather than a call number: addParamCalls_ runs on and plays no part in choosing
    // the failing call.
    addParamFailAt_ = nth;
    addParamFailErr_ = err;
}

void InteractHost::setParam(PF_ParamIndex index, const PF_ParamDef& def) {
    std::lock_guard l(mutex_);
    // Replacing in place keeps one entry per index, which lets checkout stop at its first match.
    for (auto& [i, d] : values_) {
        if (i == index) {
            d = def;
            return;
        }
    }
    values_.emplace_back(index, def);
}

int InteractHost::checkouts() const {
    std::lock_guard l(mutex_);
    return checkouts_;
}
int InteractHost::checkins() const {
    std::lock_guard l(mutex_);
    return checkins_;
}
int InteractHost::checkinMisuses() const {
    std::lock_guard l(mutex_);
    return checkinMisuses_;
}

void InteractHost::abortFromCall(int nth) {
    std::lock_guard l(mutex_);
    abortFrom_ = nth;
    // Starts the count again, so nth is relative to this call and abortCalls() covers only the
    // calls since then.
    abortCalls_ = 0;
}

int InteractHost::abortCalls() const {
    std::lock_guard l(mutex_);
    return abortCalls_;
}

PF_Err InteractHost::addParam(PF_ParamIndex index, const PF_ParamDef* def) {
    std::lock_guard l(mutex_);
    ++addParamCalls_;
    // With 2 set, the first call lowers it to 1 and goes on, the second reaches 0 and returns the
    // error, and later calls pass because 0 no longer counts down. A call with a null definition
    // uses up a turn too, as this comes before the null check.
    if (addParamFailAt_ > 0 && --addParamFailAt_ == 0) {
        return addParamFailErr_;
    }
    if (def == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    added_.push_back(RecordedParam{index, *def, textOf(*def)});
    return PF_Err_NONE;
}

PF_Err InteractHost::registerUi(const PF_CustomUIInfo* info) {
    std::lock_guard l(mutex_);
    if (info == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // A refused registration is not recorded, so registeredUi() lists accepted requests only.
    if (registerUiResult_ == PF_Err_NONE) {
        registeredUi_.push_back(*info);
    }
    return registerUiResult_;
}

PF_Err InteractHost::checkout(PF_ParamIndex index, PF_ParamDef* param) {
    std::lock_guard l(mutex_);
    if (param == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Runs after the null check, so a null destination takes no number in the fault count, while
    // an unknown index does. The mutex of HostCallFaults is taken here while mutex_ is held; keep
    // that order.
    if (HostCallFaults::failsNow(HostCallKind::Checkout)) {
        return PF_Err_OUT_OF_MEMORY;
    }
    for (const auto& [i, d] : values_) {
        if (i == index) {
            *param = d;
            ++checkouts_;
            // Only a successful checkout reaches the ledger and the count, so a failed one calls
            // for no checkin.
            ledger_.checkedOut(param);
            return PF_Err_NONE;
        }
    }
    return PF_Err_INVALID_INDEX;
}

PF_Err InteractHost::checkin(PF_ParamDef* param) {
    std::lock_guard l(mutex_);
    // Only a definition checked out and not yet checked in goes back.
    if (!ledger_.checkIn(param)) {
        ++checkinMisuses_;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    ++checkins_;
    return PF_Err_NONE;
}

PF_Err InteractHost::abort() {
    std::lock_guard l(mutex_);
    ++abortCalls_;
    // After abortFromCall(3), calls 1 and 2 answer PF_Err_NONE, and call 3 and those after it
    // cancel.
    return abortFrom_ > 0 && abortCalls_ >= abortFrom_ ? PF_Interrupt_CANCEL : PF_Err_NONE;
}

PF_Err PF_API_CALL InteractHost::checkoutThunk(PF_ProgPtr, PF_ParamIndex index, A_long, A_long,
                                               A_u_long, PF_ParamDef* param) {
    // Stays alive until the thunk returns, so it spans the forwarded call as well.
    const HostCallback hostSide;
    InteractHost* self = active();
    return self == nullptr ? PF_Err_INVALID_CALLBACK : self->checkout(index, param);
}
PF_Err PF_API_CALL InteractHost::checkinThunk(PF_ProgPtr, PF_ParamDef* param) {
    const HostCallback hostSide;
    InteractHost* self = active();
    return self == nullptr ? PF_Err_INVALID_CALLBACK : self->checkin(param);
}
PF_Err PF_API_CALL InteractHost::addParamThunk(PF_ProgPtr, PF_ParamIndex index,
                                               PF_ParamDefPtr def) {
    const HostCallback hostSide;
    InteractHost* self = active();
    return self == nullptr ? PF_Err_INVALID_CALLBACK : self->addParam(index, def);
}
PF_Err PF_API_CALL InteractHost::abortThunk(PF_ProgPtr) {
    InteractHost* self = active();
    // With no active host the answer is "carry on", where the other forwarding thunks report an
    // invalid callback.
    return self == nullptr ? PF_Err_NONE : self->abort();
}
PF_Err PF_API_CALL InteractHost::progressThunk(PF_ProgPtr, A_long, A_long) {
    return PF_Err_NONE;
}
PF_Err PF_API_CALL InteractHost::registerUiThunk(PF_ProgPtr, PF_CustomUIInfo* info) {
    const HostCallback hostSide;
    InteractHost* self = active();
    return self == nullptr ? PF_Err_INVALID_CALLBACK : self->registerUi(info);
}

void InteractHost::fillInteractCallbacks(PF_InteractCallbacks& inter) {
    inter.checkout_param = &checkoutThunk;
    inter.checkin_param = &checkinThunk;
    inter.add_param = &addParamThunk;
    inter.abort = &abortThunk;
    inter.progress = &progressThunk;
    inter.register_ui = &registerUiThunk;
}

}  // namespace brenvallis::simhost
