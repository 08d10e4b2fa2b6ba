/*
 * Runs a plug-in's frames on a simulated CUDA device, or on the CPU when the device is not offered
 * or not accepted. The constructor connects driver, memory and suite, then sends the setup
 * command, whose gpu_data marks the device as usable until setdown. renderFrame offers the device
 * before pre-render, reads the plug-in's decision from the pre-render flags and picks the matching
 * render call. On the GPU path the layer is copied into a GPU world and the result copied back,
 * with the channel order reversed each way.
 */
#include "simhost/host/gpu_session.h"

#include <atomic>
#include <cstring>

#include "sdk/ae_commands.h"
#include "sdk/ae_errors.h"
#include "sdk/ae_gpu.h"
#include "sdk/ae_smart_render.h"

namespace brenvallis::simhost {
namespace {

// Read once by each GpuSession constructor, so a later change reaches only sessions built
// afterwards.
std::atomic<FakeKernelRunner> gRunner{nullptr};

// 32-bit ARGB pixels of a host world into or out of a GPU world's BGRA.
void copyToGpu(const PixelWorld& from, float* to) {
    // GPU rows are packed at four floats a pixel: with width 10, pixel (3, 2) starts at float 4 *
    // (2 * 10 + 3) = 92. Host pixels go through pixelBytes instead, so this code assumes nothing
    // about their row stride.
    for (std::int32_t y = 0; y < from.height(); ++y) {
        for (std::int32_t x = 0; x < from.width(); ++x) {
            float argb[4];
            std::memcpy(argb, from.pixelBytes(x, y), sizeof argb);
            float* p = to + 4 * (std::size_t(y) * std::size_t(from.width()) + std::size_t(x));
            p[0] = argb[3];
            p[1] = argb[2];
            p[2] = argb[1];
            p[3] = argb[0];
        }
    }
}

// Reversing four channels is its own inverse, so this applies the same swap as copyToGpu.
void copyFromGpu(const float* from, PixelWorld& to) {
    for (std::int32_t y = 0; y < to.height(); ++y) {
        for (std::int32_t x = 0; x < to.width(); ++x) {
            const float* p = from + 4 * (std::size_t(y) * std::size_t(to.width()) + std::size_t(x));
            const float argb[4] = {p[3], p[2], p[1], p[0]};
            std::memcpy(to.pixelBytes(x, y), argb, sizeof argb);
        }
    }
}

}  // namespace

void GpuSession::useKernelRunner(FakeKernelRunner runner) {
    gRunner.store(runner);
}

// The runner, the ledger and the suite are in place before the setup command, because the plug-in
// may use them while handling it.
GpuSession::GpuSession(PluginSession& session) : session_(session) {
    driver_.setKernelRunner(gRunner.load());
    driver_.setMemoryLedger(&memory_);
    GpuDeviceHost::provide(session_.host().basic);
    // The host sets a device up only for an effect that declared GPU rendering.
    if (!session_.host().offersGpu()) {
        return;
    }
    PF_GPUDeviceSetupInput input{PF_GPU_Framework_CUDA, 0};
    PF_GPUDeviceSetupOutput output{nullptr};
    PF_GPUDeviceSetupExtra extra{&input, &output};
    setupResult_ = session_.host().command(PF_Cmd_GPU_DEVICE_SETUP, nullptr, nullptr, &extra);
    // A plug-in that reports success but leaves gpu_data null counts as having no device: no frame
    // is offered and no setdown is sent.
    gpuData_ = setupResult_ == PF_Err_NONE ? output.gpu_data : nullptr;
}

// Runs while driver_, memory_ and devices_ still exist, so the plug-in can release its resources
// through them. The session must outlive this object.
GpuSession::~GpuSession() {
    (void)setdown();
}

PF_Err GpuSession::setdown() {
    if (gpuData_ == nullptr) {
        return PF_Err_NONE;
    }
    PF_GPUDeviceSetdownInput input{gpuData_, PF_GPU_Framework_CUDA, 0};
    PF_GPUDeviceSetdownExtra extra{&input};
    // Cleared before the command goes out, so a later call, such as the destructor's, sends
    // nothing even if this one fails.
    gpuData_ = nullptr;
    return session_.host().command(PF_Cmd_GPU_DEVICE_SETDOWN, nullptr, nullptr, &extra);
}

PF_Err GpuSession::renderFrame(const FrameParams& params, PixelWorld* layer, PixelWorld& output,
                               A_long time, A_u_long timeScale, bool& onGpu) {
    onGpu = false;
    // A copy, so the frame's time and size do not change the session's own input data.
    PF_InData in = *session_.host().in.get();
    in.current_time = time;
    in.time_scale = timeScale;
    in.time_step = 1;
    in.local_time_step = 1;
    if (layer != nullptr) {
        in.width = layer->width();
        in.height = layer->height();
        in.extent_hint = PF_Rect{0, 0, layer->width(), layer->height()};
    }
    RenderFrame frame(session_.effectMain(), in, params, layer, &output);
    // The device is offered only through smart render.
    const bool offered = gpuData_ != nullptr && output.depth() == PixelDepth::k32 &&
                         (layer == nullptr || layer->depth() == PixelDepth::k32);
    PF_Err err = PF_Err_NONE;
    if (!session_.host().sendsSmartRender()) {
        err = frame.plainRender();
    } else {
        // Offered ahead of preRender, as the plug-in decides there whether it can use the GPU.
        if (offered) {
            frame.offerGpu(PF_GPU_Framework_CUDA, 0, gpuData_);
        }
        err = frame.preRender();
        if (err == PF_Err_NONE) {
            // The flag alone is not enough: if the device was not offered, the frame takes the CPU
            // path even when the plug-in sets it.
            onGpu = offered &&
                    (frame.preRenderOutput().flags & PF_RenderOutputFlag_GPU_RENDER_POSSIBLE);
            err = onGpu ? renderOnGpu(frame, layer, output) : frame.smartRender();
        }
    }
    // Taken after either path and also on failure, so the message belongs to the latest frame.
    lastMessage_ = frame.out().returnMessage();
    return err;
}

// The frame's worlds as GPU worlds of the device: the layer uploaded, the
// output read back after the render.
PF_Err GpuSession::renderOnGpu(RenderFrame& frame, PixelWorld* layer, PixelWorld& output) {
    // The GPU worlds keep the size and layer origin of the host worlds they stand in for.
    const PF_EffectWorld& o = *output.world();
    PF_EffectWorld* gpuOutput = devices_.createWorld(0, o.width, o.height, o.origin_x, o.origin_y);
    PF_EffectWorld* gpuLayer = nullptr;
    if (layer != nullptr) {
        const PF_EffectWorld& l = *layer->world();
        gpuLayer = devices_.createWorld(0, l.width, l.height, l.origin_x, l.origin_y);
    }
    // Stands when either needed world could not be created; the plug-in is then not called.
    PF_Err err = PF_Err_OUT_OF_MEMORY;
    if (gpuOutput != nullptr && (layer == nullptr || gpuLayer != nullptr)) {
        if (gpuLayer != nullptr) {
            copyToGpu(*layer, devices_.pixels(gpuLayer));
        }
        err = frame.smartRenderGpu(gpuLayer, gpuOutput);
        // After a failed render the host output is left as it was.
        if (err == PF_Err_NONE) {
            copyFromGpu(devices_.pixels(gpuOutput), output);
        }
    }
    // disposeWorld ignores null, so this one exit also serves a missing layer and a failed
    // creation.
    devices_.disposeWorld(gpuLayer);
    devices_.disposeWorld(gpuOutput);
    return err;
}

}  // namespace brenvallis::simhost
