// "PF GPU Device Suite" 1 of the simulated host: CUDA devices over the fake
// CUDA driver (each with the host's context and command queue) and the fake
// GPU memory, and GPU worlds of 16-byte float BGRA pixels in that memory,
// which the world suite reports in the GPU format. A test can make any
// answer wrong, or any call fail.
//
// The newest GpuDeviceHost is the one the suite reaches.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/ae_gpu.h"
#include "sdk/cuda_driver.h"

namespace brenvallis::simhost {

class BasicSuite;
class FakeCudaDriver;
class FakeGpuMemory;

class GpuDeviceHost {
  public:
    GpuDeviceHost(FakeCudaDriver& driver, FakeGpuMemory& memory, int deviceCount = 1);
    ~GpuDeviceHost();  // disposes of the worlds still live
    GpuDeviceHost(const GpuDeviceHost&) = delete;
    GpuDeviceHost& operator=(const GpuDeviceHost&) = delete;

    static GpuDeviceHost* active();
    static const PF_GPUDeviceSuite1* suite();
    // Offers the suite through basic under its published name and version.
    static void provide(BasicSuite& basic);
    // The suite with the named function missing ("GetDeviceInfo", ...).
    static const PF_GPUDeviceSuite1* suiteWithout(const char* function);

    CUcontext context(A_u_long index) const;
    CUstream stream(A_u_long index) const;
    int deviceCount() const { return int(devices_.size()); }

    // A GPU world of the device at layer origin (originX, originY), its
    // pixels zero; null when the memory refuses.
    PF_EffectWorld* createWorld(A_u_long index, A_long width, A_long height, A_long originX = 0,
                                A_long originY = 0);
    void disposeWorld(PF_EffectWorld* world);
    // The world's pixels (four floats each, alpha last) as host memory.
    float* pixels(const PF_EffectWorld* world) const;
    int liveWorlds() const;

    // What the device info answers for every device from now on.
    struct DeviceAnswer {
        PF_GPU_Framework framework = PF_GPU_Framework_CUDA;
        bool compatible = true;
        bool nullContext = false;
        bool otherContext = false;  // a context that is not the one setup saw
        PF_Err error = 0;
    };
    DeviceAnswer& answer() { return answer_; }
    // GetGPUWorldDeviceIndex answers this index for every world (-1: the truth).
    void reportWorldDeviceIndex(std::int64_t index) { worldIndex_ = index; }
    void failWorldData(PF_Err err) { worldDataError_ = err; }

    int deviceInfoCalls() const { return deviceInfoCalls_.load(); }

  private:
    struct Device {
        CUcontext context = nullptr;
        CUstream stream = nullptr;
    };
    struct World {
        A_u_long device = 0;
        void* memory = nullptr;
    };

    static PF_Err SPAPI getDeviceCount(PF_ProgPtr, A_u_long* count);
    static PF_Err SPAPI getDeviceInfo(PF_ProgPtr, A_u_long index, PF_GPUDeviceInfo* info);
    static PF_Err SPAPI allocateDevice(PF_ProgPtr, A_u_long index, size_t bytes, void** memory);
    static PF_Err SPAPI freeDevice(PF_ProgPtr, A_u_long index, void* memory);
    static PF_Err SPAPI allocateHost(PF_ProgPtr, A_u_long index, size_t bytes, void** memory);
    static PF_Err SPAPI freeHost(PF_ProgPtr, A_u_long index, void* memory);
    static PF_Err SPAPI createGpuWorld(PF_ProgPtr, A_u_long index, A_long width, A_long height,
                                       PF_RationalScale, PF_Field, PF_PixelFormat format,
                                       PF_Boolean, PF_EffectWorld** world);
    static PF_Err SPAPI disposeGpuWorld(PF_ProgPtr, PF_EffectWorld* world);
    static PF_Err SPAPI getGpuWorldData(PF_ProgPtr, PF_EffectWorld* world, void** pixels);
    static PF_Err SPAPI getGpuWorldSize(PF_ProgPtr, PF_EffectWorld* world, size_t* bytes);
    static PF_Err SPAPI getGpuWorldDeviceIndex(PF_ProgPtr, PF_EffectWorld* world, A_u_long* index);

    FakeCudaDriver& driver_;
    FakeGpuMemory& memory_;
    std::vector<Device> devices_;
    CUcontext strangerContext_ = nullptr;
    mutable std::mutex mutex_;
    std::map<const PF_EffectWorld*, std::pair<std::unique_ptr<PF_EffectWorld>, World>> worlds_;
    DeviceAnswer answer_;
    std::int64_t worldIndex_ = -1;
    PF_Err worldDataError_ = 0;
    std::atomic<int> deviceInfoCalls_{0};  // render threads ask at once
    GpuDeviceHost* previous_ = nullptr;
};

}  // namespace brenvallis::simhost
