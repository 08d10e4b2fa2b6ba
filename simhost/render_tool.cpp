/*
 * Has a loaded plug-in render one frame of a PNG picture through a mask and saves the result.
 * runRenderCommand reads the arguments into RenderOptions, then the mask bytes and the picture, so
 * bad input ends the run before a plug-in is loaded. renderWithPlugin opens the module and
 * brackets the work between session start and stop, and renderAndWrite converts, renders and
 * saves. The exit code is 0 on success, 1 for a failure along the way and 2 for a bad command
 * line.
 */
#include "simhost/render_tool.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "sdk/ae_errors.h"
#include "simhost/file_bytes.h"
#include "simhost/gpu_session.h"
#include "simhost/plugin_error_text.h"
#include "simhost/plugin_limits.h"
#include "simhost/plugin_module.h"
#include "simhost/png_image.h"
#include "simhost/world_images.h"

namespace brenvallis::simhost {
namespace {

// An empty mask, in or out counts as not given and ends in the usage text, while an empty raw just
// means no raw file. The mask handle in params is filled in by renderWithPlugin once the plug-in
// has accepted the mask.
struct RenderOptions {
    std::string mask, in, out, raw;
    std::string plugin;
    PixelDepth depth = PixelDepth::k8;
    A_long time = 0;
    A_u_long timeScale = 24;
    FrameParams params;
    bool gpu = false;  // lend the plug-in a CUDA device
};

// Stores the choice as 1 or 2; for the alpha options renderAndWrite tests for 1 to mean
// premultiplied. An unknown word leaves out as it was.
bool parseChoice(const std::string& value, const char* first, const char* second,
                 PF_ParamValue& out) {
    if (value == first) {
        out = 1;
        return true;
    }
    if (value == second) {
        out = 2;
        return true;
    }
    return false;
}

// Sets its outputs only when the whole text is accepted. For "12/24" the slash is at index 2, the
// first strtoll must stop exactly there and the second must reach the terminator, giving time 12
// and scale 24. A bare "12" is refused.
bool parseTime(const std::string& value, A_long& time, A_u_long& scale) {
    const std::size_t slash = value.find('/');
    if (slash == std::string::npos)
        return false;
    char* end = nullptr;
    const long long t = std::strtoll(value.c_str(), &end, 10);
    if (end != value.c_str() + slash)
        return false;
    const long long s = std::strtoll(value.c_str() + slash + 1, &end, 10);
    // The checks run on long long values, so the casts below lose nothing; strtoll clamps a longer
    // number to the ends of its range, which these bounds refuse too. A missing scale reads as 0
    // and fails on s <= 0.
    if (*end != '\0' || s <= 0 || s > 0x7FFFFFFF || t < -0x7FFFFFFF || t > 0x7FFFFFFF)
        return false;
    time = static_cast<A_long>(t);
    scale = static_cast<A_u_long>(s);
    return true;
}

bool parseDepth(const std::string& value, PixelDepth& depth) {
    if (value == "8")
        depth = PixelDepth::k8;
    else if (value == "16")
        depth = PixelDepth::k16;
    else if (value == "32")
        depth = PixelDepth::k32;
    else
        return false;
    return true;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: simhost render --mask FILE --in IMAGE.png --out OUT.png [--depth 8|16|32]\n"
        "                      [--time N/SCALE] [--incoming preserve|editable]\n"
        "                      [--input-alpha premultiplied|straight]\n"
        "                      [--output-alpha premultiplied|straight] [--raw FILE]\n"
        "                      [--plugin MODULE] [--gpu]\n"
        "--gpu lends the plug-in a CUDA device (the fake driver, its kernels run on\n"
        "the CPU); a 32-bit frame is then offered to it, and renders on the CPU\n"
        "when the plug-in declines it.\n"
        "A 16-bit PNG is read at 16 bits a channel, any other at 8. OUT.png is written at\n"
        "8 bits a channel; --raw FILE holds the output world exactly as rendered (ARGB\n"
        "pixels of the chosen depth, little-endian, rows without padding).\n");
    return 2;
}

// One "--name value" pair into the options; false when it is not one.
bool applyOption(const std::string& name, const std::string& value, RenderOptions& o) {
    if (name == "--mask")
        o.mask = value;
    else if (name == "--in")
        o.in = value;
    else if (name == "--out")
        o.out = value;
    else if (name == "--raw")
        o.raw = value;
    else if (name == "--plugin")
        o.plugin = value;
    else if (name == "--depth")
        return parseDepth(value, o.depth);
    else if (name == "--time")
        return parseTime(value, o.time, o.timeScale);
    else if (name == "--incoming")
        return parseChoice(value, "preserve", "editable", o.params.incomingAlpha);
    else if (name == "--input-alpha")
        return parseChoice(value, "premultiplied", "straight", o.params.inputAlpha);
    else if (name == "--output-alpha")
        return parseChoice(value, "premultiplied", "straight", o.params.outputAlpha);
    else
        return false;
    return true;
}

// Renders the frame and writes the output files; the session is started.
int renderAndWrite(PluginSession& session, const RenderOptions& o, const RgbaImage& image) {
    PixelWorld layer(image.width, image.height, o.depth);
    imageToWorld(image, layer, o.params.inputAlpha == 1);
    PixelWorld output(image.width, image.height, o.depth);
    bool onGpu = false;
    PF_Err err = PF_Err_NONE;
    std::string message;
    if (o.gpu) {
        // The GPU session lives inside this block, so it is gone before the caller stops the
        // plug-in session. Its message is copied out because it is needed after the block.
        GpuSession gpu(session);
        err = gpu.renderFrame(o.params, &layer, output, o.time, o.timeScale, onGpu);
        message = gpu.lastMessage();
        // Setdown runs even after a failed frame, but its own error counts only when the frame had
        // none, so the first cause is the one reported.
        if (const PF_Err down = gpu.setdown(); err == PF_Err_NONE)
            err = down;
    } else {
        err = session.renderSmart(o.params, &layer, output, o.time, o.timeScale);
        message = session.lastMessage();
    }
    if (err != PF_Err_NONE) {
        std::fprintf(stderr, "simhost render: the plug-in refused the frame: %s\n",
                     pluginErrorText(err, message).c_str());
        return 1;
    }
    FileStatus wrote = writePng(o.out, worldToImage(output, o.params.outputAlpha == 1));
    // The raw file is tried only after the PNG was written, so wrote keeps the first failure.
    if (wrote && !o.raw.empty())
        wrote = writeFileBytes(o.raw, output.rawPixels());
    if (!wrote) {
        std::fprintf(stderr, "simhost render: %s\n", wrote.error.c_str());
        return 1;
    }
    std::printf("%s: %dx%d, %s-bit%s\n", o.out.c_str(), image.width, image.height,
                depthName(o.depth),
                !o.gpu  ? ""
                : onGpu ? ", on the GPU"
                        : ", on the CPU");
    return 0;
}

// Loads the module and the mask, renders, and leaves the host tidy.
int renderWithPlugin(RenderOptions& o, const std::vector<std::uint8_t>& maskFile,
                     const RgbaImage& image) {
    // Declared before the session and so destroyed after it: the session works with entry points
    // taken from this module.
    PluginModule module(o.plugin);
    if (!module.loaded()) {
        std::fprintf(stderr, "simhost render: cannot load %s: %s\n", o.plugin.c_str(),
                     module.error().c_str());
        return 1;
    }
    PluginSession session(module.effectMain(), module.pluginDataEntry());
    if (const PF_Err err = session.start(); err != PF_Err_NONE) {
        std::fprintf(stderr, "simhost render: global setup failed: %s\n",
                     pluginErrorText(err).c_str());
        return 1;
    }
    PF_Handle mask = nullptr;
    if (const PF_Err err = session.loadMask(maskFile, &mask); err != PF_Err_NONE) {
        std::fprintf(stderr, "simhost render: %s: the plug-in refused the mask: %s\n",
                     o.mask.c_str(), pluginErrorText(err, session.lastMessage()).c_str());
        return 1;
    }
    o.params.mask = mask;
    int result;
    // Both worlds are allocated in renderAndWrite and can be large. Catching bad_alloc here lets
    // the mask be disposed of and the session stopped as after a normal render.
    try {
        result = renderAndWrite(session, o, image);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "simhost render: out of memory for a %d x %d %s-bit layer\n",
                     image.width, image.height, depthName(o.depth));
        result = 1;
    }
    // Nothing returns early from here on: a failed stop still lets the tidy check run, and each
    // problem sets result to 1 without hiding an earlier one. The tidy check stands last, after
    // the mask and the session have been given up.
    session.disposeMask(mask);
    if (const PF_Err err = session.stop(); err != PF_Err_NONE) {
        std::fprintf(stderr, "simhost render: global setdown failed: %s\n",
                     pluginErrorText(err).c_str());
        result = 1;
    }
    if (!session.host().tidy()) {
        std::fprintf(stderr, "simhost render: the host is not tidy after the render\n");
        result = 1;
    }
    return result;
}

}  // namespace

