/*
 * Applies a changed inspector parameter to the selected stroke and keeps the effect's controls in
 * step with the stroke list. handleInspectorParamChange edits a copy of the strokes, writes the
 * list back, sets the parameters from the stored stroke and then refreshes the controls.
 * updateParamsUi derives names and enabled states from the document, the selection and whether
 * editing or painting is going on. It changes copies of the parameter definitions and sends those
 * to the host. The selection parameter counts from 1, the stroke list from 0.
 */
#include "panel/inspector_params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/effect_handlers.h"
#include "host/host_error.h"
#include "host/params.h"
#include "host/preview_session.h"
#include "host/process_caches.h"
#include "host/render_document_cache.h"
#include "host/scoped_suite.h"
#include "panel/stroke_identity.h"
#include "panel/stroke_stack_edits.h"
#include "panel/stroke_stack_panel.h"
#include "panel/stroke_stack_view.h"
#include "sdk/ae_flags.h"
#include "sdk/ae_suites.h"

namespace brenvallis {

namespace {

using namespace ae;

// "Selected Lifetime" 1..3; values outside count as the nearest end.
StrokeLifetime chosenLifetime(PF_ParamDef* params[]) {
    const A_long c = params[kParamSelectedLifetime]->u.pd.value;
    return c >= 3   ? StrokeLifetime::Range
           : c <= 1 ? StrokeLifetime::Constant
                    : StrokeLifetime::Single;
}

// Lifetime, Start or End to the stroke: for a Range ending before it
// starts, the parameter edited wins.
void applyLifetimeParams(const PF_InData* in, PF_ParamDef* params[], Stroke& s,
                         PF_ParamIndex index) {
    const StrokeLifetime lifetime = chosenLifetime(params);
    if (lifetime == StrokeLifetime::Constant) {
        s.lifetime = lifetime;
        return;
    }
    std::int32_t a = params[kParamStartFrame]->u.sd.value;
    std::int32_t b = params[kParamEndFrame]->u.sd.value;
    // Both ends take the edited value: Start 10 with End 5 becomes 5 to 5 after an edit of End,
    // and 10 to 10 after an edit of Start or of the lifetime.
    if (lifetime == StrokeLifetime::Range && b < a) {
        (index == kParamEndFrame ? a : b) = (index == kParamEndFrame ? b : a);
    }
    // The change is made on a copy, so an exception from the call below leaves the stroke as it
    // was.
    Stroke edited = s;
    edited.lifetime = lifetime;
    setStrokeLifetimeFrames(in, edited, a, b);  // a Single keeps a alone
    s = std::move(edited);
}

// The edit of stroke p; answers the position to select afterwards.
std::uint64_t editSelectedStroke(const PF_InData* in, PF_ParamDef* params[],
                                 std::vector<Stroke>& strokes, std::uint64_t p,
                                 PF_ParamIndex index) {
    // The caller has checked that p is below n, so n is at least 1 and n - 1 cannot wrap.
    const std::uint64_t n = strokes.size();
    switch (index) {
        case kParamDeleteStroke:
            strokes.erase(strokes.begin() + static_cast<std::ptrdiff_t>(p));
            // After the erase p already names the following stroke, so it moves back only when the
            // last one went: of 3 strokes, deleting index 2 selects 1 and deleting index 0 selects
            // 0. Deleting a sole stroke answers 0 for an empty list.
            return p == strokes.size() && p > 0 ? p - 1 : p;
        case kParamMoveEarlier: {
            const std::uint64_t q = p > 0 ? p - 1 : 0;
            // At the front q equals p and the swap changes nothing; otherwise the selection
            // follows the stroke to its new place.
            std::swap(strokes[p], strokes[q]);
            return q;
        }
        case kParamMoveLater: {
            const std::uint64_t q = std::min(p + 1, n - 1);
            std::swap(strokes[p], strokes[q]);
            return q;
        }
        case kParamSelectedOpacity: {
            // A value that is no number is not applied: the stroke keeps its
            // opacity and the parameter shows it again.
            const double percent = params[kParamSelectedOpacity]->u.fs_d.value;
            if (strokes[p].mode != PaintMode::Invert && !std::isnan(percent)) {
                strokes[p].opacity = static_cast<float>(std::clamp(percent / 100.0, 0.0, 1.0));
            }
            return p;
        }
        default:
            applyLifetimeParams(in, params, strokes[p], index);
            return p;
    }
}

class ParamUiUpdater {
  public:
    ParamUiUpdater(const PF_InData* in, PF_ParamDef* params[])
        : in_(in), params_(params), suite_(in, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3) {}

    void update(PF_ParamIndex index, const PF_ParamDef& def) {
        throwIfHostError(suite_->PF_UpdateParamUI(in_->effect_ref, index, &def));
    }
    // The definition (or a copy already renamed) with PF_PUI_DISABLED as
    // asked; sent only when its flags differ from the parameter's.
    void setEnabled(PF_ParamIndex index, bool enabled, const PF_ParamDef* base = nullptr) {
        // A copy, so the parameter's own definition keeps its flags and the comparison below has
        // something to compare with.
        PF_ParamDef def = base != nullptr ? *base : *params_[index];
        def.ui_flags =
            enabled ? (def.ui_flags & ~PF_PUI_DISABLED) : (def.ui_flags | PF_PUI_DISABLED);
        if (def.ui_flags != params_[index]->ui_flags) {
            update(index, def);
        }
    }

