// The plug-in's own code that the simhost program runs in its own process,
// reached through plain function types so that simhost/ sees only sdk/: the
// kernels' CPU executor runs the fake CUDA driver's launches, and the mask
// reader says in its own words why a mask file is refused. Defined in
// simhost_engines/ (bv_simhost_engines), the one place beside the plug-in
// that includes its internals; the program links it.
#pragma once

#include "simhost/fakes/fake_cuda_driver.h"
#include "simhost/tools/mask_file.h"

namespace brenvallis::simhost {

struct PluginEngines {
    FakeKernelRunner kernelRunner = nullptr;
    MaskReasonReader maskReasonReader = nullptr;
};

PluginEngines pluginEngines();

}  // namespace brenvallis::simhost
