#include "panel/mask_document_holder.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "host/mask_store.h"
#include "host/mask_writers.h"
#include "host/process_caches.h"
#include "host/render_document_cache.h"

namespace brenvallis {

namespace {

std::shared_ptr<const Document> loadThroughRenderCache(const PF_InData* in, PF_Handle handle,
                                                       ae::DocumentLoadInfo* info) {
    return ae::loadMaskDocument(in, handle, info);
}

// Whether the render document cache holds this very Document for the effect
// instance, so that the next load finds it there. Never waits for a render
// that is decoding: a busy entry counts as not holding it.
bool renderCacheKeeps(const PF_InData* in, std::uint64_t generation) noexcept {
    if (in == nullptr || in->effect_ref == nullptr || generation == 0) {
        return false;
    }
    const std::shared_ptr<ae::RenderDocumentEntry> entry =
        ae::processCaches().documents.find(in->effect_ref);
    if (!entry) {
        return false;
    }
    std::unique_lock lock(entry->mutex, std::try_to_lock);
    return lock.owns_lock() && entry->document != nullptr && entry->generation == generation;
}

}  // namespace

MaskDocumentHolder::MaskDocumentHolder() noexcept : loader_(&loadThroughRenderCache) {}

std::shared_ptr<const Document> MaskDocumentHolder::load(const PF_InData* in, PF_Handle handle,
                                                         ae::DocumentLoadInfo* info) {
    ae::DocumentLoadInfo local;
    ae::DocumentLoadInfo& out = info != nullptr ? *info : local;
    if (handle == nullptr) {
        release();
        return loader_(in, handle, &out);
    }
    const auto size = static_cast<std::size_t>(ae::checkedMaskHandleSize(in, handle));
    if (document_ && size == bytes_.size()) {
        const ae::ScopedHandleLock lock(in, handle);
        if (std::memcmp(lock.bytes(), bytes_.data(), size) == 0) {
            return reuse(&out);
        }
    }
    // A stale Document is never returned, even when the load below fails.
    // The bytes' storage stays for the copy of the new bytes: a mask edited
    // again and again is copied into memory already in use.
    document_.reset();
    bytes_.clear();
    std::shared_ptr<const Document> document;
    try {
        document = loader_(in, handle, &out);
    } catch (...) {
        release();
        throw;
    }
    if (renderCacheKeeps(in, out.generation)) {
        release();
    } else {
        hold(in, handle, size, document, out.generation);
    }
    return document;
}

std::shared_ptr<const Document> MaskDocumentHolder::reuse(ae::DocumentLoadInfo* info) const {
    *info = {};
    info->reused = true;
    info->generation = generation_;
    return document_;
}

void MaskDocumentHolder::hold(const PF_InData* in, PF_Handle handle, std::size_t size,
                              std::shared_ptr<const Document> document,
                              std::uint64_t generation) noexcept {
    try {
        if (size > bytes_.capacity()) {
            MaskBlob().swap(bytes_);  // never two buffers at once
        }
        const ae::ScopedHandleLock lock(in, handle);
        bytes_.assign(lock.bytes(), lock.bytes() + size);
    } catch (...) {
        // Not kept: the next load decodes again.
        release();
        return;
    }
    document_ = std::move(document);
    generation_ = generation;
}

void MaskDocumentHolder::keepWritten(ae::WrittenMask& written) noexcept {
    if (!written.written) {
        return;
    }
    if (written.cached || !written.document) {
        release();
        return;
    }
    // The written buffer replaces the held one: no copy of the mask.
    bytes_ = std::move(written.bytes);
    document_ = std::move(written.document);
    generation_ = written.generation;
}

void MaskDocumentHolder::release() noexcept {
    MaskBlob().swap(bytes_);
    document_.reset();
    generation_ = 0;
}

}  // namespace brenvallis
