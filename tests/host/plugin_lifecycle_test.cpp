// The life of a loaded plug-in module around renders on several threads:
// load, parallel renders (the worker pool starts), global setdown (it stops),
// renders again (it starts afresh), setdown, unload and load again; the host
// always sets the plug-in down before unloading it. Runs natively and, in the
// Windows build, under Wine; a hang anywhere ends the process with a message
// instead of waiting for the test timeout.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "hard_exit.h"
#include "render_test_support.h"
#include "simhost/host/plugin_module.h"

#if defined(BV_PLUGIN_PATH)

namespace brenvallis::simhost {
namespace {

using testing::curveStroke;
using testing::effectRef;

class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "render cycle: no progress for %lld s, giving up\n",
                               static_cast<long long>(limit.count()));
                  std::fflush(stderr);
                  hardExit(3);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// Four threads, two instances, frames big enough for the pool.
void renderInParallel(PluginSession& session, PF_Handle mask) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int frame = 0; frame < 2; ++frame) {
                PixelWorld layer(600, 480, t % 2 == 0 ? PixelDepth::k8 : PixelDepth::k32);
                PixelWorld output(600, 480, layer.depth());
                PF_InData in = *session.host().in.get();
                in.effect_ref = effectRef(1 + t % 2);
                in.width = layer.width();
                in.height = layer.height();
                FrameParams params;
                params.mask = mask;
                RenderFrame renderFrame(session.effectMain(), in, params, &layer, &output);
                if (renderFrame.smartFrame() != PF_Err_NONE || !renderFrame.balanced()) {
                    failures.fetch_add(1);
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

std::vector<MaskStrokeRecord> sampleStrokes(int count) {
    std::vector<MaskStrokeRecord> strokes;
    for (int k = 0; k < count; ++k) {
        strokes.push_back(curveStroke(k % 2, 10.0f * k, 30.0f + 50.0f * k, 150, 20.0f, 0.5f));
        strokes.back().id = static_cast<std::uint64_t>(k) + 1;
    }
    return strokes;
}

TEST(RenderCycleThreadedTest, LoadRenderSetdownUnloadNeverHangs) {
    Watchdog watchdog(std::chrono::seconds(120));
    const std::vector<MaskStrokeRecord> strokes = sampleStrokes(8);

    for (int cycle = 0; cycle < 2; ++cycle) {
        PluginModule module(BV_PLUGIN_PATH);
        ASSERT_TRUE(module.loaded()) << module.error();
        PluginSession session(module.effectMain(), module.pluginDataEntry());
        ASSERT_EQ(session.start(), PF_Err_NONE);
        PF_Handle mask = nullptr;
        ASSERT_EQ(session.loadMask(writeMaskBytes(strokes), &mask), PF_Err_NONE);
        renderInParallel(session, mask);
        ASSERT_EQ(session.stop(), PF_Err_NONE);  // global setdown stops the pool
        ASSERT_EQ(session.start(), PF_Err_NONE);
        renderInParallel(session, mask);  // and the next loop starts it again
        EXPECT_EQ(session.disposeMask(mask), PF_Err_NONE);
        ASSERT_EQ(session.stop(), PF_Err_NONE);
        EXPECT_TRUE(session.host().tidy());
    }  // unload
}

// A host that unloads the module while the pool's workers still wait for work,
// without a global setdown: the unload must not wait for them, and a module
// loaded again afterwards renders and sets down as usual.
TEST(RenderCycleThreadedTest, UnloadWithoutSetdownNeverHangs) {
    Watchdog watchdog(std::chrono::seconds(120));
    const std::vector<MaskStrokeRecord> strokes = sampleStrokes(4);

    for (const bool setdown : {false, true}) {
        PluginModule module(BV_PLUGIN_PATH);
        ASSERT_TRUE(module.loaded()) << module.error();
        PluginSession session(module.effectMain(), module.pluginDataEntry());
        ASSERT_EQ(session.start(), PF_Err_NONE);
        PF_Handle mask = nullptr;
        ASSERT_EQ(session.loadMask(writeMaskBytes(strokes), &mask), PF_Err_NONE);
        renderInParallel(session, mask);  // the pool's workers are started
        EXPECT_EQ(session.disposeMask(mask), PF_Err_NONE);
        if (!setdown) {
            session.abandon();
            continue;  // unload, no setdown
        }
        ASSERT_EQ(session.stop(), PF_Err_NONE);
        EXPECT_TRUE(session.host().tidy());
    }
}

}  // namespace
}  // namespace brenvallis::simhost

#endif
