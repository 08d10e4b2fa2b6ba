#include "host/process_caches.h"

#include <new>

#include "core/worker_pool.h"

namespace brenvallis::ae {

ProcessCaches& processCaches() {
    static ProcessCaches caches;
    return caches;
}

void releaseProcessCaches() {
    ProcessCaches& caches = processCaches();
    caches.previews.closeAll();
    // Freed last, after the pool and the documents, outside every lock.
    const RenderHistoryCache::TakenCaches taken = caches.history.takeAll();
    // The pool is made on its first use, normally the first parallel loop.
    // Asking for it before then makes it; without memory for that there was
    // no pool and no worker to stop, and setdown goes on.
    WorkerPool* pool = nullptr;
    try {
        pool = &WorkerPool::instance();
    } catch (const std::bad_alloc&) {
    }
    if (pool != nullptr) {
        pool->stop();
    }
    caches.documents.clear();
}

}  // namespace brenvallis::ae
