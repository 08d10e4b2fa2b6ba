#include "host/render_history_cache.h"

#include <algorithm>
#include <utility>

#include "core/worker_pool.h"
#include "host/effect_handlers.h"
#include "host/render_document_cache.h"

namespace brenvallis::ae {

RenderHistoryLease::RenderHistoryLease(RenderHistoryLease&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)),
      effect_(other.effect_),
      geometry_(other.geometry_),
      generation_(other.generation_),
      cache_(std::move(other.cache_)) {}

RenderHistoryLease& RenderHistoryLease::operator=(RenderHistoryLease&& other) noexcept {
    if (this != &other) {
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

void RenderHistoryLease::release() {
    if (RenderHistoryCache* store = std::exchange(store_, nullptr)) {
        store->release(*this);
    }
    cache_.reset();
}

RenderHistoryCache::RenderHistoryCache(std::uint64_t budgetBytes, MeasureFn measure)
    : budgetBytes_(budgetBytes), measure_(measure) {
    entries_.reserve(kMaxEntries);
}

RenderHistoryCache& RenderHistoryCache::instance() {
    static RenderHistoryCache store;
    return store;
}

bool RenderHistoryCache::sameKey(const Entry& entry, PF_ProgPtr effect,
                                 const RasterGeometry& geometry) {
    return entry.effect == effect && entry.geometry.sameRaster(geometry);
}

RenderHistoryLease RenderHistoryCache::acquire(PF_ProgPtr effect, const RasterGeometry& geometry) {
    RenderHistoryLease lease;
    lease.store_ = this;
    lease.effect_ = effect;
    lease.geometry_ = geometry;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lease.generation_ = generation_;
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
            return sameKey(e, effect, geometry);
        });
        if (found != entries_.end()) {
            lease.cache_ = std::move(found->cache);
            entries_.erase(found);
        }
    }
    if (!lease.cache_) {
        lease.cache_ = makeRasterCache();
    }
    return lease;
}

void RenderHistoryCache::release(RenderHistoryLease& lease) {
    std::unique_ptr<RasterCache> cache = std::move(lease.cache_);
    if (!cache) {
        return;
    }
    const std::uint64_t size = measure_(cache);
    // Freed after the lock: evicted entries, and the cache itself when refused.
    std::vector<Entry> evicted;
    if (size <= budgetBytes_) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lease.generation_ == generation_) {
            evicted.reserve(entries_.size());
            // A render of the same key that returned earlier loses: the cache
            // returned last wins.
            for (auto it = entries_.begin(); it != entries_.end();) {
                if (sameKey(*it, lease.effect_, lease.geometry_)) {
                    evicted.push_back(std::move(*it));
                    it = entries_.erase(it);
                } else {
                    ++it;
                }
            }
            std::uint64_t total = size;
            for (const Entry& e : entries_)
                total += e.sizeBytes;
            while (!entries_.empty() && (total > budgetBytes_ || entries_.size() >= kMaxEntries)) {
                const auto oldest = std::min_element(
                    entries_.begin(), entries_.end(),
                    [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; });
                total -= oldest->sizeBytes;
                evicted.push_back(std::move(*oldest));
                entries_.erase(oldest);
            }
            entries_.push_back(
                Entry{lease.effect_, lease.geometry_, std::move(cache), ++stampCounter_, size});
        }
    }
    // `cache` (when not stored) and `evicted` are freed here, unlocked.
}

std::vector<std::unique_ptr<RasterCache>> RenderHistoryCache::takeAll() {
    std::vector<Entry> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken.swap(entries_);
        ++generation_;
    }
    std::vector<std::unique_ptr<RasterCache>> caches;
    caches.reserve(taken.size());
    for (Entry& e : taken)
        caches.push_back(std::move(e.cache));
    return caches;
}

std::size_t RenderHistoryCache::entryCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

std::uint64_t RenderHistoryCache::generation() {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
}

std::uint64_t RenderHistoryCache::storedBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint64_t total = 0;
    for (const Entry& e : entries_)
        total += e.sizeBytes;
    return total;
}

void releaseRenderCaches() {
    // Freed last, after the pool and the document cache, outside every lock.
    std::vector<std::unique_ptr<RasterCache>> taken = RenderHistoryCache::instance().takeAll();
    WorkerPool::instance().stop();
    clearRenderDocumentCache();
}

}  // namespace brenvallis::ae
