// "PF World Suite" 2 of the simulated host: the pixel format of every world
// the host knows (its PixelWorlds and the worlds made through the suite),
// and new and dispose of worlds. A test can make the suite report another
// format, or fail.
#pragma once

#include "sdk/ae_suites.h"
#include "sdk/ae_world.h"

namespace brenvallis::simhost {

class BasicSuite;

class WorldSuiteHost {
  public:
    static const PF_WorldSuite2* suite();
    // Offers the suite through `basic` under its published name and version.
    static void provide(BasicSuite& basic);

    static void registerWorld(const PF_EffectWorld* world, PF_PixelFormat format);
    static void unregisterWorld(const PF_EffectWorld* world);

    // From now on every format question answers `format` (0 returns to the
    // true formats), or fails with `err` when it is non-zero.
    static void reportFormat(PF_PixelFormat format);
    static void failFormatQueries(PF_Err err);

    static int formatQueries();
    // Worlds made through the suite and not yet disposed of.
    static int liveSuiteWorlds();
};

}  // namespace brenvallis::simhost
