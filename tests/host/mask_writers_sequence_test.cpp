// A painting session against the writers' byte rule: random strokes of
// growing, shrinking and restarted pending strokes, withdrawals, foreign
// writes and host calls failing at random. After every call the handle holds
// exactly what the rule says (or what it held, when the call failed or
// found a foreign change), the record and the change flag agree with it,
// and nothing is left locked or acquired.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/mask_format.h"
#include "entry/effect_main.h"
#include "host/host_error.h"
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
using store_testing::withPending;

TEST(WritersSequenceTest, PaintingWritesFollowTheByteRuleThroughFaultsAndForeignWrites) {
    const int sessions = store_testing::stressSteps(40);
    std::mt19937 rng(20261216);
    SimHost host{&EffectMain, &PluginDataEntryFunction2};
    PF_InData* in = host.in.get();
    PF_ParamDef param{};
    const auto setHandle = [&](const Bytes* b) {
        if (param.u.arb_d.value != nullptr) {
            host.heap.dispose(param.u.arb_d.value);
            param.u.arb_d.value = nullptr;
        }
        if (b != nullptr) {
            param.u.arb_d.value = host.heap.adopt(*b);
        }
    };
    const auto handleBytes = [&]() -> std::vector<std::uint8_t> {
        return param.u.arb_d.value == nullptr ? std::vector<std::uint8_t>{}
                                              : host.heap.bytes(param.u.arb_d.value);
    };
    int completed = 0;
    int failed = 0;
    int refused = 0;

    for (int session = 0; session < sessions; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        // Pen-down over a null, a version-5 or a version-4 handle.
        const auto strokes = makeStrokes(rng() % 4, 1 + rng() % 6, session * 10);
        const Bytes v5 = writeMaskBinary(strokes);
        const int start = static_cast<int>(rng() % 3);
        const Bytes v4 = store_testing::toVersion4(v5);
        setHandle(start == 0 && strokes.empty() ? nullptr : start == 2 ? &v4 : &v5);
        CommittedMaskBytes r = loadCommittedMaskBytes(in, param.u.arb_d.value, strokes);
        ASSERT_EQ(bytesOf(r.committed), v5);

        Stroke painting = makeStroke(0, 500 + session);
        std::size_t written = 0;  // points of the pending blob that are still valid to reuse
        bool foreign = false;
        for (int op = 0; op < 30 && !foreign; ++op) {
            SCOPED_TRACE("op " + std::to_string(op));
            const std::vector<std::uint8_t> before = handleBytes();
            const CommittedMaskBytes recordBefore = r;
            param.uu.change_flags = 0;
            const unsigned action = rng() % 10;
            std::size_t reuse = written;
            if (action < 5) {  // the stroke grows
                for (unsigned i = 0, n = 1 + rng() % 9; i < n; ++i) {
                    painting.points.pushBack(Point{1.0f * op, 0.5f * i, 0.25f + 0.5f * (i % 2)});
                }
            } else if (action == 5 && painting.points.size() > 1) {  // a snapped line: fewer points
                painting.points.resize(1 + rng() % (painting.points.size() - 1));
                reuse = 0;
            } else if (action == 6) {  // the stroke starts over
                painting = makeStroke(rng() % 5, 900 + op);
                reuse = 0;
            } else if (action == 7) {  // someone else writes the parameter
                Bytes other = writeMaskBinary(makeStrokes(1 + rng() % 3, 2, 7000 + op));
                setHandle(&other);
                EXPECT_FALSE(handleMatchesCommittedBytes(in, param.u.arb_d.value, r));
                EXPECT_FALSE(commitStrokeToMaskParam(in, param, painting, r, reuse));
                EXPECT_FALSE(withdrawPendingStroke(in, param, r));
                EXPECT_EQ(handleBytes(), other);
                EXPECT_EQ(param.uu.change_flags, 0);
                ++refused;
                foreign = true;
                continue;
            }
            const bool withdraw = action == 8;
            // One host call may fail.
            const unsigned fault = rng() % 8;
            const int nth = 1 + static_cast<int>(rng() % 3);
            switch (fault) {
                case 0:
                    host.heap.failNthLock(nth);
                    break;
                case 1:
                    host.heap.failNthResize(nth);
                    break;
                case 2:
                    host.heap.failNthNew(nth);
                    break;
                case 3:
                    host.basic.withhold(kPFHandleSuite, kPFHandleSuiteVersion1);
                    break;
                default:
                    break;
            }
            bool threw = false;
            bool result = false;
            try {
                result = withdraw ? withdrawPendingStroke(in, param, r)
                                  : commitStrokeToMaskParam(in, param, painting, r, reuse);
            } catch (const HostError& e) {
                threw = true;
                EXPECT_EQ(e.error(), fault == 3 ? 515 : 4);
            }
            host.heap.failNthLock(0);
            host.heap.failNthResize(0);
            host.heap.failNthNew(0);
            host.basic.withhold(kPFHandleSuite, kPFHandleSuiteVersion1, false);
            ASSERT_EQ(host.heap.outstandingLocks(), 0);
            ASSERT_EQ(host.basic.outstanding(), 0);

            const bool changed = (param.uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) != 0;
            if (threw || !result) {
                ASSERT_EQ(handleBytes(), before);
                EXPECT_FALSE(changed);
                EXPECT_EQ(r.pending, recordBefore.pending);
                EXPECT_EQ(r.pendingAppended, recordBefore.pendingAppended);
                EXPECT_EQ(r.legacyBytes, recordBefore.legacyBytes);
                if (threw) {
                    ++failed;
                } else {
                    EXPECT_TRUE(withdraw && !recordBefore.pendingAppended);
                }
                // A failed write leaves the old pending blob; its points stay reusable
                // only as far as they match the stroke, so start over from nothing.
                written = threw ? 0 : written;
                continue;
            }
            ++completed;
            EXPECT_TRUE(changed);
            EXPECT_TRUE(r.legacyBytes.empty());
            if (withdraw) {
                ASSERT_EQ(handleBytes(), v5);
                EXPECT_FALSE(r.pendingAppended);
                written = 0;
            } else {
                const Bytes blob = writeStrokeBinary(painting);
                ASSERT_EQ(bytesOf(r.pending), blob);
                ASSERT_EQ(handleBytes(), withPending(v5, blob));
                EXPECT_TRUE(r.pendingAppended);
                written = painting.points.size();
            }
            EXPECT_TRUE(handleMatchesCommittedBytes(in, param.u.arb_d.value, r));
        }
    }
    setHandle(nullptr);
    EXPECT_EQ(host.heap.liveHandles(), 0);
    EXPECT_EQ(host.heap.misuses(), 0);
    EXPECT_GT(completed, 100);
    EXPECT_GT(failed, 20);
    EXPECT_GT(refused, 5);
    processCaches().documents.clear();
}

}  // namespace
}  // namespace brenvallis::ae
