/*
 * Plays the host in its exchange of arbitrary-data values with the plug-in. Each method fills a
 * PF_ArbParamsExtra for one selector and sends it through call, which stamps the parameter's id
 * and issues the command. Results land in locals first and reach the caller's output only when the
 * callback reports no error. Handles made this way are not tracked here: whoever receives one has
 * to pass it to dispose.
 */
#include "simhost/host/arbitrary_host.h"

#include "simhost/host/host_layout.h"

#include <cstring>

#include "sdk/ae_commands.h"
#include "sdk/ae_errors.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::simhost {

namespace {

// The whole record is zeroed, union included, so a field that a request does not set reaches the
// plug-in as null or 0.
PF_ArbParamsExtra request(PF_FunctionSelector selector) {
    PF_ArbParamsExtra x;
    std::memset(&x, 0, sizeof x);
    x.which_function = selector;
    return x;
}

}  // namespace

// The id is overwritten on every call, so a record prepared by a test cannot address another
// parameter.
PF_Err ArbitraryHost::call(PF_ArbParamsExtra& extra) {
    extra.id = id_;
    return host_.command(PF_Cmd_ARBITRARY_CALLBACK, nullptr, nullptr, &extra);
}

PF_Err ArbitraryHost::newValue(PF_Handle& out) {
    PF_ArbParamsExtra x = request(PF_Arbitrary_NEW_FUNC);
    PF_Handle h = nullptr;
    x.u.new_func_params.arbPH = &h;
    const PF_Err err = call(x);
    if (err == PF_Err_NONE) {
        out = h;
    }
    return err;
}

// The handle comes by value, so the caller's own variable still holds it afterwards and must not
// be used again once the call has succeeded.
PF_Err ArbitraryHost::dispose(PF_Handle h) {
    PF_ArbParamsExtra x = request(PF_Arbitrary_DISPOSE_FUNC);
    x.u.dispose_func_params.arbH = h;
    return call(x);
}

PF_Err ArbitraryHost::copy(PF_Handle source, PF_Handle& out) {
    PF_ArbParamsExtra x = request(PF_Arbitrary_COPY_FUNC);
    PF_Handle h = nullptr;
    x.u.copy_func_params.src_arbH = source;
    x.u.copy_func_params.dst_arbPH = &h;
    const PF_Err err = call(x);
    if (err == PF_Err_NONE) {
        out = h;
    }
    return err;
}

PF_Err ArbitraryHost::flatSize(PF_Handle h, A_u_long& size) {
    PF_ArbParamsExtra x = request(PF_Arbitrary_FLAT_SIZE_FUNC);
    A_u_long n = 0;
    x.u.flat_size_func_params.arbH = h;
    x.u.flat_size_func_params.flat_data_sizePLu = &n;
    const PF_Err err = call(x);
    if (err == PF_Err_NONE) {
        size = n;
    }
    return err;
}

// The first call's size is used twice, for the buffer and for the length told to the plug-in: a
// size of 12 gives 12 zeroed bytes and a buf_sizeLu of 12. If the size query fails, FLATTEN is not
// sent.
PF_Err ArbitraryHost::flatten(PF_Handle h, std::vector<std::uint8_t>& out) {
    A_u_long size = 0;
    if (const PF_Err err = flatSize(h, size); err != PF_Err_NONE) {
        return err;
    }
    std::vector<std::uint8_t> buffer(size);
    PF_ArbParamsExtra x = request(PF_Arbitrary_FLATTEN_FUNC);
    x.u.flatten_func_params.arbH = h;
    x.u.flatten_func_params.buf_sizeLu = size;
    x.u.flatten_func_params.flat_dataPV = buffer.data();
    const PF_Err err = call(x);
    if (err == PF_Err_NONE) {
        // Moved only on success, so a failed flatten leaves the caller's earlier bytes whole.
        out = std::move(buffer);
    }
    return err;
}

