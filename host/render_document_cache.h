#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/mask_format.h"
#include "core/stroke.h"
#include "sdk/ae_effect.h"

namespace brenvallis::ae {

struct PreviewRequestRef;

// What one load or decode did.
struct DocumentLoadInfo {
    bool reused = false;           // identical bytes: the cached Document was returned
    bool incremental = false;      // only the last stroke was decoded (replaced or appended)
    bool copiedDocument = false;   // the cached Document had readers and was copied first
    std::uint64_t pointCount = 0;  // points decoded by this call
    std::uint64_t generation = 0;  // document generation of the result
};

// Memory held by a stroke list: the stroke vector's capacity and object, and
// every stroke's point capacity.
std::uint64_t documentMemoryEstimate(const std::vector<Stroke>& strokes) noexcept;

// A Document owned by a cache entry, with the number of readers it has been
// handed to. The entry may change it in place only while no reader holds it;
// the count is released by each reader with release order and read by the
// entry with acquire order, so the readers' last reads happen before the
// change.
struct CachedDocument {
    CachedDocument() = default;
    explicit CachedDocument(std::vector<Stroke> s) : document{std::move(s)} {}

    Document document;
    std::atomic<std::uint64_t> readers{0};
};

// The cache's state for one effect instance. Always held by shared_ptr: the
// cache and any loader using it share it.
struct RenderDocumentEntry {
    explicit RenderDocumentEntry(PF_ProgPtr effect) : effectRef(effect) {}

    // Back to empty: no bytes (storage released), no document. Keeps the stamp.
    void reset() noexcept;

    std::mutex mutex;  // guards every field below except stamp
    const PF_ProgPtr effectRef;
    MaskBlob bytes;
    std::shared_ptr<CachedDocument> document;
    std::uint64_t lastStrokeOffset = 16;
    std::uint64_t documentEstimate = 0;
    std::uint64_t stamp = 0;  // written and read under the cache's mutex
    std::uint64_t generation = 0;
    std::atomic<std::uint64_t> totalBytes{0};  // read by trimming without the entry mutex
};

// Hands a cached Document to a reader: while the reader holds it, the entry
// copies the Document rather than change it in place.
std::shared_ptr<const Document> shareAsReader(std::shared_ptr<CachedDocument> document);

// Hands the entry's Document to a reader; empty when the entry has none.
// Call with the entry's mutex held.
std::shared_ptr<const Document> shareCachedDocument(const RenderDocumentEntry& entry);

// The Documents of the mask parameter's bytes, one entry for each of the
// last eight effect instances, within a budget of memory. Identical bytes
// reuse the Document decoded last time for the same instance, and a change
// of only the last stroke, or one appended stroke, decodes only that stroke.
// Every Document it makes carries a generation from its counter.
class RenderDocumentCache {
  public:
    static constexpr std::uint64_t kBudgetBytes = 32ull * 1024 * 1024;
    static constexpr std::size_t kSlots = 8;

    explicit RenderDocumentCache(std::uint64_t budgetBytes = kBudgetBytes,
                                 std::uint64_t firstGeneration = 1) noexcept;
    RenderDocumentCache(const RenderDocumentCache&) = delete;
    RenderDocumentCache& operator=(const RenderDocumentCache&) = delete;

    std::uint64_t budgetBytes() const noexcept { return budgetBytes_; }

    // The next document generation; 0 once the counter is exhausted.
    std::uint64_t nextGeneration() noexcept;

    // The entry of an effect instance, created and inserted when there is
    // none (evicting the least recently used); stamps it as used.
    std::shared_ptr<RenderDocumentEntry> acquire(PF_ProgPtr effect);

    // The entry held for an effect instance (null when none), left unstamped.
    std::shared_ptr<RenderDocumentEntry> find(PF_ProgPtr effect);

    // The Document of the blob, decoded through the entry. Takes the entry's
    // mutex for the whole decision.
    std::shared_ptr<const Document> decode(RenderDocumentEntry& entry, const std::uint8_t* data,
                                           std::size_t size, DocumentLoadInfo* info);

    // The Document of a blob that belongs to no effect instance, decoded in
    // full and kept nowhere.
    std::shared_ptr<const Document> decodeUncached(const std::uint8_t* data, std::size_t size,
                                                   DocumentLoadInfo& info);

    // Stores the blob just written into the parameter, with its Document,
    // when the entry is free (never waits). Returns false, leaving
    // everything as it was, when the entry is busy. On success `bytes` and
    // `document` are moved in, the cache is trimmed, and what the entry held
    // before is released after every lock.
    bool tryStoreWritten(RenderDocumentEntry& entry, MaskBlob& bytes,
                         std::shared_ptr<CachedDocument>& document, std::uint64_t estimate);

    // Evicts the least recently used entries while the cache holds more than
    // its budget.
    void trim() noexcept;

    // Empties the cache (global setdown). Allocates nothing.
    void clear() noexcept;

  private:
    using Slots = std::array<std::shared_ptr<RenderDocumentEntry>, kSlots>;

    std::shared_ptr<RenderDocumentEntry> findAndStamp(PF_ProgPtr effect) noexcept;
    std::size_t slotToFill() const noexcept;

    const std::uint64_t budgetBytes_;
    std::atomic<std::uint64_t> generation_;
    std::mutex mutex_;
    Slots slots_;                     // under mutex_
    std::uint64_t stampCounter_ = 0;  // under mutex_
};

// The process-wide cache's Document of the mask parameter's bytes. Renders,
// painting, the overlay and the Effect Controls panel all read the mask
// through here; an instance's bytes go through its cache entry, bytes of no
// instance are decoded in full. A null handle is the empty document. A
// PreviewRequestRef out receives the live preview request the bytes match.
std::shared_ptr<const Document> loadMaskDocument(const PF_InData* in, PF_Handle handle,
                                                 DocumentLoadInfo* info = nullptr,
                                                 PreviewRequestRef* request = nullptr);

}  // namespace brenvallis::ae
