#pragma once

// Keeps the raster state of each effect instance and raster between renders,
// so that the next frame redraws only what changed. A render leases the cache
// of its key for its duration; the lease hands it back when it ends, on every
// path. Global setdown empties the store and raises its generation, so caches
// leased before it are freed on return instead of stored.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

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
    void release();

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
    // building caches that large.
    using MeasureFn = std::uint64_t (*)(const std::unique_ptr<RasterCache>&);

    explicit RenderHistoryCache(std::uint64_t budgetBytes = kBudgetBytes,
                                MeasureFn measure = &rasterCacheMemoryBytes);
    RenderHistoryCache(const RenderHistoryCache&) = delete;
    RenderHistoryCache& operator=(const RenderHistoryCache&) = delete;

    // The process-wide store.
    static RenderHistoryCache& instance();

    // The stored cache of the effect instance at this raster (its time aside),
    // taken out of the store, or a new one. May throw std::bad_alloc.
    RenderHistoryLease acquire(PF_ProgPtr effect, const RasterGeometry& geometry);

    // Offers the lease's cache back: stored when no setdown happened since the
    // lease was taken and it fits the budget, evicting the oldest entries as
    // needed; freed otherwise.
    void release(RenderHistoryLease& lease);

    // Takes every entry out and raises the generation; the caller frees the
    // returned caches outside every lock.
    std::vector<std::unique_ptr<RasterCache>> takeAll();

    // Observation for tests and diagnostics.
    std::size_t entryCount();
    std::uint64_t generation();
    std::uint64_t storedBytes();

  private:
    struct Entry {
        PF_ProgPtr effect;
        RasterGeometry geometry;
        std::unique_ptr<RasterCache> cache;
        std::uint64_t stamp;
        std::uint64_t sizeBytes;
    };

    static bool sameKey(const Entry& entry, PF_ProgPtr effect, const RasterGeometry& geometry);

    const std::uint64_t budgetBytes_;
    const MeasureFn measure_;
    std::mutex mutex_;
    std::vector<Entry> entries_;      // under mutex_, at most kMaxEntries
    std::uint64_t stampCounter_ = 0;  // under mutex_
    std::uint64_t generation_ = 0;    // under mutex_
};

}  // namespace brenvallis::ae
