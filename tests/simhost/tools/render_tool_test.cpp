// `simhost render` end to end: a PNG and a mask file (binary or "BVM5:"
// text) in, the rendered PNG and raw world out, through the built module.

#include <gtest/gtest.h>

#if defined(BV_PLUGIN_PATH)

#include <cstring>
#include <filesystem>

#include "host/render_test_support.h"
#include "simhost/images/png_image.h"
#include "simhost/tools/render_tool.h"

namespace brenvallis::simhost {
namespace {

namespace fs = std::filesystem;

// Drives the render command as a caller would, with files in a temporary folder, and judges it by
// its exit status, the PNG and the raw world it writes. The first test renders one stroke from a
// binary and from a text mask and expects identical frames. The second renders an empty mask over
// a 16-bit PNG, so the raw values show how the source levels are carried into 16- and 32-bit
// worlds. Raw pixels hold alpha first, while PNG pixels here are RGBA.
TEST(RenderToolTest, BinaryAndTextMasksRenderTheSameFrame) {
    const fs::path dir =
        fs::temp_directory_path() / ("bv-render-tool-" + std::to_string(std::rand()));
    fs::create_directories(dir);
    RgbaImage image;
    image.width = 40;
    image.height = 24;
    // The gradient gives neighbouring pixels different values, with 6 * 39 = 234 and 10 * 23 = 230
    // as the largest, so nothing wraps at 8 bits. Alpha is 255 throughout, so a transparent pixel
    // in the result is the stroke's work.
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            for (std::uint8_t v :
                 {std::uint8_t(6 * x), std::uint8_t(10 * y), std::uint8_t(90), std::uint8_t(255)}) {
                image.rgba.push_back(v);
            }
        }
    }
    ASSERT_TRUE(writePng((dir / "in.png").string(), image));
    std::vector<MaskStrokeRecord> strokes = {testing::curveStroke(0, 2.0f, 8.0f, 12, 4.0f, 1.0f)};
    strokes[0].id = 1;
    const std::vector<std::uint8_t> bytes = writeMaskBytes(strokes);
    const std::string text = maskBytesAsText(bytes);
    ASSERT_TRUE(writeFileBytes((dir / "m.mask").string(), bytes));
    ASSERT_TRUE(writeFileBytes((dir / "m.txt").string(),
                               std::vector<std::uint8_t>(text.begin(), text.end())));

    std::vector<std::uint8_t> raw[2];
    int k = 0;
    // The two runs differ only in the mask file. They share out.raw and out.png, so the raw bytes
    // are copied out inside the loop, and the PNG read afterwards is the one from the text mask.
    for (const char* maskFile : {"m.mask", "m.txt"}) {
        const std::vector<std::string> args = {"--mask",     (dir / maskFile).string(),
                                               "--in",       (dir / "in.png").string(),
                                               "--out",      (dir / "out.png").string(),
                                               "--depth",    "32",
                                               "--time",     "5/24",
                                               "--incoming", "editable",
                                               "--raw",      (dir / "out.raw").string(),
                                               "--plugin",   BV_PLUGIN_PATH};
        ASSERT_EQ(runRenderCommand(args, "simhost"), 0) << maskFile;
        ASSERT_TRUE(readFileBytes((dir / "out.raw").string(), raw[k]));
        ++k;
    }
    // At depth 32 a pixel is four 4-byte floats: 40 * 24 * 16 = 15360 bytes. Checking the size
    // also rules out two empty results that merely match.
    EXPECT_EQ(raw[0].size(), 40u * 24u * 16u);
    EXPECT_EQ(raw[0], raw[1]);
    RgbaImage out;
    std::string error;
    ASSERT_TRUE(readPng((dir / "out.png").string(), out, error)) << error;
    EXPECT_EQ(out.width, 40);
    // The erase stroke crosses pixel (8, 8): transparent there, opaque far from it.
    EXPECT_EQ(out.rgba[(8 * 40 + 8) * 4 + 3], 0);
    // The row comes first in the index: (22 * 40 + 39) * 4 + 3 = 3679 is the alpha of pixel (39,
    // 22).
    EXPECT_EQ(out.rgba[(22 * 40 + 39) * 4 + 3], 255);

