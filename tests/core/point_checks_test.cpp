#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/mask_format.h"
#include "core/point_checks.h"

namespace brenvallis {
namespace {

using Bytes = MaskBlob;

// The point rules run four points at a time with a scalar tail and in
// blocks of 1024, on three paths: validate, the reader and the append fast
// path. One odd value is put at every lane position, at the tail and across
// a block edge, and each path must give the same verdict.

enum Field { X = 0, Y = 1, Pressure = 2 };

struct Case {
    Field field;
    std::uint32_t bits;
    const char* message;  // validate and reader; "" = valid
};

constexpr const char* kPosition = "Non-finite stroke point";
constexpr const char* kPressure = "Invalid stroke pressure";

const Case kCases[] = {
    {X, 0x7f800000u, kPosition},  // +inf
    {X, 0xff800000u, kPosition},  // -inf
    {X, 0x7fc00001u, kPosition},  // quiet NaN
    {X, 0xffc00000u, kPosition},  // negative NaN
    {X, 0x7f7fffffu, ""},         // largest finite
    {X, 0xff7fffffu, ""},
    {X, 0x80000000u, ""},         // -0.0
    {Y, 0x7f800001u, kPosition},  // signalling NaN
    {Y, 0xff800000u, kPosition},
    {Y, 0x80000001u, ""},  // negative denormal
    {Y, 0x00800000u, ""},
    {Pressure, 0x80000000u, ""},  // -0.0 counts as 0
    {Pressure, 0x00000000u, ""},
    {Pressure, 0x00000001u, ""},         // smallest denormal
    {Pressure, 0x3f7fffffu, ""},         // just below 1
    {Pressure, 0x3f800000u, ""},         // 1.0
    {Pressure, 0x3f800001u, kPressure},  // just above 1
    {Pressure, 0x80000001u, kPressure},  // just below -0.0
    {Pressure, 0xbf800000u, kPressure},  // -1
    {Pressure, 0xff7fffffu, kPressure},
    {Pressure, 0x7f7fffffu, kPressure},
    {Pressure, 0x7f800000u, kPressure},  // +inf
    {Pressure, 0xff800000u, kPressure},  // -inf
    {Pressure, 0x7fc00000u, kPressure},  // NaN
    {Pressure, 0xffc00000u, kPressure},
};

constexpr std::size_t kPoints = 1024 + 9;
const std::size_t kPositions[] = {1, 2, 3, 4, 5, 6, 7, 8, 1023, 1024, 1025, 1027, 1028, 1031, 1032};

Stroke plainStroke() {
    Stroke s;
    auto& pts = s.points.mutablePoints(false);
    pts.resize(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
        pts[i] = Point{static_cast<float>(i), -static_cast<float>(i), 0.5f};
    }
    s.points.releaseMutableMark();
    return s;
}

void setBits(Point& p, Field f, std::uint32_t bits) {
    float* fields[] = {&p.x, &p.y, &p.pressure};
    *fields[f] = std::bit_cast<float>(bits);
}

template <typename F>
std::string messageOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(PointChecksTest, EveryPathJudgesEveryLaneAlike) {
    const Stroke plain = plainStroke();
    const Bytes plainBlob = writeStrokeBinary(plain);
    Stroke first;
    first.points.pushBack(plain.points[0]);
    const Bytes previous = writeStrokeBinary(first);  // reuses point 0 only

    for (const Case& c : kCases) {
        for (std::size_t pos : kPositions) {
            const std::string where = "field " + std::to_string(c.field) + " bits " +
                                      std::to_string(c.bits) + " at " + std::to_string(pos);
            Stroke s = plain;
            setBits(s.points.mutableAt(pos), c.field, c.bits);
            s.points.releaseMutableMark();

            EXPECT_EQ(messageOf([&] { s.validate(AbortCheck{}, true); }), c.message) << where;
            EXPECT_EQ(messageOf([&] { s.validate(AbortCheck{}, false); }), "") << where;
            EXPECT_EQ(messageOf([&] { writeMaskBinary({Stroke{}, s}); }), c.message) << where;

            // The reader, over the valid blob with the value written into it.
            Bytes blob = plainBlob;
            const std::size_t offset = 84 + 12 * pos + 4 * c.field;
            for (int b = 0; b < 4; ++b) {
                blob[offset + b] = static_cast<std::uint8_t>(c.bits >> (8 * b));
            }
            EXPECT_EQ(messageOf([&] { readMaskBinary(blob.data(), blob.size()); }), c.message)
                << where;

            // The append fast path has its own message and checks only the
            // points after the reused ones.
            const std::string appended = messageOf([&] { appendStrokeBinary(s, previous, 1); });
            if (*c.message == '\0') {
                EXPECT_EQ(appended, "") << where;
                EXPECT_EQ(appendStrokeBinary(s, previous, 1), blob) << where;
                const auto back = readMaskBinary(blob.data(), blob.size());
                const float* fields[] = {&back[0].points[pos].x, &back[0].points[pos].y,
                                         &back[0].points[pos].pressure};
                EXPECT_EQ(std::bit_cast<std::uint32_t>(*fields[c.field]), c.bits) << where;
            } else {
                EXPECT_EQ(appended, "Invalid stroke point") << where;
                EXPECT_EQ(messageOf([&] { appendStrokeBinary(s, plainBlob, pos + 1); }), "")
                    << where;
            }
        }
    }
}

// Runs shorter than a block: below four points, every length of the fixed
// five groups (up to 20 points, the later groups pulled back to the end)
// and a few of the loop past them, with the odd value at every index; the
// exact test, the screen and the wide screen (eight points a step from
// eight on, the last step pulled back to the end), each with its screening
// copy.
TEST(PointChecksTest, ShortRunsAreJudgedAtEveryIndex) {
    for (const Case& c : kCases) {
        for (std::size_t n = 1; n <= 24; ++n) {
            for (std::size_t at = 0; at < n; ++at) {
                std::vector<Point> points(n, Point{1.0f, -2.0f, 0.5f});
                setBits(points[at], c.field, c.bits);
                const std::string where = "field " + std::to_string(c.field) + " bits " +
                                          std::to_string(c.bits) + " n " + std::to_string(n) +
                                          " at " + std::to_string(at);
                const bool bad = *c.message != '\0';
                EXPECT_EQ(anyBadPoint(points.data(), n), bad) << where;
                // The screen catches every bad point and, of the good ones,
                // at most a pressure of -0.0.
                const bool mayCatch = c.field == Pressure && c.bits == 0x80000000u;
                const bool caught = screenPoints(points.data(), n);
                EXPECT_EQ(screenManyPoints(points.data(), n), caught) << where;
                if (!mayCatch) {
                    EXPECT_EQ(caught, bad) << where;
                }
                const auto copier = {copyAndScreenPoints, copyAndScreenManyPoints};
                for (const auto& copyAndScreen : copier) {
                    std::vector<Point> copy(n + 1, Point{7.0f, 7.0f, 7.0f});
                    EXPECT_EQ(copyAndScreen(copy.data(), points.data(), n), caught) << where;
                    EXPECT_EQ(std::memcmp(copy.data(), points.data(), n * sizeof(Point)), 0)
                        << where;
                    EXPECT_EQ(copy[n].x, 7.0f) << where;  // nothing written past the run
                }
            }
        }
    }
}

}  // namespace
}  // namespace brenvallis
