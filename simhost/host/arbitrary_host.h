// The host's side of an arbitrary-data parameter: the callbacks it makes
// through PF_Cmd_ARBITRARY_CALLBACK to create, dispose, copy, flatten,
// unflatten, interpolate, compare, print and scan values, as project save
// and load, duplication, copy and paste and keyframe text use them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sdk/ae_arbitrary.h"
#include "sdk/ae_effect.h"

namespace brenvallis::simhost {

class SimHost;

class ArbitraryHost {
  public:
    ArbitraryHost(SimHost& host, A_short id) : host_(host), id_(id) {}

    // One callback with a prepared extra record (its id is set here).
    PF_Err call(PF_ArbParamsExtra& extra);

    // Each returns the callback's result; the outputs are set only on success.
    PF_Err newValue(PF_Handle& out);
    PF_Err dispose(PF_Handle h);
    PF_Err copy(PF_Handle source, PF_Handle& out);
    PF_Err flatSize(PF_Handle h, A_u_long& size);
    // FLAT_SIZE, then FLATTEN into a buffer of exactly that size.
    PF_Err flatten(PF_Handle h, std::vector<std::uint8_t>& out);
    PF_Err unflatten(std::span<const std::uint8_t> bytes, PF_Handle& out);
    PF_Err interp(PF_Handle left, PF_Handle right, double t, PF_Handle& out);
    PF_Err compare(PF_Handle a, PF_Handle b, PF_ArbCompareResult& result);
    PF_Err printSize(PF_Handle h, A_u_long& size);
    // PRINT_SIZE, then PRINT into a buffer of that size; the text without its NUL.
    PF_Err print(PF_Handle h, std::string& text);
    // SCAN of the text with its terminating NUL counted, as the host passes it.
    PF_Err scan(const std::string& text, PF_Handle& out);

  private:
    SimHost& host_;
    A_short id_;
};

}  // namespace brenvallis::simhost
