// The mask parameter writers against the simulated host's handles: exact
// bytes of the in-place painting writes, the cached Effect Controls writer,
// and a fault sweep over every writer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/mask_format.h"
#include "entry/effect_main.h"
#include "host/host_error.h"
#include "host/mask_writers.h"
#include "host/process_caches.h"
#include "mask_store_test_support.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/sim_host.h"
#include "tests/host/failing_allocator.h"

namespace brenvallis::ae {
namespace {

using simhost::SimHost;
using store_testing::Bytes;
using store_testing::kEmptyDocument;
using store_testing::makeStroke;
using store_testing::makeStrokes;
using store_testing::u32At;
using store_testing::withPending;

// What a writer call did: completed, or threw a host error or a
// message.
struct Outcome {
    bool threw = false;
    int hostError = 0;
    std::string message;
};

Outcome attempt(const std::function<void()>& f) {
    try {
        f();
        return {};
    } catch (const HostError& e) {
        return {true, e.error(), {}};
    } catch (const std::exception& e) {
        return {true, 0, e.what()};
    }
}

class WritersTest : public ::testing::Test {
  protected:
    void SetUp() override { processCaches().documents.clear(); }
    void TearDown() override {
        if (param.u.arb_d.value != nullptr) {
            host.heap.dispose(param.u.arb_d.value);
        }
        EXPECT_EQ(host.heap.liveHandles(), 0);
        EXPECT_EQ(host.heap.outstandingLocks(), 0);
        EXPECT_EQ(host.heap.misuses(), 0);
        EXPECT_EQ(host.basic.outstanding(), 0);
        processCaches().documents.clear();
    }

    PF_InData* in() { return host.in.get(); }
    void setHandle(const Bytes& b) {
        if (param.u.arb_d.value != nullptr) {
            host.heap.dispose(param.u.arb_d.value);
        }
        param.u.arb_d.value = host.heap.adopt(b);
    }
    Bytes handleBytes() {
        const std::vector<std::uint8_t> bytes = host.heap.bytes(param.u.arb_d.value);
        return Bytes(bytes.begin(), bytes.end());
    }
    bool changed() const { return (param.uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) != 0; }
    void clearFlags() { param.uu.change_flags = 0; }
    void clearFaults() {
        host.heap.failNthNew(0);
        host.heap.failNthLock(0);
        host.heap.failNthResize(0);
        host.basic.withhold(kPFHandleSuite, kPFHandleSuiteVersion1, false);
    }

    // Runs `write` from `initial` with each host call failing in turn (new,
    // lock and resize, 1st to 5th) and with "PF Handle Suite" missing. A
    // failed run must leave the handle as it was, unflagged; a completed run
    // must leave `expected`, flagged.
    void sweep(const char* name, const Bytes* initial, const Bytes& expected,
               const std::function<void()>& write, int leastFailures) {
        int failures = 0;
        for (int kind = 0; kind < 4; ++kind) {
            for (int nth = 1; nth <= (kind == 3 ? 1 : 5); ++nth) {
                SCOPED_TRACE(std::string(name) + " fault " + std::to_string(kind) + " #" +
                             std::to_string(nth));
                if (initial != nullptr) {
                    setHandle(*initial);
                } else if (param.u.arb_d.value != nullptr) {
                    host.heap.dispose(param.u.arb_d.value);
                    param.u.arb_d.value = nullptr;
                }
                clearFlags();
                switch (kind) {
                    case 0:
                        host.heap.failNthNew(nth);
                        break;
                    case 1:
                        host.heap.failNthLock(nth);
                        break;
                    case 2:
                        host.heap.failNthResize(nth);
                        break;
                    default:
                        host.basic.withhold(kPFHandleSuite, kPFHandleSuiteVersion1);
                        break;
                }
                const Outcome o = attempt(write);
                clearFaults();
                EXPECT_EQ(host.heap.outstandingLocks(), 0);
                EXPECT_EQ(host.basic.outstanding(), 0);
                if (o.threw) {
                    ++failures;
                    EXPECT_EQ(o.hostError, kind == 3 ? 515 : 4) << o.message;
                    EXPECT_FALSE(changed());
                    if (initial == nullptr) {
                        EXPECT_EQ(param.u.arb_d.value, nullptr);
                        EXPECT_EQ(host.heap.liveHandles(), 0);
                    } else {
                        EXPECT_EQ(handleBytes(), *initial);
                        EXPECT_EQ(host.heap.liveHandles(), 1);
                    }
                } else {
                    EXPECT_TRUE(changed());
                    EXPECT_EQ(handleBytes(), expected);
                    EXPECT_EQ(host.heap.liveHandles(), 1);
                }
            }
        }
        EXPECT_GE(failures, leastFailures);
    }

