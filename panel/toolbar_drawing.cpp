/*
 * Paints the brush toolbar for one draw event from filled rectangles, circles, polygons and text,
 * later shapes covering earlier ones. The entry point reads the parameter values once and bundles
 * them with the canvas, the toolbar state and the text colour into one look that the
 * control-drawing functions share. Frames come from the geometry table, while some glyphs have
 * literal coordinates, so moving a box there does not carry such a glyph along. Background comes
 * first and the open list last. Small pure functions turn values into text and icon levels.
 */
#include "panel/toolbar_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "host/params.h"
#include "panel/alpha_mode_strip.h"
#include "panel/stroke_stack_panel.h"
#include "panel/toolbar_canvas.h"
#include "panel/toolbar_geometry.h"

namespace brenvallis {

namespace {

using namespace toolbar_colours;
using Id = ToolbarControlId;

// These index the canvas's font list, so the order of the fonts there and the numbers here must
// change together.
constexpr std::size_t kFontDefault = 0;
constexpr std::size_t kFontSmall = 1;
constexpr std::size_t kFontValue = 2;
constexpr std::size_t kFontLabel = 3;
constexpr std::size_t kFontTarget = 4;

DRAWBOT_ColorRGBA withAlpha(DRAWBOT_ColorRGBA colour, double alpha) {
    colour.alpha = static_cast<float>(alpha);
    return colour;
}

void fillBox(ToolbarCanvas& c, const ToolbarBox& box, const DRAWBOT_ColorRGBA& colour) {
    c.fillRect(box.left, box.top, box.width, box.height, colour);
}

// What every part of one draw needs.
struct ToolbarLook {
    // The references point at drawBrushToolbar's arguments and locals, so a look must not outlive
    // that call.
    ToolbarCanvas& canvas;
    const BrushToolbarValues& values;
    const ToolbarState& state;
    bool editing;
    DRAWBOT_ColorRGBA ink;

