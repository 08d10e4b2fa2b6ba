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

// The plug-in answers a mask it cannot read with an error number alone. A
// program that links the mask reader the plug-in is built from installs it
// here, so a refusal can say why in the reader's own words ("Invalid mask
// signature"); the reader returns that text, or "" when the file reads.
using MaskReasonReader = std::string (*)(const std::vector<std::uint8_t>& file);
void useMaskReasonReader(MaskReasonReader reader);
// The refusal as text: "516 (bad parameter): Invalid mask signature", or
// the plug-in's own return message where it left one.
std::string maskRefusalText(PF_Err err, const std::string& returnMessage,
                            const std::vector<std::uint8_t>& file);

// The form a converted mask is written in.
enum class MaskForm { Other, Binary, Text };

// Reads `inPath` and writes `outPath` in the form `to` (Other: binary for
// text and text for binary; text ends with a line end). Either way the
// plug-in reads and re-encodes the mask, so an older version comes out as
// version 5. Returns 0 on success; otherwise prints which file failed and
// why to stderr and returns 1.
int convertMaskFile(SimHost& host, const std::string& inPath, const std::string& outPath,
                    MaskForm to = MaskForm::Other);

}  // namespace brenvallis::simhost
