/*
 * Loads a saved mask into a fresh effect instance, sends the plug-in one draw event for its panel
 * and keeps the drawing as a picture. runPanelCommand reads the options and the mask file,
 * runPanel sets up module, session and parameters, drawPanel opens the panel and draws, and
 * writeImage gets the surface recorded in the session's drawbot. Writing therefore has to follow a
 * successful draw and come before the session is gone. The parameters are destroyed before the
 * global setdown, and the host is checked for leftovers last.
 */
#include "simhost/tools/panel_tool.h"

#include <cstdio>
#include <cstdlib>

#include "sdk/ae_errors.h"
#include "sdk/ae_params.h"
#include "simhost/host/arbitrary_host.h"
#include "simhost/host/event_host.h"
#include "simhost/host/param_set.h"
#include "simhost/host/plugin_module.h"
#include "simhost/host/plugin_session.h"
#include "simhost/host/sim_clock.h"
#include "simhost/images/drawbot_image.h"
#include "simhost/tools/file_bytes.h"
#include "simhost/tools/mask_file.h"
#include "simhost/tools/plugin_error_text.h"
#include "simhost/tools/tool_options.h"

namespace brenvallis::simhost {
namespace {

// Parameter 1 ("Enable Painting"), 2 (the panel's control area) and 13
// ("Mask Strokes").
constexpr PF_ParamIndex kEnablePainting = 1;
constexpr PF_ParamIndex kPanelParam = 2;
constexpr PF_ParamIndex kMaskStrokes = 13;
// Starts at 0,0, so right and bottom are also the width and height; drawPanel passes them as the
// surface size.
constexpr PF_Rect kPanelArea{0, 0, 488, 544};

struct PanelOptions {
    std::string mask, png, plugin;
    bool hover = false;
    PF_Point hoverAt{};
    bool editing = true;
};

// "120,45" gives h 120 and v 45. Negative and outlying coordinates are accepted, so the pointer
// can be put outside the control area. A refused value leaves point unchanged.
std::string readPoint(const std::string& value, PF_Point& point) {
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos) {
        return "must be X,Y";
    }
    std::int64_t x = 0, y = 0;
    if (const std::string why = readWhole(value.substr(0, comma), -100000, 100000, x);
        !why.empty()) {
        return "X " + why;
    }
    if (const std::string why = readWhole(value.substr(comma + 1), -100000, 100000, y);
        !why.empty()) {
        return "Y " + why;
    }
    point = {static_cast<A_long>(x), static_cast<A_long>(y)};
    return {};
}

ToolCommand panelCommand(PanelOptions& o) {
    ToolCommand c;
    c.name = "panel";
    c.synopsis = "--mask FILE --png OUT.png [options]";
    c.about =
        "Draws the effect's Effect Controls panel, its 488 x 544 control area (the brush\n"
        "toolbar and the alpha-mode strip over the Stroke Stack of the mask), into a PNG.";
    // The setters write into o through references, so o must outlive the command.
    auto text = [](std::string& into) {
        return [&into](const std::string& v) {
            into = v;
            return v.empty() ? std::string("must not be empty") : std::string();
        };
    };
    c.options = {
        {"--mask", "FILE", "the \"Mask Strokes\" value, binary or \"BVM5:\" text", "", text(o.mask),
         true},
        {"--png", "OUT.png", "the picture of the control area", "", text(o.png), true},
        {"--hover", "X,Y",
         "first moves the pointer to that point of the area: the control there is drawn lit, and "
         "the Info text and the cursor the plug-in answered are printed",
         "",
         [&o](const std::string& v) {
             o.hover = true;
             return readPoint(v, o.hoverAt);
         }},
        {"--editing", "on|off", "\"Enable Painting\" (off draws the panel in Playback)", "on",
         [&o](const std::string& v) {
             int chosen = 0;
             std::string why = readChoice(v, {"on", "off"}, chosen);
             // readChoice stores the position in the list, so "on" is 0 and "off" is 1, the
             // reverse of the usual truth values.
             o.editing = chosen == 0;
             return why;
         }},
        {"--plugin", "MODULE", "the plug-in module", "the one beside simhost", text(o.plugin)},
    };
    return c;
}

// The text is printed straight after the cursor's number, hence the leading space; an unlisted
// cursor gives an empty string and shows as the bare number.
const char* cursorName(PF_CursorType cursor) {
    switch (cursor) {
        case 2:
            return " (the default pointer)";
        case 23:
            return " (a clickable control)";
        case 52:
            return " (a horizontal value drag)";
        default:
            return "";
    }
}

// The mask handle replaces the default value, which the set then owns.
void installMask(ParamSet& params, PF_Handle mask) {
    PF_ParamDef& def = params[kMaskStrokes];
    // The check allows for a parameter without a value. The disposal has to come before the
    // assignment: afterwards it would release the new mask and lose the old one.
    if (def.u.arb_d.value != nullptr) {
        ArbitraryHost(params.host(), def.u.arb_d.id).dispose(def.u.arb_d.value);
    }
    def.u.arb_d.value = mask;
}

// Opens the panel, moves the pointer, draws once; the drawing is the last
// recorded surface.
int drawPanel(PluginSession& session, ParamSet& params, const PanelOptions& o) {
    SimClock clock;
    EventHost events(session.host(), params, clock);
    // The hover and the draw go to this same context, so what the pointer changed in the panel can
    // show in the picture.
    const EventHost::ContextId panel = events.openEffectControls(kPanelParam, kPanelArea);
    if (o.hover) {
        const EventOutcome hover = events.hover(panel, o.hoverAt);
        if (hover.err != PF_Err_NONE) {
            std::fprintf(stderr, "simhost panel: the plug-in refused the pointer: %s\n",
                         pluginErrorText(hover.err, session.host().out.returnMessage()).c_str());
            events.closeAll();
            return 1;
        }
        // What a person sees at the pointer: the Info panel's two lines and
        // the cursor.
        const std::string at = std::to_string(o.hoverAt.h) + "," + std::to_string(o.hoverAt.v);
        // events is new in this function, so the texts listed come from opening the panel and from
        // the hover, not from earlier work on the session.
        for (const InfoText& info : events.infoTexts()) {
            std::printf("hover %s: the Info panel says \"%s\" / \"%s\"\n", at.c_str(),
                        info.title.c_str(), info.hint.c_str());
        }
        if (events.infoTexts().empty()) {
            std::printf("hover %s: no Info text\n", at.c_str());
        }
        std::printf("hover %s: the cursor is %d%s\n", at.c_str(), static_cast<int>(hover.cursor),
                    cursorName(hover.cursor));
    }
    DrawbotHost& drawbot = session.host().drawbot;
    // One draw event on a surface of the panel's size.
    PF_EventExtra draw{};
    draw.e_type = PF_Event_DRAW;
    draw.u.draw.update_rect = kPanelArea;
    draw.u.draw.depth = 32;
    // The surface is opened before the event is sent and closed right after it, ahead of the error
    // checks, so a refused draw does not leave it open.
    drawbot.beginDraw(events.context(panel), kPanelArea.right, kPanelArea.bottom);
    const EventOutcome drawn = events.send(panel, draw);
    drawbot.endDraw(events.context(panel));
    events.closeAll();
    if (drawn.err != PF_Err_NONE) {
        std::fprintf(stderr, "simhost panel: the plug-in refused the draw: %s\n",
                     pluginErrorText(drawn.err, session.host().out.returnMessage()).c_str());
        return 1;
    }
    // A draw without an error is not enough: the plug-in must also report it handled and record at
    // least one operation, or a blank picture would pass for a panel.
    if (!drawn.handled() || drawbot.lastSurface().ops.empty()) {
        std::fprintf(stderr, "simhost panel: the plug-in drew nothing\n");
        return 1;
    }
    // Has to follow closeAll, since closedWithState tells of state still held when the contexts
    // were closed.
    if (!drawbot.tidy() || events.closedWithState() != 0) {
        std::fprintf(stderr, "simhost panel: the plug-in left drawing objects or panel state\n");
        return 1;
    }
    return 0;
}

int writeImage(const DrawbotSurfaceRecord& surface, const std::string& path) {
#if defined(_WIN32)
    (void)surface;
    std::printf("%s: %zu operations recorded; images are painted by the native simhost\n",
                path.c_str(), surface.ops.size());
    return 0;
#else
    if (const FileStatus wrote = writePng(path, paintDrawbotSurface(surface)); !wrote) {
        std::fprintf(stderr, "simhost panel: %s\n", wrote.error.c_str());
        return 1;
    }
    std::printf("%s: %dx%d\n", path.c_str(), surface.width, surface.height);
    return 0;
#endif
}

int runPanel(const PanelOptions& o, const std::vector<std::uint8_t>& maskFile) {
    PluginModule module(o.plugin);
    if (!module.loaded()) {
        std::fprintf(stderr, "simhost panel: cannot load %s: %s\n", o.plugin.c_str(),
                     module.error().c_str());
        return 1;
    }
    PluginSession session(module.effectMain(), module.pluginDataEntry());
    if (const PF_Err err = session.start(); err != PF_Err_NONE) {
        std::fprintf(stderr, "simhost panel: global setup failed: %s\n",
                     pluginErrorText(err).c_str());
        return 1;
    }
    int result = 1;
    {
        // The inner block ends the life of the parameter set before session.stop, so that its
        // values, the mask among them, do not outlast the setdown or count against the tidy check.
        ParamSet params(session.host());
        PF_Handle mask = nullptr;
        if (const PF_Err err = params.setup(); err != PF_Err_NONE) {
            std::fprintf(stderr, "simhost panel: params setup failed: %s\n",
                         pluginErrorText(err, session.host().out.returnMessage()).c_str());
        } else if (const PF_Err err2 = session.loadMask(maskFile, &mask); err2 != PF_Err_NONE) {
            std::fprintf(stderr, "simhost panel: %s: the plug-in refused the mask: %s\n",
                         o.mask.c_str(),
                         maskRefusalText(err2, session.lastMessage(), maskFile).c_str());
        } else {
            installMask(params, mask);
            params[kEnablePainting].u.bd.value = o.editing ? 1 : 0;
            result = drawPanel(session, params, o);
            // After a failed draw no picture is written, because the last surface may be empty or
            // incomplete.
            if (result == 0) {
                result = writeImage(session.host().drawbot.lastSurface(), o.png);
            }
        }
    }
    // Reached after a failure above as well, so a started session is stopped in either case. An
    // error here or in the tidy check makes the result 1, even though the picture may already be
    // written.
    if (const PF_Err err = session.stop(); err != PF_Err_NONE) {
        std::fprintf(stderr, "simhost panel: global setdown failed: %s\n",
                     pluginErrorText(err).c_str());
        result = 1;
    }
    if (!session.host().tidy()) {
        std::fprintf(stderr, "simhost panel: the host is not tidy after the draw\n");
        result = 1;
    }
    return result;
}

}  // namespace

int runPanelCommand(const std::vector<std::string>& args, const char* programPath) {
    PanelOptions o;
    // Set before the options are read, so that --plugin replaces it.
    o.plugin = defaultPluginPath(programPath);
    std::vector<std::string> positionals;
    if (const int status = readToolArgs(panelCommand(o), args, positionals); status >= 0) {
        return status;
    }
    // Comes before the mask is read and the plug-in loaded, so a bad output path ends the command
    // before the longer work.
    if (const FileStatus ready = prepareOutputFile(o.png); !ready) {
        std::fprintf(stderr, "simhost panel: %s\n", ready.error.c_str());
        return 1;
    }
    std::vector<std::uint8_t> maskFile;
    if (const FileStatus read = readFileBytes(o.mask, maskFile); !read) {
        std::fprintf(stderr, "simhost panel: %s\n", read.error.c_str());
        return 1;
    }
    return runPanel(o, maskFile);
}

}  // namespace brenvallis::simhost
