// Converting a saved mask between its binary form and its "BVM5:" text, the
// way the host does: the binary is loaded with UNFLATTEN and printed with
// PRINT; text is read with SCAN and saved with FLATTEN. Either way the
// plug-in decodes, validates and re-encodes, so older versions come out as
// version 5.
#pragma once

#include <string>
#include <vector>

#include "sdk/ae_types.h"

namespace brenvallis::simhost {

class SimHost;

struct MaskConversion {
    PF_Err result = 0;    // the first failing callback's result
    bool toText = false;  // the input was binary
    std::vector<std::uint8_t> output;
};

// Converts `input`: text when it starts with "BVM" (trailing line ends are
// not part of it), binary otherwise.
MaskConversion convertMask(SimHost& host, const std::vector<std::uint8_t>& input);

// Reads `inPath`, converts it and writes `outPath` (text with a line end).
// Returns 0 on success, prints the reason to stderr otherwise.
int convertMaskFile(SimHost& host, const std::string& inPath, const std::string& outPath);

}  // namespace brenvallis::simhost