    // The input record of a command that names no effect instance: the
    // cached writer then has no cache entry, so what it writes is never
    // kept there.
    PF_InData* noInstance() {
        unattached = *in();
        unattached.effect_ref = nullptr;
        return &unattached;
    }
    // A completed write that the cache did not keep: `w` holds the handle's
    // bytes and a Document that encodes to exactly them.
    void expectWrittenHere(const WrittenMask& w) {
        EXPECT_TRUE(w.written);
        EXPECT_FALSE(w.cached);
        EXPECT_EQ(w.bytes, handleBytes());
        ASSERT_NE(w.document, nullptr);
        EXPECT_EQ(writeMaskBinary(w.document->strokes), handleBytes());
        EXPECT_NE(w.generation, 0u);
    }
    static void expectUntouched(const WrittenMask& w) {
        EXPECT_FALSE(w.written);
        EXPECT_TRUE(w.bytes.empty());
        EXPECT_EQ(w.document, nullptr);
    }

    SimHost host{&EffectMain, &PluginDataEntryFunction2};
    PF_ParamDef param{};
    PF_InData unattached{};
};

// The cached writer's two forms, copying the caller's strokes or taking them.
enum class Form { Copying, Taking };

void writeCachedAs(Form form, const PF_InData* in, PF_ParamDef& param,
                   const std::vector<Stroke>& strokes, WrittenMask* w) {
    if (form == Form::Copying) {
        writeStrokesToMaskParamCached(in, param, strokes, w);
    } else {
        std::vector<Stroke> taken = strokes;
        writeStrokesToMaskParamCached(in, param, std::move(taken), w);
    }
}

TEST_F(WritersTest, WholeDocumentWriteReplacesTheBytesAndFlagsTheChange) {
    setHandle(writeMaskBinary(makeStrokes(4, 9)));
    const auto strokes = makeStrokes(1, 2, 50);
    writeStrokesToMaskParam(in(), param, strokes);
    EXPECT_EQ(handleBytes(), writeMaskBinary(strokes));
    EXPECT_TRUE(changed());

    host.heap.dispose(param.u.arb_d.value);
    param.u.arb_d.value = nullptr;
    clearFlags();
    writeStrokesToMaskParam(in(), param, {});
    EXPECT_EQ(handleBytes(), kEmptyDocument);
    EXPECT_TRUE(changed());
}

TEST_F(WritersTest, FaultSweepOfTheWholeDocumentWriters) {
    const Bytes initial = writeMaskBinary(makeStrokes(3, 4));
    const auto bigger = makeStrokes(5, 4, 9);
    const auto sameSize = makeStrokes(3, 4, 30);
    // Failing: the lock that saves the bytes, the lock after the resize
    // (restored), the resize and the suite; or, without a handle, the new
    // handle and its lock; or, at the same size, the lock of the comparison.
    sweep(
        "write", &initial, writeMaskBinary(bigger),
        [&] { writeStrokesToMaskParam(in(), param, bigger); }, 4);
    sweep(
        "write null", nullptr, writeMaskBinary(bigger),
        [&] { writeStrokesToMaskParam(in(), param, bigger); }, 2);
    sweep(
        "cached", &initial, writeMaskBinary(bigger),
        [&] { writeStrokesToMaskParamCached(in(), param, bigger); }, 4);
    sweep(
        "cached same size", &initial, writeMaskBinary(sameSize),
        [&] { writeStrokesToMaskParamCached(in(), param, sameSize); }, 1);
}

TEST_F(WritersTest, TooLargeAnEncodingIsRefusedBeforeTheHandleIsTouched) {
    setHandle(kEmptyDocument);
    // Six strokes sharing one storage of a million points: 72 MB.
    std::vector<Stroke> huge(6, makeStroke(1'000'000, 1));
    const Outcome o = attempt([&] { writeStrokesToMaskParam(in(), param, huge); });
    EXPECT_TRUE(o.threw);
    EXPECT_EQ(o.message, "Mask data exceeds 64 MiB");
    EXPECT_EQ(handleBytes(), kEmptyDocument);
    EXPECT_FALSE(changed());
}

TEST_F(WritersTest, CachedWriteOfEqualBytesWritesNothingAndLeavesTheCacheAlone) {
    const auto strokes = makeStrokes(3, 3);
    setHandle(writeMaskBinary(strokes));
    DocumentLoadInfo first;
    loadMaskDocument(in(), param.u.arb_d.value, &first);
    const int locks = host.heap.lockCalls();
    writeStrokesToMaskParamCached(in(), param, strokes);
    EXPECT_FALSE(changed());
    EXPECT_EQ(host.heap.resizeCalls(), 0);
    EXPECT_EQ(host.heap.lockCalls(), locks + 1);  // the comparison only
    DocumentLoadInfo again;
    loadMaskDocument(in(), param.u.arb_d.value, &again);
    EXPECT_TRUE(again.reused);
    EXPECT_EQ(again.generation, first.generation);
}

TEST_F(WritersTest, CachedWriteHandsItsDocumentToTheNextLoad) {
    setHandle(writeMaskBinary(makeStrokes(3, 3)));
    loadMaskDocument(in(), param.u.arb_d.value);
    auto edited = makeStrokes(4, 3);
    edited[1].opacity = 0.5f;
    writeStrokesToMaskParamCached(in(), param, edited);
    EXPECT_TRUE(changed());
    EXPECT_EQ(handleBytes(), writeMaskBinary(edited));
    DocumentLoadInfo info;
    auto doc = loadMaskDocument(in(), param.u.arb_d.value, &info);
    EXPECT_TRUE(info.reused);
    EXPECT_EQ(info.pointCount, 0u);
    EXPECT_EQ(writeMaskBinary(doc->strokes), writeMaskBinary(edited));
}

TEST_F(WritersTest, CachedWriteOverBudgetIsWrittenButNotCached) {
    setHandle(kEmptyDocument);
    // One stroke whose blob alone is just above 32 MiB.
    const std::vector<Stroke> big = {makeStroke((32u << 20) / 12, 1)};
    writeStrokesToMaskParamCached(in(), param, big);
    EXPECT_TRUE(changed());
    EXPECT_GT(handleBytes().size(), RenderDocumentCache::kBudgetBytes);
    {
        auto entry = processCaches().documents.find(in()->effect_ref);
        ASSERT_TRUE(entry);
        std::lock_guard lock(entry->mutex);
        EXPECT_FALSE(entry->document);
    }
    // A reader that keeps what the cache cannot is handed the bytes written
    // and their Document.
    std::vector<Stroke> edited = big;
    edited[0].id = 7;
    WrittenMask w;
    writeStrokesToMaskParamCached(in(), param, edited, &w);
    expectWrittenHere(w);
    EXPECT_TRUE(w.document->strokes[0].points.sharesStorageWith(big[0].points));
}

TEST_F(WritersTest, WhatTheCachedWriterLeavesForAReaderOfItsOwn) {
    struct Case {
        const char* name;
        Form form;
        bool instance;  // the command names the effect instance, whose cache entry keeps the mask
        bool equal;     // the strokes encode to the handle's bytes already
    };
    const Case cases[] = {
        {"copied, no cache entry", Form::Copying, false, false},
        {"taken, no cache entry", Form::Taking, false, false},
        {"copied, kept by the cache", Form::Copying, true, false},
        {"taken, kept by the cache", Form::Taking, true, false},
        {"copied, equal bytes", Form::Copying, true, true},
        {"taken, equal bytes", Form::Taking, true, true},
    };
    const Bytes initial = writeMaskBinary(makeStrokes(3, 4));
    auto strokes = makeStrokes(4, 5, 20);
    strokes[2].opacity = 0.25f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processCaches().documents.clear();
        setHandle(c.equal ? writeMaskBinary(strokes) : initial);
        clearFlags();
        WrittenMask w;
        writeCachedAs(c.form, c.instance ? in() : noInstance(), param, strokes, &w);
        EXPECT_EQ(handleBytes(), writeMaskBinary(strokes));
        EXPECT_EQ(changed(), !c.equal);
        if (c.equal) {
            EXPECT_FALSE(w.written);
            EXPECT_TRUE(w.bytes.empty());
            // Taken strokes come back as a Document to read; copied ones
            // are still the caller's.
            EXPECT_EQ(w.document != nullptr, c.form == Form::Taking);
        } else if (!c.instance) {
            expectWrittenHere(w);
        } else {
            EXPECT_TRUE(w.written);
            EXPECT_TRUE(w.cached);
            EXPECT_TRUE(w.bytes.empty());
            EXPECT_EQ(w.document != nullptr, c.form == Form::Taking);
            DocumentLoadInfo info;
            const auto loaded = loadMaskDocument(in(), param.u.arb_d.value, &info);
            EXPECT_TRUE(info.reused);
            if (w.document) {
                EXPECT_EQ(w.document.get(), loaded.get());  // the cache's own Document
            }
        }
        if (w.document) {
            EXPECT_EQ(writeMaskBinary(w.document->strokes), writeMaskBinary(strokes));
            EXPECT_TRUE(w.document->strokes[1].points.sharesStorageWith(strokes[1].points));
        }
    }
}

// The taken strokes come back as the cache's Document, held as a reader's:
// while that lives, a change of the last stroke makes the cache copy its
// Document instead of changing the one being read.
TEST_F(WritersTest, TakenStrokesAreReadWithoutTheCacheChangingThem) {
    const auto strokes = makeStrokes(3, 6);
    setHandle(kEmptyDocument);
    WrittenMask w;
    writeStrokesToMaskParamCached(in(), param, std::vector<Stroke>(strokes), &w);
    ASSERT_TRUE(w.cached);
    ASSERT_NE(w.document, nullptr);
    auto lastChanged = [&](float opacity) {
        auto edited = strokes;
        edited.back().opacity = opacity;
        setHandle(writeMaskBinary(edited));
        DocumentLoadInfo info;
        loadMaskDocument(in(), param.u.arb_d.value, &info);
        EXPECT_TRUE(info.incremental);
        return info.copiedDocument;
    };
    EXPECT_TRUE(lastChanged(0.5f));
    EXPECT_EQ(w.document->strokes.back().opacity, strokes.back().opacity);
    EXPECT_EQ(writeMaskBinary(w.document->strokes), writeMaskBinary(strokes));
    w.document.reset();
    EXPECT_FALSE(lastChanged(0.25f));  // no reader left: changed in place
}

TEST_F(WritersTest, FaultSweepOfTheCachedWriterForAReaderOfItsOwn) {
    const Bytes initial = writeMaskBinary(makeStrokes(3, 4));
    const auto bigger = makeStrokes(5, 4, 9);
    const auto sameSize = makeStrokes(3, 4, 30);
    // A failed write leaves `written` as it was; a completed one holds the
    // handle's bytes and their Document.
    for (const Form form : {Form::Copying, Form::Taking}) {
        for (const auto* strokes : {&bigger, &sameSize}) {
            sweep(
                form == Form::Copying ? "copied" : "taken", &initial, writeMaskBinary(*strokes),
                [&] {
                    WrittenMask w;
                    try {
                        writeCachedAs(form, noInstance(), param, *strokes, &w);
                    } catch (...) {
                        expectUntouched(w);
                        throw;
                    }
                    expectWrittenHere(w);
                },
                strokes == &bigger ? 4 : 1);
        }
    }
}

// Memory running out at each allocation of the cached writer in turn: the
// write either completes, with `written` describing the handle, or throws
// std::bad_alloc with the handle, the flag and `written` as they were.
TEST_F(WritersTest, CachedWriterRunningOutOfMemoryAtEachAllocation) {
    const Bytes initial = writeMaskBinary(makeStrokes(3, 4));
    const auto strokes = makeStrokes(5, 4, 9);
    for (const Form form : {Form::Copying, Form::Taking}) {
        for (const bool instance : {false, true}) {
            int failures = 0;
            for (std::uint64_t nth = 1;; ++nth) {
                SCOPED_TRACE(std::string(form == Form::Copying ? "copied" : "taken") +
                             (instance ? ", cached" : ", no entry") + ", allocation " +
                             std::to_string(nth));
                processCaches().documents.clear();
                setHandle(initial);
                clearFlags();
                WrittenMask w;
                const PF_InData* record = instance ? in() : noInstance();
                const Outcome o = attempt([&] {
                    const testing::FailingAllocationsFrom noMemory(nth);
                    writeCachedAs(form, record, param, strokes, &w);
                });
                EXPECT_EQ(host.heap.outstandingLocks(), 0);
                EXPECT_EQ(host.basic.outstanding(), 0);
                if (!o.threw) {
                    EXPECT_EQ(handleBytes(), writeMaskBinary(strokes));
                    EXPECT_TRUE(changed());
                    EXPECT_TRUE(w.written);
                    if (!w.cached && w.document) {
                        expectWrittenHere(w);
                    }
                    break;
                }
                ++failures;
                EXPECT_EQ(o.message, std::bad_alloc().what());
                EXPECT_EQ(handleBytes(), initial);
                EXPECT_FALSE(changed());
                expectUntouched(w);
                ASSERT_LT(nth, 100u);
            }
            EXPECT_GE(failures, 2);
        }
    }
}

// One allocation of the taking writer refused in turn, the others granted:
// the write either fails with nothing changed or completes; without the
// written Document's own block it completes all the same, from the list it
// leaves whole, and `written` holds no Document.
TEST_F(WritersTest, TakingWriterWritesOnWithoutMemoryForTheWrittenDocument) {
    const Bytes initial = writeMaskBinary(makeStrokes(3, 4));
    const auto strokes = makeStrokes(5, 4, 9);
    for (const bool instance : {false, true}) {
        int withoutDocument = 0;
        for (std::uint64_t nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(instance ? "cached" : "no entry") + ", allocation " +
                         std::to_string(nth));
            processCaches().documents.clear();
            setHandle(initial);
            clearFlags();
            WrittenMask w;
            std::vector<Stroke> taken = strokes;
            bool refused = false;
            const Outcome o = attempt([&] {
                const testing::FailingAllocation noMemory(nth);
                writeStrokesToMaskParamCached(instance ? in() : noInstance(), param,
                                              std::move(taken), &w);
                refused = noMemory.refused();
            });
            EXPECT_EQ(host.heap.outstandingLocks(), 0);
            EXPECT_EQ(host.basic.outstanding(), 0);
            if (o.threw) {
                EXPECT_EQ(o.message, std::bad_alloc().what());
                EXPECT_EQ(handleBytes(), initial);
                EXPECT_FALSE(changed());
                expectUntouched(w);
                continue;
            }
            EXPECT_EQ(handleBytes(), writeMaskBinary(strokes));
            EXPECT_TRUE(changed());
            EXPECT_TRUE(w.written);
            if (w.document) {
                EXPECT_EQ(writeMaskBinary(w.document->strokes), handleBytes());
            } else {
                ++withoutDocument;
                EXPECT_FALSE(w.cached);
                EXPECT_EQ(writeMaskBinary(taken), handleBytes()) << "the list is left whole";
            }
            if (!refused) {
                break;  // every allocation of the call was granted
            }
            ASSERT_LT(nth, 100u);
        }
        EXPECT_GE(withoutDocument, 1);
    }
}

