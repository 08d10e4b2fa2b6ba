/*
 * Draws six alpha-mode buttons and turns a click on one into a write of its popup parameter.
 * Drawing, hit-testing and the Info lines all read the same option table, so a button's picture
 * and its clickable spot move together. Events are filtered by type, window, area and row before
 * the parameters are touched. The selection is read from the parameters each time, so a click
 * writes the parameter and then asks for a redraw.
 */
#include "panel/alpha_mode_strip.h"

#include <algorithm>
#include <cstdint>

#include "host/event_context.h"
#include "host/host_error.h"
#include "host/params.h"
#include "panel/alpha_mode_canvas.h"
#include "panel/panel_event.h"
#include "panel/stroke_identity.h"
#include "platform/pointer_state.h"
#include "sdk/ae_flags.h"

namespace brenvallis {

// Table order decides overlapping hits as well as paint order. The x values sit 34 either side of
// a column's centre, and the label widths here are for drawing; hit-testing caps them at 68.
const std::array<AlphaModeOption, 6> kAlphaModeOptions{{
    {ae::kParamIncomingAlpha, ae::kPopupPreserve, 45, 112, 72, "Preserve",
     "Preserve incoming alpha; painting scales the visibility of the incoming pixels"},
    {ae::kParamIncomingAlpha, ae::kPopupEditable, 113, 112, 68, "Editable",
     "Treat incoming alpha as editable; Restore raises it using the colour available at this "
     "effect"},
    {ae::kParamInputAlpha, ae::kPopupPremultiplied, 202, 112, 96, "Premultiplied",
     "Interpret incoming RGB as already multiplied by alpha"},
    {ae::kParamInputAlpha, ae::kPopupStraight, 270, 112, 68, "Straight",
     "Interpret incoming RGB independently of alpha"},
    {ae::kParamOutputAlpha, ae::kPopupPremultiplied, 359, 112, 96, "Premultiplied",
     "Output RGB multiplied by the resulting alpha"},
    {ae::kParamOutputAlpha, ae::kPopupStraight, 427, 112, 68, "Straight",
     "Output RGB independently of the resulting alpha"},
}};

namespace {

using namespace alpha_strip_colours;

struct ColumnTitle {
    float x;
    const char* text;
};
// Each centre is the midpoint of its two buttons, such as (45 + 113) / 2 = 79, so moving a button
// pair means moving its title.
constexpr std::array<ColumnTitle, 3> kColumnTitles{{
    {79, "Incoming Alpha"},
    {236, "Input Alpha"},
    {393, "Output Alpha"},
}};

bool isSelected(PF_ParamDef* params[], const AlphaModeOption& o) {
    return params[o.paramIndex]->u.pd.value == o.value;
}

const char* settingName(PF_ParamIndex paramIndex) {
    switch (paramIndex) {
        case ae::kParamIncomingAlpha:
            return "incoming alpha: ";
        case ae::kParamInputAlpha:
            return "input alpha: ";
        default:
            return "output alpha: ";
    }
}

// A click or cursor event of parameter 2's area inside the strip's rows;
// anything else the strip leaves alone.
bool isStripPointerEvent(const PF_EventExtra& e) {
    if (e.e_type != PF_Event_DO_CLICK && e.e_type != PF_Event_ADJUST_CURSOR) {
        return false;
    }
    // The context is dereferenced unchecked here, so the caller has to rule out a null one first.
    if (ae::eventContext(&e)->w_type != PF_Window_EFFECT) {
        return false;
    }
    if (e.e_type == PF_Event_DO_CLICK && clickBelongsToDrag(e)) {
        return false;
    }
    if (!isParam2ControlArea(e)) {
        return false;
    }
    if (e.e_type == PF_Event_ADJUST_CURSOR && platform::isMiddleOrRightButtonDown()) {
        return false;
    }
    // With the frame's top at 50, a pointer at 170 gives row 120, inside the strip.
    const std::int64_t ay = std::int64_t{eventPoint(e).v} - e.effect_win.current_frame.top;
    return ay >= kAlphaStripTop && ay < kAlphaStripBottom;
}

// A checker of 2 x 2 squares of 5 pixels at (a, b).
void drawChecker(AlphaModeCanvas& c, float a, float b) {
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            c.fillRect(a + 5.0f * static_cast<float>(j), b + 5.0f * static_cast<float>(i), 5, 5,
                       (i + j) % 2 == 1 ? kCheckerDark : kCheckerLight);
        }
    }
}

}  // namespace

