// Custom UI: registration record, contexts, the event extra record and the
// event callbacks (point mapping and Info panel text).
#pragma once

#include "sdk/ae_types.h"
#include "sdk/ae_world.h"
#include "sdk/drawbot.h"

typedef struct _PF_AsyncManager* PF_AsyncManagerP;
typedef struct _PF_ContextRefcon* PF_ContextRefcon;

typedef A_long PF_WindowType;
enum : PF_WindowType {
    PF_Window_NONE = -1,
    PF_Window_COMP = 0,
    PF_Window_LAYER = 1,
    PF_Window_EFFECT = 2,
    PF_Window_PREVIEW = 3,
};

typedef A_long PF_EventType;
enum : PF_EventType {
    PF_Event_NONE = -1,
    PF_Event_NEW_CONTEXT = 0,
    PF_Event_ACTIVATE = 1,
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAG = 3,
    PF_Event_DRAW = 4,
    PF_Event_DEACTIVATE = 5,
    PF_Event_CLOSE_CONTEXT = 6,
    PF_Event_IDLE = 7,
    PF_Event_ADJUST_CURSOR = 9,
    PF_Event_KEYDOWN = 10,
    PF_Event_MOUSE_EXITED = 11,
};

typedef A_long PF_CustomEventFlags;
enum : PF_CustomEventFlags {
    PF_CustomEFlag_NONE = 0,
    PF_CustomEFlag_COMP = 0x1,
    PF_CustomEFlag_LAYER = 0x2,
    PF_CustomEFlag_EFFECT = 0x4,
    PF_CustomEFlag_PREVIEW = 0x8,
};

typedef A_long PF_Modifiers;
enum : PF_Modifiers {
    PF_Mod_NONE = 0,
    PF_Mod_CMD_CTRL_KEY = 0x100,
    PF_Mod_SHIFT_KEY = 0x200,
    PF_Mod_CAPS_LOCK_KEY = 0x400,
    PF_Mod_OPT_ALT_KEY = 0x800,
    PF_Mod_MAC_CONTROL_KEY = 0x1000,
};

typedef A_long PF_EventInFlags;
enum : PF_EventInFlags {
    PF_EI_NONE = 0,
    PF_EI_DONT_DRAW = 0x1,
};

typedef A_long PF_EventOutFlags;
enum : PF_EventOutFlags {
    PF_EO_NONE = 0,
    PF_EO_HANDLED_EVENT = 0x1,
    PF_EO_ALWAYS_UPDATE = 0x2,
    PF_EO_NEVER_UPDATE = 0x4,
    PF_EO_UPDATE_NOW = 0x8,
};

typedef A_long PF_CursorType;
enum : PF_CursorType {
    PF_Cursor_NONE = 0,
    PF_Cursor_CUSTOM = 1,  // the effect set the cursor itself
    PF_Cursor_ARROW = 2,
    PF_Cursor_HOLLOW_ARROW = 3,
};

typedef A_long PF_EffectArea;
enum : PF_EffectArea {
    PF_EA_NONE = 0,
    PF_EA_PARAM_TITLE = 1,
    PF_EA_CONTROL = 2,  // a parameter's custom control area
};

