/*
 * Checks how a published delta is recognised again in the parameter bytes of a later call, and how
 * that recognition paces publishing. A publish stores the delta and issues a pacer token;
 * matchBytes looks the session up by effect, requires the same instant and compares the bytes with
 * base plus delta. The returned reference carries the session and token, and acknowledging it
 * feeds the latency to the pacer, which decides when mayPublish next allows a publish. The order
 * matters: nothing matches before a publish, after delivery or after the session has ended.
 */
#include "preview_session_test_support.h"

namespace brenvallis::ae::testing {
namespace {

class MatchTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        session = previews.open(&in, share(base), {});
    }

    // Generation 0 is the default because it bypasses the cached answer, so a plain call compares
    // the bytes. Without a record the fixture's effect and time, 10/30, are used.
    PreviewRequestRef match(const Bytes& bytes, std::uint64_t generation = 0,
                            const PF_InData* record = nullptr) {
        return previews.matchBytes(record ? record : &in, bytes.data(), bytes.size(), generation);
    }

    void publish(const Bytes& d) { PreviewSession::publish(session, &in, share(d), clock.get()); }

    const PF_InData in = inDataAt(fakeEffect(3), 10, 30);
    // Two strokes of bytes after the header; the delta holds one.
    const Bytes base = blob(2, 40, 0x11);
    // Extending the base adds the stroke counts, 2 + 1 = 3, and appends only these 24 bytes; the
    // delta's own 16-byte header is dropped.
    const Bytes delta = blob(1, 24, 0x80);
    std::shared_ptr<PreviewSession> session;
};

TEST_F(MatchTest, HandWrittenParameterBytesMatch) {
    // Eight bytes of magic, then the version (5) and the stroke count as little-endian 32-bit
    // values, then the stroke bytes. Writing all three arrays out keeps this test independent of
    // the blob and appended helpers.
    const Bytes b = {'A', 'L', 'P', 'H', 'A', 'M', 'S', 'K', 5, 0, 0, 0, 1, 0, 0, 0, 0xaa, 0xbb};
    const Bytes d = {'A', 'L', 'P', 'H', 'A', 'M', 'S',  'K',  5,   0,
                     0,   0,   1,   0,   0,   0,   0xcc, 0xdd, 0xee};
    const Bytes param = {'A', 'L', 'P', 'H', 'A', 'M',  'S',  'K',  5,    0,   0,
                         0,   2,   0,   0,   0,   0xaa, 0xbb, 0xcc, 0xdd, 0xee};
    auto s = previews.open(&in, share(b), {});
    EXPECT_TRUE(s->extendsBase(&d, param.data(), param.size()));
    PreviewSession::publish(s, &in, share(d), clock.get());
    const auto ref = match(param);
    // The fixture already opened a session for this effect; the lookup must return the one opened
    // last.
    EXPECT_EQ(ref.session, s);
    EXPECT_EQ(ref.token, 1u);
}

