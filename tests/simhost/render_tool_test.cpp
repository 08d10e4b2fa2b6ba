// `simhost render` end to end: a PNG and a mask file (binary or "BVM5:"
// text) in, the rendered PNG and raw world out, through the built module.

#include <gtest/gtest.h>

#if defined(BV_PLUGIN_PATH)

#include <filesystem>

#include "render_support.h"
#include "simhost/png_image.h"
#include "simhost/render_tool.h"

namespace brenvallis::simhost {
namespace {

namespace fs = std::filesystem;

// Writes a small PNG and one erase stroke to a temporary folder, then renders them twice through
// the built module, once with the mask as binary and once as text. The raw worlds must match byte
// for byte, and two alpha samples of the PNG show that the stroke really cut into the picture. The
// last calls pin the exit statuses for failing commands.
TEST(RenderToolTest, BinaryAndTextMasksRenderTheSameFrame) {
    const fs::path dir =
        fs::temp_directory_path() / ("bv-render-tool-" + std::to_string(std::rand()));
    fs::create_directories(dir);
    RgbaImage image;
    image.width = 40;
    image.height = 24;
    // Red follows x and green follows y, so a shifted or flipped picture would change the bytes.
    // The largest values, 6 * 39 = 234 and 10 * 23 = 230, still fit in 8 bits.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (std::uint8_t v :
                 {std::uint8_t(6 * x), std::uint8_t(10 * y), std::uint8_t(90), std::uint8_t(255)})
                image.rgba.push_back(v);
    ASSERT_TRUE(writePng((dir / "in.png").string(), image));
    std::vector<MaskStrokeRecord> strokes = {testing::curveStroke(0, 2.0f, 8.0f, 12, 4.0f, 1.0f)};
    strokes[0].id = 1;
    const std::vector<std::uint8_t> bytes = writeMaskBytes(strokes);
    // The text is made from the very bytes of the binary file, so a difference between the frames
    // can only come from how the mask is read.
    const std::string text = maskBytesAsText(bytes);
    ASSERT_TRUE(writeFileBytes((dir / "m.mask").string(), bytes));
    ASSERT_TRUE(writeFileBytes((dir / "m.txt").string(),
                               std::vector<std::uint8_t>(text.begin(), text.end())));

    std::vector<std::uint8_t> raw[2];
    int k = 0;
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
        // Both runs write the same out.raw, so it has to be read before the next run replaces it.
        ASSERT_TRUE(readFileBytes((dir / "out.raw").string(), raw[k]));
        ++k;
    }
    // Four 32-bit channels make 16 bytes a pixel, 15360 bytes for the frame.
    EXPECT_EQ(raw[0].size(), 40u * 24u * 16u);
    EXPECT_EQ(raw[0], raw[1]);
    RgbaImage out;
    std::string error;
    ASSERT_TRUE(readPng((dir / "out.png").string(), out, error)) << error;
    EXPECT_EQ(out.width, 40);
    // The erase stroke crosses pixel (8, 8): transparent there, opaque far from it.
    EXPECT_EQ(out.rgba[(8 * 40 + 8) * 4 + 3], 0);
    // Pixel (39, 22) starts at (22 * 40 + 39) * 4 = 3676 in the RGBA bytes, and its alpha is the
    // fourth byte, 3679.
    EXPECT_EQ(out.rgba[(22 * 40 + 39) * 4 + 3], 255);

    EXPECT_EQ(
        runRenderCommand({"--mask", (dir / "missing").string(), "--in", (dir / "in.png").string(),
                          "--out", (dir / "x.png").string(), "--plugin", BV_PLUGIN_PATH},
                         "simhost"),
        1);
    // Status 2 marks a command line that is not accepted, apart from the 1 given above for a mask
    // file that is not there.
    EXPECT_EQ(runRenderCommand({"--depth", "12"}, "simhost"), 2);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace brenvallis::simhost

#endif
