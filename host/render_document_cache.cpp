#include "host/render_document_cache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "core/mask_format.h"
#include "host/mask_layout.h"
#include "host/mask_store.h"
#include "host/preview_session.h"
#include "host/process_caches.h"

namespace brenvallis::ae {

namespace {

// What an entry held before a change: released by the caller only after the
// entry's mutex, so that freeing a large document never blocks other loads.
struct ReleasedContent {
    MaskBlob bytes;
    std::shared_ptr<CachedDocument> document;
    Stroke replacedStroke;  // the last stroke a change in place replaced
};

ReleasedContent takeContent(RenderDocumentEntry& entry) noexcept {
    ReleasedContent out;
    out.bytes.swap(entry.bytes);
    out.document = std::move(entry.document);
    entry.document.reset();
    entry.lastStrokeOffset = kMaskHeaderSize;
    entry.documentEstimate = 0;
    entry.generation = 0;
    entry.totalBytes.store(0, std::memory_order_relaxed);
    return out;
}

// One reader's hold on a cached Document; its end tells the entry, with
// release order, that this reader has finished reading.
struct ReaderLease {
    explicit ReaderLease(std::shared_ptr<CachedDocument> d) noexcept : held(std::move(d)) {
        held->readers.fetch_add(1, std::memory_order_relaxed);
    }
    ~ReaderLease() { held->readers.fetch_sub(1, std::memory_order_release); }
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;

    std::shared_ptr<CachedDocument> held;
};

bool hasReaders(const CachedDocument& d) noexcept {
    return d.readers.load(std::memory_order_acquire) != 0;
}

std::uint64_t pointCountOf(const std::vector<Stroke>& strokes) noexcept {
    std::uint64_t n = 0;
    for (const Stroke& s : strokes) {
        n += s.points.size();
    }
    return n;
}

constexpr std::uint64_t kStrokeBytes = sizeof(Stroke);
constexpr std::uint64_t kPointBytes = sizeof(Point);

// Where an appended or replaced last stroke begins in `data`, by comparing
// with the cached blob: 0 when only a full decode will do.
struct ReusablePrefix {
    std::size_t offset = 0;
    bool appended = false;
};

ReusablePrefix findReusablePrefix(const RenderDocumentEntry& entry, const std::uint8_t* data,
                                  std::size_t n) noexcept {
    const std::size_t c = entry.bytes.size();
    const std::uint8_t* cached = entry.bytes.data();
    if (n < kMaskHeaderSize || c < kMaskHeaderSize || n > kMaskMaxBytes ||
        readU32LE(data + kMaskVersionOffset) != kMaskVersion ||
        readU32LE(cached + kMaskVersionOffset) != kMaskVersion ||
        std::memcmp(data, cached, kMaskCountOffset) != 0) {
        return {};
    }
    const std::uint64_t k = entry.document->document.strokes.size();
    const std::uint64_t m = readU32LE(data + kMaskCountOffset);
    const std::uint64_t last = entry.lastStrokeOffset;
    if (k > 0 && m == k && last <= c && n >= last + kMaskRecordSize &&
        std::memcmp(data + kMaskHeaderSize, cached + kMaskHeaderSize, last - kMaskHeaderSize) ==
            0) {
        return {static_cast<std::size_t>(last), false};
    }
    if (m == k + 1 && n >= c + kMaskRecordSize &&
        std::memcmp(data + kMaskHeaderSize, cached + kMaskHeaderSize, c - kMaskHeaderSize) == 0) {
        return {c, true};
    }
    return {};
}

// Whether `data` is the entry's blob byte for byte; the prefix found before
// has been compared already.
bool sameBytes(const RenderDocumentEntry& entry, const ReusablePrefix& prefix,
               const std::uint8_t* data, std::size_t n) noexcept {
    const std::size_t p = prefix.offset;
    if (n != entry.bytes.size()) {
        return false;
    }
    return p > 0 ? !prefix.appended && std::memcmp(data + p, entry.bytes.data() + p, n - p) == 0
                 : std::memcmp(data, entry.bytes.data(), n) == 0;
}

// The stroke that begins at `offset` and runs to the end of the blob, decoded
// as a one-stroke blob under the blob's own magic and version.
Stroke decodeLastStroke(const std::uint8_t* data, std::size_t n, std::size_t offset) {
    MaskBlob one(kMaskHeaderSize + (n - offset));
    std::memcpy(one.data(), data, kMaskCountOffset);
    writeU32LE(one.data() + kMaskCountOffset, 1);
    std::memcpy(one.data() + kMaskHeaderSize, data + offset, n - offset);
    std::vector<Stroke> strokes = readMaskBinary(one.data(), one.size());
    return std::move(strokes.front());
}

// Room for an n-byte blob, grown by half as painting appends, up to the
// largest blob there can be.
void reserveBlob(MaskBlob& bytes, std::size_t n) {
    if (n > bytes.capacity()) {
        const std::uint64_t cap = bytes.capacity();
        const std::uint64_t grown =
            std::min<std::uint64_t>(cap + cap / 2 + kMaskRecordSize, kMaskMaxBytes);
        bytes.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(n, grown)));
    }
}

