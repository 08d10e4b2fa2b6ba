// Converting a saved mask between its binary form and its "BVM5:" text, the
// way the host does: the binary is loaded with UNFLATTEN and printed with
// PRINT; text is read with SCAN and saved with FLATTEN. Either way the
// plug-in decodes, validates and re-encodes, so older versions come out as
// version 5.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/ae_types.h"

namespace brenvallis::simhost {

class SimHost;

// A mask file holds text when it starts with "BVM", else the binary form.
bool isMaskText(const std::vector<std::uint8_t>& file);
// The text of a text mask file: its bytes without the white space (spaces,
// tabs, line ends) that an editor may leave at the end. Every tool reads
// mask text by this one rule.
std::string maskTextOf(const std::vector<std::uint8_t>& file);

struct MaskConversion {
    PF_Err result = 0;    // the first failing callback's result
    std::string message;  // what the plug-in put in the return message then
    bool toText = false;  // the input was binary
    std::vector<std::uint8_t> output;
};

MaskConversion convertMask(SimHost& host, const std::vector<std::uint8_t>& input);

// Reads `inPath`, converts it and writes `outPath` (text with a line end).
// Returns 0 on success; otherwise prints which file failed and why to
// stderr and returns 1.
int convertMaskFile(SimHost& host, const std::string& inPath, const std::string& outPath);

}  // namespace brenvallis::simhost
