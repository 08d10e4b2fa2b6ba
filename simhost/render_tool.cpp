#include "simhost/render_tool.h"

#include <cstdio>
#include <cstdlib>

#include "sdk/ae_errors.h"
#include "simhost/plugin_module.h"
#include "simhost/png_image.h"
#include "simhost/world_images.h"

namespace brenvallis::simhost {
namespace {

struct RenderOptions {
    std::string mask, in, out, raw;
    std::string plugin;
    PixelDepth depth = PixelDepth::k8;
    A_long time = 0;
    A_u_long timeScale = 24;
    FrameParams params;
};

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

bool parseTime(const std::string& value, A_long& time, A_u_long& scale) {
    const std::size_t slash = value.find('/');
    if (slash == std::string::npos)
        return false;
    char* end = nullptr;
    const long long t = std::strtoll(value.c_str(), &end, 10);
    if (end != value.c_str() + slash)
        return false;
    const long long s = std::strtoll(value.c_str() + slash + 1, &end, 10);
    if (*end != '\0' || s <= 0 || s > 0x7FFFFFFF || t < -0x7FFFFFFF || t > 0x7FFFFFFF)
        return false;
    time = static_cast<A_long>(t);
    scale = static_cast<A_u_long>(s);
    return true;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: simhost render --mask FILE --in IMAGE.png --out OUT.png [--depth 8|16|32]\n"
        "                      [--time N/SCALE] [--incoming preserve|editable]\n"
        "                      [--input-alpha premultiplied|straight]\n"
        "                      [--output-alpha premultiplied|straight] [--raw FILE]\n"
        "                      [--plugin MODULE]\n");
    return 2;
}

}  // namespace

int runRenderCommand(const std::vector<std::string>& args, const char* programPath) {
    RenderOptions o;
    o.plugin = defaultPluginPath(programPath);
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (k + 1 >= args.size())
            return usage();
        const std::string& v = args[++k];
        bool ok = true;
        if (a == "--mask")
            o.mask = v;
        else if (a == "--in")
            o.in = v;
        else if (a == "--out")
            o.out = v;
        else if (a == "--raw")
            o.raw = v;
        else if (a == "--plugin")
            o.plugin = v;
        else if (a == "--depth") {
            if (v == "8")
                o.depth = PixelDepth::k8;
            else if (v == "16")
                o.depth = PixelDepth::k16;
            else if (v == "32")
                o.depth = PixelDepth::k32;
            else
                ok = false;
        } else if (a == "--time")
            ok = parseTime(v, o.time, o.timeScale);
        else if (a == "--incoming")
            ok = parseChoice(v, "preserve", "editable", o.params.incomingAlpha);
        else if (a == "--input-alpha")
            ok = parseChoice(v, "premultiplied", "straight", o.params.inputAlpha);
        else if (a == "--output-alpha")
            ok = parseChoice(v, "premultiplied", "straight", o.params.outputAlpha);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "simhost render: bad argument %s %s\n", a.c_str(), v.c_str());
            return usage();
        }
    }
    if (o.mask.empty() || o.in.empty() || o.out.empty())
        return usage();

    std::vector<std::uint8_t> maskFile;
    if (!readFileBytes(o.mask, maskFile)) {
        std::fprintf(stderr, "simhost render: cannot read %s\n", o.mask.c_str());
        return 1;
    }
    RgbaImage image;
    std::string error;
    if (!readPng(o.in, image, error)) {
        std::fprintf(stderr, "simhost render: %s\n", error.c_str());
        return 1;
    }

    int result = 0;
    {
        PluginModule module(o.plugin);
        if (!module.loaded()) {
            std::fprintf(stderr, "simhost: cannot load %s: %s\n", o.plugin.c_str(),
                         module.error().c_str());
            return 1;
        }
        PluginSession session(module.effectMain(), module.pluginDataEntry());
        if (const PF_Err err = session.start(); err != PF_Err_NONE) {
            std::fprintf(stderr, "simhost render: global setup failed: %d\n",
                         static_cast<int>(err));
            return 1;
        }
        PF_Handle mask = nullptr;
        if (const PF_Err err = session.loadMask(maskFile, &mask); err != PF_Err_NONE) {
            std::fprintf(stderr, "simhost render: the plug-in refused the mask: %d\n",
                         static_cast<int>(err));
            return 1;
        }
        o.params.mask = mask;
        {
            PixelWorld layer(image.width, image.height, o.depth);
            imageToWorld(image, layer, o.params.inputAlpha == 1);
            PixelWorld output(image.width, image.height, o.depth);
            const PF_Err err = session.renderSmart(o.params, &layer, output, o.time, o.timeScale);
            if (err != PF_Err_NONE) {
                std::fprintf(stderr, "simhost render: render failed: %d\n", static_cast<int>(err));
                result = 1;
            } else {
                if (!writePng(o.out, worldToImage(output, o.params.outputAlpha == 1)) ||
                    (!o.raw.empty() && !writeFileBytes(o.raw, output.rawPixels()))) {
                    std::fprintf(stderr, "simhost render: cannot write the output\n");
                    result = 1;
                } else {
                    std::printf("%s: %dx%d, %s-bit\n", o.out.c_str(), image.width, image.height,
                                depthName(o.depth));
                }
            }
        }
        session.disposeMask(mask);
        if (session.stop() != PF_Err_NONE)
            result = 1;
        if (!session.host().tidy()) {
            std::fprintf(stderr, "simhost render: the host is not tidy after the render\n");
            result = 1;
        }
    }
    std::fflush(stdout);
    return result;
}

}  // namespace brenvallis::simhost
