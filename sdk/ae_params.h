// Parameter definitions: the record the host keeps per effect parameter,
// with its union of per-type values.
#pragma once

#include "sdk/ae_types.h"
#include "sdk/ae_world.h"

// Describes an effect's parameters as one fixed-size record with a tagged union for the
// type-specific part. An effect fills a PF_ParamDef to add a parameter, and later gets the current
// values in records of the same shape through a PF_ParamList. The param_type field selects the
// union member to use, and nothing in the record checks that choice. The length limits leave out
// the terminating zero, so the text arrays are declared one longer. The assertions at the end pin
// the 64-bit layout that the host reads and writes directly.
enum : A_long {
    PF_MAX_EFFECT_NAME_LEN = 31,
    PF_MAX_EFFECT_MSG_LEN = 255,
    PF_MAX_EFFECT_PARAM_NAME_LEN = 31,
    PF_MAX_PARAM_DESCRIPTION_LEN = 31,
    PF_MAX_PARAM_VALUE_LEN = 31,
};

// The tag for PF_ParamDefUnion. CUSTOM, NO_DATA, GROUP_START and GROUP_END have no union member of
// their own; a group is formed by its start and end entries around the parameters between them.
enum : PF_ParamType {
    PF_Param_RESERVED = -1,
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_CUSTOM = 8,
    PF_Param_NO_DATA = 9,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_ARBITRARY_DATA = 11,
    PF_Param_PATH = 12,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15,
    PF_Param_RESERVED2 = 16,
    PF_Param_RESERVED3 = 17,
    PF_Param_POINT_3D = 18,
};

extern "C" {

typedef struct {
    PF_ParamValue value;
    A_char value_str[PF_MAX_PARAM_VALUE_LEN + 1];
    A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
    // The valid range bounds what can be entered, while the slider range only covers the slider's
    // travel. With valid 0 to 1000 and slider 0 to 100, a user can type 500 but not drag to it.
    PF_ParamValue valid_min, valid_max;
    PF_ParamValue slider_min, slider_max;
    // Spelled this way throughout because "default" is a keyword and cannot name a member.
    PF_ParamValue dephault;
} PF_SliderDef;

// Values are 16.16 fixed point: 1.5 is stored as 1.5 * 65536 = 98304.
typedef struct {
    PF_Fixed value;
    A_char value_str[PF_MAX_PARAM_VALUE_LEN + 1];
    A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
    PF_Fixed valid_min, valid_max;
    PF_Fixed slider_min, slider_max;
    PF_Fixed dephault;
    A_short precision;
    A_short display_flags;
} PF_FixedSliderDef;

typedef struct {
    PF_FpLong value;
    PF_FpLong phase;
    A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
    PF_FpShort valid_min, valid_max;
    PF_FpShort slider_min, slider_max;
    PF_FpShort dephault;
    PF_ValueDisplayPrecision precision;
    A_short display_flags;
    PF_FSliderFlags fs_flags;
    PF_FpShort curve_tolerance;
    PF_Boolean useExponent;
    PF_FpShort exponent;
} PF_FloatSliderDef;

typedef struct {
    PF_Fixed value;
    PF_Fixed dephault;
    PF_Fixed valid_min, valid_max;
} PF_AngleDef;

typedef struct {
    PF_ParamValue value;
    PF_Boolean dephault;
    A_char reserved;
    A_short reserved1;
    union {
        const A_char* nameptr;  // the label beside the box
    } u;
} PF_CheckBoxDef;

typedef struct {
    PF_Pixel value;
    PF_Pixel dephault;
} PF_ColorDef;

typedef struct {
    PF_Fixed x_value, y_value;
    A_char reserved[3];
    PF_Boolean restrict_bounds;
    PF_Fixed x_dephault, y_dephault;
} PF_PointDef;

typedef struct {
    // With namesptr "Red|Green|Blue" and num_choices 3, a value of 2 means Green; subtract 1
    // before indexing an array.
    PF_ParamValue value;  // 1-based
    A_short num_choices;
    A_short dephault;
    union {
        const A_char* namesptr;  // choices separated by '|'
    } u;
} PF_PopupDef;

typedef struct {
    A_short id;
    A_short pad;
    PF_ArbitraryH dephault;
    PF_ArbitraryH value;
    void* refconPV;
} PF_ArbitraryDef;

typedef struct {
    PF_ParamValue value;
    union {
        const A_char* namesptr;  // the button's label
    } u;
} PF_ButtonDef;

typedef struct {
    A_u_long path_id;
    A_long reserved0;
    A_long dephault;
} PF_PathDef;

typedef struct {
    PF_FpLong x_value, y_value, z_value;
    PF_FpLong x_dephault, y_dephault, z_dephault;
    char reserved[16];
} PF_Point3DDef;

typedef union {
    PF_LayerDef ld;
    PF_SliderDef sd;
    PF_FixedSliderDef fd;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_PopupDef pd;
    PF_FloatSliderDef fs_d;
    PF_ArbitraryDef arb_d;
    PF_PathDef path_d;
    PF_ButtonDef button_d;
    PF_Point3DDef point3d_d;
} PF_ParamDefUnion;

typedef struct PF_ParamDef {
    // Both names cover the same four bytes, so storing CHANGED_VALUE (0x1) also makes id read as
    // 1. Use only the name that fits the current stage.
    union {
        A_long id;                    // disk id, when adding the parameter
        PF_ChangeFlags change_flags;  // when the parameter is passed to a command
    } uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    PF_ParamFlags flags;
    A_long unused;
    PF_ParamDefUnion u;
} PF_ParamDef;

typedef PF_ParamDef* PF_ParamDefPtr;
// An array of pointers, not of records: reach a value with params[i]->u, and do not step through
// it by sizeof(PF_ParamDef).
typedef PF_ParamDef** PF_ParamList;

}  // extern "C"

#if INTPTR_MAX == INT64_MAX
static_assert(sizeof(PF_ParamDefUnion) == 120);
// The name takes bytes 16 to 47 (31 characters and the zero), flags and unused take 48 to 55, so
// the union starts at 56, and 56 + 120 gives the total of 176.
static_assert(offsetof(PF_ParamDef, name) == 16 && offsetof(PF_ParamDef, u) == 56);
static_assert(sizeof(PF_ParamDef) == 176);
// Two shorts take 4 bytes, 4 bytes of padding align the first handle at 8, and the second follows
// at 16.
static_assert(offsetof(PF_ArbitraryDef, value) == 16);
#endif
