// DRAWBOT: the host's drawing interface for custom UI. The Effect Controls
// panel and the Composition overlay draw through these suites.
#pragma once

#include "sdk/ae_types.h"

extern "C" {

// A drawing starts from this reference: GetSupplier and GetSurface of the Draw Suite turn it into
// the supplier, which makes objects, and the surface, which draws with them.
typedef struct DRAWBOT_DrawRefOpaque* DRAWBOT_DrawRef;
typedef struct DRAWBOT_SupplierRefOpaque* DRAWBOT_SupplierRef;
typedef struct DRAWBOT_SurfaceRefOpaque* DRAWBOT_SurfaceRef;
typedef struct DRAWBOT_ObjectRefOpaque* DRAWBOT_ObjectRef;
// Pens, brushes, paths, images and fonts are all the same pointer type. That lets one
// ReleaseObject serve them all, but the compiler won't notice a pen passed where a brush belongs.
typedef DRAWBOT_ObjectRef DRAWBOT_PenRef;
typedef DRAWBOT_ObjectRef DRAWBOT_BrushRef;
typedef DRAWBOT_ObjectRef DRAWBOT_PathRef;
typedef DRAWBOT_ObjectRef DRAWBOT_ImageRef;
typedef DRAWBOT_ObjectRef DRAWBOT_FontRef;

// 16-bit text units. wchar_t is 32 bits on macOS and Linux, so wide literals can't be passed
// there; u"" literals have the right width.
typedef A_u_short DRAWBOT_UTF16Char;
typedef A_long DRAWBOT_FillType;
typedef A_long DRAWBOT_PixelLayout;
typedef A_long DRAWBOT_TextAlignment;
typedef A_long DRAWBOT_TextTruncation;
typedef A_long DRAWBOT_InterpolationPolicy;
typedef A_long DRAWBOT_AntiAliasPolicy;
typedef A_long DRAWBOT_ImageFlags;

// The rules differ where outlines overlap: of two nested rectangles drawn in the same direction,
// even-odd leaves the inner one empty and winding fills it. Default equals Winding, so a shape
// with a hole has to ask for EvenOdd.
enum : DRAWBOT_FillType {
    kDRAWBOT_FillType_EvenOdd = 0,
    kDRAWBOT_FillType_Winding = 1,
    kDRAWBOT_FillType_Default = 1
};
enum : DRAWBOT_TextAlignment {
    kDRAWBOT_TextAlignment_Left = 0,
    kDRAWBOT_TextAlignment_Center = 1,
    kDRAWBOT_TextAlignment_Right = 2,
    kDRAWBOT_TextAlignment_Default = 0,
};
// Default has the same value as None, so text is shortened only when another mode is asked for by
// name.
enum : DRAWBOT_TextTruncation {
    kDRAWBOT_TextTruncation_None = 0,
    kDRAWBOT_TextTruncation_End = 1,
    kDRAWBOT_TextTruncation_EndEllipsis = 2,
    kDRAWBOT_TextTruncation_PathEllipsis = 3,
    kDRAWBOT_TextTruncation_Default = 0,
};
enum : DRAWBOT_AntiAliasPolicy {
    kDRAWBOT_AntiAliasPolicy_None = 0,
    kDRAWBOT_AntiAliasPolicy_Med = 1,
    kDRAWBOT_AntiAliasPolicy_High = 2,
};
enum : DRAWBOT_InterpolationPolicy {
    kDRAWBOT_InterpolationPolicy_None = 0,
    kDRAWBOT_InterpolationPolicy_Med = 1,
    kDRAWBOT_InterpolationPolicy_High = 2,
};
// Straight and Premul layouts differ only in whether colour is already multiplied by alpha. Full
// red at alpha 128 has red 255 when straight and 128 when premultiplied; the wrong choice gives
// dark or bright edges.
enum : DRAWBOT_PixelLayout {
    kDRAWBOT_PixelLayout_24RGB = 0,
    kDRAWBOT_PixelLayout_24BGR = 1,
    kDRAWBOT_PixelLayout_32RGB = 2,
    kDRAWBOT_PixelLayout_32BGR = 3,
    kDRAWBOT_PixelLayout_32ARGB_Straight = 4,
    kDRAWBOT_PixelLayout_32ARGB_Premul = 5,
    kDRAWBOT_PixelLayout_32BGRA_Straight = 6,
    kDRAWBOT_PixelLayout_32BGRA_Premul = 7,
};

typedef struct {
    // 8-bit channels have to be divided by 255 first: 51 becomes 0.2.
    float red, green, blue, alpha;  // 0..1
} DRAWBOT_ColorRGBA;

typedef struct {
    float x, y;
} DRAWBOT_PointF32;

typedef struct {
    // Holds a size where PF_LRect holds right and bottom edges. The PF_LRect 10, 20, 110, 70
    // becomes left 10, top 20, width 100, height 50.
    float left, top, width, height;
} DRAWBOT_RectF32;

typedef struct {
    // The whole-number form, which the surface's clip functions take; painting and paths use the
    // float form.
    A_long left, top, width, height;
} DRAWBOT_Rect32;

typedef struct {
    float mat[3][3];
} DRAWBOT_MatrixF32;

// The string is what the host looks up, and it reads "Draw Suite" although the struct is named
// DrawbotSuite1.
#define kDRAWBOT_DrawSuite "DRAWBOT Draw Suite"
#define kDRAWBOT_DrawSuite_Version1 1
typedef struct DRAWBOT_DrawbotSuite1 {
    PF_Err(SPAPI* GetSupplier)(DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SupplierRef* out_supplierP);
    PF_Err(SPAPI* GetSurface)(DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SurfaceRef* out_surfaceP);
} DRAWBOT_DrawbotSuite1;
// Code written against the Current names follows this alias, while the version number is passed
// separately to AcquireSuite. Move both together, or the table and its type no longer match.
typedef DRAWBOT_DrawbotSuite1 DRAWBOT_DrawbotSuiteCurrent;

#define kDRAWBOT_SupplierSuite "DRAWBOT Supplier Suite"
#define kDRAWBOT_SupplierSuite_Version1 1
// Makes the objects that the surface and path suites work on. Each New call hands the caller a
// reference, to be given back with ReleaseObject once drawing no longer needs it, including when a
// later step fails.
typedef struct DRAWBOT_SupplierSuite1 {
    PF_Err(SPAPI* NewPen)(DRAWBOT_SupplierRef in_supplier_ref, const DRAWBOT_ColorRGBA* in_colorP,
                          float in_size, DRAWBOT_PenRef* out_penP);
    PF_Err(SPAPI* NewBrush)(DRAWBOT_SupplierRef in_supplier_ref, const DRAWBOT_ColorRGBA* in_colorP,
                            DRAWBOT_BrushRef* out_brushP);
    PF_Err(SPAPI* SupportsText)(DRAWBOT_SupplierRef in_supplier_ref,
                                PF_Boolean* out_supports_textB);
    // Gives the size to pass, scaled if wanted, to NewDefaultFont, so that text follows the host's
    // own size.
    PF_Err(SPAPI* GetDefaultFontSize)(DRAWBOT_SupplierRef in_supplier_ref, float* out_font_sizeF);
    PF_Err(SPAPI* NewDefaultFont)(DRAWBOT_SupplierRef in_supplier_ref, float in_font_sizeF,
                                  DRAWBOT_FontRef* out_fontP);
    // in_row_bytes is the distance between the starts of two rows and may include padding: 100
    // pixels in a 32-bit layout need at least 400.
    PF_Err(SPAPI* NewImageFromBuffer)(DRAWBOT_SupplierRef in_supplier_ref, int in_width,
                                      int in_height, int in_row_bytes, DRAWBOT_PixelLayout in_pl,
                                      const void* in_dataP, DRAWBOT_ImageRef* out_imageP);
    PF_Err(SPAPI* NewPath)(DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_PathRef* out_pathP);
    // Supports tells whether a layout is accepted at all and Prefers which one suits the host
    // better, so check support before choosing the layout for NewImageFromBuffer.
    PF_Err(SPAPI* SupportsPixelLayoutBGRA)(DRAWBOT_SupplierRef in_supplier_ref,
                                           PF_Boolean* out_supports_bgraPB);
    PF_Err(SPAPI* PrefersPixelLayoutBGRA)(DRAWBOT_SupplierRef in_supplier_ref,
                                          PF_Boolean* out_prefers_bgraPB);
    PF_Err(SPAPI* SupportsPixelLayoutARGB)(DRAWBOT_SupplierRef in_supplier_ref,
                                           PF_Boolean* out_supports_argbPB);
    PF_Err(SPAPI* PrefersPixelLayoutARGB)(DRAWBOT_SupplierRef in_supplier_ref,
                                          PF_Boolean* out_prefers_argbPB);
    // Adds a reference, which then needs a ReleaseObject of its own.
    PF_Err(SPAPI* RetainObject)(DRAWBOT_ObjectRef in_obj_ref);
    PF_Err(SPAPI* ReleaseObject)(DRAWBOT_ObjectRef in_obj_ref);
} DRAWBOT_SupplierSuite1;
typedef DRAWBOT_SupplierSuite1 DRAWBOT_SupplierSuiteCurrent;

#define kDRAWBOT_SurfaceSuite "DRAWBOT Surface Suite"
#define kDRAWBOT_SurfaceSuite_Version2 2
typedef struct DRAWBOT_SurfaceSuite2 {
    // Saves the surface state so that a Clip or Transform can be undone by PopStateStack. Pushes
    // and pops have to balance, or the changed state carries over into later drawing.
    PF_Err(SPAPI* PushStateStack)(DRAWBOT_SurfaceRef in_surface_ref);
    PF_Err(SPAPI* PopStateStack)(DRAWBOT_SurfaceRef in_surface_ref);
    // Takes its colour directly, so a plain rectangle needs neither a brush nor a path, and
    // nothing has to be released afterwards.
    PF_Err(SPAPI* PaintRect)(DRAWBOT_SurfaceRef in_surface_ref, const DRAWBOT_ColorRGBA* in_colorP,
                             const DRAWBOT_RectF32* in_rectPR);
    PF_Err(SPAPI* FillPath)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_BrushRef in_brush_ref,
                            DRAWBOT_PathRef in_path_ref, DRAWBOT_FillType in_fill_type);
    PF_Err(SPAPI* StrokePath)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_PenRef in_pen_ref,
                              DRAWBOT_PathRef in_path_ref);
    PF_Err(SPAPI* Clip)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_SupplierRef in_supplier_ref,
                        const DRAWBOT_Rect32* in_rectPR);
    PF_Err(SPAPI* GetClipBounds)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_Rect32* out_rectPR);
    PF_Err(SPAPI* IsWithinClipBounds)(DRAWBOT_SurfaceRef in_surface_ref,
                                      const DRAWBOT_Rect32* in_rectPR, PF_Boolean* out_withinPB);
    PF_Err(SPAPI* Transform)(DRAWBOT_SurfaceRef in_surface_ref,
                             const DRAWBOT_MatrixF32* in_matrixP);
    // No length is passed, so the string has to end with a zero unit. in_truncation_width matters
    // only when the truncation style is not None.
    PF_Err(SPAPI* DrawString)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_BrushRef in_brush_ref,
                              DRAWBOT_FontRef in_font_ref, const DRAWBOT_UTF16Char* in_stringP,
                              const DRAWBOT_PointF32* in_originP,
                              DRAWBOT_TextAlignment in_alignment_style,
                              DRAWBOT_TextTruncation in_truncation_style,
                              float in_truncation_width);
    // in_alpha applies to the image as a whole, on top of any alpha in its pixels.
    PF_Err(SPAPI* DrawImage)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_ImageRef in_image_ref,
                             const DRAWBOT_PointF32* in_originP, float in_alpha);
    PF_Err(SPAPI* SetInterpolationPolicy)(DRAWBOT_SurfaceRef in_surface_ref,
                                          DRAWBOT_InterpolationPolicy in_interp);
    PF_Err(SPAPI* GetInterpolationPolicy)(DRAWBOT_SurfaceRef in_surface_ref,
                                          DRAWBOT_InterpolationPolicy* out_interpP);
    // To change the policy for one shape only, read the old value with GetAntiAliasPolicy first
    // and set it back afterwards.
    PF_Err(SPAPI* SetAntiAliasPolicy)(DRAWBOT_SurfaceRef in_surface_ref,
                                      DRAWBOT_AntiAliasPolicy in_policy);
    PF_Err(SPAPI* GetAntiAliasPolicy)(DRAWBOT_SurfaceRef in_surface_ref,
                                      DRAWBOT_AntiAliasPolicy* out_policyP);
    PF_Err(SPAPI* Flush)(DRAWBOT_SurfaceRef in_surface_ref);
    // Lets an image be made at screen resolution: at a scale of 2, one drawn 100 units wide needs
    // 200 pixels to stay sharp.
    PF_Err(SPAPI* GetTransformToScreenScale)(DRAWBOT_SurfaceRef in_surface_ref, float* out_scale);
} DRAWBOT_SurfaceSuite2;
typedef DRAWBOT_SurfaceSuite2 DRAWBOT_SurfaceSuiteCurrent;

