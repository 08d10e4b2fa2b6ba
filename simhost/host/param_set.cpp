/*
 * Keeps one effect instance's parameter values and passes them to commands as a pointer array.
 * Setup builds the definitions; after that the commands sent from here go through run(), which
 * snapshots every value, calls the command, then uses the changed-value flags to decide which
 * values go into an undo step and which are put back. Updates to the parameter UI made during a
 * command are queued and applied only once it returns. Setup must come first, because the other
 * methods index the definitions it creates.
 */
#include "simhost/host/param_set.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "sdk/ae_commands.h"
#include "sdk/ae_errors.h"
#include "sdk/ae_flags.h"
#include "simhost/host/arbitrary_host.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::simhost {

ParamSet::ParamSet(SimHost& host) : host_(host) {}

// Values are disposed through the arbitrary-data callback, while the default handles go straight
// back to the heap. Both need the SimHost, which must therefore outlive this object.
ParamSet::~ParamSet() {
    for (PF_ParamDef& def : defs_) {
        releaseValue(def);
    }
    for (PF_Handle h : defaults_) {
        if (h != nullptr) {
            host_.heap.dispose(h);
        }
    }
}

// Clearing the handle afterwards makes a second release of the same definition do nothing.
void ParamSet::releaseValue(PF_ParamDef& def) {
    if (def.param_type == PF_Param_ARBITRARY_DATA && def.u.arb_d.value != nullptr) {
        ArbitraryHost(host_, def.u.arb_d.id).dispose(def.u.arb_d.value);
        def.u.arb_d.value = nullptr;
    }
}

// The pointers refer to elements of defs_, so this must run again after anything that resizes that
// vector. The closing null entry is not a parameter: three definitions give four pointers.
void ParamSet::rebuildPointers() {
    pointers_.clear();
    for (PF_ParamDef& def : defs_) {
        pointers_.push_back(&def);
    }
    pointers_.push_back(nullptr);
}

A_short ParamSet::arbitraryId(PF_ParamIndex index) const {
    return arbIds_.at(static_cast<std::size_t>(index));
}

PF_Err ParamSet::setup() {
    // The list of added parameters can already hold entries, so only those from this position on
    // belong to this setup.
    const std::size_t before = host_.interact.addedParams().size();
    host_.out.reset();
    const PF_Err err = host_.command(PF_Cmd_PARAMS_SETUP);
    const auto& added = host_.interact.addedParams();
    PF_ParamDef layer;
    std::memset(&layer, 0, sizeof layer);
    layer.param_type = PF_Param_LAYER;
    defs_.assign(1, layer);
    arbIds_.assign(1, 0);
    diskIds_.assign(1, 0);
    for (std::size_t i = before; i < added.size(); ++i) {
        PF_ParamDef def = added[i].def;
        diskIds_.push_back(def.uu.id);
        // The disk id is read first because the id and the change flags share the union uu;
        // clearing the flags overwrites the id.
        def.uu.change_flags = 0;
        arbIds_.push_back(def.param_type == PF_Param_ARBITRARY_DATA ? def.u.arb_d.id : 0);
        if (def.param_type == PF_Param_ARBITRARY_DATA) {
            defaults_.push_back(def.u.arb_d.dephault);
            PF_Handle value = nullptr;
            if (def.u.arb_d.dephault != nullptr) {
                ArbitraryHost(host_, def.u.arb_d.id).copy(def.u.arb_d.dephault, value);
            }
            def.u.arb_d.value = value;
        }
        defs_.push_back(def);
    }
    rebuildPointers();
    // After a failed setup command the definitions added so far are still built, but no UI update
    // is sent and the error is returned.
    if (err == PF_Err_NONE && host_.sendsUpdateParamsUi()) {
        return uiCommand(PF_Cmd_UPDATE_PARAMS_UI);
    }
    return err;
}