// Puts the decoded last stroke in place (appended or replacing the old last
// one, which goes to `released`) and returns how much the stroke list's
// estimate grew. Unsigned wrap-around cancels: the true result is never
// negative.
std::uint64_t placeLastStroke(std::vector<Stroke>& strokes, Stroke stroke, bool appended,
                              ReleasedContent& released) {
    const std::uint64_t oldStrokeCapacity = strokes.capacity();
    std::uint64_t oldPointCapacity = 0;
    if (appended) {
        strokes.reserve(strokes.size() + 1);
        strokes.push_back(std::move(stroke));
    } else {
        oldPointCapacity = strokes.back().points.capacity();
        released.replacedStroke = std::move(strokes.back());
        strokes.back() = std::move(stroke);
    }
    return (strokes.capacity() - oldStrokeCapacity) * kStrokeBytes +
           strokes.back().points.capacity() * kPointBytes - oldPointCapacity * kPointBytes;
}

// The blob whose last stroke alone differs from the entry's, or which
// appends one, by decoding only that stroke. Call with the entry's mutex
// held; what the entry let go goes to `released`. On failure the entry is
// emptied.
std::shared_ptr<const Document> decodeLastStrokeInto(
    RenderDocumentCache& cache, RenderDocumentEntry& entry, const std::uint8_t* data, std::size_t n,
    std::size_t offset, bool appended, ReleasedContent& released, DocumentLoadInfo& out) {
    Stroke stroke = decodeLastStroke(data, n, offset);
    const std::uint64_t decodedPoints = stroke.points.size();
    // Every stroke below the changed one is left as it is.
    const std::uint64_t strokeCount = entry.document->document.strokes.size();
    const DocumentLineage lineage =
        entry.document->document.lineage.get().next(appended ? strokeCount : strokeCount - 1);
    // A Document that a reader still holds is never changed: the stroke list
    // is copied (sharing every stroke's points, claiming no lineage) instead.
    const bool inPlace = !hasReaders(*entry.document);
    std::shared_ptr<CachedDocument> target =
        inPlace ? entry.document
                : std::make_shared<CachedDocument>(entry.document->document.strokes);
    // Changed in place, it is no longer the place of the lineage it was.
    target->document.lineage.clear();
    try {
        reserveBlob(entry.bytes, n);
        std::vector<Stroke>& strokes = target->document.strokes;
        const std::uint64_t grown = placeLastStroke(strokes, std::move(stroke), appended, released);
        entry.bytes.resize(n);
        std::memcpy(entry.bytes.data(), data, kMaskHeaderSize);
        std::memcpy(entry.bytes.data() + offset, data + offset, n - offset);
        target->document.lineage.set(lineage);
        if (inPlace) {
            entry.documentEstimate += grown;
        } else {
            entry.documentEstimate = documentMemoryEstimate(strokes);
            released.document = std::exchange(entry.document, std::move(target));
        }
        entry.lastStrokeOffset = offset;
        entry.generation = cache.nextGeneration();
        entry.totalBytes.store(entry.bytes.capacity() + entry.documentEstimate,
                               std::memory_order_relaxed);
        out.incremental = true;
        out.copiedDocument = !inPlace;
        out.pointCount = decodedPoints;
        out.generation = entry.generation;
        return shareCachedDocument(entry);
    } catch (...) {
        released = takeContent(entry);
        throw;
    }
}