    bool hovered(Id id) const { return state.hoverId == static_cast<std::int32_t>(id); }
};

void drawModeButton(const ToolbarLook& t) {
    ToolbarCanvas& c = t.canvas;
    // Hover lights this frame in playback mode too; the other controls light only while editing.
    fillBox(c, kModeButtonBox, t.editing || t.hovered(Id::Mode) ? kAccent : kFrameGrey);
    // The 44-pixel frame square is painted whole, then covered by a 42-pixel one at (9, 21), which
    // leaves a 1-pixel border.
    fillBox(c, kModeButtonBox.inset(1), t.editing ? kSelectedFill : kDarkWell);
    if (t.editing) {
        // A sheet with an open corner and a pencil over it.
        c.fillRect(18, 35, 2, 19, kGlyphWhite);
        c.fillRect(18, 52, 23, 2, kGlyphWhite);
        c.fillRect(39, 44, 2, 10, kGlyphWhite);
        c.fillRect(18, 35, 10, 2, kGlyphWhite);
        c.fillPolygon(std::array<float, 8>{25, 44, 37, 27, 43, 31, 31, 48}, kGlyphWhite);
        c.fillPolygon(std::array<float, 6>{24, 50, 25, 44, 31, 48}, kGlyphWhite);
        // Painted in the button's fill colour, so it must follow the shaft whose upper end it
        // covers.
        c.fillPolygon(std::array<float, 8>{36, 29, 37, 27, 43, 31, 42, 33}, kSelectedFill);
    } else {
        c.fillPolygon(std::array<float, 6>{23, 29, 23, 55, 42, 42}, kGlyphWhite);
    }
    c.drawText(32, 77, 64, t.editing ? "Editing Mode" : "Playback Mode", t.ink, TextAlign::Centre,
               kFontSmall);
}

void drawEraseRestore(const ToolbarLook& t) {
    ToolbarCanvas& c = t.canvas;
    for (const ToolbarRoundButton& b : kEraseRestoreButtons) {
        const bool restore = b.id == Id::Restore;
        const ToolbarDisc& d = b.disc;
        const DRAWBOT_ColorRGBA own = restore ? kRestoreGreen : kEraseRed;
        const bool selected =
            t.values.eraseRestore == (restore ? ae::kPopupRestore : ae::kPopupErase);
        // Hover lights the ring alone; selection also changes the well, the sign and the label.
        const bool lit = t.editing && (selected || t.hovered(b.id));
        c.fillCircle(d.cx, d.cy, d.radius, lit ? own : kFrameGrey);
        c.fillCircle(d.cx, d.cy, d.radius - 2, t.editing && selected ? kSelectedFill : kDarkWell);
        const DRAWBOT_ColorRGBA sign = t.editing && selected ? own : t.ink;
        c.fillRect(d.cx - 5, d.cy - 1, 10, 2, sign);
        if (restore) {
            c.fillRect(d.cx - 1, d.cy - 5, 2, 10, sign);
        }
        c.drawText(d.cx, 67, b.box.width, restore ? "Restore" : "Erase",
                   t.editing && selected ? kAccent : t.ink, TextAlign::Centre, kFontDefault);
    }
}

void drawSizeIcon(const ToolbarLook& t, float cx) {
    ToolbarCanvas& c = t.canvas;
    const int level = sizeIconLevel(t.values.size);
    // Radius 2 at level 0 and 13 at level 10, still 4 pixels clear of the signs beside it.
    c.fillCircle(cx, 61, 2.0f + 1.1f * static_cast<float>(level), t.ink);
    c.fillRect(cx - 24, 60.25f, 7, 1.5f, t.ink);
    c.fillRect(cx + 17, 60.25f, 7, 1.5f, t.ink);
    c.fillRect(cx + 19.75f, 57.5f, 1.5f, 7, t.ink);
}

// Rings whose stacked alphas reach the smoothstep opacity of their radius,
// around a solid core.
void drawHardnessIcon(const ToolbarLook& t, float cx) {
    ToolbarCanvas& c = t.canvas;
    const double h = toolbarIconLevel(t.values.hardness / 100.0) / 10.0;
    // Hardness 50 gives h = 0.5 and a core of 6.5; the minimum keeps a dot visible at level 0.
    const double core = std::max(13.0 * h, 0.6);
    if (h < 1.0) {
        double previous = 0.0;
        for (int k = 0; k < 8; ++k) {
            const double u = (k + 0.5) / 8.0;
            const double s = u * u * (3.0 - 2.0 * u);
            const double radius = 13.0 - (13.0 - core) * k / 8.0;
            // Laying alpha a over coverage p gives p + a (1 - p), so reaching s takes a = (s - p)
            // / (1 - p). The first ring has s = 0.011; the second needs s = 0.092 and so adds
            // 0.082. Even the last ring, at u = 0.9375, has s below 1, so the divisor stays above
            // zero.
            c.fillCircle(cx, 61, static_cast<float>(radius),
                         withAlpha(t.ink, (s - previous) / (1.0 - previous)));
            previous = s;
        }
    }
    c.fillCircle(cx, 61, static_cast<float>(core), t.ink);
}

void drawOpacityIcon(const ToolbarLook& t, float cx) {
    ToolbarCanvas& c = t.canvas;
    c.fillRect(cx - 13, 48, 26, 26, kFrameGrey);
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) {
            c.fillRect(cx - 12 + 6.0f * static_cast<float>(col), 49 + 6.0f * static_cast<float>(r),
                       6, 6, (r + col) % 2 == 1 ? kDarkWell : kCheckerLight);
        }
    }
    // Rounded to tenths, unlike the number above it: an opacity of 37.5 reads 37.5% but draws at
    // alpha 0.4.
    const double alpha = toolbarIconLevel(t.values.opacity / 100.0) / 10.0;
    c.fillPolygon(std::array<float, 6>{cx - 12, 49, cx + 12, 49, cx + 12, 73},
                  withAlpha(t.ink, alpha));
}