PF_Err ParamSet::queueParamUi(PF_ParamIndex index, const PF_ParamDef& def) {
    if (index < 0 || static_cast<std::size_t>(index) >= defs_.size() ||
        def.param_type != defs_[static_cast<std::size_t>(index)].param_type) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    UiUpdate update;
    update.index = index;
    update.uiFlags = def.ui_flags;
    std::memcpy(update.name, def.name, sizeof update.name);
    // The name is copied as raw bytes and may fill the whole array, so the last byte is forced to
    // zero.
    update.name[sizeof update.name - 1] = '\0';
    pendingUi_.push_back(update);
    return PF_Err_NONE;
}

// The indices were checked when queued. Updates are applied in call order, so the last one for a
// parameter wins.
void ParamSet::applyParamUi() {
    for (const UiUpdate& u : pendingUi_) {
        PF_ParamDef& def = defs_[static_cast<std::size_t>(u.index)];
        def.ui_flags = u.uiFlags;
        std::memcpy(def.name, u.name, sizeof def.name);
    }
    pendingUi_.clear();
}

// The edit and the commands that follow share one run() call, which is what makes them a single
// undo step. The edit happens inside the callback because run() takes its snapshot just before,
// and that snapshot must hold the old value.
PF_Err ParamSet::userChange(PF_ParamIndex index, const std::function<void(PF_ParamDef&)>& set) {
    PF_ParamDef& changed = defs_.at(static_cast<std::size_t>(index));
    return run(
        [&](PF_ParamDef** params) {
            if (set) {
                set(changed);
                changed.uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
            }
            // Each command sees fresh change flags; what they set is kept
            // for the one undo step.
            std::vector<PF_ChangeFlags> flags(defs_.size(), 0);
            // Applying the queued UI updates here lets the second command see what the first one
            // changed. The flags are gathered with OR, so a parameter flagged by either command
            // stays flagged.
            const auto collect = [&] {
                applyParamUi();
                for (std::size_t i = 0; i < defs_.size(); ++i) {
                    flags[i] |= defs_[i].uu.change_flags;
                    defs_[i].uu.change_flags = 0;
                }
            };
            collect();
            PF_Err err = PF_Err_NONE;
            if ((changed.flags & PF_ParamFlag_SUPERVISE) != 0) {
                PF_UserChangedParamExtra extra{index};
                err = host_.command(PF_Cmd_USER_CHANGED_PARAM, params, nullptr, &extra);
                collect();
            }
            if (err == PF_Err_NONE && host_.sendsUpdateParamsUi()) {
                err = host_.command(PF_Cmd_UPDATE_PARAMS_UI, params);
                collect();
            }
            // run() reads the flags from the definitions, so the gathered ones go back even after
            // an error; otherwise the user's edit would count as unflagged and be reverted.
            for (std::size_t i = 0; i < defs_.size(); ++i) {
                defs_[i].uu.change_flags = flags[i];
            }
            return err;
        },
        "change " + std::string(changed.name, strnlen(changed.name, sizeof changed.name)));
}

PF_Err ParamSet::uiCommand(PF_Cmd cmd, void* extra) {
    return run([&](PF_ParamDef** params) { return host_.command(cmd, params, nullptr, extra); },
               "command " + std::to_string(cmd));
}

// Returns a shared copy of the value's bytes, making a new one only when the handle, its write
// stamp or its size differs from last time. Undo steps that saved an untouched value thus point to
// the same bytes. The index must belong to an arbitrary-data parameter with a non-null value.
ParamSet::SharedBytes ParamSet::currentBytes(std::size_t index) {
    if (known_.size() < defs_.size()) {
        known_.resize(defs_.size());
    }
    const PF_Handle h = defs_[index].u.arb_d.value;
    const std::uint64_t stamp = host_.heap.writeStamp(h);
    KnownBytes& k = known_[index];
    if (k.bytes == nullptr || k.handle != h || k.stamp != stamp ||
        k.bytes->size() != host_.heap.size(h)) {
        k.handle = h;
        k.stamp = stamp;
        k.bytes = std::make_shared<const std::vector<std::uint8_t>>(host_.heap.bytes(h));
    }
    return k.bytes;
}

