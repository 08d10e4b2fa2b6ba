// Stroke ids and the inspector parameters, on the parameters as the plug-in
// sets them up (so each value is read and written in its own union member).
#include "panel/stroke_identity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "entry/effect_main.h"
#include "host/params.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/param_set.h"
#include "simhost/host/sim_host.h"

namespace brenvallis {
namespace {

using namespace ae;

constexpr std::uint64_t kMaxId = std::numeric_limits<std::uint64_t>::max();

// Strokes that differ in nothing but their ids, which are taken as given, zeros and repeats
// included.
std::vector<Stroke> withIds(const std::vector<std::uint64_t>& ids) {
    std::vector<Stroke> strokes(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        strokes[i].id = ids[i];
    }
    return strokes;
}

std::vector<std::uint64_t> idsOf(const std::vector<Stroke>& strokes) {
    std::vector<std::uint64_t> ids;
    for (const Stroke& s : strokes) {
        ids.push_back(s.id);
    }
    return ids;
}

// The first stroke with a given id keeps it; zeros and later repeats are numbered in list order
// from the largest id found anywhere in the list. In {5, 0, 5, 3} the largest is 5, so the zero
// becomes 6 and the second 5 becomes 7, while 3 stays.
TEST(StrokeIdsTest, ZeroAndRepeatedIdsGetTheNextValuesAboveTheLargest) {
    struct Case {
        std::vector<std::uint64_t> in, out;
    };
    // The last two rows sit at the top of the range. An id of kMaxId does no harm while no stroke
    // needs a new one, and from kMaxId - 1 there is exactly one value left to hand out.
    const Case cases[] = {
        {{5, 0, 5, 3}, {5, 6, 7, 3}},
        {{}, {}},
        {{0, 0, 0}, {1, 2, 3}},
        {{3, 3, 0, 1}, {3, 4, 5, 1}},
        {{9, 2, 9, 2}, {9, 2, 10, 11}},
        {{kMaxId, 1, 2}, {kMaxId, 1, 2}},
        {{kMaxId - 1, 0}, {kMaxId - 1, kMaxId}},
    };
    for (const Case& c : cases) {
        std::vector<Stroke> strokes = withIds(c.in);
        assignUniqueStrokeIds(strokes);
        EXPECT_EQ(idsOf(strokes), c.out) << testing::PrintToString(c.in);
    }
}

// In {kMaxId - 1, 0, 0} the first zero can still take kMaxId; it is the second that has no value
// left. A repeat of kMaxId fails in the same way as a zero does.
TEST(StrokeIdsTest, OnlyAStrokeThatNeedsAnIdPastTheLargestValueThrows) {
    const std::vector<std::uint64_t> cases[] = {
        {kMaxId, 0},
        {7, kMaxId, kMaxId},
        {kMaxId - 1, 0, 0},
    };
    for (const auto& ids : cases) {
        std::vector<Stroke> strokes = withIds(ids);
        try {
            assignUniqueStrokeIds(strokes);
            // Reached only when the call returns. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "no throw for " << testing::PrintToString(ids);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Stroke ID limit reached");
        }
    }
}

// Runs the plug-in's own parameter setup on a simulated host, so each parameter has its real type
// and default before a test touches it. Tests change values through param() and then look at the
// change flags.
class InspectorParamsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running on parameters that were not set
        // up. With a time scale of 24 and a step of 1, frame n starts at time n.
        ASSERT_EQ(params->setup(), PF_Err_NONE);
        in().time_scale = 24;
        in().time_step = 1;
        in().local_time_step = 1;
        in().current_time = 0;
    }
    void TearDown() override {
        // The parameter set is destroyed before tidy() is asked, so the check sees the host after
        // the set's destructor has run.
        params.reset();
        EXPECT_TRUE(host.tidy());
    }

    PF_InData& in() { return *host.in.get(); }
    PF_ParamDef** array() { return params->array(); }
    PF_ParamDef& param(PF_ParamIndex i) { return (*params)[i]; }
    bool changed(PF_ParamIndex i) {
        return (param(i).uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) != 0;
    }
    void clearFlags() {
        for (PF_ParamIndex i = 0; i < kParamCount; ++i) {
            param(i).uu.change_flags = 0;
        }
    }
    // The id stays at Stroke's default, since the inspector finds its stroke by position. start
    // and length are in units of 1/scale second.
    static Stroke timed(std::int64_t start, std::uint32_t length, std::uint32_t scale,
                        StrokeLifetime lifetime = StrokeLifetime::Range) {
        Stroke s;
        s.lifetime = lifetime;
        s.start = start;
        s.length = length;
        s.timeScale = scale;
        return s;
    }

    // host must be declared before params: the set is built from it, and members are destroyed in
    // reverse order, so the set goes first even when TearDown has not reset it.
    simhost::SimHost host{&EffectMain, &PluginDataEntryFunction2};
    std::optional<simhost::ParamSet> params{std::in_place, host};
};

