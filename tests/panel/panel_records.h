// Plain host records for the panel's rules: an input record with the time
// fields the panel reads, and a parameter array of the effect's 30
// parameters with the value types the panel reads and writes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/stroke.h"
#include "host/params.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_params.h"

namespace brenvallis::testing {

// Value-initialised first, so fields not named here are zero or null. The arguments are stored as
// given, which lets a caller pass a zero or negative step.
inline PF_InData timeRecord(A_long currentTime, A_long timeStep, A_long localTimeStep,
                            A_u_long timeScale) {
    PF_InData in{};
    in.current_time = currentTime;
    in.time_step = timeStep;
    in.local_time_step = localTimeStep;
    in.time_scale = timeScale;
    return in;
}

class ParamArray {
  public:
    ParamArray() {
        for (std::size_t i = 0; i < defs_.size(); ++i) {
            pointers_[i] = &defs_[i];
        }
        // pointers_ has one slot more than defs_ and the loop above stops at defs_.size(), so this
        // null closes the list.
        pointers_.back() = nullptr;
        for (PF_ParamIndex i : {ae::kParamEnablePainting, ae::kParamCurrentFrameOnly}) {
            defs_[i].param_type = PF_Param_CHECKBOX;
        }
        // The starting state is painting on and popup entry 1. The other values stay zero from the
        // initialiser of defs_, so the selection slider names no stroke.
        defs_[ae::kParamEnablePainting].u.bd.value = 1;
        defs_[ae::kParamSelectedLifetime].param_type = PF_Param_POPUP;
        defs_[ae::kParamSelectedLifetime].u.pd.value = 1;
        for (PF_ParamIndex i :
             {ae::kParamSelectedStroke, ae::kParamStartFrame, ae::kParamEndFrame}) {
            defs_[i].param_type = PF_Param_SLIDER;
        }
        defs_[ae::kParamSelectedOpacity].param_type = PF_Param_FLOAT_SLIDER;
        defs_[ae::kParamMaskStrokes].param_type = PF_Param_ARBITRARY_DATA;
    }
    // pointers_ holds addresses inside this object's own defs_. A memberwise copy would keep
    // pointing at the source's definitions, and dangle once the source is gone.
    ParamArray(const ParamArray&) = delete;
    ParamArray& operator=(const ParamArray&) = delete;

    PF_ParamDef** get() { return pointers_.data(); }
    // The index is not range-checked: it must lie between 0 and kParamCount - 1.
    PF_ParamDef& operator[](PF_ParamIndex i) { return defs_[static_cast<std::size_t>(i)]; }
    void setFilter(bool on) { defs_[ae::kParamCurrentFrameOnly].u.bd.value = on ? 1 : 0; }
    void setSelected(A_long value) { defs_[ae::kParamSelectedStroke].u.sd.value = value; }
    A_long selected() const { return defs_[ae::kParamSelectedStroke].u.sd.value; }

  private:
    std::array<PF_ParamDef, ae::kParamCount> defs_{};
    std::array<PF_ParamDef*, ae::kParamCount + 1> pointers_{};
};

// Strokes with ids 1..n, Constant unless the test changes them.
inline std::vector<Stroke> strokesWithIds(std::size_t n) {
    std::vector<Stroke> strokes(n);
    for (std::size_t i = 0; i < n; ++i) {
        strokes[i].id = i + 1;
    }
    return strokes;
}

// start and length count units of 1/timeScale second, so a start of 48 at scale 24 lies two
// seconds in. Members not set here keep Stroke's defaults.
inline Stroke rangeStroke(std::uint64_t id, std::int64_t start, std::uint32_t length,
                          std::uint32_t timeScale) {
    Stroke s;
    s.id = id;
    s.lifetime = StrokeLifetime::Range;
    s.start = start;
    s.length = length;
    s.timeScale = timeScale;
    return s;
}

}  // namespace brenvallis::testing