// The blob decoded in full, kept in the entry when it fits the budget.
// Call with the entry's mutex held; what the entry let go goes to `released`.
std::shared_ptr<const Document> decodeInFull(RenderDocumentCache& cache, RenderDocumentEntry& entry,
                                             const std::uint8_t* data, std::size_t n,
                                             ReleasedContent& released, DocumentLoadInfo& out) {
    std::vector<Stroke> strokes = readMaskBinary(data, n);
    out.pointCount = pointCountOf(strokes);
    const std::uint64_t estimate = documentMemoryEstimate(strokes);
    if (n > cache.budgetBytes() || n + estimate > cache.budgetBytes()) {
        // Too large to keep: returned, not cached, and the entry is emptied.
        auto doc = std::make_shared<const Document>(Document{std::move(strokes)});
        if (entry.document) {
            released = takeContent(entry);
        }
        out.generation = cache.nextGeneration();
        return doc;
    }
    auto cached = std::make_shared<CachedDocument>(std::move(strokes));
    cached->document.lineage.set(DocumentLineage::start());
    MaskBlob copy(data, data + n);
    released.bytes.swap(entry.bytes);
    entry.bytes = std::move(copy);
    released.document = std::exchange(entry.document, std::move(cached));
    entry.documentEstimate = estimate;
    entry.lastStrokeOffset = serializedPrefixSize(entry.document->document.strokes);
    entry.generation = cache.nextGeneration();
    entry.totalBytes.store(n + estimate, std::memory_order_relaxed);
    out.generation = entry.generation;
    return shareCachedDocument(entry);
}

}  // namespace

void RenderDocumentEntry::reset() noexcept {
    (void)takeContent(*this);
}

std::uint64_t documentMemoryEstimate(const std::vector<Stroke>& strokes) noexcept {
    std::uint64_t bytes = strokes.capacity() * kStrokeBytes + sizeof(std::vector<Stroke>);
    for (const Stroke& s : strokes) {
        bytes += s.points.capacity() * kPointBytes;
    }
    return bytes;
}

std::shared_ptr<const Document> shareAsReader(std::shared_ptr<CachedDocument> document) {
    auto lease = std::make_shared<ReaderLease>(std::move(document));
    const Document* doc = &lease->held->document;
    return std::shared_ptr<const Document>(std::move(lease), doc);
}

std::shared_ptr<const Document> shareCachedDocument(const RenderDocumentEntry& entry) {
    if (!entry.document) {
        return {};
    }
    return shareAsReader(entry.document);
}

RenderDocumentCache::RenderDocumentCache(std::uint64_t budgetBytes,
                                         std::uint64_t firstGeneration) noexcept
    : budgetBytes_(budgetBytes), generation_(firstGeneration) {}

std::uint64_t RenderDocumentCache::nextGeneration() noexcept {
    std::uint64_t current = generation_.load(std::memory_order_relaxed);
    do {
        if (current == std::numeric_limits<std::uint64_t>::max()) {
            return 0;
        }
    } while (!generation_.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
    return current;
}

std::shared_ptr<RenderDocumentEntry> RenderDocumentCache::findAndStamp(PF_ProgPtr effect) noexcept {
    for (auto& slot : slots_) {
        if (slot && slot->effectRef == effect) {
            slot->stamp = ++stampCounter_;
            return slot;
        }
    }
    return {};
}

// The last empty slot, or else the least recently used one.
std::size_t RenderDocumentCache::slotToFill() const noexcept {
    std::size_t victim = slots_.size();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i]) {
            victim = i;
        }
    }
    if (victim == slots_.size()) {
        victim = 0;
        for (std::size_t i = 1; i < slots_.size(); ++i) {
            if (slots_[i]->stamp < slots_[victim]->stamp) {
                victim = i;
            }
        }
    }
    return victim;
}

std::shared_ptr<RenderDocumentEntry> RenderDocumentCache::acquire(PF_ProgPtr effect) {
    {
        std::lock_guard lock(mutex_);
        if (auto found = findAndStamp(effect)) {
            return found;
        }
    }
    // Made outside the lock; dropped outside it too when another thread was
    // faster, and the evicted entry is released only after the lock.
    auto fresh = std::make_shared<RenderDocumentEntry>(effect);
    std::shared_ptr<RenderDocumentEntry> evicted;
    std::lock_guard lock(mutex_);
    if (auto found = findAndStamp(effect)) {
        return found;
    }
    fresh->stamp = ++stampCounter_;
    evicted = std::exchange(slots_[slotToFill()], fresh);
    return fresh;
}

std::shared_ptr<RenderDocumentEntry> RenderDocumentCache::find(PF_ProgPtr effect) {
    std::lock_guard lock(mutex_);
    for (auto& slot : slots_) {
        if (slot && slot->effectRef == effect) {
            return slot;
        }
    }
    return {};
}