void drawFlowIcon(const ToolbarLook& t, float cx) {
    ToolbarCanvas& c = t.canvas;
    c.drawCapsule(cx, 61, kFrameGrey);
    const double flow = t.values.flow / 100.0;
    // std::clamp would let a NaN through, as its comparisons are false, so NaN becomes 0 first.
    const double f = std::isnan(flow) ? 0.0 : std::clamp(flow, 0.0, 1.0);
    // Each disc fades in over one third of the flow range: the centre first, then the two ends,
    // then the two between. At flow 50, 3 f is 1.5, so the centre is solid, the ends are at 0.5
    // and the other two are still clear.
    constexpr std::array<double, 5> kThresholds{1, 2, 0, 2, 1};
    for (int i = 0; i < 5; ++i) {
        const double alpha = std::clamp(3.0 * f - kThresholds[i], 0.0, 1.0);
        c.fillCircle(cx + 6.0f * static_cast<float>(i - 2), 61, 5.5f, withAlpha(t.ink, alpha));
    }
}

// The pen over the slider that pressure scales.
void drawPressureMarker(ToolbarCanvas& c, float mx) {
    c.fillCircle(mx, 49, 7, kAccent);
    c.fillCircle(mx, 49, 6, kDarkWell);
    c.fillRect(mx - 0.75f, 45, 1.5f, 4, kAccent);
    c.fillPolygon(std::array<float, 6>{mx - 2.5f, 48.5f, mx + 2.5f, 48.5f, mx, 51.5f}, kAccent);
    c.fillRect(mx - 3, 52.5f, 6, 1, kAccent);
}

void drawSliders(const ToolbarLook& t) {
    ToolbarCanvas& c = t.canvas;
    // The target's index doubles as an offset from the size parameter, so the slider parameters
    // must stay consecutive and in the order of the target list.
    const PF_ParamIndex pressureParam =
        ae::kParamBrushSize + pressureTargetIndex(t.values.pressureTarget);
    for (const ToolbarSliderSpec& s : kToolbarSliders) {
        const float cx = s.x + 32.0f;
        c.drawText(cx, 36, 68, toolbarValueText(s.paramIndex, t.values.sliderValue(s.paramIndex)),
                   t.editing ? kAccent : t.ink, TextAlign::Centre, kFontValue);
        // The drag test keeps the underline on when the pointer leaves the column in mid-drag.
        if (t.editing && (t.hovered(s.id) || t.state.draggedParam == s.paramIndex)) {
            c.fillRect(s.x + 10, 42, 44, 1, kAccent);
        }
        switch (s.id) {
            case Id::Size:
                drawSizeIcon(t, cx);
                break;
            case Id::Hardness:
                drawHardnessIcon(t, cx);
                break;
            case Id::Opacity:
                drawOpacityIcon(t, cx);
                break;
            // Flow is the default case, so a slider added to the table gets Flow's icon until it
            // has its own case.
            default:
                drawFlowIcon(t, cx);
                break;
        }
        // Follows the icon so that the marker lies on top of it.
        if (t.editing && t.values.pressure && pressureParam == s.paramIndex) {
            drawPressureMarker(c, s.x + 53.0f);
        }
        c.drawText(cx, 101, 72, s.label, t.ink, TextAlign::Centre, kFontLabel);
    }
}

// The pressure glyph is laid out in design units around (448, 22) and
// drawn scaled into the toggle's 57.6-pixel box (kPressureToggleBox) around
// (448, 52).
class GaugeGlyph {
  public:
    GaugeGlyph(ToolbarCanvas& canvas, DRAWBOT_ColorRGBA colour) : c_(canvas), g_(colour) {}

