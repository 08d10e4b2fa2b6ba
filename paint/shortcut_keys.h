// The Composition view's keys: '[' and ']' shrink and grow "Brush Size"
// (by 1.1; 2 with Shift; 1.01 with Ctrl), 'O' switches "Show Mask Overlay".
// The host may deliver one key press more than once, so a process-wide
// table of the last 64 presses makes each press change its value once.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "sdk/ae_effect.h"

namespace brenvallis {

// One row of the repeat table.
struct ShortcutRepeatEntry {
    std::uint64_t effect = 0;  // the host's effect reference
    std::uint32_t eventTime = 0;
    std::uint32_t messageTime = 0;  // the window message time when the key was handled
    std::uint16_t character = 0;
    std::uint32_t modifierClass = 0;  // 0x100 Ctrl, else 0x200 Shift, else 0 ('O': 0)
    std::uint32_t paramIndex = 0;
    double oldValue = 0.0;
    double newValue = 0.0;
    std::int64_t timeNs = 0;     // steady clock when recorded
    std::uint64_t sequence = 0;  // 0: empty row
};

// A key press as the repeat table compares it; `value` is the parameter's
// value before the key.
struct ShortcutKeyPress {
    std::uint64_t effect = 0;
    std::uint32_t eventTime = 0;
    std::uint32_t messageTime = 0;
    std::uint16_t character = 0;
    std::uint32_t modifierClass = 0;
    std::uint32_t paramIndex = 0;
    double value = 0.0;
    std::int64_t timeNs = 0;
};

class ShortcutRepeatFilter {
  public:
    static constexpr std::size_t kRows = 64;
    // A press without its own time repeats one of the same message within this.
    static constexpr std::int64_t kMessageRepeatNs = 32'000'000;

    // Unless the press repeats one the table holds, runs `change` with the
    // press's value (it returns the new value and writes the parameter),
    // records the press over the least recently written row and returns
    // the new value. A repeat changes nothing but, when it has an event time
    // of its own, is recorded again under that time. All under the table's
    // mutex; a mutex that cannot be locked throws std::system_error.
    template <class Change>
    std::optional<double> takeOnce(const ShortcutKeyPress& press, Change&& change) {
        std::lock_guard lock(mutex_);
        const Scan scan = scanRows(press);
        if (scan.repeat >= 0) {
            if (press.eventTime != 0 && press.eventTime != rows_[scan.repeat].eventTime) {
                ShortcutRepeatEntry again = rows_[scan.repeat];
                again.eventTime = press.eventTime;
                again.sequence = ++sequence_;
                rows_[scan.replacement] = again;
            }
            return std::nullopt;
        }
        const double newValue = change(press.value);
        rows_[scan.replacement] = {
            press.effect,        press.eventTime,  press.messageTime, press.character,
            press.modifierClass, press.paramIndex, press.value,       newValue,
            press.timeNs,        ++sequence_};
        return newValue;
    }

    std::array<ShortcutRepeatEntry, kRows> rows() const {
        std::lock_guard lock(mutex_);
        return rows_;
    }

  private:
    struct Scan {
        int repeat = -1;      // the newest row the press repeats
        int replacement = 0;  // the first row of the smallest sequence
    };
    Scan scanRows(const ShortcutKeyPress& press) const;

    mutable std::mutex mutex_;
    std::array<ShortcutRepeatEntry, kRows> rows_{};
    std::uint64_t sequence_ = 0;
};

// The table every effect instance and Composition viewer of the process shares.
ShortcutRepeatFilter& processShortcutRepeatFilter();

// The value a key makes of `value`: '[' and ']' divide and multiply by the
// factor of the modifier class, within 1 to 8192; 'O' switches 0 and 1.
double shortcutKeyValue(std::uint16_t character, std::uint32_t modifierClass, double value);

// '[' or ']' (any modifiers but Alt) or 'O' (without Ctrl and Alt), as
// handleEvent passes them on; true when it changed a parameter.
bool handleShortcutKey(const PF_InData* in, PF_ParamDef* params[], const PF_EventExtra* keyEvent,
                       std::uint16_t character);

}  // namespace brenvallis
