/*
 * Drives the plug-in through EffectMain and checks what its commands do to the process-wide
 * preview registry. One test builds up requests, a hint and a time-out, then expects the about
 * text to end with the same counters that stats() reports. The other opens a session and expects
 * global setdown to end it and empty its slot.
 */
#include "preview_session_test_support.h"

#include "entry/effect_main.h"
#include "host/process_caches.h"
#include "sdk/ae_commands.h"
#include "sdk/ae_errors.h"

#include <cstdio>
#include <string>

namespace brenvallis::ae::testing {
namespace {

// The plug-in's own registry, which EffectMain reports on and closes.
class SessionEntryTest : public ::testing::Test {
  protected:
    // The registry outlives each test, so sessions are closed on both sides to keep one test's
    // slots out of the next.
    void SetUp() override { previews.closeAll(); }
    void TearDown() override { previews.closeAll(); }

    FakeSteadyClock clock{5'000'000};
    PreviewSessionRegistry& previews = processCaches().previews;
};

std::string aboutText() {
    PF_OutData out;
    std::memset(&out, 0, sizeof out);
    EXPECT_EQ(EffectMain(PF_Cmd_ABOUT, nullptr, &out, nullptr, nullptr, nullptr), PF_Err_NONE);
    return out.return_msg;
}

// Three 20-digit counters give 96 characters, so the buffer cannot cut the line short.
std::string previewLine(const PreviewStats& s) {
    char line[128];
    std::snprintf(line, sizeof line, "Preview requests %llu; hints %llu; timeouts %llu",
                  static_cast<unsigned long long>(s.requests),
                  static_cast<unsigned long long>(s.hints),
                  static_cast<unsigned long long>(s.timeouts));
    return line;
}

TEST_F(SessionEntryTest, AboutTextEndsWithThePreviewCounters) {
    const PF_InData in = inDataAt(fakeEffect(1), 0, 24);
    const Bytes base = blob(0, 0, 0);
    const Bytes delta = blob(1, 80, 9);
    auto s = previews.open(&in, share(base), {});
    PreviewSession::publish(s, &in, share(delta), clock.get());  // a request
    const Bytes param = appended(base, delta);
    // Delivery after 30,000 us leaves the watchdog at its 150,000 minimum, as 3 x 30,000 is less;
    // the later 400,000 wait therefore times out.
    previews.matchBytes(&in, param.data(), param.size(), 0).acknowledge(clock.get() + 30'000);
    clock.advance(40'000);
    PreviewSession::publish(s, &in, share(delta), clock.get());
    (void)PreviewSession::mayPublish(s, clock.get());  // a deferral: not printed
    clock.advance(400'000);
    PreviewSession::publish(s, &in, share(delta), clock.get());  // a time-out

    const PreviewStats stats = previews.stats();
    // Only lower bounds, because the counters are shared by the whole process.
    EXPECT_GE(stats.requests, 3u);
    EXPECT_GE(stats.hints, 1u);
    EXPECT_GE(stats.timeouts, 1u);
    const std::string text = aboutText();
    const std::string line = previewLine(stats);
    ASSERT_GE(text.size(), line.size());
    EXPECT_EQ(text.substr(text.size() - line.size()), line);
    EXPECT_EQ(text[text.size() - line.size() - 1], '\r');
}

TEST_F(SessionEntryTest, GlobalSetdownClosesEverySession) {
    PF_InData in = inDataAt(fakeEffect(1), 0, 24);
    auto s = previews.open(&in, share(blob(0, 0, 0)), {});
    ASSERT_TRUE(previews.find(fakeEffect(1)));
    EXPECT_EQ(EffectMain(PF_Cmd_GLOBAL_SETDOWN, &in, nullptr, nullptr, nullptr, nullptr),
              PF_Err_NONE);
    EXPECT_FALSE(previews.find(fakeEffect(1)));
    // The local pointer keeps the session readable after the registry has dropped it.
    EXPECT_FALSE(s->state().active);
    EXPECT_EQ(previews.slot(0).effect, nullptr);
}

}  // namespace
}  // namespace brenvallis::ae::testing
