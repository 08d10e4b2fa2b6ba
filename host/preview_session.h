#pragma once

#include "host/mask_store.h"
#include "host/preview_pacer.h"
#include "sdk/ae_effect.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace brenvallis {
struct Document;
}

namespace brenvallis::ae {

// A document together with the document generation that came with it.
struct PreviewDocumentRef {
    std::shared_ptr<const Document> document;
    std::uint64_t serial = 0;

    explicit operator bool() const { return document != nullptr; }
};

class PreviewSession;
class PreviewSessionRegistry;

// A render's claim on the live request it draws. Holding it keeps the session
// alive until the render is done with it.
struct PreviewRequestRef {
    std::shared_ptr<PreviewSession> session;
    std::uint64_t token = 0;

    // Reports the frame as delivered; called after the frame was drawn.
    void acknowledge(std::int64_t nowUs) const;
};

// A registry's preview counters, read one by one.
struct PreviewStats {
    std::uint64_t requests = 0;   // publishes on an active session
    std::uint64_t hints = 0;      // acknowledged frames
    std::uint64_t deferrals = 0;  // publishes the pacer held back
    std::uint64_t timeouts = 0;   // requests the watchdog gave up on
};

// The live preview of one stroke being painted. Painting owns it from pen-down
// to pen-up and publishes every write of the growing stroke; a render that
// finds exactly the pen-down bytes (the base) with the published stroke (the
// delta) appended draws the latest state and acknowledges it, which paces the
// next write. Sessions are made by a PreviewSessionRegistry, which must
// outlive every end, publish and acknowledgement of its sessions.
//
// UI thread: PreviewSessionRegistry::open and liveDocument, mayPublish,
// publish, end.
// Render threads: PreviewSessionRegistry::matchBytes,
// PreviewRequestRef::acknowledge.
class PreviewSession {
    struct Private {};

  public:
    // Bases and deltas above this are not kept: such a session paces on the
    // clock alone and no render matches it.
    static constexpr std::size_t kMaxPreviewBytes = 4u << 20;
    // Learned pacing carries over to the next stroke for this long.
    static constexpr std::int64_t kPacingCarryOverUs = 30'000'000;

    PreviewSession(Private, PreviewSessionRegistry& registry);
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

    static void end(std::shared_ptr<PreviewSession>& ref);
    static bool mayPublish(const std::shared_ptr<PreviewSession>& ref, std::int64_t nowUs);
    static void publish(const std::shared_ptr<PreviewSession>& ref, const PF_InData* inData,
                        SharedMaskBytes deltaBytes, std::int64_t nowUs);

    // Ends the session without saving its pacing.
    void close();

    // Whether `data` is this session's base with the stroke count raised by
    // one and `delta`'s stroke appended. Base and delta are immutable, so no
    // lock is needed.
    bool extendsBase(const MaskBlob* delta, const void* data, std::size_t size) const;

    // A consistent copy of the session's state, for diagnostics and tests.
    struct State {
        bool active = false;
        bool hasBase = false;
        bool hasDelta = false;
        std::int64_t time = 0;
        std::uint64_t timeScale = 0;
        std::uint64_t cachedGeneration = 0;
        std::uint64_t cachedToken = 0;
        std::uint64_t documentSerial = 0;
        PreviewPacer pacer;
    };
    State state() const;
    const SharedMaskBytes& base() const { return base_; }

  private:
    friend struct PreviewRequestRef;
    friend class PreviewSessionRegistry;

    bool sameTimeLocked(const PF_InData& inData) const;

    PreviewSessionRegistry& registry_;
    mutable std::mutex mutex_;
    PreviewPacer pacer_;
    SharedMaskBytes base_;  // set at creation, never changed
    SharedMaskBytes delta_;
    std::int64_t time_ = 0;
    std::uint64_t timeScale_ = 0;
    bool active_ = true;
    bool hasBase_ = false;
    std::uint64_t cachedGeneration_ = 0;
    std::uint64_t cachedToken_ = 0;
    std::shared_ptr<const Document> document_;
    std::uint64_t documentSerial_ = 0;
};

// One slot of the registry: the latest session of an effect instance, and
// the pacing its last stroke left behind.
struct PreviewSessionSlot {
    PF_ProgPtr effect = nullptr;  // null: free
    std::weak_ptr<PreviewSession> session;
    PacingSnapshot pacing;
    std::int64_t savedAtUs = 0;
    std::uint64_t timeScale = 0;
};

// Knows the session of each effect instance, and counts what its sessions
// did. Holds only weak references, so it never keeps a session alive. The
// plug-in's one registry lives in ProcessCaches.
class PreviewSessionRegistry {
  public:
    static constexpr std::size_t kSlotCount = 32;

    PreviewSessionRegistry() = default;
    PreviewSessionRegistry(const PreviewSessionRegistry&) = delete;
    PreviewSessionRegistry& operator=(const PreviewSessionRegistry&) = delete;

    // Starts the live preview of a stroke of `inData`'s effect instance from
    // `baseBytes`, the parameter's bytes at pen-down, closing the instance's
    // previous session and taking over the pacing its last stroke learned.
    std::shared_ptr<PreviewSession> open(const PF_InData* inData, SharedMaskBytes baseBytes,
                                         PreviewDocumentRef documentRef);
    // The live request of the effect's session when `data` is that session's
    // base with its published stroke appended, at the session's time.
    PreviewRequestRef matchBytes(const PF_InData* inData, const void* data, std::size_t size,
                                 std::uint64_t generation);
    // The document of the effect's active session at the record's time.
    PreviewDocumentRef liveDocument(const PF_InData* inData);

    std::shared_ptr<PreviewSession> find(PF_ProgPtr effect);
    // A copy of slot `index`, for diagnostics and tests.
    PreviewSessionSlot slot(std::size_t index);
    PreviewStats stats() const;

    // Closes every open session and empties the slots (global setdown). The
    // counters stay.
    void closeAll();

  private:
    friend class PreviewSession;
    friend struct PreviewRequestRef;

    struct Counters {
        std::atomic<std::uint64_t> requests{0};
        std::atomic<std::uint64_t> hints{0};
        std::atomic<std::uint64_t> deferrals{0};
        std::atomic<std::uint64_t> timeouts{0};
    };

    std::mutex mutex_;
    std::array<PreviewSessionSlot, kSlotCount> slots_{};
    Counters counters_;
};

}  // namespace brenvallis::ae
