#pragma once

// Keeps the raster state of each effect instance and raster between renders,
// so that the next frame redraws only what changed. A render leases the cache
// of its key for its duration; the lease hands it back when it ends, on every
// path. Global setdown empties the store and raises its generation, so caches
// leased before it are freed on return instead of stored.
//
// Nothing here allocates after construction but a new cache in acquire():
// a lease returns from a render that failed for lack of memory, in a
// destructor, and setdown runs when memory may be gone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/raster.h"
#include "core/raster_geometry.h"
#include "sdk/ae_types.h"

namespace brenvallis::ae {

class RenderHistoryCache;

// One render's hold on a cache. Moving it moves the hold; its destructor
// returns the cache to the store it came from.
class RenderHistoryLease {
  public:
    RenderHistoryLease() = default;
    RenderHistoryLease(RenderHistoryLease&& other) noexcept;
    RenderHistoryLease& operator=(RenderHistoryLease&& other) noexcept;
    RenderHistoryLease(const RenderHistoryLease&) = delete;
    RenderHistoryLease& operator=(const RenderHistoryLease&) = delete;
    ~RenderHistoryLease();

    PF_ProgPtr effect() const { return effect_; }
    const RasterGeometry& geometry() const { return geometry_; }
    std::uint64_t generation() const { return generation_; }

    // The holder the render passes to renderMaskRaster.
    std::unique_ptr<RasterCache>& cache() { return cache_; }

    // Returns the cache now (the destructor then has nothing left to do).
    void release() noexcept;

  private:
    friend class RenderHistoryCache;

    RenderHistoryCache* store_ = nullptr;
    PF_ProgPtr effect_ = nullptr;
    RasterGeometry geometry_;
    std::uint64_t generation_ = 0;
    std::unique_ptr<RasterCache> cache_;
};

class RenderHistoryCache {
  public:
    static constexpr std::uint64_t kBudgetBytes = 512ull * 1024 * 1024;
    static constexpr std::size_t kMaxEntries = 8;

    // How much memory a cache holds; the seam lets tests give sizes without
    // building caches that large. It must not allocate.
    using MeasureFn = std::uint64_t (*)(const std::unique_ptr<RasterCache>&);

    // The caches takeAll() took out, freed when this is destroyed.
    struct TakenCaches {
        std::array<std::unique_ptr<RasterCache>, kMaxEntries> caches;
        std::size_t count = 0;
        std::size_t size() const noexcept { return count; }
    };

    explicit RenderHistoryCache(std::uint64_t budgetBytes = kBudgetBytes,
                                MeasureFn measure = &rasterCacheMemoryBytes);
    RenderHistoryCache(const RenderHistoryCache&) = delete;
    RenderHistoryCache& operator=(const RenderHistoryCache&) = delete;

    // The stored cache of the effect instance at this raster (its time aside),
    // taken out of the store, or a new one. May throw std::bad_alloc.
    RenderHistoryLease acquire(PF_ProgPtr effect, const RasterGeometry& geometry);

    // Offers the lease's cache back: stored when no setdown happened since the
    // lease was taken and it fits the budget, evicting the oldest entries as
    // needed; freed otherwise, after the lock.
    void release(RenderHistoryLease& lease) noexcept;

    // Takes every entry out and raises the generation; the caller frees the
    // returned caches outside every lock.
    TakenCaches takeAll() noexcept;

    // Observation for tests and diagnostics.
    std::size_t entryCount();
    std::uint64_t generation();
    std::uint64_t storedBytes();

  private:
    struct Entry {
        PF_ProgPtr effect = nullptr;
        RasterGeometry geometry;
        std::unique_ptr<RasterCache> cache;
        std::uint64_t stamp = 0;
        std::uint64_t sizeBytes = 0;
    };

    // Caches an offer pushed out: the same key's older entry and the
    // oldest entries over the budget, freed after the lock.
    using Evicted = std::array<std::unique_ptr<RasterCache>, kMaxEntries>;

    static bool sameKey(const Entry& entry, PF_ProgPtr effect, const RasterGeometry& geometry);
    // Moves entry i's cache out and closes the gap with the last entry.
    std::unique_ptr<RasterCache> removeEntry(std::size_t i) noexcept;
    std::size_t oldestEntry() const noexcept;
    std::uint64_t totalBytes() const noexcept;
    // Makes room for an offer of `size` bytes from this key.
    void evictFor(const RenderHistoryLease& lease, std::uint64_t size, Evicted& evicted,
                  std::size_t& evictedCount) noexcept;

    const std::uint64_t budgetBytes_;
    const MeasureFn measure_;
    std::mutex mutex_;
    std::array<Entry, kMaxEntries> entries_;  // the first count_ under mutex_
    std::size_t count_ = 0;                   // under mutex_
    std::uint64_t stampCounter_ = 0;          // under mutex_
    std::uint64_t generation_ = 0;            // under mutex_
};

}  // namespace brenvallis::ae
