/*
 * Plays the host for one effect instance. A test calls setup, changes public fields to force an
 * outcome, calls smartRender, then reads the counters and pixels. setup copies the device data it
 * receives into the render input, so it has to come before a render that should find its record.
 * The callbacks given to the plug-in are static and ignore the effect reference; they find their
 * fixture through current_, which the constructor saves and the destructor restores. Fixtures that
 * overlap must therefore end in reverse order of creation.
 */
#pragma once

// The GPU commands against the simulated host's GPU: the fake driver as the
// system's driver library (its kernels on the CPU executor), the device
// suite over the fake GPU memory, the world suite, and a frame's smart
// render records with layer and output checkouts of GPU worlds.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "fake_gpu.h"
#include "gpu/cuda_driver.h"
#include "gpu/gpu_device_data.h"
#include "gpu/kernels/cpu_executor.h"
#include "host/effect_handlers.h"
#include "host/render_handlers.h"
#include "platform/simulated_system.h"
#include "sdk/ae_errors.h"
#include "simhost/host/basic_suite.h"
#include "simhost/host/gpu_device_host.h"
#include "simhost/host/world_suite.h"

namespace brenvallis::gpu::testing {

// A distinct, non-null handle for each n that points at no object of the fixture: n = 1 gives
// 0x20040.
inline PF_ProgPtr effectReference(std::uintptr_t n) {
    return reinterpret_cast<PF_ProgPtr>(0x20000 + 64 * n);
}

struct GpuHostFixture {
    GpuHostFixture(A_long width = 48, A_long height = 32) {
        // The process-wide driver is loaded from this fixture's system, and
        // forgotten again at its end, whatever loaded it before.
        unloadCudaDriver();
        previous_ = current_;
        current_ = this;
        fake.setKernelRunner(&runKernelOnCpu);
        fake.setMemoryLedger(&memory);
        addFakeDriverLibrary(system);
        simhost::WorldSuiteHost::provide(basic);
        simhost::GpuDeviceHost::provide(basic);
        in.effect_ref = effectReference(1);
        in.pica_basicP = basic.table();
        in.time_scale = 24;
        in.downsample_x = in.downsample_y = PF_RationalScale{1, 1};
        in.inter.abort = &abortThunk;
        layer = gpu.createWorld(0, width, height);
        output = gpu.createWorld(0, width, height);
        input.what_gpu = PF_GPU_Framework_CUDA;
        input.device_index = 0;
        // The input keeps the address of pre, not of its document, so a document swapped in by
        // setStrokes reaches the next render without touching the input.
        input.pre_render_data = &pre;
        callbacks.checkout_layer_pixels = &checkoutLayerThunk;
        callbacks.checkin_layer_pixels = &checkinLayerThunk;
        callbacks.checkout_output = &checkoutOutputThunk;
        pre.document = std::make_shared<Document>();
    }
    // Sets down only what a test has left: setdown clears gpuData, so a test that called it itself
    // gets no second one here.
    ~GpuHostFixture() {
        if (gpuData != nullptr) {
            EXPECT_EQ(setdown(), PF_Err_NONE);
        }
        // These two settings are static in the world suite, so without the reset an injected
        // format or failure would carry over into the next fixture.
        simhost::WorldSuiteHost::reportFormat(0);
        simhost::WorldSuiteHost::failFormatQueries(0);
        unloadCudaDriver();
        current_ = previous_;
    }

