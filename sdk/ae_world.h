// Pixels and image worlds: 8-bit, 16-bit and 32-bit float ARGB.
#pragma once

#include "sdk/ae_types.h"

extern "C" {

typedef struct {
    A_u_char alpha, red, green, blue;
} PF_Pixel;
typedef PF_Pixel PF_Pixel8;
typedef PF_Pixel PF_UnionablePixel;

// 16-bit channels run from 0 to 32768 (PF_MAX_CHAN16).
typedef struct {
    A_u_short alpha, red, green, blue;
} PF_Pixel16;

typedef struct {
    PF_FpShort alpha, red, green, blue;
} PF_PixelFloat;
typedef PF_PixelFloat PF_Pixel32;

typedef PF_Pixel* PF_PixelPtr;

// One image: rows of `rowbytes` bytes from `data`; the pixel type follows
// PF_WorldFlag_DEEP (16-bit) or the world suite's pixel format.
typedef struct PF_LayerDef {
    void* reserved0;
    void* reserved1;
    PF_WorldFlags world_flags;
    PF_PixelPtr data;
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_UnionableRect extent_hint;
    void* platform_ref;
    A_long reserved_long1;
    void* reserved_long4;
    PF_RationalScale pix_aspect_ratio;
    void* reserved_long2;
    A_long origin_x;
    A_long origin_y;
    A_long reserved_long3;
    A_long dephault;  // layer parameter default: PF_LayerDefault_*
} PF_LayerDef;
typedef PF_LayerDef PF_EffectWorld;

}  // extern "C"

#if INTPTR_MAX == INT64_MAX
static_assert(offsetof(PF_LayerDef, data) == 24 && offsetof(PF_LayerDef, rowbytes) == 32);
static_assert(offsetof(PF_LayerDef, platform_ref) == 64);
static_assert(offsetof(PF_LayerDef, pix_aspect_ratio) == 88);
static_assert(offsetof(PF_LayerDef, origin_x) == 104 && sizeof(PF_LayerDef) == 120);
#endif

enum : A_long {
    PF_LayerDefault_NONE = 0,
    PF_LayerDefault_MYSELF = -1,
};

enum : A_u_short {
    PF_MAX_CHAN8 = 255,
    PF_HALF_CHAN8 = 128,
    PF_MAX_CHAN16 = 32768,
    PF_HALF_CHAN16 = 16384,
};

// Pixel formats reported by "PF World Suite" 2 and the GPU device suite:
// four characters with the first in the least significant byte.
typedef A_long PF_PixelFormat;
enum : PF_PixelFormat {
    PF_PixelFormat_ARGB32 = 0x62677261,       // 'argb'
    PF_PixelFormat_ARGB64 = 0x36316561,       // 'ae16'
    PF_PixelFormat_ARGB128 = 0x32336561,      // 'ae32'
    PF_PixelFormat_GPU_BGRA128 = 0x41444340,  // '@CDA'
    PF_PixelFormat_RESERVED = 0x61444340,     // '@CDa'
    PF_PixelFormat_BGRA32 = 0x61726762,       // 'bgra'
    PF_PixelFormat_VUYA32 = 0x61797576,       // 'vuya'
    PF_PixelFormat_NTSCDV25 = 0x326E7664,     // 'dvn2'
    PF_PixelFormat_PALDV25 = 0x32707664,      // 'dvp2'
    PF_PixelFormat_INVALID = 0x66646162,      // 'badf'
};
