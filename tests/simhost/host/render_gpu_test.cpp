// Frames of the simulated host with a CUDA device lent to the plug-in: the
// fake driver as the system's driver library, its kernels on the CPU
// executor, GPU worlds in the fake GPU memory, through EffectMain's GPU
// commands. Without a driver the device is not taken and frames render on
// the CPU.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/cuda_driver.h"
#include "gpu/fake_gpu.h"
#include "gpu/kernels/cpu_executor.h"
#include "host/render_test_support.h"
#include "platform/simulated_system.h"
#include "simhost/host/gpu_session.h"

namespace brenvallis::simhost {
namespace {

using testing::RenderTestBase;

// The GPU path's agreement with the CPU engine: every value within 1e-5
// but for rim pixels, a pixel centre on a dab's edge.
constexpr double kTolerance = 1e-5;

struct Frame {
    std::vector<float> argb;
    bool onGpu = false;
};

class RenderGpuTest : public RenderTestBase {
  protected:
    // The plug-in's driver is loaded from the test's system, and forgotten
    // again at its end.
    void SetUp() override {
        gpu::unloadCudaDriver();
        GpuSession::useKernelRunner(&gpu::runKernelOnCpu);
        RenderTestBase::SetUp();
    }
    void TearDown() override {
        RenderTestBase::TearDown();
        gpu::unloadCudaDriver();
    }

    Frame render(GpuSession* gpu, PF_Handle mask, PixelDepth depth = PixelDepth::k32) {
        PixelWorld layer(kDemoWidth, kDemoHeight, depth);
        fillDemoLayer(layer);
        PixelWorld output(kDemoWidth, kDemoHeight, depth);
        FrameParams params;
        params.mask = mask;
        Frame f;
        const PF_Err err = gpu != nullptr ? gpu->renderFrame(params, &layer, output, 0, 24, f.onGpu)
                                          : session.renderSmart(params, &layer, output, 0, 24);
        EXPECT_EQ(err, PF_Err_NONE);
        const std::vector<unsigned char> raw = output.rawPixels();
        f.argb.resize(raw.size() / 4);
        std::memcpy(f.argb.data(), raw.data(), raw.size());
        return f;
    }

    std::string about() {
        EXPECT_EQ(session.host().command(PF_Cmd_ABOUT), PF_Err_NONE);
        return session.host().out.returnMessage();
    }

    struct RenderCounts {
        unsigned long long gpu = 0;
        unsigned long long cpu = 0;
    };

    // The about text's render counts are the process's, so a test compares
    // them before and after its own frames.
    RenderCounts renderCounts() {
        const std::string text = about();
        RenderCounts counts;
        const std::size_t at = text.find("CUDA ");
        EXPECT_NE(at, std::string::npos) << text;
        if (at != std::string::npos) {
            EXPECT_EQ(
                std::sscanf(text.c_str() + at, "CUDA %llu; CPU %llu", &counts.gpu, &counts.cpu), 2)
                << text;
        }
        return counts;
    }
};

std::size_t valuesBeyond(const std::vector<float>& a, const std::vector<float>& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        n += !(std::fabs(double(a[i]) - double(b[i])) <= kTolerance);
    }
    return n;
}

TEST_F(RenderGpuTest, FloatFramesRenderOnTheDeviceAndAgreeWithTheCpu) {
    platform::SimulatedSystem system;
    gpu::testing::addFakeDriverLibrary(system);
    platform::ScopedSystem installed(system);
    PF_Handle h = mask(demoStrokes());
    const RenderCounts before = renderCounts();
    const Frame cpu = render(nullptr, h);
    {
        GpuSession gpu(session);
        ASSERT_TRUE(gpu.hasDevice());
        const Frame first = render(&gpu, h);
        EXPECT_TRUE(first.onGpu);
        EXPECT_EQ(valuesBeyond(first.argb, cpu.argb), 0u);
        const Frame again = render(&gpu, h);
        EXPECT_TRUE(again.onGpu);
        EXPECT_EQ(std::memcmp(again.argb.data(), first.argb.data(), first.argb.size() * 4), 0)
            << "the reused state draws the same frame";
        // Frames of 8 bits a channel are never offered to the device.
        EXPECT_FALSE(render(&gpu, h, PixelDepth::k8).onGpu);
        const RenderCounts after = renderCounts();
        EXPECT_EQ(after.gpu - before.gpu, 2u);
        EXPECT_EQ(after.cpu - before.cpu, 2u);
        EXPECT_EQ(gpu.setdown(), PF_Err_NONE);
        EXPECT_TRUE(gpu.memory().clean()) << "set-down gave every buffer back";
    }
    EXPECT_EQ(session.host().basic.outstanding(), 0);
}

TEST_F(RenderGpuTest, WithoutADriverTheFramesRenderOnTheCpu) {
    platform::SimulatedSystem none;
    platform::ScopedSystem installed(none);
    PF_Handle h = mask(demoStrokes());
    const Frame cpu = render(nullptr, h);
    GpuSession gpu(session);
    EXPECT_EQ(gpu.setupResult(), PF_Err_NONE);
    EXPECT_FALSE(gpu.hasDevice());
    const Frame f = render(&gpu, h);
    EXPECT_FALSE(f.onGpu);
    EXPECT_EQ(std::memcmp(f.argb.data(), cpu.argb.data(), cpu.argb.size() * 4), 0);
}

}  // namespace
}  // namespace brenvallis::simhost
