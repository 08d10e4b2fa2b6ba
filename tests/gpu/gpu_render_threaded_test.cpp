// Two render threads on one GPU device record while the host sets the device
// down (and up again) under them, through the GPU commands' handlers: a
// render running across a set-down finishes on the record it holds, or
// finds the device closing; the last holder frees the device; nothing is
// left behind. Run under ThreadSanitizer with the other threaded suites.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "gpu/gpu_render_handlers.h"
#include "gpu_host_fixture.h"
#include "host/render_handlers.h"

namespace brenvallis::gpu {
namespace {

using testing::effectReference;
using testing::GpuHostFixture;
using Kind = simhost::FakeGpuMemory::Kind;

constexpr A_long kWidth = 48, kHeight = 32;
constexpr int kRenderThreads = 2;
constexpr int kSetdowns = 3;
constexpr int kFramesBetweenSetdowns = 5;

Stroke line(std::vector<Point> points, float size, PaintMode mode = PaintMode::Erase) {
    Stroke s;
    s.size = size;
    s.mode = mode;
    for (const Point& p : points) {
        s.points.pushBack(p);
    }
    return s;
}

// The documents the frames show in turn: a stroke that grows, and another
// one added, so renders reuse, extend and replay their states.
std::vector<std::shared_ptr<Document>> documents() {
    const Stroke first = line({{4, 4, 1}, {44, 28, 0.6f}}, 5);
    Stroke grown = first;
    grown.points.pushBack({10, 28, 1});
    const Stroke restore = line({{24, 2, 1}, {24, 30, 1}}, 4, PaintMode::Restore);
    std::vector<std::shared_ptr<Document>> docs;
    for (const std::vector<Stroke>& strokes :
         {std::vector<Stroke>{first}, {grown}, {grown, restore}}) {
        docs.push_back(std::make_shared<Document>());
        docs.back()->strokes = strokes;
    }
    return docs;
}

// The host's side of the race. Frames are offered with the GPU data of the
// device that is up. The host sets a device down once each thread has
// finished its quota of frames on it and is inside another one that holds
// the record (it has asked its first abort question, the first thing a
// render does once it holds it); the data is taken away first, so no new
// frame is handed the old record.
struct DeviceSlot {
    std::mutex mutex;
    std::condition_variable changed;
    void* gpuData = nullptr;
    bool stopped = false;  // no device will come up again
    std::atomic<int> setdownsBegun{0};
    int setdownsDone = 0;
    // Frames each thread finishes before the next set-down.
    int quota = 0;
    // The first thread's frame given this data past its quota waits at its
    // layer checkout, holding the record but no state, until the set-down
    // is done.
    void* pauseWith = nullptr;
};

// One render thread's host: its effect instance, its layer and output
// worlds on the device, and the smart render records of its frames.
struct RenderHost {
    DeviceSlot* slot = nullptr;
    PF_InData in{};
    ae::PreRenderData pre;
    PF_SmartRenderInput input{};
    PF_SmartRenderCallbacks callbacks{};
    PF_EffectWorld* layer = nullptr;
    PF_EffectWorld* output = nullptr;
    // Under the slot's mutex: a frame handed out by offer, the GPU data it
    // was given, and whether it holds the record.
    bool offered = false;
    void* given = nullptr;
    bool holding = false;
    int framesDone = 0;
    std::atomic<int> checkedOut{0};

    static inline std::array<RenderHost*, kRenderThreads> all{};

    RenderHost(GpuHostFixture& f, DeviceSlot& s, int n) : slot(&s) {
        in = f.in;
        in.effect_ref = effectReference(std::uintptr_t(10 + n));
        in.inter.abort = &abortThunk;
        input.what_gpu = PF_GPU_Framework_CUDA;
        input.device_index = 0;
        input.pre_render_data = &pre;
        callbacks.checkout_layer_pixels = &checkoutLayerThunk;
        callbacks.checkin_layer_pixels = &checkinLayerThunk;
        callbacks.checkout_output = &checkoutOutputThunk;
        layer = f.gpu.createWorld(0, kWidth, kHeight);
        output = f.gpu.createWorld(0, kWidth, kHeight);
        float* px = f.gpu.pixels(layer);
        for (int i = 0; i < kWidth * kHeight; ++i) {
            px[4 * i] = float(i % 5) / 4.0f;
            px[4 * i + 1] = float(i % 3) / 2.0f;
            px[4 * i + 2] = 0.5f;
            px[4 * i + 3] = 0.25f + 0.75f * float(i % 4) / 3.0f;
        }
        all[std::size_t(n)] = this;
    }

