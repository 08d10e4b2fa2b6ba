/*
 * Turns a key press into a parameter change, once per press. A record built from the event, the
 * message time and the parameter's current value goes to the shared filter, which either
 * recognises a repeat or runs the change callback while holding its mutex. The callback writes the
 * parameter, so checking, changing and recording form one step among threads using the filter.
 */
#include "paint/shortcut_keys.h"

#include <algorithm>

#include "core/steady_clock.h"
#include "host/params.h"
#include "paint/slider_value.h"
#include "platform/system.h"

namespace brenvallis {
namespace {

constexpr std::uint32_t kCtrlClass = 0x100;
constexpr std::uint32_t kShiftClass = 0x200;

// Either the event times match, or the message times match within 32 ms and the value is one the
// first delivery found or left. After ']' took 20 to 22, a second delivery may find 20 or 22; any
// other value fails this second test.
bool repeats(const ShortcutRepeatEntry& row, const ShortcutKeyPress& press) {
    if (row.sequence == 0 || row.effect != press.effect || row.character != press.character ||
        row.modifierClass != press.modifierClass) {
        return false;
    }
    if (press.eventTime != 0 && press.eventTime == row.eventTime) {
        return true;
    }
    return press.messageTime != 0 && press.messageTime == row.messageTime &&
           press.timeNs - row.timeNs <= ShortcutRepeatFilter::kMessageRepeatNs &&
           (press.value == row.oldValue || press.value == row.newValue);
}

}  // namespace

// Needs the mutex that takeOnce holds. Empty rows have sequence 0, the smallest, so they are
// filled before a recorded press is overwritten.
ShortcutRepeatFilter::Scan ShortcutRepeatFilter::scanRows(const ShortcutKeyPress& press) const {
    Scan scan;
    for (int i = 0; i < static_cast<int>(kRows); ++i) {
        const ShortcutRepeatEntry& row = rows_[i];
        if (repeats(row, press) &&
            (scan.repeat < 0 || row.sequence > rows_[scan.repeat].sequence)) {
            scan.repeat = i;
        }
        if (row.sequence < rows_[scan.replacement].sequence) {
            scan.replacement = i;
        }
    }
    return scan;
}

ShortcutRepeatFilter& processShortcutRepeatFilter() {
    static ShortcutRepeatFilter filter;
    return filter;
}

double shortcutKeyValue(std::uint16_t character, std::uint32_t modifierClass, double value) {
    if (character == 'O') {
        return value == 0.0 ? 1.0 : 0.0;
    }
    // Steps 0.1, 1 and 10 give the factors 1.01, 1.1 and 2, so ']' takes size 20 to 20.2, 22 or
    // 40.
    const double step = modifierClass == kCtrlClass    ? 0.1
                        : modifierClass == kShiftClass ? 10.0
                                                       : 1.0;
    const double factor = 1.0 + 0.1 * step;
    const double size = sliderNumber(value, 1.0);
    const double next = character == ']' ? size * factor : size / factor;
    return std::clamp(next, 1.0, 8192.0);
}

bool handleShortcutKey(const PF_InData* in, PF_ParamDef* params[], const PF_EventExtra* keyEvent,
                       std::uint16_t character) {
    const PF_KeyDownEvent& key = keyEvent->u.key_down;
    ShortcutKeyPress press;
    press.effect = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(in->effect_ref));
    press.eventTime = key.when;
    press.messageTime = platform::currentSystem().messageTime();
    press.timeNs = steadyNowMicros() * 1000;
    press.character = character;
    const bool overlay = character == 'O';
    PF_ParamDef& param = *params[overlay ? ae::kParamShowMaskOverlay : ae::kParamBrushSize];
    if (overlay) {
        press.paramIndex = ae::kParamShowMaskOverlay;
        press.value = param.u.bd.value != 0 ? 1.0 : 0.0;
    } else {
        press.paramIndex = ae::kParamBrushSize;
        // Ctrl wins when Shift is held too. For 'O' the class stays 0, so the key compares the
        // same with and without Shift.
        press.modifierClass = (key.modifiers & PF_Mod_CMD_CTRL_KEY) != 0 ? kCtrlClass
                              : (key.modifiers & PF_Mod_SHIFT_KEY) != 0  ? kShiftClass
                                                                         : 0;
        press.value = param.u.fs_d.value;
    }
    const std::optional<double> taken =
        processShortcutRepeatFilter().takeOnce(press, [&](double value) {
            const double next = shortcutKeyValue(character, press.modifierClass, value);
            if (next != value) {
                if (overlay) {
                    param.u.bd.value = next != 0.0 ? 1 : 0;
                } else {
                    param.u.fs_d.value = next;
                }
                param.uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
            }
            return next;
        });
    // False for a repeat, and also for a recorded press that left the value as it was, such as '['
    // at size 1.
    return taken && *taken != press.value;
}

}  // namespace brenvallis
