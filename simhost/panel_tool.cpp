/*
 * Draws the plug-in's control panel once, for a given mask, and saves the picture as a PNG.
 * runPanelCommand parses the arguments and reads the mask, runPanel starts the plug-in and
 * installs the mask in a parameter set, drawPanel sends an optional hover and one draw event, and
 * writeImage saves the surface that the drawbot host recorded. That surface, kept by the session's
 * host, is what links the last two steps. The exit code is 0 on success, 2 for bad arguments and 1
 * for other failures.
 */
#include "simhost/panel_tool.h"

#include <cstdio>
#include <cstdlib>

#include "sdk/ae_errors.h"
#include "sdk/ae_params.h"
#include "simhost/arbitrary_host.h"
#include "simhost/drawbot_image.h"
#include "simhost/event_host.h"
#include "simhost/file_bytes.h"
#include "simhost/param_set.h"
#include "simhost/plugin_error_text.h"
#include "simhost/plugin_module.h"
#include "simhost/plugin_session.h"
#include "simhost/sim_clock.h"

namespace brenvallis::simhost {
namespace {

// Parameter 1 ("Enable Painting"), 2 (the panel's control area) and 13
// ("Mask Strokes").
constexpr PF_ParamIndex kEnablePainting = 1;
constexpr PF_ParamIndex kPanelParam = 2;
constexpr PF_ParamIndex kMaskStrokes = 13;
// The origin is 0,0, so right and bottom double as the surface's width and height in drawPanel.
// The usage text states the same 488 x 544 and has to change with it.
constexpr PF_Rect kPanelArea{0, 0, 488, 544};

struct PanelOptions {
    std::string mask, png, plugin;
    bool hover = false;
    // Meaningful only when hover is set.
    PF_Point hoverAt{};
    bool editing = true;
};

// Returns 2, which keeps a bad command line apart from the 1 of a failed run.
int usage() {
    std::fprintf(stderr,
                 "usage: simhost panel --mask FILE --png OUT.png [--hover X,Y] [--editing on|off]\n"
                 "                     [--plugin MODULE]\n"
                 "X,Y are pixels in the panel's 488 x 544 control area.\n");
    return 2;
}

// Reads "X,Y", as in "120,40": the first number must stop at the comma and the second at the end
// of the text. The point is written only on success.
bool parsePoint(const std::string& value, PF_Point& point) {
    char* end = nullptr;
    const long x = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != ',') {
        return false;
    }
    const char* second = end + 1;
    const long y = std::strtol(second, &end, 10);
    // A number too big for long comes back from strtol as the nearest limit, which this range
    // refuses on platforms with 32-bit or 64-bit long alike. Points outside the panel, such as
    // -5,600, are accepted, so a pointer beyond its edge can be tried.
    if (end == second || *end != '\0' || x < -100000 || x > 100000 || y < -100000 || y > 100000) {
        return false;
    }
    point = {static_cast<A_long>(x), static_cast<A_long>(y)};
    return true;
}

bool applyOption(const std::string& name, const std::string& value, PanelOptions& o) {
    if (name == "--mask") {
        o.mask = value;
    } else if (name == "--png") {
        o.png = value;
    } else if (name == "--plugin") {
        o.plugin = value;
    } else if (name == "--hover") {
        o.hover = true;
        return parsePoint(value, o.hoverAt);
    } else if (name == "--editing") {
        o.editing = value == "on";
        // Any word but "on" or "off" is an error, instead of quietly counting as off.
        return value == "on" || value == "off";
    } else {
        return false;
    }
    return true;
}

// The mask handle replaces the default value, which the set then owns.
void installMask(ParamSet& params, PF_Handle mask) {
    PF_ParamDef& def = params[kMaskStrokes];
    // Disposed of under the parameter's own arbitrary-data id, before the handle is overwritten
    // and can no longer be reached.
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
    const EventHost::ContextId panel = events.openEffectControls(kPanelParam, kPanelArea);
    if (o.hover) {
        // Sent ahead of the draw so that the drawing can show what the pointer is over.
        const EventOutcome hover = events.hover(panel, o.hoverAt);
        if (hover.err != PF_Err_NONE) {
            std::fprintf(stderr, "simhost panel: the plug-in refused the pointer: %s\n",
                         pluginErrorText(hover.err, session.host().out.returnMessage()).c_str());
            events.closeAll();
            return 1;
        }
    }
    DrawbotHost& drawbot = session.host().drawbot;
    // One draw event on a surface of the panel's size.
    PF_EventExtra draw{};
    draw.e_type = PF_Event_DRAW;
    draw.u.draw.update_rect = kPanelArea;
    draw.u.draw.depth = 32;
    // Begin and end bracket the event, so the plug-in's drawing lands on a surface of the panel's
    // size. The end comes before the outcome is looked at, so a refused draw closes its surface
    // too.
    drawbot.beginDraw(events.context(panel), kPanelArea.right, kPanelArea.bottom);
    const EventOutcome drawn = events.send(panel, draw);
    drawbot.endDraw(events.context(panel));
    // Closing comes before the checks because closedWithState, tested below, concerns contexts
    // that have been closed. The recorded surface remains readable for the checks and for
    // writeImage.
    events.closeAll();
    if (drawn.err != PF_Err_NONE) {
        std::fprintf(stderr, "simhost panel: the plug-in refused the draw: %s\n",
                     pluginErrorText(drawn.err, session.host().out.returnMessage()).c_str());
        return 1;
    }
    // Success from the plug-in is not enough: a draw event it ignored, or one that left no
    // operations, would give an empty picture.
    if (!drawn.handled() || drawbot.lastSurface().ops.empty()) {
        std::fprintf(stderr, "simhost panel: the plug-in drew nothing\n");
        return 1;
    }
    if (!drawbot.tidy() || events.closedWithState() != 0) {
        std::fprintf(stderr, "simhost panel: the plug-in left drawing objects or panel state\n");
        return 1;
    }
    return 0;
}

// On Windows no file is written and the operation count is printed instead; that still counts as
// success.
int writeImage(const DrawbotSurfaceRecord& surface, const std::string& path) {
#if defined(_WIN32)
    (void)surface;
    std::printf("%s: %zu operations recorded; images are painted by the native simhost\n",
                path.c_str(), surface.ops.size());
    return 0;
#else
    if (!writeDrawbotPng(surface, path)) {
        std::fprintf(stderr, "simhost panel: cannot write %s\n", path.c_str());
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
    // Declared after the module, and so destroyed before it, as it calls the module's entry
    // points.
    PluginSession session(module.effectMain(), module.pluginDataEntry());
    if (const PF_Err err = session.start(); err != PF_Err_NONE) {
        std::fprintf(stderr, "simhost panel: global setup failed: %s\n",
                     pluginErrorText(err).c_str());
        return 1;
    }
    // Stays 1 unless drawPanel runs, so the failing branches below need only print their message.
    int result = 1;
    {
        // The inner block ends the set's life before session.stop, so its arbitrary-data values,
        // the installed mask included, are disposed of by a plug-in that is still set up. The tidy
        // check further down relies on that release.
        ParamSet params(session.host());
        PF_Handle mask = nullptr;
        if (const PF_Err err = params.setup(); err != PF_Err_NONE) {
            std::fprintf(stderr, "simhost panel: params setup failed: %s\n",
                         pluginErrorText(err, session.host().out.returnMessage()).c_str());
        } else if (const PF_Err err2 = session.loadMask(maskFile, &mask); err2 != PF_Err_NONE) {
            std::fprintf(stderr, "simhost panel: %s: the plug-in refused the mask: %s\n",
                         o.mask.c_str(), pluginErrorText(err2, session.lastMessage()).c_str());
        } else {
            installMask(params, mask);
            params[kEnablePainting].u.bd.value = o.editing ? 1 : 0;
            result = drawPanel(session, params, o);
            if (result == 0) {
                result = writeImage(session.host().drawbot.lastSurface(), o.png);
            }
        }
    }
    // Reached after a failed draw as well; a setdown error or an untidy host turns a result of 0
    // into 1.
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
    // Set before the arguments are read, so that --plugin replaces it.
    o.plugin = defaultPluginPath(programPath);
    for (std::size_t k = 0; k < args.size(); k += 2) {
        // With "--mask a --png" the third argument has no partner; it is named in the message
        // before its value would be read past the end.
        if (k + 1 >= args.size()) {
            std::fprintf(stderr, "simhost panel: %s needs a value\n", args[k].c_str());
            return usage();
        }
        if (!applyOption(args[k], args[k + 1], o)) {
            std::fprintf(stderr, "simhost panel: bad argument %s %s\n", args[k].c_str(),
                         args[k + 1].c_str());
            return usage();
        }
    }
    if (o.mask.empty() || o.png.empty()) {
        return usage();
    }
    std::vector<std::uint8_t> maskFile;
    // Read before the plug-in is loaded, so a wrong path fails without starting a session.
    if (const FileStatus read = readFileBytes(o.mask, maskFile); !read) {
        std::fprintf(stderr, "simhost panel: %s\n", read.error.c_str());
        return 1;
    }
    return runPanel(o, maskFile);
}

}  // namespace brenvallis::simhost
