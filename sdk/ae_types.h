// Basic types of the host's effect API: integer widths, fixed point, rects,
// points, rational scales, handles and four-character codes.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define PF_API_CALL __cdecl
#else
#define PF_API_CALL
#endif
#define SPAPI PF_API_CALL

extern "C" {

typedef int8_t A_char_s;
typedef char A_char;
typedef uint8_t A_u_char;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int64_t A_longlong;
typedef uint64_t A_u_longlong;
typedef intptr_t A_intptr_t;
typedef double A_FpLong;
typedef float A_FpShort;
typedef A_u_longlong A_HandleSize;
typedef A_u_char A_Boolean;

typedef A_long PF_Err;
typedef A_long PF_Cmd;
typedef A_long PF_Fixed;  // 16.16
typedef char PF_Boolean;
typedef A_FpLong PF_FpLong;
typedef A_FpShort PF_FpShort;
typedef A_long PF_ParamIndex;
typedef A_long PF_ParamValue;
typedef A_long PF_ParamType;
typedef A_long PF_ParamFlags;
typedef A_long PF_ParamUIFlags;
typedef A_long PF_ChangeFlags;
typedef A_long PF_OutFlags;
typedef A_long PF_OutFlags2;
typedef A_long PF_InFlags;
typedef A_long PF_Quality;
typedef A_long PF_ModeFlags;
typedef A_long PF_Field;
typedef A_long PF_WorldFlags;
typedef A_long PF_ChannelMask;
typedef A_short PF_RenderOutputFlags;
typedef A_short PF_ValueDisplayPrecision;
typedef A_u_long PF_FSliderFlags;

// Handles are relocatable host blocks: lock for a pointer, unlock after use.
typedef void** PF_Handle;
typedef PF_Handle PF_ArbitraryH;

// The host's opaque reference to one effect instance.
typedef struct PF_ProgressInfo* PF_ProgPtr;

typedef struct {
    A_long left, top, right, bottom;  // right and bottom exclusive
} PF_LRect;
typedef PF_LRect PF_Rect;
typedef PF_LRect PF_UnionableRect;

typedef struct {
    A_long h, v;
} PF_Point;

typedef struct {
    PF_Fixed x, y;
} PF_FixedPoint;

typedef struct {
    A_long num;
    A_u_long den;
} PF_RationalScale;

typedef struct {
    A_short major, minor;
} PF_SpecVersion;

typedef struct {
    A_FpLong mat[3][3];
} PF_FloatMatrix;

typedef struct {
    A_long value;
    A_u_long scale;
} A_Time;

typedef struct {
    A_long x, y;
} A_LPoint;

typedef struct {
    A_FpLong x, y;
} A_FloatPoint;

}  // extern "C"
