/*
 * Replays a recorded list of drawing operations into an off-screen cairo surface and returns the
 * pixels as straight RGBA, or writes them out as a PNG. The painting function lays down the
 * background, then hands each operation to `replay` in recorded order. All operations share one
 * cairo context, so a clip or transform set by one acts on those after it until the saved state is
 * restored. Cairo keeps colours premultiplied by alpha in 32-bit words, so images are converted on
 * their way in and the finished surface on its way out.
 */
#include <cairo.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "simhost/images/drawbot_image.h"

namespace brenvallis::simhost {

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

void setColor(cairo_t* cr, const DRAWBOT_ColorRGBA& c) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// Clears the current path first, so that nothing left by an earlier operation is drawn again.
// Leaves the path on the context for the caller to fill or stroke.
void buildPath(cairo_t* cr, const std::vector<DrawbotPathSegment>& path) {
    using Kind = DrawbotPathSegment::Kind;
    constexpr double kRadians = std::numbers::pi / 180.0;
    cairo_new_path(cr);
    for (const DrawbotPathSegment& s : path) {
        const auto& v = s.v;
        switch (s.kind) {
            case Kind::MoveTo:
                cairo_move_to(cr, v[0], v[1]);
                break;
            case Kind::LineTo:
                cairo_line_to(cr, v[0], v[1]);
                break;
            case Kind::BezierTo:
                cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]);
                break;
            case Kind::Rect:
                cairo_rectangle(cr, v[0], v[1], v[2], v[3]);
                break;
            case Kind::Arc: {
                // An arc holds its centre, radius, start angle and sweep, the angles in degrees:
                // start 90 with sweep -45 runs from 90 to 45.
                const double from = v[3] * kRadians;
                const double to = (v[3] + v[4]) * kRadians;
                // The sign of the sweep picks the call. cairo_arc adds full turns to an end angle
                // that lies below the start, so a sweep of -45 given to it would draw the other
                // 315 degrees.
                if (v[4] >= 0.0f) {
                    cairo_arc(cr, v[0], v[1], v[2], from, to);
                } else {
                    cairo_arc_negative(cr, v[0], v[1], v[2], from, to);
                }
                break;
            }
            case Kind::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

// Measures with the font now set on the context, so face and size must be chosen first. The
// advance counts trailing spaces, which the inked width would not.
double advanceOf(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    return e.x_advance;
}

// Removes one whole UTF-8 character: the continuation bytes (10xxxxxx) from the end, then the byte
// before them. For C3 A9, A9 goes in the loop and C3 after it. Half a character would be invalid
// UTF-8, which puts a cairo context into an error state.
void dropLastCharacter(std::string& text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
        text.pop_back();
    }
    if (!text.empty()) {
        text.pop_back();
    }
}

// The text as it fits the truncation width: cut at the end, with an ellipsis
// unless the style is a plain cut.
std::string fitText(cairo_t* cr, const DrawbotOp& op) {
    std::string text = op.text;
    if (op.truncation == kDRAWBOT_TextTruncation_None || op.truncationWidth <= 0.0f ||
        advanceOf(cr, text) <= op.truncationWidth) {
        return text;
    }
    const std::string ellipsis = op.truncation == kDRAWBOT_TextTruncation_End ? "" : "\u2026";
    // The ellipsis is measured along with the text because it uses up part of the width. The loop
    // also ends when the text runs out, so the result can be the ellipsis alone.
    while (!text.empty() && advanceOf(cr, text + ellipsis) > op.truncationWidth) {
        dropLastCharacter(text);
    }
    return text + ellipsis;
}

void drawString(cairo_t* cr, const DrawbotOp& op) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, op.fontSize);
    const std::string text = fitText(cr, op);
    // The origin is the left end, middle or right end of the text, by alignment, while cairo draws
    // from the left. Centred at 100 with an advance of 40, the text starts at 80. The fitted text
    // is measured, not the full one.
    double x = op.origin.x;
    if (op.alignment == kDRAWBOT_TextAlignment_Center) {
        x -= advanceOf(cr, text) / 2.0;
    } else if (op.alignment == kDRAWBOT_TextAlignment_Right) {
        x -= advanceOf(cr, text);
    }
    setColor(cr, op.color);
    cairo_move_to(cr, x, op.origin.y);
    cairo_show_text(cr, text.c_str());
}

void drawImage(cairo_t* cr, const DrawbotOp& op) {
    const DrawbotImagePixels& px = *op.image;
    SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px.width, px.height),
                     &cairo_surface_destroy);
    // Direct access to the pixels has to sit between this flush and the mark_dirty below, or cairo
    // may work from stale contents.
    cairo_surface_flush(image.get());
    unsigned char* data = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    for (int y = 0; y < px.height; ++y) {
        // Cairo defines this format as native-endian words with alpha in the top byte. Writing
        // whole words keeps the channels right on either byte order; rows are found by stride,
        // which may exceed width x 4.
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < px.width; ++x) {
            const std::uint8_t* p = &px.rgba[(static_cast<std::size_t>(y) * px.width + x) * 4];
            const std::uint32_t a = p[3];
            // Premultiplies with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
            auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
        }
    }
    cairo_surface_mark_dirty(image.get());
    // The context takes its own reference to the surface, so `image` may release its one on
    // return.
    cairo_set_source_surface(cr, image.get(), op.origin.x, op.origin.y);
    cairo_paint_with_alpha(cr, op.imageAlpha);
}

