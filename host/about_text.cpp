/*
 * Formats the render counters and preview counts into one caller-supplied text buffer, using a
 * single bounded snprintf.
 */
#include "host/about_text.h"

#include <cstdio>

namespace brenvallis::ae {

void writeAboutText(char* msg, std::size_t size, const RenderStatsSnapshot& render,
                    const AboutPreviewCounts& preview) {
    // A size of zero leaves no room even for the terminating zero, so nothing is written.
    if (msg == nullptr || size == 0) {
        return;
    }
    using ull = unsigned long long;
    // The casts matter: variadic arguments are not converted to fit the format, so each must
    // already be exactly the type that %llu or %d reads.
    std::snprintf(msg, size,
                  "Brenvallis 1.0\r"
                  "CUDA %llu; CPU %llu\r"
                  "History reused %llu; cold strokes %llu\r"
                  "GPU failures %llu; error %d; driver %d\r"
                  "Preview requests %llu; hints %llu; timeouts %llu",
                  static_cast<ull>(render.cudaRenders), static_cast<ull>(render.cpuRenders),
                  static_cast<ull>(render.historyReused), static_cast<ull>(render.coldStrokes),
                  static_cast<ull>(render.gpuFailures), static_cast<int>(render.lastError),
                  static_cast<int>(render.lastDriverCode), static_cast<ull>(preview.requests),
                  static_cast<ull>(preview.hints), static_cast<ull>(preview.timeouts));
}

}  // namespace brenvallis::ae
