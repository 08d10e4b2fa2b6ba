// GPU frames while the user paints, on a driver that does nothing: the
// plug-in's own CPU side of a frame (preparing the new dabs, binning them,
// staging the uploads, queuing the launches, keeping the snapshot), with the
// device's work left out. The last stroke grows by 4 points a frame; a
// "short" stroke is replaced by a new one every 16 frames (the Continue
// path, with a commit), a "long" one every 1,024 frames (4,096 points; the
// Same path in between). Every shape runs the same 3,072 frames. Soft
// (hardness 0.2) and opaque brushes; 0, 32 x 512 or 512 x 8192 committed
// points below it. Counters per frame: allocs (the heap, the plug-in and
// the benchmark's own bookkeeping excluded), gpuAllocs (the host's device
// and staging memory), waits (stream waits), bytes (uploaded), dabs (new
// dabs stamped) and bytesPerDab.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "gpu/replay.h"
#include "gpu/stroke_preparation.h"

// The counting allocator replaces operator new and delete in this program.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

bool counting = false;
std::uint64_t allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (counting) {
        ++allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace brenvallis::gpu {
namespace {

// A driver that queues nothing and runs nothing; it counts the waits and
// the bytes it is asked to upload.
struct NullDriver {
    static inline std::uint64_t waits = 0;
    static inline std::uint64_t bytes = 0;
    static inline char handles[8];

    static CUresult CUDAAPI push(CUcontext) { return CUDA_SUCCESS; }
    static CUresult CUDAAPI pop(CUcontext* c) {
        *c = nullptr;
        return CUDA_SUCCESS;
    }
    static CUresult CUDAAPI load(CUmodule* m, const void*) {
        *m = reinterpret_cast<CUmodule>(&handles[0]);
        return CUDA_SUCCESS;
    }
    static CUresult CUDAAPI unload(CUmodule) { return CUDA_SUCCESS; }
    static CUresult CUDAAPI function(CUfunction* f, CUmodule, const char*) {
        *f = reinterpret_cast<CUfunction>(&handles[1]);
        return CUDA_SUCCESS;
    }
    static CUresult CUDAAPI launch(CUfunction, unsigned, unsigned, unsigned, unsigned, unsigned,
                                   unsigned, unsigned, CUstream, void**, void**) {
        return CUDA_SUCCESS;
    }
    static CUresult CUDAAPI copy(CUdeviceptr, const void*, std::size_t n, CUstream) {
        bytes += n;
        return CUDA_SUCCESS;
    }
    static CUresult CUDAAPI streamSync(CUstream) {
        ++waits;
        return CUDA_SUCCESS;
    }
    static CUresult CUDAAPI eventCreate(CUevent* e, unsigned) {
        *e = reinterpret_cast<CUevent>(&handles[2]);
        return CUDA_SUCCESS;
    }
    static CUresult CUDAAPI eventRecord(CUevent, CUstream) { return CUDA_SUCCESS; }
    static CUresult CUDAAPI eventSync(CUevent) {
        ++waits;
        return CUDA_SUCCESS;
    }
    static CUresult CUDAAPI eventDestroy(CUevent) { return CUDA_SUCCESS; }

    static CudaDriver table() {
        CudaDriver d;
        d.cuCtxPushCurrent_v2 = &push;
        d.cuCtxPopCurrent_v2 = &pop;
        d.cuModuleLoadData = &load;
        d.cuModuleUnload = &unload;
        d.cuModuleGetFunction = &function;
        d.cuLaunchKernel = &launch;
        d.cuMemcpyHtoDAsync_v2 = &copy;
        d.cuStreamSynchronize = &streamSync;
        d.cuEventCreate = &eventCreate;
        d.cuEventRecord = &eventRecord;
        d.cuEventSynchronize = &eventSync;
        d.cuEventDestroy_v2 = &eventDestroy;
        return d;
    }
};

// The host's memory: device addresses that are never touched (nothing
// runs), staging memory from the heap; both counted.
struct HostMemory {
    static inline std::uint64_t allocations = 0;
    static inline std::uintptr_t nextDevice = std::uintptr_t(1) << 40;

    static std::int32_t allocateDevice(void*, std::size_t bytes, void** p) {
        ++allocations;
        *p = reinterpret_cast<void*>(nextDevice);
        nextDevice += (bytes + 4095) & ~std::uintptr_t(4095);
        return 0;
    }
    static std::int32_t freeDevice(void*, void*) { return 0; }
    static std::int32_t allocateHost(void*, std::size_t bytes, void** p) {
        ++allocations;
        *p = std::malloc(bytes);
        return *p != nullptr ? 0 : 4;
    }
    static std::int32_t freeHost(void*, void* p) {
        std::free(p);
        return 0;
    }
    static MemoryCallbacks callbacks() {
        return MemoryCallbacks{nullptr, &allocateDevice, &freeDevice, &allocateHost, &freeHost};
    }
};

constexpr std::int32_t kWidth = 1920, kHeight = 1080;

Stroke brushStroke(float hardness) {
    Stroke s;
    s.size = 12.0f;
    s.hardness = hardness;
    s.flow = hardness < 1.0f ? 0.5f : 1.0f;
    return s;
}

// A wandering path of n points, 2 layer pixels a step.
void walk(Stroke& s, std::mt19937& rng, std::size_t n, float& x, float& y) {
    std::uniform_real_distribution<float> turn(-1.0f, 1.0f);
    PointVector& points = s.points.mutablePoints(false);
    for (std::size_t i = 0; i < n; ++i) {
        x = std::min(std::max(x + 2.0f * turn(rng), 20.0f), float(kWidth - 20));
        y = std::min(std::max(y + 2.0f * turn(rng), 20.0f), float(kHeight - 20));
        points.push_back({x, y, 1.0f});
    }
}

void paintingFrames(benchmark::State& state) {
    const std::size_t committed = std::size_t(state.range(0));
    const std::size_t pointsEach = std::size_t(state.range(1));
    const float hardness = state.range(2) != 0 ? 0.2f : 1.0f;
    const bool shortStrokes = state.range(3) != 0;

    const CudaDriver driver = NullDriver::table();
    const MemoryCallbacks callbacks = HostMemory::callbacks();
    RenderStatus status;
    std::unique_ptr<Device> device =
        createDevice(driver, reinterpret_cast<CUcontext>(&NullDriver::handles[3]), "ptx", status);
    RasterGeometry g;
    g.width = kWidth;
    g.height = kHeight;
    g.timeScale = 24;
    RenderJob job;
    job.stream = reinterpret_cast<CUstream>(&NullDriver::handles[4]);
    job.ownerKey = &job;
    job.output = RenderWorld{std::uint64_t(1) << 44, kWidth, kHeight, kWidth * 16, 0, 0};
    job.input = job.output;
    job.layerRight = kWidth;
    job.layerBottom = kHeight;

    std::mt19937 rng(17);
    std::vector<Stroke> doc;
    float x = kWidth / 2.0f, y = kHeight / 2.0f;
    for (std::size_t k = 0; k < committed; ++k) {
        doc.push_back(brushStroke(hardness));
        walk(doc.back(), rng, pointsEach, x, y);
    }
    doc.push_back(brushStroke(hardness));
    walk(doc.back(), rng, 1, x, y);

    RenderCounters counters;
    int frame = 0;
    // The next frame's document: the last stroke in a storage of its own,
    // as the render document cache decodes a changed last stroke.
    const auto nextDocument = [&] {
        Stroke last = doc.back();
        last.points = SharedPointBuffer<Point>();
        last.points.reserve(doc.back().points.size() + 8);
        last.points.mutablePoints(false) = doc.back().points.points();
        if (++frame % (shortStrokes ? 16 : 1024) == 0) {
            doc.push_back(brushStroke(hardness));
            walk(doc.back(), rng, 1, x, y);
        } else {
            walk(last, rng, 4, x, y);
            doc.back() = std::move(last);
        }
    };
    for (int i = 0; i < 64; ++i) {
        nextDocument();
        render(*device, doc, g, job, callbacks, {}, counters);
    }
    const std::uint64_t waits0 = NullDriver::waits, bytes0 = NullDriver::bytes;
    const std::uint64_t gpuAllocs0 = HostMemory::allocations;
    std::uint64_t dabs = 0, frames = 0, heap = 0;
    StrokeCache shadow;
    PreparedStroke prepared;
    prepareStroke(shadow, doc.back(), g, {}, prepared);
    for (auto _ : state) {
        state.PauseTiming();
        nextDocument();
        // The new dabs, counted apart from the frame by a preparation of
        // the benchmark's own.
        prepareStroke(shadow, doc.back(), g, {}, prepared);
        dabs += prepared.dabs.size();
        allocations = 0;
        counting = true;
        state.ResumeTiming();
        const RenderStatus s = render(*device, doc, g, job, callbacks, {}, counters);
        state.PauseTiming();
        counting = false;
        heap += allocations;
        benchmark::DoNotOptimize(s);
        ++frames;
        state.ResumeTiming();
    }
    const double n = double(frames);
    state.counters["allocs"] = double(heap) / n;
    state.counters["gpuAllocs"] = double(HostMemory::allocations - gpuAllocs0) / n;
    state.counters["waits"] = double(NullDriver::waits - waits0) / n;
    state.counters["bytes"] = double(NullDriver::bytes - bytes0) / n;
    state.counters["dabs"] = double(dabs) / n;
    state.counters["bytesPerDab"] = double(NullDriver::bytes - bytes0) / double(dabs ? dabs : 1);
    (void)destroyDevice(*device, callbacks);
}

BENCHMARK(paintingFrames)
    ->ArgNames({"committed", "points", "soft", "short"})
    ->ArgsProduct({{0, 32, 512}, {512}, {0, 1}, {0, 1}})
    ->Args({512, 8192, 1, 0})
    ->Args({512, 8192, 0, 0})
    ->Iterations(3072)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brenvallis::gpu

BENCHMARK_MAIN();
