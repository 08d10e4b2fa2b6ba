/*
 * Turns command-line options into one timed replay of a recorded gesture through a loaded plug-in,
 * and saves what the replay leaves. PaintOptions carries the parsed values down the chain:
 * runPaintCommand reads and checks them, loads gesture, image and module, starts the session and
 * hands over to paint. There EventHost delivers the gesture's events, its params-changed hook
 * informs LiveRender, and both work on the one ParamSet that finally yields the mask. Order
 * matters: old outputs go before the replay, renders are drained before the results are read, and
 * the parameters are destroyed before the session stops.
 */
#include "simhost/tools/paint_tool.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "sdk/ae_errors.h"
#include "simhost/fakes/simulated_machine.h"
#include "simhost/host/arbitrary_host.h"
#include "simhost/host/event_host.h"
#include "simhost/host/live_render.h"
#include "simhost/host/param_set.h"
#include "simhost/host/plugin_limits.h"
#include "simhost/host/plugin_module.h"
#include "simhost/host/plugin_session.h"
#include "simhost/host/sim_clock.h"
#include "simhost/images/comp_view_image.h"
#include "simhost/images/drawbot_image.h"
#include "simhost/images/png_image.h"
#include "simhost/images/world_images.h"
#include "simhost/tools/file_bytes.h"
#include "simhost/tools/gesture.h"
#include "simhost/tools/gesture_player.h"
#include "simhost/tools/mask_file.h"
#include "simhost/tools/plugin_error_text.h"
#include "simhost/tools/tool_options.h"