PF_Err ArbitraryHost::unflatten(std::span<const std::uint8_t> bytes, PF_Handle& out) {
    PF_ArbParamsExtra x = request(PF_Arbitrary_UNFLATTEN_FUNC);
    PF_Handle h = nullptr;
    x.u.unflatten_func_params.buf_sizeLu = static_cast<A_u_long>(bytes.size());
    // Points straight at the caller's bytes without a copy, so they must stay alive until the call
    // returns.
    x.u.unflatten_func_params.flat_dataPV = bytes.data();
    x.u.unflatten_func_params.arbPH = &h;
    const PF_Err err = call(x);
    if (err == PF_Err_NONE) {
        out = h;
    }
    return err;
}

PF_Err ArbitraryHost::interp(PF_Handle left, PF_Handle right, double t, PF_Handle& out) {
    PF_ArbParamsExtra x = request(PF_Arbitrary_INTERP_FUNC);
    PF_Handle h = nullptr;
    x.u.interp_func_params.left_arbH = left;
    x.u.interp_func_params.right_arbH = right;
    // Passed on as given; no range is enforced here, so a test may also send values below 0 or
    // above 1.
    x.u.interp_func_params.tF = t;
    x.u.interp_func_params.interpPH = &h;
    const PF_Err err = call(x);
    if (err == PF_Err_NONE) {
        out = h;
    }
    return err;
}

PF_Err ArbitraryHost::compare(PF_Handle a, PF_Handle b, PF_ArbCompareResult& result) {
    PF_ArbParamsExtra x = request(PF_Arbitrary_COMPARE_FUNC);
    // If the callback reports success but writes nothing, this -1 is what the caller gets.
    PF_ArbCompareResult r = -1;
    x.u.compare_func_params.a_arbH = a;
    x.u.compare_func_params.b_arbH = b;
    x.u.compare_func_params.compareP = &r;
    const PF_Err err = call(x);
    if (err == PF_Err_NONE) {
        result = r;
    }
    return err;
}

PF_Err ArbitraryHost::printSize(PF_Handle h, A_u_long& size) {
    // The record at the host's size, its handle and size pointer where the
    // host puts them.
    HostRecord<PF_ArbParamsExtra> x(host_size::kArbParamsExtra);
    x->which_function = PF_Arbitrary_PRINT_SIZE_FUNC;
    A_u_long n = 0;
    // Placed by byte offset and not through the union's members, so the plug-in has to read them
    // where the host's layout has them.
    putAt<PF_Handle>(x.get(), host_offset::kPrintSizeArb, h);
    putAt<A_u_long*>(x.get(), host_offset::kPrintSizeOut, &n);
    const PF_Err err = call(*x);
    if (err == PF_Err_NONE) {
        size = n;
    }
    return err;
}

PF_Err ArbitraryHost::print(PF_Handle h, std::string& text) {
    A_u_long size = 0;
    if (const PF_Err err = printSize(h, size); err != PF_Err_NONE) {
        return err;
    }
    // Zero-filled, so the bytes the plug-in leaves unwritten end the text.
    std::vector<char> buffer(size);
    PF_ArbParamsExtra x = request(PF_Arbitrary_PRINT_FUNC);
    x.u.print_func_params.arbH = h;
    x.u.print_func_params.print_sizeLu = size;
    x.u.print_func_params.print_bufferPC = buffer.data();
    const PF_Err err = call(x);
    if (err == PF_Err_NONE) {
        // Stops at the first NUL, or at the buffer's end if there is none: a size of 8 holding
        // "abc" and zeros gives "abc", and a full buffer is not read past its end.
        text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    }
    return err;
}

PF_Err ArbitraryHost::scan(const std::string& text, PF_Handle& out) {
    PF_ArbParamsExtra x = request(PF_Arbitrary_SCAN_FUNC);
    PF_Handle h = nullptr;
    x.u.scan_func_params.bufPC = text.c_str();
    // "ab" is sent as 3 bytes and an empty text as 1; c_str guarantees that the last one is the
    // NUL.
    x.u.scan_func_params.bytes_to_scanLu = static_cast<A_u_long>(text.size() + 1);
    x.u.scan_func_params.arbPH = &h;
    const PF_Err err = call(x);
    if (err == PF_Err_NONE) {
        out = h;
    }
    return err;
}

}  // namespace brenvallis::simhost
