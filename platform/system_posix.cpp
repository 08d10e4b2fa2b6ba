/*
 * Chooses the machine the plug-in sees off Windows: the one the loading program offers, else a
 * static IdleSystem. The idle one answers with constants except for its clock, which also serves
 * as the message time. Its window queries agree with each other because they all go through one
 * token address and one process number.
 */
#include <chrono>

#include "platform/loading_program_machine.h"
#include "platform/system.h"

namespace brenvallis::platform {

namespace {

// Off Windows the plug-in sees an idle machine: no button held, no pointer
// history, its host's window in the foreground and no tablet driver.
class IdleSystem final : public System {
  public:
    std::int16_t keyState(int) noexcept override { return 0; }
    std::uint32_t messageTime() noexcept override { return tickCount(); }
    std::uint64_t messageExtraInfo() noexcept override { return 0; }
    int mouseMovePoints(const MouseMovePoint&, MouseMovePoint*, int) noexcept override {
        // The interface's failure value, so a caller sees the history as unavailable and not as a
        // query that found zero points.
        return -1;
    }
    bool cursorPosition(std::int32_t& x, std::int32_t& y) noexcept override {
        x = y = 0;
        return true;
    }
    std::uint32_t tickCount() noexcept override {
        using namespace std::chrono;
        // The cast keeps the low 32 bits of the millisecond count, so it wraps after about 49.7
        // days, as the interface allows.
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    WindowHandle foregroundWindow() noexcept override { return hostWindow(); }
    bool windowProcessId(WindowHandle window, std::uint32_t& process) noexcept override {
        if (window != hostWindow()) {
            return false;
        }
        process = kProcess;
        return true;
    }
    std::uint32_t currentProcessId() noexcept override { return kProcess; }
    bool windowExists(WindowHandle window) noexcept override { return window == hostWindow(); }
    WindowHandle createHiddenToolWindow(WindowHandle, const char*) noexcept override {
        return nullptr;
    }
    void destroyWindow(WindowHandle) noexcept override {}
    LibraryHandle loadSystemLibrary(const char*) noexcept override { return nullptr; }
    LibraryFunction libraryFunction(LibraryHandle, const char*) noexcept override {
        return nullptr;
    }
    void freeLibrary(LibraryHandle) noexcept override {}

  private:
    static constexpr std::uint32_t kProcess = 1;
    static WindowHandle hostWindow() noexcept { return &hostWindowToken; }
    // Only the address counts: it makes a non-null handle that no other object shares.
    static inline char hostWindowToken = 0;
};

}  // namespace

System& nativeSystem() noexcept {
    // The program that loaded the plug-in may play the machine's part.
    if (System* machine = loadingProgramMachine()) {
        return *machine;
    }
    // Built on the first call that finds no machine; later calls still ask the loading program
    // first.
    static IdleSystem idle;
    return idle;
}

}  // namespace brenvallis::platform
