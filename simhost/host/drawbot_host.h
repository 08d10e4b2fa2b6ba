// The simulated host's DRAWBOT: the Draw, Supplier, Surface and Path suites,
// the Custom UI suite's drawing reference and the overlay theme suite, all
// recording what the plug-in draws into one DrawbotSurfaceRecord per draw.
// Every object the plug-in makes (brush, pen, path, font, image) is counted
// while it lives; any call can be made to fail; refs the host never handed
// out, objects used after their release, unbalanced state pops and calls on
// an ended draw count as misuses.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/ae_events.h"
#include "sdk/drawbot.h"
#include "simhost/host/drawbot_record.h"

namespace brenvallis::simhost {

class BasicSuite;

enum class DrawbotObjectKind { Brush, Pen, Path, Font, Image };

class DrawbotHost {
  public:
    // The newest DrawbotHost is the one the suite functions reach.
    DrawbotHost();
    ~DrawbotHost();
    DrawbotHost(const DrawbotHost&) = delete;
    DrawbotHost& operator=(const DrawbotHost&) = delete;

    // Offers "DRAWBOT Draw Suite" 1, "DRAWBOT Supplier Suite" 1, "DRAWBOT
    // Surface Suite" 2, "DRAWBOT Path Suite" 1, "PF Effect Custom UI Suite" 2
    // and "PF Effect Custom UI Overlay Theme Suite" 1.
    void provideSuites(BasicSuite& basic);

    // Opens a draw of `context` on a new surface of width x height: the
    // context's drawing reference until endDraw. Returns the surface's index.
    std::size_t beginDraw(PF_Context& context, int width, int height);
    // Ends it: the context has no drawing reference, and the surface records
    // how many states were left pushed.
    void endDraw(PF_Context& context);

    // Every surface drawn so far, oldest first (beginDraw may move them).
    const std::vector<DrawbotSurfaceRecord>& surfaces() const { return surfaces_; }
    const DrawbotSurfaceRecord& surface(std::size_t index) const { return surfaces_.at(index); }
    const DrawbotSurfaceRecord& lastSurface() const { return surfaces_.back(); }

    // The nth DRAWBOT call from now (1 = the next one) returns `err` and does
    // nothing; 0 stops failing. Every function of the six suites counts.
    void failNthCall(int nth, PF_Err err = 4);
    int calls() const;
    // Releases made to fail: the host kept those objects alive.
    int refusedReleases() const;

    int liveObjects() const;
    int liveObjects(DrawbotObjectKind kind) const;
    int createdObjects(DrawbotObjectKind kind) const;
    int misuses() const;
    // Surfaces whose draw ended with states still pushed, plus draws not ended.
    int unbalancedDraws() const;
    // No live object, no misuse, every draw ended with its states popped.
    bool tidy() const;

    // What the supplier answers.
    void setDefaultFontSize(float size) { defaultFontSize_ = size; }
    void setSupportsText(bool supports) { supportsText_ = supports; }
    void setScreenScale(float scale) { screenScale_ = scale; }

    static DrawbotHost* active();

  private:
    struct Calls;  // the suite functions
    struct Object {
        DrawbotObjectKind kind = DrawbotObjectKind::Brush;
        int refs = 1;  // 0 once released; kept so later use is seen
        DRAWBOT_ColorRGBA color{};
        float size = 0.0f;  // pen width, font size
        std::vector<DrawbotPathSegment> path;
        std::shared_ptr<const DrawbotImagePixels> image;
    };
    struct SurfaceState {
        DRAWBOT_Rect32 clip{};
        DRAWBOT_MatrixF32 matrix{};
    };
    // One draw's three refs (the addresses of its tags) and its state.
    struct Target {
        char drawTag = 0;
        char supplierTag = 0;
        char surfaceTag = 0;
        std::size_t surfaceIndex = 0;
        PF_Context* context = nullptr;
        bool open = true;
        SurfaceState state;
        std::vector<SurfaceState> stack;
        DRAWBOT_InterpolationPolicy interpolation = kDRAWBOT_InterpolationPolicy_Med;
        DRAWBOT_AntiAliasPolicy antiAlias = kDRAWBOT_AntiAliasPolicy_Med;
    };
    enum class RefKind { Draw, Supplier, Surface };

    Target* findTarget(const void* ref, RefKind kind);
    Object* findObject(const void* ref, DrawbotObjectKind kind);
    void* makeObject(Object object);
    DrawbotOp& record(Target& target, DrawbotOpKind kind);

    mutable std::mutex mutex_;
    std::vector<DrawbotSurfaceRecord> surfaces_;
    std::vector<std::unique_ptr<Target>> targets_;
    std::map<const void*, std::pair<Target*, RefKind>> refs_;
    std::map<const void*, std::unique_ptr<Object>> objects_;
    int created_[5] = {};
    int live_[5] = {};
    int calls_ = 0;
    int failAt_ = 0;
    PF_Err failErr_ = 0;
    int refusedReleases_ = 0;
    int misuses_ = 0;
    float defaultFontSize_ = 12.0f;
    bool supportsText_ = true;
    float screenScale_ = 1.0f;
    DrawbotHost* previous_ = nullptr;
};

}  // namespace brenvallis::simhost
