// The reader on real Win32 under Wine, with the fake driver built as a
// Wintab32.dll: loaded from the system folder only, its context opened on a
// hidden tool window owned by the foreground window, and its packets read.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "paint/tablet_pressure_reader.h"
#include "simhost/fakes/fake_wintab.h"
#include "tests/platform/foreground_window.h"

namespace brenvallis {
namespace {

using simhost::FakeWintabReport;

std::wstring folderOf(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L"\\/"));
}

// The fake Wintab32.dll built beside this test program.
std::wstring builtDriver() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return folderOf(path) + L"\\Wintab32.dll";
}

std::wstring systemFolderDriver() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\Wintab32.dll";
}

template <class F>
F exported(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

using testing::ForegroundWindow;

// The built driver in the system folder for as long as the holder lives.
class DriverInSystemFolder {
  public:
    DriverInSystemFolder() { installed_ = CopyFileW(builtDriver().c_str(), path_.c_str(), FALSE); }
    ~DriverInSystemFolder() { DeleteFileW(path_.c_str()); }
    bool installed() const { return installed_ != 0; }

  private:
    std::wstring path_ = systemFolderDriver();
    BOOL installed_ = FALSE;
};

TEST(WintabBindingTest, ADriverBesideTheProgramIsNeverLoaded) {
    ForegroundWindow host;
    DeleteFileW(systemFolderDriver().c_str());
    ASSERT_NE(GetFileAttributesW(builtDriver().c_str()), INVALID_FILE_ATTRIBUTES)
        << "the fake driver is built beside the test program";
    auto buffer = std::make_unique<TabletSampleBuffer>();
    TabletPressureReader reader;
    for (int i = 0; i < 2; ++i) {
        const PressureResult r = reader.poll(*buffer);
        EXPECT_EQ(r.status, PressureStatus::DriverUnavailable);
        EXPECT_EQ(r.pressure, 1.0f);
        EXPECT_FALSE(r.eligible);
    }
    EXPECT_EQ(GetModuleHandleW(L"Wintab32.dll"), nullptr);
    // The ordinary search order would have found it.
    HMODULE planted = LoadLibraryW(L"Wintab32.dll");
    EXPECT_NE(planted, nullptr);
    if (planted != nullptr) {
        FreeLibrary(planted);
    }
}

TEST(WintabBindingTest, TheSystemFoldersDriverIsBoundAndItsPacketsRead) {
    ForegroundWindow host;
    DriverInSystemFolder driver;
    ASSERT_TRUE(driver.installed());
    auto buffer = std::make_unique<TabletSampleBuffer>();
    TabletPressureReader reader;
    EXPECT_EQ(reader.poll(*buffer).status, PressureStatus::WaitingForPen);
    ASSERT_TRUE(reader.isOpen());

    HMODULE module = GetModuleHandleW(L"Wintab32.dll");
    ASSERT_NE(module, nullptr);
    wchar_t loadedFrom[MAX_PATH] = {};
    GetModuleFileNameW(module, loadedFrom, MAX_PATH);
    EXPECT_EQ(lstrcmpiW(loadedFrom, systemFolderDriver().c_str()), 0);

    using Report = void (*)(FakeWintabReport*);
    using Queue = void (*)(int, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t);
    const auto report = exported<Report>(module, "FakeWintabGetReport");
    const auto queue = exported<Queue>(module, "FakeWintabQueuePenPackets");
    ASSERT_NE(report, nullptr);
    ASSERT_NE(queue, nullptr);
    FakeWintabReport opened;
    report(&opened);
    EXPECT_EQ(opened.openCalls, 1);
    EXPECT_EQ(opened.isOpen, 1);
    EXPECT_STREQ(opened.requested.lcName, "Brenvallis pressure");
    EXPECT_EQ(opened.requested.lcPktData, 0x5F6u);
    HWND hidden = static_cast<HWND>(opened.openWindow);
    ASSERT_TRUE(IsWindow(hidden));
    EXPECT_EQ(GetWindow(hidden, GW_OWNER), host.get());
    EXPECT_EQ(GetWindowLongPtrW(hidden, GWL_STYLE) & WS_VISIBLE, 0);

    // Pen packets at tablet (1000, 500) and on, which the driver's mapping
    // puts at desktop (100, 50), where the pointer is.
    SetCursorPos(100, 50);
    queue(40, 1000, 500, 512, GetTickCount());
    const PressureResult r = reader.poll(*buffer);
    EXPECT_EQ(r.status, PressureStatus::Active);
    EXPECT_TRUE(r.eligible);
    EXPECT_EQ(r.pressure, 512.0f / 1023.0f);
    ASSERT_EQ(buffer->count, 40u);
    EXPECT_EQ(buffer->queueSize, 4096u);
    EXPECT_TRUE(buffer->samples[0].mapped);
    EXPECT_EQ(buffer->samples[0].screenX, 100.0);
    EXPECT_EQ(buffer->samples[0].screenY, 50.0);

    reader.close();
    EXPECT_FALSE(IsWindow(hidden));
    EXPECT_EQ(GetModuleHandleW(L"Wintab32.dll"), nullptr);
}

}  // namespace
}  // namespace brenvallis
