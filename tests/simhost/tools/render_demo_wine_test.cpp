// `simhost.exe demo` through Brenvallis.aex under Wine must give the same
// output worlds, bit for bit, as the native demo through the native module.
// Runs in the native build when the Windows build sits beside it (the setup
// command builds both).

#include <gtest/gtest.h>

#if !defined(_WIN32) && defined(BV_PLUGIN_PATH)

#include <cstdlib>
#include <filesystem>
#include <string>

#include "simhost/host/plugin_module.h"
#include "simhost/host/plugin_session.h"
#include "simhost/images/png_image.h"
#include "simhost/tools/render_tool.h"

namespace brenvallis::simhost {
namespace {

namespace fs = std::filesystem;

// Renders the demo twice, once in this process through the native module and once as a Windows
// program under Wine, and compares the raw worlds at each depth. Both runs write files of the same
// names, so each gets its own folder under one work folder. The Wine run is a shell command whose
// exit status is checked before its files are read. Without a Windows build the test is skipped.
TEST(RenderDemoWineTest, WindowsDemoMatchesTheNativeDemoBitForBit) {
    const fs::path source = BV_SOURCE_DIR;
    const fs::path windows = source / "build" / "windows";
    const fs::path exe = windows / "simhost" / "simhost.exe";
    const fs::path aex = windows / "Brenvallis.aex";
    // Both files are needed: the program that hosts the demo and the plug-in it loads.
    if (!fs::exists(exe) || !fs::exists(aex)) {
        GTEST_SKIP() << "no Windows build at " << windows;
    }

    const fs::path work =
        fs::temp_directory_path() /
        ("bv-demo-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(std::rand()));
    const fs::path native = work / "native";
    const fs::path wine = work / "wine";
    fs::create_directories(native);
    fs::create_directories(wine);

    {
        // The module is declared before the session, so it is destroyed after it: the session
        // calls entry points that live in the loaded module.
        PluginModule module(BV_PLUGIN_PATH);
        ASSERT_TRUE(module.loaded()) << module.error();
        PluginSession session(module.effectMain(), module.pluginDataEntry());
        ASSERT_EQ(session.start(), PF_Err_NONE);
        std::string report;
        ASSERT_EQ(renderDemo(session, native.string(), report), 0) << report;
    }

    // Wine maps drive Z: to the root of the Unix file system, so "Z:" before an absolute path
    // gives the Windows program the same file. The single quotes keep paths with spaces whole.
    // After 300 seconds timeout ends the run with a status other than zero, so a hang fails the
    // test instead of blocking it.
    const std::string command = "BV_WINE_BUILD_DIR='" + windows.string() + "' timeout 300 '" +
                                (source / "scripts" / "wine-run.sh").string() + "' '" +
                                exe.string() + "' demo --out 'Z:" + wine.string() +
                                "' --plugin 'Z:" + aex.string() + "' > '" +
                                (work / "wine.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    for (const char* depth : {"8", "16", "32"}) {
        std::vector<std::uint8_t> a, b;
        const std::string name = std::string("demo-") + depth + ".raw";
        ASSERT_TRUE(readFileBytes((native / name).string(), a)) << name;
        ASSERT_TRUE(readFileBytes((wine / name).string(), b)) << name;
        // Two empty files would compare equal, so an empty native world must fail here first.
        ASSERT_FALSE(a.empty());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the vectors; the message
        // names the depth's file, and the loop goes on to the other depths.
        EXPECT_TRUE(a == b) << name << " differs between the native and the Windows build";
    }
    fs::remove_all(work);
}

}  // namespace
}  // namespace brenvallis::simhost

#endif