    PF_Err setup(PF_GPU_Framework framework = PF_GPU_Framework_CUDA, A_u_long index = 0) {
        setupInput = PF_GPUDeviceSetupInput{framework, index};
        setupOutput.gpu_data = reinterpret_cast<void*>(std::uintptr_t(1));  // must be cleared
        PF_GPUDeviceSetupExtra extra{&setupInput, &setupOutput};
        const PF_Err err = ae::handleGpuDeviceSetup(&in, &out, &extra);
        gpuData = setupOutput.gpu_data;
        input.gpu_data = gpuData;
        return err;
    }
    // gpuData is dropped whatever the handler returns, because the record is no longer the
    // caller's after the call. input.gpu_data keeps the old pointer, so run setup again before
    // another render.
    PF_Err setdown() {
        PF_GPUDeviceSetdownInput sdIn{gpuData, PF_GPU_Framework_CUDA, 0};
        PF_GPUDeviceSetdownExtra extra{&sdIn};
        const PF_Err err = ae::handleGpuDeviceSetdown(&in, &extra);
        EXPECT_EQ(sdIn.gpu_data, nullptr);
        gpuData = nullptr;
        return err;
    }
    PF_Err smartRender() {
        PF_SmartRenderExtra extra{&input, &callbacks};
        return ae::handleSmartRenderGpu(&in, &extra);
    }
    // Builds a new document instead of editing the present one, so a holder of the earlier
    // document sees no change under its hands.
    void setStrokes(std::vector<Stroke> strokes) {
        auto doc = std::make_shared<Document>();
        doc->strokes = std::move(strokes);
        pre.document = doc;
    }
    GpuDeviceData* record() const { return GpuDeviceData::fromGpuData(gpuData); }
    float* outputPixels() const { return gpu.pixels(output); }

    simhost::FakeCudaDriver fake;
    simhost::FakeGpuMemory memory;
    platform::SimulatedSystem system;
    platform::ScopedSystem installed{system};
    simhost::BasicSuite basic;
    simhost::GpuDeviceHost gpu{fake, memory};
    PF_InData in{};
    PF_OutData out{};
    PF_GPUDeviceSetupInput setupInput{};
    PF_GPUDeviceSetupOutput setupOutput{};
    void* gpuData = nullptr;

    ae::PreRenderData pre;
    PF_SmartRenderInput input{};
    PF_SmartRenderCallbacks callbacks{};
    PF_EffectWorld* layer = nullptr;
    PF_EffectWorld* output = nullptr;
    bool noOutput = false;
    PF_Err layerError = 0;
    PF_Err outputError = 0;
    // Counts successful checkouts; one refused through layerError is left out, so a correct render
    // ends with as many check-ins as checkouts.
    int layerCheckouts = 0;
    int layerCheckins = 0;
    // Called at every abort question with its number (from 1); the answer.
    std::function<PF_Err(int)> abortHook;
    // Runs on across renders; a test whose hook depends on the number sets it back to 0 first.
    int abortCalls = 0;

  private:
    static PF_Err PF_API_CALL abortThunk(PF_ProgPtr) {
        GpuHostFixture& f = *current_;
        ++f.abortCalls;
        return f.abortHook ? f.abortHook(f.abortCalls) : PF_Err_NONE;
    }
    static PF_Err PF_API_CALL checkoutLayerThunk(PF_ProgPtr, A_long id, PF_EffectWorld** world) {
        GpuHostFixture& f = *current_;
        EXPECT_EQ(id, 1);
        if (f.layerError != 0) {
            return f.layerError;
        }
        ++f.layerCheckouts;
        *world = f.layer;
        return PF_Err_NONE;
    }
    static PF_Err PF_API_CALL checkinLayerThunk(PF_ProgPtr, A_long id) {
        EXPECT_EQ(id, 1);
        ++current_->layerCheckins;
        return PF_Err_NONE;
    }
    static PF_Err PF_API_CALL checkoutOutputThunk(PF_ProgPtr, PF_EffectWorld** world) {
        GpuHostFixture& f = *current_;
        if (f.outputError != 0) {
            return f.outputError;
        }
        *world = f.noOutput ? nullptr : f.output;
        return PF_Err_NONE;
    }

    static inline GpuHostFixture* current_ = nullptr;
    GpuHostFixture* previous_ = nullptr;
};

}  // namespace brenvallis::gpu::testing
