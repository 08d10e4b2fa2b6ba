// simhost: drives a built plug-in module through its entry points.
//
//   simhost about MODULE   registration, global setup, about, global setdown
//   simhost params MODULE  params setup: the parameter table the plug-in added
//   simhost mask IN OUT [MODULE]
//                          converts a mask file between binary and "BVM5:" text
//                          through the arbitrary-data callbacks
//   simhost render ...     one frame of a mask over a PNG (see render_tool.h)
//   simhost demo --out DIR the built-in sample at 8, 16 and 32 bits
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/ae_commands.h"
#include "simhost/mask_file.h"
#include "simhost/param_table.h"
#include "simhost/plugin_module.h"
#include "simhost/registration.h"
#include "simhost/render_tool.h"
#include "simhost/sim_host.h"

namespace {

using namespace brenvallis::simhost;

int usage() {
    std::fprintf(stderr,
                 "usage: simhost about MODULE\n"
                 "       simhost params MODULE\n"
                 "       simhost mask IN OUT [MODULE]\n"
                 "       simhost render --mask FILE --in IMAGE.png --out OUT.png [options]\n"
                 "       simhost demo --out DIR [--plugin MODULE]\n");
    // Bad usage exits with 2, which keeps it apart from the 1 returned here when a module fails to
    // load or set up.
    return 2;
}

// The about text's carriage returns become line ends.
void printLines(const std::string& text) {
    for (char c : text) {
        std::fputc(c == '\r' ? '\n' : c, stdout);
    }
    std::fputc('\n', stdout);
}

// Loads the module, runs global setup, `work`, and global setdown; the host
// must be tidy afterwards.
template <class Work>
int withModule(const char* path, Work work) {
    PluginModule module(path);
    if (!module.loaded()) {
        std::fprintf(stderr, "simhost: cannot load %s: %s\n", path, module.error().c_str());
        return 1;
    }
    // Declared after the module, so it is destroyed first, while the module whose entry points it
    // was given still exists.
    SimHost host(module.effectMain(), module.pluginDataEntry());
    host.out.reset();
    // A failed setup returns at once: neither the work nor global setdown is run.
    if (host.command(PF_Cmd_GLOBAL_SETUP) != PF_Err_NONE) {
        std::fprintf(stderr, "simhost: global setup failed\n");
        return 1;
    }
    // Setdown follows even when the work fails. A failed setdown or an untidy host then turns the
    // status into 1, whatever the work returned.
    int status = work(host);
    host.out.reset();
    if (host.command(PF_Cmd_GLOBAL_SETDOWN) != PF_Err_NONE) {
        status = 1;
    }
    // Pushes out buffered results first, so that a message on stderr comes after them when both go
    // to the same place.
    std::fflush(stdout);
    if (!host.tidy()) {
        std::fprintf(stderr, "simhost: host not tidy: %d handles, %d locks, %d suites held\n",
                     host.heap.liveHandles(), host.heap.outstandingLocks(),
                     host.basic.outstanding());
        status = 1;
    }
    return status;
}

// Makes the calls itself instead of going through withModule, because it carries on after a failed
// step: each result is printed, and failures are only counted towards the exit status.
int about(const char* path) {
    PluginModule module(path);
    if (!module.loaded()) {
        std::fprintf(stderr, "simhost: cannot load %s: %s\n", path, module.error().c_str());
        return 1;
    }
    SimHost host(module.effectMain(), module.pluginDataEntry());
    int failures = 0;

    Registration r;
    const PF_Err regErr = host.registerPlugin(r);
    // Adds one at most. Registration has to succeed and report exactly one plug-in, so a clean
    // result with two calls still counts as a failure.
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

    host.out.reset();
    const PF_Err setupErr = host.command(PF_Cmd_GLOBAL_SETUP);
    failures += setupErr != PF_Err_NONE;
    std::printf("global setup: result %d\n", static_cast<int>(setupErr));
    // These fields must be read before the next reset, which prepares the output for the about
    // command.
    std::printf("  version 0x%08X\n", static_cast<unsigned>(host.out->my_version));
    std::printf("  out flags 0x%08X\n", static_cast<unsigned>(host.out->out_flags));
    std::printf("  out flags 2 0x%08X\n", static_cast<unsigned>(host.out->out_flags2));

    host.out.reset();
    const PF_Err aboutErr = host.command(PF_Cmd_ABOUT);
    failures += aboutErr != PF_Err_NONE;
    std::printf("about: result %d\n", static_cast<int>(aboutErr));
    printLines(host.out.returnMessage());

    host.out.reset();
    const PF_Err setdownErr = host.command(PF_Cmd_GLOBAL_SETDOWN);
    failures += setdownErr != PF_Err_NONE;
    std::printf("global setdown: result %d\n", static_cast<int>(setdownErr));

    // Checked only after setdown, since a plug-in may hold memory and suites between global setup
    // and setdown.
    if (!host.tidy()) {
        std::printf("host not tidy: %d handles, %d locks, %d suites held\n",
                    host.heap.liveHandles(), host.heap.outstandingLocks(),
                    host.basic.outstanding());
        ++failures;
    }
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

}  // namespace

// Matches the command name together with its argument count; a known command with the wrong count
// falls through to the usage text.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "about") == 0) {
        return about(argv[2]);
    }
    // Only the name is checked here. The remaining arguments, possibly none, go to the command,
    // which does its own parsing.
    if (argc >= 2 && (std::strcmp(argv[1], "render") == 0 || std::strcmp(argv[1], "demo") == 0)) {
        const std::vector<std::string> args(argv + 2, argv + argc);
        return std::strcmp(argv[1], "render") == 0 ? runRenderCommand(args, argv[0])
                                                   : runDemoCommand(args, argv[0]);
    }
    if (argc == 3 && std::strcmp(argv[1], "params") == 0) {
        return withModule(argv[2],
                          [](SimHost& host) { return printParamTable(host, stdout) == 0 ? 0 : 1; });
    }
#ifdef BV_DEFAULT_PLUGIN
    // A build may name a default module, and only the mask command falls back on it.
    const char* defaultModule = BV_DEFAULT_PLUGIN;
#else
    const char* defaultModule = nullptr;
#endif
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "mask") == 0) {
        // With five arguments the last names the module. With four the default is used, and a
        // build without one answers with the usage text.
        const char* module = argc == 5 ? argv[4] : defaultModule;
        if (module == nullptr) {
            return usage();
        }
        return withModule(module,
                          [&](SimHost& host) { return convertMaskFile(host, argv[2], argv[3]); });
    }
    return usage();
}
