/*
 * Tells the host which parameters the effect has, then asks for custom UI events. Each ParamAdder
 * method takes a zeroed definition from begin(), fills in the fields of its own type and passes it
 * to add(), which appends it to the host's list. The first failure stays in err_ and turns later
 * adds into no-ops, so setupParams checks for an error once, after the whole run. The order of the
 * calls in setupParams gives each parameter its index, so it must stay in step with the kParam
 * constants.
 */
#include "host/params.h"

#include <cstring>

#include "host/mask_store.h"
#include "sdk/ae_errors.h"
#include "sdk/ae_events.h"
#include "sdk/ae_flags.h"

namespace brenvallis::ae {

namespace {

// Every value parameter is fixed in time; all but "Mask Strokes" also do
// not interpolate.
constexpr PF_ParamFlags kFixed = PF_ParamFlag_CANNOT_TIME_VARY | PF_ParamFlag_CANNOT_INTERP;
// SUPERVISE makes the host send the user-changed-param command when the user changes the
// parameter. The buttons depend on it, since a click leaves no value to read later.
constexpr PF_ParamFlags kFixedSupervised = kFixed | PF_ParamFlag_SUPERVISE;
// The effect draws its own interface: the host shows none of these.
constexpr PF_ParamUIFlags kHidden = PF_PUI_NO_ECW_UI | PF_PUI_INVISIBLE;
constexpr PF_FpShort kCurveTolerance = 0.05f;

// Adds parameters in index order until one add fails; after that it adds
// nothing and keeps the first failure.
class ParamAdder {
  public:
    explicit ParamAdder(PF_InData* in) : in_(in) {}

    PF_Err error() const { return err_; }

    void checkbox(PF_ParamIndex index, const char* name, const char* label, bool on,
                  PF_ParamFlags flags) {
        PF_ParamDef def = begin(index, PF_Param_CHECKBOX, name, flags);
        // value is what a new instance starts with and dephault what a reset returns to, so both
        // come from the same argument.
        def.u.bd.value = on ? 1 : 0;
        def.u.bd.dephault = on ? 1 : 0;
        def.u.bd.u.nameptr = label;
        add(def);
    }

    void popup(PF_ParamIndex index, const char* name, const char* choices, A_short count,
               PF_ParamFlags flags) {
        PF_ParamDef def = begin(index, PF_Param_POPUP, name, flags);
        setPopup(def, choices, count);
        add(def);
    }

    // Index 2: the popup that carries the Effect Controls area.
    void controlPopup(PF_ParamIndex index, const char* name, const char* choices, A_short count,
                      PF_ParamFlags flags) {
        PF_ParamDef def = begin(index, PF_Param_POPUP, name, flags);
        // Assigned rather than OR-ed, so the kHidden flags set by begin() are dropped. This is the
        // one parameter here that the host gives visible space.
        def.ui_flags = PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL;
        def.ui_width = kControlAreaWidth;
        def.ui_height = kControlAreaHeight;
        setPopup(def, choices, count);
        add(def);
    }

    // The valid range limits the value itself, the slider range only how far the track reaches:
    // Brush Size accepts 1 to 8192 while its track covers 1 to 1000.
    void floatSlider(PF_ParamIndex index, const char* name, PF_FpShort validMin,
                     PF_FpShort validMax, PF_FpShort sliderMin, PF_FpShort sliderMax,
                     PF_FpShort dflt, PF_ValueDisplayPrecision precision, A_short displayFlags,
                     PF_ParamFlags flags) {
        PF_ParamDef def = begin(index, PF_Param_FLOAT_SLIDER, name, flags);
        PF_FloatSliderDef& fs = def.u.fs_d;
        fs.value = dflt;
        fs.dephault = dflt;
        fs.valid_min = validMin;
        fs.valid_max = validMax;
        fs.slider_min = sliderMin;
        fs.slider_max = sliderMax;
        fs.precision = precision;
        fs.display_flags = displayFlags;
        fs.curve_tolerance = kCurveTolerance;
        add(def);
    }

    // Percentages are held as 0 to 100, not as fractions, so a default of 35 means 0.35. The
    // PERCENT flag affects only how the number is displayed.
    void addPercentSlider(PF_ParamIndex index, const char* name, PF_FpShort dflt,
                          PF_ParamFlags flags) {
        floatSlider(index, name, 0, 100, 0, 100, dflt, 0, PF_ValueDisplayFlag_PERCENT, flags);
    }

