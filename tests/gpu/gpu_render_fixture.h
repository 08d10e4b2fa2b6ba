#pragma once

// A device with the plug-in's kernel module on the fake driver, whose
// launches run on the CPU executor over the fake host's device memory, and
// a render state on it at a raster: the planes and stroke values live in
// the state's coverage buffer, readable after a wait.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_gpu.h"
#include "gpu/context_scope.h"
#include "gpu/device.h"
#include "gpu/kernel_module.h"
#include "gpu/kernels/cpu_executor.h"
#include "gpu/stream_sync.h"

namespace brenvallis::gpu::testing {

struct GpuRenderFixture {
    GpuRenderFixture() {
        fake.setKernelRunner(&runKernelOnCpu);
        fake.setMemoryLedger(&memory);
        RenderStatus status = RenderStatus::Failed;
        device = createDevice(driver, ctx, kKernelModuleText, status);
        EXPECT_EQ(status, RenderStatus::Ok);
    }

    int launchesOf(const std::string& kernel) const {
        int n = 0;
        for (const simhost::FakeLaunch& l : fake.launches()) {
            n += l.kernel == kernel;
        }
        return n;
    }
    std::vector<simhost::FakeLaunch> launchesNamed(const std::string& kernel) const {
        std::vector<simhost::FakeLaunch> out;
        for (const simhost::FakeLaunch& l : fake.launches()) {
            if (l.kernel == kernel) {
                out.push_back(l);
            }
        }
        return out;
    }

    simhost::FakeCudaDriver fake;
    CudaDriver driver = fakeDriverTable();
    CUcontext ctx = fake.createContext();
    CUstream stream = fake.createStream();
    simhost::FakeGpuMemory memory;
    MemoryCallbacks callbacks = fakeMemoryCallbacks(memory);
    std::unique_ptr<Device> device;
};

// The planes (A, B) and the stroke values of a raster of n pixels at a
// device address of the fake's memory.
struct CoverageImage {
    std::vector<float> planes;
    std::vector<float> values;

    static CoverageImage read(std::uint64_t coverage, std::size_t n) {
        CoverageImage c;
        c.planes.resize(2 * n);
        c.values.resize(n);
        const auto* p = reinterpret_cast<const float*>(static_cast<std::uintptr_t>(coverage));
        std::memcpy(c.planes.data(), p, 2 * n * sizeof(float));
        std::memcpy(c.values.data(), p + 2 * n, n * sizeof(float));
        return c;
    }
};

// Bit for bit, NaN included.
inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace brenvallis::gpu::testing