    // A 44-unit design square, x 426 to 470 and y 0 to 44, fills the toggle's box. Its corner
    // (426, 0) is 22 units from the centre each way, 22 x 57.6 / 44 = 28.8 pixels, and so lands on
    // (419.2, 23.2).
    DRAWBOT_PointF32 at(double x, double y) const {
        return {static_cast<float>(448.0 + (x - 448.0) * kScale),
                static_cast<float>(52.0 + (y - 22.0) * kScale)};
    }
    void rect(double x, double y, double w, double h, const DRAWBOT_ColorRGBA& colour) const {
        const DRAWBOT_PointF32 p = at(x, y);
        c_.fillRect(p.x, p.y, static_cast<float>(w * kScale), static_cast<float>(h * kScale),
                    colour);
    }
    void polygon(std::initializer_list<DRAWBOT_PointF32> design,
                 const DRAWBOT_ColorRGBA& colour) const {
        std::vector<DRAWBOT_PointF32> points;
        for (const DRAWBOT_PointF32& p : design) {
            points.push_back(at(p.x, p.y));
        }
        c_.fillPolygon(std::span<const DRAWBOT_PointF32>(points), colour);
    }
    // A band 1.6 wide around the arc of middle radius r below (448, 29).
    void arcBand(double r) const {
        std::vector<DRAWBOT_PointF32> points;
        // Walks the outer edge forwards and the inner edge backwards, so the outline closes
        // without crossing itself.
        for (int pass = 0; pass < 2; ++pass) {
            const double radius = pass == 0 ? r + 0.8 : r - 0.8;
            for (int k = 0; k <= 16; ++k) {
                const int step = pass == 0 ? k : 16 - k;
                // Angles run from 30 to 150 degrees. y grows downwards, so step 8, at 90 degrees,
                // is the arc's lowest point.
                const double a = (30.0 + 7.5 * step) * std::numbers::pi / 180.0;
                points.push_back(at(448.0 + radius * std::cos(a), 29.0 + radius * std::sin(a)));
            }
        }
        c_.fillPolygon(std::span<const DRAWBOT_PointF32>(points), g_);
    }
    void draw(bool arrows) const {
        arcBand(8.0);
        arcBand(12.0);
        rect(434, 4, 2.5, 8, g_);
        rect(459.5, 4, 2.5, 8, g_);
        polygon({{434, 10}, {462, 10}, {453, 25}, {443, 25}}, g_);
        // Hollows out the trapezoid by painting the well's colour over it, so it must match the
        // fill in drawPressureToggle.
        polygon({{438.5f, 12.5f}, {457.5f, 12.5f}, {451.5f, 22.5f}, {444.5f, 22.5f}}, kDarkWell);
        rect(446, 25, 4, 6, g_);
        const DRAWBOT_PointF32 bulb = at(448, 31);
        c_.fillCircle(bulb.x, bulb.y, static_cast<float>(2.0 * kScale), g_);
        if (arrows) {
            for (const float x0 : {430.0f, 466.0f}) {
                rect(x0 - 0.75, 9, 1.5, 8, g_);
                polygon({{x0 - 2.5f, 15.5f}, {x0 + 2.5f, 15.5f}, {x0, 20.0f}}, g_);
            }
        }
    }

  private:
    static constexpr double kScale = 57.6 / 44.0;
    ToolbarCanvas& c_;
    DRAWBOT_ColorRGBA g_;
};

void drawPressureToggle(const ToolbarLook& t) {
    ToolbarCanvas& c = t.canvas;
    const bool live = t.editing && t.values.pressure;
    // With pressure off, hover lights the frame while the gauge stays muted and without arrows.
    const bool framed = t.editing && (t.values.pressure || t.hovered(Id::PressureToggle));
    fillBox(c, kPressureToggleBox, framed ? kAccent : kFrameGrey);
    fillBox(c, kPressureToggleBox.inset(1), kDarkWell);
    GaugeGlyph(c, live ? kAccent : kMutedGauge).draw(live);
}

