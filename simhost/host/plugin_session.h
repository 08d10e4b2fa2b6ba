// A plug-in driven as the host drives it for one effect instance: registered
// and globally set up, its "Mask Strokes" values made like a project's, its
// frames rendered through smart render; global setdown at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/ae_effect.h"
#include "simhost/host/pixel_world.h"
#include "simhost/host/render_frame.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::simhost {

// The arbitrary-data id of "Mask Strokes".
inline constexpr A_short kMaskStrokesArbId = 12;

class PluginSession {
  public:
    PluginSession(PF_FilterProc effectMain, PluginDataEntryFunction2Ptr pluginDataEntry);
    ~PluginSession();  // global setdown when set up
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    // Registration, then global setup.
    PF_Err start();
    // Global setdown now (the destructor then does nothing more).
    PF_Err stop();
    // Forgets the global setup without a setdown, as a host that unloads the
    // module straight away does.
    void abandon() { started_ = false; }

    SimHost& host() { return host_; }
    PF_FilterProc effectMain() const { return effectMain_; }

    // A mask value from a file's contents: text (simhost/tools/mask_file.h)
    // through SCAN, anything else through UNFLATTEN. Freed by disposeMask.
    PF_Err loadMask(const std::vector<std::uint8_t>& contents, PF_Handle* handle);
    PF_Err disposeMask(PF_Handle handle);

    // One frame of the layer into `output` at the given time: smart
    // rendered, or through PF_Cmd_RENDER when the effect did not declare
    // smart render.
    PF_Err renderSmart(const FrameParams& params, PixelWorld* layer, PixelWorld& output,
                       A_long time = 0, A_u_long timeScale = 24);

    // The return message the plug-in left with the last loadMask or
    // renderSmart (empty when it left none).
    const std::string& lastMessage() const { return lastMessage_; }

  private:
    PF_FilterProc effectMain_;
    SimHost host_;
    bool started_ = false;
    std::string lastMessage_;
};

// The module beside a program: Brenvallis.aex on Windows, Brenvallis.so
// elsewhere, in the program's folder or the one above it.
std::string defaultPluginPath(const char* programPath);

}  // namespace brenvallis::simhost
