#pragma once

// The plug-in's process-wide caches and its preview registry, in one place:
// made on first use, emptied by global setdown in one order, and otherwise
// reached only through processCaches(). Tests make their own objects of these
// classes instead.

#include "host/preview_session.h"
#include "host/render_document_cache.h"
#include "host/render_history_cache.h"

namespace brenvallis::ae {

// Sessions refer to the registry that made them, so it is declared first
// and destroyed last.
struct ProcessCaches {
    PreviewSessionRegistry previews;
    RenderDocumentCache documents;
    RenderHistoryCache history;
};

ProcessCaches& processCaches();

// Global setdown: the preview sessions first (they may hold history
// entries), then the history, the worker pool and the documents. Needs no
// memory, so it completes even when memory has run out (also in a process
// that never made the worker pool).
void releaseProcessCaches();

}  // namespace brenvallis::ae
