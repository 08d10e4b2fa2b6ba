// GPU rendering: frameworks, the device setup and set-down extra records and
// "PF GPU Device Suite" 1.
#pragma once

#include "sdk/ae_types.h"
#include "sdk/ae_world.h"

// Carries an effect's per-device state from GPU device setup through rendering to set-down. Setup
// names a framework and a device index, and the effect returns its own record in gpu_data; the
// smart render records hand that pointer back, and set-down receives it once more so that it can
// be released. The device suite works on the same index and supplies the native device objects,
// device and host memory, and worlds whose pixels live on the GPU.
typedef A_long PF_GPU_Framework;
enum : PF_GPU_Framework {
    PF_GPU_Framework_NONE = 0,
    PF_GPU_Framework_OPENCL = 1,
    PF_GPU_Framework_METAL = 2,
    PF_GPU_Framework_CUDA = 3,
    PF_GPU_Framework_DIRECTX = 4,
};

extern "C" {

typedef struct {
    PF_GPU_Framework what_gpu;
    A_u_long device_index;
} PF_GPUDeviceSetupInput;

typedef struct {
    void* gpu_data;  // the effect's per-device record, kept by the host
} PF_GPUDeviceSetupOutput;

typedef struct {
    PF_GPUDeviceSetupInput* input;
    PF_GPUDeviceSetupOutput* output;
} PF_GPUDeviceSetupExtra;

// Repeats the framework and index given at setup, so the effect can choose the matching release
// code without storing them in its own record.
typedef struct {
    void* gpu_data;
    PF_GPU_Framework what_gpu;
    A_u_long device_index;
} PF_GPUDeviceSetdownInput;

typedef struct {
    PF_GPUDeviceSetdownInput* input;
} PF_GPUDeviceSetdownExtra;

// The native objects are untyped, so read device_framework before casting: the same devicePV field
// holds a different kind of object under each framework.
typedef struct {
    PF_GPU_Framework device_framework;
    PF_Boolean compatibleB;
    void* platformPV;
    void* devicePV;         // CUdevice for CUDA
    void* contextPV;        // CUcontext for CUDA
    void* command_queuePV;  // CUstream for CUDA
    void* offscreen_opengl_contextPV;
    void* offscreen_opengl_devicePV;
} PF_GPUDeviceInfo;

#define kPFGPUDeviceSuite "PF GPU Device Suite"
#define kPFGPUDeviceSuiteVersion1 1
typedef struct PF_GPUDeviceSuite1 {
    PF_Err(SPAPI* GetDeviceCount)(PF_ProgPtr effect_ref, A_u_long* device_countP);
    PF_Err(SPAPI* GetDeviceInfo)(PF_ProgPtr effect_ref, A_u_long device_index,
                                 PF_GPUDeviceInfo* device_infoP);
    // Pair each successful acquire with a release of the same index, on error paths too, or the
    // device stays claimed.
    PF_Err(SPAPI* AcquireExclusiveDeviceAccess)(PF_ProgPtr effect_ref, A_u_long device_index);
    PF_Err(SPAPI* ReleaseExclusiveDeviceAccess)(PF_ProgPtr effect_ref, A_u_long device_index);
    // Memory from here goes back through FreeDeviceMemory with the same index; AllocateHostMemory
    // has its own counterpart, and the two kinds must not be mixed.
    PF_Err(SPAPI* AllocateDeviceMemory)(PF_ProgPtr effect_ref, A_u_long device_index,
                                        size_t size_bytes, void** memoryPP);
    PF_Err(SPAPI* FreeDeviceMemory)(PF_ProgPtr effect_ref, A_u_long device_index, void* memoryP);
    PF_Err(SPAPI* PurgeDeviceMemory)(PF_ProgPtr effect_ref, A_u_long device_index,
                                     size_t size_bytes, size_t* bytes_purgedP0);
    PF_Err(SPAPI* AllocateHostMemory)(PF_ProgPtr effect_ref, A_u_long device_index,
                                      size_t size_bytes, void** memoryPP);
    PF_Err(SPAPI* FreeHostMemory)(PF_ProgPtr effect_ref, A_u_long device_index, void* memoryP);
    PF_Err(SPAPI* PurgeHostMemory)(PF_ProgPtr effect_ref, A_u_long device_index,
                                   size_t bytes_to_purge, size_t* bytes_purgedP0);
    // Unlike PF_NewWorld, which fills a record owned by the caller, this hands back a pointer to a
    // world, which DisposeGPUWorld later takes.
    PF_Err(SPAPI* CreateGPUWorld)(PF_ProgPtr effect_ref, A_u_long device_index, A_long width,
                                  A_long height, PF_RationalScale pixel_aspect_ratio,
                                  PF_Field field_type, PF_PixelFormat pixel_format,
                                  PF_Boolean clear_pix, PF_EffectWorld** worldPP);
    PF_Err(SPAPI* DisposeGPUWorld)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP);
    // Yields the address of the pixels in device memory. Pass it to kernels or device copies; CPU
    // code must not dereference it as it would a normal world's data.
    PF_Err(SPAPI* GetGPUWorldData)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP, void** pixPP);
    PF_Err(SPAPI* GetGPUWorldSize)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP,
                                   size_t* device_memoryP);
    PF_Err(SPAPI* GetGPUWorldDeviceIndex)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP,
                                          A_u_long* device_indexP);
} PF_GPUDeviceSuite1;

}  // extern "C"
