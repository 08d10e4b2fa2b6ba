/*
 * Keeps stroke ids distinct and mirrors one stroke into the inspector parameters. Stroke times are
 * converted from the stroke's own time scale to layer frames with the host's time scale and the
 * frame duration worked out here. syncInspectorParams takes a position in the list as it stands,
 * so callers reorder or delete before they call it.
 */
#include "panel/stroke_identity.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "host/params.h"
#include "sdk/ae_flags.h"

namespace brenvallis {

namespace {

constexpr double kFrameLimit = 1'000'000.0;

// The integer value of a parameter, by its type: popups, checkboxes and
// buttons keep theirs in their own union member.
PF_ParamValue& integerValue(PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_POPUP:
            return def.u.pd.value;
        case PF_Param_CHECKBOX:
            return def.u.bd.value;
        case PF_Param_BUTTON:
            return def.u.button_d.value;
        default:
            return def.u.sd.value;
    }
}

// Halves away from zero, then into the parameters' valid range.
int roundedFrame(double frame) {
    // The clamp comes before the cast, as converting a double too large for an int is undefined.
    return static_cast<int>(std::clamp(std::round(frame), -kFrameLimit, kFrameLimit));
}

// start + length without overflowing 64 bits.
double strokeEnd(const Stroke& s) {
    // Tested by subtraction, since adding first could already overflow; past the limit the sum is
    // made in double, which may round it.
    if (s.start <= std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(s.length)) {
        return static_cast<double>(s.start + static_cast<std::int64_t>(s.length));
    }
    return static_cast<double>(s.start) + static_cast<double>(s.length);
}

}  // namespace

// Ids 5, 0, 5, 7 become 5, 8, 9, 7: the first pass finds 7 as the largest, then the zero and the
// second 5 take the next numbers. Searching the whole list first keeps a new id from meeting one
// further down.
void assignUniqueStrokeIds(std::vector<Stroke>& strokes) {
    std::uint64_t largest = 0;
    for (const Stroke& s : strokes) {
        largest = std::max(largest, s.id);
    }
    // Ids handed out lie above every kept one, so only kept ids need
    // remembering.
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(strokes.size());
    for (Stroke& s : strokes) {
        if (s.id != 0 && seen.insert(s.id).second) {
            continue;
        }
        // Tested before the increment, which would wrap to 0. Strokes earlier in the list may
        // already have new ids when this throws.
        if (largest == std::numeric_limits<std::uint64_t>::max()) {
            throw std::runtime_error("Stroke ID limit reached");
        }
        s.id = ++largest;
    }
}

void setParamIfChanged(PF_ParamDef* params[], PF_ParamIndex index, int value) {
    PF_ParamDef& def = *params[index];
    PF_ParamValue& stored = integerValue(def);
    if (stored != value) {
        stored = value;
        def.uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }
}

void setParamIfChanged(PF_ParamDef* params[], PF_ParamIndex index, double value) {
    PF_ParamDef& def = *params[index];
    PF_FpLong& stored = def.u.fs_d.value;
    if (std::isnan(stored) || stored != value) {
        stored = value;
        def.uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    }
}

std::int64_t layerFrameDuration(const PF_InData* in) {
    const std::int64_t step = in->local_time_step != 0 ? in->local_time_step : in->time_step;
    return step < 0 ? -step : step;
}

std::int64_t currentLayerFrame(const PF_InData* in) {
    const std::int64_t d = layerFrameDuration(in);
    if (d == 0) {
        return 0;
    }
    const std::int64_t t = in->current_time;
    const std::int64_t q = t / d;
    // Division truncates toward zero, so a negative time with a remainder needs one less: with d =
    // 10, t = -5 gives q = 0 and frame -1, while t = -10 gives -1 as it is.
    return (t % d != 0 && t < 0) ? q - 1 : q;
}

std::uint64_t selectedStrokeIndex(PF_ParamDef* params[], const std::vector<Stroke>& strokes) {
    const PF_ParamValue v = integerValue(*params[ae::kParamSelectedStroke]);
    const std::uint64_t count = strokes.size();
    if (v >= 1 && static_cast<std::uint64_t>(v) <= count) {
        return static_cast<std::uint64_t>(v) - 1;
    }
    return count;
}

void syncInspectorParams(const PF_InData* in, PF_ParamDef* params[],
                         const std::vector<Stroke>& strokes, std::uint64_t position) {
    const std::uint64_t count = strokes.size();
    setParamIfChanged(params, ae::kParamSelectedStroke,
                      position < count ? static_cast<int>(position + 1) : 0);
    if (position >= count) {
        return;
    }
    const Stroke& s = strokes[position];
    setParamIfChanged(params, ae::kParamSelectedLifetime, static_cast<int>(s.lifetime) + 1);

    double first = 0.0;
    double last = 0.0;
    if (s.lifetime == StrokeLifetime::Constant) {
        first = last = static_cast<double>(currentLayerFrame(in));
    } else {
        const std::int64_t d = layerFrameDuration(in);
        // With a zero among these no frame can be worked out, and both stay 0.
        if (d != 0 && in->time_scale != 0 && s.timeScale != 0) {
            const double scale = static_cast<double>(in->time_scale);
            const double frameUnits = static_cast<double>(s.timeScale) * static_cast<double>(d);
            first = static_cast<double>(s.start) * scale / frameUnits;
            // The stroke's end is exclusive, the parameter's inclusive. Start 48 and length 24 at
            // timeScale 48, with time_scale 24 and d = 1, give first = 48 * 24 / 48 = 24 and last
            // = 72 * 24 / 48 - 1 = 35.
            last = strokeEnd(s) * scale / frameUnits - 1.0;
        }
    }
    setParamIfChanged(params, ae::kParamStartFrame, roundedFrame(first));
    setParamIfChanged(params, ae::kParamEndFrame, roundedFrame(last));
    // The product in single precision, as the stroke stores its opacity.
    setParamIfChanged(params, ae::kParamSelectedOpacity, static_cast<double>(s.opacity * 100.0f));
}

}  // namespace brenvallis
