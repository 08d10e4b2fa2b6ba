// What the effect publishes about the largest frame it renders, known to the
// simulated host as a host knows it, so that a layer beyond it is refused
// before any pixel memory is taken.
#pragma once

#include <cstdint>

namespace brenvallis::simhost {

// The effect's raster engine refuses a frame of more pixels ("Mask transfer
// output exceeds 256 MiB": its two float coverage planes would pass 256 MiB).
inline constexpr std::int64_t kMaxLayerPixels = 33'554'432;

}  // namespace brenvallis::simhost
