#pragma once

// Frames of the GPU replay on the fake device: host worlds of 16-byte float
// pixels in the fake host's device memory, a job over them, and the output
// read back after each render.

#include <cstdint>
#include <cstring>
#include <vector>

#include "gpu/replay.h"
#include "gpu_render_fixture.h"

namespace brenvallis::gpu::testing {

inline RasterGeometry replayRaster(std::int32_t width, std::int32_t height, double originX = 0.0,
                                   double originY = 0.0, double pixel = 1.0) {
    RasterGeometry g;
    g.width = width;
    g.height = height;
    g.originX = originX;
    g.originY = originY;
    g.pixelWidth = pixel;
    g.pixelHeight = pixel;
    g.timeScale = 24;
    return g;
}

inline const void* ownerKey(std::uintptr_t n) {
    return reinterpret_cast<const void*>(n * 16);
}

struct ReplayFixture : GpuRenderFixture {
    // Input and output worlds of width x height pixels at the layer origin;
    // the input holds a pattern of colours and partial alphas.
    ReplayFixture(std::int32_t width, std::int32_t height) : w(width), h(height) {
        void* in = nullptr;
        void* out = nullptr;
        EXPECT_EQ(memory.allocate(simhost::FakeGpuMemory::Kind::Device, bytes(), &in), 0);
        EXPECT_EQ(memory.allocate(simhost::FakeGpuMemory::Kind::Device, bytes(), &out), 0);
        input = static_cast<float*>(in);
        output = static_cast<float*>(out);
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
            input[4 * i] = float(i % 7) / 6.0f;
            input[4 * i + 1] = float(i % 5) / 4.0f;
            input[4 * i + 2] = float(i % 3) / 2.0f;
            input[4 * i + 3] = 0.25f + 0.75f * float(i % 11) / 10.0f;
        }
    }
    ~ReplayFixture() {
        EXPECT_EQ(destroyDevice(*device, callbacks), RenderStatus::Ok);
        memory.free(simhost::FakeGpuMemory::Kind::Device, input);
        memory.free(simhost::FakeGpuMemory::Kind::Device, output);
        EXPECT_TRUE(memory.clean()) << "every buffer, staging and world given back";
        EXPECT_EQ(fake.misuses(), 0);
        EXPECT_EQ(fake.contextDepth(), 0);
    }

    std::size_t bytes() const { return std::size_t(w) * h * 16; }

    RenderWorld world(float* data) const {
        return RenderWorld{std::uint64_t(reinterpret_cast<std::uintptr_t>(data)),
                           w,
                           h,
                           std::int64_t(w) * 16,
                           0,
                           0};
    }
    RenderJob job(const void* owner) const {
        RenderJob j;
        j.stream = stream;
        j.ownerKey = owner;
        j.input = world(input);
        j.output = world(output);
        j.layerRight = w;
        j.layerBottom = h;
        return j;
    }

    RenderStatus draw(const std::vector<Stroke>& strokes, const RasterGeometry& g,
                      const void* owner, RenderCounters& counters, const AbortCheck& abort = {}) {
        return render(*device, strokes, g, job(owner), callbacks, abort, counters);
    }
    std::vector<float> outputPixels() const {
        return std::vector<float>(output, output + std::size_t(w) * h * 4);
    }

    std::int32_t w, h;
    float* input = nullptr;
    float* output = nullptr;
};

}  // namespace brenvallis::gpu::testing
