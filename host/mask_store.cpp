/*
 * Keeps binary mask blobs in host handles and answers the host's arbitrary-data callbacks on them.
 * A request enters through handleArbitraryCallback, which picks a handler by selector; the handler
 * checks its output pointer, then reads, copies or builds a handle with the shared routines below.
 * Bytes are touched only under a ScopedHandleLock, and a new handle belongs to an OwnedHandle
 * until it is filled, so a throw midway disposes it. Failures travel as exceptions and become host
 * error numbers at the callback boundary, with SCAN using a mapping of its own.
 */
#include "host/mask_store.h"

#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "core/mask_format.h"
#include "host/host_error.h"
#include "host/mask_layout.h"
#include "sdk/ae_errors.h"

namespace brenvallis::ae {

namespace {

constexpr A_u_long kEmptyFlatSize = kMaskHeaderSize;
// The longest text SCAN accepts: the largest text form, a NUL and some slack
// for hosts that count generously.
constexpr A_u_long kMaxScanBytes = 134'217'856;

// A handle this code created and still owns: disposed unless released to
// the host (stored in an output pointer or in the parameter).
class OwnedHandle {
  public:
    OwnedHandle(const PF_InData* in, PF_Handle handle) noexcept : in_(in), handle_(handle) {}
    ~OwnedHandle() {
        // Null here means release() has already given the handle away. The utils pointer needs no
        // check because newHostHandle, which supplies the handles wrapped here, has already been
        // through hostHandleCallbacks.
        if (handle_ != nullptr) {
            in_->utils->host_dispose_handle(handle_);
        }
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    PF_Handle get() const noexcept { return handle_; }
    PF_Handle release() noexcept {
        // Clearing the member before returning is what stops the destructor from disposing a
        // handle the caller now owns.
        PF_Handle h = handle_;
        handle_ = nullptr;
        return h;
    }

  private:
    const PF_InData* in_;
    PF_Handle handle_;
};

// The version-5 bytes of a stroke list; an empty list is the empty mask.
MaskBytes maskBytesOf(const std::vector<Stroke>& strokes) {
    // The empty list reuses the blob made once by emptyMaskBlob; either way the caller gets its
    // own bytes.
    return strokes.empty() ? emptyMaskBlob() : writeMaskBinary(strokes);
}

// A new handle holding a copy of the `size` bytes at `data`, 1 byte to 64 MiB.
PF_Handle newMaskHandleFromData(const PF_InData* in, const std::uint8_t* data, std::uint64_t size) {
    // Checked before the allocation, so a refused size never reaches the host.
    if (size == 0 || size > kMaskMaxBytes) {
        throw std::runtime_error("Invalid mask data size");
    }
    OwnedHandle handle(in, newHostHandle(in, size));
    {
        // The inner scope unlocks the handle before it is released to the caller, and also before
        // OwnedHandle would dispose it.
        ScopedHandleLock lock(in, handle.get());
        std::memcpy(lock.bytes(), data, static_cast<std::size_t>(size));
    }
    return handle.release();
}

std::uint64_t flatSize(const PF_InData* in, PF_Handle handle) {
    // A null handle counts as the 16-byte empty document, so FLAT_SIZE, FLATTEN and COMPARE agree
    // on its size without asking the host.
    return handle == nullptr ? kEmptyFlatSize : checkedMaskHandleSize(in, handle);
}

bool handlesHoldEqualBytes(const PF_InData* in, PF_Handle a, PF_Handle b) {
    // The same handle, or two nulls, is equal without any host call.
    if (a == b) {
        return true;
    }
    const std::uint64_t sizeA = flatSize(in, a);
    const std::uint64_t sizeB = flatSize(in, b);
    // Equal sizes are required first, since the memcmp below reads sizeA bytes from both handles.
    if (sizeA != sizeB) {
        return false;
    }
    if (a != nullptr && b != nullptr) {
        ScopedHandleLock lockA(in, a);
        ScopedHandleLock lockB(in, b);
        return std::memcmp(lockA.bytes(), lockB.bytes(), static_cast<std::size_t>(sizeA)) == 0;
    }
    // Exactly one handle is null here and the other holds 16 bytes. They are equal only if those
    // bytes match the empty blob, so a null value and a freshly created one compare equal.
    return readMaskHandleBytes(in, a) == readMaskHandleBytes(in, b);
}

void newFunc(PF_InData* in, PF_ArbParamsExtra& x) {
    auto& p = x.u.new_func_params;
    // The output pointer is tested before the handle is made; otherwise there would be a new
    // handle with nowhere to store it. COPY, UNFLATTEN and INTERP keep the same order.
    throwBadParamIfFalse(p.arbPH != nullptr);
    *p.arbPH = newMaskHandleFromStrokes(in, {});
}

void disposeFunc(PF_InData* in, PF_ArbParamsExtra& x) {
    auto& p = x.u.dispose_func_params;
    if (p.arbH != nullptr) {
        hostHandleCallbacks(in).host_dispose_handle(p.arbH);
    }
}

void copyFunc(PF_InData* in, PF_ArbParamsExtra& x) {
    auto& p = x.u.copy_func_params;
    throwBadParamIfFalse(p.dst_arbPH != nullptr);
    *p.dst_arbPH = copyMaskHandle(in, p.src_arbH);
}

void flatSizeFunc(PF_InData* in, PF_ArbParamsExtra& x) {
    auto& p = x.u.flat_size_func_params;
    // The narrowing cast below loses nothing, because flatSize returns either 16 or a size checked
    // against the 64 MiB limit.
    throwBadParamIfFalse(p.flat_data_sizePLu != nullptr);
    *p.flat_data_sizePLu = static_cast<A_u_long>(flatSize(in, p.arbH));
}

void flattenFunc(PF_InData* in, PF_ArbParamsExtra& x) {
    auto& p = x.u.flatten_func_params;
    throwBadParamIfFalse(p.flat_dataPV != nullptr);
    const std::uint64_t size = flatSize(in, p.arbH);
    // The host's buffer must hold the whole blob; a short one is refused before any byte is
    // written. For a null handle this means at least 16 bytes.
    throwBadParamIfFalse(p.buf_sizeLu >= size);
    if (p.arbH == nullptr) {
        std::memcpy(p.flat_dataPV, emptyMaskBlob().data(), kEmptyFlatSize);
        return;
    }
    ScopedHandleLock lock(in, p.arbH);
    std::memcpy(p.flat_dataPV, lock.bytes(), static_cast<std::size_t>(size));
}

void unflattenFunc(PF_InData* in, PF_ArbParamsExtra& x) {
    auto& p = x.u.unflatten_func_params;
    throwBadParamIfFalse(p.arbPH != nullptr && p.flat_dataPV != nullptr);
    throwBadParamIfFalse(p.buf_sizeLu <= kMaskMaxBytes);
    // Decoding in full validates the project's data; re-encoding makes an
    // older version 5 at once. An older blob whose version-5 form would
    // exceed the limits (more points or strokes than version 5 fits in
    // 64 MiB) is kept as it is: it has just been read in full, and refusing
    // it would lose every stroke of the project.
    const auto* data = static_cast<const std::uint8_t*>(p.flat_dataPV);
    const auto strokes = readMaskBinary(data, p.buf_sizeLu);
    MaskBytes upgraded;
    // Only the encoding sits in the try, so a std::length_error from the decoding above is not
    // taken for an upgrade that does not fit.
    try {
        upgraded = maskBytesOf(strokes);
    } catch (const std::length_error&) {
        *p.arbPH = newMaskHandleFromData(in, data, p.buf_sizeLu);
        return;
    }
    *p.arbPH = newMaskHandleFromBytes(in, upgraded);
}

void interpFunc(PF_InData* in, PF_ArbParamsExtra& x) {
    auto& p = x.u.interp_func_params;
    throwBadParamIfFalse(p.interpPH != nullptr);
    // The mask does not interpolate: the value holds until the right key
    // (a NaN factor takes the right one).
    *p.interpPH = copyMaskHandle(in, p.tF < 1.0 ? p.left_arbH : p.right_arbH);
}

void compareFunc(PF_InData* in, PF_ArbParamsExtra& x) {
    auto& p = x.u.compare_func_params;
    throwBadParamIfFalse(p.compareP != nullptr);
    *p.compareP = handlesHoldEqualBytes(in, p.a_arbH, p.b_arbH) ? PF_ArbCompare_EQUAL
                                                                : PF_ArbCompare_NOT_EQUAL;
}

void printSizeFunc(PF_InData* in, PF_ArbParamsExtra& x) {
    auto& p = x.u.print_size_func_params;
    throwBadParamIfFalse(p.print_sizePLu != nullptr);
    // PRINT builds the same text again from the handle, so the size reported here is what it will
    // need. A text of 40 characters reports 41, the extra byte being the NUL.
    const std::string text = writeMaskText(decodeMaskHandle(in, p.arbH));
    *p.print_sizePLu = static_cast<A_u_long>(text.size() + 1);
}

void printFunc(PF_InData* in, PF_ArbParamsExtra& x) {
    auto& p = x.u.print_func_params;
    throwBadParamIfFalse(p.print_bufferPC != nullptr);
    const std::string text = writeMaskText(decodeMaskHandle(in, p.arbH));
    throwBadParamIfFalse(p.print_sizeLu >= text.size() + 1);
    std::memcpy(p.print_bufferPC, text.c_str(), text.size() + 1);
}

// SCAN reports every failure but running out of memory (std::bad_alloc, or
// the host failing to allocate or lock the new handle) as text that cannot
// be parsed.
PF_Err scanFunc(PF_InData* in, PF_ArbParamsExtra& x) noexcept {
    auto& p = x.u.scan_func_params;
    if (p.arbPH == nullptr || p.bufPC == nullptr || p.bytes_to_scanLu > kMaxScanBytes) {
        return PF_Err_CANNOT_PARSE_KEYFRAME_TEXT;
    }
    try {
        std::size_t n = p.bytes_to_scanLu;
        // At most one trailing NUL is dropped: 10 bytes ending in NUL parse as 9. Testing n first
        // keeps a zero length from indexing before the buffer.
        if (n > 0 && p.bufPC[n - 1] == '\0') {
            --n;
        }
        const auto strokes = readMaskText(p.bufPC, n);
        *p.arbPH = newMaskHandleFromStrokes(in, strokes);
        return PF_Err_NONE;
    } catch (...) {
        // Out of memory is 4; every other failure is "cannot parse".
        constexpr PF_Err kParse = PF_Err_CANNOT_PARSE_KEYFRAME_TEXT;
        // Setting otherHostErrors is the difference from the general mapping: a 515 for missing
        // callbacks, for instance, is reported as unparsable text here.
        return currentExceptionToHostError({.hostErrorZero = kParse,
                                            .otherHostErrors = kParse,
                                            .renderAborted = kParse,
                                            .standardException = kParse,
                                            .unknown = kParse});
    }
}

}  // namespace

const PF_UtilCallbacks& hostHandleCallbacks(const PF_InData* in) {
    // This check comes before the first use of the callbacks, which is why later code such as
    // unlock() can reach them through in->utils directly.
    const PF_UtilCallbacks* u = in != nullptr ? in->utils : nullptr;
    if (u == nullptr || u->host_new_handle == nullptr || u->host_lock_handle == nullptr ||
        u->host_unlock_handle == nullptr || u->host_dispose_handle == nullptr ||
        u->host_get_handle_size == nullptr) {
        throwHostError(PF_Err_INVALID_CALLBACK);
    }
    return *u;
}

ScopedHandleLock::ScopedHandleLock(const PF_InData* in, PF_Handle handle)
    : in_(in), handle_(handle), pointer_(hostHandleCallbacks(in).host_lock_handle(handle)) {
    // When this throws, the destructor does not run, so a lock that failed is never unlocked.
    if (pointer_ == nullptr) {
        throwHostError(PF_Err_OUT_OF_MEMORY);
    }
}

void ScopedHandleLock::unlock() noexcept {
    // The pointer doubles as the locked flag. It is cleared before the host call, so an early
    // unlock() followed by the destructor unlocks once.
    if (pointer_ != nullptr) {
        pointer_ = nullptr;
        in_->utils->host_unlock_handle(handle_);
    }
}

PF_Handle newHostHandle(const PF_InData* in, std::uint64_t size) {
    PF_Handle h = hostHandleCallbacks(in).host_new_handle(size);
    if (h == nullptr) {
        throwHostError(PF_Err_OUT_OF_MEMORY);
    }
    return h;
}

void checkWithinSafetyLimit(std::uint64_t size) {
    // Exactly 64 MiB passes and one byte more throws. Zero passes too, unlike in
    // checkedMaskHandleSize.
    if (size > kMaskMaxBytes) {
        throw std::runtime_error("Mask data exceeds safety limit");
    }
}

std::uint64_t checkedMaskHandleSize(const PF_InData* in, PF_Handle handle) {
    // The handle is not tested for null here; callers deal with null first.
    const std::uint64_t size = hostHandleCallbacks(in).host_get_handle_size(handle);
    if (size == 0 || size > kMaskMaxBytes) {
        throw std::runtime_error("Invalid mask data size");
    }
    return size;
}

MaskBytes readMaskHandleBytes(const PF_InData* in, PF_Handle handle) {
    if (handle == nullptr) {
        return emptyMaskBlob();
    }
    const std::uint64_t size = hostHandleCallbacks(in).host_get_handle_size(handle);
    checkWithinSafetyLimit(size);
    // The vector is allocated before the lock is taken, so running out of memory leaves nothing
    // locked. A zero-size handle gives an empty vector and skips the copy.
    MaskBytes bytes(static_cast<std::size_t>(size));
    ScopedHandleLock lock(in, handle);
    if (size > 0) {
        std::memcpy(bytes.data(), lock.bytes(), bytes.size());
    }
    return bytes;
}

std::vector<Stroke> decodeMaskHandle(const PF_InData* in, PF_Handle handle) {
    if (handle == nullptr) {
        return {};
    }
    const std::uint64_t size = hostHandleCallbacks(in).host_get_handle_size(handle);
    checkWithinSafetyLimit(size);
    // The lock must last until the reader returns, because it parses the host's memory directly
    // instead of a copy.
    ScopedHandleLock lock(in, handle);
    return readMaskBinary(lock.bytes(), static_cast<std::size_t>(size));
}

PF_Handle newMaskHandleFromBytes(const PF_InData* in, const MaskBytes& bytes) {
    return newMaskHandleFromData(in, bytes.data(), bytes.size());
}

PF_Handle newMaskHandleFromStrokes(const PF_InData* in, const std::vector<Stroke>& strokes) {
    return newMaskHandleFromBytes(in, maskBytesOf(strokes));
}

PF_Handle copyMaskHandle(const PF_InData* in, PF_Handle source) {
    if (source == nullptr) {
        return newMaskHandleFromStrokes(in, {});
    }
    // The bytes are copied without decoding, so an older-version blob stays in its version; only
    // the size is checked.
    const std::uint64_t size = checkedMaskHandleSize(in, source);
    OwnedHandle copy(in, newHostHandle(in, size));
    {
        ScopedHandleLock from(in, source);
        ScopedHandleLock to(in, copy.get());
        std::memcpy(to.bytes(), from.bytes(), static_cast<std::size_t>(size));
    }
    return copy.release();
}

const MaskBytes& emptyMaskBlob() {
    // Initialised on the first call, once even with several threads, and the returned reference
    // stays valid afterwards.
    static const MaskBytes empty = writeMaskBinary({});
    return empty;
}

const MaskBytes& bytesOf(const SharedMaskBytes& bytes) noexcept {
    // A static empty vector gives null pointers something lasting to refer to. For a non-null
    // argument, the reference lasts only as long as some shared pointer keeps the bytes alive.
    static const MaskBytes none;
    return bytes ? *bytes : none;
}

void throwBadParamIfFalse(bool ok) {
    if (!ok) {
        throwHostError(PF_Err_BAD_CALLBACK_PARAM);
    }
}

PF_Err handleArbitraryCallback(PF_InData* in, PF_ArbParamsExtra* extra) {
    if (extra == nullptr || extra->id != kMaskArbitraryId) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // SCAN is dispatched outside the try because scanFunc is noexcept and turns its own failures
    // into error numbers.
    if (extra->which_function == PF_Arbitrary_SCAN_FUNC) {
        return scanFunc(in, *extra);
    }
    try {
        switch (extra->which_function) {
            case PF_Arbitrary_NEW_FUNC:
                newFunc(in, *extra);
                break;
            case PF_Arbitrary_DISPOSE_FUNC:
                disposeFunc(in, *extra);
                break;
            case PF_Arbitrary_COPY_FUNC:
                copyFunc(in, *extra);
                break;
            case PF_Arbitrary_FLAT_SIZE_FUNC:
                flatSizeFunc(in, *extra);
                break;
            case PF_Arbitrary_FLATTEN_FUNC:
                flattenFunc(in, *extra);
                break;
            case PF_Arbitrary_UNFLATTEN_FUNC:
                unflattenFunc(in, *extra);
                break;
            case PF_Arbitrary_INTERP_FUNC:
                interpFunc(in, *extra);
                break;
            case PF_Arbitrary_COMPARE_FUNC:
                compareFunc(in, *extra);
                break;
            case PF_Arbitrary_PRINT_SIZE_FUNC:
                printSizeFunc(in, *extra);
                break;
            case PF_Arbitrary_PRINT_FUNC:
                printFunc(in, *extra);
                break;
            default:
                return PF_Err_BAD_CALLBACK_PARAM;
        }
        return PF_Err_NONE;
    } catch (...) {
        // A host error is passed on (a zero would read as success); no
        // memory is 4; anything else 516.
        return currentExceptionToHostError({.hostErrorZero = PF_Err_INTERNAL_STRUCT_DAMAGED,
                                            .renderAborted = PF_Err_BAD_CALLBACK_PARAM,
                                            .standardException = PF_Err_BAD_CALLBACK_PARAM,
                                            .unknown = PF_Err_BAD_CALLBACK_PARAM});
    }
}

}  // namespace brenvallis::ae
