// The effect entry: the input and output records, the interact callbacks,
// the user-changed-param extra record and the two exported entry points.
#pragma once

#include "sdk/ae_commands.h"
#include "sdk/ae_errors.h"
#include "sdk/ae_events.h"
#include "sdk/ae_flags.h"
#include "sdk/ae_params.h"
#include "sdk/ae_types.h"
#include "sdk/ae_util_callbacks.h"
#include "sdk/ae_world.h"
#include "sdk/sp_basic.h"

extern "C" {

typedef A_short PF_SoundChannels;
typedef A_short PF_SoundFormat;
typedef A_short PF_SoundSampleSize;

// A double and three shorts take 14 bytes, which the double's alignment rounds up to 16.
typedef struct {
    PF_FpLong rateF;
    PF_SoundChannels num_channels;
    PF_SoundFormat format;
    PF_SoundSampleSize sample_size;
} PF_SoundFormatInfo;

// The effect uses no audio, but the record's double puts it, and what
// follows it in the input and output records, on an 8-byte boundary.
typedef struct {
    // 16 bytes here, 4 for num_samples, 4 of padding and the 8-byte pointer make the 32 bytes
    // asserted below.
    PF_SoundFormatInfo fi;
    A_long num_samples;
    void* dataP;
} PF_SoundWorld;

// A table the host fills and the effect calls through, passing back the effect_ref from its input
// record. It is 22 pointers long: six typed callbacks, three untyped ones and 13 reserved, which
// gives 176 bytes on 64-bit.
typedef struct {
    // Times are counted in units of 1/time_scale second, so what_time 48 at time_scale 24 is two
    // seconds. Each successful checkout must be matched by a checkin_param on the same
    // PF_ParamDef.
    PF_Err(PF_API_CALL* checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index,
                                        A_long what_time, A_long time_step, A_u_long time_scale,
                                        PF_ParamDef* param);
    PF_Err(PF_API_CALL* checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    PF_Err(PF_API_CALL* add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
    // Non-zero (PF_Interrupt_CANCEL) when the user wants the render stopped.
    PF_Err(PF_API_CALL* abort)(PF_ProgPtr effect_ref);
    PF_Err(PF_API_CALL* progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
    PF_Err(PF_API_CALL* register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* cust_info);
    // Left untyped because the effect uses no audio; the slots still have to be here to keep the
    // size of the table.
    void* checkout_layer_audio;
    void* checkin_layer_audio;
    void* get_audio_data;
    void* reserved_str[3];
    void* reserved[10];
} PF_InteractCallbacks;

// The host allocates and fills this record, so the order and width of the fields are a binary
// contract. Adding, removing or resizing one shifts everything after it, and the assertions at the
// end of the header then stop the 64-bit build.
typedef struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    PF_Quality quality;
    PF_SpecVersion version;
    A_long serial_num;
    A_long appl_id;
    A_long num_params;
    A_long reserved;
    A_long what_cpu;
    A_long what_fpu;
    // This and the next three times share the unit set by time_scale.
    A_long current_time;
    A_long time_step;
    A_long total_time;
    A_long local_time_step;
    A_u_long time_scale;
    PF_Field field;
    PF_Fixed shutter_angle;
    A_long width;
    A_long height;
    PF_Rect extent_hint;
    A_long output_origin_x;
    A_long output_origin_y;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    PF_InFlags in_flags;
    // The three handles carry the effect's own data between calls. A new handle is given to the
    // host through the field of the same name in PF_OutData, not by writing it here.
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    A_long start_sampL;
    A_long dur_sampL;
    A_long total_sampL;
    // The three sample counts before it end at offset 348, and 8-byte alignment moves this record
    // to 352.
    PF_SoundWorld src_snd;
    SPBasicSuite* pica_basicP;
    A_long pre_effect_source_origin_x;
    A_long pre_effect_source_origin_y;
    PF_Fixed shutter_phase;
} PF_InData;

// The effect's answers to the host, under the same binary contract as PF_InData. Although both
// records come to 408 bytes, their layouts differ and they cannot stand in for each other.
typedef struct PF_OutData {
    A_u_long my_version;
    A_char name[PF_MAX_EFFECT_NAME_LEN + 1];
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    A_long flat_sdata_size;
    PF_Handle frame_data;
    A_long width;
    A_long height;
    PF_Point origin;
    PF_OutFlags out_flags;
    // A message must fit with its terminator. The array fills offsets 100 to 355, so an overrun
    // would first damage start_sampL at 356.
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];  // 256 bytes, zero-terminated
    A_long start_sampL;
    A_long dur_sampL;
    PF_SoundWorld dest_snd;
    // Sits after the sound record at offset 400, far from out_flags at 96; the two sets of flags
    // are separate and their bits must not be mixed.
    PF_OutFlags2 out_flags2;
} PF_OutData;

// Reaches the effect as the untyped extra argument of PF_FilterProc; cmd decides which record
// extra may be cast to.
typedef struct {
    PF_ParamIndex param_index;
} PF_UserChangedParamExtra;

// The command entry every call but registration arrives at.
typedef PF_Err(PF_API_CALL* PF_FilterProc)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                           PF_ParamDef* params[], PF_LayerDef* output, void* extra);

// Registration: the host passes this callback to PluginDataEntryFunction2.
typedef void* PF_PluginDataPtr;
typedef A_char PF_PluginDataChar;
// inPtr is the host's own token: pass on the one the registration entry received, unchanged. The
// names are zero-terminated strings, and inEntryPointNameZ must match the exported name of the
// command entry, since the host looks it up by that text.
typedef PF_Err(PF_API_CALL* PF_PluginDataCB2)(
    PF_PluginDataPtr inPtr, const PF_PluginDataChar* inNameZ, const PF_PluginDataChar* inMatchNameZ,
    const PF_PluginDataChar* inCategoryZ, const PF_PluginDataChar* inEntryPointNameZ, A_long inkind,
    A_long inApiVersionMajor, A_long inApiVersionMinor, A_long inReservedInfo,
    const PF_PluginDataChar* inSupportURLZ);
// The signature of the function exported under PF_PLUGIN_DATA_ENTRY_NAME; it describes the effect
// by calling inPluginDataCallBackPtr.
typedef PF_Err(PF_API_CALL* PluginDataEntryFunction2Ptr)(PF_PluginDataPtr inPtr,
                                                         PF_PluginDataCB2 inPluginDataCallBackPtr,
                                                         SPBasicSuite* inSPBasicSuitePtr,
                                                         const char* inHostName,
                                                         const char* inHostVersion);

}  // extern "C"

