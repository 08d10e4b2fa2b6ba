/*
 * Plays the operating system in memory, so that code written against the System interface can run
 * with chosen inputs. Queries are answered from fields such as keys, cursor and move points, while
 * windows and libraries are kept in lists that the handle-based calls search. Destroying a window
 * or freeing a library changes a flag or a count and leaves the entry in place, so old handles can
 * still be looked up and leftovers counted.
 */
#include "platform/simulated_system.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace brenvallis::platform {

namespace {

bool sameFileName(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    // Equal lengths are required first, which keeps the loop below inside both strings. Letter
    // case is ignored, as Windows does for file names.
    if (a.size() != n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // tolower is undefined for negative values, so a plain char must pass through unsigned
        // char.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

SimulatedSystem::SimulatedSystem() {
    foreground = addWindow(processId);
}

WindowHandle SimulatedSystem::nextHandle() {
    const std::uintptr_t handle = nextWindow_;
    // Handles step upwards and are not taken back from dead windows, so a stale handle finds its
    // own dead entry and not a newer window.
    nextWindow_ += 0x10;
    return reinterpret_cast<WindowHandle>(handle);
}

WindowHandle SimulatedSystem::addWindow(std::uint32_t process) {
    Window w;
    w.handle = nextHandle();
    w.process = process;
    windows.push_back(std::move(w));
    return windows.back().handle;
}

// Returns dead windows too, so callers that care must test alive themselves. A null handle matches
// nothing.
const SimulatedSystem::Window* SimulatedSystem::findWindow(WindowHandle handle) const {
    for (const Window& w : windows) {
        if (handle != nullptr && w.handle == handle) {
            return &w;
        }
    }
    return nullptr;
}

SimulatedSystem::Window* SimulatedSystem::window(WindowHandle handle) {
    return const_cast<Window*>(findWindow(handle));
}

void SimulatedSystem::killWindow(WindowHandle handle) {
    if (Window* w = window(handle)) {
        w->alive = false;
    }
}

int SimulatedSystem::liveHiddenWindows() const {
    // A title is what marks a hidden tool window: addWindow sets none, and createHiddenToolWindow
    // refuses an empty one.
    return static_cast<int>(std::count_if(windows.begin(), windows.end(), [](const Window& w) {
        return w.alive && !w.title.empty();
    }));
}

void SimulatedSystem::addSystemLibrary(std::string fileName,
                                       std::vector<LibraryFunctionEntry> functions) {
    // Each library has its own heap allocation because its address serves as the handle and must
    // stay put while the list grows.
    auto library = std::make_unique<Library>();
    library->fileName = std::move(fileName);
    library->functions = std::move(functions);
    libraries_.push_back(std::move(library));
}

int SimulatedSystem::loadedLibraries() const {
    int loaded = 0;
    for (const auto& library : libraries_) {
        // Counts references rather than distinct libraries: one library loaded twice and freed
        // once adds 1.
        loaded += library->references;
    }
    return loaded;
}

std::int16_t SimulatedSystem::keyState(int virtualKey) noexcept {
    // Once the log is full, further reads are still counted but not recorded, so the count may
    // exceed the log's size.
    if (keyReadCount < keyReads.size()) {
        keyReads[keyReadCount] = virtualKey;
    }
    ++keyReadCount;
    return keys[index(virtualKey)];
}

int SimulatedSystem::mouseMovePoints(const MouseMovePoint& query, MouseMovePoint* points,
                                     int capacity) noexcept {
    lastMoveQuery = query;
    lastMoveCapacity = capacity;
    const int available = static_cast<int>(std::min<std::size_t>(movePoints.size(), 64));
    // With 100 stored points and room for 64, 64 are copied; a negative capacity copies none.
    const int copied = std::clamp(capacity, 0, available);
    std::copy_n(movePoints.begin(), copied, points);
    // The override replaces the returned count but not the copied points, so a caller's handling
    // of failed or oversized counts can be exercised.
    return movePointsResult ? *movePointsResult : copied;
}

bool SimulatedSystem::cursorPosition(std::int32_t& x, std::int32_t& y) noexcept {
    if (!cursorAvailable) {
        return false;
    }
    x = cursorX;
    y = cursorY;
    return true;
}

bool SimulatedSystem::windowProcessId(WindowHandle handle, std::uint32_t& process) noexcept {
    const Window* w = findWindow(handle);
    // An unknown window and a destroyed one fail alike, leaving the output untouched.
    if (w == nullptr || !w->alive) {
        return false;
    }
    process = w->process;
    return true;
}

bool SimulatedSystem::windowExists(WindowHandle handle) noexcept {
    const Window* w = findWindow(handle);
    return w != nullptr && w->alive;
}

WindowHandle SimulatedSystem::createHiddenToolWindow(WindowHandle owner,
                                                     const char* title) noexcept {
    if (hiddenWindowFails || title == nullptr || *title == '\0') {
        return nullptr;
    }
    // Storing the title or growing the list may throw, which in a noexcept function would end the
    // process; null reports the failure instead.
    try {
        Window w;
        w.handle = nextHandle();
        w.process = processId;
        w.owner = owner;
        w.title = title;
        windows.push_back(std::move(w));
        return windows.back().handle;
    } catch (...) {
        return nullptr;
    }
}

void SimulatedSystem::destroyWindow(WindowHandle handle) noexcept {
    killWindow(handle);
}

LibraryHandle SimulatedSystem::loadSystemLibrary(const char* fileName) noexcept {
    for (const auto& library : libraries_) {
        if (sameFileName(library->fileName, fileName)) {
            // The reference count falls again in freeLibrary, while libraryLoads keeps the running
            // total of successful loads.
            ++library->references;
            ++libraryLoads;
            return library.get();
        }
    }
    return nullptr;
}

LibraryFunction SimulatedSystem::libraryFunction(LibraryHandle handle, const char* name) noexcept {
    const auto* library = static_cast<const Library*>(handle);
    // A library whose references are all freed gives no functions, though its entry and address
    // still exist.
    if (library == nullptr || library->references == 0) {
        return nullptr;
    }
    for (const auto& [functionName, function] : library->functions) {
        if (functionName == name) {
            return function;
        }
    }
    return nullptr;
}

void SimulatedSystem::freeLibrary(LibraryHandle handle) noexcept {
    auto* library = static_cast<Library*>(handle);
    // Surplus frees stop at zero; a negative count would hide other libraries' references in the
    // loadedLibraries sum.
    if (library != nullptr && library->references > 0) {
        --library->references;
    }
}

}  // namespace brenvallis::platform
