/*
 * Paints hand-built drawing records into RGBA pixels and checks the result at chosen points. Each
 * test appends operations to a surface record in painting order, passes it to paintDrawbotSurface
 * and reads the image back through pixel(). Order matters: later operations cover earlier ones,
 * and a clip holds until its state is popped.
 */
#include <gtest/gtest.h>

#include <string>

#include "simhost/images/drawbot_image.h"

namespace {

using namespace brenvallis::simhost;

DrawbotOp rectOp(float l, float t, float w, float h, DRAWBOT_ColorRGBA c) {
    DrawbotOp op;
    op.kind = DrawbotOpKind::PaintRect;
    op.rect = {l, t, w, h};
    op.color = c;
    return op;
}

// Rows are stored top first with four bytes a pixel, so (15, 15) in a 120-wide image starts at
// byte (15 * 120 + 15) * 4 = 7260. The caller keeps x and y inside the image.
const std::uint8_t* pixel(const RgbaImage& image, int x, int y) {
    return &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

// A drawing the test writes beside the build, so a person can look at it.
TEST(DrawbotImageTest, PaintsRectsPathsTextAndClipsAsRecorded) {
    DrawbotSurfaceRecord s;
    s.width = 120;
    s.height = 60;
    // The background's green and blue come to about 36 and 41 of 255, which is why the checks for
    // unpainted spots use "below 60".
    s.ops.push_back(rectOp(0, 0, 120, 60, {0.13f, 0.14f, 0.16f, 1}));
    s.ops.push_back(rectOp(10, 10, 20, 10, {1, 0, 0, 1}));

    DrawbotOp triangle;
    triangle.kind = DrawbotOpKind::FillPath;
    triangle.color = {0, 0, 1, 1};
    using Kind = DrawbotPathSegment::Kind;
    // The slanted edge runs along x + y = 80: (45, 12) sums to 57 and is inside, (65, 35) sums to
    // 100 and is outside.
    triangle.path = {{Kind::MoveTo, {40, 10}},
                     {Kind::LineTo, {70, 10}},
                     {Kind::LineTo, {40, 40}},
                     {Kind::Close, {}}};
    s.ops.push_back(triangle);

    DrawbotOp push;
    push.kind = DrawbotOpKind::PushState;
    s.ops.push_back(push);
    DrawbotOp clip;
    clip.kind = DrawbotOpKind::Clip;
    clip.clip = {80, 0, 20, 60};
    s.ops.push_back(clip);
    s.ops.push_back(rectOp(75, 45, 40, 10, {0, 1, 0, 1}));  // only x 80..99 survives
    DrawbotOp pop;
    pop.kind = DrawbotOpKind::PopState;
    // Ends the clip; without it the text, which lies left of x 80, would be cut away.
    s.ops.push_back(pop);

    DrawbotOp text;
    text.kind = DrawbotOpKind::DrawString;
    text.text = "Stroke Stack";
    text.fontSize = 11;
    text.origin = {10, 35};
    text.color = {0.9f, 0.9f, 0.9f, 1};
    s.ops.push_back(text);

    const RgbaImage image = paintDrawbotSurface(s);
    ASSERT_EQ(image.width, 120);
    EXPECT_EQ(pixel(image, 15, 15)[0], 255);  // red rect
    EXPECT_EQ(pixel(image, 15, 15)[2], 0);
    EXPECT_EQ(pixel(image, 45, 12)[2], 255);  // inside the triangle
    EXPECT_LT(pixel(image, 65, 35)[2], 60);   // outside it: the background
    EXPECT_EQ(pixel(image, 90, 50)[1], 255);  // green, inside the clip
    EXPECT_LT(pixel(image, 77, 50)[1], 60);   // clipped away
    EXPECT_LT(pixel(image, 105, 50)[1], 60);
    int lit = 0;  // the text's pixels between its baseline and cap height
    for (int y = 27; y <= 35; ++y) {
        for (int x = 10; x < 80; ++x) {
            // The text's red is about 230 and the background's about 33, so 128 counts pixels
            // mostly covered by a glyph; the blue triangle behind has no red to add.
            lit += pixel(image, x, y)[0] > 128 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 40);
    EXPECT_TRUE(writeDrawbotPng(s, std::string(BV_BINARY_DIR) + "/drawbot_image_test.png"));
}

TEST(DrawbotImageTest, TruncatedTextStaysWithinItsWidth) {
    DrawbotSurfaceRecord s;
    s.width = 200;
    s.height = 20;
    DrawbotOp text;
    text.kind = DrawbotOpKind::DrawString;
    text.text = "A long name that cannot fit into forty pixels";
    text.fontSize = 11;
    text.origin = {0, 15};
    text.color = {1, 1, 1, 1};
    text.truncation = kDRAWBOT_TextTruncation_EndEllipsis;
    text.truncationWidth = 40;
    s.ops.push_back(text);
    const RgbaImage image = paintDrawbotSurface(s);
    int rightmost = -1;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 200; ++x) {
            // Nothing is painted behind the text, so any alpha above zero is ink.
            if (pixel(image, x, y)[3] > 0) {
                rightmost = std::max(rightmost, x);
            }
        }
    }
    // Rules out an empty drawing, which would leave rightmost at -1, and text cut far too short.
    EXPECT_GT(rightmost, 20);
    EXPECT_LT(rightmost, 41);
}

}  // namespace
