// The about text: the effect's name and version and its render counters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/render_stats.h"

namespace brenvallis::ae {

// The preview counts the about text prints (deferrals are not shown).
struct AboutPreviewCounts {
    std::uint64_t requests = 0;
    std::uint64_t hints = 0;
    std::uint64_t timeouts = 0;
};

// Five lines joined by carriage returns (no line feed, none trailing), cut to
// fit `size` bytes including the terminating zero.
void writeAboutText(char* msg, std::size_t size, const RenderStatsSnapshot& render,
                    const AboutPreviewCounts& preview);

}  // namespace brenvallis::ae
