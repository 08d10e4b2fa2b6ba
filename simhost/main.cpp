// simhost: drives a built plug-in module through its entry points.
//
//   simhost about MODULE   registration, global setup, about, global setdown
#include <cstdio>
#include <cstring>
#include <string>

#include "sdk/ae_commands.h"
#include "simhost/plugin_module.h"
#include "simhost/registration.h"
#include "simhost/sim_host.h"

namespace {

using namespace brenvallis::simhost;

int usage() {
    std::fprintf(stderr, "usage: simhost about MODULE\n");
    return 2;
}

// The about text's carriage returns become line ends.
void printLines(const std::string& text) {
    for (char c : text) {
        std::fputc(c == '\r' ? '\n' : c, stdout);
    }
    std::fputc('\n', stdout);
}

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

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "about") == 0) {
        return about(argv[2]);
    }
    return usage();
}
