/*
 * Checks how the preview registry ties a session to an effect instance, and how the pacing learned
 * in one stroke reaches the next. The tests open a session, publish deltas, acknowledge requests
 * by token, and then read copies of the session and slot state. Time comes from the fixture's fake
 * clock, which end() also follows although no time is passed to it. The first group covers slots,
 * the size limit, replacement and closeAll. The CarryOverTest group relies on the order open,
 * publish, acknowledge, end, because end() is the step that stores pacing in the slot.
 */
#include "preview_session_test_support.h"

#include "core/stroke.h"

namespace brenvallis::ae::testing {
namespace {

using RegistryTest = SessionTest;

// Each call makes a new empty Document, so comparing pointers tells two references apart even when
// their contents are equal.
PreviewDocumentRef docRef(std::uint64_t serial) {
    return {std::make_shared<const Document>(), serial};
}

TEST_F(RegistryTest, CreateRegistersTheSessionForItsEffect) {
    // 48 ticks at 24 per second put the session at 2 s; the state keeps the time and scale as
    // given, not reduced.
    const auto in = inDataAt(fakeEffect(1), 48, 24);
    auto doc = docRef(7);
    auto s = previews.open(&in, share(blob(1, 80, 1)), doc);
    ASSERT_TRUE(s);
    EXPECT_EQ(previews.find(fakeEffect(1)), s);
    EXPECT_FALSE(previews.find(fakeEffect(2)));
    EXPECT_FALSE(previews.find(nullptr));

    const auto st = s->state();
    EXPECT_TRUE(st.active);
    EXPECT_TRUE(st.hasBase);
    EXPECT_FALSE(st.hasDelta);
    EXPECT_EQ(st.time, 48);
    EXPECT_EQ(st.timeScale, 24u);
    EXPECT_EQ(st.documentSerial, 7u);
    EXPECT_TRUE(st.pacer.live());

    const auto slot = previews.slot(0);
    EXPECT_EQ(slot.effect, fakeEffect(1));
    EXPECT_EQ(slot.session.lock(), s);

    // The registry holds no strong reference.
    std::weak_ptr<PreviewSession> weak = s;
    // The slot copy read above holds a weak pointer too, so `s` is the last owner. Dropping it
    // without end() must already be enough for find to come back empty.
    s.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(previews.find(fakeEffect(1)));
}

TEST_F(RegistryTest, LiveDocumentOnlyAtTheSameInstant) {
    const auto in = inDataAt(fakeEffect(1), 48, 24);
    const auto doc = docRef(9);
    auto s = previews.open(&in, share(blob(0, 0, 0)), doc);

    struct Case {
        A_long time;
        A_u_long scale;
        bool live;
    };
    // Instants are compared as fractions: 48/24, 96/48 and 2/1 are all 2 s, while 48/25 is 1.92 s.
    // The 0/0 case needs a rule of its own, because cross-multiplying gives 0 * 24 == 48 * 0 and
    // would call it equal.
    const Case cases[] = {
        {48, 24, true},  {96, 48, true},  {2, 1, true},
        {49, 24, false}, {48, 25, false}, {0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.time << "/" << c.scale);
        const auto at = inDataAt(fakeEffect(1), c.time, c.scale);
        const auto live = previews.liveDocument(&at);
        EXPECT_EQ(static_cast<bool>(live), c.live);
        if (c.live) {
            // The pointer itself is compared: the caller must get the very Document the session
            // was opened with, not an equal one.
            EXPECT_EQ(live.document, doc.document);
            EXPECT_EQ(live.serial, 9u);
        }
    }
    EXPECT_FALSE(previews.liveDocument(nullptr));
    const auto other = inDataAt(fakeEffect(2), 48, 24);
    EXPECT_FALSE(previews.liveDocument(&other));

    // end() also clears the caller's pointer, which the next line checks, so the test looks the
    // session up through the registry afterwards.
    PreviewSession::end(s);
    EXPECT_FALSE(s);
    EXPECT_FALSE(previews.liveDocument(&in));
}

TEST_F(RegistryTest, BaseLimitIsFourMebibytes) {
    struct Case {
        std::size_t size;
        bool hasBase;
    };
    // Both edges of the range: 4'194'304 is 4 * 1024 * 1024 and still accepted, one byte more is
    // not. An empty base counts as no base.
    const Case cases[] = {{0, false}, {1, true}, {4'194'304, true}, {4'194'305, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const auto in = inDataAt(fakeEffect(1), 0, 24);
        auto base = share(Bytes(c.size, 0x5a));
        auto s = previews.open(&in, base, {});
        const auto st = s->state();
        EXPECT_EQ(st.hasBase, c.hasBase);
        // Without a base the pacer runs on the clock alone.
        EXPECT_EQ(st.pacer.live(), c.hasBase);
        // base() and hasBase differ for size 0: the empty buffer is kept, so base() is not null,
        // yet hasBase stays false. A buffer above kMaxPreviewBytes is not kept at all.
        EXPECT_EQ(s->base() != nullptr, c.size <= PreviewSession::kMaxPreviewBytes);
        PreviewSession::end(s);
    }
    const auto in = inDataAt(fakeEffect(1), 0, 24);
    auto s = previews.open(&in, nullptr, {});
    EXPECT_FALSE(s->state().hasBase);
}

TEST_F(RegistryTest, NewSessionOfTheSameEffectClosesThePreviousOne) {
    const auto in = inDataAt(fakeEffect(1), 0, 24);
    auto first = previews.open(&in, share(blob(0, 0, 0)), docRef(3));
    PreviewSession::publish(first, &in, share(blob(1, 80, 2)), clock.get());
    // Token 1 names the first request of the session. Acknowledging it gives the session pacing
    // worth saving, so the slot check further down would notice if closing by replacement saved
    // it.
    PreviewRequestRef{first, 1}.acknowledge(clock.get() + 80'000);
    auto second = previews.open(&in, share(blob(0, 0, 0)), docRef(4));

    const auto st = first->state();
    EXPECT_FALSE(st.active);
    // Closing lets go of the document as well, so its serial reads 0 while the replacement serves
    // serial 4.
    EXPECT_EQ(st.documentSerial, 0u);
    EXPECT_EQ(previews.find(fakeEffect(1)), second);
    EXPECT_EQ(previews.liveDocument(&in).serial, 4u);
    // The closed session's pacing was not saved.
    EXPECT_FALSE(previews.slot(0).pacing.hadActivity);
    // A closed session never comes back.
    EXPECT_TRUE(PreviewSession::mayPublish(first, clock.get()));
    const auto before = previews.stats();
    PreviewSession::publish(first, &in, share(blob(1, 80, 2)), clock.get());
    EXPECT_EQ(statsSince(before).requests, 0u);
    EXPECT_FALSE(first->state().active);
}

TEST_F(RegistryTest, ThirtyThreeEffectsLeaveTheLastUnregistered) {
    // The vector keeps the sessions alive. The slots hold weak pointers, so without it each
    // session would expire at the end of its loop pass and the registry would not be full.
    std::vector<std::shared_ptr<PreviewSession>> sessions;
    // Effect 0 is a usable key: fakeEffect adds 16 * n to 0x10000, so its reference is not null.
    for (std::uintptr_t i = 0; i < 32; ++i) {
        const auto in = inDataAt(fakeEffect(i), 0, 24);
        sessions.push_back(previews.open(&in, share(blob(0, 0, 0)), {}));
        EXPECT_TRUE(sessions.back()->state().hasBase);
    }
    const auto in32 = inDataAt(fakeEffect(32), 0, 24);
    // With all 32 slots taken, open still returns an active session, but one without a base, a
    // live pacer or a registry entry. Callers therefore need no special path for a full registry,
    // and the document passed here cannot be looked up.
    auto extra = previews.open(&in32, share(blob(0, 0, 0)), docRef(5));
    EXPECT_FALSE(extra->state().hasBase);
    EXPECT_FALSE(extra->state().pacer.live());
    EXPECT_TRUE(extra->state().active);
    EXPECT_FALSE(previews.find(fakeEffect(32)));
    EXPECT_FALSE(previews.liveDocument(&in32));

    // Its pacing is never saved.
    PreviewSession::publish(extra, &in32, share(blob(1, 80, 1)), clock.get());
    clock.advance(200'000);
    PreviewSession::publish(extra, &in32, share(blob(1, 80, 1)), clock.get());
    PreviewSession::end(extra);

    // Ending effect 5's stroke frees slot 5 for the newcomer, which resets it.
    const auto in5 = inDataAt(fakeEffect(5), 0, 24);
    PreviewSession::publish(sessions[5], &in5, share(blob(1, 80, 1)), clock.get());
    PreviewRequestRef{sessions[5], 1}.acknowledge(clock.get() + 90'000);
    PreviewSession::end(sessions[5]);
    // After end() the slot keeps the effect's name and pacing so that the same effect can resume
    // from them, yet it counts as free for others.
    EXPECT_TRUE(previews.slot(5).pacing.hadActivity);
    EXPECT_EQ(previews.slot(5).effect, fakeEffect(5));

    // The other 31 slots still have live sessions, so slot 5 is the one to take. Its new owner
    // must not inherit effect 5's numbers, hence the empty snapshot and the save time of 0.
    extra = previews.open(&in32, share(blob(0, 0, 0)), {});
    EXPECT_TRUE(extra->state().hasBase);
    EXPECT_EQ(previews.find(fakeEffect(32)), extra);
    const auto slot = previews.slot(5);
    EXPECT_EQ(slot.effect, fakeEffect(32));
    EXPECT_EQ(slot.pacing, PacingSnapshot{});
    EXPECT_EQ(slot.savedAtUs, 0);
    EXPECT_FALSE(previews.find(fakeEffect(5)));
}

TEST_F(RegistryTest, EndedSlotGoesToTheFirstNewcomer) {
    const auto a = inDataAt(fakeEffect(1), 0, 24);
    const auto b = inDataAt(fakeEffect(2), 0, 24);
    auto sa = previews.open(&a, share(blob(0, 0, 0)), {});
    PreviewSession::end(sa);
    auto sb = previews.open(&b, share(blob(0, 0, 0)), {});
    // Slot 0 is handed over although the slots after it were not used yet: the search takes the
    // first slot without a live session. Effect 1 then has to move to slot 1.
    EXPECT_EQ(previews.slot(0).effect, fakeEffect(2));
    sa = previews.open(&a, share(blob(0, 0, 0)), {});
    EXPECT_EQ(previews.slot(1).effect, fakeEffect(1));
    EXPECT_EQ(previews.find(fakeEffect(1)), sa);
    EXPECT_EQ(previews.find(fakeEffect(2)), sb);
}

TEST_F(RegistryTest, NullEffectReferenceIsNeverRegistered) {
    const auto in = inDataAt(nullptr, 0, 24);
    auto s = previews.open(&in, share(blob(0, 0, 0)), {});
    EXPECT_FALSE(s->state().hasBase);
    // An empty slot reads as a null effect, so registering a null reference would make it
    // indistinguishable from a free slot.
    EXPECT_EQ(previews.slot(0).effect, nullptr);
    EXPECT_FALSE(previews.slot(0).session.lock());
    // A null in-data pointer is accepted too and gives an unregistered session rather than a null
    // one.
    auto t = previews.open(nullptr, share(blob(0, 0, 0)), {});
    EXPECT_FALSE(t->state().hasBase);
    EXPECT_FALSE(previews.liveDocument(&in));
}

TEST_F(RegistryTest, CloseAllEmptiesTheRegistryAndSilencesOpenRequests) {
    const auto in = inDataAt(fakeEffect(1), 0, 24);
    const Bytes base = blob(1, 68, 3);
    const Bytes delta = blob(1, 80, 4);
    auto s = previews.open(&in, share(base), docRef(1));
    const auto in2 = inDataAt(fakeEffect(2), 0, 24);
    auto s2 = previews.open(&in2, share(base), docRef(2));
    PreviewSession::publish(s, &in, share(delta), clock.get());
    const Bytes param = appended(base, delta);
    // The match is made while the session is open, so `ref` still points to it after closeAll,
    // like a render that finishes late.
    const auto ref = previews.matchBytes(&in, param.data(), param.size(), 0);
    ASSERT_TRUE(ref.session);

    previews.closeAll();
    EXPECT_FALSE(previews.find(fakeEffect(1)));
    EXPECT_FALSE(previews.find(fakeEffect(2)));
    for (std::size_t i = 0; i < PreviewSessionRegistry::kSlotCount; ++i) {
        EXPECT_EQ(previews.slot(i).effect, nullptr);
    }
    EXPECT_FALSE(s->state().active);
    EXPECT_FALSE(s2->state().active);

    const auto before = previews.stats();
    // The late acknowledgement must change neither the registry's hint count nor the session's own
    // pacer.
    ref.acknowledge(clock.get() + 10'000);
    EXPECT_EQ(statsSince(before).hints, 0u);
    EXPECT_EQ(s->state().pacer.acknowledgements(), 0u);
    EXPECT_TRUE(PreviewSession::mayPublish(s, clock.get()));

    // Ending a closed session saves nothing into the emptied registry.
    PreviewSession::end(s);
    EXPECT_EQ(previews.slot(0).effect, nullptr);
}

// --- Pacing carried over to the next stroke ---------------------------------

class CarryOverTest : public SessionTest {
  protected:
    // Paints one stroke of effect 1 at `scale` whose only request is acknowledged
    // after `latency` (or never, then timed out) and ends it; returns the end time.
    std::int64_t paintStroke(A_u_long scale, std::int64_t latency, bool timeOut = false) {
        const auto in = inDataAt(fakeEffect(1), 0, scale);
        auto s = previews.open(&in, share(blob(0, 0, 0)), {});
        PreviewSession::publish(s, &in, share(blob(1, 80, 1)), clock.get());
        if (timeOut) {
            // The second publish comes 150 ms after an unanswered first one, which makes the pacer
            // give up on it; the saved pacing is then not live.
            clock.advance(150'000);
            PreviewSession::publish(s, &in, share(blob(1, 92, 1)), clock.get());
        } else {
            // The acknowledgement carries a time ahead of the clock. The clock then moves a full
            // second, so the stroke ends after the 80 ms the tests use as latency.
            PreviewRequestRef{s, s->state().pacer.outstandingToken()}.acknowledge(clock.get() +
                                                                                  latency);
        }
        clock.advance(1'000'000);
        PreviewSession::end(s);
        return clock.get();
    }

    // Returns the pacer as a new stroke begins with it. The stroke publishes nothing, so ending it
    // leaves the saved pacing alone, and the copy is taken before end() closes the session.
    PreviewPacer startStroke(A_u_long scale) {
        const auto in = inDataAt(fakeEffect(1), 0, scale);
        auto s = previews.open(&in, share(blob(0, 0, 0)), {});
        const auto pacer = s->state().pacer;
        PreviewSession::end(s);
        return pacer;
    }
};

TEST_F(CarryOverTest, EndSavesTheLearnedPacing) {
    const std::int64_t endedAt = paintStroke(24, 80'000);
    const auto slot = previews.slot(0);
    EXPECT_EQ(slot.effect, fakeEffect(1));
    EXPECT_FALSE(slot.session.lock());
    // With a single acknowledgement the smoothed latency is that sample, 80'000 us. The interval
    // has moved to 37'499 us from the 33'333 us that a pacer without history starts with.
    EXPECT_EQ(slot.pacing, (PacingSnapshot{true, true, true, 37'499, 80'000, 0}));
    EXPECT_EQ(slot.savedAtUs, endedAt);
    EXPECT_EQ(slot.timeScale, 24u);
}

TEST_F(CarryOverTest, LearnedPacingLastsThirtySeconds) {
    struct Case {
        const char* name;
        bool timedOut;
        A_u_long nextScale;
        std::int64_t after;  // from the end of the first stroke
        bool inherits;       // the learned numbers
        bool live;
    };
    // Two rules meet here. Learned numbers pass on up to and including 30 s after the save, at the
    // same time scale, and not if the clock reads earlier than the save. The verdict "not live"
    // does not age: it holds after 31'536'000 s, which is 365 days, and a different time scale
    // lifts it.
    const Case cases[] = {
        {"at 30 s", false, 24, 30'000'000, true, true},
        {"a microsecond later", false, 24, 30'000'001, false, true},
        {"other time scale", false, 25, 1, false, true},
        {"clock before the save", false, 24, -1, false, true},
        {"not live within 30 s", true, 24, 29'999'999, false, false},
        {"not live after 30 s", true, 24, 30'000'001, false, false},
        {"not live after a year", true, 24, 31'536'000'000'000, false, false},
        {"not live at another time scale", true, 30, 30'000'001, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the slots between cases; otherwise the "not live" verdict of one case would
        // carry into the first stroke of the next.
        previews.closeAll();
        const std::int64_t endedAt = paintStroke(24, 80'000, c.timedOut);
        clock.set(endedAt + c.after);
        const PreviewPacer p = startStroke(c.nextScale);
        EXPECT_EQ(p.live(), c.live);
        EXPECT_EQ(p.hasSmoothed(), c.inherits);
        EXPECT_EQ(p.smoothedUs(), c.inherits ? 80'000 : 0);
        EXPECT_EQ(p.intervalUs(), c.inherits ? 37'499 : 33'333);
        // Inherited numbers do not count as a request: the new stroke has still to make its first.
        EXPECT_FALSE(p.started());
    }
}

TEST_F(CarryOverTest, StrokeWithoutActivityLeavesTheOlderPacing) {
    const std::int64_t endedAt = paintStroke(24, 80'000);
    // A second stroke that publishes but never hears back before it ends.
    clock.advance(5'000'000);
    {
        const auto in = inDataAt(fakeEffect(1), 0, 24);
        auto s = previews.open(&in, share(blob(0, 0, 0)), {});
        PreviewSession::publish(s, &in, share(blob(1, 80, 1)), clock.get());
        PreviewSession::end(s);
    }
    const auto slot = previews.slot(0);
    EXPECT_EQ(slot.savedAtUs, endedAt);
    EXPECT_EQ(slot.pacing.smoothedUs, 80'000);
    // Exactly 30 s after the first save, so the numbers still pass on. The limit counts from that
    // save because the unanswered stroke wrote nothing to the slot.
    clock.set(endedAt + 30'000'000);
    EXPECT_EQ(startStroke(24).smoothedUs(), 80'000);
}

TEST_F(CarryOverTest, SessionWithoutBaseSavesNothing) {
    paintStroke(24, 80'000);
    const auto in = inDataAt(fakeEffect(1), 0, 24);
    // One byte over the limit, so the session runs without a base. Its pacer still counts the
    // acknowledgement below, and the 20 ms latency differs from the saved 80 ms so that an
    // overwrite would show.
    auto s = previews.open(&in, share(Bytes(PreviewSession::kMaxPreviewBytes + 1, 0)), {});
    PreviewSession::publish(s, &in, share(blob(1, 80, 1)), clock.get());
    PreviewRequestRef{s, 1}.acknowledge(clock.get() + 20'000);
    EXPECT_EQ(s->state().pacer.acknowledgements(), 1u);
    PreviewSession::end(s);
    EXPECT_EQ(previews.slot(0).pacing.smoothedUs, 80'000);
}

TEST_F(CarryOverTest, RefusedDeltaStopsTheSave) {
    paintStroke(24, 80'000);
    const auto in = inDataAt(fakeEffect(1), 0, 24);
    auto s = previews.open(&in, share(blob(0, 0, 0)), {});
    EXPECT_TRUE(s->state().pacer.hasSmoothed());  // inherited
    // An oversized delta costs the session its base and the inherited pacing, but the publish
    // still counts as a request. The later acknowledgement of 20 ms must therefore not replace the
    // 80 ms in the slot.
    PreviewSession::publish(s, &in, share(Bytes(PreviewSession::kMaxPreviewBytes + 1, 0)),
                            clock.get());
    auto st = s->state();
    EXPECT_FALSE(st.hasBase);
    EXPECT_FALSE(st.hasDelta);
    EXPECT_FALSE(st.pacer.live());
    EXPECT_FALSE(st.pacer.hasSmoothed());
    EXPECT_EQ(st.pacer.requests(), 1u);
    PreviewRequestRef{s, 1}.acknowledge(clock.get() + 20'000);
    PreviewSession::end(s);
    EXPECT_EQ(previews.slot(0).pacing.smoothedUs, 80'000);
}

}  // namespace
}  // namespace brenvallis::ae::testing
