/*
 * Renders one frame of a mask over a PNG through a loaded plug-in and writes the result.
 * `runRenderCommand` reads the options and checks the output paths, mask file and image before any
 * plug-in is loaded. `renderWithPlugin` then holds the module, the session and the mask handle
 * around `renderAndWrite`, which converts the pixels, renders and saves. Failures are reported on
 * stderr and give status 1; the status of a command line that does not run comes from
 * `readToolArgs`.
 */
#include "simhost/tools/render_tool.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "sdk/ae_errors.h"
#include "simhost/host/gpu_session.h"
#include "simhost/host/plugin_limits.h"
#include "simhost/host/plugin_module.h"
#include "simhost/images/png_image.h"
#include "simhost/images/world_images.h"
#include "simhost/tools/file_bytes.h"
#include "simhost/tools/mask_file.h"
#include "simhost/tools/plugin_error_text.h"
#include "simhost/tools/tool_options.h"

namespace brenvallis::simhost {
namespace {

// The defaults here are what an absent option leaves in force. The usage texts in `renderCommand`
// repeat them as plain strings ("8", "0/24"), so a change to one needs the same change to the
// other.
struct RenderOptions {
    std::string mask, in, out, raw;
    std::string plugin;
    PixelDepth depth = PixelDepth::k8;
    A_long time = 0;
    A_u_long timeScale = 24;
    FrameParams params;
    bool gpu = false;  // lend the plug-in a CUDA device
};

// The render command's options, read into `o`.
ToolCommand renderCommand(RenderOptions& o) {
    // The option callbacks keep references into `o`, so `o` must outlive the returned command and
    // must not move while arguments are read.
    ToolCommand c;
    c.name = "render";
    c.synopsis = "--mask FILE --in IMAGE.png --out OUT.png [options]";
    c.about =
        "Renders one frame of a saved mask (binary or \"BVM5:\" text) over a PNG through the\n"
        "plug-in. A 16-bit PNG is read at 16 bits a channel, any other at 8. OUT.png is\n"
        "written at 8 bits a channel; --raw FILE holds the output world exactly as rendered\n"
        "(ARGB pixels of the chosen depth, little-endian, rows without padding). A layer\n"
        "above the plug-in's limit of 33,554,432 pixels is refused before it is decoded.";
    // An option given with an empty value is refused, which leaves an empty string to mean "not
    // given". `--raw` relies on this: an empty `raw` means that no raw file is written.
    auto text = [](std::string& into) {
        return [&into](const std::string& v) {
            into = v;
            return v.empty() ? std::string("must not be empty") : std::string();
        };
    };
    // The stored parameter value counts from 1 while `readChoice` counts from 0: "editable" is
    // index 1 and is stored as 2. `names` is captured by value because the parameter ends with
    // this call, while `into` refers to a field of the options.
    auto choice = [](std::vector<std::string> names, PF_ParamValue& into) {
        return [names, &into](const std::string& v) {
            int chosen = 0;
            std::string why = readChoice(v, names, chosen);
            into = chosen + 1;
            return why;
        };
    };
    c.options = {
        {"--mask", "FILE", "the mask, binary or \"BVM5:\" text", "", text(o.mask), true},
        {"--in", "IMAGE.png", "the layer", "", text(o.in), true},
        {"--out", "OUT.png", "the rendered frame, 8 bits a channel", "", text(o.out), true},
        {"--depth", "8|16|32", "the bits a channel of the layer and the render", "8",
         [&o](const std::string& v) {
             int chosen = 0;
             std::string why = readChoice(v, {"8", "16", "32"}, chosen);
             // A text that is refused leaves `chosen` at 0 and so sets 8 bits, which has no effect
             // because the reason returned ends the command.
             o.depth = chosen == 0   ? PixelDepth::k8
                       : chosen == 1 ? PixelDepth::k16
                                     : PixelDepth::k32;
             return why;
         }},
        {"--time", "N/SCALE", "the layer's time: frame N at SCALE frames a second", "0/24",
         [&o](const std::string& v) { return readTime(v, o.time, o.timeScale); }},
        {"--incoming", "preserve|editable", "\"Incoming Alpha\"", "preserve",
         choice({"preserve", "editable"}, o.params.incomingAlpha)},
        {"--input-alpha", "premultiplied|straight", "\"Input Alpha\"", "premultiplied",
         choice({"premultiplied", "straight"}, o.params.inputAlpha)},
        {"--output-alpha", "premultiplied|straight", "\"Output Alpha\"", "premultiplied",
         choice({"premultiplied", "straight"}, o.params.outputAlpha)},
        {"--raw", "FILE", "also the output world as rendered", "", text(o.raw)},
        {"--plugin", "MODULE", "the plug-in module", "the one beside simhost", text(o.plugin)},
        {"--gpu", "",
         "lends the plug-in a CUDA device (the fake driver, its kernels on the CPU); a 32-bit "
         "frame is offered to it and renders on the CPU when the plug-in declines it",
         "",
         [&o](const std::string&) {
             o.gpu = true;
             return std::string();
         }},
    };
    return c;
}

// A large render's stages on a terminal, each on the one line that the
// next replaces; quiet for a small layer or when stderr is not a terminal.
class Stage {
  public:
    // 2000 x 2000 is exactly 4,000,000 pixels and is shown, while 1920 x 1080 is 2,073,600 and
    // stays quiet. The cast widens the product before it could overflow an int.
    Stage(int width, int height)
        : shown_(isTerminal(stderr) && static_cast<long long>(width) * height >= 4'000'000) {}
    // Overwrites the 72 columns that `show` uses with spaces and returns to the line's start, so
    // that later output does not run into an old stage.
    ~Stage() {
        if (shown_) {
            std::fprintf(stderr, "\r%*s\r", 72, "");
        }
    }
    void show(const std::string& what) const {
        if (shown_) {
            // The text is both padded and cut to 72 characters: padding covers a longer stage
            // before it, and cutting keeps a long path from growing past what the destructor
            // blanks. The flush is there because no newline ends the line.
            std::fprintf(stderr, "\r%-72.72s", what.c_str());
            std::fflush(stderr);
        }
    }