#define kDRAWBOT_PathSuite "DRAWBOT Path Suite"
#define kDRAWBOT_PathSuite_Version1 1
typedef struct DRAWBOT_PathSuite1 {
    // Sets the current point without drawing; LineTo and BezierTo continue from there.
    PF_Err(SPAPI* MoveTo)(DRAWBOT_PathRef in_path_ref, float in_x, float in_y);
    PF_Err(SPAPI* LineTo)(DRAWBOT_PathRef in_path_ref, float in_x, float in_y);
    // The first two points are controls and the third is the end. The curve starts at the path's
    // current point, so one has to be set before.
    PF_Err(SPAPI* BezierTo)(DRAWBOT_PathRef in_path_ref, const DRAWBOT_PointF32* in_pt1P,
                            const DRAWBOT_PointF32* in_pt2P, const DRAWBOT_PointF32* in_pt3P);
    PF_Err(SPAPI* AddRect)(DRAWBOT_PathRef in_path_ref, const DRAWBOT_RectF32* in_rectPR);
    // in_sweep is an extent, not an end angle: an arc from 90 to 180 is passed as start 90, sweep
    // 90.
    PF_Err(SPAPI* AddArc)(DRAWBOT_PathRef in_path_ref, const DRAWBOT_PointF32* in_centerP,
                          float in_radius, float in_start_angle, float in_sweep);
    // Joins the last point back to the start of the outline. Without it StrokePath leaves that
    // side open.
    PF_Err(SPAPI* Close)(DRAWBOT_PathRef in_path_ref);
} DRAWBOT_PathSuite1;
typedef DRAWBOT_PathSuite1 DRAWBOT_PathSuiteCurrent;

}  // extern "C"
