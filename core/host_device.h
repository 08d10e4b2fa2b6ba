#pragma once

// What code shared by the CPU engine and the GPU kernels may use. Such code
// is marked BV_HOST_DEVICE and calls the arithmetic below instead of the
// standard library, which the kernels' CUDA build does not have: each
// function is a compiler builtin, so the CPU build calls exactly what the
// standard library would (the same bits), and the device build gets an
// instruction where there is one (square root, floor, ceil).
//
// log1p, expm1, log and fmod have no instruction: on the device they are the
// device math library's (__nv_*), which a build that uses them links.

#if defined(__clang__) && defined(__CUDA__)
// Clang's own spelling: the kernels are built without the CUDA headers that
// define __host__ and __device__.
#define BV_HOST_DEVICE __attribute__((host)) __attribute__((device))
#elif defined(__CUDACC__)
#define BV_HOST_DEVICE __host__ __device__
#else
#define BV_HOST_DEVICE
#endif

namespace brenvallis::hd {

BV_HOST_DEVICE inline float sqrt(float v) {
    return __builtin_sqrtf(v);
}
BV_HOST_DEVICE inline double sqrt(double v) {
    return __builtin_sqrt(v);
}
BV_HOST_DEVICE inline double floor(double v) {
    return __builtin_floor(v);
}
BV_HOST_DEVICE inline double ceil(double v) {
    return __builtin_ceil(v);
}
#if defined(__CUDA_ARCH__)
// The device math library's functions; the device pass has no libm.
extern "C" BV_HOST_DEVICE double __nv_fmod(double, double);
extern "C" BV_HOST_DEVICE double __nv_log1p(double);
extern "C" BV_HOST_DEVICE double __nv_expm1(double);
extern "C" BV_HOST_DEVICE double __nv_log(double);
#define BV_DEVICE_MATH(name, builtin) __nv_##name
#else
#define BV_DEVICE_MATH(name, builtin) builtin
#endif

BV_HOST_DEVICE inline double fmod(double v, double m) {
    return BV_DEVICE_MATH(fmod, __builtin_fmod)(v, m);
}
BV_HOST_DEVICE inline double log1p(double v) {
    return BV_DEVICE_MATH(log1p, __builtin_log1p)(v);
}
BV_HOST_DEVICE inline double expm1(double v) {
    return BV_DEVICE_MATH(expm1, __builtin_expm1)(v);
}
BV_HOST_DEVICE inline double log(double v) {
    return BV_DEVICE_MATH(log, __builtin_log)(v);
}
#undef BV_DEVICE_MATH

// The standard library's min and max: the first argument unless the second
// is strictly smaller (larger), so a NaN in the second place is passed over.
template <typename T>
BV_HOST_DEVICE inline T min(T a, T b) {
    return b < a ? b : a;
}
template <typename T>
BV_HOST_DEVICE inline T max(T a, T b) {
    return a < b ? b : a;
}

}  // namespace brenvallis::hd
