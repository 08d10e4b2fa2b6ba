// The Stroke Stack's own hold on the mask it shows. The render document
// cache keeps the Documents of masks within its budget; a larger mask would
// be decoded in full again by every draw of the panel, every cursor event
// over its band and every event of a drag in it. The holder keeps that one
// Document, with the bytes it was decoded from or that the panel wrote, for
// as long as "Mask Strokes" holds exactly those bytes: the handle is
// compared byte for byte on every load, so a changed mask is always decoded
// again. One holder a Stroke Stack context, one Document each.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/mask_format.h"
#include "core/stroke.h"
#include "sdk/ae_effect.h"

namespace brenvallis {

namespace ae {
struct DocumentLoadInfo;
struct WrittenMask;
}  // namespace ae

class MaskDocumentHolder {
  public:
    // How a Document is loaded when the held one does not match: through
    // the render document cache (loadMaskDocument); tests count or fail it.
    using Loader = std::shared_ptr<const Document> (*)(const PF_InData* in, PF_Handle handle,
                                                       ae::DocumentLoadInfo* info);

    MaskDocumentHolder() noexcept;
    explicit MaskDocumentHolder(Loader loader) noexcept : loader_(loader) {}
    MaskDocumentHolder(const MaskDocumentHolder&) = delete;
    MaskDocumentHolder& operator=(const MaskDocumentHolder&) = delete;

    // The Document of the handle's bytes, with what loadMaskDocument would
    // say of it in `info`. Bytes equal to the held ones return the held
    // Document (reused, its generation); otherwise the held one is let go
    // and the bytes are loaded, and held when the render document cache
    // does not keep their Document. Errors of the load propagate with
    // nothing held; running out of memory while keeping the bytes only
    // leaves them unheld.
    std::shared_ptr<const Document> load(const PF_InData* in, PF_Handle handle,
                                         ae::DocumentLoadInfo* info);

    // After the panel's own write of the mask: the bytes now in the handle
    // and their Document are taken over (moved, not copied) when the render
    // document cache does not keep them, so the next load decodes nothing;
    // a write the cache keeps, or one that left no Document, lets go of what
    // was held. Equal bytes, not written, leave the hold as it was. Call
    // only after a write that completed. Allocates nothing.
    void keepWritten(ae::WrittenMask& written) noexcept;

    bool holds() const noexcept { return document_ != nullptr; }

    // Lets go of the Document and the bytes. Allocates nothing.
    void release() noexcept;

    void setLoader(Loader loader) noexcept { loader_ = loader; }

  private:
    std::shared_ptr<const Document> reuse(ae::DocumentLoadInfo* info) const;
    void hold(const PF_InData* in, PF_Handle handle, std::size_t size,
              std::shared_ptr<const Document> document, std::uint64_t generation) noexcept;

    Loader loader_;
    MaskBlob bytes_;
    std::shared_ptr<const Document> document_;
    std::uint64_t generation_ = 0;
};

}  // namespace brenvallis
