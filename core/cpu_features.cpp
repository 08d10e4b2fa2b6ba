/*
 * Asks the processor once for its vector instruction sets and hands callers copies of that one
 * answer.
 */
#include "core/cpu_features.h"

namespace brenvallis {

CpuFeatures CpuFeatures::processor() noexcept {
    static const CpuFeatures features = [] {
        CpuFeatures f;
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
        // Comes before the __builtin_cpu_supports queries because this function may run while
        // static objects are still being constructed.
        __builtin_cpu_init();
        f.avx2_ = __builtin_cpu_supports("avx2") != 0;
        f.avx512_ = f.avx2_ && __builtin_cpu_supports("avx512f") &&
                    __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
                    __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
#endif
        return f;
    }();
    return features;
}

bool haveAvx2() noexcept {
    return CpuFeatures::processor().avx2();
}

}  // namespace brenvallis