    // A missing mask file ends with 1, while the refused command line after it ends with 2, so a
    // script can tell the two apart.
    EXPECT_EQ(
        runRenderCommand({"--mask", (dir / "missing").string(), "--in", (dir / "in.png").string(),
                          "--out", (dir / "x.png").string(), "--plugin", BV_PLUGIN_PATH},
                         "simhost"),
        1);
    EXPECT_EQ(runRenderCommand({"--depth", "12"}, "simhost"), 2);
    fs::remove_all(dir);
}

// A 16-bit PNG keeps its levels in 16- and 32-bit worlds: reds 0x8000 and
// 0x8080, one level apart at 8 bits, stay apart. The 16-bit world has 32768
// steps, so 0x8000 / 65535 lands on 16384 and 0x8080 / 65535 on 16448 (read
// at 8 bits both would be 0x80 / 255, 16449).
TEST(RenderToolTest, SixteenBitPngRendersAtSixteenBits) {
    const fs::path dir =
        fs::temp_directory_path() / ("bv-render-16-" + std::to_string(std::rand()));
    fs::create_directories(dir);
    // This is a mask without strokes, so the render should hand the source levels through
    // unchanged except for the scaling to the world's depth.
    const std::string text = "BVM5:414c5048414d534b0500000000000000\n";
    ASSERT_TRUE(writeFileBytes((dir / "empty.txt").string(),
                               std::vector<std::uint8_t>(text.begin(), text.end())));
    const std::string png = std::string(BV_SOURCE_DIR) + "/tests/simhost/fixtures/rgba16_2x1.png";
    // An ASSERT in this lambda leaves only the lambda. The test itself goes on, with raw still
    // empty if the render failed.
    auto render = [&](const char* depth, std::vector<std::uint8_t>& raw) {
        const std::vector<std::string> args = {"--mask",   (dir / "empty.txt").string(),
                                               "--in",     png,
                                               "--out",    (dir / "out.png").string(),
                                               "--raw",    (dir / "out.raw").string(),
                                               "--depth",  depth,
                                               "--plugin", BV_PLUGIN_PATH};
        ASSERT_EQ(runRenderCommand(args, "simhost"), 0);
        ASSERT_TRUE(readFileBytes((dir / "out.raw").string(), raw));
    };
    std::vector<std::uint8_t> raw16;
    render("16", raw16);
    // A, R, G, B of each pixel as little-endian 16-bit values.
    EXPECT_EQ(raw16, (std::vector<std::uint8_t>{0x00, 0x80, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80,
                                                0x00, 0x80, 0x40, 0x40, 0x00, 0x00, 0x00, 0x80}));
    std::vector<std::uint8_t> raw32;
    render("32", raw32);
    // Two pixels of 16 bytes. This has to stop the test when the size is wrong, since the copies
    // below read up to byte 23.
    ASSERT_EQ(raw32.size(), 32u);
    float red[2];
    // Red follows the 4 alpha bytes, at offset 4 in the first pixel and 16 + 4 = 20 in the second.
    // Copying the bytes avoids reading a float through a byte pointer.
    std::memcpy(&red[0], &raw32[4], 4);
    std::memcpy(&red[1], &raw32[16 + 4], 4);
    // Exact equality is meant: the quotient is taken in double and rounded once to float. The two
    // reds come to about 0.500008 and 0.501961.
    EXPECT_EQ(red[0], static_cast<float>(0x8000 / 65535.0));
    EXPECT_EQ(red[1], static_cast<float>(0x8080 / 65535.0));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace brenvallis::simhost

#endif
