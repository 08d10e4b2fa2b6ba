/*
 * Checks the binary and text forms of a stroke list against blobs written by hand, so the reader
 * and the writers are not merely compared with each other. The hex fixtures go through the reader
 * and, in version 5, back through the writers; many tests then patch single words of a fixture and
 * compare the error message, which also pins the order of the checks. Further tests cover the size
 * limits, the append and reuse paths that skip points already checked, and how decoded strokes
 * allocate and share storage. The last ones hold the decoder and the writers to the verdict of the
 * stroke's own validation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/mask_format.h"
#include "core/point_checks.h"
#include "tests/host/failing_allocator.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace brenvallis {
namespace {

using Bytes = MaskBlob;

// Fixtures are written by hand as spaced hex; this parser is the test's own.
Bytes hex(const std::string& text) {
    Bytes out;
    // The first digit of a byte waits here for the second, and -1 means that none is waiting. For
    // "41", the 4 is kept, then 4 * 16 + 1 = 0x41 is stored and the wait ends. A single digit left
    // at the end of the text adds no byte.
    int pending = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else {
            // Spaces are passed over here, but so is everything else outside 0-9 and a-f,
            // upper-case digits included. Fixtures must therefore be in lower case; the size test
            // below notices a byte lost this way.
            continue;
        }
        if (pending < 0) {
            pending = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(pending * 16 + v));
            pending = -1;
        }
    }
    return out;
}

// The signature at the start of the fixtures, followed in a blob by a version word at offset 8 and
// a stroke count at offset 12, 16 bytes in all. It has to be defined above the fixtures, because
// objects at namespace scope are initialised in the order they stand in the file and the fixtures
// are built from it.
const std::string kMagic = "41 4c 50 48 41 4d 53 4b";

// Version 1: Restore, size 10, hardness 0.5, opacity 1, flow 0.25, aspect 2,
// two points (1, 2) and (-3.5, 0).
const Bytes kVersion1 = hex(kMagic +
                            " 01 00 00 00  01 00 00 00"
                            " 01 00 00 00  00 00 20 41  00 00 00 3f  00 00 80 3f"
                            " 00 00 80 3e  00 00 00 40  02 00 00 00"
                            " 00 00 80 3f  00 00 00 40"
                            " 00 00 60 c0  00 00 00 00");

// The same stroke written as version 5.
const Bytes kVersion1As5 = hex(kMagic +
                               " 05 00 00 00  01 00 00 00"
                               " 01 00 00 00  00 00 20 41  00 00 00 3f  00 00 80 3f"
                               " 00 00 80 3e  00 00 00 40  02 00 00 00"
                               " 00 00 00 00  00 00 00 00 00 00 00 00  01 00 00 00  01 00 00 00"
                               " 01 00 00 00  00 00 00 00 00 00 00 00  00 00 80 bf  00 00 00 00"
                               " 00 00 80 3f  00 00 00 40  00 00 80 3f"
                               " 00 00 60 c0  00 00 00 00  00 00 80 3f");

// Version 2: Erase, size 1, Single, start -2, time scale 24, length 3, one
// point (0.5, 0.75, pressure 0.5).
const Bytes kVersion2 = hex(kMagic +
                            " 02 00 00 00  01 00 00 00"
                            " 00 00 00 00  00 00 80 3f  00 00 80 3f  00 00 80 3f"
                            " 00 00 80 3f  00 00 80 3f  01 00 00 00"
                            " 01 00 00 00  fe ff ff ff ff ff ff ff  18 00 00 00  03 00 00 00"
                            " 00 00 00 3f  00 00 40 3f  00 00 00 3f");

// Version 3: Restore, disabled, Range, start 2^32 + 5, id 2^33 + 1, no points.
const Bytes kVersion3 = hex(kMagic +
                            " 03 00 00 00  01 00 00 00"
                            " 01 00 00 00  00 00 80 3f  00 00 80 3f  00 00 80 3f"
                            " 00 00 80 3f  00 00 80 3f  00 00 00 00"
                            " 02 00 00 00  05 00 00 00 01 00 00 00  01 00 00 00  01 00 00 00"
                            " 00 00 00 00  01 00 00 00 02 00 00 00");

// Version 4: Invert with colour 0.25, no points.
const Bytes kVersion4 = hex(kMagic +
                            " 04 00 00 00  01 00 00 00"
                            " 02 00 00 00  00 00 80 3f  00 00 80 3f  00 00 80 3f"
                            " 00 00 80 3f  00 00 80 3f  00 00 00 00"
                            " 00 00 00 00  00 00 00 00 00 00 00 00  01 00 00 00  01 00 00 00"
                            " 01 00 00 00  00 00 00 00 00 00 00 00  00 00 80 3e");

// Version 5, two strokes: an Erase stroke with colour 0.5, pressure target
// Flow, start INT64_MIN and one point; then a default stroke, no points.
const std::string kV5Record1 =
    " 00 00 00 00  00 00 80 3f  00 00 80 3f  00 00 80 3f"
    " 00 00 80 3f  00 00 80 3f  01 00 00 00"
    " 02 00 00 00  00 00 00 00 00 00 00 80  01 00 00 00  01 00 00 00"
    " 01 00 00 00  07 00 00 00 00 00 00 00  00 00 00 3f  03 00 00 00";
// The point (-1, 4) at pressure 0. It is kept apart from its record so that the round-trip test
// can put together the one-stroke blob from the same two pieces.
const std::string kV5Point1 = " 00 00 80 bf  00 00 80 40  00 00 00 00";
// Size 40, the other brush settings 1 and colour -1. One test also places this record alone under
// a stroke count of 2, to have a count that the data cannot hold.
const std::string kV5Record2 =
    " 00 00 00 00  00 00 20 42  00 00 80 3f  00 00 80 3f"
    " 00 00 80 3f  00 00 80 3f  00 00 00 00"
    " 00 00 00 00  00 00 00 00 00 00 00 00  01 00 00 00  01 00 00 00"
    " 01 00 00 00  00 00 00 00 00 00 00 00  00 00 80 bf  00 00 00 00";
// The offsets patched below follow from this order: the first record starts at 16, its point at 16
// + 68 = 84, the second record at 84 + 12 = 96, and the blob ends at 96 + 68 = 164.
const Bytes kVersion5 =
    hex(kMagic + " 05 00 00 00  02 00 00 00" + kV5Record1 + kV5Point1 + kV5Record2);

// A valid blob of 16 bytes. With no record behind the header, a patch at offset 8 or 12 tests the
// version or the count and nothing else.
const Bytes kEmpty = hex(kMagic + " 05 00 00 00  00 00 00 00");

// Gives the message of the exception that the read ends with, or an empty string if it succeeds.
// It catches by the common base class, so a test that cares about the kind of exception has to
// check that separately.
std::string readMessage(const Bytes& b) {
    try {
        readMaskBinary(b.data(), b.size());
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The same convention for an arbitrary call: an empty string means that nothing was thrown. Tables
// of cases can therefore list "" as the expected message of an input that must be accepted.
template <typename F>
std::string messageOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Writes the low byte first whatever the byte order of the host, as the format has it: 0x40000000
// becomes 00 00 00 40. The offset is counted from the start of the blob, so a field of the first
// record is at 16 plus its place in the record. Nothing checks the range; four bytes must exist
// from the offset on.
void patch32(Bytes& b, std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Point i is (i, i / 2) at pressure 0.5, which passes validation. Equal arguments give equal
// points in separate storages, and a shorter stroke is a prefix of a longer one, on which the
// append tests rely. The coordinates stay exact in the largest tests, since about 5.6 million is
// below 2^24 = 16,777,216.
Stroke strokeWithPoints(std::size_t n) {
    Stroke s;
    auto& pts = s.points.mutablePoints(false);
    pts.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        pts[i] = Point{static_cast<float>(i), static_cast<float>(i) * 0.5f, 0.5f};
    }
    return s;
}

// The record grows with the version: seven words make 28 bytes, the lifetime, start, time scale
// and length add 20, the enabled flag and id add 12, and the colour and the pressure target add 4
// each, which gives 68. Version 1 points have no pressure and take 8 bytes instead of 12, so its
// fixture is 16 + 28 + 2 * 8 = 60 bytes.
TEST(MaskFormatTest, FixtureSizesMatchTheLayout) {
    EXPECT_EQ(kVersion1.size(), 60u);
    EXPECT_EQ(kVersion1As5.size(), 108u);
    EXPECT_EQ(kVersion2.size(), 16u + 48 + 12);
    EXPECT_EQ(kVersion3.size(), 16u + 60);
    EXPECT_EQ(kVersion4.size(), 16u + 64);
    EXPECT_EQ(kVersion5.size(), 16u + 68 + 12 + 68);
    EXPECT_EQ(maskRecordSize(1), 28u);
    EXPECT_EQ(maskRecordSize(2), 48u);
    EXPECT_EQ(maskRecordSize(3), 60u);
    EXPECT_EQ(maskRecordSize(4), 64u);
    EXPECT_EQ(maskRecordSize(5), 68u);
}

// No strokes is a valid document and not an error, in both directions.
TEST(MaskFormatTest, EmptyDocumentIsTheBareHeader) {
    EXPECT_EQ(writeMaskBinary({}), kEmpty);
    EXPECT_TRUE(readMaskBinary(kEmpty.data(), kEmpty.size()).empty());
}

// Fields that version 1 does not store must come out with fixed values, among them colour -1,
// pressure 1 and the stroke enabled. Writing the result again gives version 5 and makes these
// values visible in the bytes: 40 more for the record and 4 more for each of the two points, so 60
// bytes become 108.
TEST(MaskFormatTest, ReadsVersionOneWithDefaults) {
    const auto strokes = readMaskBinary(kVersion1.data(), kVersion1.size());
    ASSERT_EQ(strokes.size(), 1u);
    const Stroke& s = strokes[0];
    EXPECT_EQ(s.mode, PaintMode::Restore);
    EXPECT_EQ(s.size, 10.0f);
    EXPECT_EQ(s.hardness, 0.5f);
    EXPECT_EQ(s.opacity, 1.0f);
    EXPECT_EQ(s.flow, 0.25f);
    EXPECT_EQ(s.pixelAspect, 2.0f);
    EXPECT_EQ(s.lifetime, StrokeLifetime::Constant);
    EXPECT_EQ(s.start, 0);
    EXPECT_EQ(s.timeScale, 1u);
    EXPECT_EQ(s.length, 1u);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.id, 0u);
    EXPECT_EQ(s.colour, -1.0f);
    EXPECT_EQ(s.pressureTarget, PressureTarget::Size);
    ASSERT_EQ(s.points.size(), 2u);
    EXPECT_EQ(s.points[0].x, 1.0f);
    EXPECT_EQ(s.points[0].y, 2.0f);
    EXPECT_EQ(s.points[0].pressure, 1.0f);
    EXPECT_EQ(s.points[1].x, -3.5f);
    EXPECT_EQ(s.points[1].y, 0.0f);
    EXPECT_EQ(s.points[1].pressure, 1.0f);
    EXPECT_FALSE(s.points.mutableMarked());

    EXPECT_EQ(writeMaskBinary(strokes), kVersion1As5);
    EXPECT_EQ(writeStrokeBinary(s), kVersion1As5);
}

// Each version is read with the fields it has, and the later ones fall back to the same defaults
// as in version 1. The start of the version 2 stroke tests the sign: fe followed by seven ff is -2
// as a signed 64-bit number.
TEST(MaskFormatTest, ReadsVersionsTwoToFour) {
    const auto v2 = readMaskBinary(kVersion2.data(), kVersion2.size());
    ASSERT_EQ(v2.size(), 1u);
    EXPECT_EQ(v2[0].lifetime, StrokeLifetime::Single);
    EXPECT_EQ(v2[0].start, -2);
    EXPECT_EQ(v2[0].timeScale, 24u);
    EXPECT_EQ(v2[0].length, 3u);
    EXPECT_TRUE(v2[0].enabled);
    EXPECT_EQ(v2[0].id, 0u);
    EXPECT_EQ(v2[0].colour, -1.0f);
    ASSERT_EQ(v2[0].points.size(), 1u);
    EXPECT_EQ(v2[0].points[0].x, 0.5f);
    EXPECT_EQ(v2[0].points[0].y, 0.75f);
    EXPECT_EQ(v2[0].points[0].pressure, 0.5f);

    const auto v3 = readMaskBinary(kVersion3.data(), kVersion3.size());
    ASSERT_EQ(v3.size(), 1u);
    EXPECT_EQ(v3[0].mode, PaintMode::Restore);
    EXPECT_EQ(v3[0].lifetime, StrokeLifetime::Range);
    // The low word is 5 and the high word 1. A reader that kept 32 bits would give 5, and one that
    // swapped the halves 5 * 2^32 + 1, so the value tells both mistakes from the right result.
    EXPECT_EQ(v3[0].start, (std::int64_t{1} << 32) + 5);
    EXPECT_FALSE(v3[0].enabled);
    EXPECT_EQ(v3[0].id, (std::uint64_t{2} << 32) + 1);
    EXPECT_EQ(v3[0].colour, -1.0f);
    EXPECT_EQ(v3[0].pressureTarget, PressureTarget::Size);

    const auto v4 = readMaskBinary(kVersion4.data(), kVersion4.size());
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_EQ(v4[0].mode, PaintMode::Invert);
    EXPECT_EQ(v4[0].colour, 0.25f);
    EXPECT_EQ(v4[0].pressureTarget, PressureTarget::Size);
}

// Two strokes in version 1 (28-byte records, 8-byte points): an Erase
// stroke of size 40 with points (1, 1), (2, 2), (3, 3), then a Restore
// stroke of size 5, hardness 0.5, without points.
const Bytes kVersion1Two = hex(kMagic +
                               " 01 00 00 00  02 00 00 00"
                               " 00 00 00 00  00 00 20 42  00 00 80 3f  00 00 80 3f"
                               " 00 00 80 3f  00 00 80 3f  03 00 00 00"
                               " 00 00 80 3f  00 00 80 3f  00 00 00 40  00 00 00 40"
                               " 00 00 40 40  00 00 40 40"
                               " 01 00 00 00  00 00 a0 40  00 00 00 3f  00 00 80 3f"
                               " 00 00 80 3f  00 00 80 3f  00 00 00 00");

// Two strokes in version 4 (64-byte records, 12-byte points): a Restore
// stroke with colour 0.5 and the point (4, -4, 0.5), then an Invert stroke.
const Bytes kVersion4Two = hex(kMagic +
                               " 04 00 00 00  02 00 00 00"
                               " 01 00 00 00  00 00 a0 40  00 00 80 3f  00 00 80 3f"
                               " 00 00 80 3f  00 00 80 3f  01 00 00 00"
                               " 00 00 00 00  00 00 00 00 00 00 00 00  01 00 00 00  01 00 00 00"
                               " 01 00 00 00  09 00 00 00 00 00 00 00  00 00 00 3f"
                               " 00 00 80 40  00 00 80 c0  00 00 00 3f"
                               " 02 00 00 00  00 00 20 42  00 00 80 3f  00 00 80 3f"
                               " 00 00 80 3f  00 00 80 3f  00 00 00 00"
                               " 00 00 00 00  00 00 00 00 00 00 00 00  01 00 00 00  01 00 00 00"
                               " 01 00 00 00  0a 00 00 00 00 00 00 00  00 00 80 bf");

// The second stroke can be found only if the first is measured with the sizes of its own version.
// In the version 1 blob the first record starts at 16, its points at 44, and the second record at
// 44 + 3 * 8 = 68; with the sizes of version 5 the reader would look for it far behind that.
TEST(MaskFormatTest, OlderVersionsSizeEveryStrokeByTheirOwnLayout) {
    ASSERT_EQ(kVersion1Two.size(), 16u + 28 + 3 * 8 + 28);
    const auto v1 = readMaskBinary(kVersion1Two.data(), kVersion1Two.size());
    ASSERT_EQ(v1.size(), 2u);
    ASSERT_EQ(v1[0].points.size(), 3u);
    EXPECT_EQ(v1[0].points[2].x, 3.0f);
    EXPECT_EQ(v1[0].points[2].y, 3.0f);
    EXPECT_EQ(v1[0].points[2].pressure, 1.0f);
    EXPECT_EQ(v1[1].mode, PaintMode::Restore);
    EXPECT_EQ(v1[1].size, 5.0f);
    EXPECT_EQ(v1[1].hardness, 0.5f);
    EXPECT_TRUE(v1[1].points.empty());
    // 24 point bytes and the second 28-byte record remain after the first
    // record: room for 3 points, not 4.
    Bytes v1Over = kVersion1Two;
    // Offset 24 of a record holds the point count. Four points of 8 bytes need 32, which the 52
    // bytes left would cover, but 28 of those belong to the second record.
    patch32(v1Over, 16 + 24, 4);
    EXPECT_EQ(readMessage(v1Over), "Impossible point count");

    ASSERT_EQ(kVersion4Two.size(), 16u + 64 + 12 + 64);
    const auto v4 = readMaskBinary(kVersion4Two.data(), kVersion4Two.size());
    ASSERT_EQ(v4.size(), 2u);
    EXPECT_EQ(v4[0].mode, PaintMode::Restore);
    EXPECT_EQ(v4[0].id, 9u);
    EXPECT_EQ(v4[0].colour, 0.5f);
    ASSERT_EQ(v4[0].points.size(), 1u);
    EXPECT_EQ(v4[0].points[0].x, 4.0f);
    EXPECT_EQ(v4[0].points[0].y, -4.0f);
    EXPECT_EQ(v4[0].points[0].pressure, 0.5f);
    EXPECT_EQ(v4[1].mode, PaintMode::Invert);
    EXPECT_EQ(v4[1].id, 10u);
    EXPECT_EQ(v4[1].pressureTarget, PressureTarget::Size);
    Bytes v4Over = kVersion4Two;
    // The same rule with the sizes of version 4: 12 + 64 bytes follow the first record and 64 of
    // them are kept for the second, so one point fits and two, at 24 bytes, do not.
    patch32(v4Over, 16 + 24, 2);
    EXPECT_EQ(readMessage(v4Over), "Impossible point count");
    // Count 3 over two records of 64 bytes and 12 bytes of points.
    Bytes v4Count = kVersion4Two;
    // Behind the header are 64 + 12 + 64 = 140 bytes, and three records alone would take 192. The
    // count is thus refused without a look at the points.
    patch32(v4Count, 12, 3);
    EXPECT_EQ(readMessage(v4Count), "Impossible stroke count");
}

// Reading and writing version 5 must lose nothing, including a start of INT64_MIN and a stroke
// without points.
TEST(MaskFormatTest, VersionFiveRoundTripsByteForByte) {
    const auto strokes = readMaskBinary(kVersion5.data(), kVersion5.size());
    ASSERT_EQ(strokes.size(), 2u);
    const Stroke& a = strokes[0];
    EXPECT_EQ(a.lifetime, StrokeLifetime::Range);
    EXPECT_EQ(a.start, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(a.id, 7u);
    EXPECT_EQ(a.colour, 0.5f);
    EXPECT_EQ(a.pressureTarget, PressureTarget::Flow);
    ASSERT_EQ(a.points.size(), 1u);
    EXPECT_EQ(a.points[0].x, -1.0f);
    EXPECT_EQ(a.points[0].y, 4.0f);
    EXPECT_EQ(a.points[0].pressure, 0.0f);
    const Stroke& b = strokes[1];
    EXPECT_EQ(b.size, 40.0f);
    EXPECT_TRUE(b.points.empty());

    EXPECT_EQ(writeMaskBinary(strokes), kVersion5);
    // The list is passed as its own predecessor, so the point storages are shared and their check
    // is skipped. That may save work but must not change a byte.
    EXPECT_EQ(writeMaskBinaryReusingValidated(strokes, strokes), kVersion5);
    // The one-stroke writer gives a complete blob of its own, with a stroke count of 1 in the
    // header.
    EXPECT_EQ(writeStrokeBinary(a),
              hex(kMagic + " 05 00 00 00  01 00 00 00" + kV5Record1 + kV5Point1));
}

// The brush floats and the colour all have different values, and timeScale, length and id consist
// of distinct bytes: 0x01020304 has to appear as 04 03 02 01. Swapped fields or a wrong byte order
// therefore change the blob.
TEST(MaskFormatTest, EveryFieldIsAtItsOffsetInBothDirections) {
    Stroke s;
    s.mode = PaintMode::Restore;
    s.size = 2.0f;
    s.hardness = 0.5f;
    s.opacity = 0.25f;
    s.flow = 0.0f;
    s.pixelAspect = 4.0f;
    s.lifetime = StrokeLifetime::Single;
    s.start = -1;
    s.timeScale = 0x01020304;
    s.length = 0xa0b0c0d0;
    s.enabled = false;
    s.id = 0x1122334455667788ull;
    s.colour = 1.0f;
    s.pressureTarget = PressureTarget::Opacity;
    s.points.pushBack({0.5f, -2.0f, 0.25f});
    const Bytes blob = hex(kMagic +
                           " 05 00 00 00  01 00 00 00"
                           " 01 00 00 00  00 00 00 40  00 00 00 3f  00 00 80 3e"
                           " 00 00 00 00  00 00 80 40  01 00 00 00"
                           " 01 00 00 00  ff ff ff ff ff ff ff ff  04 03 02 01  d0 c0 b0 a0"
                           " 00 00 00 00  88 77 66 55 44 33 22 11  00 00 80 3f  02 00 00 00"
                           " 00 00 00 3f  00 00 00 c0  00 00 80 3e");
    // The writer is compared with bytes set down by hand first, and the reader then gets those
    // same bytes. A round trip alone would also pass if both sides used the same wrong offset.
    EXPECT_EQ(writeStrokeBinary(s), blob);

    // And the reader takes every field from the same place.
    const auto read = readMaskBinary(blob.data(), blob.size());
    ASSERT_EQ(read.size(), 1u);
    const Stroke& r = read[0];
    EXPECT_EQ(r.mode, s.mode);
    EXPECT_EQ(r.size, s.size);
    EXPECT_EQ(r.hardness, s.hardness);
    EXPECT_EQ(r.opacity, s.opacity);
    EXPECT_EQ(r.flow, s.flow);
    EXPECT_EQ(r.pixelAspect, s.pixelAspect);
    EXPECT_EQ(r.lifetime, s.lifetime);
    EXPECT_EQ(r.start, s.start);
    EXPECT_EQ(r.timeScale, s.timeScale);
    EXPECT_EQ(r.length, s.length);
    EXPECT_EQ(r.enabled, s.enabled);
    EXPECT_EQ(r.id, s.id);
    EXPECT_EQ(r.colour, s.colour);
    EXPECT_EQ(r.pressureTarget, s.pressureTarget);
    ASSERT_EQ(r.points.size(), 1u);
    EXPECT_EQ(r.points[0].x, 0.5f);
    EXPECT_EQ(r.points[0].y, -2.0f);
    EXPECT_EQ(r.points[0].pressure, 0.25f);
}

// A case breaks one thing, to see its message, or two things, to see which is reported first.
// Together they fix this order: header length, signature, version and stroke count; then the
// version 2 duration and the enabled flag ahead of the point count, the point count ahead of the
// stroke rules, the settings ahead of the points, and an earlier stroke ahead of a later one. A
// change to the reader that moves a check will show up here as a different message.
TEST(MaskFormatTest, ReaderChecksInOrder) {
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        const char* message;
    };
    const Case cases[] = {
        {"15 bytes", [] { return Bytes(kEmpty.begin(), kEmpty.end() - 1); },
         "Missing or truncated mask header"},
        {"signature",
         [] {
             Bytes b = kEmpty;
             b[7] = 'k';
             return b;
         },
         "Invalid mask signature"},
        {"version 0",
         [] {
             Bytes b = kEmpty;
             b[8] = 0;
             return b;
         },
         "Unsupported mask version"},
        {"version 6",
         [] {
             Bytes b = kEmpty;
             b[8] = 6;
             return b;
         },
         "Unsupported mask version"},
        {"version 2^32-1",
         [] {
             Bytes b = kEmpty;
             patch32(b, 8, 0xffffffff);
             return b;
         },
         "Unsupported mask version"},
        {"count 2 over one record",
         [] { return hex(kMagic + " 05 00 00 00  02 00 00 00" + kV5Record2); },
         "Impossible stroke count"},
        {"count before record checks",
         [] {
             Bytes b = hex(kMagic + " 05 00 00 00  02 00 00 00" + kV5Record2);
             // The first record now has an unknown paint mode as well. The count must still be the
             // fault reported, as it is judged before a record is opened.
             patch32(b, 16, 9);
             return b;
         },
         "Impossible stroke count"},
        {"v2 Range",
         [] {
             Bytes b = kVersion2;
             // Offset 28 of a record is the lifetime. The value 2 is Range, which versions 3 and 5
             // accept in the fixtures above but version 2 does not, hence a message of its own;
             // the value 3 further down gets the general message instead.
             patch32(b, 16 + 28, 2);
             return b;
         },
         "Unknown version-two stroke duration"},
        {"count 2^32-1",
         [] {
             Bytes b = kEmpty;
             patch32(b, 12, 0xffffffff);
             return b;
         },
         "Impossible stroke count"},
        {"v2 Range before point count",
         [] {
             Bytes b = kVersion2;
             patch32(b, 16 + 28, 2);
             patch32(b, 16 + 24, 1000);
             return b;
         },
         "Unknown version-two stroke duration"},
        {"v2 lifetime 3",
         [] {
             Bytes b = kVersion2;
             patch32(b, 16 + 28, 3);
             return b;
         },
         "Unknown stroke duration"},
        {"v3 enabled 2",
         [] {
             Bytes b = kVersion3;
             // The flag is a whole word that must be 0 or 1; other nonzero values do not count as
             // true.
             patch32(b, 16 + 48, 2);
             return b;
         },
         "Invalid stroke enabled flag"},
        {"enabled before point count",
         [] {
             Bytes b = kVersion3;
             patch32(b, 16 + 48, 2);
             patch32(b, 16 + 24, 1000);
             return b;
         },
         "Invalid stroke enabled flag"},
        {"v4 enabled 0xffffffff",
         [] {
             Bytes b = kVersion4;
             patch32(b, 16 + 48, 0xffffffff);
             return b;
         },
         "Invalid stroke enabled flag"},
        {"points beyond the end",
         [] {
             Bytes b = kVersion2;
             // Twelve bytes follow this record, enough for one point, while two would need 24.
             patch32(b, 16 + 24, 2);
             return b;
         },
         "Impossible point count"},
        {"points into the next record",
         [] {
             // 68 bytes of the second record would hold 5 points of the first.
             Bytes b = kVersion5;
             // Six points take 72 bytes, and 12 + 68 = 80 are left in the blob. The count is
             // refused all the same, because the record of the second stroke must still fit behind
             // the points.
             patch32(b, 16 + 24, 6);
             return b;
         },
         "Impossible point count"},
        {"point count before validation",
         [] {
             Bytes b = kVersion5;
             // Times 12 bytes this is 3 * 2^32, whose low 32 bits are zero. A size computed in 32
             // bits would come out as 0 and pass, so the case also guards the width of that
             // arithmetic.
             patch32(b, 16 + 24, 0x40000000);
             patch32(b, 16, 99);
             return b;
         },
         "Impossible point count"},
        {"v1 points are 8 bytes",
         [] {
             Bytes b = kVersion1;
             // The 16 bytes behind the record are two points in this version; a third would need
             // 24.
             patch32(b, 16 + 24, 3);
             return b;
         },
         "Impossible point count"},
        {"trailing byte",
         [] {
             Bytes b = kVersion5;
             b.push_back(0);
             return b;
         },
         "Trailing mask data"},
        {"trailing after empty",
         [] {
             Bytes b = kEmpty;
             b.push_back(0);
             return b;
         },
         "Trailing mask data"},
        {"mode",
         [] {
             Bytes b = kVersion5;
             patch32(b, 16, 3);
             return b;
         },
         "Unknown paint mode"},
        {"second stroke size",
         [] {
             Bytes b = kVersion5;
             // Offset 100 is the size field of the second stroke, behind the first record and its
             // point. The first stroke stays valid, so the message shows that later strokes are
             // checked too.
             patch32(b, 16 + 68 + 12 + 4, 0);
             return b;
         },
         "Invalid brush settings"},
        {"pressure target",
         [] {
             Bytes b = kVersion5;
             patch32(b, 16 + 64, 4);
             return b;
         },
         "Unknown pressure target"},
        {"invert with points",
         [] {
             Bytes b = kVersion5;
             // Mode 2 is Invert, and the stroke still has its one point.
             patch32(b, 16, 2);
             return b;
         },
         "Invert cannot have points"},
        {"NaN point",
         [] {
             Bytes b = kVersion5;
             patch32(b, 16 + 68, 0x7fc00000);
             return b;
         },
         "Non-finite stroke point"},
        {"pressure above 1",
         [] {
             Bytes b = kVersion5;
             // This is the next float above 1, so the upper limit of the pressure is tested
             // without a gap; 1 itself is accepted elsewhere.
             patch32(b, 16 + 68 + 8, 0x3f800001);
             return b;
         },
         "Invalid stroke pressure"},
        {"settings before points",
         [] {
             Bytes b = kVersion5;
             patch32(b, 16 + 68, 0x7fc00000);
             // Hardness becomes 2 while the point is already NaN; the fault in the settings wins.
             patch32(b, 16 + 8, 0x40000000);
             return b;
         },
         "Invalid brush settings"},
        {"v1 infinite y",
         [] {
             Bytes b = kVersion1;
             // The second point starts at 16 + 28 + 8 and its y lies 4 bytes further. The value is
             // minus infinity, which counts as non-finite just like NaN.
             patch32(b, 16 + 28 + 12, 0xff800000);
             return b;
         },
         "Non-finite stroke point"},
        {"first stroke fails before second",
         [] {
             Bytes b = kVersion5;
             // The colour of the first stroke becomes 2, and the next line gives the second stroke
             // an unknown mode. Strokes are judged in order, so the colour is reported.
             patch32(b, 16 + 60, 0x40000000);
             patch32(b, 16 + 68 + 12, 5);
             return b;
         },
         "Invalid stroke value"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readMessage(c.make()), c.message) << c.name;
    }
    // A null pointer is treated as a missing header even when the length claims 100 bytes, so
    // nothing is read through it.
    EXPECT_EQ(messageOf([] { readMaskBinary(nullptr, 100); }), "Missing or truncated mask header");
    EXPECT_THROW(readMaskBinary(nullptr, 0), std::invalid_argument);
}

// Callers can tell the two kinds of failure apart by type: faulty content throws
// std::invalid_argument, data above a limit throws std::length_error.
TEST(MaskFormatTest, ContentErrorsAndLimitErrorsHaveTheirKinds) {
    Bytes b = kVersion5;
    b.push_back(0);
    EXPECT_THROW(readMaskBinary(b.data(), b.size()), std::invalid_argument);
    // One byte above the limit and zero throughout, so the signature is wrong as well. The length
    // has to be judged first for the expected error to appear.
    const Bytes big(kMaskMaxBytes + 1, 0);
    try {
        readMaskBinary(big.data(), big.size());
        ADD_FAILURE();
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "Mask data exceeds 64 MiB");
    }
}

// The limit itself is allowed, for the writer and for the reader. The long stroke lies between two
// strokes without points, so records on both sides of a very large run have to be found.
TEST(MaskFormatTest, ReadsABlobOfExactly64MiB) {
    // 16 + 3 x 68 + 12 x 5,592,387 = 67,108,864.
    std::vector<Stroke> strokes(3);
    strokes[1] = strokeWithPoints(5'592'387);
    const Bytes blob = writeMaskBinary(strokes);
    ASSERT_EQ(blob.size(), kMaskMaxBytes);
    const auto back = readMaskBinary(blob.data(), blob.size());
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].points.size(), 5'592'387u);
    EXPECT_EQ(back[1].points[5'592'386].x, 5'592'386.0f);
    EXPECT_TRUE(back[1].equalsWithPoints(strokes[1], {}));
    // One point more anywhere crosses the limit.
    strokes[2].points.pushBack({});
    EXPECT_EQ(messageOf([&] { writeMaskBinary(strokes); }), "Mask data exceeds 64 MiB");
    Bytes over = blob;
    over.push_back(0);
    EXPECT_EQ(readMessage(over), "Mask data exceeds 64 MiB");
}

// The limit on strokes follows from the limit on bytes: 16 + 68 * 986,894 = 67,108,808 fits into
// 67,108,864, and one more record of 68 bytes does not. The writers report the count ahead of the
// size and ahead of the invalid mode in stroke 0.
TEST(MaskFormatTest, StrokeCountLimit) {
    std::vector<Stroke> strokes(kMaskMaxStrokes + 1);
    strokes[0].mode = static_cast<PaintMode>(9);  // never looked at
    try {
        writeMaskBinary(strokes);
        ADD_FAILURE();
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "Too many strokes");
    }
    EXPECT_EQ(messageOf([&] { writeMaskBinaryReusingValidated(strokes, {}); }), "Too many strokes");
    EXPECT_EQ(messageOf([&] { writeMaskText(strokes); }), "Too many strokes");
    // Declared outside the block so that the comparison, which may allocate, runs after the
    // allocator works normally again.
    std::string whenLow;
    {
        // Refused before a table of the strokes is asked for, so also when
        // memory for one has run out.
        const testing::FailingAllocationsFrom noLargeBlocks(1, std::size_t{1} << 20);
        whenLow = messageOf([&] { writeMaskBinary(strokes); });
    }
    EXPECT_EQ(whenLow, "Too many strokes");

    strokes.pop_back();
    // At the permitted count the strokes are really checked, so the first one needs a valid mode
    // again.
    strokes[0].mode = PaintMode::Erase;
    const Bytes blob = writeMaskBinary(strokes);
    EXPECT_EQ(blob.size(), 16u + 68u * 986'894u);
    EXPECT_EQ(readMaskBinary(blob.data(), blob.size()).size(), 986'894u);
}

// The first stroke leaves 4 of the 67,108,864 bytes free, so the record of the second crosses the
// limit. If that second stroke also has a bad setting, this is reported and not the size: a stroke
// is checked before its bytes are counted against the limit.
TEST(MaskFormatTest, SizeLimitCrossingStrokeReportsItsOwnFaultFirst) {
    std::vector<Stroke> strokes(2);
    strokes[0] = strokeWithPoints(kMaskMaxStrokePoints);  // 67,108,860 bytes with the header
    EXPECT_EQ(messageOf([&] { writeMaskBinary(strokes); }), "Mask data exceeds 64 MiB");
    EXPECT_THROW(writeMaskBinary(strokes), std::length_error);
    strokes[1].size = 0.0f;
    EXPECT_EQ(messageOf([&] { writeMaskBinary(strokes); }), "Invalid brush settings");
    strokes.pop_back();
    EXPECT_EQ(writeMaskBinary(strokes).size(), 67'108'860u);
}

// Whatever way the writers split up their work, the fault they report must be the first one in
// stroke order, and within a stroke the settings come before the points and the points before the
// size.
TEST(MaskFormatTest, WritersReportTheFirstFailureInStrokeOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Stroke badPoint = strokeWithPoints(3000);
    // The bad point lies deep in a long run, and the stroke behind it has a bad mode. A writer
    // that checked the settings of the whole list first would report the mode and fail here.
    badPoint.points.mutableAt(2500).y = nan;
    badPoint.points.releaseMutableMark();
    Stroke badMode;
    badMode.mode = static_cast<PaintMode>(5);

    // An earlier stroke's bad point comes before a later stroke's settings.
    EXPECT_EQ(messageOf([&] {
                  writeMaskBinary({Stroke{}, badPoint, badMode});
              }),
              "Non-finite stroke point");
    EXPECT_EQ(messageOf([&] {
                  writeMaskText({Stroke{}, badPoint, badMode});
              }),
              "Non-finite stroke point");
    EXPECT_EQ(messageOf([&] { writeMaskBinary({badMode, badPoint}); }), "Unknown paint mode");
    // ... and before a later stroke's size failure.
    std::vector<Stroke> big = {badPoint, strokeWithPoints(kMaskMaxStrokePoints)};
    EXPECT_EQ(messageOf([&] { writeMaskBinary(big); }), "Non-finite stroke point");
    // With the point repaired, the size is the one fault left, which shows that it was there all
    // along and had given way to the point.
    big[0].points.mutableAt(2500).y = 0;
    EXPECT_EQ(messageOf([&] { writeMaskBinary(big); }), "Mask data exceeds 64 MiB");
    // The crossing stroke's own bad point comes before its size failure.
    big[1].points.mutableAt(7).pressure = 3;
    EXPECT_EQ(messageOf([&] { writeMaskBinary(big); }), "Invalid stroke pressure");

    // A skipped (shared, already valid) storage is not checked on any path.
    const std::vector<Stroke> previous = {badPoint};
    // The copy of badPoint shares its storage with the one in the previous list, so its NaN is
    // passed over and the next stroke's mode becomes the first fault.
    EXPECT_EQ(messageOf([&] {
                  writeMaskBinaryReusingValidated({badPoint, badMode}, previous);
              }),
              "Unknown paint mode");

    // One-stroke writers: settings, then points, then the size.
    Stroke both = badPoint;
    both.opacity = 2;
    EXPECT_EQ(messageOf([&] { writeStrokeBinary(both); }), "Invalid brush settings");
    EXPECT_EQ(messageOf([&] { writeStrokeBinary(badPoint); }), "Non-finite stroke point");
}

// The largest stroke has 5,592,398 points: 16 + 68 + 12 * 5,592,398 = 67,108,860. A further point
// of 12 bytes exceeds the limit, and the append path must refuse it like the full write.
TEST(MaskFormatTest, OneStrokePointLimit) {
    Stroke s = strokeWithPoints(kMaskMaxStrokePoints);
    const Bytes blob = writeStrokeBinary(s);
    EXPECT_EQ(blob.size(), 67'108'860u);
    s.points.pushBack({});
    try {
        writeStrokeBinary(s);
        ADD_FAILURE();
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "Mask data exceeds 64 MiB");
    }
    EXPECT_EQ(messageOf([&] { appendStrokeBinary(s, blob, 10); }), "Mask data exceeds 64 MiB");
    // The limit is checked after the stroke's own validation.
    s.points.mutableAt(0).x = std::numeric_limits<float>::infinity();
    EXPECT_EQ(messageOf([&] { writeStrokeBinary(s); }), "Non-finite stroke point");
}

// Appending copies the bytes of the first k points out of the previous blob and encodes the rest
// from the stroke. With k = 4, points 0 to 3 come from the blob and 4 to 7 from the stroke, so the
// spoiled points 0 and 3 neither fail nor show in the result. A caller must therefore pass a k up
// to which the stroke has not changed.
TEST(MaskFormatTest, AppendCopiesTheFirstKPointsFromThePreviousBlob) {
    Stroke s = strokeWithPoints(5);
    const Bytes previous = writeStrokeBinary(s);  // 5 points
    // The stroke's first points are neither read nor checked on the fast
    // path: spoil them, the result still carries the previous blob's.
    Stroke grown = strokeWithPoints(8);
    grown.points.mutableAt(0) = Point{std::numeric_limits<float>::quiet_NaN(), 0, 7};
    grown.points.mutableAt(3).pressure = 2.0f;
    const Bytes appended = appendStrokeBinary(grown, previous, 4);
    const Bytes expected = writeStrokeBinary(strokeWithPoints(8));
    EXPECT_EQ(appended, expected);

    // Point 4 is the first that is not copied, so it is checked again; point 7 below is the last.
    // On this path a bad pressure and a non-finite coordinate give the same message, unlike in the
    // full write.
    grown.points.mutableAt(4).pressure = -0.5f;
    EXPECT_EQ(messageOf([&] { appendStrokeBinary(grown, previous, 4); }), "Invalid stroke point");
    grown.points.mutableAt(4).pressure = 1.0f;
    grown.points.mutableAt(7).y = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(messageOf([&] { appendStrokeBinary(grown, previous, 4); }), "Invalid stroke point");
    // The settings are still checked.
    grown.points.mutableAt(7).y = 0;
    grown.flow = 2.0f;
    EXPECT_EQ(messageOf([&] { appendStrokeBinary(grown, previous, 4); }), "Invalid brush settings");
}

// The one fault in the stroke is in point 0, which the fast path would take from the old blob
// unseen. The error therefore proves that the full write ran. It must run whenever the previous
// blob is not exactly one version 5 stroke of matching length, or k does not fit it.
TEST(MaskFormatTest, AppendFallsBackToAFullWrite) {
    const Stroke base = strokeWithPoints(5);
    const Bytes previous = writeStrokeBinary(base);
    Stroke grown = strokeWithPoints(8);
    grown.points.mutableAt(0).x =
        std::numeric_limits<float>::quiet_NaN();  // only a full write sees it
    struct Case {
        const char* name;
        Bytes previous;
        std::size_t k;
    };
    Bytes countTwo = previous;
    patch32(countTwo, 12, 2);
    Bytes version4 = previous;
    patch32(version4, 8, 4);
    Bytes badMagic = previous;
    badMagic[0] = 'a';
    Bytes oneShort(previous.begin(), previous.end() - 1);
    Bytes oneLong = previous;
    oneLong.push_back(0);
    Bytes hugeCount = previous;
    // Offset 40 is the point count, 16 for the header plus 24 in the record, and 5,592,399 is one
    // above the largest count for a stroke.
    patch32(hugeCount, 40, 5'592'399);
    const Case cases[] = {
        {"k = 0", previous, 0},
        {"count 2", countTwo, 4},
        {"version 4", version4, 4},
        {"signature", badMagic, 4},
        {"one byte short", oneShort, 4},
        {"one byte long", oneLong, 4},
        {"count over limit", hugeCount, 4},
        {"k above m", previous, 6},
        {"k above n", previous, 9},
        {"empty", Bytes{}, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf([&] { appendStrokeBinary(grown, c.previous, c.k); }),
                  "Non-finite stroke point")
            << c.name;
    }
    grown.points.mutableAt(0).x = 0;
    // With point 0 repaired, the fallback must give the same bytes as the full writer, also when
    // the previous blob is a null pointer and k is 3.
    EXPECT_EQ(appendStrokeBinary(grown, previous, 0), writeStrokeBinary(grown));
    EXPECT_EQ(appendStrokeBinary(grown, nullptr, 0, 3), writeStrokeBinary(grown));
    // k = m = n: everything is reused.
    EXPECT_EQ(appendStrokeBinary(base, previous, 5), previous);
}

// The previous list stands for strokes that were checked before, and a shared point storage is
// what identifies them. This test puts an invalid point into that list on purpose: a write that
// succeeds has skipped it, and a write that fails has looked at it.
TEST(MaskFormatTest, ReusingValidatedSkipsOnlySharedStorages) {
    Stroke bad;
    bad.points.pushBack({std::numeric_limits<float>::quiet_NaN(), 0, 1});  // never validated
    const std::vector<Stroke> previous = {bad, Stroke{}};
    std::vector<Stroke> strokes = previous;  // shares bad's storage
    ASSERT_TRUE(strokes[0].points.sharesStorageWith(previous[0].points));
    EXPECT_NO_THROW(writeMaskBinaryReusingValidated(strokes, previous));
    EXPECT_EQ(messageOf([&] { writeMaskBinary(strokes); }), "Non-finite stroke point");

    // Settings are always checked.
    strokes[0].hardness = -1;
    EXPECT_EQ(messageOf([&] { writeMaskBinaryReusingValidated(strokes, previous); }),
              "Invalid brush settings");
    strokes[0].hardness = 1;

    // Equal points in a storage of their own are checked.
    strokes[0].points.mutablePoints(false);
    EXPECT_EQ(messageOf([&] { writeMaskBinaryReusingValidated(strokes, previous); }),
              "Non-finite stroke point");

    // The same bytes as the plain writer for a valid list.
    std::vector<Stroke> good = {strokeWithPoints(3), strokeWithPoints(0), strokeWithPoints(2)};
    std::vector<Stroke> edited = good;
    // The write detaches stroke 2 from the previous list, so it is checked again while the other
    // two are recognised; the result must not show the difference.
    edited[2].points.mutableAt(1).x = 99;
    EXPECT_EQ(writeMaskBinaryReusingValidated(edited, good), writeMaskBinary(edited));
}

// Every stroke of `previous` holds a point no check passes, so a stroke the
// writer does not recognise as one of them fails the write: each list below
// is made of previous's strokes in another order (by index), where -1 is a
// copy of stroke 0 in a storage of its own.
TEST(MaskFormatTest, ReusingValidatedFindsMovedStrokesWhereverTheyGo) {
    std::vector<Stroke> previous(40);
    for (std::size_t i = 0; i < previous.size(); ++i) {
        previous[i].id = i + 1;
        // The first point is valid and the second infinite, so a writer that examines the whole
        // run is bound to fail.
        previous[i].points.pushBack({0, 0, 1});
        previous[i].points.pushBack({std::numeric_limits<float>::infinity(), 0, 1});
    }
    // Both ends are included: run(12, 39) gives 28 indexes, and with run(0, 11) all 40 are there.
    const auto run = [](int first, int last) {
        std::vector<int> v;
        for (int i = first; i <= last; ++i) {
            v.push_back(i);
        }
        return v;
    };
    const auto join = [](std::initializer_list<std::vector<int>> parts) {
        std::vector<int> v;
        for (const auto& p : parts) {
            v.insert(v.end(), p.begin(), p.end());
        }
        return v;
    };
    std::vector<int> reversed = run(0, 39);
    std::reverse(reversed.begin(), reversed.end());
    std::vector<int> everyOther;
    for (int i = 0; i < 40; i += 2) {
        everyOther.push_back(i);
    }
    struct Case {
        const char* name;
        std::vector<int> order;
        bool fails;
    };
    const Case cases[] = {
        {"same order", run(0, 39), false},
        {"reversed", reversed, false},
        {"first to the end", join({run(1, 39), {0}}), false},
        {"last to the front", join({{39}, run(0, 38)}), false},
        {"twelve from the front to the end", join({run(12, 39), run(0, 11)}), false},
        {"halves swapped", join({run(20, 39), run(0, 19)}), false},
        {"every other one", everyOther, false},
        {"one twice", join({run(0, 39), {5}}), false},
        {"an equal copy in a storage of its own", join({run(0, 19), {-1}, run(21, 39)}), true},
        {"the copy at the end", join({run(0, 39), {-1}}), true},
    };
    for (const Case& c : cases) {
        std::vector<Stroke> strokes;
        for (int i : c.order) {
            // Copying the stroke shares its storage, whatever place it gets in the new list. Index
            // -1 also starts as a copy of stroke 0 and loses the shared storage two lines below.
            strokes.push_back(previous[i < 0 ? 0 : i]);
            if (i < 0) {
                strokes.back().points.mutablePoints(false);  // detached: the same points
            }
        }
        // An empty message means that all strokes in the list were matched, since a single
        // unmatched one would have been examined and refused.
        EXPECT_EQ(messageOf([&] { writeMaskBinaryReusingValidated(strokes, previous); }),
                  c.fails ? "Non-finite stroke point" : "")
            << c.name;
    }
}

// A document is one header followed by the strokes, without padding. Here the second stroke starts
// at 16 + 68 + 36 = 120, and its own blob of 108 bytes gives 92 after its header is left out, so
// the document has 212 bytes.
TEST(MaskFormatTest, OneStrokeBlobIsTheStrokeInsideADocument) {
    const std::vector<Stroke> strokes = {strokeWithPoints(3), strokeWithPoints(2)};
    const Bytes doc = writeMaskBinary(strokes);
    const Bytes last = writeStrokeBinary(strokes[1]);
    const std::size_t offset = 16 + 68 + 12 * 3;
    ASSERT_EQ(doc.size(), offset + last.size() - 16);
    EXPECT_TRUE(std::equal(last.begin() + 16, last.end(), doc.begin() + offset));
}

// Short runs are copied as they are screened, long ones copied and then
// checked. Every writer gives the strokes' one-stroke blobs back to back,
// whatever the mix, with runs either side of the longest short one.
TEST(MaskFormatTest, DocumentsOfEveryMixOfRunsAreTheirStrokesBackToBack) {
    std::vector<std::vector<std::size_t>> shapes = {
        std::vector<std::size_t>(40, 20),  // short, and one long among them
        std::vector<std::size_t>(60, 0),   // long first, then records alone
        {400, 400, 3, 2},                  // mostly long
        {170, 171, 170, 169, 1024, 1025},  // about the longest staged run
    };
    // The first shape gets one long run among 39 short ones, the second a long run ahead of 59
    // strokes without points. The change between the two ways of copying thus happens in the
    // middle of a document and at its start.
    shapes[0][17] = 300;
    shapes[1][0] = 171;
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        std::vector<Stroke> strokes;
        // The expected document is put together from one-stroke blobs: the header here gets the
        // real count, and the first 16 bytes of each blob are dropped as it is added.
        Bytes expected = hex(kMagic + " 05 00 00 00  00 00 00 00");
        patch32(expected, 12, static_cast<std::uint32_t>(shapes[k].size()));
        for (std::size_t n : shapes[k]) {
            strokes.push_back(strokeWithPoints(n));
            strokes.back().id = strokes.size();
            const Bytes one = writeStrokeBinary(strokes.back());
            expected.insert(expected.end(), one.begin() + 16, one.end());
        }
        EXPECT_EQ(writeMaskBinary(strokes), expected) << k;
        EXPECT_EQ(writeMaskBinaryReusingValidated(strokes, strokes), expected) << k;
        // With an empty previous list nothing can be recognised, so the points are checked in
        // full; the line above covers the opposite case.
        EXPECT_EQ(writeMaskBinaryReusingValidated(strokes, {}), expected) << k;
        // The text writer goes through the staging block.
        EXPECT_EQ(hex(writeMaskText(strokes).substr(5)), expected) << k;
    }
}

// The 16 header bytes become 32 digits behind a prefix of five characters.
TEST(MaskFormatTest, TextOfTheEmptyList) {
    EXPECT_EQ(writeMaskText({}), "BVM5:414c5048414d534b0500000000000000");
}

// The text is the prefix and two digits for each byte, here 5 + 2 * 164 = 333 characters.
TEST(MaskFormatTest, TextFormRoundTripsAndMatchesTheBlob) {
    const auto strokes = readMaskBinary(kVersion5.data(), kVersion5.size());
    const std::string text = writeMaskText(strokes);
    ASSERT_EQ(text.size(), 5 + 2 * kVersion5.size());
    EXPECT_EQ(text.substr(0, 5), "BVM5:");
    // The prefix has to be cut off before parsing, as the test's parser would take its 5 for a
    // digit.
    EXPECT_EQ(hex(text.substr(5)), kVersion5);
    // The parser skips characters it does not know, so stray or upper-case ones have to be looked
    // for separately.
    for (char c : text.substr(5)) {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    }
    const auto back = readMaskText(text.data(), text.size());
    EXPECT_EQ(writeMaskBinary(back), kVersion5);
}

// A stroke whose point bytes take every value 0..255 at every lane position.
Stroke everyByteStroke() {
    Stroke s;
    for (std::uint32_t i = 0; i < 256; ++i) {
        // The byte i is repeated in the three low bytes, and the fixed top byte keeps the number
        // finite: for i = 255 the bits are 0x3fffffff, just below 2. In y the top byte varies
        // instead, and the gap left in the third byte keeps the exponent below its highest value;
        // 255 gives 0xff00ffff, which is large and negative but finite.
        const std::uint32_t x = i | i << 8 | i << 16 | 0x3f000000u;
        const std::uint32_t y = i | i << 8 | i << 24;  // bit 23 clear: finite
        float fx, fy;
        std::memcpy(&fx, &x, 4);
        std::memcpy(&fy, &y, 4);
        // Dividing by 255 spreads the pressures from 0 to exactly 1, both of which are allowed.
        s.points.pushBack({fx, fy, static_cast<float>(i) / 255.0f});
    }
    return s;
}

// An encoder of the test's own, so the expected text does not depend on the writer under test. The
// high half comes first: 0xaf gives "af".
std::string lowerHex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The same stroke occurs twice with an empty one between them. Its points start at byte 84 the
// first time and at byte 3,292 the second, which are 4 and 12 past a multiple of 16, so the same
// values are also met at another position.
TEST(MaskFormatTest, TextCarriesEveryByteValue) {
    const std::vector<Stroke> strokes = {everyByteStroke(), Stroke{}, everyByteStroke()};
    const Bytes blob = writeMaskBinary(strokes);
    const std::string text = writeMaskText(strokes);
    EXPECT_EQ(text, "BVM5:" + lowerHex(blob));
    std::string upper = text;
    // A step of three digits, two to a byte, reaches the high and the low half of bytes in turn.
    // The result is text of mixed case, which the reader must accept although the writer gives
    // lower case.
    for (std::size_t i = 5; i < upper.size(); i += 3) {
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    }
    EXPECT_EQ(writeMaskBinary(readMaskText(upper.data(), upper.size())), blob);
}

// The list of wrong characters has 256 - 22 = 234 entries, the NUL and the bytes above 127 among
// them.
TEST(MaskFormatTest, EveryNonDigitIsRejectedAtEveryPosition) {
    const std::string good = writeMaskText({everyByteStroke()});
    std::string bad;
    for (int c = 0; c < 256; ++c) {
        const bool digit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) {
            bad += static_cast<char>(c);
        }
    }
    // This loop moves the fault over 70 positions, taking another character each time, but gets no
    // further than bytes 5 to 90. The loop below therefore tries the whole list at one position.
    for (std::size_t pos = 5; pos < 5 + 70; ++pos) {
        std::string text = good;
        text[pos] = bad[pos % bad.size()];
        EXPECT_EQ(messageOf([&] { readMaskText(text.data(), text.size()); }),
                  "Invalid hexadecimal mask data")
            << pos;
    }
    for (char c : bad) {
        std::string text = good;
        // Digit 17 is the low half of byte 8, which belongs to the version. The digit error must
        // come up and not one about the version, as the text is decoded before the blob is judged.
        text[5 + 17] = c;
        EXPECT_EQ(messageOf([&] { readMaskText(text.data(), text.size()); }),
                  "Invalid hexadecimal mask data")
            << static_cast<int>(static_cast<unsigned char>(c));
    }
}

// The prefix and an even number of digits are checked first, then the digits, then the decoded
// bytes by the rules of the binary reader. "BVM5:0g0" has an odd count and a bad digit and reports
// the count; "g0" behind a complete header reports the digit and not trailing data.
TEST(MaskFormatTest, TextReaderChecksInOrder) {
    const std::string emptyHex = "414c5048414d534b0500000000000000";
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"BVM5", "Invalid mask text header or length"},
        {"", "Invalid mask text header or length"},
        {"bvm5:" + emptyHex, "Invalid mask text header or length"},
        {"BVM6:" + emptyHex, "Invalid mask text header or length"},
        {"BVM0:" + emptyHex, "Invalid mask text header or length"},
        {"BVM5;" + emptyHex, "Invalid mask text header or length"},
        {"BVM5:" + emptyHex + "0", "Invalid mask text header or length"},
        {"BVM5:0g", "Invalid hexadecimal mask data"},
        {"BVM5:0g0", "Invalid mask text header or length"},
        {"BVM5:", "Missing or truncated mask header"},
        {"BVM5:" + emptyHex.substr(2), "Missing or truncated mask header"},
        {"BVM5:" + emptyHex + "g0", "Invalid hexadecimal mask data"},
        {"BVM5:" + emptyHex + " 0", "Invalid hexadecimal mask data"},
        {"BVM5:" + emptyHex + "00", "Trailing mask data"},
        {"BVM5:514c5048414d534b0500000000000000", "Invalid mask signature"},
        {"BVM5:414c5048414d534b0600000000000000", "Unsupported mask version"},
        {"BVM5:" + emptyHex, ""},
        {"BVM1:" + emptyHex, ""},
        {"BVM3:" + emptyHex, ""},
        {"BVM5:414C5048414D534B0500000000000000", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf([&] { readMaskText(c.text.data(), c.text.size()); }), c.message)
            << c.text;
    }
    // The length would be right, 5 + 32 characters, so the null pointer itself must be what is
    // refused.
    EXPECT_EQ(messageOf([] { readMaskText(nullptr, 37); }), "Invalid mask text header or length");
    // The digit of the header is not the binary version.
    const std::string v2 = writeMaskText({}).replace(3, 1, "2");
    EXPECT_NO_THROW(readMaskText(v2.data(), v2.size()));
}

// The longest text is 5 + 2 * 67,108,864 = 134,217,733 characters. One more leaves an odd number
// of digits, and this is reported ahead of the limit; two more make the number even again, and
// then the limit applies.
TEST(MaskFormatTest, TextLengthLimit) {
    std::string text(kMaskTextMaxLength + 2, '0');
    text.replace(0, 5, "BVM5:");
    try {
        readMaskText(text.data(), text.size());  // 134,217,735
        ADD_FAILURE();
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "Mask text exceeds limit");
    }
    EXPECT_EQ(messageOf([&] { readMaskText(text.data(), kMaskTextMaxLength + 1); }),
              "Invalid mask text header or length");
    // The largest accepted length decodes 64 MiB of zero bytes.
    EXPECT_EQ(messageOf([&] { readMaskText(text.data(), kMaskTextMaxLength); }),
              "Invalid mask signature");
}

// The rejected characters include the neighbours of the valid ranges: / and : around the decimal
// digits, @ and ` just before the letters, G and g just after them.
TEST(MaskFormatTest, HexDigitValue) {
    const std::string digits = "0123456789abcdefABCDEF";
    const int values[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                          11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        EXPECT_EQ(hexDigitValue(digits[i]), values[i]) << digits[i];
    }
    // The length is given because the text contains a NUL, at which it would otherwise end; 12
    // counts the closing NUL as well.
    for (char c : std::string("gG/:@`xX \0\xff", 12)) {
        EXPECT_EQ(messageOf([&] { hexDigitValue(c); }), "Invalid hexadecimal mask data") << int(c);
    }
}

// Copying a decoded stroke must not copy its points. Stroke 0 is used because it has a point to
// share.
TEST(MaskFormatTest, DecodedStrokesShareTheirStorageWhenCopied) {
    auto strokes = readMaskBinary(kVersion5.data(), kVersion5.size());
    const std::vector<Stroke> copy = strokes;
    EXPECT_TRUE(copy[0].points.sharesStorageWith(strokes[0].points));
}

// A document of many short strokes around one long one: several arena
// chunks and a block of its own.
std::vector<Stroke> mixedDocument() {
    // The short strokes have 4 to 20 points, and the long one takes 20,000 * 12 = 240,000 bytes.
    // It follows stroke 700 together with an empty one, which makes 1,502 strokes. Only the 1,500
    // short ones get an id, and up to index 700 a stroke's place in the list is still i.
    std::vector<Stroke> strokes;
    for (std::size_t i = 0; i < 1500; ++i) {
        strokes.push_back(strokeWithPoints(4 + i % 17));
        strokes.back().id = i + 1;
        if (i == 700) {
            strokes.push_back(strokeWithPoints(20'000));
            strokes.push_back(Stroke{});  // no points
        }
    }
    return strokes;
}

// One allocation for each stroke would make more than 1,500 of them; the upper bound fails as soon
// as decoding falls back to that.
TEST(MaskFormatTest, DecodeAllocatesByTheBlockNotByTheStroke) {
    const Bytes blob = writeMaskBinary(mixedDocument());
    std::uint64_t allocations = 0;
    {
        const testing::CountedAllocations counted;
        const auto strokes = readMaskBinary(blob.data(), blob.size());
        // The count is taken before the assertion, so that memory used by the test framework is
        // not included.
        allocations = counted.count();
        ASSERT_EQ(strokes.size(), 1502u);
    }
    // The stroke list, the long stroke, and one block per 64 KiB of short
    // strokes (about 285 KiB of them).
    EXPECT_LE(allocations, 8u);
    EXPECT_GE(allocations, 3u);
}

// Two strokes are copied out of a decoded list that is then destroyed. Their points must stay
// readable afterwards, although they were decoded along with many others.
TEST(MaskFormatTest, DecodedStrokesOutliveTheirDocumentAndDetachOnWrite) {
    const std::vector<Stroke> source = mixedDocument();
    const Bytes blob = writeMaskBinary(source);
    Stroke kept;
    Stroke written;
    {
        auto strokes = readMaskBinary(blob.data(), blob.size());
        kept = strokes[3];
        written = strokes[4];
        ASSERT_TRUE(written.points.sharesStorageWith(strokes[4].points));
        // The write must go to a storage of its own: the list's stroke 4 still equals the source,
        // and the points that were not written keep their values in the copy.
        written.points.mutableAt(0).x = -1.0f;
        EXPECT_FALSE(written.points.sharesStorageWith(strokes[4].points));
        EXPECT_TRUE(strokes[4].equalsWithPoints(source[4], {}));
    }
    EXPECT_TRUE(kept.equalsWithPoints(source[3], {}));
    EXPECT_EQ(written.points[0].x, -1.0f);
    EXPECT_EQ(written.points[1].x, source[4].points[1].x);
}

TEST(MaskFormatTest, DecodeRunningOutOfMemoryAnywhereFailsCleanly) {
    // Every allocation of a decode refused in turn: each gives bad_alloc,
    // and the sanitized build sees nothing leaked.
    const Bytes blobs[] = {writeMaskBinary(mixedDocument()), kVersion1, kVersion5};
    for (const Bytes& blob : blobs) {
        // A first decode without failures counts the allocations, so the loop below knows how many
        // there are to refuse. The assertion that there is at least one keeps that loop from
        // passing without doing anything.
        std::uint64_t needed = 0;
        {
            const testing::CountedAllocations counted;
            readMaskBinary(blob.data(), blob.size());
            needed = counted.count();
        }
        ASSERT_GT(needed, 0u);
        for (std::uint64_t nth = 1; nth <= needed; ++nth) {
            const testing::FailingAllocationsFrom noMemory(nth);
            EXPECT_THROW(readMaskBinary(blob.data(), blob.size()), std::bad_alloc) << nth;
        }
        const std::string text = "BVM5:" + [&] {
            std::string t;
            for (std::uint8_t b : blob) {
                t += "0123456789abcdef"[b >> 4];
                t += "0123456789abcdef"[b & 15];
            }
            return t;
        }();
        // One round more than for the binary reader, since reading the text allocates at least
        // once more than decoding the same blob. The text itself is built before the failures
        // start.
        for (std::uint64_t nth = 1; nth <= needed + 1; ++nth) {
            const testing::FailingAllocationsFrom noMemory(nth);
            EXPECT_THROW(readMaskText(text.data(), text.size()), std::bad_alloc) << nth;
        }
    }
}

// The stroke rules' verdict on a record's settings, the reader's own checks
// ahead of them: the decoder and the writers test them all at once and must
// agree with the rules one by one on every combination of telling values.
TEST(MaskFormatTest, DecodeAndEncodeAgreeWithTheStrokeRulesOnEverySetting) {
    // The values sit on or next to the limits: both zeros, 1 and the next float above it, the
    // smallest denormals, the largest number, infinities and NaN with either sign. Checks on bit
    // patterns and comparisons of floats are most likely to disagree on these.
    const float floats[] = {0.0f,
                            -0.0f,
                            1.0f,
                            0.5f,
                            -1.0f,
                            std::nextafter(1.0f, 2.0f),
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN(),
                            -2.0f};
    const std::int32_t ints[] = {0, 1, 2, 3, 4, -1, std::numeric_limits<std::int32_t>::min()};
    const std::uint32_t words[] = {0, 1, 2, 0xffffffffu};
    // The fixed seed repeats the same rounds on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(11);
    const auto pick = [&](const auto& values) {
        return values[std::uniform_int_distribution<std::size_t>(0, std::size(values) - 1)(rng)];
    };
    const Bytes base = writeMaskBinary({strokeWithPoints(1)});
    for (int round = 0; round < 40'000; ++round) {
        Stroke s;
        // Most fields valid most of the time, so that later checks are reached.
        const auto maybe = [&](auto good, const auto& values) {
            // About one field in three takes a value from the list, which may happen to be valid
            // too.
            return rng() % 3 == 0 ? pick(values) : good;
        };
        s.mode = static_cast<PaintMode>(maybe(std::int32_t{1}, ints));
        s.size = maybe(2.0f, floats);
        s.hardness = maybe(0.5f, floats);
        s.opacity = maybe(1.0f, floats);
        s.flow = maybe(0.0f, floats);
        s.pixelAspect = maybe(1.0f, floats);
        s.lifetime = static_cast<StrokeLifetime>(maybe(std::int32_t{0}, ints));
        s.timeScale = maybe(1u, words);
        s.length = maybe(1u, words);
        s.colour = maybe(-1.0f, floats);
        s.pressureTarget = static_cast<PressureTarget>(maybe(std::int32_t{0}, ints));
        const bool withPoint = rng() % 4 != 0;
        // The y coordinate is not varied and is not patched into the blob below either: the stroke
        // has 2 while the blob keeps the 0 of the base. Both are finite, so the verdicts can still
        // be compared.
        const Point point{maybe(1.0f, floats), 2.0f, maybe(0.5f, floats)};

        Bytes blob = base;
        if (!withPoint) {
            // A stroke without a point needs a blob without its bytes, or the reader would report
            // a fault in the layout before the settings. The point count is set to match further
            // down.
            blob.resize(blob.size() - kMaskPointSize);
        }
        using R = MaskStrokeRecord;
        const std::size_t r = kMaskHeaderSize;
        const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
        patch32(blob, r + R::kMode, static_cast<std::uint32_t>(s.mode));
        patch32(blob, r + R::kSize, bits(s.size));
        patch32(blob, r + R::kHardness, bits(s.hardness));
        patch32(blob, r + R::kOpacity, bits(s.opacity));
        patch32(blob, r + R::kFlow, bits(s.flow));
        patch32(blob, r + R::kPixelAspect, bits(s.pixelAspect));
        patch32(blob, r + R::kPointCount, withPoint ? 1 : 0);
        patch32(blob, r + R::kLifetime, static_cast<std::uint32_t>(s.lifetime));
        patch32(blob, r + R::kTimeScale, s.timeScale);
        patch32(blob, r + R::kLength, s.length);
        patch32(blob, r + R::kColour, bits(s.colour));
        patch32(blob, r + R::kPressureTarget, static_cast<std::uint32_t>(s.pressureTarget));
        if (withPoint) {
            patch32(blob, r + kMaskRecordSize, bits(point.x));
            patch32(blob, r + kMaskRecordSize + 8, bits(point.pressure));
            s.points.pushBack(point);
        }
        // The stroke's own validation serves as the reference. Reader and writers must give the
        // same message, and no message where it gives none, so a rule changed there has to be
        // changed in the combined checks too.
        const std::string expected = messageOf([&] { s.validate({}, true); });
        ASSERT_EQ(readMessage(blob), expected)
            << "mode " << int(s.mode) << " size " << s.size << " hardness " << s.hardness
            << " opacity " << s.opacity << " flow " << s.flow << " aspect " << s.pixelAspect
            << " lifetime " << int(s.lifetime) << " scale " << s.timeScale << " length " << s.length
            << " colour " << s.colour << " target " << int(s.pressureTarget) << " point "
            << withPoint << " " << point.x << " " << point.pressure;
        // The writers, after a valid stroke.
        ASSERT_EQ(messageOf([&] { writeMaskBinary({Stroke{}, s}); }), expected) << round;
    }
}

#if defined(__SSE2__) || defined(_M_X64)
// Denormals read as zero in every float compare while it lives, as a host
// may have it on the thread that reads or writes a document.
class DenormalsAreZero {
  public:
    // Sets two bits of the SSE control register and leaves the others as they were: 0x8000 flushes
    // denormal results to zero, 0x0040 reads denormal operands as zero. The register belongs to
    // the thread, so other threads are not affected.
    DenormalsAreZero() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    // Puts the whole register back, also when a failed assertion leaves the test early.
    ~DenormalsAreZero() { _mm_setcsr(saved_); }
    // A copy would restore the register a second time, at the end of its own lifetime.
    DenormalsAreZero(const DenormalsAreZero&) = delete;
    DenormalsAreZero& operator=(const DenormalsAreZero&) = delete;

  private:
    // The register as it was before the change.
    unsigned saved_;
};

// The screens judge bit patterns and the stroke rules compare floats, which
// see a denormal as zero here: a value the screens pass must be one the
// rules pass in whatever mode the compares run.
TEST(MaskFormatTest, DenormalSettingsGetTheStrokeRulesVerdictWhenDenormalsAreZero) {
    using R = MaskStrokeRecord;
    // Ties the place of a field in the record to the member of the stroke, so that the blob and
    // the stroke get the same bits.
    struct Field {
        std::size_t offset;
        float Stroke::*member;
    };
    const Field fields[] = {{R::kSize, &Stroke::size},
                            {R::kHardness, &Stroke::hardness},
                            {R::kOpacity, &Stroke::opacity},
                            {R::kFlow, &Stroke::flow},
                            {R::kPixelAspect, &Stroke::pixelAspect},
                            {R::kColour, &Stroke::colour}};
    // The smallest and the largest denormal, the smallest normal number, and the two denormals
    // again with a minus sign. In this mode a size of 0x00000001 compares as 0, which is not a
    // valid size, while 0x00800000 keeps its value.
    const std::uint32_t values[] = {0x00000001u, 0x007fffffu, 0x00800000u, 0x80000001u,
                                    0x807fffffu};
    const Bytes base = writeMaskBinary({strokeWithPoints(1)});
    const DenormalsAreZero denormalsAreZero;
    for (const Field& f : fields) {
        for (std::uint32_t bits : values) {
            Stroke s = strokeWithPoints(1);
            s.*f.member = std::bit_cast<float>(bits);
            // The reference verdict has to be taken while the mode is on, because the same
            // denormal may be judged differently without it.
            const std::string expected = messageOf([&] { s.validate({}, true); });
            Bytes blob = base;
            patch32(blob, kMaskHeaderSize + f.offset, bits);
            const std::string where = std::to_string(f.offset) + " " + std::to_string(bits);
            EXPECT_EQ(readMessage(blob), expected) << where;
            EXPECT_EQ(messageOf([&] { writeMaskBinary({Stroke{}, s}); }), expected) << where;
            EXPECT_EQ(messageOf([&] { writeMaskText({s}); }), expected) << where;
        }
    }
}
#endif

// Points inside a blob need not lie at an address that suits a float, so the check takes raw
// bytes. Offsets 0 to 15 from a 16-byte boundary cover the possible positions, and the 16 spare
// bytes keep the five points, 60 bytes, inside the buffer.
TEST(MaskFormatTest, StoredPointsAreCheckedAtAnyAlignment) {
    const Point good[] = {{1, 2, 0.5f}, {3, 4, 1.0f}, {5, 6, 0.0f}, {7, 8, -0.0f}, {9, 9, 1}};
    alignas(16) std::uint8_t bytes[sizeof good + 16];
    for (std::size_t offset = 0; offset < 16; ++offset) {
        std::memcpy(bytes + offset, good, sizeof good);
        EXPECT_FALSE(anyBadPoint(static_cast<const void*>(bytes + offset), 5)) << offset;
        Point bad[5];
        std::memcpy(bad, good, sizeof good);
        // The fault is in the last of five points, which does not fill a group of four. With a
        // count of 5 it must be found, and with a count of 4 it must have no effect, so the check
        // may not judge points behind the count.
        bad[4].pressure = 1.5f;
        std::memcpy(bytes + offset, bad, sizeof bad);
        EXPECT_TRUE(anyBadPoint(static_cast<const void*>(bytes + offset), 5)) << offset;
        EXPECT_FALSE(anyBadPoint(static_cast<const void*>(bytes + offset), 4)) << offset;
    }
}

}  // namespace
}  // namespace brenvallis
