// The simhost program's borrowed engines: the kernels' CPU executor and the
// mask reader the plug-in is built from, handed over as plain functions.
#include "simhost/tools/plugin_engines.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "core/mask_format.h"
#include "gpu/kernels/cpu_executor.h"

namespace brenvallis::simhost {

namespace {

// Why the plug-in's mask reader refuses a file, "" when it reads it.
std::string maskReaderReason(const std::vector<std::uint8_t>& file) {
    try {
        if (isMaskText(file)) {
            const std::string text = maskTextOf(file);
            (void)readMaskText(text.data(), text.size());
        } else {
            (void)readMaskBinary(file.data(), file.size());
        }
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace

PluginEngines pluginEngines() {
    return {.kernelRunner = &gpu::runKernelOnCpu, .maskReasonReader = &maskReaderReason};
}

}  // namespace brenvallis::simhost
