// Four render threads load the mask through loadMaskDocument while the UI
// thread paints (paced in-place writes) and edits (cached whole-document
// writes). As the host does, each render gets its own copy of the
// parameter's handle, taken after a write.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/mask_format.h"
#include "entry/effect_main.h"
#include "host/mask_writers.h"
#include "host/process_caches.h"
#include "mask_store_test_support.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::ae {
namespace {

using simhost::SimHost;
using store_testing::Bytes;
using store_testing::makeStroke;
using store_testing::makeStrokes;

// The parameter value renders see: a host-side copy of the handle.
class RenderValue {
  public:
    explicit RenderValue(SimHost& host) : host_(host) {}
    ~RenderValue() {
        if (handle_ != nullptr) {
            host_.heap.dispose(handle_);
        }
    }
    void publish(PF_Handle source) {
        PF_Handle copy = host_.heap.adopt(host_.heap.bytes(source));
        PF_Handle old = nullptr;
        {
            std::lock_guard lock(mutex_);
            old = handle_;
            handle_ = copy;
        }
        retire(old);
    }
    // A copy for one render, disposed by the render.
    PF_Handle checkout() {
        std::lock_guard lock(mutex_);
        return host_.heap.adopt(host_.heap.bytes(handle_));
    }

  private:
    void retire(PF_Handle h) {
        if (h != nullptr) {
            host_.heap.dispose(h);
        }
    }
    SimHost& host_;
    std::mutex mutex_;
    PF_Handle handle_ = nullptr;
};

TEST(StoreThreadedTest, RendersLoadWhileTheUiThreadPaintsAndEdits) {
    processCaches().documents.clear();
    SimHost host{&EffectMain, &PluginDataEntryFunction2};
    PF_InData* in = host.in.get();
    std::vector<Stroke> strokes = makeStrokes(30, 10);
    PF_ParamDef param{};
    param.u.arb_d.value = host.heap.adopt(writeMaskBinary(strokes));
    RenderValue value(host);
    value.publish(param.u.arb_d.value);

    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::atomic<int> failures{0};
    std::atomic<long> loads{0};
    std::vector<std::thread> renders;
    for (int r = 0; r < 4; ++r) {
        renders.emplace_back([&] {
            // Every render thread has its own input record, as the host's do.
            PF_InData renderIn = *in;
            std::vector<std::shared_ptr<const Document>> held;
            while (!done.load(std::memory_order_relaxed)) {
                PF_Handle h = value.checkout();
                try {
                    auto doc = loadMaskDocument(&renderIn, h);
                    const std::vector<std::uint8_t> bytes = host.heap.bytes(h);
                    if (writeMaskBinary(doc->strokes) != bytes) {
                        mismatches.fetch_add(1);
                    }
                    held.push_back(std::move(doc));
                    if (held.size() > 2) {
                        held.erase(held.begin());
                    }
                } catch (...) {
                    failures.fetch_add(1);
                }
                host.heap.dispose(h);
                loads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }

    const int strokesToPaint = store_testing::stressSteps(6);
    for (int s = 0; s < strokesToPaint; ++s) {
        // Pen-down, paced writes of a growing stroke, pen-up.
        CommittedMaskBytes record = loadCommittedMaskBytes(in, param.u.arb_d.value, strokes);
        Stroke painting = makeStroke(0, 100 + s);
        std::size_t written = 0;
        for (int frame = 0; frame < 40; ++frame) {
            for (int i = 0; i < 8; ++i) {
                painting.points.pushBack(Point{1.0f * frame, 1.0f * i, 1.0f});
            }
            ASSERT_TRUE(commitStrokeToMaskParam(in, param, painting, record, written));
            written = painting.points.size();
            value.publish(param.u.arb_d.value);
        }
        strokes.push_back(painting);
        // An Effect Controls edit of an older stroke.
        strokes[static_cast<std::size_t>(s)].opacity = 0.5f;
        writeStrokesToMaskParamCached(in, param, strokes);
        value.publish(param.u.arb_d.value);
    }
    while (loads.load() < 200) {
        std::this_thread::yield();
    }
    done = true;
    for (auto& t : renders) {
        t.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(host.heap.outstandingLocks(), 0);
    host.heap.dispose(param.u.arb_d.value);
    processCaches().documents.clear();
}

}  // namespace
}  // namespace brenvallis::ae