TEST_F(MatchTest, OnlyTheExactExtensionMatches) {
    publish(delta);
    const Bytes good = appended(base, delta);
    struct Case {
        const char* name;
        Bytes bytes;
        bool matches;
    };
    // Changes a single bit, so each case is as close to a match as it can be. At byte 15 it turns
    // the count 3 into 16,777,219.
    auto flip = [&](std::size_t at) {
        Bytes b = good;
        b[at] ^= 0x01;
        return b;
    };
    Bytes longer = good;
    longer.push_back(0);
    Bytes shorter = good;
    shorter.pop_back();
    const Case cases[] = {
        {"exact", good, true},
        {"magic", flip(3), false},
        {"version", flip(8), false},
        {"count unchanged", flip(12), false},  // 3 -> 2
        {"count high byte", flip(15), false},
        {"first base byte", flip(16), false},
        {"last base byte", flip(base.size() - 1), false},
        {"first delta byte", flip(base.size()), false},
        {"last byte of the stroke", flip(good.size() - 1), false},
        {"one byte longer", longer, false},
        {"one byte shorter", shorter, false},
        {"the base alone", base, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Generation 0 again, so the accepted first case cannot answer for the ones after it.
        const auto ref = match(c.bytes);
        EXPECT_EQ(ref.session != nullptr, c.matches);
        EXPECT_EQ(ref.token, c.matches ? 1u : 0u);
    }
}

TEST_F(MatchTest, ShortBaseOrDeltaNeverMatches) {
    // Fifteen bytes, one short of a header. The parameter below has the length the sum predicts,
    // 15 + 40 - 16 = 39, so the length comparison alone would not refuse it.
    const Bytes shortBase = {'A', 'L', 'P', 'H', 'A', 'M', 'S', 'K', 5, 0, 0, 0, 0, 0, 0};
    auto s = previews.open(&in, share(shortBase), {});
    Bytes param = shortBase;
    param.insert(param.end(), delta.begin() + 16, delta.end());
    EXPECT_FALSE(s->extendsBase(&delta, param.data(), param.size()));
    const Bytes shortDelta(15, 0);
    // Here too the lengths agree: 56 + 15 - 16 = 55, which is base.size() - 1. The refusal has to
    // come from the delta being shorter than its header.
    EXPECT_FALSE(session->extendsBase(&shortDelta, base.data(), base.size() - 1));
    EXPECT_FALSE(session->extendsBase(nullptr, base.data(), base.size()));
}

TEST_F(MatchTest, StrokeCountAtItsLimitDoesNotWrap) {
    Bytes full = base;
    // The count is 0xffffffff, and adding the delta's one stroke in 32 bits would give 0. The
    // parameter carries exactly that 0, so a wrapping sum would accept it.
    full[12] = full[13] = full[14] = full[15] = 0xff;
    auto s = previews.open(&in, share(full), {});
    Bytes param = full;
    param[12] = param[13] = param[14] = param[15] = 0;
    param.insert(param.end(), delta.begin() + 16, delta.end());
    EXPECT_FALSE(s->extendsBase(&delta, param.data(), param.size()));
}

TEST_F(MatchTest, NeedsAnOutstandingRequestAtTheSameInstant) {
    const Bytes good = appended(base, delta);
    EXPECT_FALSE(match(good).session);  // nothing published yet
    publish(delta);

    struct Case {
        A_long time;
        A_u_long scale;
        bool matches;
    };
    // Times are compared as fractions: 10/30, 20/60 and 1/3 are one instant. A zero scale has to
    // be refused separately, since cross-multiplying 0/0 with 10/30 gives 0 on both sides.
    const Case cases[] = {{10, 30, true},  {20, 60, true}, {1, 3, true}, {11, 30, false},
                          {10, 31, false}, {10, 0, false}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.time << "/" << c.scale);
        const auto at = inDataAt(fakeEffect(3), c.time, c.scale);
        EXPECT_EQ(match(good, 0, &at).session != nullptr, c.matches);
    }
    const auto otherEffect = inDataAt(fakeEffect(4), 10, 30);
    EXPECT_FALSE(match(good, 0, &otherEffect).session);
    EXPECT_FALSE(previews.matchBytes(nullptr, good.data(), good.size(), 0).session);
    EXPECT_FALSE(previews.matchBytes(&in, nullptr, good.size(), 0).session);

    // Once delivered, the request is no longer outstanding.
    match(good).acknowledge(clock.get() + 5'000);
    EXPECT_FALSE(match(good).session);
}

TEST_F(MatchTest, PublishAtAnotherTimeMovesTheSession) {
    publish(delta);
    const auto later = inDataAt(fakeEffect(3), 11, 30);
    // The second request takes token 2 and replaces both the first token and its time, so the same
    // bytes at 10/30 no longer match.
    PreviewSession::publish(session, &later, share(delta), clock.get());
    EXPECT_FALSE(match(appended(base, delta)).session);
    EXPECT_EQ(match(appended(base, delta), 0, &later).token, 2u);
}

TEST_F(MatchTest, AnswerIsCachedPerGenerationAndToken) {
    publish(delta);
    const Bytes good = appended(base, delta);
    Bytes other = good;
    // These bytes differ from the delta, so a match on them can only come from the cache; that is
    // how the test tells a cached answer from a compared one.
    other.back() ^= 0xff;

    EXPECT_EQ(match(good, 41).token, 1u);
    EXPECT_EQ(session->state().cachedGeneration, 41u);
    EXPECT_EQ(session->state().cachedToken, 1u);
    // The same generation for the same request takes the cached answer.
    EXPECT_EQ(match(other, 41).token, 1u);
    // Another generation is compared.
    EXPECT_FALSE(match(other, 42).session);
    // Generation 0 is never cached.
    EXPECT_EQ(match(good, 0).token, 1u);
    EXPECT_FALSE(match(other, 0).session);
    EXPECT_EQ(session->state().cachedGeneration, 0u);
    // A new request with the same generation is compared again.
    EXPECT_EQ(match(good, 43).token, 1u);
    clock.advance(200'000);
    publish(delta);
    EXPECT_FALSE(match(other, 43).session);
    EXPECT_EQ(match(good, 43).token, 2u);
}

TEST_F(MatchTest, RefusedDeltaStopsMatchingUntilOneIsStoredAgain) {
    publish(delta);
    const Bytes good = appended(base, delta);
    EXPECT_TRUE(match(good).session);

    const auto before = previews.stats();
    // One byte over the limit: the delta is not kept, but the request still uses up token 2, which
    // is why the next match reports token 3.
    publish(Bytes(PreviewSession::kMaxPreviewBytes + 1, 0));
    EXPECT_EQ(statsSince(before).requests, 1u);  // still issued and counted
    EXPECT_FALSE(match(good).session);
    EXPECT_FALSE(session->state().hasBase);

    // Exactly 4 MiB is kept.
    Bytes big = blob(1, PreviewSession::kMaxPreviewBytes - 16, 0x33);
    publish(big);
    EXPECT_TRUE(session->state().hasDelta);
    EXPECT_FALSE(session->state().hasBase);  // stays cleared
    EXPECT_EQ(match(appended(base, big)).token, 3u);

    // A null delta also clears the one stored before.
    PreviewSession::publish(session, &in, nullptr, clock.get());
    EXPECT_FALSE(session->state().hasDelta);
}

// An empty base leaves nothing to extend, so the delta is dropped while the pacer still counts the
// request.
TEST_F(MatchTest, SessionWithoutBaseKeepsNoDelta) {
    auto s = previews.open(&in, share(Bytes{}), {});
    PreviewSession::publish(s, &in, share(delta), clock.get());
    EXPECT_FALSE(s->state().hasDelta);
    EXPECT_EQ(s->state().pacer.requests(), 1u);
}

TEST_F(MatchTest, AcknowledgementCountsOneHint) {
    publish(delta);
    const auto ref = match(appended(base, delta));
    ASSERT_EQ(ref.token, 1u);
    const auto before = previews.stats();
    ref.acknowledge(clock.get() + 40'000);
    // The token is no longer outstanding, so this changes nothing. A second sample would have
    // moved the smoothed latency to 40,000 + 10,000 / 8 = 41,250.
    ref.acknowledge(clock.get() + 50'000);
    PreviewRequestRef{session, 0}.acknowledge(clock.get());
    PreviewRequestRef{}.acknowledge(clock.get());
    const auto d = statsSince(before);
    EXPECT_EQ(d.hints, 1u);
    const auto st = session->state();
    EXPECT_EQ(st.pacer.acknowledgements(), 1u);
    EXPECT_EQ(st.pacer.smoothedUs(), 40'000);

    // An ended session acknowledges nothing.
    clock.advance(100'000);
    publish(delta);
    const auto late = match(appended(base, delta));
    auto link = session;
    PreviewSession::end(link);
    // The reference was taken while the request was outstanding, but the session's end comes first
    // and the hint count stays at 1.
    late.acknowledge(clock.get() + 1'000);
    EXPECT_EQ(statsSince(before).hints, 1u);
    EXPECT_FALSE(match(appended(base, delta)).session);
}

TEST_F(MatchTest, PublishingFollowsThePacer) {
    const auto before = previews.stats();
    EXPECT_TRUE(PreviewSession::mayPublish(session, clock.get()));
    publish(delta);
    // Held back until delivered or the watchdog runs out.
    clock.advance(100'000);
    EXPECT_FALSE(PreviewSession::mayPublish(session, clock.get()));
    clock.advance(49'999);
    // 100,000 + 49,999 is one microsecond short of the 150,000 watchdog. Each refusal by
    // mayPublish counts as a deferral, hence two so far.
    EXPECT_FALSE(PreviewSession::mayPublish(session, clock.get()));
    clock.advance(1);
    EXPECT_TRUE(PreviewSession::mayPublish(session, clock.get()));
    publish(delta);  // a time-out
    auto d = statsSince(before);
    EXPECT_EQ(d.requests, 2u);
    EXPECT_EQ(d.deferrals, 2u);
    EXPECT_EQ(d.timeouts, 1u);
    EXPECT_EQ(d.hints, 0u);

    // Not live now: the interval alone paces.
    clock.advance(33'332);
    EXPECT_FALSE(PreviewSession::mayPublish(session, clock.get()));
    clock.advance(1);
    EXPECT_TRUE(PreviewSession::mayPublish(session, clock.get()));

    // An empty link may always publish, and publishing to it does nothing.
    std::shared_ptr<PreviewSession> none;
    EXPECT_TRUE(PreviewSession::mayPublish(none, clock.get()));
    PreviewSession::publish(none, &in, share(delta), clock.get());
    PreviewSession::end(none);
    d = statsSince(before);
    EXPECT_EQ(d.requests, 2u);
    // The third deferral is the refusal at 33,332; the calls on the empty link add nothing to
    // either counter.
    EXPECT_EQ(d.deferrals, 3u);
}

TEST_F(MatchTest, DeliveryFreesTheNextPublish) {
    publish(delta);
    const auto ref = match(appended(base, delta));
    clock.advance(20'000);
    ref.acknowledge(clock.get());
    // The interval (33,333) counts from the request.
    clock.advance(13'332);
    // 20,000 + 13,332 = 33,332, one microsecond early. A latency of 20,000 leaves the interval at
    // its 33,333 floor.
    EXPECT_FALSE(PreviewSession::mayPublish(session, clock.get()));
    clock.advance(1);
    EXPECT_TRUE(PreviewSession::mayPublish(session, clock.get()));
}

}  // namespace
}  // namespace brenvallis::ae::testing
