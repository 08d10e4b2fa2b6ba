/*
 * Answers a plug-in's GPU device calls from simulated devices, and keeps the GPU worlds made on
 * them. The static suite functions receive no host pointer, so they find their host through
 * gActive, and most pass the work on to its members or to the fake memory. createWorld allocates
 * zeroed pixels, registers the world with the world suite and files it in worlds_; disposeWorld
 * undoes this, and the lookups in between go through the same map. mutex_ guards that map but is
 * not held during calls into the memory or the world suite. The answers set by a test are read
 * when a call arrives.
 */
#include "simhost/host/gpu_device_host.h"

#include <cstring>
#include <string>

#include "sdk/ae_errors.h"
#include "sdk/ae_flags.h"
#include "simhost/fakes/fake_cuda_driver.h"
#include "simhost/fakes/fake_gpu_memory.h"
#include "simhost/host/basic_suite.h"
#include "simhost/host/host_layout.h"
#include "simhost/host/world_suite.h"

namespace brenvallis::simhost {
namespace {

// Top of a chain of hosts linked through previous_; null when no host exists, which the suite
// functions report as PF_Err_BAD_CALLBACK_PARAM.
GpuDeviceHost* gActive = nullptr;

// Four 4-byte floats. Rows are packed without padding, so a world 1920 pixels wide has 1920 * 16 =
// 30720 bytes a row.
constexpr std::size_t kPixelBytes = 16;

}  // namespace

// Both references must outlive the host, because the destructor still frees worlds into the
// memory.
GpuDeviceHost::GpuDeviceHost(FakeCudaDriver& driver, FakeGpuMemory& memory, int deviceCount)
    : driver_(driver), memory_(memory), previous_(gActive) {
    for (int i = 0; i < deviceCount; ++i) {
        devices_.push_back(Device{driver_.createContext(), driver_.createStream()});
    }
    // Belongs to no entry of devices_, so handing it out gives a context that matches no device of
    // this host.
    strangerContext_ = driver_.createContext();
    // Published last, so a suite call that finds this host also finds its devices.
    gActive = this;
}

// Restores the host that was active before this one, so nested hosts have to be destroyed in
// reverse order of construction.
GpuDeviceHost::~GpuDeviceHost() {
    // The pointers are collected first because disposeWorld erases from worlds_, which would
    // invalidate the iterator of a loop over the map itself.
    std::vector<PF_EffectWorld*> live;
    for (auto& [key, entry] : worlds_) {
        live.push_back(entry.first.get());
    }
    for (PF_EffectWorld* w : live) {
        disposeWorld(w);
    }
    gActive = previous_;
}

GpuDeviceHost* GpuDeviceHost::active() {
    return gActive;
}

// An index past the last device gives null instead of reading outside the vector.
CUcontext GpuDeviceHost::context(A_u_long index) const {
    return index < devices_.size() ? devices_[index].context : nullptr;
}

CUstream GpuDeviceHost::stream(A_u_long index) const {
    return index < devices_.size() ? devices_[index].stream : nullptr;
}

// The returned pointer stays owned by worlds_ and is valid until disposeWorld or the destructor.
// Null also answers an unknown device or a negative size, not just refused memory.
PF_EffectWorld* GpuDeviceHost::createWorld(A_u_long index, A_long width, A_long height,
                                           A_long originX, A_long originY) {
    if (index >= devices_.size() || width < 0 || height < 0) {
        return nullptr;
    }
    // Each factor is widened before the product: 20000 x 20000 pixels need 6,400,000,000 bytes,
    // more than 32 bits hold.
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * kPixelBytes;
    void* memory = nullptr;
    // A world without area skips the allocation and is still created, with null pixel memory.
    if (bytes != 0 && memory_.allocate(FakeGpuMemory::Kind::Device, bytes, &memory) != 0) {
        return nullptr;
    }
    if (memory != nullptr) {
        std::memset(memory, 0, bytes);
    }
    auto world = std::make_unique<PF_EffectWorld>();
    // Fields not assigned below stay zero.
    std::memset(world.get(), 0, sizeof *world);
    world->world_flags = PF_WorldFlag_WRITEABLE;
    world->rowbytes = A_long(std::size_t(width) * kPixelBytes);
    world->width = width;
    world->height = height;
    world->origin_x = originX;
    world->origin_y = originY;
    world->extent_hint = PF_LRect{0, 0, width, height};
    world->pix_aspect_ratio = PF_RationalScale{1, 1};
    // The pixels are reached through GetGPUWorldData only, as on a device.
    world->data = nullptr;
    // Taken before the unique_ptr moves into the map; the address of the world is both the key and
    // the handle given to callers.
    PF_EffectWorld* w = world.get();
    WorldSuiteHost::registerWorld(w, host_value::kPixelFormatGPU_BGRA128);
    std::lock_guard lock(mutex_);
    worlds_.emplace(w, std::make_pair(std::move(world), World{index, memory}));
    return w;
}

// A null or unknown pointer is never a key of the map, so it returns without effect, and a second
// dispose of the same world does nothing.
void GpuDeviceHost::disposeWorld(PF_EffectWorld* world) {
    void* memory = nullptr;
    std::unique_ptr<PF_EffectWorld> owned;
    {
        std::lock_guard lock(mutex_);
        auto it = worlds_.find(world);
        if (it == worlds_.end()) {
            return;
        }
        memory = it->second.second.memory;
        // Ownership moves to a local, so the entry can go under the lock while the world itself
        // lives until the function returns, after it has been unregistered.
        owned = std::move(it->second.first);
        worlds_.erase(it);
    }
    WorldSuiteHost::unregisterWorld(world);
    if (memory != nullptr) {
        memory_.free(FakeGpuMemory::Kind::Device, memory);
    }
}

// The same address getGpuWorldData hands out, so a caller can fill or read a world directly. Null
// means either an unknown world or one without area.
float* GpuDeviceHost::pixels(const PF_EffectWorld* world) const {
    std::lock_guard lock(mutex_);
    auto it = worlds_.find(world);
    return it == worlds_.end() ? nullptr : static_cast<float*>(it->second.second.memory);
}

int GpuDeviceHost::liveWorlds() const {
    std::lock_guard lock(mutex_);
    return int(worlds_.size());
}

PF_Err SPAPI GpuDeviceHost::getDeviceCount(PF_ProgPtr, A_u_long* count) {
    if (gActive == nullptr || count == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *count = A_u_long(gActive->devices_.size());
    return PF_Err_NONE;
}

// Only calls with valid arguments are counted, and those answered with the configured error count
// too.
PF_Err SPAPI GpuDeviceHost::getDeviceInfo(PF_ProgPtr, A_u_long index, PF_GPUDeviceInfo* info) {
    GpuDeviceHost* self = gActive;
    if (self == nullptr || info == nullptr || index >= self->devices_.size()) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    ++self->deviceInfoCalls_;
    const DeviceAnswer& a = self->answer_;
    // Returns before anything is written, so the caller's info keeps its old contents.
    if (a.error != 0) {
        return a.error;
    }
    info->device_framework = a.framework;
    info->compatibleB = a.compatible ? 1 : 0;
    // A made-up device value, one above the index, so that device 0 yields 1 and not a null
    // pointer.
    info->devicePV = reinterpret_cast<void*>(std::uintptr_t(index) + 1);
    // nullContext wins when both switches are set. The command queue below is the device's own in
    // either case.
    info->contextPV = a.nullContext    ? nullptr
                      : a.otherContext ? self->strangerContext_
                                       : self->devices_[index].context;
    info->command_queuePV = self->devices_[index].stream;
    return PF_Err_NONE;
}

// The device index is ignored: devices share one memory, and only the kind separates device blocks
// from host blocks.
PF_Err SPAPI GpuDeviceHost::allocateDevice(PF_ProgPtr, A_u_long, size_t bytes, void** memory) {
    return gActive == nullptr
               ? PF_Err_BAD_CALLBACK_PARAM
               : gActive->memory_.allocate(FakeGpuMemory::Kind::Device, bytes, memory);
}

PF_Err SPAPI GpuDeviceHost::freeDevice(PF_ProgPtr, A_u_long, void* memory) {
    return gActive == nullptr ? PF_Err_BAD_CALLBACK_PARAM
                              : gActive->memory_.free(FakeGpuMemory::Kind::Device, memory);
}

PF_Err SPAPI GpuDeviceHost::allocateHost(PF_ProgPtr, A_u_long, size_t bytes, void** memory) {
    return gActive == nullptr ? PF_Err_BAD_CALLBACK_PARAM
                              : gActive->memory_.allocate(FakeGpuMemory::Kind::Host, bytes, memory);
}

PF_Err SPAPI GpuDeviceHost::freeHost(PF_ProgPtr, A_u_long, void* memory) {
    return gActive == nullptr ? PF_Err_BAD_CALLBACK_PARAM
                              : gActive->memory_.free(FakeGpuMemory::Kind::Host, memory);
}

// The unnamed arguments have no effect: the world starts zeroed, at origin (0, 0), with a 1:1
// pixel aspect. Any null from createWorld becomes PF_Err_OUT_OF_MEMORY, so index 3 on a host with
// one device reports that as well.
PF_Err SPAPI GpuDeviceHost::createGpuWorld(PF_ProgPtr, A_u_long index, A_long width, A_long height,
                                           PF_RationalScale, PF_Field, PF_PixelFormat format,
                                           PF_Boolean, PF_EffectWorld** world) {
    if (gActive == nullptr || world == nullptr || format != host_value::kPixelFormatGPU_BGRA128) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *world = gActive->createWorld(index, width, height);
    return *world != nullptr ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
}

// Succeeds for an unknown world too, since disposeWorld does not tell whether it found one.
PF_Err SPAPI GpuDeviceHost::disposeGpuWorld(PF_ProgPtr, PF_EffectWorld* world) {
    if (gActive == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    gActive->disposeWorld(world);
    return PF_Err_NONE;
}

PF_Err SPAPI GpuDeviceHost::getGpuWorldData(PF_ProgPtr, PF_EffectWorld* world, void** pixels) {
    GpuDeviceHost* self = gActive;
    if (self == nullptr || pixels == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // The configured failure comes before the lookup, so it answers for unknown worlds as well.
    if (self->worldDataError_ != 0) {
        return self->worldDataError_;
    }
    std::lock_guard lock(self->mutex_);
    auto it = self->worlds_.find(world);
    if (it == self->worlds_.end()) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *pixels = it->second.second.memory;
    return PF_Err_NONE;
}

// Computed from the world's own fields: 4 x 2 pixels give 64 * 2 = 128 bytes.
PF_Err SPAPI GpuDeviceHost::getGpuWorldSize(PF_ProgPtr, PF_EffectWorld* world, size_t* bytes) {
    if (gActive == nullptr || world == nullptr || bytes == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *bytes = std::size_t(world->rowbytes) * std::size_t(world->height);
    return PF_Err_NONE;
}

// The world must be live even when a configured index replaces the answer. Any negative
// worldIndex_ selects the device stored at creation.
PF_Err SPAPI GpuDeviceHost::getGpuWorldDeviceIndex(PF_ProgPtr, PF_EffectWorld* world,
                                                   A_u_long* index) {
    GpuDeviceHost* self = gActive;
    if (self == nullptr || index == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    std::lock_guard lock(self->mutex_);
    auto it = self->worlds_.find(world);
    if (it == self->worlds_.end()) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *index = self->worldIndex_ >= 0 ? A_u_long(self->worldIndex_) : it->second.second.device;
    return PF_Err_NONE;
}

// The entries are positional and must follow the member order of PF_GPUDeviceSuite1. Null slots
// are functions this host does not offer.
const PF_GPUDeviceSuite1* GpuDeviceHost::suite() {
    static const PF_GPUDeviceSuite1 table = {
        &getDeviceCount,  &getDeviceInfo,   nullptr,
        nullptr,          &allocateDevice,  &freeDevice,
        nullptr,          &allocateHost,    &freeHost,
        nullptr,          &createGpuWorld,  &disposeGpuWorld,
        &getGpuWorldData, &getGpuWorldSize, &getGpuWorldDeviceIndex,
    };
    return &table;
}

// Keeps one table per name, so repeated calls return the same pointer, valid until the program
// ends. A name not listed below gets a full copy; function must not be null, as it becomes a
// string key.
const PF_GPUDeviceSuite1* GpuDeviceHost::suiteWithout(const char* function) {
    static std::map<std::string, std::unique_ptr<PF_GPUDeviceSuite1>> tables;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto& slot = tables[function];
    if (!slot) {
        // Works on a copy, so the table from suite() stays complete for its other users.
        slot = std::make_unique<PF_GPUDeviceSuite1>(*suite());
        const std::string name = function;
        PF_GPUDeviceSuite1& t = *slot;
        if (name == "GetDeviceInfo") {
            t.GetDeviceInfo = nullptr;
        } else if (name == "AllocateDeviceMemory") {
            t.AllocateDeviceMemory = nullptr;
        } else if (name == "FreeDeviceMemory") {
            t.FreeDeviceMemory = nullptr;
        } else if (name == "AllocateHostMemory") {
            t.AllocateHostMemory = nullptr;
        } else if (name == "FreeHostMemory") {
            t.FreeHostMemory = nullptr;
        } else if (name == "GetGPUWorldData") {
            t.GetGPUWorldData = nullptr;
        } else if (name == "GetGPUWorldDeviceIndex") {
            t.GetGPUWorldDeviceIndex = nullptr;
        }
    }
    return slot.get();
}

void GpuDeviceHost::provide(BasicSuite& basic) {
    basic.provide(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1, suite());
}

}  // namespace brenvallis::simhost
