// The operating-system calls the input and tablet code makes, as one small
// interface: the real Win32 calls in the Windows plug-in, a simulated system
// elsewhere and in tests. Every call answers; none throws or fails loudly (a
// failure reads as "up", "none" or a failed result, as Win32 reports it).
#pragma once

#include <cstdint>

namespace brenvallis::platform {

using WindowHandle = void*;
using LibraryHandle = void*;
using LibraryFunction = void (*)();

// Virtual-key codes of the mouse buttons.
inline constexpr int kVirtualKeyLeftButton = 1;
inline constexpr int kVirtualKeyRightButton = 2;
inline constexpr int kVirtualKeyMiddleButton = 4;

// One entry of the pointer's movement history, laid out as the system's own
// record (24 bytes on 64-bit Windows).
struct MouseMovePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t time = 0;
    std::uintptr_t extraInfo = 0;
};

class System {
  public:
    virtual ~System() = default;

    // The state of a key as of the message being processed; negative
    // (high bit set) while the key is down.
    virtual std::int16_t keyState(int virtualKey) noexcept = 0;
    // Time of the message being processed, milliseconds, wrapping.
    virtual std::uint32_t messageTime() noexcept = 0;
    // The extra information of that message (pen and touch signatures).
    virtual std::uint64_t messageExtraInfo() noexcept = 0;
    // The pointer positions the system recorded up to `query`, in display
    // points, newest first: the number copied into `points`, or -1.
    virtual int mouseMovePoints(const MouseMovePoint& query, MouseMovePoint* points,
                                int capacity) noexcept = 0;
    virtual bool cursorPosition(std::int32_t& x, std::int32_t& y) noexcept = 0;
    // Milliseconds since the system started, wrapping; the clock of packet times.
    virtual std::uint32_t tickCount() noexcept = 0;

    virtual WindowHandle foregroundWindow() noexcept = 0;
    // The process that owns a window; false when the window is unknown.
    virtual bool windowProcessId(WindowHandle window, std::uint32_t& processId) noexcept = 0;
    virtual std::uint32_t currentProcessId() noexcept = 0;
    virtual bool windowExists(WindowHandle window) noexcept = 0;
    // An invisible, never-activated tool window owned by `owner`, in this
    // process's instance; null on failure. `title` is UTF-8.
    virtual WindowHandle createHiddenToolWindow(WindowHandle owner, const char* title) noexcept = 0;
    virtual void destroyWindow(WindowHandle window) noexcept = 0;

    // A library loaded from the system folder only, never from the program's
    // folder or the search path; null when it is not there.
    virtual LibraryHandle loadSystemLibrary(const char* fileName) noexcept = 0;
    virtual LibraryFunction libraryFunction(LibraryHandle library, const char* name) noexcept = 0;
    virtual void freeLibrary(LibraryHandle library) noexcept = 0;
};

// The system of this process: the one installed by installSystem, else the
// platform's own (Win32 on Windows, an idle simulated machine elsewhere).
System& currentSystem() noexcept;

// Installs `system` for the whole process (nullptr restores the platform's
// own) and returns what was installed before. Install before the code under
// test runs and restore after it; only the UI thread uses the system.
System* installSystem(System* system) noexcept;

// Installs a system for the lifetime of the holder.
class ScopedSystem {
  public:
    explicit ScopedSystem(System& system) noexcept : previous_(installSystem(&system)) {}
    ~ScopedSystem() { installSystem(previous_); }
    ScopedSystem(const ScopedSystem&) = delete;
    ScopedSystem& operator=(const ScopedSystem&) = delete;

  private:
    System* previous_;
};

// The platform's own system (what currentSystem answers with nothing installed).
System& nativeSystem() noexcept;

}  // namespace brenvallis::platform