void drawPressureTargetBox(const ToolbarLook& t) {
    ToolbarCanvas& c = t.canvas;
    const bool live = t.editing && t.values.pressure;
    // An open list keeps the box framed wherever the pointer is, but nothing lights it while
    // pressure is off.
    const bool framed = live && (t.state.dropdownOpen || t.hovered(Id::PressureTarget));
    const ToolbarBox& box = kPressureTargetBox;
    fillBox(c, box, framed ? kAccent : kFrameGrey);
    fillBox(c, box.inset(1), kDarkWell);
    const DRAWBOT_ColorRGBA ink = live ? kEditingInk : kPlaybackInk;
    c.drawText(box.left + 3, box.top + 15, 51,
               kPressureTargetNames[pressureTargetIndex(t.values.pressureTarget)], ink,
               TextAlign::Left, kFontTarget);
    // The list's arrow at the right end.
    const float ax = box.right() - 10;
    const float ay = box.top + 9;
    c.fillPolygon(std::array<float, 6>{ax, ay, ax + 6, ay, ax + 3, ay + 4}, ink);
}

// An infinity sign as a band 2 pixels wide along the figure-eight curve
// around (x, y).
void drawInfinity(ToolbarCanvas& c, float x, float y, const DRAWBOT_ColorRGBA& colour) {
    constexpr int kSteps = 48;
    std::array<DRAWBOT_PointF32, 2 * kSteps> points{};
    for (int k = 0; k < kSteps; ++k) {
        const double a = k * 2.0 * std::numbers::pi / kSteps;
        // sin a cos a is half of sin 2a, so y swings 4 pixels each way twice per turn while x
        // swings 8.5 once, which makes the two loops.
        const double px = x + 8.5 * std::cos(a);
        const double py = y + 8.0 * std::sin(a) * std::cos(a);
        const double dx = -8.5 * std::sin(a);
        const double dy = 8.0 * std::cos(2.0 * a);
        // (dx, dy) is the curve's derivative. Where sin a is 0, cos 2a is 1 and dy is 8, so the
        // length is never zero.
        const double length = std::hypot(dx, dy);
        const double nx = -dy / length;
        const double ny = dx / length;
        points[k] = {static_cast<float>(px + nx), static_cast<float>(py + ny)};
        // The second edge fills the array from its end, so the polygon goes along one side and
        // returns along the other. At k = 0 the normal is (-1, 0), which puts points[0] at x + 7.5
        // and points[95] at x + 9.5.
        points[2 * kSteps - 1 - k] = {static_cast<float>(px - nx), static_cast<float>(py - ny)};
    }
    c.fillPolygon(std::span<const DRAWBOT_PointF32>(points), colour);
}

void drawDurationButtons(const ToolbarLook& t) {
    ToolbarCanvas& c = t.canvas;
    for (const ToolbarRoundButton& b : kDurationButtons) {
        const bool single = b.id == Id::Single;
        const float x = b.disc.cx;
        const float y = b.disc.cy;
        const bool selected = t.values.duration == (single ? ae::kPopupSingle : ae::kPopupConstant);
        const bool lit = t.editing && (selected || t.hovered(b.id));
        c.fillCircle(x, y, b.disc.radius, lit ? kAccent : kFrameGrey);
        // The film frame's window and holes are painted in this colour too, to match the disc
        // behind them.
        const DRAWBOT_ColorRGBA inner = t.editing && selected ? kSelectedFill : kDarkWell;
        c.fillCircle(x, y, b.disc.radius - 2, inner);
        if (single) {
            // A film frame with its sprocket holes.
            c.fillRect(x - 9, y - 7, 18, 14, t.ink);
            c.fillRect(x - 7, y - 3, 14, 6, inner);
            for (const float d : {-6.0f, 0.0f, 6.0f}) {
                c.fillRect(x - 1 + d, y - 6, 2, 2, inner);
                c.fillRect(x - 1 + d, y + 4, 2, 2, inner);
            }
        } else {
            drawInfinity(c, x, y, t.ink);
        }
        c.drawText(x, b.box.top + 9, b.box.width, single ? "Single" : "Constant",
                   t.editing && selected ? kAccent : t.ink, TextAlign::Centre, kFontDefault);
    }
}

