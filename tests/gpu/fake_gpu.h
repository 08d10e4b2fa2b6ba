#pragma once

// The GPU renderer against the fake driver and the fake host memory: the
// driver table bound through a loader over the fake's exports, and the
// host's memory callbacks over the ledger.

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gpu/cuda_driver.h"
#include "gpu/memory_callbacks.h"
#include "platform/simulated_system.h"
#include "simhost/fakes/fake_cuda_driver.h"
#include "simhost/fakes/fake_gpu_memory.h"

namespace brenvallis::gpu::testing {

using simhost::CudaCall;
using simhost::FakeCudaDriver;
using simhost::FakeGpuMemory;

// The fake driver's exports as a library of a simulated system folder,
// less the ones named.
inline void addFakeDriverLibrary(platform::SimulatedSystem& system,
                                 const std::set<std::string>& missing = {}) {
    std::vector<platform::SimulatedSystem::LibraryFunctionEntry> functions;
    for (const char* name : kCudaEntryPointNames) {
        if (missing.count(name) == 0) {
            functions.push_back({name, reinterpret_cast<platform::LibraryFunction>(
                                           FakeCudaDriver::entryPoint(name))});
        }
    }
    system.addSystemLibrary(kCudaLibraryName, std::move(functions));
}

// The driver table bound to the fake's entry points.
inline CudaDriver fakeDriverTable() {
    platform::SimulatedSystem system;
    addFakeDriverLibrary(system);
    CudaDriver table;
    loadCudaDriver(table, system);
    return table;
}

inline MemoryCallbacks fakeMemoryCallbacks(FakeGpuMemory& memory) {
    return MemoryCallbacks{&memory, &FakeGpuMemory::allocateDevice, &FakeGpuMemory::freeDevice,
                           &FakeGpuMemory::allocateHost, &FakeGpuMemory::freeHost};
}

}  // namespace brenvallis::gpu::testing

namespace brenvallis::gpu::testing {

// A module text with the seven kernel entries and nothing in them: enough
// for the fake driver to load it and hand out the kernels.
inline const char* sevenEntryPtx() {
    return ".version 5.0\n.target sm_61\n.address_size 64\n"
           ".visible .entry BVInitialize(.param .u64 a, .param .u64 b, .param .align 8 .b8 "
           "g[40])\n{}\n"
           ".visible .entry BVClearCoverage(.param .u64 a)\n{}\n"
           ".visible .entry BVClearCoverageTiles(.param .u64 a)\n{}\n"
           ".visible .entry BVAccumulate(.param .u64 a)\n{}\n"
           ".visible .entry BVCommit(.param .u64 a)\n{}\n"
           ".visible .entry BVCommitTiles(.param .u64 a)\n{}\n"
           ".visible .entry BVApply(.param .u64 a)\n{}\n";
}

}  // namespace brenvallis::gpu::testing
