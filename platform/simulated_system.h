// A whole simulated machine behind the System interface: key state, message
// time and extra info, the pointer and its movement history, the tick
// clock, top-level windows with their processes and the foreground window,
// and the libraries of the system folder as tables of named functions. The
// plug-in runs on an idle one of these off Windows; tests set one up and
// install it (ScopedSystem).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace brenvallis::platform {

class SimulatedSystem final : public System {
  public:
    struct Window {
        WindowHandle handle = nullptr;
        std::uint32_t process = 0;
        WindowHandle owner = nullptr;
        std::string title;  // hidden tool windows only
        bool alive = true;
    };
    using LibraryFunctionEntry = std::pair<std::string, LibraryFunction>;

    // One window of this process, in the foreground.
    SimulatedSystem();

    // Key state: pressKey gives the key the down state (high bit set).
    void pressKey(int virtualKey) { keys[index(virtualKey)] = static_cast<std::int16_t>(0x8000); }
    void releaseKey(int virtualKey) { keys[index(virtualKey)] = 0; }
    std::array<std::int16_t, 256> keys{};
    // The keys read so far, in order (the first 16).
    std::array<int, 16> keyReads{};
    std::size_t keyReadCount = 0;

    std::uint32_t messageTimeValue = 0;
    std::uint64_t extraInfo = 0;

    // The history the system returns, newest first, and the last query.
    std::vector<MouseMovePoint> movePoints;
    // When set, the count returned in place of the history's (e.g. -1).
    std::optional<int> movePointsResult;
    MouseMovePoint lastMoveQuery{};
    int lastMoveCapacity = 0;

    bool cursorAvailable = true;
    std::int32_t cursorX = 0;
    std::int32_t cursorY = 0;
    std::uint32_t tick = 0;

    // Windows. The constructor makes one of this process and brings it to
    // the foreground; addWindow makes more (of any process).
    std::uint32_t processId = 0x1234;
    WindowHandle foreground = nullptr;
    std::vector<Window> windows;
    WindowHandle addWindow(std::uint32_t process);
    // The window as the system knows it (null when it never existed).
    const Window* findWindow(WindowHandle window) const;
    // Destroys a window behind its owner's back.
    void killWindow(WindowHandle window);
    bool hiddenWindowFails = false;
    int liveHiddenWindows() const;

    // Libraries of the system folder, found by file name regardless of case.
    void addSystemLibrary(std::string fileName, std::vector<LibraryFunctionEntry> functions);
    int libraryLoads = 0;
    int loadedLibraries() const;

    std::int16_t keyState(int virtualKey) noexcept override;
    std::uint32_t messageTime() noexcept override { return messageTimeValue; }
    std::uint64_t messageExtraInfo() noexcept override { return extraInfo; }
    int mouseMovePoints(const MouseMovePoint& query, MouseMovePoint* points,
                        int capacity) noexcept override;
    bool cursorPosition(std::int32_t& x, std::int32_t& y) noexcept override;
    std::uint32_t tickCount() noexcept override { return tick; }
    WindowHandle foregroundWindow() noexcept override { return foreground; }
    bool windowProcessId(WindowHandle window, std::uint32_t& process) noexcept override;
    std::uint32_t currentProcessId() noexcept override { return processId; }
    bool windowExists(WindowHandle window) noexcept override;
    WindowHandle createHiddenToolWindow(WindowHandle owner, const char* title) noexcept override;
    void destroyWindow(WindowHandle window) noexcept override;
    LibraryHandle loadSystemLibrary(const char* fileName) noexcept override;
    LibraryFunction libraryFunction(LibraryHandle library, const char* name) noexcept override;
    void freeLibrary(LibraryHandle library) noexcept override;

  private:
    struct Library {
        std::string fileName;
        std::vector<LibraryFunctionEntry> functions;
        int references = 0;
    };

    static std::size_t index(int virtualKey) { return static_cast<std::size_t>(virtualKey) & 0xFF; }
    Window* window(WindowHandle handle);
    WindowHandle nextHandle();

    std::vector<std::unique_ptr<Library>> libraries_;
    std::uintptr_t nextWindow_ = 0x10010;
};

}  // namespace brenvallis::platform
