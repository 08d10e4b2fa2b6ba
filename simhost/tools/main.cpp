// simhost: drives a built plug-in module through its entry points.
//
//   simhost about MODULE   registration, global setup, about, global setdown
//   simhost params MODULE  params setup: the parameter table the plug-in added
//   simhost mask IN OUT [MODULE] [--to binary|text]
//                          converts a mask file between binary and "BVM5:" text
//                          through the arbitrary-data callbacks
//   simhost render ...     one frame of a mask over a PNG (see render_tool.h)
//   simhost demo --out DIR the built-in sample at 8, 16 and 32 bits
//   simhost panel ...      the Effect Controls panel as an image (see panel_tool.h)
//   simhost paint ...      a recorded gesture painted in real time (see paint_tool.h)
//
// `simhost --help` lists the commands, `simhost COMMAND --help` prints a
// command's options with their defaults, `simhost --version` the version.
// Exit status: 0 done, 1 failed (stderr says which file or which answer of
// the plug-in, and why), 2 bad arguments (stderr names the argument and
// why). Every command is one line of the table below.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "sdk/ae_commands.h"
#include "simhost/host/gpu_session.h"
#include "simhost/host/plugin_module.h"
#include "simhost/host/registration.h"
#include "simhost/host/sim_host.h"
#include "simhost/tools/mask_file.h"
#include "simhost/tools/paint_tool.h"
#include "simhost/tools/panel_tool.h"
#include "simhost/tools/param_table.h"
#include "simhost/tools/plugin_engines.h"
#include "simhost/tools/plugin_error_text.h"
#include "simhost/tools/render_tool.h"
#include "simhost/tools/tool_options.h"

#ifndef BV_VERSION
#define BV_VERSION "unknown"
#endif

