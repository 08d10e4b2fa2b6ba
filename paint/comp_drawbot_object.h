// A DRAWBOT object (a path or a brush) made for one Composition-view draw and
// released on every way out.
#pragma once

#include <utility>

#include "host/host_error.h"
#include "sdk/drawbot.h"

namespace brenvallis {

class CompDrawbotObject {
  public:
    // Holds one object at a time: make it once, after a release again.
    explicit CompDrawbotObject(const DRAWBOT_SupplierSuite1& suite) : suite_(suite) {}
    ~CompDrawbotObject() {
        if (object_ != nullptr) {
            suite_.ReleaseObject(object_);
        }
    }
    CompDrawbotObject(const CompDrawbotObject&) = delete;
    CompDrawbotObject& operator=(const CompDrawbotObject&) = delete;

    void newPath(DRAWBOT_SupplierRef supplier) {
        DRAWBOT_PathRef path = nullptr;
        const PF_Err err = suite_.NewPath(supplier, &path);
        adopt(err, path);
    }
    void newBrush(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA& colour) {
        DRAWBOT_BrushRef brush = nullptr;
        const PF_Err err = suite_.NewBrush(supplier, &colour, &brush);
        adopt(err, brush);
    }

    DRAWBOT_ObjectRef get() const { return object_; }

    // The release of the success path, whose error is reported.
    void release() {
        const DRAWBOT_ObjectRef object = std::exchange(object_, nullptr);
        if (object != nullptr) {
            ae::throwIfHostError(suite_.ReleaseObject(object));
        }
    }

  private:
    // A failed make hands over nothing, whatever the host wrote.
    void adopt(PF_Err err, DRAWBOT_ObjectRef object) {
        ae::throwIfHostError(err);
        object_ = object;
    }

    const DRAWBOT_SupplierSuite1& suite_;
    DRAWBOT_ObjectRef object_ = nullptr;
};

}  // namespace brenvallis
