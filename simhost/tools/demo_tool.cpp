/*
 * Renders the built-in sample at three depths through one plug-in session and saves a picture and
 * a raw world for each. runDemoCommand reads the options, checks the output folder, loads the
 * module and starts the session; renderDemo does the drawing and collects its messages in a
 * report. The report is printed only after the optional GPU session is set down, because the final
 * result decides which stream it goes to. Session stop and the tidy check follow and can still
 * turn success into failure.
 */
#include <cstdio>
#include <memory>

#include "sdk/ae_errors.h"
#include "simhost/host/plugin_module.h"
#include "simhost/images/world_images.h"
#include "simhost/tools/demo_sample.h"
#include "simhost/tools/file_bytes.h"
#include "simhost/tools/plugin_error_text.h"
#include "simhost/tools/render_tool.h"
#include "simhost/tools/tool_options.h"

namespace brenvallis::simhost {

// Returns 0 or the first failure: the plug-in's error code, or 1 when a file could not be written.
// A null gpu renders through the session itself. Messages are appended to report, one line for
// each depth, or a single line when the mask is refused.
int renderDemo(PluginSession& session, const std::string& outDir, std::string& report,
               GpuSession* gpu) {
    PF_Handle mask = nullptr;
    if (const PF_Err err = session.loadMask(writeMaskBytes(demoStrokes()), &mask);
        err != PF_Err_NONE) {
        report +=
            "demo: the plug-in refused the mask: " + pluginErrorText(err, session.lastMessage()) +
            "\n";
        return err;
    }
    int result = 0;
    // One loaded mask serves the three depths, and a failed depth does not stop those after it, so
    // the mask is disposed of only after the loop.
    for (PixelDepth depth : {PixelDepth::k8, PixelDepth::k16, PixelDepth::k32}) {
        PixelWorld layer(kDemoWidth, kDemoHeight, depth);
        fillDemoLayer(layer);
        PixelWorld output(kDemoWidth, kDemoHeight, depth);
        FrameParams params;
        params.mask = mask;
        bool onGpu = false;
        const PF_Err err =
            gpu != nullptr
                ? gpu->renderFrame(params, &layer, output, kDemoTime, kDemoTimeScale, onGpu)
                : session.renderSmart(params, &layer, output, kDemoTime, kDemoTimeScale);
        const std::string& message = gpu != nullptr ? gpu->lastMessage() : session.lastMessage();
        const std::string base = outDir + "/demo-" + depthName(depth);
        if (err != PF_Err_NONE) {
            report +=
                base + ": the plug-in refused the frame: " + pluginErrorText(err, message) + "\n";
            result = result != 0 ? result : err;
            continue;
        }
        FileStatus wrote = writePng(base + ".png", worldOverCheckerboard(output, true));
        // The raw world is tried only once the picture is saved, so wrote keeps the first failure
        // for the report.
        if (wrote) {
            wrote = writeFileBytes(base + ".raw", output.rawPixels());
        }
        report += wrote ? base + ".png, .raw" + (onGpu ? " (GPU)" : "") + "\n" : wrote.error + "\n";
        if (!wrote) {
            result = result != 0 ? result : 1;
        }
    }
    session.disposeMask(mask);
    return result;
}

int runDemoCommand(const std::vector<std::string>& args, const char* programPath) {
    std::string outDir;
    std::string plugin = defaultPluginPath(programPath);
    bool lendGpu = false;
    ToolCommand command;
    command.name = "demo";
    command.synopsis = "--out DIR [options]";
    command.about =
        "Renders the built-in sample (a generated layer and a stroke stack of erase, restore,\n"
        "grey-level, pressure, Single-frame and Invert strokes) at 8, 16 and 32 bits into\n"
        "DIR/demo-8.png, ... (over a checkerboard) and the raw output worlds demo-8.raw, ...";
    // Each callback stores what it was given and returns an empty string to accept it, or a
    // complaint. The callbacks capture locals by reference, so command must not be used beyond
    // this function.
    command.options = {
        {"--out", "DIR", "the folder for the pictures and raw worlds (made when missing)", "",
         [&](const std::string& v) {
             outDir = v;
             return v.empty() ? std::string("must not be empty") : std::string();
         },
         true},
        {"--plugin", "MODULE", "the plug-in module", "the one beside simhost",
         [&](const std::string& v) {
             plugin = v;
             return std::string();
         }},
        {"--gpu", "", "lends the plug-in a CUDA device for the 32-bit frame", "",
         [&](const std::string&) {
             lendGpu = true;
             return std::string();
         }},
    };
    std::vector<std::string> positionals;
    // A status of zero or more ends the command with that exit code; a negative one means carry
    // on.
    if (const int status = readToolArgs(command, args, positionals); status >= 0) {
        return status;
    }
    // Checked before the plug-in is loaded, so an unusable folder costs no rendering.
    if (const FileStatus ready = prepareOutputFolder(outDir); !ready) {
        std::fprintf(stderr, "simhost demo: %s\n", ready.error.c_str());
        return 1;
    }
    int result;
    {
        PluginModule module(plugin);
        if (!module.loaded()) {
            std::fprintf(stderr, "simhost demo: cannot load %s: %s\n", plugin.c_str(),
                         module.error().c_str());
            return 1;
        }
        PluginSession session(module.effectMain(), module.pluginDataEntry());
        if (const PF_Err err = session.start(); err != PF_Err_NONE) {
            std::fprintf(stderr, "simhost demo: global setup failed: %s\n",
                         pluginErrorText(err).c_str());
            return 1;
        }
        std::string report;
        {
            // Built on the session, so this inner block ends it before session.stop is called.
            std::unique_ptr<GpuSession> gpu;
            if (lendGpu) {
                gpu = std::make_unique<GpuSession>(session);
            }
            result = renderDemo(session, outDir, report, gpu.get());
            // setdown stands before the test of result, so it runs after a failed demo too.
            if (gpu != nullptr && gpu->setdown() != PF_Err_NONE && result == 0) {
                result = 1;
            }
        }
        // The report says which file failed; a failure goes to stderr.
        std::fputs(report.c_str(), result == 0 ? stdout : stderr);
        if (const PF_Err err = session.stop(); err != PF_Err_NONE) {
            std::fprintf(stderr, "simhost demo: global setdown failed: %s\n",
                         pluginErrorText(err).c_str());
            result = 1;
        }
        if (!session.host().tidy()) {
            std::fprintf(stderr, "simhost demo: the host is not tidy after the demo\n");
            if (result == 0) {
                result = 1;
            }
        }
    }
    // renderDemo may hand back a plug-in error code. An exit status keeps just the low 8 bits on
    // POSIX systems, where 512 would read as success, so a failure of either kind becomes 1.
    return result == 0 ? 0 : 1;
}

}  // namespace brenvallis::simhost