// Near the budget the cached writer and the cache's own decode make the same
// call, both by the estimate of the Document they would keep: one stroke of P
// points is a blob of 84 + 12P bytes and, as the Document kept, an estimate
// of one Stroke, the vector object and 12P bytes of points.
TEST_F(WritersTest, CachedWriteAndCacheDecodeAgreeAtTheBudget) {
    const std::uint64_t fixed = 84 + sizeof(Stroke) + sizeof(std::vector<Stroke>);
    const std::size_t largest =
        static_cast<std::size_t>((RenderDocumentCache::kBudgetBytes - fixed) / 24);
    for (const std::size_t points : {largest, largest + 1}) {
        SCOPED_TRACE(points);
        const bool fits = points == largest;
        processCaches().documents.clear();
        setHandle(kEmptyDocument);
        // Spare room in the caller's list is not part of the copy the cache keeps.
        std::vector<Stroke> strokes;
        strokes.reserve(16);
        strokes.push_back(makeStroke(points, 1));
        writeStrokesToMaskParamCached(in(), param, strokes);
        ASSERT_EQ(handleBytes().size(), 84 + 12 * points);
        {
            auto entry = processCaches().documents.find(in()->effect_ref);
            ASSERT_TRUE(entry);
            std::lock_guard lock(entry->mutex);
            EXPECT_EQ(entry->document != nullptr, fits);
            if (fits) {
                EXPECT_EQ(entry->totalBytes.load(), fixed + 24 * points);
            }
        }
        DocumentLoadInfo written;
        loadMaskDocument(in(), param.u.arb_d.value, &written);
        EXPECT_EQ(written.reused, fits);  // the store was kept through trimming

        // The same bytes decoded by a fresh entry are kept or not alike.
        processCaches().documents.clear();
        loadMaskDocument(in(), param.u.arb_d.value);
        auto entry = processCaches().documents.find(in()->effect_ref);
        ASSERT_TRUE(entry);
        std::lock_guard lock(entry->mutex);
        EXPECT_EQ(entry->document != nullptr, fits);
    }
}