TEST_F(InspectorParamsTest, IntegerFormWritesOnlyADifferentValueAndThenFlagsIt) {
    clearFlags();
    // The slider holds 0 after setup, so writing 0 is no change and must leave the flag clear.
    setParamIfChanged(array(), kParamSelectedStroke, 0);
    EXPECT_FALSE(changed(kParamSelectedStroke));
    setParamIfChanged(array(), kParamSelectedStroke, 4);
    EXPECT_EQ(param(kParamSelectedStroke).u.sd.value, 4);
    EXPECT_TRUE(changed(kParamSelectedStroke));

    // A popup keeps its value in its own member.
    setParamIfChanged(array(), kParamSelectedLifetime, 3);
    EXPECT_EQ(param(kParamSelectedLifetime).u.pd.value, 3);
    EXPECT_TRUE(changed(kParamSelectedLifetime));
}

// A NaN compares unequal to everything, itself included, so a stored NaN is replaced and flagged
// even by another NaN. 0.0 and -0.0 compare equal, so that pair writes nothing.
TEST_F(InspectorParamsTest, FloatFormTreatsAStoredNaNAsDifferent) {
    struct Case {
        double stored, value;
        bool writes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {100.0, 100.0, false}, {100.0, 99.5, true}, {nan, nan, true},
        {nan, 30.0, true},     {0.0, -0.0, false},  {30.0, nan, true},
    };
    for (const Case& c : cases) {
        param(kParamSelectedOpacity).u.fs_d.value = c.stored;
        clearFlags();
        setParamIfChanged(array(), kParamSelectedOpacity, c.value);
        EXPECT_EQ(changed(kParamSelectedOpacity), c.writes) << c.stored << " <- " << c.value;
        if (c.writes) {
            const double now = param(kParamSelectedOpacity).u.fs_d.value;
            EXPECT_TRUE(std::isnan(c.value) ? std::isnan(now) : now == c.value);
        }
    }
}

// The slider counts from 1 and the result from 0; a value that names no stroke gives the stroke
// count. With three strokes, 1 gives 0 and 3 gives 2, while 0, 4 and negative values give 3.
TEST_F(InspectorParamsTest, SelectionNamesAStrokeOnlyWithinOneToTheCount) {
    const std::vector<Stroke> strokes(3);
    const struct {
        PF_ParamValue value;
        std::uint64_t index;
    } cases[] = {{1, 0}, {3, 2}, {0, 3}, {-1, 3}, {4, 3}, {std::numeric_limits<A_long>::min(), 3}};
    for (const auto& c : cases) {
        param(kParamSelectedStroke).u.sd.value = c.value;
        EXPECT_EQ(selectedStrokeIndex(array(), strokes), c.index) << c.value;
    }
    param(kParamSelectedStroke).u.sd.value = 1;
    // With no strokes the count is 0, so 0 means "none" here although it is also the first index
    // of a filled list.
    EXPECT_EQ(selectedStrokeIndex(array(), {}), 0u);
}

// The duration is the size of the local step, or of the time step when the local one is 0, and the
// frame is the time divided by it, rounded down: -5 / 2 is -2.5, so frame -3. A duration of 0
// gives frame 0. The size of the smallest A_long is 2^31, which needs the 64-bit result.
TEST_F(InspectorParamsTest, FrameDurationAndCurrentFrame) {
    struct Case {
        A_long time, step, localStep;
        std::int64_t duration, frame;
    };
    const Case cases[] = {
        {50, 2, 2, 2, 25},
        {-5, 1, 2, 2, -3},   // rounds toward minus infinity
        {-4, 1, -2, 2, -2},  // a negative step counts by its size
        {7, -3, 0, 3, 2},    // no local step: the time step
        {9, 0, 0, 0, 0},
        {std::numeric_limits<A_long>::min(), 1, std::numeric_limits<A_long>::min(),
         std::int64_t{1} << 31, -1},
    };
    for (const Case& c : cases) {
        in().current_time = c.time;
        in().time_step = c.step;
        in().local_time_step = c.localStep;
        EXPECT_EQ(layerFrameDuration(host.in.get()), c.duration) << c.time << " " << c.localStep;
        EXPECT_EQ(currentLayerFrame(host.in.get()), c.frame) << c.time << " " << c.localStep;
    }
}

TEST_F(InspectorParamsTest, PositionPastTheEndClearsTheSelectionAndKeepsTheRest) {
    // Each value differs from what the sync would write for a real stroke or an empty selection,
    // so an unwanted write shows up.
    param(kParamSelectedStroke).u.sd.value = 2;
    param(kParamSelectedLifetime).u.pd.value = 3;
    param(kParamStartFrame).u.sd.value = 17;
    param(kParamEndFrame).u.sd.value = 19;
    param(kParamSelectedOpacity).u.fs_d.value = 42.0;
    clearFlags();
    syncInspectorParams(host.in.get(), array(), std::vector<Stroke>(2), 2);
    EXPECT_EQ(param(kParamSelectedStroke).u.sd.value, 0);
    EXPECT_TRUE(changed(kParamSelectedStroke));
    EXPECT_EQ(param(kParamSelectedLifetime).u.pd.value, 3);
    EXPECT_EQ(param(kParamStartFrame).u.sd.value, 17);
    EXPECT_EQ(param(kParamEndFrame).u.sd.value, 19);
    EXPECT_EQ(param(kParamSelectedOpacity).u.fs_d.value, 42.0);
    for (PF_ParamIndex i :
         {kParamSelectedLifetime, kParamStartFrame, kParamEndFrame, kParamSelectedOpacity}) {
        EXPECT_FALSE(changed(i)) << i;
    }
}

