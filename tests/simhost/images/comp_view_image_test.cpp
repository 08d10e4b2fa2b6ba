// The Composition view's picture: the rendered frame placed in the window
// through the view, under what the plug-in drew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simhost/images/comp_view_image.h"

namespace brenvallis::simhost {
namespace {

// A 2 x 2 frame whose pixels are told apart by their red channel.
constexpr std::uint8_t kFrameRed[4] = {10, 20, 30, 40};  // A B / C D, rows top first

RgbaImage twoByTwoFrame() {
    RgbaImage f;
    f.width = 2;
    f.height = 2;
    for (std::uint8_t red : kFrameRed) {
        f.rgba.insert(f.rgba.end(), {red, 100, 200, 255});
    }
    return f;
}

// The window's pixels as letters: A..D for the frame's, G for viewer grey.
std::vector<std::string> letters(const DrawbotImagePixels& px) {
    std::vector<std::string> rows;
    for (int y = 0; y < px.height; ++y) {
        std::string row;
        for (int x = 0; x < px.width; ++x) {
            const std::uint8_t* p = &px.rgba[(static_cast<std::size_t>(y) * px.width + x) * 4];
            char c = '?';
            if (p[0] == kCompViewerGrey && p[1] == kCompViewerGrey && p[2] == kCompViewerGrey) {
                c = 'G';
            }
            for (int k = 0; k < 4; ++k) {
                if (p[0] == kFrameRed[k] && p[1] == 100 && p[2] == 200) {
                    c = static_cast<char>('A' + k);
                }
            }
            row += p[3] == 255 ? c : '!';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(CompViewImageTest, TheFrameSitsWhereTheViewShowsTheLayerUnderWhatWasDrawn) {
    struct Case {
        const char* name;
        ViewTransform view;
        int width, height;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Zoom 2 with the layer's origin at window point (1, 1).
        {"zoomed",
         ViewTransform::affine(2.0, 1.0, 1.0),
         6,
         5,
         {"GGGGGG", "GAABBG", "GAABBG", "GCCDDG", "GCCDDG"}},
        // Turned a quarter clockwise on screen, origin at window (2, 0):
        // layer (x, y) shows at window (2 - y, x).
        {"turned",
         ViewTransform::affine(1.0, 2.0, 0.0, 0.0, 0.0, 1.0, 90.0),
         3,
         3,
         {"CAG", "DBG", "GGG"}},
    };
    DrawbotOp cursor;
    cursor.kind = DrawbotOpKind::ThemeStrokePath;
    cursor.path = {{DrawbotPathSegment::Kind::MoveTo, {1, 1}},
                   {DrawbotPathSegment::Kind::LineTo, {3, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawbotSurfaceRecord drawn;
        drawn.width = c.width;
        drawn.height = c.height;
        drawn.ended = true;
        drawn.ops = {cursor};
        const DrawbotSurfaceRecord picture =
            compViewRecord(twoByTwoFrame(), ViewMapping(c.view), drawn);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_TRUE(picture.ended);
        ASSERT_EQ(picture.ops.size(), 2u);
        const DrawbotOp& layer = picture.ops[0];
        EXPECT_EQ(layer.kind, DrawbotOpKind::DrawImage);
        EXPECT_EQ(layer.origin.x, 0.0f);
        EXPECT_EQ(layer.origin.y, 0.0f);
        EXPECT_EQ(layer.imageAlpha, 1.0f);
        ASSERT_NE(layer.image, nullptr);
        EXPECT_EQ(letters(*layer.image), c.expected);
        EXPECT_EQ(picture.ops[1].kind, DrawbotOpKind::ThemeStrokePath);
        EXPECT_EQ(picture.ops[1].path.size(), 2u);
    }
}

}  // namespace
}  // namespace brenvallis::simhost
