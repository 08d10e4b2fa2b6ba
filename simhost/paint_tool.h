// simhost paint: a recorded gesture painted through a loaded plug-in, in
// real time, with the host rendering as it paints.
//
//   simhost paint --script FILE --out DIR [--plugin MODULE] [--mask FILE]
//                 [--in IMAGE.png | --layer WxH] [--brush PIXELS]
//                 [--latency MS] [--interval MS] [--comp-png FILE]
//
// Writes DIR/final.png (the last frame over a checkerboard), DIR/mask.bin
// (the "Mask Strokes" bytes afterwards) and DIR/writes.txt (a line per
// write of the mask: microseconds since the start, the value's bytes, the
// undo entry it made). With --comp-png, "Show Mask Overlay" is on and, once
// the renders are done, the viewer is drawn into FILE: the rendered layer
// with the mask overlay and the brush cursor on top.
#pragma once

#include <string>
#include <vector>

namespace brenvallis::simhost {

int runPaintCommand(const std::vector<std::string>& args, const char* programPath);

}  // namespace brenvallis::simhost
