// The parameter values the host keeps for one effect instance: made from
// the definitions the plug-in added at params setup, handed to commands as
// the parameter array, with the changed-value flags read back after each UI
// command into an undo record, as the host offers every change to Undo.
// Like the host, it keeps its own copy of every arbitrary-data value for
// Undo; a value that no one touched since the last command is not copied
// again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdk/ae_effect.h"

namespace brenvallis::simhost {

class SimHost;

class ParamSet {
  public:
    explicit ParamSet(SimHost& host);
    ~ParamSet();  // releases the arbitrary-data values through DISPOSE
    ParamSet(const ParamSet&) = delete;
    ParamSet& operator=(const ParamSet&) = delete;

    // Params setup. Index 0 is the input layer; every added parameter starts
    // at its default, an arbitrary-data value as a COPY of its default. The
    // effect is then applied: PF_Cmd_UPDATE_PARAMS_UI follows when it asked
    // for it at global setup.
    PF_Err setup();

    std::size_t size() const { return defs_.size(); }
    PF_ParamDef& operator[](PF_ParamIndex index) {
        return defs_.at(static_cast<std::size_t>(index));
    }
    PF_ParamDef** array() { return pointers_.data(); }
    A_short arbitraryId(PF_ParamIndex index) const;
    // The id the value is saved under in projects (0 for the input layer).
    A_long diskId(PF_ParamIndex index) const {
        return diskIds_.at(static_cast<std::size_t>(index));
    }

    // A UI command with these parameters: the change flags are cleared
    // first; afterwards every parameter whose changed-value flag is set goes,
    // with its previous value, into one undo step (none when nothing changed).
    // `label` names the step in the undo record (the host shows the command).
    // PF_UpdateParamUI during a command lands on these definitions (UI flags
    // and name) when it returns, so later commands see them as the host
    // shows them.
    PF_Err uiCommand(PF_Cmd cmd, void* extra = nullptr);
    PF_Err run(const std::function<PF_Err(PF_ParamDef** params)>& command, std::string label = {});

    // The user changes a parameter in the host's own controls: `set` gives
    // it its new value (none for a button), PF_Cmd_USER_CHANGED_PARAM
    // follows for a supervised parameter, then PF_Cmd_UPDATE_PARAMS_UI when
    // the effect asked for it; a command's error ends the sequence and is
    // returned. The change and what the commands changed are one undo step.
    PF_Err userChange(PF_ParamIndex index, const std::function<void(PF_ParamDef&)>& set = {});

    // Parameters whose value a command changed without setting the
    // changed-value flag; the host put their values back.
    int unflaggedWrites() const { return unflaggedWrites_; }

    std::size_t undoSteps() const { return undo_.size(); }
    // Steps recorded since setup, including those the limit dropped.
    std::size_t recordedSteps() const { return recorded_; }
    const std::vector<PF_ParamIndex>& lastChanged() const { return lastChanged_; }
    // Puts back the values of the latest step; false when there is none.
    bool undo();
    // What the host's Edit menu would list, oldest first.
    struct UndoEntry {
        std::string label;
        std::vector<PF_ParamIndex> changed;
    };
    std::vector<UndoEntry> undoEntries() const;
    // Keeps at most `steps` steps, dropping the oldest (0: no limit), as the
    // host's undo levels do.
    void setUndoLimit(std::size_t steps);
    // Off: steps are still counted and listed, but no value is copied for
    // them and undo() has nothing to put back (a benchmark's host).
    void setKeepUndoValues(bool keep) { keepValues_ = keep; }

    SimHost& host() { return host_; }

  private:
    using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
    struct Saved {
        PF_ParamIndex index = 0;
        PF_ParamDef def{};
        SharedBytes bytes;  // an arbitrary-data value's bytes
    };
    struct Step {
        std::string label;
        std::vector<Saved> saved;
    };
    // The host's copy of a value, valid while the handle's write stamp holds.
    struct KnownBytes {
        PF_Handle handle = nullptr;
        std::uint64_t stamp = 0;
        SharedBytes bytes;
    };

    void releaseValue(PF_ParamDef& def);
    // One PF_UpdateParamUI: the UI flags and the name of a parameter of this
    // type, kept until the command returns; anything else is refused as a
    // bad parameter.
    PF_Err queueParamUi(PF_ParamIndex index, const PF_ParamDef& def);
    // The updates of the command that returned, onto the definitions.
    void applyParamUi();
    void rebuildPointers();
    SharedBytes currentBytes(std::size_t index);
    void trimUndo();

    SimHost& host_;
    std::vector<PF_ParamDef> defs_;
    std::vector<A_short> arbIds_;
    std::vector<A_long> diskIds_;
    std::vector<PF_Handle> defaults_;  // the plug-in's default handles, owned by the host
    std::vector<PF_ParamDef*> pointers_;
    std::vector<Step> undo_;
    std::vector<KnownBytes> known_;
    std::size_t undoLimit_ = 0;
    bool keepValues_ = true;
    std::size_t recorded_ = 0;
    int unflaggedWrites_ = 0;
    std::vector<PF_ParamIndex> lastChanged_;
    struct UiUpdate {
        PF_ParamIndex index = 0;
        PF_ParamUIFlags uiFlags = 0;
        char name[sizeof(PF_ParamDef::name)] = {};
    };
    std::vector<UiUpdate> pendingUi_;
};

}  // namespace brenvallis::simhost
