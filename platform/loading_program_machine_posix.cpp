/*
 * Looks in the running process for a function that supplies a table of machine callbacks and
 * presents that table as a System. Each request fetches the table again and yields null when there
 * is none or its version differs; otherwise it points one static object at the table and returns
 * it. Input, time and library lookups go through the table, while window and library slots live in
 * that object and persist from one request to the next.
 */
#include <dlfcn.h>

#include <array>
#include <cstring>

#include "platform/loading_program_machine.h"
#include "sdk/simulated_machine.h"

namespace brenvallis::platform {
namespace {

const BV_SimulatedMachine* machineTable() noexcept {
    // The symbol is searched for once and a failed search is remembered too, so the function must
    // be visible to dlsym before the first call. The table itself is asked for anew each time.
    static const auto lookup = reinterpret_cast<BV_SimulatedMachineFunc>(
        dlsym(RTLD_DEFAULT, BV_SIMULATED_MACHINE_FUNCTION));
    if (lookup == nullptr) {
        return nullptr;
    }
    const BV_SimulatedMachine* table = lookup();
    // The version is checked before any callback is used, since another version may lay the table
    // out differently.
    return table != nullptr && table->version == BV_SIMULATED_MACHINE_VERSION ? table : nullptr;
}

// Input comes from the loading program's table; windows and processes are
// those of an idle machine whose only window is the host's, with hidden
// tool windows made on request; system libraries are what the table offers.
class LoadingProgramMachine final : public System {
  public:
    explicit LoadingProgramMachine(const BV_SimulatedMachine& t) : t_(&t) {}
    // Changes the table only; windows and libraries already handed out keep their slots.
    void use(const BV_SimulatedMachine& t) noexcept { t_ = &t; }

    std::int16_t keyState(int virtualKey) noexcept override { return t_->keyState(virtualKey); }
    std::uint32_t messageTime() noexcept override { return t_->messageTime(); }
    std::uint64_t messageExtraInfo() noexcept override { return 0; }
    int mouseMovePoints(const MouseMovePoint& query, MouseMovePoint* points,
                        int capacity) noexcept override {
        static_assert(sizeof(MouseMovePoint) == sizeof(BV_MachineMovePoint));
        BV_MachineMovePoint q{query.x, query.y, query.time, query.extraInfo};
        std::array<BV_MachineMovePoint, 64> found{};
        const int n = t_->mouseMovePoints(&q, found.data(), capacity < 64 ? capacity : 64);
        // A negative n copies nothing and is returned as it came. The capacity test keeps writes
        // inside the caller's array.
        for (int i = 0; i < n && i < capacity; ++i) {
            points[i] = MouseMovePoint{found[i].x, found[i].y, found[i].time,
                                       static_cast<std::uintptr_t>(found[i].extraInfo)};
        }
        return n;
    }
    bool cursorPosition(std::int32_t& x, std::int32_t& y) noexcept override {
        A_long ax = 0, ay = 0;
        // x and y are written even on failure, as 0 unless the callback set them.
        const bool ok = t_->cursorPosition(&ax, &ay) != 0;
        x = ax;
        y = ay;
        return ok;
    }
    std::uint32_t tickCount() noexcept override { return t_->tickCount(); }
    WindowHandle foregroundWindow() noexcept override { return &windows_[0]; }
    bool windowProcessId(WindowHandle window, std::uint32_t& process) noexcept override {
        if (!windowExists(window)) {
            return false;
        }
        process = kProcess;
        return true;
    }
    std::uint32_t currentProcessId() noexcept override { return kProcess; }
    bool windowExists(WindowHandle window) noexcept override {
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            if (window == &windows_[i]) {
                // Slot 0 is the host's window and exists without its alive flag, which stays
                // false.
                return i == 0 || alive_[i];
            }
        }
        return false;
    }
    WindowHandle createHiddenToolWindow(WindowHandle, const char*) noexcept override {
        // Handles are addresses of array elements. Slots 1 to 7 allow seven tool windows at once;
        // after that the result is null.
        for (std::size_t i = 1; i < windows_.size(); ++i) {
            if (!alive_[i]) {
                alive_[i] = true;
                return &windows_[i];
            }
        }
        return nullptr;
    }
    void destroyWindow(WindowHandle window) noexcept override {
        // Starting at 1 keeps the host's window from being destroyed. A freed slot is handed out
        // again, so its old handle must not be used.
        for (std::size_t i = 1; i < windows_.size(); ++i) {
            if (window == &windows_[i]) {
                alive_[i] = false;
            }
        }
    }
    LibraryHandle loadSystemLibrary(const char* fileName) noexcept override {
        for (Library& l : libraries_) {
            // Names of 64 characters or more find no slot, which leaves strcpy room for the
            // terminator.
            if (!l.loaded && std::strlen(fileName) < sizeof l.name) {
                std::strcpy(l.name, fileName);
                // A library the machine has nothing of is not there.
                if (t_->systemLibraryFunction == nullptr ||
                    t_->systemLibraryFunction(fileName, "") == nullptr) {
                    return nullptr;
                }
                // Set only once the table has answered for the library, so a failed load leaves
                // the slot free.
                l.loaded = true;
                return &l;
            }
        }
        return nullptr;
    }
    LibraryFunction libraryFunction(LibraryHandle library, const char* name) noexcept override {
        const auto* l = static_cast<const Library*>(library);
        if (l == nullptr || !l->loaded || t_->systemLibraryFunction == nullptr) {
            return nullptr;
        }
        // Looked up by the stored name on each call, so after use() the new table answers for
        // libraries loaded earlier.
        return reinterpret_cast<LibraryFunction>(t_->systemLibraryFunction(l->name, name));
    }
    void freeLibrary(LibraryHandle library) noexcept override {
        if (auto* l = static_cast<Library*>(library)) {
            l->loaded = false;
        }
    }

  private:
    // Reported both for this process and for every existing window, so all of them count as the
    // process's own.
    static constexpr std::uint32_t kProcess = 1;
    struct Library {
        char name[64] = {};
        bool loaded = false;
    };

    const BV_SimulatedMachine* t_;
    std::array<char, 8> windows_{};  // [0] the host's window, then hidden tool windows
    std::array<bool, 8> alive_{};
    std::array<Library, 4> libraries_{};
};

}  // namespace

System* loadingProgramMachine() noexcept {
    const BV_SimulatedMachine* table = machineTable();
    if (table == nullptr) {
        return nullptr;
    }
    // Built once, from the first table accepted; later calls only switch it to the current one.
    static LoadingProgramMachine machine(*table);
    machine.use(*table);
    return &machine;
}

}  // namespace brenvallis::platform
