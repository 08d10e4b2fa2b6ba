// simhost paint: a recorded gesture painted through a loaded plug-in, in
// real time, with the host rendering as it paints.
//
//   simhost paint --script FILE --out DIR [options]
//
// `simhost paint --help` lists the options: the brush as the toolbar holds
// it (mode, size, hardness, opacity, flow, duration, pressure target), the
// layer and its time, the host's pacing. DIR is made and checked before the
// replay, and the outputs of an earlier run are removed. Writes
// DIR/final.png (the last frame over a checkerboard), DIR/mask.bin (the
// "Mask Strokes" bytes afterwards) and DIR/writes.txt (a line per write of
// the mask: microseconds since the start, the value's bytes, the undo entry
// it made). With --comp-png, "Show Mask Overlay" is on and, once
// the renders are done, the viewer is drawn into FILE: the rendered layer
// with the mask overlay and the brush cursor on top. Without a frame (a
// gesture that changed nothing) there is no final.png.
#pragma once

#include <string>
#include <vector>

namespace brenvallis::simhost {

int runPaintCommand(const std::vector<std::string>& args, const char* programPath);

}  // namespace brenvallis::simhost