PF_Err ParamSet::run(const std::function<PF_Err(PF_ParamDef** params)>& command,
                     std::string label) {
    // Updates of the parameter UI during the command are this instance's.
    struct UiTarget {
        ParamUtilsHost& utils;
        ParamUtilsHost::Target previous;
        // Restoring in the destructor covers every way out, exceptions included, and lets one
        // run() nest inside another.
        ~UiTarget() { utils.exchangeTarget(std::move(previous)); }
    } target{host_.paramUtils,
             host_.paramUtils.exchangeTarget([this](PF_ParamIndex index, const PF_ParamDef& def) {
                 return queueParamUi(index, def);
             })};
    // Every parameter is saved, since which ones the command will change is known only afterwards.
    std::vector<Saved> before(defs_.size());
    for (std::size_t i = 0; i < defs_.size(); ++i) {
        defs_[i].uu.change_flags = 0;
        before[i].index = static_cast<PF_ParamIndex>(i);
        before[i].def = defs_[i];
        if (keepValues_ && defs_[i].param_type == PF_Param_ARBITRARY_DATA &&
            defs_[i].u.arb_d.value != nullptr) {
            before[i].bytes = currentBytes(i);
        }
    }
    const PF_Err err = command(pointers_.data());
    applyParamUi();
    Step step{std::move(label), {}};
    lastChanged_.clear();
    for (std::size_t i = 0; i < defs_.size(); ++i) {
        if ((defs_[i].uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) != 0) {
            lastChanged_.push_back(static_cast<PF_ParamIndex>(i));
            // If a command flags parameters 2 and 5, the step holds just those two old values; the
            // other snapshots are dropped.
            step.saved.push_back(std::move(before[i]));
        } else if (std::memcmp(&defs_[i].u, &before[i].def.u, sizeof defs_[i].u) != 0) {
            // A value written without the changed-value flag never reaches
            // the host: it keeps the one it had.
            ++unflaggedWrites_;
            defs_[i].u = before[i].def.u;
        }
        defs_[i].uu.change_flags = 0;
    }
    if (!step.saved.empty()) {
        undo_.push_back(std::move(step));
        ++recorded_;
        trimUndo();
    }
    return err;
}

// Only the value union is restored; UI flags and names stay as they are. The step is removed and
// no redo is recorded.
bool ParamSet::undo() {
    if (undo_.empty() || !keepValues_) {
        return false;
    }
    for (Saved& s : undo_.back().saved) {
        PF_ParamDef& def = defs_[static_cast<std::size_t>(s.index)];
        if (def.param_type == PF_Param_ARBITRARY_DATA) {
            // The saved definition holds only the old handle, which may no longer exist, so the
            // current value is released and a handle for the saved bytes takes its place.
            releaseValue(def);
            def.u.arb_d.value = s.def.u.arb_d.value == nullptr || s.bytes == nullptr
                                    ? nullptr
                                    : host_.heap.adopt(*s.bytes);
        } else {
            def.u = s.def.u;
        }
    }
    undo_.pop_back();
    return true;
}

std::vector<ParamSet::UndoEntry> ParamSet::undoEntries() const {
    std::vector<UndoEntry> entries;
    for (const Step& step : undo_) {
        UndoEntry e{step.label, {}};
        for (const Saved& s : step.saved) {
            e.changed.push_back(s.index);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

void ParamSet::setUndoLimit(std::size_t steps) {
    undoLimit_ = steps;
    trimUndo();
}

void ParamSet::trimUndo() {
    // With a limit of 3 and 5 steps, the first 2 are erased. The total of recorded steps is not
    // reduced.
    if (undoLimit_ != 0 && undo_.size() > undoLimit_) {
        undo_.erase(undo_.begin(),
                    undo_.begin() + static_cast<std::ptrdiff_t>(undo_.size() - undoLimit_));
    }
}

}  // namespace brenvallis::simhost