    void intSlider(PF_ParamIndex index, const char* name, PF_ParamValue validMin,
                   PF_ParamValue validMax, PF_ParamValue sliderMin, PF_ParamValue sliderMax,
                   PF_ParamValue dflt, PF_ParamFlags flags) {
        PF_ParamDef def = begin(index, PF_Param_SLIDER, name, flags);
        PF_SliderDef& sd = def.u.sd;
        sd.value = dflt;
        sd.dephault = dflt;
        sd.valid_min = validMin;
        sd.valid_max = validMax;
        sd.slider_min = sliderMin;
        sd.slider_max = sliderMax;
        add(def);
    }

    void button(PF_ParamIndex index, const char* name, const char* label, PF_ParamFlags flags) {
        PF_ParamDef def = begin(index, PF_Param_BUTTON, name, flags);
        // Only the pointer is stored, as with checkbox labels and popup choices. The callers pass
        // string literals, which outlive the call.
        def.u.button_d.u.namesptr = label;
        add(def);
    }

    // The stored mask. Its default value is a handle of the empty document,
    // which the host owns once the add succeeds.
    void maskStrokes(PF_ParamIndex index, const char* name) {
        // Checked before the allocation, so that after an earlier failure no handle is made that
        // nobody would take.
        if (err_ != PF_Err_NONE) {
            return;
        }
        PF_ParamDef def =
            begin(index, PF_Param_ARBITRARY_DATA, name, PF_ParamFlag_CANNOT_TIME_VARY);
        def.u.arb_d.id = kMaskArbitraryId;
        def.u.arb_d.dephault = newMaskHandleFromStrokes(in_, {});
        add(def);
        // err_ was clear on entry, so an error here comes from this add: the host did not take the
        // handle, and it must be released here.
        if (err_ != PF_Err_NONE) {
            in_->utils->host_dispose_handle(def.u.arb_d.dephault);
        }
    }

    // For types that need nothing beyond the common fields: the no-data entry and the two group
    // markers.
    void plain(PF_ParamIndex index, PF_ParamType type, const char* name, PF_ParamFlags flags) {
        PF_ParamDef def = begin(index, type, name, flags);
        add(def);
    }

  private:
    PF_ParamDef begin(PF_ParamIndex index, PF_ParamType type, const char* name,
                      PF_ParamFlags flags) const {
        PF_ParamDef def;
        // Zeroing comes first because each method sets just the fields it cares about; the others
        // must reach the host as zero.
        std::memset(&def, 0, sizeof def);
        // The index serves only to look up the disk id here: index 9, for example, is saved under
        // id 27.
        def.uu.id = kParamDiskIds[static_cast<std::size_t>(index)];
        def.ui_flags = kHidden;
        def.param_type = type;
        // Copies at most one byte less than the array holds. The last byte stays zero from the
        // memset, so a name that is too long is cut but still terminated.
        std::strncpy(def.name, name, sizeof def.name - 1);
        def.flags = flags;
        return def;
    }

    static void setPopup(PF_ParamDef& def, const char* choices, A_short count) {
        // Popup values are 1-based, so every popup starts on its first choice. The count must
        // equal the number of entries separated by bars in choices, 2 for "Erase|Restore".
        def.u.pd.value = 1;
        def.u.pd.dephault = 1;
        def.u.pd.num_choices = count;
        def.u.pd.u.namesptr = choices;
    }

    void add(PF_ParamDef& def) {
        if (err_ != PF_Err_NONE) {
            return;
        }
        // Position -1 appends to the end of the list, so the index passed to the public methods
        // does not place the parameter; the call order does. A missing callback is latched like
        // any other failure.
        err_ = in_->inter.add_param != nullptr ? in_->inter.add_param(in_->effect_ref, -1, &def)
                                               : PF_Err_INVALID_CALLBACK;
    }

