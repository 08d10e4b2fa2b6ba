// evaluatePressure over its statuses, freshness, agreement and eligibility,
// and the status texts.
#include "paint/pressure_evaluation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace brenvallis {
namespace {

using S = PressureStatus;

// A fresh packet of a pen pressing at half its range, where the pointer is.
PressureInput pressing() {
    // The base every table row edits. Half the range comes from (512 - 0) / (1024 - 0) = 0.5, and
    // the age from 1010 - 1000 = 10 ms. Fields not set here keep their defaults: in proximity,
    // pointer agreeing, pressure present, and no pen message, fresh batch or message time. A
    // change to these numbers changes the expected values of nearly every row.
    PressureInput in;
    in.raw = 512;
    in.min = 0;
    in.max = 1024;
    in.packetTime = 1000;
    in.now = 1010;
    in.tipDown = true;
    // With the tip known, tipDown alone separates pressing from hovering. Rows that clear this
    // flag fall back on the raw value: at the minimum the pen hovers, one step above it the pen is
    // pressing.
    in.hasTipMask = true;
    return in;
}

// One row: an edit to the pressing() input, and the verdict expected from it.
struct Case {
    const char* what;
    // Applied to a new pressing() input for each row, so no row sees another's edits and their
    // order does not matter.
    std::function<void(PressureInput&)> change;
    S status;
    // True in the table just for Active and ExceedsRange; an inactive verdict has pressure 1.0,
    // whatever the raw value was.
    bool active;
    float pressure;
    // Separate from active. A hovering pen is inactive yet eligible, and a pen message keeps a
    // stale or out-of-proximity pen eligible, but not one without pressure data or with an empty
    // range.
    bool eligible;
    // Unsigned 32-bit milliseconds from packet to now, so the clock's wrap does no harm: 16 -
    // 0xFFFFFFF0 is 32. A packet stamped after now counts as age 0, not as a huge age.
    std::uint32_t ageMs;
};

TEST(PressureEvaluationTest, StatusesActivityPressureAndEligibility) {
    // The limits the rows pin: an age of 100 ms is still current and 101 is not, unless a given
    // message time lies within 100 ms of the packet on either side; even that does not save a
    // packet 1200 ms old. Raw values are clamped, so 1029 of 1024 gives 1.0 and 512 under a
    // minimum of 600 gives 0.0. A pointer elsewhere is overruled by a tip-down packet of this poll
    // or by a pen message.
    const Case cases[] = {
        {"pressing", [](PressureInput&) {}, S::Active, true, 0.5f, true, 10},
        {"beyond the range", [](PressureInput& i) { i.raw = 1029; }, S::ExceedsRange, true, 1.0f,
         true, 10},
        {"below the range", [](PressureInput& i) { i.min = 600; }, S::Active, true, 0.0f, true, 10},
        {"range below zero", [](PressureInput& i) { i.min = -1024, i.raw = 0; }, S::Active, true,
         0.5f, true, 10},
        {"a third, in double precision", [](PressureInput& i) { i.raw = 1, i.max = 3; }, S::Active,
         true, 1.0f / 3.0f, true, 10},
        {"tip up, tip known", [](PressureInput& i) { i.tipDown = false; }, S::Hovering, false, 1.0f,
         true, 10},
        {"no tip known, at the minimum",
         [](PressureInput& i) { i.tipDown = i.hasTipMask = false, i.raw = 0; }, S::Hovering, false,
         1.0f, true, 10},
        {"no tip known, one above the minimum",
         [](PressureInput& i) { i.tipDown = i.hasTipMask = false, i.raw = 1; }, S::Active, true,
         1.0f / 1024.0f, true, 10},
        {"out of proximity", [](PressureInput& i) { i.inProximity = false; }, S::OutOfRange, false,
         1.0f, false, 10},
        {"out of proximity, pen message",
         [](PressureInput& i) { i.inProximity = false, i.penMessage = true; }, S::OutOfRange, false,
         1.0f, true, 10},
        {"no pressure data", [](PressureInput& i) { i.hasPressure = false; }, S::NoPressureData,
         false, 1.0f, false, 10},
        {"no pressure data, pen message",
         [](PressureInput& i) { i.hasPressure = false, i.penMessage = true; }, S::NoPressureData,
         false, 1.0f, false, 10},
        {"empty range", [](PressureInput& i) { i.max = 0; }, S::RangeUnavailable, false, 1.0f,
         false, 10},
        {"inverted range, pen message", [](PressureInput& i) { i.max = -5, i.penMessage = true; },
         S::RangeUnavailable, false, 1.0f, false, 10},
        {"100 ms old", [](PressureInput& i) { i.now = 1100; }, S::Active, true, 0.5f, true, 100},
        {"101 ms old", [](PressureInput& i) { i.now = 1101; }, S::WaitingForCurrent, false, 1.0f,
         false, 101},
        {"stale, pen message", [](PressureInput& i) { i.now = 1500, i.penMessage = true; },
         S::WaitingForCurrent, false, 1.0f, true, 500},
        {"150 ms old, message 50 ms after the packet",
         [](PressureInput& i) { i.now = 1150, i.hasMessageTime = true, i.messageTime = 1050; },
         S::Active, true, 0.5f, true, 150},
        {"150 ms old, message 50 ms before the packet",
         [](PressureInput& i) { i.now = 1150, i.hasMessageTime = true, i.messageTime = 950; },
         S::Active, true, 0.5f, true, 150},
        {"150 ms old, message 101 ms after",
         [](PressureInput& i) { i.now = 1150, i.hasMessageTime = true, i.messageTime = 1101; },
         S::WaitingForCurrent, false, 1.0f, false, 150},
        {"1200 ms old, message 50 ms after",
         [](PressureInput& i) { i.now = 2200, i.hasMessageTime = true, i.messageTime = 1050; },
         S::WaitingForCurrent, false, 1.0f, false, 1200},
        {"message time close but not given",
         [](PressureInput& i) { i.now = 1150, i.messageTime = 1050; }, S::WaitingForCurrent, false,
         1.0f, false, 150},
        {"stamped after now", [](PressureInput& i) { i.packetTime = 1015; }, S::Active, true, 0.5f,
         true, 0},
        {"across the clock's wrap",
         [](PressureInput& i) { i.packetTime = 0xFFFFFFF0u, i.now = 16; }, S::Active, true, 0.5f,
         true, 32},
        {"pointer elsewhere", [](PressureInput& i) { i.pointerAgrees = false; }, S::PointerDiffers,
         false, 1.0f, false, 10},
        {"pointer elsewhere, tip down in this poll's packets",
         [](PressureInput& i) { i.pointerAgrees = false, i.freshBatch = true; }, S::Active, true,
         0.5f, true, 10},
        {"pointer elsewhere, tip up in this poll's packets",
         [](PressureInput& i) { i.pointerAgrees = false, i.freshBatch = true, i.tipDown = false; },
         S::PointerDiffers, false, 1.0f, false, 10},
        {"pointer elsewhere, pen message",
         [](PressureInput& i) { i.pointerAgrees = false, i.penMessage = true; }, S::Active, true,
         0.5f, true, 10},
    };
    for (const Case& c : cases) {
        PressureInput in = pressing();
        c.change(in);
        const PressureResult r = evaluatePressure(in);
        // Expectations that do not stop the test, each naming its row, so one run reports every
        // field and row that differs.
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.active, c.active) << c.what;
        // An exact float comparison, with no tolerance. The row with a third needs the division
        // done in double and rounded once to float to equal 1.0f / 3.0f.
        EXPECT_EQ(r.pressure, c.pressure) << c.what;
        EXPECT_EQ(r.eligible, c.eligible) << c.what;
        EXPECT_EQ(r.ageMs, c.ageMs) << c.what;
        // The result must carry the input's own numbers, not the clamped ones: raw stays 1029
        // where the pressure is 1.0. The notice prints these fields.
        EXPECT_EQ(r.raw, in.raw) << c.what;
        EXPECT_EQ(r.min, in.min) << c.what;
        EXPECT_EQ(r.max, in.max) << c.what;
        EXPECT_EQ(r.tipDown, in.tipDown) << c.what;
        EXPECT_EQ(r.pointerAgrees, in.pointerAgrees) << c.what;
        EXPECT_EQ(r.hasTipMask, in.hasTipMask) << c.what;
    }
}

