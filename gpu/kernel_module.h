#pragma once

// The plug-in's kernel module: the PTX text of the seven kernels (sm_61,
// 64-bit addressing), embedded as one NUL-terminated string.

namespace brenvallis::gpu {

extern const char kKernelModuleText[];

}  // namespace brenvallis::gpu
