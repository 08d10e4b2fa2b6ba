// The Stroke Stack's edit rules on plain records: lifetimes from layer
// frames with their length limit, and the repair of ids read from a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "panel/stroke_stack_edits.h"
#include "panel_records.h"

namespace {

using namespace brenvallis;
using brenvallis::testing::strokesWithIds;
using brenvallis::testing::timeRecord;

// A case passes when start is the first frame times the size of the step, and length is the number
// of frames times that size. A Range over frames 5 to 9 at step 1001 starts at 5 x 1001 = 5005 and
// lasts 5 x 1001 = 5005 units.
TEST(StrokeStackEditsTest, LifetimesFromLayerFrames) {
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        const char* name;
        StrokeLifetime lifetime;
        std::int32_t first, last;
        A_long step;  // local time step; the time scale is 30000 unless `scale` says
        A_u_long scale;
        std::int64_t start;
        std::uint32_t length;
    };
    // A Range whose last frame lies before its first still gets one frame, so the length is never
    // zero here. The least A_long has the size 2147483648, one more than A_long itself can hold,
    // so the sign has to be dropped in a wider type; that size still fits the unsigned 32-bit
    // length for one frame.
    const Case cases[] = {
        {"one frame", StrokeLifetime::Single, 12, 12, 1001, 30000, 12012, 1001},
        {"Single keeps only its first frame", StrokeLifetime::Single, 5, 9, 1001, 30000, 5005,
         1001},
        {"a Range over five frames", StrokeLifetime::Range, 5, 9, 1001, 30000, 5005, 5 * 1001},
        {"a Range ending before it starts covers its first frame", StrokeLifetime::Range, 9, 5,
         1001, 30000, 9009, 1001},
        {"negative frames", StrokeLifetime::Range, -3, -2, 1001, 30000, -3003, 2 * 1001},
        {"a negative step counts by its size", StrokeLifetime::Single, 2, 2, -1001, 30000, 2002,
         1001},
        // 65537 x 65535 = 4,294,967,295: the longest length that fits.
        {"exactly the limit", StrokeLifetime::Range, 0, 65536, 65535, 65535, 0, kMax},
        {"the least step from the least frame", StrokeLifetime::Single, -1000000, -1000000,
         std::numeric_limits<A_long>::min(), 1, -1000000 * -std::int64_t{INT32_MIN},
         std::uint32_t{1} << 31},
    };
    for (const Case& c : cases) {
        const PF_InData in = timeRecord(0, 0, c.step, c.scale);
        Stroke s;
        s.lifetime = c.lifetime;
        // The lifetime must be on the stroke before this call, which reads it to decide whether
        // the last frame counts: frames 5 to 9 give 1001 units for Single and 5005 for Range.
        setStrokeLifetimeFrames(&in, s, c.first, c.last);
        EXPECT_EQ(s.lifetime, c.lifetime) << c.name;
        EXPECT_EQ(s.start, c.start) << c.name;
        EXPECT_EQ(s.length, c.length) << c.name;
        EXPECT_EQ(s.timeScale, c.scale) << c.name;
    }
}

// Setting a lifetime is all or nothing: a range that cannot be stored, or a layer without a usable
// frame duration, throws and leaves the stroke's earlier times in place.
TEST(StrokeStackEditsTest, LifetimesThatCannotBeSetLeaveTheStroke) {
    struct Case {
        const char* name;
        std::int32_t first, last;
        A_long step, localStep;
        A_u_long scale;
        const char* message;
    };
    // Frames 0 to 65537 are 65538 frames, and 65538 x 65535 = 4,295,032,830 is one frame past the
    // largest 32-bit length. Two frames of the least step give 4,294,967,296, past it by a single
    // unit. A zero step or scale has a message of its own.
    const Case cases[] = {
        {"one frame past the limit", 0, 65537, 0, 65535, 65535, "Stroke frame range is too long"},
        {"every frame, a second each", -1000000, 1000000, 0, 30000, 30000,
         "Stroke frame range is too long"},
        {"the least step over two frames", 0, 1, 0, std::numeric_limits<A_long>::min(), 1,
         "Stroke frame range is too long"},
        {"no frame duration", 1, 2, 0, 0, 30000, "Layer frame duration unavailable"},
        {"no time scale", 1, 2, 0, 1001, 0, "Layer frame duration unavailable"},
    };
    for (const Case& c : cases) {
        const PF_InData in = timeRecord(0, c.step, c.localStep, c.scale);
        Stroke s;
        s.lifetime = StrokeLifetime::Range;
        // Start, time scale and length get three different values, none of which a case would
        // produce, so a write made before the error shows up as well as a mix-up of fields.
        s.start = 7;
        s.timeScale = 3;
        s.length = 11;
        try {
            setStrokeLifetimeFrames(&in, s, c.first, c.last);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
        EXPECT_EQ(s.start, 7) << c.name;
        EXPECT_EQ(s.timeScale, 3u) << c.name;
        EXPECT_EQ(s.length, 11u) << c.name;
    }
}

// A new id is one above the largest id in the list. In {4, 0, 2} the zero becomes 5, and in {4, 2,
// 4} the second 4 becomes 5 while the first keeps its id. The result says whether anything was
// changed.
TEST(StrokeStackEditsTest, IdsAreRenumberedOnlyWhenOneIsMissingOrRepeats) {
    using Ids = std::vector<std::uint64_t>;
    struct Case {
        const char* name;
        Ids ids;
        bool repaired;
        Ids after;
    };
    const Case cases[] = {
        {"empty", {}, false, {}},
        {"unique, in any order", {7, 3, 9}, false, {7, 3, 9}},
        {"a zero", {4, 0, 2}, true, {4, 5, 2}},
        {"a repeat keeps the first", {4, 2, 4}, true, {4, 2, 5}},
    };
    for (const Case& c : cases) {
        std::vector<Stroke> strokes(c.ids.size());
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            strokes[i].id = c.ids[i];
        }
        EXPECT_EQ(repairStrokeIds(strokes), c.repaired) << c.name;
        Ids after;
        for (const Stroke& s : strokes) {
            after.push_back(s.id);
        }
        EXPECT_EQ(after, c.after) << c.name;
    }

    std::vector<Stroke> full = strokesWithIds(2);
    // With the largest 64-bit value already taken there is no higher id to give to the zero, and
    // counting on would wrap round to 0, the very value that means missing. The repair has to
    // throw instead.
    full[0].id = std::numeric_limits<std::uint64_t>::max();
    full[1].id = 0;
    EXPECT_THROW(repairStrokeIds(full), std::runtime_error);
}

}  // namespace
