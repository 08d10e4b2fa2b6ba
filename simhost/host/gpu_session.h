// One CUDA device lent to a plug-in session, as a host with a GPU does: the
// fake CUDA driver (off Windows offered to the loaded plug-in as the
// machine's nvcuda.dll; on Windows the fake nvcuda.dll in the system folder
// answers instead), "PF GPU Device Suite" over the fake GPU memory, and the
// device set up through the GPU setup command. Frames are offered to the
// device at 32 bits a channel, as a host offers them to an effect that
// renders floats on the GPU; the plug-in may decline them, and then they
// render on the CPU.
#pragma once

#include <memory>

#include "sdk/ae_effect.h"
#include "simhost/fakes/fake_cuda_driver.h"
#include "simhost/fakes/fake_gpu_memory.h"
#include "simhost/fakes/simulated_machine.h"
#include "simhost/host/gpu_device_host.h"
#include "simhost/host/plugin_session.h"
#include "simhost/host/render_frame.h"

namespace brenvallis::simhost {

class GpuSession {
  public:
    // The runner the fake driver's launches go through (the kernels' CPU
    // executor, installed by the program); set before a session starts.
    static void useKernelRunner(FakeKernelRunner runner);

    // Offers the suite and, when the effect declared GPU rendering, sets the
    // device up; the session is started.
    explicit GpuSession(PluginSession& session);
    ~GpuSession();  // sets the device down when still up
    GpuSession(const GpuSession&) = delete;
    GpuSession& operator=(const GpuSession&) = delete;

    // The plug-in took the device at setup.
    bool hasDevice() const { return gpuData_ != nullptr; }
    PF_Err setupResult() const { return setupResult_; }

    // One frame through smart pre-render and the smart render the plug-in
    // chose: on the GPU when it was offered and accepted (onGpu true); an
    // effect that did not declare smart render gets PF_Cmd_RENDER.
    PF_Err renderFrame(const FrameParams& params, PixelWorld* layer, PixelWorld& output,
                       A_long time, A_u_long timeScale, bool& onGpu);

    // Sets the device down; 0 when there was none.
    PF_Err setdown();

    FakeGpuMemory& memory() { return memory_; }
    const std::string& lastMessage() const { return lastMessage_; }

  private:
    PF_Err renderOnGpu(RenderFrame& frame, PixelWorld* layer, PixelWorld& output);

    PluginSession& session_;
    SimulatedMachine machine_;
    FakeCudaDriver driver_;
    FakeGpuMemory memory_;
    GpuDeviceHost devices_{driver_, memory_};
    void* gpuData_ = nullptr;
    PF_Err setupResult_ = PF_Err_NONE;
    std::string lastMessage_;
};

}  // namespace brenvallis::simhost
