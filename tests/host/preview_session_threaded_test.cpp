/*
 * Runs the preview registry from several threads at once: render threads match parameter bytes and
 * acknowledge requests while the test's main thread publishes, ends or closes sessions.
 * FakeParameter stands between them in the first test and hands out bytes together with their
 * generation. Which render wins is up to the scheduler, so the checks are bounds on the counters
 * and the state after the threads have joined.
 */
#include "preview_session_test_support.h"

#include "core/stroke.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace brenvallis::ae::testing {
namespace {

// Any non-empty value of BV_STRESS selects the long run, even "0"; an empty one counts as unset.
int strokeWrites() {
    const char* stress = std::getenv("BV_STRESS");
    return stress && *stress ? 20'000 : 400;
}

// The "Mask Strokes" handle as renders see it: bytes and the document
// generation a render cache would give them.
class FakeParameter {
  public:
    void write(Bytes bytes, std::uint64_t generation) {
        // The copy is allocated before the lock is taken, which keeps the locked part short. Bytes
        // and generation change under one lock, so a reader cannot pair new bytes with an old
        // generation.
        auto b = share(std::move(bytes));
        std::lock_guard lock(mutex_);
        bytes_ = std::move(b);
        generation_ = generation;
    }
    std::pair<SharedMaskBytes, std::uint64_t> read() const {
        std::lock_guard lock(mutex_);
        // The reader gets a shared pointer, so its bytes stay valid when the next write replaces
        // them.
        return {bytes_, generation_};
    }

  private:
    mutable std::mutex mutex_;
    SharedMaskBytes bytes_;
    std::uint64_t generation_ = 0;
};

using SessionThreadedTest = SessionTest;

TEST_F(SessionThreadedTest, RendersAcknowledgeWhileTheUiThreadPublishes) {
    const PF_InData in = inDataAt(fakeEffect(7), 12, 24);
    const Bytes base = blob(3, 300, 0x21);
    FakeParameter param;
    param.write(base, 1);

    auto link = previews.open(&in, share(base), {std::make_shared<const Document>(), 1});
    const auto before = previews.stats();

    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> matched{0};
    std::vector<std::thread> renders;
    for (int r = 0; r < 4; ++r) {
        renders.emplace_back([&, r] {
            // 24/48 and the session's 12/24 are both half a second, so this render may match;
            // 13/24 may not.
            const PF_InData render = inDataAt(fakeEffect(7), 24, 48);  // same instant
            const PF_InData elsewhere = inDataAt(fakeEffect(7), 13, 24);
            while (!done.load()) {
                const auto [bytes, generation] = param.read();
                // Odd threads pass the generation and even ones pass 0, so both kinds of call run
                // side by side.
                const auto ref = previews.matchBytes(&render, bytes->data(), bytes->size(),
                                                     r % 2 ? generation : 0);
                EXPECT_FALSE(
                    previews.matchBytes(&elsewhere, bytes->data(), bytes->size(), 0).session);
                if (ref.session) {
                    matched.fetch_add(1);
                    ref.acknowledge(steadyNowMicros());
                }
                (void)previews.stats();
                std::this_thread::yield();
            }
        });
    }

    const int writes = strokeWrites();
    for (int i = 0; i < writes; ++i) {
        // Wait for the pacer: a delivery or, failing that, the watchdog.
        while (!PreviewSession::mayPublish(link, clock.get())) {
            // The fake clock moves here and nowhere else in the test, 1 ms for each refusal.
            // Without it a request that no render acknowledges would never time out and the loop
            // would not end.
            clock.advance(1'000);
            std::this_thread::yield();
        }
        // The body runs from 68 to 164 bytes in steps of 12 and the seed follows `i`, so
        // neighbouring deltas differ in both size and content.
        Bytes delta =
            blob(1, 68 + 12 * static_cast<std::size_t>(i % 9), static_cast<std::uint8_t>(i));
        // Written before the publish, so renders can meet bytes the session does not know yet. It
        // also has to come first because publish takes `delta` by move.
        param.write(appended(base, delta), static_cast<std::uint64_t>(i) + 2);
        PreviewSession::publish(link, &in, share(std::move(delta)), clock.get());
        EXPECT_TRUE(previews.liveDocument(&in));
    }
    // The session ends while the renders are still running, so matching against an ended session
    // is exercised too.
    PreviewSession::end(link);
    done.store(true);
    for (auto& t : renders) {
        t.join();
    }

    const auto d = statsSince(before);
    EXPECT_EQ(d.requests, static_cast<std::uint64_t>(writes));
    EXPECT_GT(d.hints, 0u);
    // Several renders may acknowledge the same request, but it counts as one hint. A request is
    // settled by a hint or a timeout, not both, and the last may be neither, hence the bounds
    // rather than equalities.
    EXPECT_LE(d.hints, d.requests);
    EXPECT_LE(d.hints, matched.load());
    EXPECT_LE(d.hints + d.timeouts, d.requests);
    EXPECT_FALSE(previews.find(fakeEffect(7)));
    EXPECT_TRUE(previews.slot(0).pacing.hadActivity);
}

TEST_F(SessionThreadedTest, SetdownWhileRendersHoldRequests) {
    // All four effects use the same bytes, so it is the effect reference that tells their sessions
    // apart.
    const Bytes base = blob(1, 68, 0x42);
    const Bytes delta = blob(1, 80, 0x43);
    const Bytes bytes = appended(base, delta);
    std::vector<std::shared_ptr<PreviewSession>> links;
    for (std::uintptr_t e = 0; e < 4; ++e) {
        const PF_InData in = inDataAt(fakeEffect(e), 0, 24);
        links.push_back(previews.open(&in, share(base), {}));
        PreviewSession::publish(links.back(), &in, share(delta), clock.get());
    }

    std::atomic<bool> go{false};
    std::vector<std::thread> renders;
    for (std::uintptr_t e = 0; e < 4; ++e) {
        renders.emplace_back([&, e] {
            const PF_InData in = inDataAt(fakeEffect(e), 0, 24);
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < 200; ++i) {
                const auto ref = previews.matchBytes(&in, bytes.data(), bytes.size(), 0);
                // The reference is not checked first: once closeAll has run, matches come back
                // empty, and acknowledging an empty one must do nothing.
                ref.acknowledge(steadyNowMicros());
                (void)previews.liveDocument(&in);
            }
        });
    }
    go.store(true);
    // Runs right after the start signal so that it overlaps the renders. `links` still owns the
    // sessions, so they outlive their registry slots.
    previews.closeAll();
    for (auto& t : renders) {
        t.join();
    }

    for (std::uintptr_t e = 0; e < 4; ++e) {
        const PF_InData in = inDataAt(fakeEffect(e), 0, 24);
        EXPECT_FALSE(previews.matchBytes(&in, bytes.data(), bytes.size(), 0).session);
        EXPECT_FALSE(links[e]->state().active);
        PreviewSession::end(links[e]);
    }
}

}  // namespace
}  // namespace brenvallis::ae::testing
