/*
 * Converts a mask between binary and text by having the plug-in's own arbitrary-data callbacks do
 * the work: text is scanned and then flattened, binary is unflattened and then printed. The
 * direction follows from the first bytes of the input. The file version wraps this conversion with
 * reading, writing and error messages.
 */
#include "simhost/mask_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sdk/ae_errors.h"
#include "simhost/arbitrary_host.h"
#include "simhost/sim_host.h"

namespace brenvallis::simhost {

namespace {

constexpr A_short kMaskStrokesId = 12;

// Anything else, empty input included, is taken as binary and left for the plug-in to judge.
bool isText(const std::vector<std::uint8_t>& b) {
    return b.size() >= 3 && std::memcmp(b.data(), "BVM", 3) == 0;
}

}  // namespace

MaskConversion convertMask(SimHost& host, const std::vector<std::uint8_t>& input) {
    ArbitraryHost arb(host, kMaskStrokesId);
    MaskConversion c;
    PF_Handle h = nullptr;
    if (isText(input)) {
        std::string text(input.begin(), input.end());
        // Line ends are not part of the mask text; convertMaskFile adds one when it writes text.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        c.result = arb.scan(text, h);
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
    // Runs after a failure too, as long as a handle was made. The earliest error is the one
    // reported.
    if (h != nullptr) {
        const PF_Err disposed = arb.dispose(h);
        if (c.result == PF_Err_NONE) {
            c.result = disposed;
        }
    }
    if (c.result != PF_Err_NONE) {
        c.output.clear();
    }
    return c;
}

int convertMaskFile(SimHost& host, const std::string& inPath, const std::string& outPath) {
    std::ifstream in(inPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "simhost: cannot read %s\n", inPath.c_str());
        return 1;
    }
    // The input is read whole and converted before the output is opened, so both paths may name
    // the same file, and a failed conversion leaves an existing output as it was.
    const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    MaskConversion c = convertMask(host, input);
    if (c.result != PF_Err_NONE) {
        std::fprintf(stderr, "simhost: %s: the plug-in answered %d\n", inPath.c_str(),
                     static_cast<int>(c.result));
        return 1;
    }
    if (c.toText) {
        c.output.push_back('\n');
    }
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(c.output.data()),
              static_cast<std::streamsize>(c.output.size()));
    // A failed open also sets this state, so one test covers opening and writing.
    if (!out) {
        std::fprintf(stderr, "simhost: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("%s: %llu bytes of %s\n", outPath.c_str(),
                static_cast<unsigned long long>(c.output.size()), c.toText ? "text" : "binary");
    return 0;
}

}  // namespace brenvallis::simhost
