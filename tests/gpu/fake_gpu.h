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
#include "platform/system_library.h"
#include "simhost/fake_cuda_driver.h"
#include "simhost/fake_gpu_memory.h"

namespace brenvallis::gpu::testing {

using simhost::CudaCall;
using simhost::FakeCudaDriver;
using simhost::FakeGpuMemory;

// A system folder that holds the fake driver library, or lacks it, or lacks
// some of its exports. Records what it was asked for. One at a time.
struct FakeSystemFolder {
    bool hasLibrary = true;
    std::set<std::string> missingExports;
    std::vector<std::string> opened;
    std::vector<std::string> looked;
    int closes = 0;

    FakeSystemFolder() { current() = this; }
    ~FakeSystemFolder() { current() = nullptr; }

    static FakeSystemFolder*& current() {
        static FakeSystemFolder* folder = nullptr;
        return folder;
    }
    static void* open(const char* name) noexcept {
        FakeSystemFolder* f = current();
        f->opened.emplace_back(name);
        return f->hasLibrary ? static_cast<void*>(f) : nullptr;
    }
    static void* symbol(void* library, const char* name) noexcept {
        FakeSystemFolder* f = static_cast<FakeSystemFolder*>(library);
        f->looked.emplace_back(name);
        return f->missingExports.count(name) != 0 ? nullptr : FakeCudaDriver::entryPoint(name);
    }
    static void close(void* library) noexcept { ++static_cast<FakeSystemFolder*>(library)->closes; }

    const platform::SystemLibraryLoader& loader() const {
        static const platform::SystemLibraryLoader l{&open, &symbol, &close};
        return l;
    }
};

// The driver table bound to the fake's entry points.
inline CudaDriver fakeDriverTable() {
    FakeSystemFolder folder;
    CudaDriver table;
    loadCudaDriver(table, folder.loader());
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
