// `simhost paint` with the brush as the toolbar holds it, run as the program
// a person runs: the stroke record it leaves in mask.bin (read by the binary
// format's table of offsets) and the frames `simhost render` shows it on.
#include <gtest/gtest.h>

#include <unistd.h>

#if defined(BV_PLUGIN_PATH)

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "simhost/host/mask_bytes.h"
#include "simhost/images/png_image.h"
#include "simhost/tools/file_bytes.h"
#include "simhost/tools/render_tool.h"

namespace brenvallis::simhost {
namespace {

namespace fs = std::filesystem;

// Test programs run side by side: the folder is this process's and test's.
std::string uniqueName() {
    return std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The first stroke record of a version-5 blob: 16 header bytes, then
// mode, size, hardness, opacity, flow, pixel aspect, point count, lifetime,
// start (64 bits), time scale, length, enabled, id (64 bits), colour,
// pressure target.
struct FirstStroke {
    std::int32_t mode = -1, lifetime = -1, pressureTarget = -1;
    float size = 0, hardness = 0, opacity = 0, flow = 0;
    std::int64_t start = 0;
    std::uint32_t timeScale = 0, length = 0, points = 0;
};

template <class T>
T field(const std::vector<std::uint8_t>& b, std::size_t at) {
    T v;
    std::memcpy(&v, b.data() + 16 + at, sizeof v);
    return v;
}

FirstStroke firstStroke(const std::vector<std::uint8_t>& b) {
    FirstStroke s;
    if (b.size() < 16 + 68) {
        return s;
    }
    s.mode = field<std::int32_t>(b, 0);
    s.size = field<float>(b, 4);
    s.hardness = field<float>(b, 8);
    s.opacity = field<float>(b, 12);
    s.flow = field<float>(b, 16);
    s.points = field<std::uint32_t>(b, 24);
    s.lifetime = field<std::int32_t>(b, 28);
    s.start = field<std::int64_t>(b, 32);
    s.timeScale = field<std::uint32_t>(b, 40);
    s.length = field<std::uint32_t>(b, 44);
    s.pressureTarget = field<std::int32_t>(b, 64);
    return s;
}

class PaintToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("bv-paint-tool-" + uniqueName());
        fs::create_directories(dir_);
        // A drag across a 32 x 24 layer in 40 ms.
        std::string g = "layer 32 24\n0 move 4 12\n1000 down 4 12\n";
        for (int x = 5, t = 2000; x <= 28; ++x, t += 1500) {
            g += std::to_string(t) + " move " + std::to_string(x) + " 12\n";
        }
        g += "40000 up 28 12\n";
        ASSERT_TRUE(
            writeFileBytes(path("drag.gesture"), std::vector<std::uint8_t>(g.begin(), g.end())));
        RgbaImage layer;
        layer.width = 32;
        layer.height = 24;
        layer.rgba.assign(32 * 24 * 4, 200);
        ASSERT_TRUE(writePng(path("layer.png"), layer));
        ASSERT_TRUE(writeFileBytes(path("empty.mask"), writeMaskBytes({})));
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // simhost paint with these options after the gesture and the folder.
    int paint(const std::string& options) const {
        const std::string command = std::string(BV_BINARY_DIR) +
                                    "/simhost/simhost paint --script " + path("drag.gesture") +
                                    " --out " + path("out") + " --plugin " + BV_PLUGIN_PATH + " " +
                                    options + " >" + path("paint.log") + " 2>&1";
        return std::system(command.c_str());
    }

    // The raw frame of `mask` over the layer at frame N of 24 a second.
    std::vector<std::uint8_t> frame(const std::string& mask, int n) const {
        const std::vector<std::string> args = {"--mask",   mask,
                                               "--in",     path("layer.png"),
                                               "--out",    path("frame.png"),
                                               "--time",   std::to_string(n) + "/24",
                                               "--raw",    path("frame.raw"),
                                               "--plugin", BV_PLUGIN_PATH};
        ::testing::internal::CaptureStdout();
        const int status = runRenderCommand(args, "simhost");
        ::testing::internal::GetCapturedStdout();
        std::vector<std::uint8_t> raw;
        if (status != 0 || !readFileBytes(path("frame.raw"), raw)) {
            ADD_FAILURE() << "render of " << mask << " at " << n;
        }
        return raw;
    }

    FirstStroke painted() const {
        std::vector<std::uint8_t> mask;
        EXPECT_TRUE(readFileBytes(path("out/mask.bin"), mask));
        return firstStroke(mask);
    }

    fs::path dir_;
};

TEST_F(PaintToolTest, TheBrushIsTheToolbarsBrush) {
    ASSERT_EQ(paint("--mode restore --brush 16 --hardness 50 --opacity 75 --flow 20 "
                    "--pressure-target flow"),
              0);
    const FirstStroke s = painted();
    EXPECT_EQ(s.mode, 1);     // Restore
    EXPECT_EQ(s.size, 8.0f);  // the radius: half the brush size
    EXPECT_EQ(s.hardness, 0.5f);
    EXPECT_EQ(s.opacity, 0.75f);
    EXPECT_EQ(s.flow, 0.2f);
    EXPECT_EQ(s.pressureTarget, 3);  // Flow
    EXPECT_EQ(s.lifetime, 0);        // Constant
    EXPECT_GT(s.points, 10u);
}

TEST_F(PaintToolTest, ASingleFrameStrokeIsGoneOneFrameLater) {
    ASSERT_EQ(paint("--duration single --time 5/24"), 0);
    const FirstStroke s = painted();
    EXPECT_EQ(s.lifetime, 1);  // Single
    EXPECT_EQ(s.start, 5);
    EXPECT_EQ(s.timeScale, 24u);
    EXPECT_EQ(s.length, 1u);
    const std::vector<std::uint8_t> plain = frame(path("empty.mask"), 5);
    EXPECT_NE(frame(path("out/mask.bin"), 5), plain);
    EXPECT_EQ(frame(path("out/mask.bin"), 4), plain);
    EXPECT_EQ(frame(path("out/mask.bin"), 6), plain);
}

TEST_F(PaintToolTest, ARangeStrokeCoversItsFramesBothIncluded) {
    ASSERT_EQ(paint("--duration range --frames 3..4"), 0);
    const FirstStroke s = painted();
    EXPECT_EQ(s.lifetime, 2);  // Range
    EXPECT_EQ(s.start, 3);
    EXPECT_EQ(s.length, 2u);
    const std::vector<std::uint8_t> plain = frame(path("empty.mask"), 0);
    const std::vector<std::uint8_t> third = frame(path("out/mask.bin"), 3);
    EXPECT_NE(third, plain);
    EXPECT_EQ(frame(path("out/mask.bin"), 4), third);
    EXPECT_EQ(frame(path("out/mask.bin"), 2), plain);
    EXPECT_EQ(frame(path("out/mask.bin"), 5), plain);
}

}  // namespace
}  // namespace brenvallis::simhost

#endif