// Reused point storages are not checked again while the cache entry is
// free; when a render holds the entry through the whole edit, every point is
// checked and the cache keeps what it had.
TEST_F(WritersTest, CachedWriteWithABusyEntryChecksEveryPointAndSkipsTheCache) {
    setHandle(kEmptyDocument);
    auto entry = processCaches().documents.acquire(in()->effect_ref);
    // A cached Document whose storage holds a point no check would pass;
    // shared storages are taken as already checked.
    std::vector<Stroke> poisoned = {makeStroke(3, 1)};
    poisoned[0].points.mutablePoints(false)[1].pressure = 2.0f;
    {
        Bytes none = kEmptyDocument;
        auto cached = std::make_shared<CachedDocument>(poisoned);
        ASSERT_TRUE(processCaches().documents.tryStoreWritten(*entry, none, cached, 0));
    }
    std::vector<Stroke> sharing;
    {
        std::lock_guard lock(entry->mutex);
        sharing = entry->document->document.strokes;
    }
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(entry->mutex);
        generation = entry->generation;
    }

    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool release = false;
    std::thread render([&] {
        std::lock_guard entryLock(entry->mutex);
        std::unique_lock l(m);
        held = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
    });
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return held; });
    }
    const Outcome busy = attempt([&] { writeStrokesToMaskParamCached(in(), param, sharing); });
    auto valid = makeStrokes(2, 2);
    const Outcome ok = attempt([&] { writeStrokesToMaskParamCached(in(), param, valid); });
    {
        std::lock_guard l(m);
        release = true;
    }
    cv.notify_all();
    render.join();

    EXPECT_TRUE(busy.threw);  // every point checked
    EXPECT_FALSE(busy.message.empty());
    EXPECT_FALSE(ok.threw);
    EXPECT_TRUE(changed());
    EXPECT_EQ(handleBytes(), writeMaskBinary(valid));
    {
        std::lock_guard lock(entry->mutex);
        EXPECT_EQ(entry->generation, generation);  // the cache kept its Document
        EXPECT_TRUE(
            entry->document->document.strokes[0].points.sharesStorageWith(sharing[0].points));
    }
    // With the entry free, the shared storage counts as checked.
    EXPECT_FALSE(attempt([&] { writeStrokesToMaskParamCached(in(), param, sharing); }).threw);
}

