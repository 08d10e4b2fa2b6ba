/*
 * Passes a mask through the plug-in's arbitrary-data callbacks to change its form, and reports
 * failures in words. The leading bytes of the input choose the direction: text is scanned and
 * flattened, anything else is unflattened and printed. The file-level function wraps this with
 * reading, an optional second pass when the wanted form equals the input's, and writing.
 */
#include "simhost/tools/mask_file.h"

#include <cstdio>
#include <cstring>

#include "sdk/ae_errors.h"
#include "simhost/host/arbitrary_host.h"
#include "simhost/host/sim_host.h"
#include "simhost/tools/file_bytes.h"
#include "simhost/tools/plugin_error_text.h"

namespace brenvallis::simhost {

namespace {

constexpr A_short kMaskStrokesId = 12;

bool isTrailingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Shared by the whole program and null until installed; without it a refusal is explained by the
// error and return message alone.
MaskReasonReader gReasonReader = nullptr;

}  // namespace

// A file shorter than three bytes, even an empty one, counts as binary.
bool isMaskText(const std::vector<std::uint8_t>& file) {
    return file.size() >= 3 && std::memcmp(file.data(), "BVM", 3) == 0;
}

std::string maskTextOf(const std::vector<std::uint8_t>& file) {
    std::string text(file.begin(), file.end());
    while (!text.empty() && isTrailingSpace(text.back())) {
        text.pop_back();
    }
    return text;
}

void useMaskReasonReader(MaskReasonReader reader) {
    gReasonReader = reader;
}

std::string maskRefusalText(PF_Err err, const std::string& returnMessage,
                            const std::vector<std::uint8_t>& file) {
    std::string reason = returnMessage;
    // The reader is a fallback: the plug-in's own message wins, and running out of memory says
    // nothing about the file's content.
    if (reason.empty() && gReasonReader != nullptr && err != PF_Err_OUT_OF_MEMORY) {
        reason = gReasonReader(file);
    }
    return pluginErrorText(err, reason);
}

MaskConversion convertMask(SimHost& host, const std::vector<std::uint8_t>& input) {
    ArbitraryHost arb(host, kMaskStrokesId);
    MaskConversion c;
    PF_Handle h = nullptr;
    // Clears any earlier return message, so that it is not reported as this conversion's.
    host.out.reset();
    if (isMaskText(input)) {
        c.result = arb.scan(maskTextOf(input), h);
        if (c.result == PF_Err_NONE) {
            c.result = arb.flatten(h, c.output);
        }
    } else {
        c.toText = true;
        c.result = arb.unflatten(input, h);
        std::string text;
        if (c.result == PF_Err_NONE) {
            c.result = arb.print(h, text);
        }
        c.output.assign(text.begin(), text.end());
    }
    // Taken before the dispose call below, which may change the return message.
    if (c.result != PF_Err_NONE) {
        c.message = host.out.returnMessage();
    }
    if (h != nullptr) {
        const PF_Err disposed = arb.dispose(h);
        // A dispose failure counts only if the conversion worked; otherwise the first error
        // stands.
        if (c.result == PF_Err_NONE) {
            c.result = disposed;
            c.message = host.out.returnMessage();
        }
    }
    // A failed conversion never hands back partial output.
    if (c.result != PF_Err_NONE) {
        c.output.clear();
    }
    return c;
}

int convertMaskFile(SimHost& host, const std::string& inPath, const std::string& outPath,
                    MaskForm to) {
    std::vector<std::uint8_t> input;
    if (const FileStatus read = readFileBytes(inPath, input); !read) {
        std::fprintf(stderr, "simhost mask: %s\n", read.error.c_str());
        return 1;
    }
    // The output path is prepared before the plug-in does any work, so a bad path fails early.
    if (const FileStatus ready = prepareOutputFile(outPath); !ready) {
        std::fprintf(stderr, "simhost mask: %s\n", ready.error.c_str());
        return 1;
    }
    MaskConversion c = convertMask(host, input);
    // For text input with text wanted, the first pass gives binary (toText false), which differs
    // from the wanted form, so a second pass turns that binary into text.
    if (c.result == PF_Err_NONE && to != MaskForm::Other && c.toText != (to == MaskForm::Text)) {
        // Same form as the input: once more the other way, so the plug-in
        // still reads and re-encodes it.
        const std::vector<std::uint8_t> between = std::move(c.output);
        c = convertMask(host, between);
    }
    if (c.result != PF_Err_NONE) {
        // The reason is looked up from the original file, even when the second pass failed.
        std::fprintf(stderr, "simhost mask: %s: the plug-in refused it: %s\n", inPath.c_str(),
                     maskRefusalText(c.result, c.message, input).c_str());
        return 1;
    }
    // The line end is added here and counts in the printed size; maskTextOf strips it when the
    // file is read back.
    if (c.toText) {
        c.output.push_back('\n');
    }
    if (const FileStatus wrote = writeFileBytes(outPath, c.output); !wrote) {
        std::fprintf(stderr, "simhost mask: %s\n", wrote.error.c_str());
        return 1;
    }
    std::printf("%s: %llu bytes of %s\n", outPath.c_str(),
                static_cast<unsigned long long>(c.output.size()), c.toText ? "text" : "binary");
    return 0;
}

}  // namespace brenvallis::simhost
