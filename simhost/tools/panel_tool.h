// The simhost command that draws the plug-in's Effect Controls panel:
//
//   simhost panel --mask FILE --png OUT.png [--hover X,Y] [--editing on|off]
//                 [--plugin MODULE]
//
// The mask (binary or "BVM5:" text) becomes the "Mask Strokes" value of a
// fresh effect instance; the panel's 488 x 544 control area is opened as an
// Effect Controls context, the pointer optionally moved to (X, Y) in the
// area, and one draw event is sent through the plug-in's EVENT command. The
// recorded drawing is painted into OUT.png (natively; the Windows simhost
// records without painting). Returns 0, 1 when something failed (the file
// or the plug-in's answer and the reason on stderr) or 2 for bad arguments.
#pragma once

#include <string>
#include <vector>

namespace brenvallis::simhost {

int runPanelCommand(const std::vector<std::string>& args, const char* programPath);

}  // namespace brenvallis::simhost
