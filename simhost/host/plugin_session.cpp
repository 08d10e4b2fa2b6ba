/*
 * Drives one effect from registration to global setdown through a single SimHost. A successful
 * start() sets started_, which decides whether stop(), and through it the destructor, sends a
 * setdown. Mask handles are made and freed through ArbitraryHost, while each rendered frame gets
 * its own short-lived RenderFrame built from the host's input record.
 */
#include "simhost/host/plugin_session.h"

#include <cstdio>

#include "sdk/ae_commands.h"
#include "sdk/ae_errors.h"
#include "simhost/host/arbitrary_host.h"
#include "simhost/host/world_suite.h"
#include "simhost/tools/mask_file.h"

namespace brenvallis::simhost {

PluginSession::PluginSession(PF_FilterProc main, PluginDataEntryFunction2Ptr pluginDataEntry)
    : effectMain_(main), host_(main, pluginDataEntry) {
    WorldSuiteHost::provide(host_.basic);
}

PluginSession::~PluginSession() {
    stop();
}

PF_Err PluginSession::start() {
    Registration registration;
    // A refused registration ends here, before global setup is sent, so a fresh session then owes
    // no setdown.
    if (const PF_Err err = host_.registerPlugin(registration); err != PF_Err_NONE) {
        return err;
    }
    host_.out.reset();
    const PF_Err err = host_.command(PF_Cmd_GLOBAL_SETUP);
    started_ = err == PF_Err_NONE;
    return err;
}

PF_Err PluginSession::stop() {
    if (!started_) {
        return PF_Err_NONE;
    }
    // Cleared before the command runs, so a setdown that fails is not sent again by the
    // destructor.
    started_ = false;
    host_.out.reset();
    return host_.command(PF_Cmd_GLOBAL_SETDOWN);
}

PF_Err PluginSession::loadMask(const std::vector<std::uint8_t>& contents, PF_Handle* handle) {
    ArbitraryHost maskValue(host_, kMaskStrokesArbId);
    host_.out.reset();
    const PF_Err err = isMaskText(contents) ? maskValue.scan(maskTextOf(contents), *handle)
                                            : maskValue.unflatten(contents, *handle);
    lastMessage_ = host_.out.returnMessage();
    return err;
}

PF_Err PluginSession::disposeMask(PF_Handle handle) {
    return ArbitraryHost(host_, kMaskStrokesArbId).dispose(handle);
}

PF_Err PluginSession::renderSmart(const FrameParams& params, PixelWorld* layer, PixelWorld& output,
                                  A_long time, A_u_long timeScale) {
    // A copy, so this frame's time and size do not linger in the host's own record. Without a
    // layer the host's width and height stay, and RenderFrame takes them as the reference size.
    PF_InData in = *host_.in.get();
    in.current_time = time;
    in.time_scale = timeScale;
    in.time_step = 1;
    in.local_time_step = 1;
    if (layer != nullptr) {
        in.width = layer->width();
        in.height = layer->height();
        in.extent_hint = PF_Rect{0, 0, layer->width(), layer->height()};
    }
    RenderFrame frame(effectMain_, in, params, layer, &output);
    const PF_Err err = host_.sendsSmartRender() ? frame.smartFrame() : frame.plainRender();
    lastMessage_ = frame.out().returnMessage();
    return err;
}

std::string defaultPluginPath(const char* programPath) {
#if defined(_WIN32)
    const char* name = "Brenvallis.aex";
#else
    const char* name = "Brenvallis.so";
#endif
    std::string dir = programPath != nullptr ? programPath : "";
    // "/opt/x/tool" gives "/opt/x", and a bare "tool" or a null path gives "."; both kinds of
    // slash count on every platform.
    const std::size_t slash = dir.find_last_of("/\\");
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    for (const std::string& candidate : {dir + "/" + name, dir + "/../" + name}) {
        if (std::FILE* f = std::fopen(candidate.c_str(), "rb")) {
            std::fclose(f);
            return candidate;
        }
    }
    // Neither candidate could be opened, so the returned path is no proof that a file exists.
    return dir + "/../" + name;
}

}  // namespace brenvallis::simhost
