// The utility callbacks of the input record. The effect uses the handle
// functions; the rest are declared by position only, so the layout holds.
#pragma once

#include "sdk/ae_types.h"
#include "sdk/ae_world.h"

extern "C" {

typedef void* PF_UnusedCallback;

typedef struct {
    PF_UnusedCallback math[15];  // atan .. tan
    PF_UnusedCallback sprintf;
    PF_UnusedCallback strcpy;
    PF_UnusedCallback asin;
    PF_UnusedCallback acos;
    A_long ansi_procs[1];
} PF_ANSICallbacks;

typedef struct {
    PF_UnusedCallback procs[8];  // RGB/HLS/YIQ conversions, luminance, hue, lightness, saturation
} PF_ColorCallbacks;

typedef struct PF_UtilCallbacks {
    PF_UnusedCallback begin_sampling;
    PF_UnusedCallback subpixel_sample;
    PF_UnusedCallback area_sample;
    PF_UnusedCallback get_batch_func_is_deprecated;
    PF_UnusedCallback end_sampling;
    PF_UnusedCallback composite_rect;
    PF_UnusedCallback blend;
    PF_UnusedCallback convolve;
    PF_UnusedCallback copy;
    PF_UnusedCallback fill;
    PF_UnusedCallback gaussian_kernel;
    PF_UnusedCallback iterate;
    PF_UnusedCallback premultiply;
    PF_UnusedCallback premultiply_color;
    PF_UnusedCallback new_world;
    PF_UnusedCallback dispose_world;
    PF_UnusedCallback iterate_origin;
    PF_UnusedCallback iterate_lut;
    PF_UnusedCallback transfer_rect;
    PF_UnusedCallback transform_world;
    // Handles: a null result of new or lock means no memory.
    PF_Handle(PF_API_CALL* host_new_handle)(A_HandleSize size);
    void*(PF_API_CALL* host_lock_handle)(PF_Handle pf_handle);
    void(PF_API_CALL* host_unlock_handle)(PF_Handle pf_handle);
    void(PF_API_CALL* host_dispose_handle)(PF_Handle pf_handle);
    PF_UnusedCallback get_callback_addr;
    PF_UnusedCallback app;
    PF_ANSICallbacks ansi;
    PF_ColorCallbacks colorCB;
    PF_UnusedCallback get_platform_data;
    A_HandleSize(PF_API_CALL* host_get_handle_size)(PF_Handle pf_handle);
    PF_UnusedCallback iterate_origin_non_clip_src;
    PF_UnusedCallback iterate_generic;
    PF_Err(PF_API_CALL* host_resize_handle)(A_HandleSize new_sizeL, PF_Handle* handlePH);
    PF_UnusedCallback subpixel_sample16;
    PF_UnusedCallback area_sample16;
    PF_UnusedCallback fill16;
    PF_UnusedCallback premultiply_color16;
    PF_UnusedCallback iterate16;
    PF_UnusedCallback iterate_origin16;
    PF_UnusedCallback iterate_origin_non_clip_src16;
    PF_UnusedCallback get_pixel_data8;
    PF_UnusedCallback get_pixel_data16;
    A_long reserved[1];
} PF_UtilCallbacks;

}  // extern "C"
