/*
 * Links the painting thread with the renders that show its stroke: open registers a session under
 * its effect, publish stores the newest stroke bytes and starts a request, and matchBytes lets a
 * render claim that request by proving its bytes are base plus delta. Acknowledging the claim
 * feeds the delivery time to the pacer, which mayPublish asks before the next write. The registry
 * mutex guards the slots and each session's mutex its changing state; the two are never held
 * together here. Large values are moved out and freed, and blobs compared, with neither lock held.
 */
#include "host/preview_session.h"

#include "core/steady_clock.h"
#include "core/stroke.h"
#include "host/mask_layout.h"

#include <atomic>
#include <limits>
#include <utility>

namespace brenvallis::ae {

namespace {

// Relaxed order is enough because the counters only tally events and no other data is read on the
// strength of them.
void add(std::atomic<std::uint64_t>& counter, std::uint64_t n) {
    if (n != 0) {
        counter.fetch_add(n, std::memory_order_relaxed);
    }
}

// The record's times are 32-bit, so the cross products below fit in 64 bits.
static_assert(sizeof(PF_InData::current_time) <= 4 && sizeof(PF_InData::time_scale) <= 4);

std::int64_t timeOf(const PF_InData& in) {
    return static_cast<std::int64_t>(in.current_time);
}
std::uint64_t scaleOf(const PF_InData& in) {
    return static_cast<std::uint64_t>(in.time_scale);
}

// Whether time/timeScale and the record's current time denote the same instant.
bool sameInstant(std::int64_t time, std::uint64_t timeScale, const PF_InData& in) {
    // Cross-multiplying avoids a division and its rounding: time 1 at scale 24 and time 2 at scale
    // 48 match, since 48 * 1 == 2 * 24. A zero scale would make unrelated times compare equal, so
    // callers rule it out first.
    return static_cast<std::int64_t>(scaleOf(in)) * time ==
           timeOf(in) * static_cast<std::int64_t>(timeScale);
}

bool holdsBytes(const SharedMaskBytes& bytes) {
    return bytes && !bytes->empty();
}

// Pacing to start a new stroke from, given what the effect's slot remembers.
PacingSnapshot carriedOverPacing(const PreviewSessionSlot& slot, std::uint64_t timeScale,
                                 std::int64_t now) {
    // Pacing learned at another time scale, or stamped later than now, is not used. The second
    // test also guarantees that the unsigned subtraction below cannot wrap.
    if (slot.timeScale != timeScale || now < slot.savedAtUs) {
        return PacingSnapshot{};
    }
    const std::uint64_t age =
        static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(slot.savedAtUs);
    if (age <= static_cast<std::uint64_t>(PreviewSession::kPacingCarryOverUs)) {
        return slot.pacing;
    }
    // A host that stopped acknowledging is still taken not to, however old.
    if (slot.pacing.hadActivity && !slot.pacing.live) {
        // Only the verdict "not live" survives the age limit; the learned latency, interval and
        // fast streak go back to their defaults. A pacing that was still live is dropped
        // altogether.
        return PacingSnapshot{true, false, false, PreviewPacer::kDefaultIntervalUs, 0, 0};
    }
    return PacingSnapshot{};
}

}  // namespace

PreviewStats PreviewSessionRegistry::stats() const {
    PreviewStats s;
    s.requests = counters_.requests.load(std::memory_order_relaxed);
    s.hints = counters_.hints.load(std::memory_order_relaxed);
    s.deferrals = counters_.deferrals.load(std::memory_order_relaxed);
    s.timeouts = counters_.timeouts.load(std::memory_order_relaxed);
    return s;
}

// The constructor is public so that std::make_shared can call it, but Private can be named only by
// the class and its friends, so sessions come from the registry alone.
PreviewSession::PreviewSession(Private, PreviewSessionRegistry& registry) : registry_(registry) {}

// Builds the session completely, enters it in a slot under the registry lock, then restores its
// pacing under its own lock, and last closes the session it replaces.
std::shared_ptr<PreviewSession> PreviewSessionRegistry::open(const PF_InData* inData,
                                                             SharedMaskBytes baseBytes,
                                                             PreviewDocumentRef documentRef) {
    auto session = std::make_shared<PreviewSession>(PreviewSession::Private{}, *this);
    // An oversized base leaves base_ null while the session still opens. Up to here no other
    // thread can reach the session, so its fields are set without its lock.
    if (baseBytes && baseBytes->size() <= PreviewSession::kMaxPreviewBytes) {
        session->base_ = std::move(baseBytes);
    }
    bool hasBase = holdsBytes(session->base_);
    session->document_ = std::move(documentRef.document);
    session->documentSerial_ = documentRef.serial;
    const PF_ProgPtr effect = inData ? inData->effect_ref : nullptr;
    if (inData) {
        session->time_ = timeOf(*inData);
        session->timeScale_ = scaleOf(*inData);
    }

    PacingSnapshot pacing;
    const std::int64_t now = steadyNowMicros();
    std::shared_ptr<PreviewSession> previous;
    bool registered = false;
    if (effect) {
        std::lock_guard lock(mutex_);
        PreviewSessionSlot* own = nullptr;
        PreviewSessionSlot* candidate = nullptr;
        // The effect's own slot wins even when a reusable one comes earlier, so the search goes on
        // after finding a candidate; otherwise one effect could occupy two slots. A free slot's
        // empty weak_ptr counts as expired, so it qualifies as a candidate too.
        for (auto& slot : slots_) {
            if (slot.effect == effect) {
                own = &slot;
                break;
            }
            if (!candidate && slot.session.expired()) {
                candidate = &slot;
            }
        }
        if (own) {
            previous = own->session.lock();
            pacing = carriedOverPacing(*own, session->timeScale_, now);
        } else if (candidate) {
            *candidate = PreviewSessionSlot{};
            // Reusing the slot of an expired session wipes the pacing saved for its former effect,
            // which then starts from the defaults.
            own = candidate;
        }
        if (own) {
            own->effect = effect;
            own->session = session;
            registered = true;
        }
    }
    // A session without a slot cannot be found by renders; it paces on the
    // clock alone.
    if (!registered) {
        hasBase = false;
    }

    {
        // The session can already be found through its slot, so from here on its state needs the
        // lock.
        std::lock_guard lock(session->mutex_);
        session->hasBase_ = hasBase;
        session->pacer_.restore(pacing);
        // Without a usable base no render can acknowledge a frame, so the pacer must not wait for
        // one. The reset comes after restore because it has to override the carried-over state.
        if (!hasBase) {
            session->pacer_.reset();
        }
    }
    if (previous) {
        // Runs after both locks are released. The replaced session no longer owns a slot, so a
        // later end on it saves no pacing.
        previous->close();
    }
    return session;
}

void PreviewSession::close() {
    // Declared before the lock guard, hence destroyed after it: if this was the last reference,
    // the document is freed with the mutex already released.
    std::shared_ptr<const Document> dropped;
    std::lock_guard lock(mutex_);
    active_ = false;
    dropped = std::move(document_);
    documentSerial_ = 0;
}

// Copies the pacing out under the session's lock, then stores it under the registry's lock, so the
// two are never nested. The caller's reference is null afterwards, and a second call with it does
// nothing.
void PreviewSession::end(std::shared_ptr<PreviewSession>& ref) {
    if (!ref) {
        return;
    }
    PacingSnapshot pacing;
    bool save = false;
    std::uint64_t timeScale = 0;
    std::shared_ptr<const Document> dropped;
    {
        std::lock_guard lock(ref->mutex_);
        ref->active_ = false;
        dropped = std::move(ref->document_);
        ref->documentSerial_ = 0;
        // A session without a base, or one whose delta was refused, learned nothing from renders.
        // Its pacing is not saved, and the slot keeps what an earlier stroke left.
        if (ref->hasBase_) {
            pacing = ref->pacer_.snapshot();
            save = pacing.hadActivity;
        }
        timeScale = ref->timeScale_;
    }
    const std::int64_t now = steadyNowMicros();
    {
        PreviewSessionRegistry& registry = ref->registry_;
        std::lock_guard lock(registry.mutex_);
        for (auto& slot : registry.slots_) {
            // Compared by owner, so no strong reference is made here: a
            // session whose last holder lets go meanwhile is never destroyed
            // under the registry lock.
            if (slot.session.owner_before(ref) || ref.owner_before(slot.session)) {
                continue;
            }
            // The effect stays, so its next stroke finds the slot again.
            slot.session.reset();
            if (save) {
                slot.pacing = pacing;
                slot.savedAtUs = now;
                slot.timeScale = timeScale;
            }
        }
    }
    ref.reset();
}

bool PreviewSession::mayPublish(const std::shared_ptr<PreviewSession>& ref, std::int64_t nowUs) {
    if (!ref) {
        return true;
    }
    {
        std::lock_guard lock(ref->mutex_);
        // A closed session never holds painting back; like a missing one, it lets the write
        // through.
        if (!ref->active_ || ref->pacer_.isFrameDue(nowUs)) {
            return true;
        }
    }
    add(ref->registry_.counters_.deferrals, 1);
    return false;
}

void PreviewSession::publish(const std::shared_ptr<PreviewSession>& ref, const PF_InData* inData,
                             SharedMaskBytes deltaBytes, std::int64_t nowUs) {
    if (!ref) {
        return;
    }
    SharedMaskBytes keep;
    // Reading base_ without the lock is fine because it is fixed once the session is open. A
    // missing base or delta, or one above the size limit, leaves keep null.
    if (holdsBytes(ref->base_) && deltaBytes && deltaBytes->size() <= kMaxPreviewBytes) {
        keep = std::move(deltaBytes);
    }

    // Takes the previous delta out, so that its bytes are released after the lock.
    SharedMaskBytes replaced;
    std::uint64_t newTimeouts = 0;
    {
        std::lock_guard lock(ref->mutex_);
        if (!ref->active_) {
            return;
        }
        const bool refused = !keep;
        replaced = std::exchange(ref->delta_, std::move(keep));
        if (refused) {
            // Nothing sets hasBase_ again, so one refused delta also stops this session from
            // saving its pacing at the end.
            ref->hasBase_ = false;
            ref->pacer_.reset();
        }
        if (inData) {
            ref->time_ = timeOf(*inData);
            ref->timeScale_ = scaleOf(*inData);
        }
        // Comparing the count before and after, under one lock, yields just the time-outs this
        // request brought about.
        const std::uint64_t before = ref->pacer_.timeouts();
        ref->pacer_.requestFrame(nowUs);
        newTimeouts = ref->pacer_.timeouts() - before;
    }
    add(ref->registry_.counters_.requests, 1);
    add(ref->registry_.counters_.timeouts, newTimeouts);
}

// Call with the session's mutex held. A scale of zero on either side never matches; with both
// zero, both products would be 0 and any two times would seem equal.
bool PreviewSession::sameTimeLocked(const PF_InData& inData) const {
    return timeScale_ > 0 && scaleOf(inData) != 0 && sameInstant(time_, timeScale_, inData);
}

// Works in two locked steps with the byte comparison between them, so a long comparison does not
// block painting.
PreviewRequestRef PreviewSessionRegistry::matchBytes(const PF_InData* inData, const void* data,
                                                     std::size_t size, std::uint64_t generation) {
    if (!inData || !data) {
        return {};
    }
    std::shared_ptr<PreviewSession> session = find(inData->effect_ref);
    if (!session) {
        return {};
    }

    std::uint64_t token = 0;
    SharedMaskBytes delta;
    {
        std::lock_guard lock(session->mutex_);
        token = session->pacer_.outstandingToken();
        if (!session->active_ || token == 0 || !session->sameTimeLocked(*inData)) {
            return {};
        }
        // Every further render of the same decoded bytes for the same request
        // takes the earlier answer without comparing again.
        if (generation != 0 && generation == session->cachedGeneration_ &&
            token == session->cachedToken_) {
            return {session, token};
        }
        // Sharing the delta keeps its bytes alive even if a publish replaces it during the
        // comparison.
        delta = session->delta_;
    }
    if (!delta || !session->extendsBase(delta.get(), data, size)) {
        return {};
    }

    std::lock_guard lock(session->mutex_);
    // A publish may have come in between: if token 5 was compared and 6 is now outstanding, the
    // answer is outdated and is dropped.
    if (!session->active_ || session->pacer_.outstandingToken() != token) {
        return {};
    }
    // Storing generation 0 is harmless: the lookup above ignores it, since 0 is what the document
    // cache hands out once its generations are used up and identifies no particular bytes.
    session->cachedGeneration_ = generation;
    session->cachedToken_ = token;
    return {session, token};
}

bool PreviewSession::extendsBase(const MaskBlob* delta, const void* data, std::size_t size) const {
    // Both blobs must hold at least a full header before they are compared.
    if (!base_ || !delta || !data || base_->size() < kMaskHeaderSize ||
        delta->size() < kMaskHeaderSize) {
        return false;
    }
    return holdsBaseWithStroke(static_cast<const std::uint8_t*>(data), size, *base_, *delta);
}

PreviewDocumentRef PreviewSessionRegistry::liveDocument(const PF_InData* inData) {
    if (!inData || scaleOf(*inData) == 0) {
        return {};
    }
    const std::shared_ptr<PreviewSession> session = find(inData->effect_ref);
    if (!session) {
        return {};
    }
    std::lock_guard lock(session->mutex_);
    if (!session->active_ || !session->sameTimeLocked(*inData)) {
        return {};
    }
    // Document and serial are copied under one lock, so they belong together, and the caller's
    // share keeps the document alive after the session closes.
    return {session->document_, session->documentSerial_};
}

PreviewSession::State PreviewSession::state() const {
    std::lock_guard lock(mutex_);
    State s;
    s.active = active_;
    s.hasBase = hasBase_;
    s.hasDelta = delta_ != nullptr;
    s.time = time_;
    s.timeScale = timeScale_;
    s.cachedGeneration = cachedGeneration_;
    s.cachedToken = cachedToken_;
    s.documentSerial = documentSerial_;
    s.pacer = pacer_;
    return s;
}

void PreviewRequestRef::acknowledge(std::int64_t nowUs) const {
    if (!session || token == 0) {
        return;
    }
    std::uint64_t delivered = 0;
    {
        std::lock_guard lock(session->mutex_);
        if (!session->active_) {
            return;
        }
        // The pacer decides whether a token still counts, so the hint counter grows only by what
        // it accepted.
        const std::uint64_t before = session->pacer_.acknowledgements();
        session->pacer_.onFrameDelivered(token, nowUs);
        delivered = session->pacer_.acknowledgements() - before;
    }
    add(session->registry_.counters_.hints, delivered);
}

std::shared_ptr<PreviewSession> PreviewSessionRegistry::find(PF_ProgPtr effect) {
    if (!effect) {
        return {};
    }
    std::lock_guard lock(mutex_);
    for (const auto& slot : slots_) {
        if (slot.effect == effect) {
            // Yields null when the session has already been destroyed, although the slot still
            // remembers the effect and its pacing.
            return slot.session.lock();
        }
    }
    return {};
}

PreviewSessionSlot PreviewSessionRegistry::slot(std::size_t index) {
    std::lock_guard lock(mutex_);
    return index < kSlotCount ? slots_[index] : PreviewSessionSlot{};
}

void PreviewSessionRegistry::closeAll() {
    // A fixed array: setdown must not fail for want of memory.
    std::array<std::shared_ptr<PreviewSession>, kSlotCount> openSessions;
    {
        std::lock_guard lock(mutex_);
        // Emptying a slot also discards its saved pacing. The sessions are closed, and possibly
        // destroyed, only after the registry lock is released.
        for (std::size_t i = 0; i < openSessions.size(); ++i) {
            openSessions[i] = slots_[i].session.lock();
            slots_[i] = PreviewSessionSlot{};
        }
    }
    for (const auto& s : openSessions) {
        if (s) {
            s->close();
        }
    }
}

}  // namespace brenvallis::ae