// Start and end are converted to host frames separately: the first frame is start rounded, the
// last is start + length rounded, minus 1. For start 5, length 2 and frames of 2 units, 2.5 rounds
// to 3 and 3.5 to 4, so both frames are 3. For start -6 and length 1, -2.5 rounds to -3 and the
// last frame is -4, before the first. Results are limited to a million either way.
TEST_F(InspectorParamsTest, StrokeFramesAtTheHostsFrameRate) {
    struct Case {
        const char* what;
        A_long time, step;
        A_u_long scale;
        Stroke stroke;
        int lifetime, first, last;
    };
    Stroke constant;
    Stroke noScale = timed(48, 24, 0);
    const Case cases[] = {
        {"constant: the current frame", 120, 2, 24, constant, 1, 60, 60},
        {"constant before zero", -3, 2, 24, constant, 1, -2, -2},
        {"single frame 7 at 24 fps", 0, 100, 2400, timed(700, 100, 2400, StrokeLifetime::Single), 2,
         7, 7},
        {"range at 29.97 in another scale", 0, 1001, 30000, timed(10 * 2002, 5 * 2002, 60000), 3,
         10, 14},
        {"half frames round away from zero", 0, 2, 1, timed(5, 2, 1), 3, 3, 3},
        {"negative halves too", 0, 2, 1, timed(-5, 2, 1), 3, -3, -3},
        {"end half below zero", 0, 2, 1, timed(-6, 1, 1, StrokeLifetime::Single), 2, -3, -4},
        {"clamped above", 0, 1, 1, timed(std::int64_t{1} << 40, 5, 1), 3, 1'000'000, 1'000'000},
        {"clamped below", 0, 1, 1, timed(-(std::int64_t{1} << 40), 5, 1), 3, -1'000'000,
         -1'000'000},
        {"end near the largest start", 0, 1, 1,
         timed(std::numeric_limits<std::int64_t>::max(), 4'000'000'000u, 1), 3, 1'000'000,
         1'000'000},
        {"no frame duration", 0, 0, 24, timed(48, 24, 24), 3, 0, 0},
        {"stroke without a time scale", 0, 1, 24, noScale, 3, 0, 0},
        {"host without a time scale", 0, 1, 0, timed(48, 24, 24), 3, 0, 0},
    };
    for (const Case& c : cases) {
        in().current_time = c.time;
        in().time_step = c.step;
        in().local_time_step = c.step;
        in().time_scale = c.scale;
        // A value no case expects, so that an expected 0 proves the sync wrote it.
        param(kParamStartFrame).u.sd.value = 12345;
        param(kParamEndFrame).u.sd.value = 12345;
        // The stroke sits at position 1 behind a default one, so the selection slider must show 2.
        syncInspectorParams(host.in.get(), array(), {Stroke{}, c.stroke}, 1);
        EXPECT_EQ(param(kParamSelectedStroke).u.sd.value, 2) << c.what;
        EXPECT_EQ(param(kParamSelectedLifetime).u.pd.value, c.lifetime) << c.what;
        EXPECT_EQ(param(kParamStartFrame).u.sd.value, c.first) << c.what;
        EXPECT_EQ(param(kParamEndFrame).u.sd.value, c.last) << c.what;
    }
}

TEST_F(InspectorParamsTest, OpacityIsTheSinglePrecisionProductAndUnchangedValuesStayUnflagged) {
    Stroke s = timed(24, 48, 24);
    s.opacity = 0.3f;
    syncInspectorParams(host.in.get(), array(), {s}, 0);
    // 0.3f x 100 rounds to the float one step above 30 (2^-19), not the
    // double product 30.0000011920929.
    EXPECT_EQ(param(kParamSelectedOpacity).u.fs_d.value, 30.0000019073486328125);
    EXPECT_EQ(param(kParamStartFrame).u.sd.value, 24);
    EXPECT_EQ(param(kParamEndFrame).u.sd.value, 71);

    clearFlags();
    syncInspectorParams(host.in.get(), array(), {s}, 0);
    for (PF_ParamIndex i = kParamSelectedStroke; i <= kParamSelectedOpacity; ++i) {
        EXPECT_FALSE(changed(i)) << i;
    }
    // start and length are the same as before, so the lifetime popup changes while the frame
    // sliders keep their values and stay unflagged.
    s.lifetime = StrokeLifetime::Single;
    syncInspectorParams(host.in.get(), array(), {s}, 0);
    EXPECT_TRUE(changed(kParamSelectedLifetime));
    EXPECT_FALSE(changed(kParamStartFrame));
    EXPECT_FALSE(changed(kParamSelectedOpacity));
}

}  // namespace
}  // namespace brenvallis