void drawDropdownList(const ToolbarLook& t) {
    ToolbarCanvas& c = t.canvas;
    // Filled whole, with the rows' wells laid on it. Row 0 covers y 117 to 137 and row 1 starts at
    // 139, so the grey left showing forms a 1-pixel border and 2-pixel dividers.
    fillBox(c, kPressureTargetList, kFrameGrey);
    for (std::int32_t j = 0; j < kPressureTargetRows; ++j) {
        // Marks the highlighted row, not the current target; a value outside 0 to 3 marks none.
        const bool lit = j == t.state.highlightedRow;
        const ToolbarBox row = pressureTargetRowBox(j);
        fillBox(c, row, lit ? kSelectedFill : kDarkWell);
        c.drawText(row.left + 2, row.top + 14, row.width - 4, kPressureTargetNames[j],
                   lit ? kAccent : t.ink, TextAlign::Left, kFontTarget);
    }
}

}  // namespace

std::string toolbarValueText(PF_ParamIndex paramIndex, double value) {
    char text[64];
    // Rounding comes before the suffix test, so 99.96 becomes 100.0 and is shown as 100%.
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string shown = text;
    if (paramIndex == ae::kParamBrushSize) {
        return shown;
    }
    if (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, ".0") == 0) {
        shown.resize(shown.size() - 2);
    }
    return shown + "%";
}

int toolbarIconLevel(double v) {
    // Converting NaN to int is undefined, and the clamp below would pass it through. Infinities
    // end at 0 or 10.
    if (std::isnan(v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(std::floor(10.0 * v + 0.5), 0.0, 10.0));
}

int sizeIconLevel(double brushSize) {
    // Clamping first keeps zero and negative sizes out of the logarithm. NaN counts as size 1,
    // which is level 0.
    const double size = std::isnan(brushSize) ? 1.0 : std::clamp(brushSize, 1.0, 8192.0);
    // 8192 is 2 to the 13th. Size 100 gives 6.64 / 13 = 0.511, which is level 5.
    return toolbarIconLevel(std::clamp(std::log2(size) / 13.0, 0.0, 1.0));
}

void drawBrushToolbar(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* event,
                      const ToolbarState& state) {
    if (event == nullptr || (event->evt_in_flags & PF_EI_DONT_DRAW) != 0) {
        return;
    }
    const BrushToolbarValues values = readBrushToolbarValues(params);
    ToolbarCanvas canvas(in, event);
    // Lets toolbar coordinates be used as they stand: toolbar y 12 falls on the area's top edge,
    // so the background starts at 12.
    canvas.moveOrigin(0.0f, -static_cast<float>(kToolbarYOffset));
    const ToolbarLook look{canvas, values, state, values.editing,
                           values.editing ? kEditingInk : kPlaybackInk};
    canvas.fillRect(0, 12, canvas.width(), canvas.height(), kBackground);
    canvas.fillRect(155, 20, 1, 103, kFrameGrey);
    canvas.fillRect(413, 20, 1, 103, kFrameGrey);
    drawModeButton(look);
    drawEraseRestore(look);
    drawSliders(look);
    drawPressureToggle(look);
    drawPressureTargetBox(look);
    drawDurationButtons(look);
    canvas.fillRect(8, 123, canvas.width() - 16, 1, kFrameGrey);
    drawAlphaModeStrip(in, params, event);
    StrokeStackPanel::handleDrawEvent(in, params, event);
    // Comes last because the list spans y 116 to 204, past the rule at 123, and has to cover what
    // the calls above drew there. An open flag still set in the state shows nothing once editing
    // or pressure is off.
    if (state.dropdownOpen && values.editing && values.pressure) {
        drawDropdownList(look);
    }
    // Set by OR to keep other output flags, and last, so an exception thrown above skips it.
    event->evt_out_flags |= PF_EO_HANDLED_EVENT;
}

}  // namespace brenvallis