namespace brenvallis::simhost {
namespace {

// Indices into the ParamSet, which have to agree with the plug-in's own parameter order. Index 2
// is written as a popup and 3 to 6 as floating-point sliders, so a shifted number would also write
// the wrong member of the parameter's union.
constexpr PF_ParamIndex kEraseRestore = 2;
constexpr PF_ParamIndex kBrushSize = 3;
constexpr PF_ParamIndex kHardness = 4;
constexpr PF_ParamIndex kOpacity = 5;
constexpr PF_ParamIndex kFlow = 6;
constexpr PF_ParamIndex kShowMaskOverlay = 11;
constexpr PF_ParamIndex kMaskStrokes = 13;
constexpr PF_ParamIndex kBrushDuration = 15;
constexpr PF_ParamIndex kSelectedLifetime = 21;
constexpr PF_ParamIndex kSelectedStart = 22;
constexpr PF_ParamIndex kSelectedEnd = 23;
constexpr PF_ParamIndex kPressureTarget = 29;

constexpr int kDefaultWidth = 320, kDefaultHeight = 240;

// The order is that of the choices of --duration, because the chosen position is cast straight to
// this type: "range" is position 2 and so Range.
enum class Duration { Constant, Single, Range };

// The initial values are the defaults of a run without the option, and the help texts in
// paintCommand state the same numbers, so the two change together. Positions of choices count from
// 0 here; setBrush adds 1 for the plug-in's popups, so restore is 1 here and 2 there.
struct PaintOptions {
    std::string script, out, plugin, mask, in, compPng;
    bool layerGiven = false;
    int width = kDefaultWidth, height = kDefaultHeight;
    double brush = 24.0;
    int mode = 0;  // 0 erase, 1 restore
    double hardness = 100.0, opacity = 100.0, flow = 100.0;
    Duration duration = Duration::Constant;
    bool framesGiven = false;
    std::int64_t firstFrame = 0, lastFrame = 0;
    int pressureTarget = 0;  // 0 size .. 3 flow
    A_long time = 0;
    A_u_long timeScale = 24;
    std::int64_t latencyUs = 0;
    std::int64_t intervalUs = 16'000;
};

// Returns the reason for a refusal, or an empty string. w and h are assigned after the last check,
// so a refused value leaves them as they were.
std::string readSize(const std::string& v, int& w, int& h) {
    const std::size_t x = v.find('x');
    if (x == std::string::npos) {
        return "must be WIDTHxHEIGHT";
    }
    std::int64_t dw = 0, dh = 0;
    if (const std::string why = readWhole(v.substr(0, x), 1, 16384, dw); !why.empty()) {
        return "WIDTH " + why;
    }
    if (const std::string why = readWhole(v.substr(x + 1), 1, 16384, dh); !why.empty()) {
        return "HEIGHT " + why;
    }
    // Multiplied as 64-bit numbers. Both sides at their limit of 16384 make 268435456 pixels, so
    // the product cannot overflow, and the casts below fit an int.
    if (dw * dh > kMaxLayerPixels) {
        return "more than the plug-in's " + std::to_string(kMaxLayerPixels) + " pixels";
    }
    w = static_cast<int>(dw);
    h = static_cast<int>(dh);
    return {};
}

// Both ends belong to the range: "10..20" is eleven frames, "5..5" is one, and "20..10" is
// refused. Unlike readSize, it parses straight into first and last, so they may have changed when
// a reason comes back.
std::string readFrames(const std::string& v, std::int64_t& first, std::int64_t& last) {
    const std::size_t dots = v.find("..");
    if (dots == std::string::npos) {
        return "must be FIRST..LAST";
    }
    if (const std::string why = readWhole(v.substr(0, dots), -1'000'000, 1'000'000, first);
        !why.empty()) {
        return "FIRST " + why;
    }
    if (const std::string why = readWhole(v.substr(dots + 2), -1'000'000, 1'000'000, last);
        !why.empty()) {
        return "LAST " + why;
    }
    return last < first ? "LAST must not come before FIRST" : std::string();
}

std::string percent(const std::string& v, double& into) {
    return readNumber(v, 0, 100, into);
}

// Converts to microseconds and drops what is smaller: 16.5 becomes 16500 and 0.0005 becomes 0. The
// value is stored even when a reason is returned, so the caller must look at the reason first.
std::string milliseconds(const std::string& v, std::int64_t& intoUs) {
    double ms = 0;
    std::string why = readNumber(v, 0, 10'000, ms);
    intoUs = static_cast<std::int64_t>(ms * 1000);
    return why;
}

// The setters keep references into o, so o must outlive the returned command; runPaintCommand
// holds it on its stack for the whole run.
ToolCommand paintCommand(PaintOptions& o) {
    ToolCommand c;
    c.name = "paint";
    c.synopsis = "--script FILE --out DIR [options]";
    c.about =
        "Replays a recorded gesture (simhost/tools/gesture.h) in real time through the\n"
        "plug-in, the host rendering the frame after every change, with the brush as the\n"
        "toolbar holds it. Writes DIR/final.png (the last frame over a checkerboard),\n"
        "DIR/mask.bin (\"Mask Strokes\" afterwards) and DIR/writes.txt (a line per write of\n"
        "the mask: microseconds since the start, the value's size, its undo entry); DIR is\n"
        "made when missing.";
    // Makes a setter for a string option. Refusing an empty value lets later code take an empty
    // string as the sign that the option was not given.
    auto text = [](std::string& into) {
        return [&into](const std::string& v) {
            into = v;
            return v.empty() ? std::string("must not be empty") : std::string();
        };
    };
    c.options = {
        {"--script", "FILE", "the recorded gesture", "", text(o.script), true},
        {"--out", "DIR", "the folder for final.png, mask.bin and writes.txt", "", text(o.out),
         true},
        {"--mask", "FILE", "paints over this saved mask", "the empty mask", text(o.mask)},
        {"--in", "IMAGE.png", "the layer", "a test pattern", text(o.in)},
        {"--layer", "WxH", "the test pattern's size", "the gesture's layer, else 320x240",
         [&o](const std::string& v) {
             o.layerGiven = true;
             return readSize(v, o.width, o.height);
         }},
        {"--brush", "PIXELS", "\"Brush Size\"", "24",
         [&o](const std::string& v) { return readNumber(v, 1, 8192, o.brush); }},
        {"--mode", "erase|restore", "the Erase/Restore choice", "erase",
         [&o](const std::string& v) {
             return readChoice(v, {"erase", "restore"}, o.mode);
         }},
        {"--hardness", "PERCENT", "\"Hardness\"", "100",
         [&o](const std::string& v) { return percent(v, o.hardness); }},
        {"--opacity", "PERCENT", "\"Opacity\"", "100",
         [&o](const std::string& v) { return percent(v, o.opacity); }},
        {"--flow", "PERCENT", "\"Flow\"", "100",
         [&o](const std::string& v) { return percent(v, o.flow); }},
        {"--duration", "constant|single|range",
         "\"Brush Duration\": every frame, only the frame of --time, or the frames of --frames "
         "(the last stroke painted, given the Range lifetime in the Stroke Stack)",
         "constant",
         [&o](const std::string& v) {
             int chosen = 0;
             std::string why = readChoice(v, {"constant", "single", "range"}, chosen);
             o.duration = static_cast<Duration>(chosen);
             return why;
         }},
        {"--frames", "FIRST..LAST", "the layer frames of a Range stroke, both included", "",
         [&o](const std::string& v) {
             o.framesGiven = true;
             return readFrames(v, o.firstFrame, o.lastFrame);
         }},
        {"--pressure-target", "size|hardness|opacity|flow", "\"Pressure Target\"", "size",
         [&o](const std::string& v) {
             return readChoice(v, {"size", "hardness", "opacity", "flow"}, o.pressureTarget);
         }},
        {"--time", "N/SCALE", "the layer's time: frame N at SCALE frames a second", "0/24",
         [&o](const std::string& v) { return readTime(v, o.time, o.timeScale); }},
        {"--latency", "MS", "how long each of the host's renders takes", "0",
         [&o](const std::string& v) { return milliseconds(v, o.latencyUs); }},
        {"--interval", "MS", "how often the host sends drag events", "16",
         [&o](const std::string& v) { return milliseconds(v, o.intervalUs); }},
        {"--comp-png", "FILE",
         "draws the Composition view into FILE once the renders are done, with \"Show Mask "
         "Overlay\" on: the layer, the mask overlay and the brush cursor",
         "", text(o.compPng)},
        {"--plugin", "MODULE", "the plug-in module", "the one beside simhost", text(o.plugin)},
    };
    return c;
}

// Options that make sense only together; the reason, or "" when they fit.
std::string checkCombination(const PaintOptions& o) {
    if (o.layerGiven && !o.in.empty()) {
        return "--layer: the layer is --in's image, whose size is its own";
    }
    if (o.framesGiven && o.duration != Duration::Range) {
        return "--frames: only a Range stroke (--duration range) has frames";
    }
    if (!o.framesGiven && o.duration == Duration::Range) {
        return "--duration range: needs --frames FIRST..LAST";
    }
    return {};
}

int fail(const std::string& why) {
    std::fprintf(stderr, "simhost paint: %s\n", why.c_str());
    return 1;
}

// The mask the stroke is painted over, in place of the empty default.
bool loadStartMask(PluginSession& session, ParamSet& params, const std::string& path,
                   std::string& error) {
    // Needs params to be set up already, because the default mask is released below. On failure
    // that default stays in place and error holds the reason.
    std::vector<std::uint8_t> contents;
    if (const FileStatus read = readFileBytes(path, contents); !read) {
        error = read.error;
        return false;
    }
    PF_Handle h = nullptr;
    if (const PF_Err err = session.loadMask(contents, &h); err != PF_Err_NONE) {
        error = path + ": the plug-in refused the mask: " +
                maskRefusalText(err, session.lastMessage(), contents);
        return false;
    }
    // The old handle is disposed before the new one takes its place; overwriting it first would
    // lose the pointer to it. This waits until the load has succeeded, so a refused mask does not
    // leave the parameter pointing at a disposed value.
    ArbitraryHost(session.host(), kMaskStrokesArbId).dispose(params[kMaskStrokes].u.arb_d.value);
    params[kMaskStrokes].u.arb_d.value = h;
    return true;
}

// The brush as the toolbar holds it, before the first stroke.
void setBrush(const PaintOptions& o, ParamSet& params) {
    params[kEraseRestore].u.pd.value = o.mode + 1;
    params[kBrushSize].u.fs_d.value = o.brush;
    params[kHardness].u.fs_d.value = o.hardness;
    params[kOpacity].u.fs_d.value = o.opacity;
    params[kFlow].u.fs_d.value = o.flow;
    // A Range stroke is first painted with value 1, like a Constant one; giveRange converts it
    // after the replay.
    params[kBrushDuration].u.pd.value = o.duration == Duration::Single ? 2 : 1;
    params[kPressureTarget].u.pd.value = o.pressureTarget + 1;
    if (!o.compPng.empty()) {
        params[kShowMaskOverlay].u.bd.value = 1;
    }
}

// The stroke the painting left selected becomes a Range stroke of the
// given frames, as a user sets it in the Stroke Stack: the lifetime first,
// then Start and End.
PF_Err giveRange(const PaintOptions& o, ParamSet& params) {
    // The lifetime is a popup and the two frames are integer sliders, hence the two union members
    // below. The casts fit, as readFrames limits frames to a million either way.
    const struct {
        PF_ParamIndex index;
        std::int64_t value;
    } steps[] = {
        {kSelectedLifetime, 3}, {kSelectedStart, o.firstFrame}, {kSelectedEnd, o.lastFrame}};
    for (const auto& step : steps) {
        // Goes through userChange, not a direct write as in setBrush, so a change can be answered
        // with an error. The first error ends the loop, and the steps before it stay applied.
        const PF_Err err = params.userChange(step.index, [&](PF_ParamDef& def) {
            if (step.index == kSelectedLifetime) {
                def.u.pd.value = static_cast<A_long>(step.value);
            } else {
                def.u.sd.value = static_cast<A_long>(step.value);
            }
        });
        if (err != PF_Err_NONE) {
            return err;
        }
    }
    return PF_Err_NONE;
}

// Times are relative to startUs, taken just before the replay: an event at 5016000 with a start of
// 5000000 is logged as 16000. Events that did not write the mask get no line.
std::string writeLog(const std::vector<PlayedEvent>& played, std::int64_t startUs) {
    std::string log = "# time_us bytes undo_entry\n";
    // Three 64-bit numbers of at most 20 characters, two spaces, the newline and the terminator
    // need 64 bytes, so a line is not cut.
    char line[96];
    for (const PlayedEvent& e : played) {
        if (!e.wroteMask) {
            continue;
        }
        std::snprintf(line, sizeof line, "%lld %llu %zu\n",
                      static_cast<long long>(e.timeUs - startUs),
                      static_cast<unsigned long long>(e.maskBytes), e.undoEntries);
        log += line;
    }
    return log;
}

std::string outPath(const PaintOptions& o, const char* name) {
    return o.out + "/" + name;
}

FileStatus writeOutputs(const PaintOptions& o, SimHost& host, ParamSet& params,
                        const LiveRender& live, const std::vector<PlayedEvent>& played,
                        std::int64_t startUs) {
    // The first failure ends the chain: later files are not written and its reason goes to the
    // caller. The mask is read from params, so this has to run while the set still exists.
    FileStatus s =
        writeFileBytes(outPath(o, "mask.bin"), host.heap.bytes(params[kMaskStrokes].u.arb_d.value));
    if (s && live.lastOutput() != nullptr) {
        s = writePng(outPath(o, "final.png"), worldOverCheckerboard(*live.lastOutput(), true));
    }
    if (s) {
        const std::string log = writeLog(played, startUs);
        s = writeFileBytes(outPath(o, "writes.txt"),
                           reinterpret_cast<const std::uint8_t*>(log.data()), log.size());
    }
    return s;
}

// The replay's progress on a terminal: the gesture's time and the events
// delivered, a few times a second, on one line that is cleared at the end.
class ReplayProgress {
  public:
    // Keeps a reference to the clock, which must outlive it. The length is the time of the
    // gesture's last input and stays 0 for an empty gesture, since back() on an empty list is
    // undefined.
    ReplayProgress(const SimClock& clock, const Gesture& gesture)
        : clock_(clock), shown_(isTerminal(stderr)) {
        if (!gesture.inputs.empty()) {
            lengthUs_ = gesture.inputs.back().timeUs;
        }
    }
    ~ReplayProgress() {
        // Overwrites the line with 60 blanks and returns to its start. When stderr is not a
        // terminal nothing was printed, so redirected output gets no control characters.
        if (printed_) {
            std::fprintf(stderr, "\r%*s\r", 60, "");
        }
    }
    void start() { startUs_ = clock_.nowMicros(); }
    void event() {
        ++events_;
        if (!shown_) {
            return;
        }
        const std::int64_t now = clock_.nowMicros();
        // At most one print in 200 ms, five a second. The test of printed_ lets the first event
        // through at once, whatever lastUs_ holds.
        if (printed_ && now - lastUs_ < 200'000) {
            return;
        }
        lastUs_ = now;
        printed_ = true;
        std::fprintf(stderr, "\rreplaying: %.1f s of %.1f s, %lld events", (now - startUs_) / 1e6,
                     lengthUs_ / 1e6, static_cast<long long>(events_));
        std::fflush(stderr);
    }

  private:
    const SimClock& clock_;
    bool shown_;
    bool printed_ = false;
    std::int64_t lengthUs_ = 0;
    std::int64_t startUs_ = 0;
    std::int64_t lastUs_ = 0;
    long long events_ = 0;
};

// The viewer drawn once the renders are done, with the overlay on, into
// `path` (natively; the Windows simhost only records the drawing).
FileStatus writeCompView(const std::string& path, EventHost& events, EventHost::ContextId comp,
                         const LiveRender& live, int width, int height) {
    DrawbotHost& drawbot = events.host().drawbot;
    // The list may already hold notices from the replay, so its size before the draw marks where
    // the draw's own begin.
    const std::size_t noticesBefore = events.infoTexts().size();
    const EventOutcome drawn = drawCompView(events, comp, drawbot, width, height);
    // A notice (the overlay over its size or time budget) is the picture's
    // caption: it tells why the overlay is missing.
    for (std::size_t i = noticesBefore; i < events.infoTexts().size(); ++i) {
        std::printf("%s: the Info panel says \"%s\" / \"%s\"\n", path.c_str(),
                    events.infoTexts()[i].title.c_str(), events.infoTexts()[i].hint.c_str());
    }
    if (drawn.err != PF_Err_NONE) {
        return {"the plug-in refused the draw: " +
                pluginErrorText(drawn.err, events.host().out.returnMessage())};
    }
    if (!drawbot.tidy()) {
        return {"the plug-in left drawing objects behind"};
    }
    // The picture below dereferences the last output, so a gesture that rendered nothing ends here
    // with a reason. For --comp-png that is a failure, while a missing final.png is merely
    // mentioned.
    if (live.lastOutput() == nullptr) {
        return {"no frame was rendered, so there is no view to draw into " + path};
    }
    const DrawbotSurfaceRecord picture = compViewRecord(
        worldOverCheckerboard(*live.lastOutput(), true), events.view(comp), drawbot.lastSurface());
#if defined(_WIN32)
    (void)picture;
    std::printf("%s: %zu operations recorded; images are painted by the native simhost\n",
                path.c_str(), drawbot.lastSurface().ops.size());
    return {};
#else
    if (const FileStatus wrote = writePng(path, paintDrawbotSurface(picture)); !wrote) {
        return wrote;
    }
    std::printf("%s: %dx%d, %zu operations drawn\n", path.c_str(), width, height,
                drawbot.lastSurface().ops.size());
    return {};
#endif
}

// Plays the gesture on a started session and writes the outputs.
int paint(const PaintOptions& o, PluginSession& session, const Gesture& gesture,
          const RgbaImage* image) {
    // Lives as long as this function, so the set is destroyed before runPaintCommand stops the
    // session and checks the host.
    ParamSet params(session.host());
    if (const PF_Err err = params.setup(); err != PF_Err_NONE) {
        return fail("params setup failed: " + pluginErrorText(err));
    }
    // Nothing here undoes, so the undo record keeps no copies of the mask:
    // memory follows the mask, not the number of writes. Its steps are
    // still counted for writes.txt.
    params.setKeepUndoValues(false);
    std::string error;
    if (!o.mask.empty() && !loadStartMask(session, params, o.mask, error)) {
        return fail(error);
    }
    setBrush(o, params);
    SimHost& host = session.host();
    const int w = image != nullptr ? image->width : o.width;
    const int h = image != nullptr ? image->height : o.height;
    host.in->width = w;
    host.in->height = h;
    // The layer's time; a frame lasts one tick of the time scale.
    host.in->current_time = o.time;
    // With --time 12/24 the layer stands at tick 12 of 1/24 s, half a second in, and a step of 1
    // puts the next frame at tick 13.
    host.in->time_scale = o.timeScale;
    host.in->time_step = 1;
    host.in->local_time_step = 1;
    SimClock clock(SimClock::Kind::Real);
    SimulatedMachine machine;
    EventHost events(host, params, clock);
    LiveRender live(host, params, clock, session.effectMain(), w, h);
    if (image != nullptr) {
        imageToWorld(*image, live.layer(), true);
    }
    live.setLatency(o.latencyUs);
    // Installed before the composition is opened and the gesture played, so that changes made by
    // events reach the renderer. live is destroyed before events, and the returns below call
    // closeAll first, while the hook's target still exists.
    events.setParamsChangedHook([&] { live.paramsChanged(); });
    const EventHost::ContextId comp = events.openComp();
    GesturePlayer player(events, comp, machine, &live);
    player.setEventInterval(o.intervalUs);
    ReplayProgress progress(clock, gesture);
    player.setEventHook([&](const PlayedEvent&) { progress.event(); });
    const std::int64_t start = clock.nowMicros();
    progress.start();
    const std::vector<PlayedEvent> played = player.play(gesture);
    if (o.duration == Duration::Range) {
        live.drain();
        if (const PF_Err err = giveRange(o, params); err != PF_Err_NONE) {
            events.closeAll();
            return fail("the plug-in refused the Range lifetime: " +
                        pluginErrorText(err, host.out.returnMessage()));
        }
        // giveRange changes params without sending an event, so the renderer is told here, once
        // lifetime, start and end are all set and not at a half-set range.
        live.paramsChanged();
    }
    if (!o.compPng.empty()) {
        live.drain();
        if (const FileStatus s = writeCompView(o.compPng, events, comp, live, w, h); !s) {
            events.closeAll();
            return fail(s.error);
        }
    }
    events.closeAll();
    // The contexts are closed first and the renders drained after, so that writeOutputs does not
    // take a frame that a pending render would still replace.
    live.drain();
    int writes = 0;
    for (const PlayedEvent& e : played) {
        writes += e.wroteMask ? 1 : 0;
    }
    if (const FileStatus s = writeOutputs(o, host, params, live, played, start); !s) {
        return fail(s.error);
    }
    std::printf("%s: %zu events, %d writes, %d frames, mask %zu bytes\n", o.script.c_str(),
                played.size(), writes, live.framesDelivered(),
                host.heap.bytes(params[kMaskStrokes].u.arb_d.value).size());
    if (live.lastOutput() == nullptr) {
        std::printf("%s: no frame was rendered (nothing changed the mask), so no final.png\n",
                    o.out.c_str());
    }
    return live.renderFailures() == 0 ? 0 : fail("a live render failed");
}

// The output folder made and writable, and the outputs of an earlier run
// gone, before the long work starts.
FileStatus prepareOutputs(const PaintOptions& o) {
    FileStatus s = prepareOutputFolder(o.out);
    if (s && !o.compPng.empty()) {
        s = prepareOutputFile(o.compPng);
    }
    // Without the removal, a run that renders no frame would leave an older final.png beside the
    // new mask.bin. After a failure the remaining names are skipped and s keeps the first reason.
    for (const char* name : {"final.png", "mask.bin", "writes.txt"}) {
        if (s) {
            s = removeOutputFile(outPath(o, name));
        }
    }
    if (s && !o.compPng.empty()) {
        s = removeOutputFile(o.compPng);
    }
    return s;
}

}  // namespace

int runPaintCommand(const std::vector<std::string>& args, const char* programPath) {
    PaintOptions o;
    std::vector<std::string> positionals;
    // A status of 0 or more ends the command and becomes its exit status; a negative one lets the
    // run go on.
    if (const int status = readToolArgs(paintCommand(o), args, positionals); status >= 0) {
        return status;
    }
    if (const std::string why = checkCombination(o); !why.empty()) {
        std::fprintf(stderr, "simhost paint: %s\n", why.c_str());
        return 2;
    }
    if (o.plugin.empty()) {
        o.plugin = defaultPluginPath(programPath);
    }
    Gesture gesture;
    std::string error;
    if (!readGestureFile(o.script, gesture, error)) {
        return fail(error);
    }
    // Precedence for the size: --layer, then the image of --in, then the gesture's own size if it
    // has one, then 320x240.
    if (!o.layerGiven && o.in.empty() && gesture.layerWidth > 0) {
        o.width = gesture.layerWidth;
        o.height = gesture.layerHeight;
    }
    // Comes after the gesture is read, so an unreadable script leaves the earlier outputs in
    // place; a bad image or module, found later, does not.
    if (const FileStatus ready = prepareOutputs(o); !ready) {
        return fail(ready.error);
    }
    RgbaImage image;
    if (!o.in.empty()) {
        if (!readPng(o.in, image, error, kMaxLayerPixels)) {
            return fail(error);
        }
    }
    // Declared before the session and so destroyed after it, which keeps the plug-in's code loaded
    // as long as the session can call it.
    PluginModule module(o.plugin);
    if (!module.loaded()) {
        return fail("cannot load " + o.plugin + ": " + module.error());
    }
    int result = 1;
    {
        PluginSession session(module.effectMain(), module.pluginDataEntry());
        if (const PF_Err err = session.start(); err != PF_Err_NONE) {
            return fail("global setup failed: " + pluginErrorText(err));
        }
        result = paint(o, session, gesture, o.in.empty() ? nullptr : &image);
        // Runs whatever paint returned. The tidy check follows the setdown, which is the plug-in's
        // last chance to release what it holds globally. A failure in either turns a good result
        // into 1.
        if (session.stop() != PF_Err_NONE) {
            result = fail("global setdown failed");
        }
        if (!session.host().tidy()) {
            result = fail("the host is not tidy after painting");
        }
    }
    return result;
}

}  // namespace brenvallis::simhost
