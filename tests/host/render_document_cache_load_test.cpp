// loadMaskDocument over the simulated host's handles: the null handle, size
// and lock failures, the cache behind it, and the live preview request it
// hands to renders.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "core/mask_format.h"
#include "entry/effect_main.h"
#include "host/host_error.h"
#include "host/mask_writers.h"
#include "host/preview_session.h"
#include "host/process_caches.h"
#include "mask_store_test_support.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::ae {
namespace {

using simhost::SimHost;
using store_testing::Bytes;
using store_testing::kEmptyDocument;
using store_testing::makeStroke;
using store_testing::makeStrokes;

// The loads here go through the process-wide caches, so documents are cleared before and after a
// test; an entry left behind would turn a full decode in the next test into a reuse.
class DocCacheLoadTest : public ::testing::Test {
  protected:
    void SetUp() override { processCaches().documents.clear(); }
    // Handles are disposed and both caches emptied before the heap is checked, so a lock still
    // held or a misuse during cleanup fails the test too.
    void TearDown() override {
        for (PF_Handle h : owned_) {
            host.heap.dispose(h);
        }
        processCaches().previews.closeAll();
        processCaches().documents.clear();
        EXPECT_EQ(host.heap.outstandingLocks(), 0);
        EXPECT_EQ(host.heap.misuses(), 0);
    }
    // The fixture keeps ownership: the handle stays valid until TearDown disposes it, so a test
    // must not dispose it itself.
    PF_Handle adopt(const Bytes& b) {
        owned_.push_back(host.heap.adopt(b));
        return owned_.back();
    }
    PF_InData* in() { return host.in.get(); }

    SimHost host{&EffectMain, &PluginDataEntryFunction2};

  private:
    std::vector<PF_Handle> owned_;
};

TEST_F(DocCacheLoadTest, ANullHandleIsTheEmptyDocumentAndFillsTheEntry) {
    PreviewRequestRef request;
    // A stale token is planted so that the zero checked below proves the load resets the request,
    // not merely that it left it alone.
    request.token = 99;
    DocumentLoadInfo info;
    auto doc = loadMaskDocument(in(), nullptr, &info, &request);
    EXPECT_TRUE(doc->strokes.empty());
    EXPECT_FALSE(request.session);
    EXPECT_EQ(request.token, 0u);
    EXPECT_EQ(host.heap.lockCalls(), 0);
    auto entry = processCaches().documents.find(in()->effect_ref);
    ASSERT_TRUE(entry);
    // The entry's bytes and generation are read under its mutex, as loads may change them.
    std::lock_guard lock(entry->mutex);
    EXPECT_EQ(entry->bytes, kEmptyDocument);
    EXPECT_EQ(entry->generation, info.generation);
}

TEST_F(DocCacheLoadTest, SizesOutsideOneByteTo64MiBAreRefusedBeforeAnyLock) {
    PF_Handle empty = adopt({});
    try {
        // FAIL() returns from the test, so it is reached only if the load did not throw. The
        // message is compared because runtime_error alone would not tell a size refusal from
        // another failure.
        loadMaskDocument(in(), empty);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid mask data size");
    }
    EXPECT_EQ(host.heap.lockCalls(), 0);
}

TEST_F(DocCacheLoadTest, AFailedLockIsOutOfMemoryAndABadBlobUnlocks) {
    PF_Handle h = adopt(writeMaskBinary(makeStrokes(2, 2)));
    // The blob itself is valid, so the error can come only from the lock.
    host.heap.failNthLock(1);
    try {
        loadMaskDocument(in(), h);
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(e.error(), PF_Err_OUT_OF_MEMORY);
    }
    // This handle has an acceptable size and locks normally, so the failure comes from decoding.
    // The zero lock count after it shows that the exception path releases the handle.
    PF_Handle bad = adopt({'A', 'L', 'P', 'H', 'A', 'M', 'S', 'X', 5, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_THROW(loadMaskDocument(in(), bad), std::invalid_argument);
    EXPECT_EQ(host.heap.outstandingLocks(), 0);
}

TEST_F(DocCacheLoadTest, WithoutAnEffectReferenceEveryLoadDecodesAndGetsAFreshGeneration) {
    PF_Handle h = adopt(writeMaskBinary(makeStrokes(3, 4)));
    // Work on a copy, because the host's own PF_InData must keep its effect reference. A null
    // reference gives the cache no key, so nothing is stored or found.
    PF_InData noEffect = *in();
    noEffect.effect_ref = nullptr;
    DocumentLoadInfo a, b;
    auto first = loadMaskDocument(&noEffect, h, &a);
    auto second = loadMaskDocument(&noEffect, h, &b);
    EXPECT_NE(first.get(), second.get());
    // 3 strokes of 4 points give 12 decoded points.
    EXPECT_EQ(a.pointCount, 12u);
    EXPECT_FALSE(b.reused);
    EXPECT_GT(b.generation, a.generation);
    EXPECT_FALSE(processCaches().documents.find(nullptr));
}

// A render finds the painting's latest write in the parameter and gets the
// live request: base (the bytes at pen-down) with the published stroke
// appended. The Document of that render comes from the cache, decoded
// incrementally.
TEST_F(DocCacheLoadTest, TheLiveStrokesBytesGetThePreviewRequest) {
    const auto strokes = makeStrokes(4, 3);
    PF_ParamDef param{};
    param.u.arb_d.value = adopt(writeMaskBinary(strokes));
    DocumentLoadInfo atPenDown;
    auto penDown = loadMaskDocument(in(), param.u.arb_d.value, &atPenDown);
    // The record carries the pen-down bytes: its committed part becomes the base of the session,
    // and the same record then goes to the commit.
    CommittedMaskBytes record = loadCommittedMaskBytes(in(), param.u.arb_d.value, strokes);
    auto session =
        processCaches().previews.open(in(), record.committed, {penDown, atPenDown.generation});

    const Stroke painting = makeStroke(6, 50);
    // The commit must come before the publish, which takes record.pending and so needs the stroke
    // already written.
    ASSERT_TRUE(commitStrokeToMaskParam(in(), param, painting, record, 0));
    PreviewSession::publish(session, in(), record.pending, 1000);

    PreviewRequestRef request;
    DocumentLoadInfo info;
    auto doc = loadMaskDocument(in(), param.u.arb_d.value, &info, &request);
    EXPECT_TRUE(info.incremental);
    // Only the 6 points of the painted stroke are decoded; the 4 strokes of 3 points come from the
    // cached Document, which makes 5 strokes in all.
    EXPECT_EQ(info.pointCount, 6u);
    EXPECT_EQ(doc->strokes.size(), 5u);
    EXPECT_EQ(request.session, session);
    EXPECT_NE(request.token, 0u);

    // Bytes that are not the live state get no request, and neither does a
    // render at another time.
    PF_Handle other = adopt(writeMaskBinary(strokes));
    // This handle holds the pen-down bytes without the painted stroke, so it matches the base but
    // not the live state.
    PreviewRequestRef none;
    loadMaskDocument(in(), other, nullptr, &none);
    EXPECT_FALSE(none.session);
    PF_InData later = *in();
    // The bytes are the live ones again and only the time differs, so time alone must be enough to
    // withhold the request.
    later.current_time += 1;
    loadMaskDocument(&later, param.u.arb_d.value, nullptr, &none);
    EXPECT_FALSE(none.session);
    PreviewSession::end(session);
}

}  // namespace
}  // namespace brenvallis::ae