namespace {

using namespace brenvallis::simhost;
using Args = std::vector<std::string>;

// The about text's carriage returns become line ends.
void printLines(const std::string& text) {
    for (char c : text) {
        std::fputc(c == '\r' ? '\n' : c, stdout);
    }
    std::fputc('\n', stdout);
}

bool reportUntidy(const SimHost& host, std::FILE* to) {
    if (host.tidy()) {
        return false;
    }
    std::fprintf(to, "host not tidy: %d handles, %d locks, %d suites held\n",
                 host.heap.liveHandles(), host.heap.outstandingLocks(), host.basic.outstanding());
    return true;
}

// Loads the module, runs global setup, `work`, and global setdown; the host
// must be tidy afterwards.
template <class Work>
int withModule(const char* command, const std::string& path, Work work) {
    PluginModule module(path);
    if (!module.loaded()) {
        std::fprintf(stderr, "simhost %s: cannot load %s: %s\n", command, path.c_str(),
                     module.error().c_str());
        return 1;
    }
    SimHost host(module.effectMain(), module.pluginDataEntry());
    host.out.reset();
    if (const PF_Err err = host.command(PF_Cmd_GLOBAL_SETUP); err != PF_Err_NONE) {
        std::fprintf(stderr, "simhost %s: global setup failed: %s\n", command,
                     pluginErrorText(err, host.out.returnMessage()).c_str());
        return 1;
    }
    int status = work(host);
    host.out.reset();
    if (const PF_Err err = host.command(PF_Cmd_GLOBAL_SETDOWN); err != PF_Err_NONE) {
        std::fprintf(stderr, "simhost %s: global setdown failed: %s\n", command,
                     pluginErrorText(err, host.out.returnMessage()).c_str());
        status = 1;
    }
    if (reportUntidy(host, stderr)) {
        status = 1;
    }
    return status;
}

// Prints what the module registers and answers; the fixture of the about test.
int about(SimHost& host) {
    int failures = 0;
    Registration r;
    const PF_Err regErr = host.registerPlugin(r);
    failures += regErr != PF_Err_NONE || r.calls != 1;
    std::printf("registration: result %d, calls %d\n", static_cast<int>(regErr), r.calls);
    std::printf("  name \"%s\"\n", r.name.c_str());
    std::printf("  match name \"%s\"\n", r.matchName.c_str());
    std::printf("  category \"%s\"\n", r.category.c_str());
    std::printf("  entry point \"%s\"\n", r.entryPoint.c_str());
    std::printf("  kind '%s'\n", fourCharCode(r.kind).c_str());
    std::printf("  effect API %d.%d\n", static_cast<int>(r.apiMajor), static_cast<int>(r.apiMinor));
    std::printf("  reserved %d\n", static_cast<int>(r.reserved));
    std::printf("  support \"%s\"\n", r.supportUrl.c_str());

    for (const PF_Cmd cmd : {PF_Cmd_GLOBAL_SETUP, PF_Cmd_ABOUT, PF_Cmd_GLOBAL_SETDOWN}) {
        host.out.reset();
        const PF_Err err = host.command(cmd);
        failures += err != PF_Err_NONE;
        if (cmd == PF_Cmd_GLOBAL_SETUP) {
            std::printf("global setup: result %d\n", static_cast<int>(err));
            std::printf("  version 0x%08X\n", static_cast<unsigned>(host.out->my_version));
            std::printf("  out flags 0x%08X\n", static_cast<unsigned>(host.out->out_flags));
            std::printf("  out flags 2 0x%08X\n", static_cast<unsigned>(host.out->out_flags2));
        } else if (cmd == PF_Cmd_ABOUT) {
            std::printf("about: result %d\n", static_cast<int>(err));
            printLines(host.out.returnMessage());
        } else {
            std::printf("global setdown: result %d\n", static_cast<int>(err));
        }
    }
    failures += reportUntidy(host, stdout);
    return failures == 0 ? 0 : 1;
}

ToolCommand moduleCommand(const char* name, const char* about) {
    ToolCommand c;
    c.name = name;
    c.synopsis = "MODULE";
    c.about = about;
    c.minPositionals = c.maxPositionals = 1;
    return c;
}

int runAbout(const Args& args, const char*) {
    Args positionals;
    if (const int status = readToolArgs(
            moduleCommand("about",
                          "Prints what the module registers, its global setup's answer "
                          "and its about text."),
            args, positionals);
        status >= 0) {
        return status;
    }
    PluginModule module(positionals[0]);
    if (!module.loaded()) {
        std::fprintf(stderr, "simhost about: cannot load %s: %s\n", positionals[0].c_str(),
                     module.error().c_str());
        return 1;
    }
    SimHost host(module.effectMain(), module.pluginDataEntry());
    return about(host);
}

int runParams(const Args& args, const char*) {
    Args positionals;
    if (const int status = readToolArgs(
            moduleCommand("params", "Prints the parameter table the module adds at params setup."),
            args, positionals);
        status >= 0) {
        return status;
    }
    return withModule("params", positionals[0],
                      [](SimHost& host) { return printParamTable(host, stdout) == 0 ? 0 : 1; });
}

int runMask(const Args& args, const char*) {
#ifdef BV_DEFAULT_PLUGIN
    const std::string defaultModule = BV_DEFAULT_PLUGIN;
#else
    const std::string defaultModule;
#endif
    MaskForm to = MaskForm::Other;
    ToolCommand c;
    c.name = "mask";
    c.synopsis = "IN OUT [MODULE] [--to binary|text]";
    c.about =
        "Converts a mask file between its binary form and \"BVM5:\" text through the plug-in's\n"
        "arbitrary-data callbacks; the plug-in reads and re-encodes it, so an older version\n"
        "comes out as version 5. MODULE is the plug-in module" +
        std::string(defaultModule.empty() ? " (needed)."
                                          : " (default: the one built with simhost).");
    c.minPositionals = defaultModule.empty() ? 3 : 2;
    c.maxPositionals = 3;
    c.options = {
        {"--to", "binary|text", "the form of OUT", "the other form than IN's",
         [&to](const std::string& v) {
             int chosen = 0;
             std::string why = readChoice(v, {"binary", "text"}, chosen);
             to = chosen == 0 ? MaskForm::Binary : MaskForm::Text;
             return why;
         }},
    };
    Args positionals;
    if (const int status = readToolArgs(c, args, positionals); status >= 0) {
        return status;
    }
    const std::string module = positionals.size() == 3 ? positionals[2] : defaultModule;
    return withModule("mask", module, [&](SimHost& host) {
        return convertMaskFile(host, positionals[0], positionals[1], to);
    });
}

struct Command {
    const char* name;
    const char* usage;  // the arguments after the name
    // The exit status: 0 done, 1 failed, 2 bad arguments.
    int (*run)(const Args& args, const char* programPath);
};

constexpr Command kCommands[] = {
    {"about", "MODULE", &runAbout},
    {"params", "MODULE", &runParams},
    {"mask", "IN OUT [MODULE] [--to binary|text]", &runMask},
    {"render", "--mask FILE --in IMAGE.png --out OUT.png [options]", &runRenderCommand},
    {"demo", "--out DIR [--plugin MODULE] [--gpu]", &runDemoCommand},
    {"paint", "--script FILE --out DIR [options]", &runPaintCommand},
    {"panel", "--mask FILE --png OUT.png [options]", &runPanelCommand},
};

int usage(std::FILE* to, int status) {
    const char* lead = "usage:";
    for (const Command& c : kCommands) {
        std::fprintf(to, "%-6s simhost %s %s\n", lead, c.name, c.usage);
        lead = "";
    }
    std::fprintf(to,
                 "       simhost --version\n"
                 "simhost COMMAND --help prints the command's options and their defaults.\n");
    return status;
}

// Runs the command on the arguments after its name and turns anything that
// escapes it into a report.
int runGuarded(const Command& command, int argc, char** argv) {
    try {
        return command.run(Args(argv + 2, argv + argc), argv[0]);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "simhost %s: out of memory\n", command.name);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "simhost %s: %s\n", command.name, e.what());
    } catch (...) {
        std::fprintf(stderr, "simhost %s: failed with an unknown exception\n", command.name);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage(stderr, 2);
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        return usage(stdout, 0);
    }
    if (first == "--version") {
        std::printf("simhost %s\n", BV_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The fake CUDA driver of --gpu runs the kernels on the CPU, and a
    // refused mask is explained by the reader the plug-in is built from.
    const PluginEngines engines = pluginEngines();
    GpuSession::useKernelRunner(engines.kernelRunner);
    useMaskReasonReader(engines.maskReasonReader);
    int status = -1;
    for (const Command& command : kCommands) {
        if (first == command.name) {
            status = runGuarded(command, argc, argv);
        }
    }
    if (status < 0) {
        std::fprintf(stderr, "simhost: unknown command %s\n", argv[1]);
        return usage(stderr, 2);
    }
    // What was printed counts only once it reached its file.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "simhost %s: cannot write the standard output: %s\n", argv[1],
                     std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return status;
}
