#pragma once

#include <utility>

#include "host/host_error.h"
#include "sdk/drawbot.h"

namespace brenvallis {

// A path made for one fill, released on every way out.
class ScopedDrawbotPath {
  public:
    ScopedDrawbotPath(const DRAWBOT_SupplierSuite1& suite, DRAWBOT_SupplierRef supplier)
        : suite_(suite) {
        const PF_Err err = suite_.NewPath(supplier, &path_);
        if (err != PF_Err_NONE) {
            path_ = nullptr;
            ae::throwHostError(err);
        }
    }
    ~ScopedDrawbotPath() {
        if (path_ != nullptr) {
            suite_.ReleaseObject(path_);
        }
    }
    ScopedDrawbotPath(const ScopedDrawbotPath&) = delete;
    ScopedDrawbotPath& operator=(const ScopedDrawbotPath&) = delete;

    DRAWBOT_PathRef get() const { return path_; }
    // The release of the success path, whose error is reported.
    void release() { ae::throwIfHostError(suite_.ReleaseObject(std::exchange(path_, nullptr))); }

  private:
    const DRAWBOT_SupplierSuite1& suite_;
    DRAWBOT_PathRef path_ = nullptr;
};

// The panels' text size: the host's default size, at most 11; an answer that
// is no size at all (0, negative, NaN) keeps 11.
inline float panelFontSize(float hostSize) {
    constexpr float kMaxFontSize = 11.0f;
    return hostSize > 0.0f && hostSize < kMaxFontSize ? hostSize : kMaxFontSize;
}

}  // namespace brenvallis
