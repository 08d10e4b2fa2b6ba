// nvcuda.dll for Windows builds run under Wine, where no NVIDIA driver
// exists: the fake driver behind the twelve exports the plug-in binds, with
// the kernels running on the CPU executor. Placed in the prefix's system
// folder, it is what the plug-in's real binding loads there.
#include "gpu/kernels/cpu_executor.h"
#include "sdk/cuda_driver.h"
#include "simhost/fakes/fake_cuda_driver.h"

namespace {

brenvallis::simhost::FakeCudaDriver& driver() {
    // Any context and stream of the host is taken for one of the fake's.
    static brenvallis::simhost::FakeCudaDriver fake(false);
    static const bool ready = (fake.setKernelRunner(&brenvallis::gpu::runKernelOnCpu), true);
    (void)ready;
    return fake;
}

}  // namespace

extern "C" {

CUresult CUDAAPI cuCtxPushCurrent_v2(CUcontext ctx) {
    return driver().ctxPushCurrent(ctx);
}
CUresult CUDAAPI cuCtxPopCurrent_v2(CUcontext* pctx) {
    return driver().ctxPopCurrent(pctx);
}
CUresult CUDAAPI cuModuleLoadData(CUmodule* module, const void* image) {
    return driver().moduleLoadData(module, image);
}
CUresult CUDAAPI cuModuleUnload(CUmodule module) {
    return driver().moduleUnload(module);
}
CUresult CUDAAPI cuModuleGetFunction(CUfunction* f, CUmodule module, const char* name) {
    return driver().moduleGetFunction(f, module, name);
}
CUresult CUDAAPI cuLaunchKernel(CUfunction f, unsigned int gx, unsigned int gy, unsigned int gz,
                                unsigned int bx, unsigned int by, unsigned int bz,
                                unsigned int shared, CUstream s, void** params, void** extra) {
    return driver().launchKernel(f, gx, gy, gz, bx, by, bz, shared, s, params, extra);
}
CUresult CUDAAPI cuMemcpyHtoDAsync_v2(CUdeviceptr dst, const void* src, size_t bytes, CUstream s) {
    return driver().memcpyHtoDAsync(dst, src, bytes, s);
}
CUresult CUDAAPI cuStreamSynchronize(CUstream s) {
    return driver().streamSynchronize(s);
}
CUresult CUDAAPI cuEventCreate(CUevent* e, unsigned int flags) {
    return driver().eventCreate(e, flags);
}
CUresult CUDAAPI cuEventRecord(CUevent e, CUstream s) {
    return driver().eventRecord(e, s);
}
CUresult CUDAAPI cuEventSynchronize(CUevent e) {
    return driver().eventSynchronize(e);
}
CUresult CUDAAPI cuEventDestroy_v2(CUevent e) {
    return driver().eventDestroy(e);
}

}  // extern "C"