TEST_F(WritersTest, CommittedBytesOfANullOrAnOlderHandle) {
    CommittedMaskBytes fromNull = loadCommittedMaskBytes(in(), nullptr, {});
    EXPECT_EQ(bytesOf(fromNull.committed), kEmptyDocument);
    EXPECT_TRUE(fromNull.legacyBytes.empty());
    EXPECT_FALSE(fromNull.pendingAppended);
    EXPECT_TRUE(handleMatchesCommittedBytes(in(), nullptr, fromNull));

    const auto strokes = makeStrokes(2, 3);
    const Bytes v4 = store_testing::toVersion4(writeMaskBinary(strokes));
    setHandle(v4);
    CommittedMaskBytes r = loadCommittedMaskBytes(in(), param.u.arb_d.value, strokes);
    EXPECT_EQ(bytesOf(r.committed), writeMaskBinary(strokes));
    EXPECT_EQ(r.legacyBytes, v4);
    EXPECT_TRUE(handleMatchesCommittedBytes(in(), param.u.arb_d.value, r));
    setHandle(writeMaskBinary(strokes));  // the same strokes, but not the bytes painting began with
    EXPECT_FALSE(handleMatchesCommittedBytes(in(), param.u.arb_d.value, r));
}

TEST_F(WritersTest, PaintingWritesAppendReplaceAndWithdrawThePendingStroke) {
    const auto strokes = makeStrokes(3, 4);
    const Bytes committed = writeMaskBinary(strokes);
    setHandle(committed);
    CommittedMaskBytes r = loadCommittedMaskBytes(in(), param.u.arb_d.value, strokes);

    Stroke painting = makeStroke(5, 60);
    ASSERT_TRUE(commitStrokeToMaskParam(in(), param, painting, r, 0));
    EXPECT_TRUE(changed());
    Bytes h = handleBytes();
    ASSERT_EQ(h.size(), committed.size() + 68 + 12 * 5);
    EXPECT_EQ(u32At(h, 12), 4u);
    EXPECT_TRUE(std::equal(committed.begin() + 16, committed.end(), h.begin() + 16));
    EXPECT_EQ(h, withPending(committed, writeStrokeBinary(painting)));
    EXPECT_TRUE(r.pendingAppended);
    EXPECT_EQ(bytesOf(r.pending), writeStrokeBinary(painting));

    // Later writes replace the pending stroke, reusing its encoded points.
    for (int i = 0; i < 3; ++i) {
        painting.points.pushBack(Point{1.0f * i, 2.0f, 0.75f});
    }
    clearFlags();
    ASSERT_TRUE(commitStrokeToMaskParam(in(), param, painting, r, 5));
    EXPECT_TRUE(changed());
    EXPECT_EQ(handleBytes(), withPending(committed, writeStrokeBinary(painting)));
    EXPECT_TRUE(handleMatchesCommittedBytes(in(), param.u.arb_d.value, r));

    clearFlags();
    ASSERT_TRUE(withdrawPendingStroke(in(), param, r));
    EXPECT_TRUE(changed());
    EXPECT_EQ(handleBytes(), committed);
    EXPECT_FALSE(r.pendingAppended);
    EXPECT_FALSE(r.pending);
    clearFlags();
    EXPECT_FALSE(withdrawPendingStroke(in(), param, r));  // nothing pending
    EXPECT_FALSE(changed());
}

