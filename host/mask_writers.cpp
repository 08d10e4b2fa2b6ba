#include "host/mask_writers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

#include "core/mask_format.h"
#include "host/process_caches.h"
#include "host/scoped_suite.h"
#include "sdk/ae_flags.h"
#include "sdk/ae_suites.h"

namespace brenvallis::ae {

namespace {

using HandleSuite = ScopedSuite<PF_HandleSuite1>;

HandleSuite acquireHandleSuite(const PF_InData* in) {
    return HandleSuite(in, kPFHandleSuite, kPFHandleSuiteVersion1);
}

PF_Handle& maskHandleOf(PF_ParamDef& param) noexcept {
    return param.u.arb_d.value;
}

void markChanged(PF_ParamDef& param) noexcept {
    param.uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
}

void resizeHandle(const HandleSuite& suite, PF_Handle& handle, std::uint64_t size) {
    throwIfHostError(suite->host_resize_handle(size, &handle));
}

// Puts `bytes` into a non-null handle of another size. Should the lock fail
// after the resize, the handle gets its previous size and bytes back before
// the failure is passed on.
void resizeAndFill(const PF_InData* in, PF_Handle& handle, const MaskBytes& bytes) {
    const MaskBytes saved = readMaskHandleBytes(in, handle);
    const HandleSuite suite = acquireHandleSuite(in);
    resizeHandle(suite, handle, bytes.size());
    try {
        ScopedHandleLock lock(in, handle);
        std::memcpy(lock.bytes(), bytes.data(), bytes.size());
    } catch (...) {
        resizeHandle(suite, handle, saved.size());
        ScopedHandleLock lock(in, handle);
        if (!saved.empty()) {
            std::memcpy(lock.bytes(), saved.data(), saved.size());
        }
        throw;
    }
}

std::uint32_t committedCount(const MaskBytes& committed) noexcept {
    return readU32LE(committed.data() + kMaskCountOffset);
}

std::uint64_t appendedSize(const MaskBytes& committed, const MaskBytes& pending) noexcept {
    return committed.size() + pending.size() - kMaskHeaderSize;
}

// What the record says the handle holds, written into `dst` (at most `limit`
// bytes): the restore step of the in-place writes.
void fillAsRecorded(std::uint8_t* dst, std::uint64_t limit, const CommittedMaskBytes& record) {
    const MaskBytes& committed = bytesOf(record.committed);
    const MaskBytes& pending = bytesOf(record.pending);
    const auto put = [&](std::uint64_t at, const std::uint8_t* src, std::uint64_t n) {
        if (at < limit) {
            std::memcpy(dst + at, src, static_cast<std::size_t>(std::min(n, limit - at)));
        }
    };
    if (!record.pendingAppended && !record.legacyBytes.empty()) {
        put(0, record.legacyBytes.data(), record.legacyBytes.size());
        return;
    }
    put(0, committed.data(), committed.size());
    if (record.pendingAppended && pending.size() >= kMaskHeaderSize && limit >= kMaskHeaderSize) {
        writeU32LE(dst + kMaskCountOffset, committedCount(committed) + 1);
        put(committed.size(), pending.data() + kMaskHeaderSize, pending.size() - kMaskHeaderSize);
    }
}

// What a write may leave alone because the handle already holds it: known
// only right after a match test in the same call.
struct InPlace {
    bool committed = false;  // the committed part (the count aside)
    std::size_t points = 0;  // leading points of the new pending stroke
};

// The points the new one-stroke blob shares byte for byte with the pending
// stroke in the handle: appendStrokeBinary copies the first `reused` points
// of the previous blob whenever it holds that many and so does the stroke.
std::size_t sharedPoints(const CommittedMaskBytes& record, const MaskBytes& blob,
                         std::size_t reused) noexcept {
    const MaskBytes& previous = bytesOf(record.pending);
    if (!record.pendingAppended || reused == 0 || previous.size() < kMaskOneStrokePrefix ||
        blob.size() < kMaskOneStrokePrefix) {
        return 0;
    }
    const std::size_t before = (previous.size() - kMaskOneStrokePrefix) / kMaskPointSize;
    const std::size_t now = (blob.size() - kMaskOneStrokePrefix) / kMaskPointSize;
    return reused <= before && reused <= now ? reused : 0;
}

// The committed part is in a handle that matches the record, unless the
// handle still holds its older bytes (or there is no handle yet).
bool committedInHandle(const PF_ParamDef& param, const CommittedMaskBytes& record) noexcept {
    return param.u.arb_d.value != nullptr && (record.pendingAppended || record.legacyBytes.empty());
}

// Writes the one-stroke blob's record and points at `dst`, where the stroke
// goes in the handle, leaving its first `keptPoints` points as they are.
void putPendingStroke(std::uint8_t* dst, const MaskBytes& pending,
                      std::size_t keptPoints) noexcept {
    const std::size_t body = pending.size() - kMaskHeaderSize;
    const std::size_t record = std::min(body, kMaskRecordSize);
    const std::size_t kept = std::min(keptPoints * kMaskPointSize, body - record);
    std::memcpy(dst, pending.data() + kMaskHeaderSize, record);
    std::memcpy(dst + record + kept, pending.data() + kMaskHeaderSize + record + kept,
                body - record - kept);
}

void writeInPlace(const PF_InData* in, PF_ParamDef& param, const CommittedMaskBytes& record,
                  const MaskBytes* pending, const InPlace& known) {
    const MaskBytes& committed = bytesOf(record.committed);
    // Both parts must at least hold a header, or the count and the stroke
    // would land outside the handle.
    if (committed.size() < kMaskHeaderSize ||
        (pending != nullptr && pending->size() < kMaskHeaderSize)) {
        throw std::runtime_error("Invalid mask data size");
    }
    const std::uint64_t newSize =
        pending != nullptr ? appendedSize(committed, *pending) : committed.size();
    checkWithinSafetyLimit(newSize);
    PF_Handle& handle = maskHandleOf(param);
    const bool created = handle == nullptr;
    const std::uint64_t oldSize = created ? 0 : checkedMaskHandleSize(in, handle);

    const HandleSuite suite = acquireHandleSuite(in);
    if (created) {
        handle = newHostHandle(in, newSize);
    } else {
        resizeHandle(suite, handle, newSize);
    }
    try {
        ScopedHandleLock lock(in, handle);
        std::uint8_t* h = lock.bytes();
        // A resize keeps the leading bytes, so the committed part is normally
        // in place already; it is copied only when it is not.
        const bool rewrite =
            created || (!known.committed &&
                        ((!record.pendingAppended && !record.legacyBytes.empty()) ||
                         std::memcmp(h, committed.data(), kMaskCountOffset) != 0 ||
                         std::memcmp(h + kMaskHeaderSize, committed.data() + kMaskHeaderSize,
                                     committed.size() - kMaskHeaderSize) != 0));
        if (rewrite) {
            std::memcpy(h, committed.data(), committed.size());
        }
        writeU32LE(h + kMaskCountOffset, committedCount(committed) + (pending != nullptr ? 1 : 0));
        if (pending != nullptr) {
            putPendingStroke(h + committed.size(), *pending, rewrite ? 0 : known.points);
        }
    } catch (...) {
        if (created) {
            hostHandleCallbacks(in).host_dispose_handle(handle);
            handle = nullptr;
        } else {
            resizeHandle(suite, handle, oldSize);
            ScopedHandleLock lock(in, handle);
            fillAsRecorded(lock.bytes(), oldSize, record);
        }
        throw;
    }
}

std::shared_ptr<const Document> documentOf(const std::shared_ptr<CachedDocument>& d) noexcept {
    return std::shared_ptr<const Document>(d, &d->document);
}

// The bytes of the strokes, and the cache entry of the effect instance (none
// without an instance). The entry's Document, when no one is changing it,
// lends the encoder the stroke bytes it may reuse.
struct EncodedMask {
    std::shared_ptr<RenderDocumentEntry> entry;
    MaskBytes bytes;
};

EncodedMask encodeForInstance(RenderDocumentCache& cache, const PF_InData* in,
                              const std::vector<Stroke>& strokes) {
    EncodedMask encoded;
    std::shared_ptr<const Document> previous;
    if (in != nullptr && in->effect_ref != nullptr) {
        encoded.entry = cache.acquire(in->effect_ref);
        std::unique_lock lock(encoded.entry->mutex, std::try_to_lock);
        if (lock.owns_lock()) {
            previous = shareCachedDocument(*encoded.entry);
        }
    }
    encoded.bytes = previous ? writeMaskBinaryReusingValidated(strokes, previous->strokes)
                             : writeMaskBinary(strokes);
    return encoded;
}

// The Document a write makes of its strokes, for the cache and for a caller
// that keeps the written mask, and whether the cache is to take it.
struct DocumentCopy {
    std::shared_ptr<CachedDocument> document;
    std::uint64_t estimate = 0;
    bool toCache = false;
};

// The copy for the cache is admitted by its own estimate, the figure the
// cache will account for it. A caller that keeps the written mask itself
// gets the Document the cache does not take. `taken`, when given, is
// `strokes` itself, handed over.
DocumentCopy copyStrokes(std::uint64_t budget, const EncodedMask& encoded,
                         const std::vector<Stroke>& strokes, std::vector<Stroke>* taken,
                         bool forCaller) {
    DocumentCopy made;
    const std::uint64_t bytesSize = encoded.bytes.size();
    const std::uint64_t leastEstimate =
        strokes.size() * sizeof(Stroke) + sizeof(std::vector<Stroke>);
    made.toCache = encoded.entry && bytesSize <= budget && leastEstimate <= budget - bytesSize;
    if (made.toCache || forCaller) {
        try {
            // Taken strokes move only once the Document's block is allocated:
            // without memory for it they stay whole and are written as they are.
            made.document = taken != nullptr ? std::make_shared<CachedDocument>(std::move(*taken))
                                             : std::make_shared<CachedDocument>(strokes);
        } catch (const std::bad_alloc&) {
            made.document.reset();
            made.toCache = false;
        }
    }
    if (made.document) {
        // The strokes leave the writer: their storages share freely again.
        for (Stroke& s : made.document->document.strokes) {
            s.points.releaseMutableMark();
        }
        made.estimate = documentMemoryEstimate(made.document->document.strokes);
        made.toCache = made.toCache && made.estimate <= budget - bytesSize;
        if (!made.toCache && !forCaller) {
            made.document.reset();
        }
    }
    return made;
}

// The caller's Document of taken strokes: taken as a reader's before the
// cache can see it, so the cache never changes it in place while the caller
// reads it. Without memory for that the cache does not take it.
std::shared_ptr<const Document> takenStrokesReader(DocumentCopy& made) {
    std::shared_ptr<const Document> read;
    if (made.toCache) {
        try {
            read = shareAsReader(made.document);
        } catch (const std::bad_alloc&) {
            made.toCache = false;
        }
    }
    if (!read) {
        read = documentOf(made.document);
    }
    return read;
}

// Puts the bytes into the parameter's handle and marks it changed; false,
// with nothing changed, when the handle holds these bytes already.
bool putIntoHandle(const PF_InData* in, PF_ParamDef& param, const MaskBytes& bytes) {
    PF_Handle& handle = maskHandleOf(param);
    if (handle == nullptr) {
        handle = newMaskHandleFromBytes(in, bytes);
    } else if (checkedMaskHandleSize(in, handle) == bytes.size()) {
        ScopedHandleLock lock(in, handle);
        if (std::memcmp(lock.bytes(), bytes.data(), bytes.size()) == 0) {
            return false;
        }
        std::memcpy(lock.bytes(), bytes.data(), bytes.size());
    } else {
        resizeAndFill(in, handle, bytes);
    }
    markChanged(param);
    return true;
}

// The cached writer: the strokes encoded, their Document made, the handle
// written, then the Document offered to the cache. `taken`, when given, is
// `strokes` itself, handed over: the Document is made of that list instead of
// a copy of it.
void writeCached(const PF_InData* in, PF_ParamDef& param, const std::vector<Stroke>& strokes,
                 std::vector<Stroke>* taken, WrittenMask* written) {
    RenderDocumentCache& cache = processCaches().documents;
    const std::uint64_t budget = cache.budgetBytes();
    EncodedMask encoded = encodeForInstance(cache, in, strokes);
    checkWithinSafetyLimit(encoded.bytes.size());

    DocumentCopy made = copyStrokes(budget, encoded, strokes, taken, written != nullptr);
    std::shared_ptr<const Document> read;
    if (made.document && taken != nullptr && written != nullptr) {
        read = takenStrokesReader(made);
    }

    if (!putIntoHandle(in, param, encoded.bytes)) {
        if (written != nullptr) {
            *written = WrittenMask{};
            written->document = std::move(read);
        }
        return;
    }

    // From here on nothing allocates or throws: what `written` says is what
    // the handle holds.
    const bool cached = made.toCache && cache.tryStoreWritten(*encoded.entry, encoded.bytes,
                                                              made.document, made.estimate);
    if (written == nullptr) {
        return;
    }
    *written = WrittenMask{};
    written->written = true;
    written->cached = cached;
    if (cached) {
        written->document = std::move(read);
    } else if (made.document) {
        written->bytes = std::move(encoded.bytes);
        written->document = read ? std::move(read) : documentOf(made.document);
        written->generation = cache.nextGeneration();
    }
}

}  // namespace

void writeStrokesToMaskParam(const PF_InData* in, PF_ParamDef& param,
                             const std::vector<Stroke>& strokes) {
    const MaskBytes bytes = writeMaskBinary(strokes);
    checkWithinSafetyLimit(bytes.size());
    PF_Handle& handle = maskHandleOf(param);
    if (handle == nullptr) {
        handle = newMaskHandleFromBytes(in, bytes);
    } else {
        resizeAndFill(in, handle, bytes);
    }
    markChanged(param);
}

void writeStrokesToMaskParamCached(const PF_InData* in, PF_ParamDef& param,
                                   const std::vector<Stroke>& strokes, WrittenMask* written) {
    writeCached(in, param, strokes, nullptr, written);
}

void writeStrokesToMaskParamCached(const PF_InData* in, PF_ParamDef& param,
                                   std::vector<Stroke>&& strokes, WrittenMask* written) {
    writeCached(in, param, strokes, &strokes, written);
}

CommittedMaskBytes loadCommittedMaskBytes(const PF_InData* in, PF_Handle handle,
                                          const std::vector<Stroke>& strokes) {
    CommittedMaskBytes record;
    MaskBytes bytes = readMaskHandleBytes(in, handle);
    if (bytes.size() >= kMaskHeaderSize &&
        readU32LE(bytes.data() + kMaskVersionOffset) == kMaskVersion) {
        record.committed = std::make_shared<const MaskBytes>(std::move(bytes));
        return record;
    }
    // Until the first write the handle keeps its own older bytes, and the
    // match is made against them; the first write puts the version-5 form in.
    record.committed = std::make_shared<const MaskBytes>(writeMaskBinary(strokes));
    record.legacyBytes = std::move(bytes);
    return record;
}

bool handleMatchesCommittedBytes(const PF_InData* in, PF_Handle handle,
                                 const CommittedMaskBytes& record) {
    const MaskBytes& committed = bytesOf(record.committed);
    const MaskBytes& pending = bytesOf(record.pending);
    if (committed.size() < kMaskHeaderSize ||
        (record.pendingAppended && pending.size() < kMaskHeaderSize)) {
        return false;
    }
    if (handle == nullptr) {
        return !record.pendingAppended && committed == emptyMaskBlob();
    }
    const std::uint64_t size = hostHandleCallbacks(in).host_get_handle_size(handle);
    if (!record.pendingAppended && !record.legacyBytes.empty()) {
        if (size != record.legacyBytes.size()) {
            return false;
        }
        ScopedHandleLock lock(in, handle);
        return std::memcmp(lock.bytes(), record.legacyBytes.data(), record.legacyBytes.size()) == 0;
    }
    const std::uint64_t expected =
        record.pendingAppended ? appendedSize(committed, pending) : committed.size();
    if (size != expected) {
        return false;
    }
    ScopedHandleLock lock(in, handle);
    if (!record.pendingAppended) {
        return std::memcmp(lock.bytes(), committed.data(), committed.size()) == 0;
    }
    return holdsBaseWithStroke(lock.bytes(), size, committed, pending);
}

bool commitStrokeToMaskParam(const PF_InData* in, PF_ParamDef& param, const Stroke& stroke,
                             CommittedMaskBytes& record, std::size_t reusablePoints) {
    const MaskBytes& committed = bytesOf(record.committed);
    if (committed.size() < kMaskHeaderSize) {
        return false;
    }
    // The shared blob is made before the write, so that nothing can fail
    // between a complete write and the record that describes it.
    auto blob = std::make_shared<const MaskBytes>(
        record.pendingAppended && reusablePoints > 0
            ? appendStrokeBinary(stroke, bytesOf(record.pending), reusablePoints)
            : writeStrokeBinary(stroke));
    checkWithinSafetyLimit(appendedSize(committed, *blob));
    if (!handleMatchesCommittedBytes(in, maskHandleOf(param), record)) {
        return false;
    }
    // The match has just read the whole handle, so only what changed is written.
    writeInPlace(
        in, param, record, blob.get(),
        InPlace{committedInHandle(param, record), sharedPoints(record, *blob, reusablePoints)});
    record.pending = std::move(blob);
    record.pendingAppended = true;
    MaskBytes().swap(record.legacyBytes);
    markChanged(param);
    return true;
}

bool withdrawPendingStroke(const PF_InData* in, PF_ParamDef& param, CommittedMaskBytes& record) {
    if (!record.pendingAppended || !handleMatchesCommittedBytes(in, maskHandleOf(param), record)) {
        return false;
    }
    writeInPlace(in, param, record, nullptr, InPlace{committedInHandle(param, record), 0});
    record.pending.reset();
    record.pendingAppended = false;
    markChanged(param);
    return true;
}

void writeMaskHandleInPlace(const PF_InData* in, PF_ParamDef& param,
                            const CommittedMaskBytes& record, const MaskBytes* pending) {
    writeInPlace(in, param, record, pending, InPlace{});
}

}  // namespace brenvallis::ae
