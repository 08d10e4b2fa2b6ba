#pragma once

// Launches of the kernels on the CPU executor, with host memory standing in
// for device memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "gpu/kernels/cpu_executor.h"
#include "gpu/kernels/kernel_params.h"

namespace brenvallis::gpu::testing {

// The parameters of one launch, in the kernel's order.
class Launch {
  public:
    template <typename T>
    Launch& address(T* p) {
        return value(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)));
    }
    template <typename T>
    Launch& value(const T& v) {
        std::vector<unsigned char> bytes(sizeof v);
        std::memcpy(bytes.data(), &v, sizeof v);
        storage_.push_back(std::move(bytes));
        return *this;
    }
    void run(const char* kernel, unsigned int gx, unsigned int gy, unsigned int gz) {
        std::vector<void*> parameters;
        for (auto& s : storage_) {
            parameters.push_back(s.data());
        }
        const unsigned int grid[3] = {gx, gy, gz};
        const unsigned int block[3] = {16, 16, 1};
        ASSERT_EQ(runKernelOnCpu(kernel, grid, block, parameters.data()), CUDA_SUCCESS) << kernel;
    }

  private:
    std::vector<std::vector<unsigned char>> storage_;
};

inline unsigned int blocksFor(std::int32_t n) {
    return static_cast<unsigned int>((n + 15) / 16);
}

inline KernelGeometry kernelGeometry(std::int32_t w, std::int32_t h, double originX = 0.0,
                                     double originY = 0.0, double pixel = 1.0) {
    return KernelGeometry{w, h, originX, originY, pixel, pixel};
}

// Planes and stroke values of a raster, poisoned with NaN (and a guard past
// the end) so that every value a kernel should write is seen to be written.
struct Coverage {
    explicit Coverage(const KernelGeometry& g)
        : geometry(g),
          planes(2 * std::size_t(g.width) * g.height + 32, std::numeric_limits<float>::quiet_NaN()),
          s(std::size_t(g.width) * g.height + 16, std::numeric_limits<float>::quiet_NaN()) {}

    float& a(int x, int y) { return planes[2 * (std::size_t(y) * geometry.width + x)]; }
    float& b(int x, int y) { return planes[2 * (std::size_t(y) * geometry.width + x) + 1]; }
    float& value(int x, int y) { return s[std::size_t(y) * geometry.width + x]; }
    bool guardsIntact() const {
        for (std::size_t i = 2 * std::size_t(geometry.width) * geometry.height; i < planes.size();
             ++i) {
            if (planes[i] == planes[i]) {
                return false;
            }
        }
        for (std::size_t i = std::size_t(geometry.width) * geometry.height; i < s.size(); ++i) {
            if (s[i] == s[i]) {
                return false;
            }
        }
        return true;
    }

    void initialize() {
        Launch()
            .address(planes.data())
            .address(s.data())
            .value(geometry)
            .run("BVInitialize", blocksFor(geometry.width), blocksFor(geometry.height), 1);
    }

    KernelGeometry geometry;
    std::vector<float> planes;
    std::vector<float> s;
};

}  // namespace brenvallis::gpu::testing
