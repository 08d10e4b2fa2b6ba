// What the recording DRAWBOT keeps of each draw: the surface's operations in
// call order, with the colours, paths, texts and images they used, so tests
// can check a drawing as data and a person can look at it as an image.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/drawbot.h"

namespace brenvallis::simhost {

struct DrawbotPathSegment {
    enum class Kind { MoveTo, LineTo, BezierTo, Rect, Arc, Close };
    Kind kind = Kind::MoveTo;
    // MoveTo, LineTo: x, y. BezierTo: x1, y1, x2, y2, x3, y3. Rect: left,
    // top, width, height. Arc: centre x, centre y, radius, start, sweep (degrees).
    std::array<float, 6> v{};
};

// An image as the plug-in handed it over, converted to straight RGBA, 8 bits.
struct DrawbotImagePixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // rows top first
};

enum class DrawbotOpKind {
    PushState,
    PopState,
    Clip,
    Transform,
    PaintRect,
    FillPath,
    StrokePath,
    DrawString,
    DrawImage,
    // The overlay theme suite's drawing in the host's own colours.
    ThemeStrokePath,
    ThemeFillPath,
    ThemeFillVertex,
};

// One surface operation. Only the fields of its kind are filled.
struct DrawbotOp {
    DrawbotOpKind kind = DrawbotOpKind::PaintRect;
    int depth = 0;  // pushed states when the operation ran

    DRAWBOT_ColorRGBA color{};             // PaintRect; the brush of a fill or a string; the pen
    DRAWBOT_RectF32 rect{};                // PaintRect
    DRAWBOT_Rect32 clip{};                 // Clip, as asked
    DRAWBOT_MatrixF32 matrix{};            // Transform
    std::vector<DrawbotPathSegment> path;  // the path as it was when drawn
    DRAWBOT_FillType fillType = kDRAWBOT_FillType_Default;
    float penSize = 0.0f;  // StrokePath, ThemeStrokePath; the vertex size of ThemeFillVertex
    bool shadow = false;   // theme operations

    std::u16string text16;  // DrawString: the code units given
    std::string text;       // and their UTF-8 form
    float fontSize = 0.0f;
    DRAWBOT_PointF32 origin{};  // DrawString, DrawImage; ThemeFillVertex's centre
    DRAWBOT_TextAlignment alignment = kDRAWBOT_TextAlignment_Default;
    DRAWBOT_TextTruncation truncation = kDRAWBOT_TextTruncation_Default;
    float truncationWidth = 0.0f;

    std::shared_ptr<const DrawbotImagePixels> image;  // DrawImage
    float imageAlpha = 1.0f;

    // The vertices of a path made of one MoveTo and LineTos (a Close may
    // follow); empty for any other path.
    std::vector<DRAWBOT_PointF32> polygon() const;
};

// One draw: a surface of the window's size and what was drawn on it.
struct DrawbotSurfaceRecord {
    int width = 0;
    int height = 0;
    std::vector<DrawbotOp> ops;
    bool ended = false;
    int depthAtEnd = 0;  // pushed states left when the draw ended; 0 when balanced

    std::vector<const DrawbotOp*> opsOf(DrawbotOpKind kind) const;
    // The texts drawn, in order.
    std::vector<std::string> texts() const;
};

}  // namespace brenvallis::simhost