std::shared_ptr<const Document> RenderDocumentCache::decode(RenderDocumentEntry& entry,
                                                            const std::uint8_t* data, std::size_t n,
                                                            DocumentLoadInfo* info) {
    DocumentLoadInfo local;
    DocumentLoadInfo& out = info != nullptr ? *info : local;
    out = {};
    ReleasedContent released;  // destroyed after the lock below
    std::lock_guard lock(entry.mutex);
    if (entry.document) {
        const ReusablePrefix prefix = findReusablePrefix(entry, data, n);
        if (sameBytes(entry, prefix, data, n)) {
            out.reused = true;
            out.generation = entry.generation;
            return shareCachedDocument(entry);
        }
        if (prefix.offset > 0) {
            return decodeLastStrokeInto(*this, entry, data, n, prefix.offset, prefix.appended,
                                        released, out);
        }
    }
    return decodeInFull(*this, entry, data, n, released, out);
}

std::shared_ptr<const Document> RenderDocumentCache::decodeUncached(const std::uint8_t* data,
                                                                    std::size_t size,
                                                                    DocumentLoadInfo& info) {
    std::vector<Stroke> strokes = readMaskBinary(data, size);
    info.pointCount = pointCountOf(strokes);
    auto doc = std::make_shared<const Document>(Document{std::move(strokes)});
    info.generation = nextGeneration();
    return doc;
}

bool RenderDocumentCache::tryStoreWritten(RenderDocumentEntry& entry, MaskBlob& bytes,
                                          std::shared_ptr<CachedDocument>& document,
                                          std::uint64_t estimate) {
    ReleasedContent released;  // destroyed after the lock and the trim
    {
        std::unique_lock lock(entry.mutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            return false;
        }
        const std::uint64_t lastOffset = serializedPrefixSize(document->document.strokes);
        // The written strokes begin a lineage of their own: nothing says
        // which of them the entry's Document already held.
        document->document.lineage.set(DocumentLineage::start());
        released.bytes.swap(entry.bytes);
        entry.bytes = std::move(bytes);
        bytes.clear();
        released.document = std::exchange(entry.document, std::move(document));
        document.reset();
        entry.documentEstimate = estimate;
        entry.lastStrokeOffset = lastOffset;
        entry.generation = nextGeneration();
        entry.totalBytes.store(entry.bytes.capacity() + estimate, std::memory_order_relaxed);
    }
    trim();
    return true;
}

void RenderDocumentCache::trim() noexcept {
    Slots taken;  // released after the lock
    std::size_t takenCount = 0;
    std::lock_guard lock(mutex_);
    for (;;) {
        std::uint64_t total = 0;
        std::size_t oldest = slots_.size();
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const auto& slot = slots_[i];
            if (!slot) {
                continue;
            }
            total += slot->totalBytes.load(std::memory_order_relaxed);
            if (oldest == slots_.size() || slot->stamp < slots_[oldest]->stamp) {
                oldest = i;
            }
        }
        if (total <= budgetBytes_ || oldest == slots_.size()) {
            break;
        }
        taken[takenCount++] = std::move(slots_[oldest]);
    }
}

void RenderDocumentCache::clear() noexcept {
    Slots taken;  // released after the lock
    std::lock_guard lock(mutex_);
    taken.swap(slots_);
    stampCounter_ = 0;
}

std::shared_ptr<const Document> loadMaskDocument(const PF_InData* in, PF_Handle handle,
                                                 DocumentLoadInfo* info,
                                                 PreviewRequestRef* request) {
    if (request != nullptr) {
        *request = {};
    }
    DocumentLoadInfo local;
    DocumentLoadInfo& out = info != nullptr ? *info : local;
    out = {};

    const std::uint8_t* data = emptyMaskBlob().data();
    std::size_t size = emptyMaskBlob().size();
    std::optional<ScopedHandleLock> lock;
    if (handle != nullptr) {
        size = static_cast<std::size_t>(checkedMaskHandleSize(in, handle));
        lock.emplace(in, handle);
        data = lock->bytes();
    }

    RenderDocumentCache& cache = processCaches().documents;
    std::shared_ptr<const Document> doc;
    if (in != nullptr && in->effect_ref != nullptr) {
        std::shared_ptr<RenderDocumentEntry> entry = cache.acquire(in->effect_ref);
        doc = cache.decode(*entry, data, size, &out);
        entry.reset();
        cache.trim();
    } else {
        doc = cache.decodeUncached(data, size, out);
    }

    if (handle != nullptr && request != nullptr) {
        *request = processCaches().previews.matchBytes(in, data, size, out.generation);
    }
    return doc;
}

}  // namespace brenvallis::ae
