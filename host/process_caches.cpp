#include "host/process_caches.h"

#include "core/worker_pool.h"
#include "host/preview_session.h"

namespace brenvallis::ae {

ProcessCaches& processCaches() {
    static ProcessCaches caches;
    return caches;
}

void releaseProcessCaches() {
    ProcessCaches& caches = processCaches();
    closeAllPreviewSessions();
    // Freed last, after the pool and the documents, outside every lock.
    const RenderHistoryCache::TakenCaches taken = caches.history.takeAll();
    WorkerPool::instance().stop();
    caches.documents.clear();
}

}  // namespace brenvallis::ae