const AlphaModeOption* hitTestAlphaModePoint(float ax, float ay) {
    for (const AlphaModeOption& o : kAlphaModeOptions) {
        // The button's centre is 43 below the option's top, row 155 for y = 112; 441 is 21
        // squared, which avoids a square root.
        const float dy = ay - o.y - 43.0f;
        const float dx = ax - o.x;
        // Capping at 68 keeps neighbours apart: Premultiplied at 202 covers 168 up to 236, where
        // Straight begins, whereas its full 96 would reach 250. The half-open test gives column
        // 236 to Straight alone.
        const float w = std::min(o.width, 68.0f);
        const bool inLabel =
            ax >= o.x - w / 2.0f && ax < o.x + w / 2.0f && ay >= o.y + 66.0f && ay < o.y + 85.0f;
        if (dy * dy + dx * dx <= 441.0f || inLabel) {
            return &o;
        }
    }
    return nullptr;
}

const AlphaModeOption* hitTestAlphaMode(const PF_Rect& area, PF_Point point) {
    if (!pointInRect(area, point)) {
        return nullptr;
    }
    return hitTestAlphaModePoint(static_cast<float>(std::int64_t{point.h} - area.left),
                                 static_cast<float>(std::int64_t{point.v} - area.top));
}

AlphaModeInfoLines alphaModeInfoLines(const AlphaModeOption& option) {
    return {std::string("Brenvallis ") + settingName(option.paramIndex) + option.label,
            option.tooltip};
}

void showAlphaModeInfo(const PF_EventExtra& event, const AlphaModeOption& option) {
    if (event.cbs.info_draw_text == nullptr) {
        return;
    }
    const AlphaModeInfoLines lines = alphaModeInfoLines(option);
    event.cbs.info_draw_text(event.cbs.refcon, lines.title.c_str(), lines.hint.c_str());
}

bool handleAlphaModeStripEvent(PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                               PF_EventExtra* event) {
    if (ae::eventContext(event) == nullptr || !isStripPointerEvent(*event)) {
        return false;
    }
    PF_EventExtra& e = *event;
    // Checked after the filter, so an event outside the strip is declined even without parameters.
    if (params == nullptr) {
        ae::throwHostError(PF_Err_BAD_CALLBACK_PARAM);
    }
    const AlphaModeOption* option = hitTestAlphaMode(e.effect_win.current_frame, eventPoint(e));
    if (e.e_type == PF_Event_ADJUST_CURSOR) {
        e.u.adjust_cursor.set_cursor = option != nullptr ? kCursorClickable : kCursorDefault;
        if (option != nullptr) {
            showAlphaModeInfo(e, *option);
        }
        e.evt_out_flags |= PF_EO_HANDLED_EVENT;
        return true;
    }
    // A click that misses the options, or is not a plain left click, is still taken but changes
    // nothing and leaves the handled flag as it was.
    if (!isPlainLeftClick() || option == nullptr) {
        return true;
    }
    // No drag is wanted, so the host is told not to send any and the slot the brush toolbar uses
    // for its drag tag is emptied.
    e.u.do_click.send_drag = 0;
    e.u.do_click.continue_refcon[0] = 0;
    e.evt_out_flags |= PF_EO_HANDLED_EVENT;
    showAlphaModeInfo(e, *option);
    // Choosing the current option again just repeats its Info lines, with no write and no redraw.
    if (!isSelected(params, *option)) {
        setParamIfChanged(params, option->paramIndex, static_cast<int>(option->value));
        if (out != nullptr) {
            out->out_flags |= PF_OutFlag_REFRESH_UI;
        }
        e.evt_out_flags |= PF_EO_ALWAYS_UPDATE;
        invalidatePanelNow(in, e);
    }
    return true;
}