  private:
    const PF_InData* in_;
    PF_ParamDef** params_;
    ScopedSuite<PF_ParamUtilsSuite3> suite_;
};

void setName(PF_ParamDef& def, const char* name) {
    // The text is cut to the field and ends in a zero; passing it through "%s" keeps a percent
    // sign in it literal.
    std::snprintf(def.name, sizeof def.name, "%s", name);
}

}  // namespace

PF_Err handleInspectorParamChange(PF_InData* in, PF_OutData*, PF_ParamDef* params[],
                                  PF_ParamIndex index) {
    if (params == nullptr || !isEditingOn(params) || isPaintingNow(in)) {
        return PF_Err_NONE;
    }
    if (index == kParamCurrentFrameOnly) {
        return updateParamsUi(in, params);  // the Stroke Stack reads the switch itself
    }
    // The test relies on the order of the parameter indices: one placed between these two reaches
    // editSelectedStroke, where an index without a case of its own is treated as a lifetime edit.
    if (index < kParamSelectedLifetime || index > kParamDeleteStroke) {
        return PF_Err_NONE;
    }
    std::vector<Stroke> strokes = loadStrokeCopy(in, params);
    const A_long v = params[kParamSelectedStroke]->u.sd.value;
    // The test for v below 1 comes first, so a negative value is not cast to a huge unsigned one.
    if (v < 1 || static_cast<std::uint64_t>(v) > strokes.size()) {
        return PF_Err_NONE;  // nothing is edited without a valid selection
    }
    const std::uint64_t p =
        editSelectedStroke(in, params, strokes, static_cast<std::uint64_t>(v - 1), index);
    assignUniqueStrokeIds(strokes);
    writeStrokeStack(in, params, strokes);
    // The parameters show the stroke as stored: a value not applied snaps back.
    syncInspectorParams(in, params, strokes, p);
    refreshParamsUiAfterEdit(in, params);
    return PF_Err_NONE;
}

void refreshParamsUiAfterEdit(PF_InData* in, PF_ParamDef* params[]) noexcept {
    try {
        updateParamsUi(in, params);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the edit is made; the UI catches up later
    }
}

namespace ae {

PF_Err updateParamsUi(PF_InData* in, PF_ParamDef* params[]) {
    if (params == nullptr) {
        return PF_Err_NONE;
    }
    ParamUiUpdater ui(in, params);
    PF_ParamDef toolbar = *params[kParamEraseRestore];
    setName(toolbar, "Brenvallis");
    toolbar.ui_flags &= ~PF_PUI_DISABLED;
    ui.update(kParamEraseRestore, toolbar);

    PF_ParamDef stack = *params[kParamStrokeStack];
    char name[sizeof stack.name];
    std::snprintf(name, sizeof name, "Stroke Stack | F %lld",
                  static_cast<long long>(currentFrame(in)));
    // The host's name field need not end in a zero: compare within it.
    if (std::strncmp(name, stack.name, sizeof stack.name) != 0) {
        setName(stack, name);
        ui.update(kParamStrokeStack, stack);
    }

    PreviewDocumentRef live = processCaches().previews.liveDocument(in);
    // Taken before the document is moved out of live below.
    const bool painting = static_cast<bool>(live);
    const std::shared_ptr<const Document> document =
        painting ? std::move(live.document)
                 : loadMaskDocument(in, params[kParamMaskStrokes]->u.arb_d.value);
    const std::vector<Stroke>& strokes = document->strokes;
    const std::uint64_t p = selectedStrokeIndex(params, strokes);
    const bool editing = isEditingOn(params);
    ui.setEnabled(kParamBrushDuration, editing);
    ui.setEnabled(kParamBrushPressure, editing);
    // Starts from the renamed copy, so that changing the flags does not send the old name again.
    ui.setEnabled(kParamStrokeStack, editing && !painting, &stack);
    ui.setEnabled(kParamCurrentFrameOnly, editing && !painting);

    const bool selected = editing && !painting && p < strokes.size();
    // s is null without a selection; the tests below read it only after selected has been found
    // true.
    const Stroke* s = selected ? &strokes[p] : nullptr;
    ui.setEnabled(kParamSelectedLifetime, selected);
    // A Constant stroke enables neither frame, a Single only Start, and a Range both.
    ui.setEnabled(kParamStartFrame, selected && s->lifetime != StrokeLifetime::Constant);
    ui.setEnabled(kParamEndFrame, selected && s->lifetime == StrokeLifetime::Range);
    ui.setEnabled(kParamSelectedOpacity, selected && s->mode != PaintMode::Invert);
    ui.setEnabled(kParamMoveEarlier, selected && p > 0);
    ui.setEnabled(kParamMoveLater, selected && p + 1 < strokes.size());
    ui.setEnabled(kParamDeleteStroke, selected);
    return PF_Err_NONE;
}

}  // namespace ae
}  // namespace brenvallis
