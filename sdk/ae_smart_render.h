// Smart rendering: the extra records of smart pre-render and smart render,
// with their layer checkout callbacks.
#pragma once

#include "sdk/ae_flags.h"
#include "sdk/ae_gpu.h"
#include "sdk/ae_types.h"
#include "sdk/ae_world.h"

extern "C" {

// Splits a render into two stages that share layer ids and one effect-owned pointer. In pre-render
// the effect reads the output request, checks out the layers it needs under ids it picks, and
// reports its result rectangles and private data. In smart render it fetches the pixels by those
// same ids, checks out the output world and draws. The callbacks report failure through their
// PF_Err result, so test it before using what they fill in.
typedef struct {
    PF_LRect rect;
    PF_Field field;
    PF_ChannelMask channel_mask;
    PF_Boolean preserve_rgb_of_zero_alpha;
    char unused[3];
    A_long reserved[4];
} PF_RenderRequest;

typedef struct {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_RationalScale par;
    PF_Boolean solid;
    PF_Boolean reservedB[3];
    A_long ref_width;  // the layer's size, unscaled
    A_long ref_height;
    A_long reserved[6];
} PF_CheckoutResult;

typedef struct {
    PF_RenderRequest output_request;
    A_short bitdepth;
    const void* gpu_data;
    PF_GPU_Framework what_gpu;
    A_u_long device_index;
} PF_PreRenderInput;

// The host calls this to free the effect's pre-render data.
typedef void(PF_API_CALL* PF_DeletePreRenderDataFunc)(void* pre_render_data);

// result_rect has to lie within max_result_rect. The host keeps pre_render_data until smart
// render, so it must not point to a local variable of the pre-render code.
typedef struct {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_Boolean solid;
    PF_Boolean reserved;
    PF_RenderOutputFlags flags;
    void* pre_render_data;
    PF_DeletePreRenderDataFunc delete_pre_render_data_func;
} PF_PreRenderOutput;

typedef struct {
    // Choose a different checkout_idL for each checkout, even of the same layer at another time,
    // since smart render finds the pixels by id alone. The time is what_time / time_scale seconds:
    // 12 at scale 24 is 0.5 s.
    PF_Err(PF_API_CALL* checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index,
                                        A_long checkout_idL, const PF_RenderRequest* req,
                                        A_long what_time, A_long time_step, A_u_long time_scale,
                                        PF_CheckoutResult* checkout_result);
    // Mixes the given bytes into the identity of the cached frame, so state that is not a
    // parameter still causes a new render when it changes. Used with
    // PF_OutFlag2_I_MIX_GUID_DEPENDENCIES.
    PF_Err(PF_API_CALL* GuidMixInPtr)(PF_ProgPtr effect_ref, A_u_long buf_sizeLu, const void* buf);
} PF_PreRenderCallbacks;

typedef struct {
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    PF_PreRenderCallbacks* cb;
} PF_PreRenderExtra;

typedef struct {
    PF_RenderRequest output_request;
    A_short bitdepth;
    void* pre_render_data;
    const void* gpu_data;
    PF_GPU_Framework what_gpu;
    A_u_long device_index;
} PF_SmartRenderInput;

typedef struct {
    PF_Err(PF_API_CALL* checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL,
                                               PF_EffectWorld** pixels);
    // Ends the use of the pixels fetched under this id; the world pointer must not be used
    // afterwards.
    PF_Err(PF_API_CALL* checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL);
    PF_Err(PF_API_CALL* checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
} PF_SmartRenderCallbacks;

typedef struct {
    PF_SmartRenderInput* input;
    PF_SmartRenderCallbacks* cb;
} PF_SmartRenderExtra;

}  // extern "C"