void replay(cairo_t* cr, const DrawbotOp& op) {
    switch (op.kind) {
        // Every PopState needs a PushState before it: an unmatched cairo_restore leaves the
        // context in an error state, and later drawing does nothing.
        case DrawbotOpKind::PushState:
            cairo_save(cr);
            break;
        case DrawbotOpKind::PopState:
            cairo_restore(cr);
            break;
        case DrawbotOpKind::Clip:
            cairo_new_path(cr);
            cairo_rectangle(cr, op.clip.left, op.clip.top, op.clip.width, op.clip.height);
            // Intersects with the clip already in force, so a clip can only shrink until PopState
            // brings the larger one back.
            cairo_clip(cr);
            break;
        case DrawbotOpKind::Transform: {
            const auto& m = op.matrix.mat;
            cairo_matrix_t cm;
            // The translation sits in the third row of the matrix. cairo_transform combines with
            // the current transform rather than replacing it, so successive transforms add up.
            cairo_matrix_init(&cm, m[0][0], m[0][1], m[1][0], m[1][1], m[2][0], m[2][1]);
            cairo_transform(cr, &cm);
            break;
        }
        case DrawbotOpKind::PaintRect:
            cairo_new_path(cr);
            cairo_rectangle(cr, op.rect.left, op.rect.top, op.rect.width, op.rect.height);
            setColor(cr, op.color);
            cairo_fill(cr);
            break;
        case DrawbotOpKind::FillPath:
        case DrawbotOpKind::ThemeFillPath:
            buildPath(cr, op.path);
            cairo_set_fill_rule(cr, op.fillType == kDRAWBOT_FillType_EvenOdd
                                        ? CAIRO_FILL_RULE_EVEN_ODD
                                        : CAIRO_FILL_RULE_WINDING);
            setColor(cr, op.color);
            cairo_fill(cr);
            break;
        case DrawbotOpKind::StrokePath:
        case DrawbotOpKind::ThemeStrokePath:
            buildPath(cr, op.path);
            cairo_set_line_width(cr, op.penSize);
            setColor(cr, op.color);
            cairo_stroke(cr);
            break;
        case DrawbotOpKind::ThemeFillVertex:
            cairo_new_path(cr);
            // A square of side penSize centred on the origin: at 50 with size 6 it spans 47 to 53.
            cairo_rectangle(cr, op.origin.x - op.penSize / 2, op.origin.y - op.penSize / 2,
                            op.penSize, op.penSize);
            setColor(cr, op.color);
            cairo_fill(cr);
            break;
        case DrawbotOpKind::DrawString:
            drawString(cr, op);
            break;
        case DrawbotOpKind::DrawImage:
            if (op.image) {
                drawImage(cr, op);
            }
            break;
    }
}

}  // namespace

RgbaImage paintDrawbotSurface(const DrawbotSurfaceRecord& surface,
                              const DRAWBOT_ColorRGBA& background) {
    RgbaImage out;
    // An empty surface gives a 0 x 0 image, which the PNG encoder refuses.
    if (surface.width <= 0 || surface.height <= 0) {
        return out;
    }
    SurfacePtr target(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, surface.width, surface.height),
        &cairo_surface_destroy);
    ContextPtr cr(cairo_create(target.get()), &cairo_destroy);
    setColor(cr.get(), background);
    // SOURCE stores the background with its own alpha instead of blending it. OVER has to be back
    // before the replay, or translucent shapes would replace what lies under them.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
    for (const DrawbotOp& op : surface.ops) {
        replay(cr.get(), op);
    }
    cairo_surface_flush(target.get());

    out.width = surface.width;
    out.height = surface.height;
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    const unsigned char* data = cairo_image_surface_get_data(target.get());
    const int stride = cairo_image_surface_get_stride(target.get());
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < out.width; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            // Undoes the premultiplying, rounded: 100 at alpha 128 gives (25500 + 64) / 128 = 199,
            // so a trip through cairo can lose a level. Alpha 0 has no colour to recover and would
            // divide by zero; the cap keeps the result within a byte.
            auto straight = [a](std::uint32_t c) {
                return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a);
            };
            std::uint8_t* q = &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4];
            q[0] = static_cast<std::uint8_t>(straight((p >> 16) & 0xFF));
            q[1] = static_cast<std::uint8_t>(straight((p >> 8) & 0xFF));
            q[2] = static_cast<std::uint8_t>(straight(p & 0xFF));
            q[3] = static_cast<std::uint8_t>(a);
        }
    }
    return out;
}

bool writeDrawbotPng(const DrawbotSurfaceRecord& surface, const std::string& path,
                     const DRAWBOT_ColorRGBA& background) {
    return static_cast<bool>(writePng(path, paintDrawbotSurface(surface, background)));
}

}  // namespace brenvallis::simhost
