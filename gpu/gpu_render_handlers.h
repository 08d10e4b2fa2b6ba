#pragma once

// The host's three GPU commands (declared with the other handlers in
// host/effect_handlers.h): device setup and set-down, and smart render on
// the GPU. The rules they share are here.

#include "gpu/gpu_device_data.h"
#include "gpu/render_status.h"
#include "gpu/replay.h"
#include "host/host_error.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_gpu.h"
#include "sdk/ae_suites.h"

namespace brenvallis::gpu {

// The 128-bit BGRA float format of the host's GPU worlds.
inline constexpr PF_PixelFormat kGpuWorldFormat = PF_PixelFormat_GPU_BGRA128;

// The host error of a render status.
PF_Err toHostError(RenderStatus status);

// What escapes device setup or a GPU render, as a host error: a host error
// is that number, no memory 4, anything else (an abort and a standard
// exception included) 512.
inline constexpr ae::ExceptionMapping kGpuHandlerRules{
    .renderAborted = PF_Err_INTERNAL_STRUCT_DAMAGED,
    .standardException = PF_Err_INTERNAL_STRUCT_DAMAGED,
};

// Records what escaped a GPU render on the device's record (or on none) and
// returns its host error: no memory backs the device off, a cancel is not
// recorded, anything else disables the device.
PF_Err recordEscapedFailure(GpuDeviceData* record, const ae::CaughtException& caught);

struct GpuRenderSuites {
    const PF_WorldSuite2* world = nullptr;
    const PF_GPUDeviceSuite1* device = nullptr;
};

// Fills a world's part of a render job from a host GPU world (none: the
// fields stay 0, no pixels): 0, 516 for a negative size or a world of
// another device, 514 for another pixel format, or the host call's error.
PF_Err gpuWorldView(const GpuRenderSuites& suites, const PF_InData& in, const GpuDeviceData& record,
                    PF_EffectWorld* world, RenderWorld& out);

}  // namespace brenvallis::gpu
