// "AEGP Utility Suite" 13 as the simulated host offers it: the plug-in asks
// it only whether the host suppresses interactive UI (scripted or unattended
// runs), so a test can say either, or make the call fail.
#pragma once

#include "sdk/aegp_utility.h"

namespace brenvallis::simhost {

class BasicSuite;

class AegpUtilityHost {
  public:
    // The newest AegpUtilityHost is the one the suite reaches.
    AegpUtilityHost();
    ~AegpUtilityHost();
    AegpUtilityHost(const AegpUtilityHost&) = delete;
    AegpUtilityHost& operator=(const AegpUtilityHost&) = delete;

    void provideSuite(BasicSuite& basic);

    // An interactive host by default.
    void setSuppressInteractiveUI(bool suppressed) { suppressed_ = suppressed; }
    // The call answers this error (0: it works) and leaves the answer as given.
    void setSuppressQueryError(A_Err err) { error_ = err; }
    int suppressQueries() const { return queries_; }

    static AegpUtilityHost* active();

  private:
    static A_Err SPAPI suppressThunk(A_Boolean* suppressed);

    bool suppressed_ = false;
    A_Err error_ = 0;
    int queries_ = 0;
    AegpUtilityHost* previous_ = nullptr;
};

}  // namespace brenvallis::simhost