TEST(PressureEvaluationTest, DefaultsAndBareVerdicts) {
    const PressureResult r;
    EXPECT_FALSE(r.active);
    EXPECT_EQ(r.pressure, 1.0f);
    // Zero is the status of a result nobody filled in, and its text is "Pressure unavailable".
    EXPECT_EQ(static_cast<std::uint32_t>(r.status), 0u);
    EXPECT_FALSE(r.eligible);
    EXPECT_TRUE(r.pointerAgrees);
    // A bare verdict sets the status and eligibility; the rest stays as in a default result, so
    // its pressure is full.
    const PressureResult bare = bareVerdict(S::WaitingForPen, true);
    EXPECT_EQ(bare.status, S::WaitingForPen);
    EXPECT_TRUE(bare.eligible);
    EXPECT_EQ(bare.pressure, 1.0f);
    EXPECT_EQ(bare.raw, 0);
    const PressureInput in;
    // The table leans on these defaults. The row with a close message time that is not given, for
    // one, works because hasMessageTime starts false.
    EXPECT_TRUE(in.inProximity && in.pointerAgrees && in.hasPressure);
    EXPECT_FALSE(in.tipDown || in.freshBatch || in.penMessage || in.hasMessageTime ||
                 in.hasTipMask);
}

TEST(PressureEvaluationTest, StatusTexts) {
    // The index is the status's numeric value, so the order here fixes the enum's numbering: a
    // status inserted in the middle shifts every text after it. The last entry, 19, reads the same
    // as entry 0.
    const char* const texts[] = {
        "Pressure unavailable",
        "Pressure active",
        "Pressure exceeds driver range",
        "Pen hovering",
        "Waiting for pen pressure",
        "Wintab driver unavailable",
        "Tablet driver not responding",
        "Tablet context unavailable",
        "Tablet context disabled",
        "Tablet input owned by another context",
        "Device has no pressure data",
        "Driver pressure range unavailable",
        "Waiting for current pressure",
        "Pen out of range",
        "Pen and pointer positions differ",
        "Touch input has no pen pressure",
        "Tablet packet error",
        "Tablet input inactive",
        "Tablet input allocation failed",
        "Pressure unavailable",
    };
    for (std::uint32_t v = 0; v < std::size(texts); ++v) {
        EXPECT_STREQ(pressureStatusName(static_cast<S>(v)), texts[v]) << v;
    }
    // A value far outside the table must still give a usable string.
    EXPECT_STREQ(pressureStatusName(static_cast<S>(0xFFFFFFFFu)), "Pressure unavailable");
}

}  // namespace
}  // namespace brenvallis