// The records as the host lays them out for 64-bit plug-ins.
#if INTPTR_MAX == INT64_MAX
static_assert(sizeof(PF_SoundWorld) == 32 && alignof(PF_SoundWorld) == 8);
// These offsets hold only with 8-byte pointers, hence the guard around them.
static_assert(sizeof(PF_InteractCallbacks) == 176);
static_assert(offsetof(PF_InData, utils) == 176);
static_assert(offsetof(PF_InData, effect_ref) == 184);
static_assert(offsetof(PF_InData, current_time) == 224);
static_assert(offsetof(PF_InData, time_scale) == 240);
static_assert(offsetof(PF_InData, width) == 252);
// width and height at 252 and 256 put the rectangle at 260; its 16 bytes lead to output_origin_x
// at 276.
static_assert(offsetof(PF_InData, extent_hint) == 260);
static_assert(offsetof(PF_InData, output_origin_x) == 276);
// Each rational scale is 8 bytes, so the three of them run from 284 up to in_flags at 308.
static_assert(offsetof(PF_InData, downsample_x) == 284);
static_assert(offsetof(PF_InData, pixel_aspect_ratio) == 300);
static_assert(offsetof(PF_InData, in_flags) == 308);
static_assert(offsetof(PF_InData, global_data) == 312);
static_assert(offsetof(PF_InData, src_snd) == 352);
static_assert(offsetof(PF_InData, pica_basicP) == 384);
static_assert(offsetof(PF_InData, pre_effect_source_origin_x) == 392);
static_assert(offsetof(PF_InData, shutter_phase) == 400);
// shutter_phase ends at 404, and 4 bytes of tail padding round the record up to a multiple of 8.
static_assert(sizeof(PF_InData) == 408);
static_assert(offsetof(PF_OutData, global_data) == 40);
static_assert(offsetof(PF_OutData, num_params) == 48);
static_assert(offsetof(PF_OutData, out_flags) == 96);
static_assert(offsetof(PF_OutData, return_msg) == 100);
static_assert(offsetof(PF_OutData, dest_snd) == 368);
static_assert(offsetof(PF_OutData, out_flags2) == 400);
static_assert(sizeof(PF_OutData) == 408);
#endif

// The name under which the module exports its registration entry point.
#define PF_PLUGIN_DATA_ENTRY_NAME "PluginDataEntryFunction2"
