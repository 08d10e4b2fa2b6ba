// The real binding of the Windows build against the fake nvcuda.dll that the
// Wine prefix's system folder holds: loaded from there and only from there
// (a copy of it lies beside this program), and driven through its table.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "gpu/context_scope.h"
#include "gpu/cuda_driver.h"
#include "gpu/stream_sync.h"

namespace brenvallis::gpu {
namespace {

std::wstring lower(std::wstring s) {
    for (auto& c : s) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return s;
}

std::wstring moduleFile(HMODULE module) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, n);
}

TEST(CudaDriverWineTest, TheDriverComesFromTheSystemFolderOnly) {
    const CudaDriver& driver = cudaDriver();
    ASSERT_NE(driver.module, nullptr);
    EXPECT_EQ(&cudaDriver(), &driver);
    wchar_t system[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring expected = lower(std::wstring(system, n) + L"\\nvcuda.dll");
    EXPECT_EQ(lower(moduleFile(static_cast<HMODULE>(driver.module))), expected);

    // The copy beside this program is what an unrestricted search would find.
    std::wstring beside = moduleFile(nullptr);
    beside = beside.substr(0, beside.find_last_of(L'\\') + 1) + L"nvcuda.dll";
    ASSERT_NE(GetFileAttributesW(beside.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the build places a copy beside the tests";
    EXPECT_NE(lower(beside), expected);
}

TEST(CudaDriverWineTest, TheLoadedTableDrivesTheDriver) {
    const CudaDriver& driver = cudaDriver();
    int hostContext = 0, hostStream = 0;
    const auto ctx = reinterpret_cast<CUcontext>(&hostContext);
    const auto stream = reinterpret_cast<CUstream>(&hostStream);
    ContextScope scope(driver, ctx);
    CUevent event = nullptr;
    ASSERT_EQ(driver.cuEventCreate(&event, kEventFlags), CUDA_SUCCESS);
    double source = 2.5, target = 0.0;
    ASSERT_EQ(driver.cuMemcpyHtoDAsync_v2(reinterpret_cast<CUdeviceptr>(&target), &source,
                                          sizeof source, stream),
              CUDA_SUCCESS);
    EXPECT_EQ(target, 0.0) << "queued until the wait";
    EXPECT_EQ(synchronizeStream(driver, stream, event), 0);
    EXPECT_EQ(target, 2.5);
    EXPECT_EQ(driver.cuEventDestroy_v2(event), CUDA_SUCCESS);
}

}  // namespace
}  // namespace brenvallis::gpu
