// The simhost commands that render through a loaded plug-in:
//
//   simhost render --mask FILE --in IMAGE.png --out OUT.png [--depth 8|16|32]
//                  [--time N/SCALE] [--incoming preserve|editable]
//                  [--input-alpha premultiplied|straight]
//                  [--output-alpha premultiplied|straight] [--raw FILE]
//                  [--plugin MODULE] [--gpu]
//   simhost demo --out DIR [--plugin MODULE] [--gpu]
//
// Both return 0, 1 when something failed (with the file or the plug-in's
// answer and the reason on stderr) or 2 for bad arguments.
#pragma once

#include <string>
#include <vector>

#include "simhost/host/gpu_session.h"
#include "simhost/host/plugin_session.h"

namespace brenvallis::simhost {

int runRenderCommand(const std::vector<std::string>& args, const char* programPath);
int runDemoCommand(const std::vector<std::string>& args, const char* programPath);

// The demo itself on a started session: writes demo-8.png, demo-16.png and
// demo-32.png (composited over a checkerboard) and beside each the raw output
// world (demo-8.raw, ...) into `outDir`. Returns 0 or the first failure, with
// a line per file in `report`.
// With a GPU session, the 32-bit frame is offered to its device.
int renderDemo(PluginSession& session, const std::string& outDir, std::string& report,
               GpuSession* gpu = nullptr);

}  // namespace brenvallis::simhost
