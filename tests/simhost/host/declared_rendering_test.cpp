// The simulated host renders an effect the way its global setup declared:
// smart pre-render and smart render only with the smart-render flag in out
// flags 2, else PF_Cmd_RENDER; a GPU device set up only with the GPU flag. A
// plug-in that loses either flag (or writes it where the host does not read
// it) is then rendered otherwise, as it would be in the host.
#include <gtest/gtest.h>

#include <vector>

#include "sdk/ae_sdk.h"
#include "simhost/host/gpu_session.h"
#include "simhost/host/pixel_world.h"
#include "simhost/host/plugin_session.h"

namespace brenvallis::simhost {
namespace {

PF_OutFlags2 gFlags2 = 0;
std::vector<PF_Cmd> gCommands;

PF_Err PF_API_CALL recordingMain(PF_Cmd cmd, PF_InData*, PF_OutData* out, PF_ParamDef**,
                                 PF_LayerDef*, void*) {
    gCommands.push_back(cmd);
    if (cmd == PF_Cmd_GLOBAL_SETUP && out != nullptr) {
        out->out_flags2 = gFlags2;
    }
    return PF_Err_NONE;
}

PF_Err PF_API_CALL noRegistration(PF_PluginDataPtr, PF_PluginDataCB2, SPBasicSuite*, const char*,
                                  const char*) {
    return PF_Err_NONE;
}

TEST(DeclaredRenderingTest, TheHostRendersAsGlobalSetupDeclared) {
    struct Case {
        const char* name;
        PF_OutFlags2 flags2;
        bool deviceSetUp;
        std::vector<PF_Cmd> frame;
    };
    const Case cases[] = {
        {"nothing declared", 0, false, {PF_Cmd_RENDER}},
        {"smart render",
         PF_OutFlag2_SUPPORTS_SMART_RENDER,
         false,
         {PF_Cmd_SMART_PRE_RENDER, PF_Cmd_SMART_RENDER}},
        {"GPU without smart render", PF_OutFlag2_SUPPORTS_GPU_RENDER_F32, true, {PF_Cmd_RENDER}},
        {"smart render and GPU",
         PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_SUPPORTS_GPU_RENDER_F32,
         true,
         {PF_Cmd_SMART_PRE_RENDER, PF_Cmd_SMART_RENDER}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gFlags2 = c.flags2;
        PluginSession session(&recordingMain, &noRegistration);
        ASSERT_EQ(session.start(), PF_Err_NONE);
        PixelWorld output(4, 4, PixelDepth::k32);

        gCommands.clear();
        ASSERT_EQ(session.renderSmart(FrameParams{}, nullptr, output), PF_Err_NONE);
        EXPECT_EQ(gCommands, c.frame);

        gCommands.clear();
        GpuSession gpu(session);
        const bool setUp = !gCommands.empty() && gCommands.front() == PF_Cmd_GPU_DEVICE_SETUP;
        EXPECT_EQ(setUp, c.deviceSetUp);
        gCommands.clear();
        bool onGpu = true;
        ASSERT_EQ(gpu.renderFrame(FrameParams{}, nullptr, output, 0, 24, onGpu), PF_Err_NONE);
        EXPECT_FALSE(onGpu);  // the effect never accepts the device
        EXPECT_EQ(gCommands, c.frame);
    }
}

}  // namespace
}  // namespace brenvallis::simhost
