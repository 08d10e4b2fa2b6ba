// The parameter values the host keeps for one effect instance: made from
// the definitions the plug-in added at params setup, handed to commands as
// the parameter array, with the changed-value flags read back after each UI
// command into an undo record, as the host offers every change to Undo.
#pragma once

#include <cstdint>
#include <functional>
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
    // at its default, an arbitrary-data value as a COPY of its default.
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
    PF_Err uiCommand(PF_Cmd cmd, void* extra = nullptr);
    PF_Err run(const std::function<PF_Err(PF_ParamDef** params)>& command);

    std::size_t undoSteps() const { return undo_.size(); }
    const std::vector<PF_ParamIndex>& lastChanged() const { return lastChanged_; }
    // Puts back the values of the latest step; false when there is none.
    bool undo();

    SimHost& host() { return host_; }

  private:
    struct Saved {
        PF_ParamIndex index = 0;
        PF_ParamDef def{};
        std::vector<std::uint8_t> bytes;  // an arbitrary-data value's bytes
    };

    void releaseValue(PF_ParamDef& def);
    void rebuildPointers();

    SimHost& host_;
    std::vector<PF_ParamDef> defs_;
    std::vector<A_short> arbIds_;
    std::vector<A_long> diskIds_;
    std::vector<PF_Handle> defaults_;  // the plug-in's default handles, owned by the host
    std::vector<PF_ParamDef*> pointers_;
    std::vector<std::vector<Saved>> undo_;
    std::vector<PF_ParamIndex> lastChanged_;
};

}  // namespace brenvallis::simhost