    PF_Err render(void* gpuData, const std::shared_ptr<Document>& doc) {
        pre.document = doc;
        input.gpu_data = gpuData;
        PF_SmartRenderExtra extra{&input, &callbacks};
        return ae::handleSmartRenderGpu(&in, &extra);
    }

    // A frame as the host hands it out: with the device that is up (waiting
    // while there is none); false when no device comes up again.
    bool offer(const std::shared_ptr<Document>& doc, PF_Err& result, bool& raced) {
        void* data = nullptr;
        {
            std::unique_lock lock(slot->mutex);
            slot->changed.wait(lock, [&] { return slot->gpuData != nullptr || slot->stopped; });
            if (slot->gpuData == nullptr) {
                return false;
            }
            data = slot->gpuData;
            offered = true;
            given = data;
        }
        const int setdowns = slot->setdownsBegun.load();
        result = render(data, doc);
        raced = slot->setdownsBegun.load() != setdowns;
        std::lock_guard lock(slot->mutex);
        offered = holding = false;
        given = nullptr;
        ++framesDone;
        slot->changed.notify_all();
        return true;
    }

    static RenderHost& of(PF_ProgPtr ref) {
        for (RenderHost* h : all) {
            if (h != nullptr && h->in.effect_ref == ref) {
                return *h;
            }
        }
        ADD_FAILURE() << "a callback for an effect instance no thread renders";
        std::abort();
    }
    static PF_Err PF_API_CALL abortThunk(PF_ProgPtr ref) {
        RenderHost& h = of(ref);
        std::unique_lock lock(h.slot->mutex);
        if (h.offered && !h.holding) {
            h.holding = true;
            h.slot->changed.notify_all();
            // A frame due to run across the next set-down stays inside it
            // until that set-down has begun, however the threads are timed.
            if (h.framesDone >= h.slot->quota && h.given == h.slot->gpuData) {
                const int begun = h.slot->setdownsBegun.load();
                h.slot->changed.wait(
                    lock, [&] { return h.slot->setdownsBegun.load() != begun || h.slot->stopped; });
            }
        }
        return PF_Err_NONE;
    }
    static PF_Err PF_API_CALL checkoutLayerThunk(PF_ProgPtr ref, A_long, PF_EffectWorld** world) {
        RenderHost& h = of(ref);
        {
            std::unique_lock lock(h.slot->mutex);
            if (&h == all[0] && h.given != nullptr && h.given == h.slot->pauseWith &&
                h.framesDone >= h.slot->quota) {
                const int done = h.slot->setdownsDone;
                h.slot->changed.wait(lock, [&] { return h.slot->setdownsDone > done; });
            }
        }
        ++h.checkedOut;
        *world = h.layer;
        return PF_Err_NONE;
    }
    static PF_Err PF_API_CALL checkinLayerThunk(PF_ProgPtr ref, A_long) {
        --of(ref).checkedOut;
        return PF_Err_NONE;
    }
    static PF_Err PF_API_CALL checkoutOutputThunk(PF_ProgPtr ref, PF_EffectWorld** world) {
        *world = of(ref).output;
        return PF_Err_NONE;
    }
};

std::vector<float> pixelsOf(GpuHostFixture& f, const PF_EffectWorld* world) {
    const float* px = f.gpu.pixels(world);
    return std::vector<float>(px, px + std::size_t(kWidth) * kHeight * 4);
}

TEST(GpuRenderThreadedTest, TwoRenderThreadsOnOneDeviceRecordWhileSetdownRacesThem) {
    GpuHostFixture f(kWidth, kHeight);
    DeviceSlot slot;
    std::vector<std::unique_ptr<RenderHost>> hosts;
    for (int t = 0; t < kRenderThreads; ++t) {
        hosts.push_back(std::make_unique<RenderHost>(f, slot, t));
    }
    const std::vector<std::shared_ptr<Document>> docs = documents();

    // Each document's frame, rendered alone on a device of its own.
    ASSERT_EQ(f.setup(), PF_Err_NONE);
    ASSERT_NE(f.gpuData, nullptr);
    std::vector<std::vector<float>> expected;
    for (const auto& doc : docs) {
        ASSERT_EQ(hosts[0]->render(f.gpuData, doc), PF_Err_NONE);
        expected.push_back(pixelsOf(f, hosts[0]->output));
    }
    ASSERT_EQ(f.setdown(), PF_Err_NONE);
    const int worlds = f.memory.liveBlocks(Kind::Device);

    ASSERT_EQ(f.setup(), PF_Err_NONE);
    {
        std::lock_guard lock(slot.mutex);
        slot.gpuData = f.gpuData;
        slot.quota = kFramesBetweenSetdowns;
    }
    std::atomic<int> finished{0}, raced{0}, closing{0}, wrong{0}, unexpected{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kRenderThreads; ++t) {
        threads.emplace_back([&, t] {
            RenderHost& h = *hosts[std::size_t(t)];
            for (int frame = 0;; ++frame) {
                const std::size_t d = std::size_t(frame + t) % docs.size();
                PF_Err result = -1;
                bool acrossSetdown = false;
                if (!h.offer(docs[d], result, acrossSetdown)) {
                    break;
                }
                raced += acrossSetdown;
                if (result == PF_Err_NONE) {
                    ++finished;
                    wrong += pixelsOf(f, h.output) != expected[d];
                } else if (result == PF_Err_UNRECOGNIZED_PARAM_TYPE) {
                    ++closing;  // the device was closing (the host renders on the CPU)
                } else {
                    ++unexpected;
                }
            }
        });
    }
    // Set-downs while both threads are inside a frame; then the device is
    // set up again and offered to the next frames.
    std::vector<PF_Err> setdowns;
    for (int n = 0; n < kSetdowns; ++n) {
        void* data = nullptr;
        {
            std::unique_lock lock(slot.mutex);
            slot.changed.wait(lock, [&] {
                int ready = 0;
                for (const auto& h : hosts) {
                    ready += h->framesDone >= slot.quota && h->holding && h->given == slot.gpuData;
                }
                return ready == kRenderThreads;
            });
            data = slot.gpuData;
            slot.gpuData = nullptr;
            ++slot.setdownsBegun;
            slot.changed.notify_all();
        }
        f.gpuData = data;
        setdowns.push_back(f.setdown());
        EXPECT_EQ(f.setup(), PF_Err_NONE);
        std::lock_guard lock(slot.mutex);
        ++slot.setdownsDone;
        slot.quota += kFramesBetweenSetdowns;
        slot.gpuData = f.gpuData;
        slot.pauseWith = n == 0 ? f.gpuData : nullptr;
        slot.stopped = f.gpuData == nullptr;
        slot.changed.notify_all();
        if (slot.stopped) {
            break;
        }
    }
    {
        // No more frames: the last device stays with the host.
        std::lock_guard lock(slot.mutex);
        slot.gpuData = nullptr;
        slot.stopped = true;
        slot.changed.notify_all();
    }
    for (std::thread& t : threads) {
        t.join();
    }
    ASSERT_EQ(setdowns.size(), std::size_t(kSetdowns));
    EXPECT_EQ(f.setdown(), PF_Err_NONE) << "no render holds the last device";

    // A set-down that finds a render holding a state says so with 516.
    for (PF_Err e : setdowns) {
        EXPECT_TRUE(e == PF_Err_NONE || e == PF_Err_BAD_CALLBACK_PARAM) << e;
    }
    EXPECT_EQ(raced.load(), kRenderThreads * kSetdowns) << "each set-down ran across two frames";
    EXPECT_GE(finished.load() + closing.load(),
              kRenderThreads * kSetdowns * kFramesBetweenSetdowns);
    EXPECT_GT(finished.load(), 0) << closing.load() << " frames found the device closing";
    EXPECT_EQ(wrong.load(), 0) << "a finished frame shows its document";
    EXPECT_EQ(unexpected.load(), 0);
    for (const auto& h : hosts) {
        EXPECT_EQ(h->checkedOut.load(), 0);
    }
    EXPECT_EQ(f.fake.liveModules(), 0) << "every record deleted";
    EXPECT_EQ(f.memory.liveBlocks(Kind::Device), worlds) << "only the worlds are left";
    EXPECT_EQ(f.memory.liveBlocks(Kind::Host), 0);
    EXPECT_EQ(f.memory.doubleFrees(), 0);
    EXPECT_EQ(f.fake.liveEvents(), 0);
    EXPECT_EQ(f.fake.misuses(), 0);
    EXPECT_EQ(f.basic.outstanding(), 0);
    RenderHost::all = {};
}

}  // namespace
}  // namespace brenvallis::gpu
