// The Effect Controls panel drawn by the plug-in through EffectMain and
// painted into pixels as `simhost panel` paints it: the Stroke Stack's
// background, header band, row fills, On dot and text land where and in the
// colour they should once the recorded drawing is an image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "simhost/images/drawbot_image.h"
#include "tests/panel/panel_host.h"

namespace brenvallis {
namespace {

using testing::kStrokeX;
using testing::PanelHost;

struct Rgb {
    double r, g, b;
};

// The Stroke Stack's colours, as 0..1 floats.
constexpr Rgb kBackground{0.11, 0.12, 0.135};
constexpr Rgb kHeaderBand{0.17, 0.18, 0.20};
constexpr Rgb kSelectedRow{0.19, 0.29, 0.40};
constexpr Rgb kShadedRow{0.14, 0.15, 0.17};
constexpr Rgb kEditingAccent{0.55, 0.80, 1.00};
constexpr double kTextGrey = 0.85;

// A band point (the Stroke Stack's own coordinates) in the image of the
// whole 488 x 544 control area.
int imageY(int bandY) {
    return bandY + kStackBandTop;
}

::testing::AssertionResult pixelIs(const simhost::RgbaImage& image, int x, int bandY,
                                   const Rgb& want) {
    const int y = imageY(bandY);
    const double got[3] = {image.unit(x, y, 0), image.unit(x, y, 1), image.unit(x, y, 2)};
    const double expected[3] = {want.r, want.g, want.b};
    for (int k = 0; k < 3; ++k) {
        if (std::abs(got[k] - expected[k]) > 1.5 / 255.0) {
            return ::testing::AssertionFailure()
                   << "(" << x << ", " << bandY << ") is " << got[0] * 255 << ", " << got[1] * 255
                   << ", " << got[2] * 255 << "; expected " << want.r * 255 << ", " << want.g * 255
                   << ", " << want.b * 255;
        }
    }
    return ::testing::AssertionSuccess();
}

// Within the box: how many pixels are lighter than `above` in red, and the
// lightest red seen.
struct Ink {
    int lit = 0;
    double brightest = 0.0;
};
Ink inkIn(const simhost::RgbaImage& image, int x0, int bandY0, int x1, int bandY1, double above) {
    Ink ink;
    for (int y = imageY(bandY0); y < imageY(bandY1); ++y) {
        for (int x = x0; x < x1; ++x) {
            const double r = image.unit(x, y, 0);
            ink.lit += r > above ? 1 : 0;
            ink.brightest = std::max(ink.brightest, r);
        }
    }
    return ink;
}

TEST(PanelImageTest, TheStrokeStackPaintsItsFillsAndTextWhereTheyBelong) {
    PanelHost p;
    std::vector<Stroke> strokes(3);
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        strokes[i].id = i + 1;
    }
    p.setMask(strokes);
    p.tapRow(0, kStrokeX);  // selects the first row
    const simhost::EventOutcome drawn = p.events.draw(p.panel);
    ASSERT_EQ(drawn.err, PF_Err_NONE);
    ASSERT_TRUE(drawn.handled());
    const simhost::DrawbotSurfaceRecord& surface = p.host.drawbot.lastSurface();
    const simhost::RgbaImage image = simhost::paintDrawbotSurface(surface);
    ASSERT_EQ(image.width, 488);
    ASSERT_EQ(image.height, 544);
    ASSERT_EQ(image.bitsPerChannel, 8);
    // Beside the build, for a person to look at.
    EXPECT_TRUE(simhost::writeDrawbotPng(surface, std::string(BV_BINARY_DIR) + "/panel_image.png"));

    // Band rows 59 + 23e: row 0 selected, row 1 odd and plain, row 2 even
    // and shaded; points clear of text and cell boxes.
    EXPECT_TRUE(pixelIs(image, 300, 61, kSelectedRow));
    EXPECT_TRUE(pixelIs(image, 465, 78, kSelectedRow));
    EXPECT_TRUE(pixelIs(image, 300, 84, kBackground));
    EXPECT_TRUE(pixelIs(image, 300, 107, kShadedRow));
    // Below the last row, and left of the list.
    EXPECT_TRUE(pixelIs(image, 300, 200, kBackground));
    EXPECT_TRUE(pixelIs(image, 20, 320, kBackground));
    // The header band, away from its labels and separators.
    EXPECT_TRUE(pixelIs(image, 42, 37, kHeaderBand));
    EXPECT_TRUE(pixelIs(image, 300, 56, kHeaderBand));
    // The On dot of the enabled first stroke, in the Editing accent.
    EXPECT_TRUE(pixelIs(image, 52, 59 + 12, kEditingAccent));

    // Text: the "Hardness" label (centred on 295, baseline 51) and the
    // title (from x 40, baseline 22) have lit pixels in the text grey.
    const Ink label = inkIn(image, 271, 42, 320, 52, 0.5);
    EXPECT_GT(label.lit, 20);
    EXPECT_NEAR(label.brightest, kTextGrey, 2.0 / 255.0);
    const Ink title = inkIn(image, 40, 12, 240, 23, 0.5);
    EXPECT_GT(title.lit, 100);
    EXPECT_NEAR(title.brightest, kTextGrey, 2.0 / 255.0);
    // The stroke number "2" of the second row (x 67, baseline 59 + 23 + 16).
    const Ink number = inkIn(image, 67, 90, 103, 99, 0.5);
    EXPECT_GT(number.lit, 5);
    EXPECT_NEAR(number.brightest, kTextGrey, 2.0 / 255.0);
}

}  // namespace
}  // namespace brenvallis
