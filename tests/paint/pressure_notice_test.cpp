// The Info-panel pressure notice: its exact lines and its 100 ms repeat rule.
#include "paint/pressure_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sdk/ae_errors.h"

namespace brenvallis {
namespace {

using S = PressureStatus;
using Lines = std::vector<std::pair<std::string, std::string>>;

// Plays the host's Info panel: each drawn pair of lines is appended to shown, so its size counts
// the notices that got through. The notice member carries the repeat rule's memory from call to
// call, and each test starts with a new one.
class PressureNoticeTest : public ::testing::Test {
  protected:
    // Static and with the host's calling convention because the callback is a plain function
    // pointer; refcon brings the list back in.
    static PF_Err PF_API_CALL record(void* refcon, const A_char* a, const A_char* b) {
        static_cast<Lines*>(refcon)->emplace_back(a, b);
        return PF_Err_OUT_OF_MEMORY;  // the answer is ignored
    }
    void SetUp() override {
        callbacks.refcon = &shown;
        callbacks.info_draw_text = &record;
    }
    static PressureResult active(float pressure) {
        PressureResult r;
        r.active = true;
        r.pressure = pressure;
        r.status = S::Active;
        r.eligible = true;
        return r;
    }

    PF_EventCallbacks callbacks{};
    PressureNotice notice;
    Lines shown;
};

TEST_F(PressureNoticeTest, LinesOfEachKindOfVerdict) {
    PressureResult pressing = active(0.5f);
    pressing.raw = 512;
    pressing.min = 0;
    pressing.max = 1024;
    pressing.ageMs = 12;
    PressureResult extremes = active(0.123f);
    // Raw and min together do not fit one 32-bit type, signed or unsigned, so the lines must be
    // formatted from wider values.
    extremes.raw = 4294967295;
    extremes.min = -2147483648LL;
    extremes.max = 2147483647;
    extremes.ageMs = 4294967295u;
    const struct {
        PressureResult result;
        const char* title;
        const char* hint;
    } cases[] = {
        {pressing, "Brenvallis pressure: 50.0%", "Raw 512; range 0..1024; age 12 ms"},
        {extremes, "Brenvallis pressure: 12.3%",
         "Raw 4294967295; range -2147483648..2147483647; age 4294967295 ms"},
        {bareVerdict(S::WaitingForPen, true), "Brenvallis: Waiting for pen pressure",
         "Pen detected; waiting for pressure. No full-pressure fallback dab."},
        {bareVerdict(S::DriverUnavailable, false), "Brenvallis: Wintab driver unavailable",
         "No pen pressure available; mouse uses the selected brush settings."},
        {bareVerdict(static_cast<S>(0), false), "Brenvallis: Pressure unavailable",
         "No pen pressure available; mouse uses the selected brush settings."},
    };
    std::int64_t now = 1'000'000'000;
    for (const auto& c : cases) {
        shown.clear();
        // Steps a full second per case. The first two cases agree in status, activity and
        // eligibility, so without the step the second would be held back as a repeat.
        now += 1'000'000'000;
        showPressureStatusAt(callbacks, notice, c.result, now);
        // Stops here if nothing was drawn, since the next lines read shown[0].
        ASSERT_EQ(shown.size(), 1u) << c.title;
        EXPECT_EQ(shown[0].first, c.title);
        EXPECT_EQ(shown[0].second, c.hint);
    }
}

TEST_F(PressureNoticeTest, TheSameNoticeRepeatsOnlyAfter100Ms) {
    const std::int64_t t = 5'000'000'000;
    const PressureResult waiting = bareVerdict(S::WaitingForPen, true);
    showPressureStatusAt(callbacks, notice, waiting, t);
    showPressureStatusAt(callbacks, notice, waiting, t + 50'000'000);
    // One nanosecond short of 100 ms. Held-back calls do not restart the wait: the next call shows
    // because it is 100 ms after t, the last notice shown.
    showPressureStatusAt(callbacks, notice, waiting, t + 99'999'999);
    EXPECT_EQ(shown.size(), 1u);
    showPressureStatusAt(callbacks, notice, waiting, t + 100'000'000);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(notice.timeNs, t + 100'000'000);

    // A change of status, of activity or of eligibility shows at once; a
    // change of the pressure alone does not.
    showPressureStatusAt(callbacks, notice, bareVerdict(S::Hovering, true), t + 100'000'001);
    // Only the eligibility differs from the call before.
    showPressureStatusAt(callbacks, notice, bareVerdict(S::Hovering, false), t + 100'000'002);
    showPressureStatusAt(callbacks, notice, active(0.2f), t + 100'000'003);
    showPressureStatusAt(callbacks, notice, active(0.9f), t + 100'000'004);
    // Two notices from above, then hovering eligible, hovering not eligible and active at 0.2. The
    // call at 0.9 is held back, so the last title still says 20.0%.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[4].first, "Brenvallis pressure: 20.0%");
}

TEST_F(PressureNoticeTest, WithoutTheInfoCallbackNothingIsShownOrRemembered) {
    // Value-initialized, so info_draw_text is null.
    PF_EventCallbacks none{};
    showPressureStatusAt(none, notice, bareVerdict(S::Inactive, false), 7'000'000'000);
    EXPECT_EQ(notice.timeNs, 0);
    // The same verdict just 1 ns later. Had the call without a callback been remembered, this one
    // would be held back as a repeat.
    showPressureStatusAt(callbacks, notice, bareVerdict(S::Inactive, false), 7'000'000'001);
    EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace brenvallis
