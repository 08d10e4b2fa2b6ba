/*
 * Lends raster caches out of a small fixed array and takes them back. acquire() moves a matching
 * cache out of the store, so two renders of one key never work on the same cache; ending the lease
 * hands it to the store's release(), which measures it, compares generations, evicts and stores.
 * The first count_ slots are kept dense but in no order, so age is read from stamps. Caches leave
 * the array by move under the mutex and are destroyed after it is unlocked.
 */
#include "host/render_history_cache.h"

#include <utility>

namespace brenvallis::ae {

// Emptying other.store_ is what ends the old lease's hold: its destructor then returns nothing.
RenderHistoryLease::RenderHistoryLease(RenderHistoryLease&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)),
      effect_(other.effect_),
      geometry_(other.geometry_),
      generation_(other.generation_),
      cache_(std::move(other.cache_)) {}

RenderHistoryLease& RenderHistoryLease::operator=(RenderHistoryLease&& other) noexcept {
    if (this != &other) {
        // The cache held so far goes back to its own store first; overwriting cache_ directly
        // would free it instead.
        release();
        store_ = std::exchange(other.store_, nullptr);
        effect_ = other.effect_;
        geometry_ = other.geometry_;
        generation_ = other.generation_;
        cache_ = std::move(other.cache_);
    }
    return *this;
}

RenderHistoryLease::~RenderHistoryLease() {
    release();
}

void RenderHistoryLease::release() noexcept {
    // store_ is cleared before the call, so a second release() does nothing. The pointer is not
    // owned, so the store must outlive its leases.
    if (RenderHistoryCache* store = std::exchange(store_, nullptr)) {
        store->release(*this);
    }
    cache_.reset();
}

RenderHistoryCache::RenderHistoryCache(std::uint64_t budgetBytes, MeasureFn measure)
    : budgetBytes_(budgetBytes), measure_(measure) {}

bool RenderHistoryCache::sameKey(const Entry& entry, PF_ProgPtr effect,
                                 const RasterGeometry& geometry) {
    return entry.effect == effect && entry.geometry.sameRaster(geometry);
}

// Needs the mutex and i < count_. Removing slot 0 of three drops count_ to 2, moves slot 2 into
// slot 0 and resets slot 2.
std::unique_ptr<RasterCache> RenderHistoryCache::removeEntry(std::size_t i) noexcept {
    std::unique_ptr<RasterCache> cache = std::move(entries_[i].cache);
    --count_;
    if (i != count_) {
        entries_[i] = std::move(entries_[count_]);
    }
    entries_[count_] = Entry{};
    return cache;
}

// Gives 0 for an empty store too, so callers check count_ first.
std::size_t RenderHistoryCache::oldestEntry() const noexcept {
    std::size_t oldest = 0;
    for (std::size_t i = 1; i < count_; ++i) {
        if (entries_[i].stamp < entries_[oldest].stamp) {
            oldest = i;
        }
    }
    return oldest;
}

std::uint64_t RenderHistoryCache::totalBytes() const noexcept {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        total += entries_[i].sizeBytes;
    }
    return total;
}

RenderHistoryLease RenderHistoryCache::acquire(PF_ProgPtr effect, const RasterGeometry& geometry) {
    RenderHistoryLease lease;
    lease.store_ = this;
    lease.effect_ = effect;
    lease.geometry_ = geometry;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Read under the same lock as the search, so a takeAll() from here on makes the numbers
        // differ.
        lease.generation_ = generation_;
        for (std::size_t i = 0; i < count_; ++i) {
            if (sameKey(entries_[i], effect, geometry)) {
                lease.cache_ = removeEntry(i);
                break;
            }
        }
    }
    if (!lease.cache_) {
        // Built outside the lock. If this throws, the lease's destructor finds no cache and stores
        // nothing.
        lease.cache_ = makeRasterCache();
    }
    return lease;
}

void RenderHistoryCache::evictFor(const RenderHistoryLease& lease, std::uint64_t size,
                                  Evicted& evicted, std::size_t& evictedCount) noexcept {
    // A render of the same key that returned earlier loses: the cache
    // returned last wins.
    for (std::size_t i = count_; i-- > 0;) {
        if (sameKey(entries_[i], lease.effect_, lease.geometry_)) {
            evicted[evictedCount++] = removeEntry(i);
        }
    }
    std::uint64_t total = size + totalBytes();
    // With a budget of 512, entries of 300 (oldest) and 200 and an offer of 100, the total of 600
    // drops to 300 after one eviction. The loop also leaves a free slot for the offer.
    while (count_ > 0 && (total > budgetBytes_ || count_ >= kMaxEntries)) {
        const std::size_t oldest = oldestEntry();
        total -= entries_[oldest].sizeBytes;
        evicted[evictedCount++] = removeEntry(oldest);
    }
}

void RenderHistoryCache::release(RenderHistoryLease& lease) noexcept {
    std::unique_ptr<RasterCache> cache = std::move(lease.cache_);
    if (!cache) {
        return;
    }
    // Measured once, unlocked; the stored figure is what later totals add up.
    const std::uint64_t size = measure_(cache);
    // Freed after the lock: evicted entries, and the cache itself when refused.
    Evicted evicted;
    std::size_t evictedCount = 0;
    if (size <= budgetBytes_) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lease.generation_ == generation_) {
            evictFor(lease, size, evicted, evictedCount);
            entries_[count_++] =
                Entry{lease.effect_, lease.geometry_, std::move(cache), ++stampCounter_, size};
        }
    }
    // `cache` (when not stored) and `evicted` are freed here, unlocked.
}

RenderHistoryCache::TakenCaches RenderHistoryCache::takeAll() noexcept {
    TakenCaches taken;
    std::lock_guard<std::mutex> lock(mutex_);
    while (count_ > 0) {
        taken.caches[taken.count++] = removeEntry(count_ - 1);
    }
    // Raised under the lock that emptied the store, so a lease returns either before, and is taken
    // here, or after, and is refused.
    ++generation_;
    return taken;
}

std::size_t RenderHistoryCache::entryCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

std::uint64_t RenderHistoryCache::generation() {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
}

std::uint64_t RenderHistoryCache::storedBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return totalBytes();
}

}  // namespace brenvallis::ae
