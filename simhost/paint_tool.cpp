/*
 * Replays a gesture file against a plug-in and saves what the painting left behind.
 * runPaintCommand turns name/value arguments into options, reads the gesture and the optional
 * picture, loads the module and starts a session; paint then builds the parameter set, event host,
 * live render and player around that session. While the player sends events, parameter changes
 * reach the live render through a hook, and the outputs are written after the contexts are closed
 * and the renders drained. Setdown and the host's tidiness are checked last and can turn a
 * successful run into a failure.
 */
#include "simhost/paint_tool.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "sdk/ae_errors.h"
#include "simhost/arbitrary_host.h"
#include "simhost/comp_view_image.h"
#include "simhost/drawbot_image.h"
#include "simhost/event_host.h"
#include "simhost/file_bytes.h"
#include "simhost/gesture.h"
#include "simhost/gesture_player.h"
#include "simhost/live_render.h"
#include "simhost/param_set.h"
#include "simhost/plugin_error_text.h"
#include "simhost/plugin_limits.h"
#include "simhost/plugin_module.h"
#include "simhost/plugin_session.h"
#include "simhost/png_image.h"
#include "simhost/sim_clock.h"
#include "simhost/simulated_machine.h"
#include "simhost/world_images.h"

namespace brenvallis::simhost {
namespace {

// Indices into the ParamSet, where 0 is the input layer and the plug-in's parameters follow in the
// order it adds them. A parameter inserted ahead of one of these shifts its index.
constexpr PF_ParamIndex kBrushSize = 3;
constexpr PF_ParamIndex kShowMaskOverlay = 11;
constexpr PF_ParamIndex kMaskStrokes = 13;

struct PaintOptions {
    std::string script, out, plugin, mask, in, compPng;
    // Used when no --in picture is given; a picture brings its own size.
    int width = 320, height = 240;
    double brush = 24.0;
    std::int64_t latencyUs = 0;
    std::int64_t intervalUs = 16'000;
};

bool parseNumber(const std::string& v, double lo, double hi, double& out) {
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    // The whole text has to be one number, so "24px" and "" are refused. The range test is written
    // as a negated "inside", which also refuses NaN, since its comparisons are false.
    if (end == v.c_str() || *end != '\0' || !(d >= lo && d <= hi))
        return false;
    out = d;
    return true;
}

bool parseSize(const std::string& v, int& w, int& h) {
    const std::size_t x = v.find('x');
    double dw = 0, dh = 0;
    // The area is multiplied as doubles: two sides of 16384 give 268435456, which a double holds
    // exactly.
    if (x == std::string::npos || !parseNumber(v.substr(0, x), 1, 16384, dw) ||
        !parseNumber(v.substr(x + 1), 1, 16384, dh) ||
        dw * dh > static_cast<double>(kMaxLayerPixels))
        return false;
    w = static_cast<int>(dw);
    h = static_cast<int>(dh);
    // Refuses fractions that parseNumber lets through: "1.5x2" gives dw 1.5 but w 1. By then w and
    // h are already overwritten, so a caller must drop them on false.
    return w == dw && h == dh;
}

bool applyOption(const std::string& name, const std::string& value, PaintOptions& o) {
    double ms = 0;
    if (name == "--script")
        o.script = value;
    else if (name == "--out")
        o.out = value;
    else if (name == "--plugin")
        o.plugin = value;
    else if (name == "--mask")
        o.mask = value;
    else if (name == "--in")
        o.in = value;
    else if (name == "--comp-png")
        o.compPng = value;
    else if (name == "--layer")
        return parseSize(value, o.width, o.height);
    else if (name == "--brush")
        return parseNumber(value, 1, 8192, o.brush);
    else if (name == "--latency" || name == "--interval") {
        // Milliseconds on the command line, microseconds in the options: "2.5" is stored as 2500.
        if (!parseNumber(value, 0, 10'000, ms))
            return false;
        (name == "--latency" ? o.latencyUs : o.intervalUs) = static_cast<std::int64_t>(ms * 1000);
    } else
        return false;
    return true;
}

// Hands back the exit code, so a caller can report and leave in one statement.
int fail(const std::string& why) {
    std::fprintf(stderr, "simhost paint: %s\n", why.c_str());
    return 1;
}

// The mask the stroke is painted over, in place of the empty default.
bool loadStartMask(PluginSession& session, ParamSet& params, const std::string& path,
                   std::string& error) {
    std::vector<std::uint8_t> contents;
    if (const FileStatus read = readFileBytes(path, contents); !read) {
        error = read.error;
        return false;
    }
    PF_Handle h = nullptr;
    // On refusal the parameter still holds its default value, as nothing has been replaced yet.
    if (const PF_Err err = session.loadMask(contents, &h); err != PF_Err_NONE) {
        error =
            path + ": the plug-in refused the mask: " + pluginErrorText(err, session.lastMessage());
        return false;
    }
    // The set holds one handle per value, so the default is disposed of before its handle is
    // overwritten; otherwise nothing would refer to it any more. The new handle then belongs to
    // the set, which releases it in its destructor.
    ArbitraryHost(session.host(), kMaskStrokesArbId).dispose(params[kMaskStrokes].u.arb_d.value);
    params[kMaskStrokes].u.arb_d.value = h;
    return true;
}

std::string writeLog(const std::vector<PlayedEvent>& played, std::int64_t startUs) {
    std::string log = "# time_us bytes undo_entry\n";
    // Room for the longest line: three 64-bit numbers of up to 20 characters, two spaces and a
    // line end come to 63, plus the terminator.
    char line[96];
    for (const PlayedEvent& e : played) {
        if (!e.wroteMask)
            continue;
        std::snprintf(line, sizeof line, "%lld %llu %zu\n",
                      static_cast<long long>(e.timeUs - startUs),
                      static_cast<unsigned long long>(e.maskBytes), e.undoEntries);
        log += line;
    }
    return log;
}

FileStatus writeOutputs(const PaintOptions& o, SimHost& host, ParamSet& params,
                        const LiveRender& live, const std::vector<PlayedEvent>& played,
                        std::int64_t startUs) {
    // The files are written in turn and the first failure skips the rest, so its error is the one
    // returned.
    FileStatus s =
        writeFileBytes(o.out + "/mask.bin", host.heap.bytes(params[kMaskStrokes].u.arb_d.value));
    // With no frame rendered there is no final.png, and that alone is not an error.
    if (s && live.lastOutput() != nullptr)
        s = writePng(o.out + "/final.png", worldOverCheckerboard(*live.lastOutput(), true));
    if (s) {
        const std::string log = writeLog(played, startUs);
        s = writeFileBytes(o.out + "/writes.txt", reinterpret_cast<const std::uint8_t*>(log.data()),
                           log.size());
    }
    return s;
}

// The viewer drawn once the renders are done, with the overlay on, into
// `path` (natively; the Windows simhost only records the drawing).
FileStatus writeCompView(const std::string& path, EventHost& events, EventHost::ContextId comp,
                         const LiveRender& live, int width, int height) {
    DrawbotHost& drawbot = events.host().drawbot;
    // The texts gathered during the gesture stay in the list; remembering its length lets the loop
    // below print just those this draw added.
    const std::size_t noticesBefore = events.infoTexts().size();
    const EventOutcome drawn = drawCompView(events, comp, drawbot, width, height);
    // A notice (the overlay over its size or time budget) is the picture's
    // caption: it tells why the overlay is missing.
    for (std::size_t i = noticesBefore; i < events.infoTexts().size(); ++i)
        std::printf("%s: the Info panel says \"%s\" / \"%s\"\n", path.c_str(),
                    events.infoTexts()[i].title.c_str(), events.infoTexts()[i].hint.c_str());
    if (drawn.err != PF_Err_NONE)
        return {"the plug-in refused the draw: " +
                pluginErrorText(drawn.err, events.host().out.returnMessage())};
    if (!drawbot.tidy())
        return {"the plug-in left drawing objects behind"};
    if (live.lastOutput() == nullptr)
        return {"no frame was rendered"};
    // The plug-in's recorded drawing is laid over the last rendered frame, placed by the context's
    // view.
    const DrawbotSurfaceRecord picture = compViewRecord(
        worldOverCheckerboard(*live.lastOutput(), true), events.view(comp), drawbot.lastSurface());
#if defined(_WIN32)
    (void)picture;
    std::printf("%s: %zu operations recorded; images are painted by the native simhost\n",
                path.c_str(), drawbot.lastSurface().ops.size());
    return {};
#else
    if (!writeDrawbotPng(picture, path))
        return {"cannot write " + path};
    std::printf("%s: %dx%d, %zu operations drawn\n", path.c_str(), width, height,
                drawbot.lastSurface().ops.size());
    return {};
#endif
}

// Plays the gesture on a started session and writes the outputs.
int paint(const PaintOptions& o, PluginSession& session, const Gesture& gesture,
          const RgbaImage* image) {
    // Local to this function so that its arbitrary-data values are disposed of on return, while
    // the session is still running; the caller stops it afterwards.
    ParamSet params(session.host());
    if (const PF_Err err = params.setup(); err != PF_Err_NONE)
        return fail("params setup failed: " + pluginErrorText(err));
    std::string error;
    if (!o.mask.empty() && !loadStartMask(session, params, o.mask, error))
        return fail(error);
    params[kBrushSize].u.fs_d.value = o.brush;
    if (!o.compPng.empty())
        params[kShowMaskOverlay].u.bd.value = 1;
    SimHost& host = session.host();
    const int w = image != nullptr ? image->width : o.width;
    const int h = image != nullptr ? image->height : o.height;
    host.in->width = w;
    host.in->height = h;
    SimClock clock(SimClock::Kind::Real);
    SimulatedMachine machine;
    EventHost events(host, params, clock);
    LiveRender live(host, params, clock, session.effectMain(), w, h);
    if (image != nullptr)
        imageToWorld(*image, live.layer(), true);
    live.setLatency(o.latencyUs);
    // Ties painting to rendering: a parameter change reported during an event goes to the live
    // render while the gesture is still playing.
    events.setParamsChangedHook([&] { live.paramsChanged(); });
    const EventHost::ContextId comp = events.openComp();
    GesturePlayer player(events, comp, machine, &live);
    player.setEventInterval(o.intervalUs);
    // Subtracted from the event times in writes.txt, so the log counts from the start of the
    // gesture.
    const std::int64_t start = clock.nowMicros();
    const std::vector<PlayedEvent> played = player.play(gesture);
    if (!o.compPng.empty()) {
        // The viewer picture uses the last output, so pending renders have to finish before the
        // draw. The context must still be open too, hence this comes ahead of closeAll.
        live.drain();
        if (const FileStatus s = writeCompView(o.compPng, events, comp, live, w, h); !s) {
            events.closeAll();
            return fail(s.error);
        }
    }
    events.closeAll();
    // Waits for the frames still due, so that final.png and the frame count below reflect the end
    // of the gesture.
    live.drain();
    int writes = 0;
    for (const PlayedEvent& e : played)
        writes += e.wroteMask ? 1 : 0;
    if (const FileStatus s = writeOutputs(o, host, params, live, played, start); !s)
        return fail(s.error);
    std::printf("%s: %zu events, %d writes, %d frames, mask %zu bytes\n", o.script.c_str(),
                played.size(), writes, live.framesDelivered(),
                host.heap.bytes(params[kMaskStrokes].u.arb_d.value).size());
    // A failed render is reported after the outputs are written, so the files are there to look at
    // even when the exit code is 1.
    return live.renderFailures() == 0 ? 0 : fail("a live render failed");
}

}  // namespace

// Returns -1 for unusable arguments, without printing anything, 1 for a failure already reported
// by fail, and 0 on success.
int runPaintCommand(const std::vector<std::string>& args, const char* programPath) {
    PaintOptions o;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (!applyOption(args[i], args[i + 1], o))
            return -1;
    }
    // The loop stops before a name without a value: with three arguments it handles the first pair
    // and leaves the third, which the odd count catches here.
    if (args.size() % 2 != 0 || o.script.empty() || o.out.empty())
        return -1;
    if (o.plugin.empty())
        o.plugin = defaultPluginPath(programPath);
    Gesture gesture;
    std::string error;
    if (!readGestureFile(o.script, gesture, error))
        return fail(error);
    RgbaImage image;
    if (!o.in.empty()) {
        // The pixel limit is passed down so that an oversized picture is refused from its header,
        // before its pixels are decoded.
        if (!readPng(o.in, image, error, kMaxLayerPixels))
            return fail(error);
    }
    // Declared outside the session's block, so the module outlives the session that calls its
    // entry points.
    PluginModule module(o.plugin);
    if (!module.loaded())
        return fail("cannot load " + o.plugin + ": " + module.error());
    int result = 1;
    {
        PluginSession session(module.effectMain(), module.pluginDataEntry());
        if (const PF_Err err = session.start(); err != PF_Err_NONE)
            return fail("global setup failed: " + pluginErrorText(err));
        result = paint(o, session, gesture, o.in.empty() ? nullptr : &image);
        // Runs whether or not painting succeeded, so a setdown failure or leftover host objects
        // are reported as well as the paint error.
        if (session.stop() != PF_Err_NONE)
            result = fail("global setdown failed");
        if (!session.host().tidy())
            result = fail("the host is not tidy after painting");
    }
    return result;
}

}  // namespace brenvallis::simhost
