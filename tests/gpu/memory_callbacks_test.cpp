// The memory callbacks over the host's GPU device suite: each passes the
// call's effect reference and device index with its size or address to the
// suite's function of its kind, and hands the host's error back unchanged.
#include "gpu/memory_callbacks.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "sdk/ae_errors.h"

namespace brenvallis::gpu {
namespace {

// None stands for no call at all, which the test of missing functions looks for.
enum class SuiteFunction { None, AllocateDevice, FreeDevice, AllocateHost, FreeHost };

// What a suite function below saw of its call. Allocations leave address null and frees leave
// bytes at 0, as neither has such an argument.
struct SuiteCall {
    SuiteFunction function = SuiteFunction::None;
    PF_ProgPtr effectRef = nullptr;
    A_u_long deviceIndex = 0;
    std::size_t bytes = 0;
    void* address = nullptr;
};

// Overwritten as a whole by each suite function, so it holds the latest call only and has to be
// checked before the next one.
SuiteCall lastCall;
PF_Err nextResult = PF_Err_NONE;
// An address to compare and pass on; nothing is stored there, so it must not be dereferenced.
void* const kHandedOut = reinterpret_cast<void*>(std::uintptr_t(0x7000));

// Writes the address even when it returns an error, so that the test can tell whether the wrapper
// passes the out pointer through in both cases.
PF_Err SPAPI allocateDevice(PF_ProgPtr ref, A_u_long index, size_t bytes, void** out) {
    lastCall = {SuiteFunction::AllocateDevice, ref, index, bytes, nullptr};
    *out = kHandedOut;
    return nextResult;
}
PF_Err SPAPI freeDevice(PF_ProgPtr ref, A_u_long index, void* address) {
    lastCall = {SuiteFunction::FreeDevice, ref, index, 0, address};
    return nextResult;
}
PF_Err SPAPI allocateHost(PF_ProgPtr ref, A_u_long index, size_t bytes, void** out) {
    lastCall = {SuiteFunction::AllocateHost, ref, index, bytes, nullptr};
    *out = kHandedOut;
    return nextResult;
}
PF_Err SPAPI freeHost(PF_ProgPtr ref, A_u_long index, void* address) {
    lastCall = {SuiteFunction::FreeHost, ref, index, 0, address};
    return nextResult;
}

TEST(MemoryCallbacksTest, EachCallReachesItsSuiteFunctionAndReturnsTheHostsError) {
    PF_GPUDeviceSuite1 suite{};
    suite.AllocateDeviceMemory = &allocateDevice;
    suite.FreeDeviceMemory = &freeDevice;
    suite.AllocateHostMemory = &allocateHost;
    suite.FreeHostMemory = &freeHost;
    const PF_ProgPtr ref = reinterpret_cast<PF_ProgPtr>(std::uintptr_t(0x4410));
    // cb.context will point at this object, so it has to outlive cb.
    GpuMemoryContext context{&suite, ref, 3};
    const MemoryCallbacks cb = makeGpuMemoryCallbacks(context);
    ASSERT_TRUE(cb.complete());
    ASSERT_EQ(cb.context, &context);
    void* const block = reinterpret_cast<void*>(std::uintptr_t(0x9100));

    // Two named results and two other numbers, one of them negative, so that folding errors into a
    // single code would be noticed.
    const PF_Err results[] = {PF_Err_NONE, PF_Err_OUT_OF_MEMORY, 512, -7};
    for (PF_Err result : results) {
        nextResult = result;
        void* out = nullptr;
        EXPECT_EQ(cb.allocateDevice(cb.context, 5000, &out), result);
        EXPECT_EQ(lastCall.function, SuiteFunction::AllocateDevice);
        EXPECT_EQ(lastCall.bytes, 5000u);
        EXPECT_EQ(out, kHandedOut) << "the suite's address, whatever its result";

        // Cleared, so that the address found afterwards comes from this call and not from the one
        // before.
        out = nullptr;
        EXPECT_EQ(cb.allocateHost(cb.context, 65536, &out), result);
        EXPECT_EQ(lastCall.function, SuiteFunction::AllocateHost);
        EXPECT_EQ(lastCall.bytes, 65536u);
        EXPECT_EQ(out, kHandedOut);

        EXPECT_EQ(cb.freeDevice(cb.context, block), result);
        EXPECT_EQ(lastCall.function, SuiteFunction::FreeDevice);
        EXPECT_EQ(lastCall.address, block);

        EXPECT_EQ(cb.freeHost(cb.context, block), result);
        EXPECT_EQ(lastCall.function, SuiteFunction::FreeHost);
        EXPECT_EQ(lastCall.address, block);

        // These values come from the freeHost call, the last one to write lastCall.
        EXPECT_EQ(lastCall.effectRef, ref);
        EXPECT_EQ(lastCall.deviceIndex, 3u);
    }
}

// A suite without one of the functions (or none at all) refuses that call
// instead of jumping through a null pointer.
TEST(MemoryCallbacksTest, AMissingSuiteFunctionIsAnError) {
    PF_GPUDeviceSuite1 empty{};
    // The two contexts lack the functions at different levels: a suite whose pointers are null,
    // and no suite at all.
    GpuMemoryContext withEmpty{&empty, nullptr, 0};
    GpuMemoryContext withNone{nullptr, nullptr, 0};
    for (GpuMemoryContext* context : {&withEmpty, &withNone}) {
        const MemoryCallbacks cb = makeGpuMemoryCallbacks(*context);
        // Forgets calls recorded by an earlier test in the same process.
        lastCall = {};
        void* out = nullptr;
        EXPECT_NE(cb.allocateDevice(cb.context, 16, &out), PF_Err_NONE);
        EXPECT_NE(cb.allocateHost(cb.context, 16, &out), PF_Err_NONE);
        // A non-null address, so the error cannot be put down to having nothing to free.
        EXPECT_NE(cb.freeDevice(cb.context, kHandedOut), PF_Err_NONE);
        EXPECT_NE(cb.freeHost(cb.context, kHandedOut), PF_Err_NONE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(lastCall.function, SuiteFunction::None);
    }
}

}  // namespace
}  // namespace brenvallis::gpu