    PF_InData* in_;
    PF_Err err_ = PF_Err_NONE;
};

}  // namespace

PF_Err setupParams(PF_InData* in, PF_OutData* out) {
    if (in == nullptr || out == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    ParamAdder p(in);
    // Index 0 is the input layer, which the host supplies itself, so the first add becomes index
    // 1. Inserting or moving a call below shifts the index of those after it.
    p.checkbox(kParamEnablePainting, "Enable Painting", "Editing", true, kFixedSupervised);
    p.controlPopup(kParamEraseRestore, "Brenvallis", "Erase|Restore", 2, kFixed);
    p.floatSlider(kParamBrushSize, "Brush Size", 1, 8192, 1, 1000, 100, 1, PF_ValueDisplayFlag_NONE,
                  kFixed);
    p.addPercentSlider(kParamHardness, "Hardness", 100, kFixed);
    p.addPercentSlider(kParamOpacity, "Opacity", 100, kFixed);
    p.addPercentSlider(kParamFlow, "Flow", 100, kFixed);
    p.button(kParamClearMask, "Clear Mask", "Clear", kFixedSupervised);
    p.button(kParamInvertMask, "Invert Mask", "Invert", kFixedSupervised);
    p.popup(kParamIncomingAlpha, "Incoming Alpha", "Preserve|Editable", 2, kFixed);
    p.popup(kParamInputAlpha, "Input Alpha", "Premultiplied|Straight", 2, kFixed);
    p.checkbox(kParamShowMaskOverlay, "Show Mask Overlay", "Viewer only", false, kFixed);
    p.addPercentSlider(kParamOverlayOpacity, "Overlay Opacity", 35, kFixed);
    p.maskStrokes(kParamMaskStrokes, "Mask Strokes");
    p.popup(kParamOutputAlpha, "Output Alpha", "Premultiplied|Straight", 2, kFixed);
    p.popup(kParamBrushDuration, "Brush Duration", "Constant|Single", 2, kFixed);
    p.checkbox(kParamBrushPressure, "Brush Pressure", "Enable tablet pressure", true, kFixed);
    p.plain(kParamStrokeStack, PF_Param_NO_DATA, "Stroke Stack",
            kFixed | PF_ParamFlag_COLLAPSE_TWIRLY);
    // Opens the group that holds indices 19 to 27. Each group start needs its matching group end,
    // added below at index 28.
    p.plain(kParamStrokeStackGroup, PF_Param_GROUP_START, "Stroke Stack",
            PF_ParamFlag_START_COLLAPSED);
    p.checkbox(kParamCurrentFrameOnly, "Current Frame Only", "Filter stroke list", false,
               kFixedSupervised);
    p.intSlider(kParamSelectedStroke, "Selected stroke", 0, 1'000'000, 0, 1'000'000, 0, kFixed);
    p.popup(kParamSelectedLifetime, "Selected Lifetime", "Constant|Single|Range", 3,
            kFixedSupervised);
    // Frame numbers may be negative, for frames before the layer's start. The track covers -100 to
    // 1000, while the value may go a million either way.
    p.intSlider(kParamStartFrame, "Start (layer frame)", -1'000'000, 1'000'000, -100, 1000, 0,
                kFixedSupervised);
    p.intSlider(kParamEndFrame, "End (inclusive)", -1'000'000, 1'000'000, -100, 1000, 0,
                kFixedSupervised);
    p.addPercentSlider(kParamSelectedOpacity, "Selected Opacity", 100, kFixedSupervised);
    p.button(kParamMoveEarlier, "Move Earlier", "Up", kFixedSupervised);
    p.button(kParamMoveLater, "Move Later", "Down", kFixedSupervised);
    p.button(kParamDeleteStroke, "Delete Stroke", "Delete selected", kFixedSupervised);
    p.plain(kParamStrokeStackGroupEnd, PF_Param_GROUP_END, "", 0);
    // Added after the group end, so it lies outside the Stroke Stack group.
    p.popup(kParamPressureTarget, "Pressure Target", "Size|Hardness|Opacity|Flow", 4, kFixed);
    if (p.error() != PF_Err_NONE) {
        return p.error();
    }

    // Includes the input layer: the 29 parameters added above plus index 0 make 30.
    out->num_params = kParamCount;

    PF_CustomUIInfo ui;
    std::memset(&ui, 0, sizeof ui);
    ui.events = PF_CustomEFlag_COMP | PF_CustomEFlag_EFFECT;
    if (in->inter.register_ui == nullptr) {
        return PF_Err_INVALID_CALLBACK;
    }
    return in->inter.register_ui(in->effect_ref, &ui);
}

}  // namespace brenvallis::ae
