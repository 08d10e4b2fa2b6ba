// UNFLATTEN and SCAN of arbitrary bytes through the arbitrary-data callback,
// as a damaged project or pasted text reaches it, with host calls failing
// now and then. Byte 0 picks the selector (even: UNFLATTEN, odd: SCAN),
// byte 1 the host call that fails (0: none; 1-4: that new; 5-8: that lock).
// Whatever the input, the callback answers a host error and leaves nothing
// behind, or stores a version-5 handle of exactly the strokes it read.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "entry/effect_main.h"
#include "fuzz/mask_fuzz_support.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/arbitrary_host.h"
#include "simhost/host/sim_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenvallis;
    using fuzz::require;
    if (size < 2) {
        return 0;
    }
    const bool scan = (data[0] & 1) != 0;
    const int fault = data[1] % 9;
    const std::uint8_t* body = data + 2;
    const std::size_t n = size - 2;

    static simhost::SimHost host{&EffectMain, &PluginDataEntryFunction2};
    PF_ArbParamsExtra x;
    std::memset(&x, 0, sizeof x);
    x.id = 12;
    PF_Handle out = nullptr;
    if (scan) {
        x.which_function = PF_Arbitrary_SCAN_FUNC;
        x.u.scan_func_params.bufPC = reinterpret_cast<const char*>(body);
        x.u.scan_func_params.bytes_to_scanLu = static_cast<A_u_long>(n);
        x.u.scan_func_params.arbPH = &out;
    } else {
        x.which_function = PF_Arbitrary_UNFLATTEN_FUNC;
        x.u.unflatten_func_params.buf_sizeLu = static_cast<A_u_long>(n);
        x.u.unflatten_func_params.flat_dataPV = body;
        x.u.unflatten_func_params.arbPH = &out;
    }
    if (fault >= 1 && fault <= 4) {
        host.heap.failNthNew(fault);
    } else if (fault >= 5) {
        host.heap.failNthLock(fault - 4);
    }
    const PF_Err err = host.command(PF_Cmd_ARBITRARY_CALLBACK, nullptr, nullptr, &x);
    host.heap.failNthNew(0);
    host.heap.failNthLock(0);
    require(host.heap.outstandingLocks() == 0 && host.heap.misuses() == 0);

    if (err != PF_Err_NONE) {
        require(scan ? (err == PF_Err_CANNOT_PARSE_KEYFRAME_TEXT || err == PF_Err_OUT_OF_MEMORY)
                     : (err == PF_Err_BAD_CALLBACK_PARAM || err == PF_Err_OUT_OF_MEMORY));
        require(out == nullptr && host.heap.liveHandles() == 0);
        return 0;
    }
    require(out != nullptr && host.heap.liveHandles() == 1);
    const std::vector<std::uint8_t> stored = host.heap.bytes(out);
    std::vector<Stroke> read;
    if (scan) {
        std::size_t len = n;
        if (len > 0 && body[len - 1] == 0) {
            --len;
        }
        read = readMaskText(reinterpret_cast<const char*>(body), len);
    } else {
        read = readMaskBinary(body, n);
    }
    require(stored == writeMaskBinary(read));

    // Saving it again passes the version-5 bytes through unchanged.
    simhost::ArbitraryHost arb(host, 12);
    std::vector<std::uint8_t> flat;
    require(arb.flatten(out, flat) == PF_Err_NONE && flat == stored);
    require(arb.dispose(out) == PF_Err_NONE && host.heap.liveHandles() == 0);
    return 0;
}