  private:
    bool shown_;
};

// Renders the frame and writes the output files; the session is started.
int renderAndWrite(PluginSession& session, const RenderOptions& o, const RgbaImage& image) {
    const Stage stage(image.width, image.height);
    stage.show("rendering " + std::to_string(image.width) + " x " + std::to_string(image.height) +
               " at " + depthName(o.depth) + " bits");
    PixelWorld layer(image.width, image.height, o.depth);
    // "premultiplied" is the first choice of the option and so is stored as 1; the flag is true
    // for it and false for "straight", which is 2. The output conversion below uses the same test.
    imageToWorld(image, layer, o.params.inputAlpha == 1);
    PixelWorld output(image.width, image.height, o.depth);
    bool onGpu = false;
    PF_Err err = PF_Err_NONE;
    std::string message;
    if (o.gpu) {
        // The device session is set down even when the render failed, and the render's error wins
        // over one from setdown. The message is taken before setdown, so it is the one left by the
        // render. A setdown error after a good render still fails the frame.
        GpuSession gpu(session);
        err = gpu.renderFrame(o.params, &layer, output, o.time, o.timeScale, onGpu);
        message = gpu.lastMessage();
        if (const PF_Err down = gpu.setdown(); err == PF_Err_NONE) {
            err = down;
        }
    } else {
        err = session.renderSmart(o.params, &layer, output, o.time, o.timeScale);
        message = session.lastMessage();
    }
    if (err != PF_Err_NONE) {
        std::fprintf(stderr, "simhost render: the plug-in refused the frame: %s\n",
                     pluginErrorText(err, message).c_str());
        return 1;
    }
    stage.show("writing " + o.out);
    FileStatus wrote = writePng(o.out, worldToImage(output, o.params.outputAlpha == 1));
    // The raw file is written only once the PNG is, so a PNG error is the one reported and is not
    // overwritten by a later success.
    if (wrote && !o.raw.empty()) {
        wrote = writeFileBytes(o.raw, output.rawPixels());
    }
    if (!wrote) {
        std::fprintf(stderr, "simhost render: %s\n", wrote.error.c_str());
        return 1;
    }
    // `onGpu` means something only when a device was lent, so without `--gpu` the line names no
    // device at all.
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
    // Declared before the session and so destroyed after it, which matters because the session is
    // built on the module's entry points.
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
                     o.mask.c_str(), maskRefusalText(err, session.lastMessage(), maskFile).c_str());
        return 1;
    }
    // The handle is stored in the options only for the render; it stays this function's to dispose
    // of.
    o.params.mask = mask;
    int result;
    // Caught here and not further out, so that the mask is still disposed of and the session
    // stopped. Memory can run short: a 32-bit ARGB pixel takes 16 bytes, so a layer of 33,554,432
    // pixels needs at least 512 MiB, and the output world as much again.
    try {
        result = renderAndWrite(session, o, image);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "simhost render: out of memory for a %d x %d %s-bit layer\n",
                     image.width, image.height, depthName(o.depth));
        result = 1;
    }
    // The mask goes while the session still runs, then the session stops, and only then is the
    // host asked whether it is tidy; a mask still held would otherwise count as left over.
    session.disposeMask(mask);
    if (const PF_Err err = session.stop(); err != PF_Err_NONE) {
        std::fprintf(stderr, "simhost render: global setdown failed: %s\n",
                     pluginErrorText(err).c_str());
        result = 1;
    }
    // Leftovers fail the command even when the image has been written, so a leak shows in the exit
    // status.
    if (!session.host().tidy()) {
        std::fprintf(stderr, "simhost render: the host is not tidy after the render\n");
        result = 1;
    }
    return result;
}

}  // namespace

int runRenderCommand(const std::vector<std::string>& args, const char* programPath) {
    RenderOptions o;
    // Set before the arguments are read, so that `--plugin` replaces it.
    o.plugin = defaultPluginPath(programPath);
    std::vector<std::string> positionals;
    if (const int status = readToolArgs(renderCommand(o), args, positionals); status >= 0) {
        return status;
    }
    // Both paths are tried before the mask and the image are read, so a bad one costs no decoding
    // or rendering. An empty entry is a `--raw` that was not given.
    for (const std::string& out : {o.out, o.raw}) {
        if (out.empty()) {
            continue;
        }
        if (const FileStatus ready = prepareOutputFile(out); !ready) {
            std::fprintf(stderr, "simhost render: %s\n", ready.error.c_str());
            return 1;
        }
    }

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
            // A failed read that still left a width is taken as one that got the image's size and
            // then refused it for the pixel limit; other failures print their reason alone.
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
