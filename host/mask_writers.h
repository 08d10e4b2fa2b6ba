#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/stroke.h"
#include "host/mask_layout.h"
#include "host/mask_store.h"
#include "sdk/ae_effect.h"

namespace brenvallis::ae {

// Every change of the "Mask Strokes" parameter goes through these writers.
// Each either completes or leaves the handle's bytes as they were, and sets
// the parameter's changed-value flag only after a complete write, so that
// the host records the change, offers it to Undo and renders again. They run
// on the UI thread during user-changed-param and event commands.
//
// Failures: "Mask data exceeds safety limit" and "Invalid mask data size"
// (std::runtime_error), the encoders' messages, and host failures thrown as
// the host error number (4 allocation or lock, 515 no "PF Handle Suite", or
// the resize's own result).

// Replaces the handle's bytes with the version-5 blob of the strokes
// (Clear Mask, Invert Mask).
void writeStrokesToMaskParam(const PF_InData* in, PF_ParamDef& param,
                             const std::vector<Stroke>& strokes);

// What a completed cached write leaves for a reader that keeps the Document
// of a mask itself when the render document cache does not (the Stroke
// Stack's hold on a mask beyond the cache's budget). A call that throws
// leaves it as it was.
struct WrittenMask {
    bool written = false;  // the handle's bytes were replaced
    bool cached = false;   // the render document cache keeps them with their Document
    // When written and not cached: the bytes now in the handle, and a
    // Document of exactly those strokes (claiming no lineage) with a new
    // document generation. Empty when no Document could be made.
    MaskBytes bytes;
    std::shared_ptr<const Document> document;
    std::uint64_t generation = 0;
};

// The same for Effect Controls edits: writes nothing and sets no flag when
// the blob equals the handle's bytes, checks only the points not shared with
// the cached Document, and hands the written blob with its Document to the
// render document cache so the render that follows decodes nothing. Never
// waits for the cache. With `written`, a written mask the cache does not
// keep goes there instead, with a Document made for it (its stroke records
// copied, points shared), so that its reader need not decode it again.
void writeStrokesToMaskParamCached(const PF_InData* in, PF_ParamDef& param,
                                   const std::vector<Stroke>& strokes,
                                   WrittenMask* written = nullptr);

// The same, taking the strokes over: their list becomes the written
// Document, for the cache or for `written`, instead of being copied for it.
// `written`, when given, gets a Document of the strokes the handle holds
// after the call, the cache's one held as a reader's so that
// the cache never changes it in place while it is read. The caller keeps no
// access into the strokes' points. Without memory for that Document's small
// bookkeeping the strokes are written as they are, left whole in the
// caller's list, and `written` holds no Document.
void writeStrokesToMaskParamCached(const PF_InData* in, PF_ParamDef& param,
                                   std::vector<Stroke>&& strokes, WrittenMask* written = nullptr);

// The painting session's view of the parameter's bytes during one stroke.
// With pendingAppended the handle holds `committed` with its stroke count
// raised by one, followed by `pending` without its 16-byte header; otherwise
// exactly `committed`, or exactly `legacyBytes` when those are not empty.
struct CommittedMaskBytes {
    SharedMaskBytes committed;  // version-5 blob of the strokes at pen-down
    SharedMaskBytes pending;    // one-stroke blob of the stroke as last written
    MaskBytes legacyBytes;      // the handle's own bytes at pen-down when not version 5
    bool pendingAppended = false;
};

// The record at pen-down, from the handle and the strokes decoded from it.
CommittedMaskBytes loadCommittedMaskBytes(const PF_InData* in, PF_Handle handle,
                                          const std::vector<Stroke>& strokes);

// Whether the handle holds exactly what the record says.
bool handleMatchesCommittedBytes(const PF_InData* in, PF_Handle handle,
                                 const CommittedMaskBytes& record);

// Writes the stroke being painted as the pending last stroke, reusing the
// first `reusablePoints` points of the previous pending blob. False, with
// nothing written, when the handle no longer holds what the record says or
// the committed bytes are shorter than a header.
bool commitStrokeToMaskParam(const PF_InData* in, PF_ParamDef& param, const Stroke& stroke,
                             CommittedMaskBytes& record, std::size_t reusablePoints);

// Takes the pending stroke out of the handle again. False when there is
// none or the handle no longer holds what the record says.
bool withdrawPendingStroke(const PF_InData* in, PF_ParamDef& param, CommittedMaskBytes& record);

// The byte step of the two painting writers: makes the handle hold the
// committed bytes followed by `pending`'s stroke (or the committed bytes
// alone), leaving a committed part that is already in place untouched. On
// failure the handle is restored as the record describes it. Sets no flag.
void writeMaskHandleInPlace(const PF_InData* in, PF_ParamDef& param,
                            const CommittedMaskBytes& record, const MaskBytes* pending);

}  // namespace brenvallis::ae