int runRenderCommand(const std::vector<std::string>& args, const char* programPath) {
    RenderOptions o;
    o.plugin = defaultPluginPath(programPath);
    for (std::size_t k = 0; k < args.size(); k += 2) {
        // --gpu takes no value, so k steps back to make the loop's += 2 advance by one. At k = 0
        // the unsigned index wraps to its maximum and += 2 brings it to 1, which is well defined
        // for std::size_t.
        if (args[k] == "--gpu") {
            o.gpu = true;
            --k;
            continue;
        }
        if (k + 1 >= args.size()) {
            std::fprintf(stderr, "simhost render: %s needs a value\n", args[k].c_str());
            return usage();
        }
        if (!applyOption(args[k], args[k + 1], o)) {
            std::fprintf(stderr, "simhost render: bad argument %s %s\n", args[k].c_str(),
                         args[k + 1].c_str());
            return usage();
        }
    }
    if (o.mask.empty() || o.in.empty() || o.out.empty())
        return usage();

    std::vector<std::uint8_t> maskFile;
    if (const FileStatus read = readFileBytes(o.mask, maskFile); !read) {
        std::fprintf(stderr, "simhost render: %s\n", read.error.c_str());
        return 1;
    }
    // A host refuses a layer larger than the effect renders before it makes
    // the layer; so does this one, before decoding the pixels.
    RgbaImage image;
    std::string error;
    try {
        if (!readPng(o.in, image, error, kMaxLayerPixels)) {
            // A failed read that still left a width is taken as a picture refused for its size,
            // which earns the extra hint.
            const bool tooLarge = image.width > 0;
            std::fprintf(stderr, "simhost render: %s%s\n", error.c_str(),
                         tooLarge ? " (the largest layer the plug-in renders)" : "");
            return 1;
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "simhost render: out of memory reading %s\n", o.in.c_str());
        return 1;
    }
    return renderWithPlugin(o, maskFile, image);
}

}  // namespace brenvallis::simhost