void drawAlphaModeIcon(AlphaModeCanvas& c, const AlphaModeOption& o, bool selected) {
    const float x = o.x;
    const float cy = o.y + 43.0f;
    // Icon holes are painted in the button's face colour, so this must match the inner disc drawn
    // by drawAlphaModeStrip.
    const DRAWBOT_ColorRGBA face = selected ? kSelectedFill : kDarkWell;
    if (o.paramIndex == ae::kParamIncomingAlpha && o.value == ae::kPopupPreserve) {
        // A padlock.
        c.fillCircle(x, cy - 5, 8, kLightInk);
        // Radius 5 inside radius 8 leaves a ring 3 thick; the body painted next hides its lower
        // part, leaving the shackle.
        c.fillCircle(x, cy - 5, 5, face);
        c.fillRect(x - 11, cy - 3, 22, 16, kLightInk);
        c.fillCircle(x, cy + 3, 2, face);
        c.fillRect(x - 1.5f, cy + 3, 3, 6, face);
    } else if (o.paramIndex == ae::kParamIncomingAlpha) {
        // A sheet and a pencil.
        c.fillRect(x - 12, cy - 11, 20, 23, kLightInk);
        c.fillRect(x - 9, cy - 8, 14, 17, face);
        c.fillRect(x + 2, cy - 12, 10, 14, face);
        c.fillPolygon(
            std::array<float, 8>{x - 4, cy + 5, x + 8, cy - 9, x + 13, cy - 4, x + 1, cy + 10},
            kLightInk);
        c.fillPolygon(std::array<float, 6>{x - 8, cy + 14, x - 4, cy + 5, x + 1, cy + 10}, kAccent);
    } else if (o.value == ae::kPopupStraight) {
        // Two separate squares.
        c.fillRect(x - 15, cy - 7, 14, 14, kLightInk);
        c.fillRect(x + 1, cy - 7, 14, 14, kLightInk);
        drawChecker(c, x + 3, cy - 5);
    } else {
        // Two overlapping squares.
        c.fillRect(x - 13, cy - 13, 16, 16, kLightInk);
        // The grey square is one pixel larger on each side than the light one over it, which
        // outlines it against the square behind.
        c.fillRect(x - 3, cy - 3, 16, 16, kFrameGrey);
        c.fillRect(x - 2, cy - 2, 14, 14, kLightInk);
        drawChecker(c, x, cy);
    }
}

void drawAlphaModeStrip(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event) {
    if (event == nullptr || (event->evt_in_flags & PF_EI_DONT_DRAW) != 0) {
        return;
    }
    const PF_UnionableRect& frame = event->effect_win.current_frame;
    const std::int64_t areaHeight = std::int64_t{frame.bottom} - frame.top;
    // Without this a short area would give the canvas a clip of zero or negative height.
    if (areaHeight <= kAlphaStripTop) {
        return;
    }
    if (params == nullptr) {
        ae::throwHostError(PF_Err_BAD_CALLBACK_PARAM);
    }
    AlphaModeCanvas c(in, event);
    const float bandHeight =
        static_cast<float>(std::min<std::int64_t>(areaHeight, kAlphaStripBottom) - kAlphaStripTop);
    c.fillRect(0, static_cast<float>(kAlphaStripTop), c.width(), bandHeight, kBackground);
    c.fillRect(158, 120, 1, 72, kFrameGrey);
    c.fillRect(315, 120, 1, 72, kFrameGrey);
    for (const ColumnTitle& title : kColumnTitles) {
        c.drawText(title.x, 128, 148, title.text, kLightInk);
    }
    for (const AlphaModeOption& o : kAlphaModeOptions) {
        const bool selected = isSelected(params, o);
        const float cy = o.y + 43.0f;
        // Painted back to front: a disc of radius 21, the same as the hit radius, then one of 19
        // that leaves a 2-pixel ring, then icon and label.
        c.fillCircle(o.x, cy, 21, selected ? kAccent : kFrameGrey);
        c.fillCircle(o.x, cy, 19, selected ? kSelectedFill : kDarkWell);
        drawAlphaModeIcon(c, o, selected);
        c.drawText(o.x, o.y + 77.0f, o.width, o.label, selected ? kAccent : kLightInk);
    }
}

}  // namespace brenvallis
