// The CUDA driver API as the GPU renderer binds it at run time: the handle
// and result types, the few constants it passes, and the signatures of the
// twelve entry points it looks up in the driver library by name.
#pragma once

#include <cstddef>

#if defined(_WIN32)
// Every function pointer type below has to carry this convention. On 32-bit Windows a __stdcall
// callee removes its own arguments, so a call through a plain __cdecl pointer would leave the
// stack wrong; 64-bit Windows ignores the keyword.
#define CUDAAPI __stdcall
#else
#define CUDAAPI
#endif

extern "C" {

typedef int CUresult;
// A device address held as a 64-bit integer, not a host pointer: the CPU can't dereference it, and
// adding to it counts bytes, not elements.
typedef unsigned long long CUdeviceptr;
typedef struct CUctx_st* CUcontext;
typedef struct CUmod_st* CUmodule;
typedef struct CUfunc_st* CUfunction;
typedef struct CUstream_st* CUstream;
typedef struct CUevent_st* CUevent;

enum : CUresult {
    CUDA_SUCCESS = 0,
    CUDA_ERROR_INVALID_VALUE = 1,
    CUDA_ERROR_OUT_OF_MEMORY = 2,
    CUDA_ERROR_NOT_INITIALIZED = 3,
    CUDA_ERROR_INVALID_IMAGE = 200,
    CUDA_ERROR_INVALID_CONTEXT = 201,
    CUDA_ERROR_INVALID_PTX = 218,
    CUDA_ERROR_INVALID_HANDLE = 400,
    CUDA_ERROR_NOT_FOUND = 500,
    CUDA_ERROR_NOT_READY = 600,
    CUDA_ERROR_ILLEGAL_ADDRESS = 700,
    CUDA_ERROR_LAUNCH_FAILED = 719,
};

// cuEventCreate flags.
enum : unsigned int {
    CU_EVENT_DEFAULT = 0,
    // Makes cuEventSynchronize put the waiting thread to sleep instead of spinning. The flags are
    // bits, so it combines with CU_EVENT_DISABLE_TIMING as 1 | 2 = 3.
    CU_EVENT_BLOCKING_SYNC = 1,
    CU_EVENT_DISABLE_TIMING = 2,
};

// Contexts form a stack per thread, so every successful push needs a pop on the same thread, on
// error paths too.
typedef CUresult(CUDAAPI* PFN_cuCtxPushCurrent)(CUcontext ctx);
typedef CUresult(CUDAAPI* PFN_cuCtxPopCurrent)(CUcontext* pctx);
typedef CUresult(CUDAAPI* PFN_cuModuleLoadData)(CUmodule* module, const void* image);
typedef CUresult(CUDAAPI* PFN_cuModuleUnload)(CUmodule hmod);
typedef CUresult(CUDAAPI* PFN_cuModuleGetFunction)(CUfunction* hfunc, CUmodule hmod,
                                                   const char* name);
// The grid is counted in blocks, not threads: 1080 rows in blocks of 16 need 68 blocks, rounded up
// from 67.5. kernelParams holds one pointer to each argument's value, in the kernel's parameter
// order.
typedef CUresult(CUDAAPI* PFN_cuLaunchKernel)(CUfunction f, unsigned int gridDimX,
                                              unsigned int gridDimY, unsigned int gridDimZ,
                                              unsigned int blockDimX, unsigned int blockDimY,
                                              unsigned int blockDimZ, unsigned int sharedMemBytes,
                                              CUstream hStream, void** kernelParams, void** extra);
// The call may return before the copy is done, so srcHost has to stay valid and unchanged until
// the stream has passed it.
typedef CUresult(CUDAAPI* PFN_cuMemcpyHtoDAsync)(CUdeviceptr dstDevice, const void* srcHost,
                                                 size_t ByteCount, CUstream hStream);
typedef CUresult(CUDAAPI* PFN_cuStreamSynchronize)(CUstream hStream);
typedef CUresult(CUDAAPI* PFN_cuEventCreate)(CUevent* phEvent, unsigned int Flags);
// Marks the work queued in the stream so far; cuEventSynchronize then waits for that work and not
// for anything queued later.
typedef CUresult(CUDAAPI* PFN_cuEventRecord)(CUevent hEvent, CUstream hStream);
typedef CUresult(CUDAAPI* PFN_cuEventSynchronize)(CUevent hEvent);
typedef CUresult(CUDAAPI* PFN_cuEventDestroy)(CUevent hEvent);

}  // extern "C"
