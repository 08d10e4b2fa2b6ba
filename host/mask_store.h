#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/mask_format.h"
#include "core/stroke.h"
#include "sdk/ae_arbitrary.h"
#include "sdk/ae_effect.h"

namespace brenvallis::ae {

// The "Mask Strokes" parameter holds the stroke stack as a host handle whose
// bytes are a binary mask blob. These routines are the only way in and out of
// such a handle. A null handle stands for the empty document everywhere.
// Host failures are thrown as the host error number (a HostError): 4 for a failed
// allocation or lock, 515 for missing utility callbacks.

// The arbitrary-data id of "Mask Strokes"; the only one served.
inline constexpr A_short kMaskArbitraryId = 12;

using MaskBytes = MaskBlob;
// Immutable mask bytes shared between painting, the preview session and renders.
using SharedMaskBytes = std::shared_ptr<const MaskBlob>;

// The host's handle callbacks of an input record; throws 515 when the
// record or one of the five handle callbacks is missing.
const PF_UtilCallbacks& hostHandleCallbacks(const PF_InData* in);

// Locks a host handle for one scope and unlocks it on every path. A lock
// that yields no memory throws PF_Err_OUT_OF_MEMORY as a HostError.
class ScopedHandleLock {
  public:
    ScopedHandleLock(const PF_InData* in, PF_Handle handle);
    ~ScopedHandleLock() { unlock(); }
    ScopedHandleLock(const ScopedHandleLock&) = delete;
    ScopedHandleLock& operator=(const ScopedHandleLock&) = delete;

    void unlock() noexcept;
    std::uint8_t* bytes() const noexcept { return static_cast<std::uint8_t*>(pointer_); }

  private:
    const PF_InData* in_;
    PF_Handle handle_;
    void* pointer_;
};

// A new host handle of `size` bytes; a host that gives none throws
// PF_Err_OUT_OF_MEMORY as a HostError.
PF_Handle newHostHandle(const PF_InData* in, std::uint64_t size);

// Throws std::runtime_error "Mask data exceeds safety limit" for a size above
// 64 MiB.
void checkWithinSafetyLimit(std::uint64_t size);

// The handle's size, which must be 1 byte to 64 MiB (else std::runtime_error
// "Invalid mask data size").
std::uint64_t checkedMaskHandleSize(const PF_InData* in, PF_Handle handle);

// The handle's bytes; a null handle gives the 16-byte empty document. Above
// 64 MiB: std::runtime_error "Mask data exceeds safety limit".
MaskBytes readMaskHandleBytes(const PF_InData* in, PF_Handle handle);

// The handle's strokes, read straight from the locked handle; a null handle
// gives no strokes. Above 64 MiB: "Mask data exceeds safety limit"; reader
// failures propagate.
std::vector<Stroke> decodeMaskHandle(const PF_InData* in, PF_Handle handle);

// A new host handle holding a copy of the bytes, which must be 1 byte to
// 64 MiB (else "Invalid mask data size").
PF_Handle newMaskHandleFromBytes(const PF_InData* in, const MaskBytes& bytes);

// A new host handle holding the version-5 blob of the strokes.
PF_Handle newMaskHandleFromStrokes(const PF_InData* in, const std::vector<Stroke>& strokes);

// A new handle with the same bytes; a null source gives the empty document.
PF_Handle copyMaskHandle(const PF_InData* in, PF_Handle source);

// The version-5 blob of the empty document (16 bytes), made once.
const MaskBytes& emptyMaskBlob();

// The bytes behind a shared byte vector; a null pointer reads as empty.
const MaskBytes& bytesOf(const SharedMaskBytes& bytes) noexcept;

// Throws PF_Err_BAD_CALLBACK_PARAM (516) as a HostError when a required pointer
// of the host's extra record is missing.
void throwBadParamIfFalse(bool ok);

// PF_Cmd_ARBITRARY_CALLBACK for "Mask Strokes": NEW, DISPOSE, COPY,
// FLAT_SIZE, FLATTEN, UNFLATTEN, INTERP, COMPARE, PRINT_SIZE, PRINT and SCAN.
// Never throws; on failure nothing is stored and no handle is left behind.
PF_Err handleArbitraryCallback(PF_InData* in, PF_ArbParamsExtra* extra);

}  // namespace brenvallis::ae