extern "C" {

// What the effect's custom UI wants to receive; sizes of 0 let the host decide.
// The host reads the event flags after its reserved word.
typedef struct {
    A_long reserved;
    PF_CustomEventFlags events;
    A_long comp_ui_width;
    A_long comp_ui_height;
    A_long comp_ui_alignment;
    A_long layer_ui_width;
    A_long layer_ui_height;
    A_long layer_ui_alignment;
    A_long preview_ui_width;
    A_long preview_ui_height;
    A_long preview_ui_alignment;
} PF_CustomUIInfo;

// One Composition viewer or Effect Controls panel; it lives from new-context
// to close-context and keeps four plug-in state slots. The host hands it out
// as a handle: a pointer to the host's pointer to the record.
typedef struct PF_Context {
    A_u_long magic;
    PF_WindowType w_type;
    PF_ContextRefcon reserved_flt;
    A_intptr_t plugin_state[4];
    DRAWBOT_DrawRef reserved_drawref;
    void* reserved_paneP;
    void* reserved_job_manageP;
} PF_Context;
typedef PF_Context** PF_ContextH;

typedef struct {
    A_u_long when;  // message time in milliseconds, wraps
    PF_Point screen_point;
    A_long num_clicks;
    PF_Modifiers modifiers;
    A_intptr_t continue_refcon[4];
    PF_Boolean send_drag;
    PF_Boolean last_time;
} PF_DoClickEventInfo;

typedef struct {
    PF_Rect update_rect;
    A_long depth;
} PF_DrawEventInfo;

typedef struct {
    PF_Point screen_point;
    PF_Modifiers modifiers;
    PF_CursorType set_cursor;
} PF_AdjustCursorEventInfo;

// A key code with its top bit set carries a character in the low 16 bits,
// otherwise a control code (PF_ControlCode_*).
typedef A_u_long PF_KeyCode;
typedef struct {
    A_u_long when;
    PF_Point screen_point;
    PF_KeyCode keycode;
    PF_Modifiers modifiers;
} PF_KeyDownEvent;

// A drag event's details are in do_click, as the click's are.
typedef union {
    PF_DoClickEventInfo do_click;
    PF_DrawEventInfo draw;
    PF_KeyDownEvent key_down;
    PF_AdjustCursorEventInfo adjust_cursor;
} PF_EventUnion;

typedef struct {
    PF_ParamIndex index;
    PF_EffectArea area;
    PF_UnionableRect current_frame;
    PF_UnionableRect param_title_frame;
    A_long horiz_offset;
} PF_EffectWindowInfo;

// Point mapping between composition, layer, source and frame (window)
// coordinates, and two lines of Info panel text.
typedef struct {
    void* refcon;
    PF_Err(PF_API_CALL* layer_to_comp)(void* refcon, PF_ContextH context, A_long curr_time,
                                       A_long time_scale, PF_FixedPoint* pt);
    PF_Err(PF_API_CALL* comp_to_layer)(void* refcon, PF_ContextH context, A_long curr_time,
                                       A_long time_scale, PF_FixedPoint* pt);
    PF_Err(PF_API_CALL* get_comp2layer_xform)(void* refcon, PF_ContextH context, A_long curr_time,
                                              A_long time_scale, A_long* exists,
                                              PF_FloatMatrix* comp2layer);
    PF_Err(PF_API_CALL* get_layer2comp_xform)(void* refcon, PF_ContextH context, A_long curr_time,
                                              A_long time_scale, PF_FloatMatrix* layer2comp);
    PF_Err(PF_API_CALL* source_to_frame)(void* refcon, PF_ContextH context, PF_FixedPoint* pt);
    PF_Err(PF_API_CALL* frame_to_source)(void* refcon, PF_ContextH context, PF_FixedPoint* pt);
    PF_Err(PF_API_CALL* info_draw_color)(void* refcon, PF_Pixel color);
    PF_Err(PF_API_CALL* info_draw_text)(void* refcon, const A_char* text1, const A_char* text2);
} PF_EventCallbacks;

typedef struct {
    PF_ContextH contextH;
    PF_EventType e_type;
    PF_EventUnion u;
    PF_EffectWindowInfo effect_win;
    PF_EventCallbacks cbs;
    PF_EventInFlags evt_in_flags;
    PF_EventOutFlags evt_out_flags;
} PF_EventExtra;

}  // extern "C"

static_assert(offsetof(PF_CustomUIInfo, events) == 4 && sizeof(PF_CustomUIInfo) == 44);

#if INTPTR_MAX == INT64_MAX
static_assert(offsetof(PF_Context, plugin_state) == 16 && sizeof(PF_Context) == 72);
static_assert(offsetof(PF_DoClickEventInfo, continue_refcon) == 24);
static_assert(offsetof(PF_DoClickEventInfo, send_drag) == 56 && sizeof(PF_DoClickEventInfo) == 64);
static_assert(offsetof(PF_EventExtra, u) == 16 && offsetof(PF_EventExtra, effect_win) == 80);
static_assert(sizeof(PF_EventCallbacks) == 72 && offsetof(PF_EventExtra, cbs) == 128);
static_assert(offsetof(PF_EventExtra, evt_out_flags) == 204 && sizeof(PF_EventExtra) == 208);
#endif

// Control codes in the low 16 bits of a key code whose top bit is clear.
enum : A_long {
    PF_ControlCode_Unknown = 0xFFFF,
    PF_ControlCode_Space = 1,
    PF_ControlCode_Backspace = 2,
    PF_ControlCode_Tab = 3,
    PF_ControlCode_Return = 4,
    PF_ControlCode_Enter = 5,
    PF_ControlCode_Escape = 6,
    PF_ControlCode_Delete = 35,
    PF_ControlCode_Home = 36,
    PF_ControlCode_End = 37,
    PF_ControlCode_PageUp = 38,
    PF_ControlCode_PageDown = 39,
    PF_ControlCode_Left = 42,
    PF_ControlCode_Right = 43,
    PF_ControlCode_Up = 44,
    PF_ControlCode_Down = 45,
};

// Top bit of a key code: the low 16 bits are a character.
enum : A_u_long {
    PF_KEYCODE_FLAG_Printable = 0x80000000u,
};