// A write leaves the points the handle already holds and writes the rest;
// whatever the reuse count, the handle ends as the rule says.
TEST_F(WritersTest, AReplacingWriteRewritesEverythingAfterTheReusedPoints) {
    const auto strokes = makeStrokes(3, 4);
    const Bytes committed = writeMaskBinary(strokes);
    const Stroke previous = makeStroke(10, 21);
    struct Case {
        const char* name;
        std::size_t kept;   // leading points of `previous` the next stroke keeps
        std::size_t added;  // points of another stroke after them
        std::size_t reuse;
        bool flip;
    };
    const Case cases[] = {
        {"growth", 10, 5, 10, false},
        {"tail replaced", 4, 8, 4, false},
        {"shrunk", 3, 0, 3, false},
        {"reuse beyond the new stroke", 3, 0, 6, false},
        {"reuse beyond the previous stroke", 10, 5, 12, false},
        {"mode flipped", 10, 0, 10, true},
        {"nothing reused", 6, 6, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setHandle(committed);
        CommittedMaskBytes r = loadCommittedMaskBytes(in(), param.u.arb_d.value, strokes);
        ASSERT_TRUE(commitStrokeToMaskParam(in(), param, previous, r, 0));
        Stroke next = makeStroke(c.kept, 21, c.flip ? PaintMode::Restore : PaintMode::Erase);
        const Stroke tail = makeStroke(c.added, 77);
        for (const Point& p : tail.points) {
            next.points.pushBack(p);
        }
        ASSERT_TRUE(commitStrokeToMaskParam(in(), param, next, r, c.reuse));
        EXPECT_EQ(handleBytes(), withPending(committed, writeStrokeBinary(next)));
        EXPECT_TRUE(handleMatchesCommittedBytes(in(), param.u.arb_d.value, r));
    }
}

TEST_F(WritersTest, AForeignChangeOfTheHandleStopsThePaintingWrites) {
    const auto strokes = makeStrokes(2, 2);
    const Bytes committed = writeMaskBinary(strokes);
    const Stroke painting = makeStroke(3, 9);
    struct Tamper {
        const char* name;
        std::function<void(Bytes&)> change;
    };
    const std::vector<Tamper> tampers = {
        {"magic", [](Bytes& b) { b[0] ^= 1; }},
        {"version", [](Bytes& b) { b[8] = 4; }},
        {"count", [](Bytes& b) { b[12] ^= 1; }},
        {"committed stroke", [&](Bytes& b) { b[committed.size() - 1] ^= 1; }},
        {"pending stroke", [](Bytes& b) { b.back() ^= 1; }},
        {"size", [](Bytes& b) { b.push_back(0); }},
    };
    for (const Tamper& t : tampers) {
        SCOPED_TRACE(t.name);
        setHandle(committed);
        CommittedMaskBytes r = loadCommittedMaskBytes(in(), param.u.arb_d.value, strokes);
        ASSERT_TRUE(commitStrokeToMaskParam(in(), param, painting, r, 0));
        Bytes foreign = handleBytes();
        t.change(foreign);
        setHandle(foreign);
        const CommittedMaskBytes before = r;
        clearFlags();
        EXPECT_FALSE(handleMatchesCommittedBytes(in(), param.u.arb_d.value, r));
        EXPECT_FALSE(commitStrokeToMaskParam(in(), param, painting, r, 3));
        EXPECT_FALSE(withdrawPendingStroke(in(), param, r));
        EXPECT_EQ(handleBytes(), foreign);
        EXPECT_FALSE(changed());
        EXPECT_EQ(r.pending, before.pending);
        EXPECT_TRUE(r.pendingAppended);
    }
}

TEST_F(WritersTest, TheFirstWriteOverAnOlderHandlePutsInTheVersionFiveForm) {
    const auto strokes = makeStrokes(2, 3);
    const Bytes v4 = store_testing::toVersion4(writeMaskBinary(strokes));
    setHandle(v4);
    CommittedMaskBytes r = loadCommittedMaskBytes(in(), param.u.arb_d.value, strokes);
    const Stroke painting = makeStroke(4, 5);
    ASSERT_TRUE(commitStrokeToMaskParam(in(), param, painting, r, 0));
    EXPECT_EQ(handleBytes(), withPending(writeMaskBinary(strokes), writeStrokeBinary(painting)));
    EXPECT_TRUE(r.legacyBytes.empty());
}

TEST_F(WritersTest, CommittingOverANullHandleCreatesIt) {
    CommittedMaskBytes r = loadCommittedMaskBytes(in(), nullptr, {});
    const Stroke painting = makeStroke(2, 1);
    ASSERT_TRUE(commitStrokeToMaskParam(in(), param, painting, r, 0));
    EXPECT_EQ(handleBytes(), writeStrokeBinary(painting));
}

TEST_F(WritersTest, ACommitPastTheSafetyLimitThrowsBeforeLookingAtTheHandle) {
    CommittedMaskBytes r;
    // A committed part of 64 MiB - 79 bytes and a one-point stroke (96 bytes)
    // make 64 MiB + 1 once the stroke's header is dropped.
    Bytes committed(64u * 1024 * 1024 - 79, 0);
    std::memcpy(committed.data(), kEmptyDocument.data(), 16);
    r.committed = std::make_shared<const Bytes>(std::move(committed));
    const int locks = host.heap.lockCalls();
    const Outcome o =
        attempt([&] { commitStrokeToMaskParam(in(), param, makeStroke(1, 1), r, 0); });
    EXPECT_EQ(o.message, "Mask data exceeds safety limit");
    EXPECT_EQ(host.heap.lockCalls(), locks);
    EXPECT_EQ(param.u.arb_d.value, nullptr);
}

TEST_F(WritersTest, ARecordWithoutCommittedBytesWritesNothing) {
    CommittedMaskBytes r;
    EXPECT_FALSE(commitStrokeToMaskParam(in(), param, makeStroke(1, 1), r, 0));
    EXPECT_FALSE(handleMatchesCommittedBytes(in(), nullptr, r));
    const Outcome o = attempt([&] { writeMaskHandleInPlace(in(), param, r, nullptr); });
    EXPECT_TRUE(o.threw);
    EXPECT_EQ(param.u.arb_d.value, nullptr);
}

TEST_F(WritersTest, TheInPlaceStepRewritesACommittedPartThatIsNotInPlace) {
    const auto strokes = makeStrokes(3, 2);
    const Bytes committed = writeMaskBinary(strokes);
    CommittedMaskBytes r;
    r.committed = std::make_shared<const Bytes>(committed);
    const Bytes pending = writeStrokeBinary(makeStroke(4, 8));
    Bytes tampered = committed;
    tampered[20] ^= 0xff;
    tampered[9] = 4;
    setHandle(tampered);
    writeMaskHandleInPlace(in(), param, r, &pending);
    EXPECT_EQ(handleBytes(), withPending(committed, pending));
    EXPECT_FALSE(changed());  // the byte step sets no flag itself
    writeMaskHandleInPlace(in(), param, r, nullptr);
    EXPECT_EQ(handleBytes(), committed);
}

TEST_F(WritersTest, FaultSweepOfThePaintingWriters) {
    const auto strokes = makeStrokes(3, 4);
    const Bytes committed = writeMaskBinary(strokes);
    const Bytes v4 = store_testing::toVersion4(committed);
    Stroke painting = makeStroke(6, 70);
    const Bytes first = withPending(committed, writeStrokeBinary(painting));
    Stroke grown = painting;
    grown.points.pushBack(Point{9, 9, 1});
    const Bytes second = withPending(committed, writeStrokeBinary(grown));

    // The first write, and a write that replaces the pending stroke; the
    // record must stay as it was whenever the write fails.
    CommittedMaskBytes r;
    const auto firstWrite = [&](const Bytes& start) {
        return [&, start] {
            r = loadCommittedMaskBytes(in(), param.u.arb_d.value, strokes);
            const CommittedMaskBytes before = r;
            const Outcome o =
                attempt([&] { commitStrokeToMaskParam(in(), param, painting, r, 0); });
            if (o.threw) {
                EXPECT_EQ(r.pending, before.pending);
                EXPECT_EQ(r.legacyBytes, before.legacyBytes);
                EXPECT_FALSE(r.pendingAppended);
                if (o.hostError != 0) {
                    throwHostError(o.hostError);
                }
                throw std::runtime_error(o.message);
            }
            EXPECT_TRUE(r.pendingAppended);
        };
    };
    // Failing: the lock of the match, the resize, the lock after it
    // (restored) and the suite; over null, the new handle and its lock.
    sweep("first commit", &committed, first, firstWrite(committed), 4);
    sweep("first commit over version 4", &v4, first, firstWrite(v4), 4);
    sweep(
        "first commit over null", nullptr, writeStrokeBinary(painting),
        [&] {
            r = loadCommittedMaskBytes(in(), nullptr, {});
            commitStrokeToMaskParam(in(), param, painting, r, 0);
        },
        3);

    const auto prepared = [&] {
        setHandle(committed);
        r = loadCommittedMaskBytes(in(), param.u.arb_d.value, strokes);
        EXPECT_TRUE(commitStrokeToMaskParam(in(), param, painting, r, 0));
    };
    prepared();
    const CommittedMaskBytes afterFirst = r;
    sweep(
        "replace", &first, second,
        [&] {
            r = afterFirst;
            commitStrokeToMaskParam(in(), param, grown, r, 6);
        },
        4);
    sweep(
        "withdraw", &first, committed,
        [&] {
            r = afterFirst;
            withdrawPendingStroke(in(), param, r);
        },
        4);
    // A pending stroke replaced by a shorter one: the shrinking resize drops
    // the old stroke's tail, so a failed lock after it must rebuild that
    // tail from the record.
    const Stroke shorter = makeStroke(2, 71);
    sweep(
        "replace shorter", &first, withPending(committed, writeStrokeBinary(shorter)),
        [&] {
            r = afterFirst;
            const Outcome o = attempt([&] { commitStrokeToMaskParam(in(), param, shorter, r, 0); });
            if (o.threw) {
                EXPECT_EQ(r.pending, afterFirst.pending);
                EXPECT_TRUE(r.pendingAppended);
                if (o.hostError != 0) {
                    throwHostError(o.hostError);
                }
                throw std::runtime_error(o.message);
            }
        },
        4);
}

}  // namespace
}  // namespace brenvallis::ae
