// The simulated interact callbacks: add param records every definition and
// can fail at call N; register UI records the custom-UI request; checkout
// and checkin hand out parameter values with counts; abort answers as told.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "sdk/ae_effect.h"
#include "simhost/host/checkout_ledger.h"

namespace brenvallis::simhost {

// One add-param call: the index passed and a copy of the definition, with
// the label or choice text copied out of the plug-in's strings.
struct RecordedParam {
    PF_ParamIndex index = 0;
    PF_ParamDef def{};
    std::string text;
};

class InteractHost {
  public:
    // The newest InteractHost is the one the callback thunks reach.
    InteractHost();
    ~InteractHost();
    InteractHost(const InteractHost&) = delete;
    InteractHost& operator=(const InteractHost&) = delete;

    static void fillInteractCallbacks(PF_InteractCallbacks& inter);
    static InteractHost* active();

    // Add param: the nth call from now fails with `err` (0 stops failing);
    // a failed call records nothing.
    void failAddParamAt(int nth, PF_Err err = PF_Err_OUT_OF_MEMORY);
    const std::vector<RecordedParam>& addedParams() const { return added_; }
    int addParamCalls() const { return addParamCalls_; }

    void setRegisterUiResult(PF_Err err) { registerUiResult_ = err; }
    const std::vector<PF_CustomUIInfo>& registeredUi() const { return registeredUi_; }

    // Checkout copies the value set for the index (513 for an unknown one);
    // checkin takes back only a definition checked out and not yet checked
    // in, anything else is a misuse.
    void setParam(PF_ParamIndex index, const PF_ParamDef& def);
    int checkouts() const;
    int checkins() const;
    int outstandingCheckouts() const { return checkouts() - checkins(); }
    int checkinMisuses() const;

    // Abort answers PF_Interrupt_CANCEL from its nth call on (0: never).
    void abortFromCall(int nth);
    int abortCalls() const;

  private:
    PF_Err addParam(PF_ParamIndex index, const PF_ParamDef* def);
    PF_Err registerUi(const PF_CustomUIInfo* info);
    PF_Err checkout(PF_ParamIndex index, PF_ParamDef* param);
    PF_Err checkin(PF_ParamDef* param);
    PF_Err abort();

    static PF_Err PF_API_CALL checkoutThunk(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long,
                                            PF_ParamDef*);
    static PF_Err PF_API_CALL checkinThunk(PF_ProgPtr, PF_ParamDef*);
    static PF_Err PF_API_CALL addParamThunk(PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr);
    static PF_Err PF_API_CALL abortThunk(PF_ProgPtr);
    static PF_Err PF_API_CALL progressThunk(PF_ProgPtr, A_long, A_long);
    static PF_Err PF_API_CALL registerUiThunk(PF_ProgPtr, PF_CustomUIInfo*);

    mutable std::mutex mutex_;
    std::vector<RecordedParam> added_;
    int addParamCalls_ = 0;
    int addParamFailAt_ = 0;
    PF_Err addParamFailErr_ = PF_Err_NONE;
    std::vector<PF_CustomUIInfo> registeredUi_;
    PF_Err registerUiResult_ = PF_Err_NONE;
    std::vector<std::pair<PF_ParamIndex, PF_ParamDef>> values_;
    int checkouts_ = 0;
    int checkins_ = 0;
    int checkinMisuses_ = 0;
    CheckoutLedger ledger_;
    int abortFrom_ = 0;
    int abortCalls_ = 0;
    InteractHost* previous_ = nullptr;
};

}  // namespace brenvallis::simhost
