/*
 * Checks the kernel text kKernelModuleText in two ways: as text, with searches for its entries,
 * target and instructions, and as a module, by creating a device from it on the fake driver. The
 * text tests share one string and need no device. The last test sends a launch through the driver
 * table with the CPU executor set as the runner, so launch, wait and written memory are seen
 * together.
 */
#include "gpu/kernel_module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fake_gpu.h"
#include "gpu/context_scope.h"
#include "gpu/device.h"
#include "gpu/kernel_launch.h"
#include "gpu/kernels/cpu_executor.h"
#include "gpu/stream_sync.h"

namespace brenvallis::gpu {
namespace {

// Returns one static string, so that the separate begin() and end() calls below refer to the same
// object and the match iterators stay valid.
const std::string& moduleText() {
    static const std::string text(kKernelModuleText);
    return text;
}

// The seven entries and their parameter lists, written from the parameter
// blocks: a device address is ".u64", a block by value an aligned byte array.
TEST(KernelModuleTest, HasTheSevenEntriesWithTheirParameterLists) {
    const std::string u64 = ".param .u64";
    // Size and alignment are all the text shows of a block, so geometry and world come out as the
    // same declaration.
    const std::string geometry = ".param .align 8 .b8 [40]";
    const std::string stroke = ".param .align 8 .b8 [88]";
    const std::string rect = ".param .align 4 .b8 [16]";
    const std::string world = ".param .align 8 .b8 [40]";
    const std::string apply = ".param .align 8 .b8 [48]";
    const std::map<std::string, std::vector<std::string>> expected = {
        {"BVInitialize", {u64, u64, geometry}},
        {"BVClearCoverage", {u64, geometry, rect}},
        {"BVClearCoverageTiles", {u64, geometry, u64}},
        {"BVAccumulate", {u64, u64, u64, u64, geometry, stroke}},
        {"BVCommit", {u64, u64, geometry, stroke, rect}},
        {"BVCommitTiles", {u64, u64, geometry, stroke, u64}},
        {"BVApply", {u64, u64, geometry, stroke, world, world, apply}},
    };
    std::map<std::string, std::vector<std::string>> found;
    // Group 1 is the entry's name, group 2 everything up to the first closing parenthesis, line
    // breaks included.
    const std::regex entry(R"(\.visible \.entry (\w+)\(([^)]*)\))");
    // Group 1 keeps alignment and type, group 2 the array size if there is one; the parameter's
    // name is dropped. ".param .align 8 .b8 BVApply_param_2[40]" gives ".param .align 8 .b8" and
    // "[40]".
    const std::regex param(R"((\.param(?: \.align \d+)? \.\w+) \w+?_param_\d+(\[\d+\])?)");
    // A default-constructed iterator equals any exhausted one, so end also serves the inner loop
    // over another string.
    for (std::sregex_iterator e(moduleText().begin(), moduleText().end(), entry), end; e != end;
         ++e) {
        const std::string list = (*e)[2];
        // The subscript creates the element at once, so an entry without parameters would still
        // appear in the comparison.
        std::vector<std::string>& params = found[(*e)[1]];
        for (std::sregex_iterator p(list.begin(), list.end(), param); p != end; ++p) {
            std::string declaration = (*p)[1].str();
            if ((*p)[2].matched) {
                declaration.append(" ").append((*p)[2].str());
            }
            params.push_back(declaration);
        }
    }
    // Comparing whole maps catches a missing entry, an additional one and a changed parameter
    // order alike.
    EXPECT_EQ(found, expected);
}

TEST(KernelModuleTest, TargetsSm61WithSixtyFourBitAddresses) {
    // The line breaks on both sides require the directive to fill its line, without further
    // options after the target.
    EXPECT_NE(moduleText().find("\n.target sm_61\n"), std::string::npos);
    EXPECT_NE(moduleText().find("\n.address_size 64\n"), std::string::npos);
    // No other function than the kernels, and nothing to link.
    EXPECT_EQ(moduleText().find(".extern"), std::string::npos);
}

// Every operation rounds on its own: nothing fused or approximate, and no
// plain add or multiply that the assembler would be free to contract.
TEST(KernelModuleTest, RoundsEveryOperationCorrectlyAndNeverContracts) {
    const std::string& t = moduleText();
    // An integer mad.lo.s32 passes because the second pattern wants a float type, and add.rn.f64
    // passes because the third wants the type right after the operation. The seventh also refuses
    // an integer div.s32, which has no rounding mode.
    const std::pair<const char*, const char*> forbidden[] = {
        {R"(\bfma\.)", "fused multiply-add"},
        {R"(\bmad(\.\w+)*\.f(32|64)\b)", "float multiply-add"},
        {R"(\b(add|sub|mul)\.f(32|64)\b)", "arithmetic without explicit rounding"},
        {R"(\.approx\b)", "approximate division or root"},
        {R"(\.full\b)", "division that is not correctly rounded"},
        {R"(\.ftz\b)", "denormals flushed to zero"},
        {R"(\b(div|sqrt|rcp)\.(?!rn\.)\w+)", "division, root or reciprocal not rounded to nearest"},
        {R"(\b(ex2|lg2|sin|cos|rsqrt)\.)", "a transcendental instruction"},
    };
    for (const auto& [pattern, what] : forbidden) {
        EXPECT_FALSE(std::regex_search(t, std::regex(pattern))) << what;
    }
    // A text without any arithmetic would pass the searches above, so a rounded division and root
    // must be present.
    EXPECT_TRUE(std::regex_search(t, std::regex(R"(\bdiv\.rn\.f64\b)")));
    EXPECT_TRUE(std::regex_search(t, std::regex(R"(\bsqrt\.rn\.f64\b)")));
}

TEST(KernelModuleTest, IsTheBuiltTextByteForByte) {
#if defined(_WIN32)
    GTEST_SKIP() << "the build folder is read natively";
#else
    std::ifstream file(BV_BINARY_DIR "/gpu/brenvallis_kernels.ptx", std::ios::binary);
    ASSERT_TRUE(file);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(bytes.str(), moduleText());
#endif
}

TEST(KernelModuleTest, LoadsIntoADeviceWithAllSevenKernels) {
    simhost::FakeCudaDriver fake;
    const CudaDriver driver = testing::fakeDriverTable();
    RenderStatus status = RenderStatus::Failed;
    auto device = createDevice(driver, fake.createContext(), kKernelModuleText, status);
    ASSERT_EQ(status, RenderStatus::Ok);
    EXPECT_NE(device->kernels().apply, nullptr);
    EXPECT_EQ(fake.misuses(), 0);
}

// A launch through the driver runs the kernel's CPU build, at the wait.
TEST(KernelModuleTest, LaunchesRunOnTheCpuExecutorWhenTheStreamIsWaitedFor) {
    simhost::FakeCudaDriver fake;
    fake.setKernelRunner(&runKernelOnCpu);
    const CudaDriver driver = testing::fakeDriverTable();
    const CUcontext ctx = fake.createContext();
    const CUstream stream = fake.createStream();
    RenderStatus status;
    auto device = createDevice(driver, ctx, kKernelModuleText, status);
    ASSERT_EQ(status, RenderStatus::Ok);
    const KernelGeometry g{20, 3, 0.0, 0.0, 1.0, 1.0};
    // Filled with -1, a value the kernel is not expected to write, so an untouched element is
    // noticed.
    std::vector<float> planes(2 * 60, -1.0f), s(60, -1.0f);
    CUdeviceptr p = reinterpret_cast<std::uintptr_t>(planes.data());
    CUdeviceptr v = reinterpret_cast<std::uintptr_t>(s.data());
    KernelGeometry geometry = g;
    // Holds the addresses of the parameters, in the order of the entry's list.
    void* args[] = {&p, &v, &geometry};
    ContextScope scope(driver, ctx);
    // The grid blocksFor gives for 20 x 3 pixels: (20 + 15) / 16 = 2 and (3 + 15) / 16 = 1.
    launchKernel(driver, device->kernels().initialize, 2, 1, 1, stream, args);
    // Still the old value: the launch has only been queued.
    EXPECT_EQ(planes[1], -1.0f);
    EXPECT_EQ(synchronizeStream(driver, stream, nullptr), 0);
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(planes[2 * i], 0.0f);
        ASSERT_EQ(planes[2 * i + 1], 1.0f);
        ASSERT_EQ(s[i], 0.0f);
    }
}

}  // namespace
}  // namespace brenvallis::gpu
