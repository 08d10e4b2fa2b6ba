/*
 * Checks that a cached mask Document is indistinguishable from a fresh decode, however the cache
 * arrived at it. A load compares new bytes with those kept in an entry and then reuses the
 * Document, decodes only the last stroke, or decodes in full; DocumentLoadInfo tells which path
 * ran. Most tests drive one entry through load() and then compare its bytes, estimate and offset
 * with its Document. The rest cover the table of entries, with its limits on count and memory, the
 * storing of written results, and generation numbers. Entry fields are read under the entry's
 * mutex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/mask_format.h"
#include "host/mask_layout.h"
#include "host/render_document_cache.h"
#include "mask_store_test_support.h"

namespace brenvallis::ae {
namespace {

using store_testing::Bytes;
using store_testing::fakeEffectRef;
using store_testing::makeStroke;
using store_testing::makeStrokes;

// Each test gets its own cache and a standalone entry. The entry is built directly rather than
// acquired, so it is not in the cache's table and cannot be found or evicted there.
class DocCacheTest : public ::testing::Test {
  protected:
    std::shared_ptr<const Document> load(const Bytes& b, DocumentLoadInfo* info = nullptr) {
        return cache.decode(*entry, b.data(), b.size(), info);
    }

    // The entry must always describe its own Document exactly.
    void expectEntryConsistent() {
        // The helper takes the mutex itself, so a caller must not already hold it.
        std::lock_guard lock(entry->mutex);
        ASSERT_TRUE(entry->document);
        const auto& strokes = entry->document->document.strokes;
        EXPECT_EQ(writeMaskBinary(strokes), entry->bytes);
        EXPECT_EQ(entry->documentEstimate, documentMemoryEstimate(strokes));
        // The charge uses the buffer's capacity, not its size, so spare room left by growth counts
        // towards the budget.
        EXPECT_EQ(entry->totalBytes.load(), entry->bytes.capacity() + entry->documentEstimate);
        // This offset marks where the last stroke begins. If it went stale, a later load would
        // compare the wrong prefix and could keep strokes that had changed.
        EXPECT_EQ(entry->lastStrokeOffset, serializedPrefixSize(strokes));
    }

    RenderDocumentCache cache;
    std::shared_ptr<RenderDocumentEntry> entry =
        std::make_shared<RenderDocumentEntry>(fakeEffectRef(1));
};

TEST_F(DocCacheTest, IdenticalBytesReuseTheDocumentAndItsGeneration) {
    // 3 strokes of 5 points give 15 on the first load. The second decodes nothing, so its point
    // count is 0 while the generation stays the same.
    const Bytes b = writeMaskBinary(makeStrokes(3, 5));
    DocumentLoadInfo first;
    auto a = load(b, &first);
    EXPECT_FALSE(first.reused);
    EXPECT_EQ(first.pointCount, 15u);
    EXPECT_NE(first.generation, 0u);

    DocumentLoadInfo second;
    auto again = load(b, &second);
    EXPECT_EQ(a.get(), again.get());
    EXPECT_TRUE(second.reused);
    EXPECT_FALSE(second.incremental);
    EXPECT_EQ(second.pointCount, 0u);
    EXPECT_EQ(second.generation, first.generation);
}

TEST_F(DocCacheTest, ChangedLastStrokeDecodesOnlyThatStrokeAndSharesTheOthers) {
    auto strokes = makeStrokes(4, 6);
    auto before = load(writeMaskBinary(strokes));
    // Only the last of 4 strokes changes, from 6 points to 9, so the bytes before it still match
    // and just 9 points are decoded.
    strokes.back() = makeStroke(9, 77);
    const Bytes changed = writeMaskBinary(strokes);

    DocumentLoadInfo info;
    auto after = load(changed, &info);
    EXPECT_TRUE(info.incremental);
    EXPECT_TRUE(info.copiedDocument);  // `before` is still held
    EXPECT_EQ(info.pointCount, 9u);
    ASSERT_EQ(after->strokes.size(), 4u);
    // Shared storage, not just equal values, proves that the first three strokes were neither
    // decoded again nor deep-copied.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(after->strokes[i].points.sharesStorageWith(before->strokes[i].points)) << i;
    }
    EXPECT_EQ(writeMaskBinary(after->strokes), changed);
    EXPECT_EQ(before->strokes.back().points.size(), 6u);  // the held Document is unchanged
    expectEntryConsistent();
}

TEST_F(DocCacheTest, ALastStrokeChangeWithNoReaderChangesTheDocumentInPlace) {
    auto strokes = makeStrokes(3, 4);
    // The returned pointer is a temporary that dies with this statement, leaving the entry as sole
    // owner. The raw address stays valid for the comparison below because the entry keeps the
    // Document alive.
    const Document* first = load(writeMaskBinary(strokes)).get();  // released at once
    strokes.back().points.pushBack(Point{1, 2, 0.25f});
    DocumentLoadInfo info;
    auto after = load(writeMaskBinary(strokes), &info);
    EXPECT_TRUE(info.incremental);
    EXPECT_FALSE(info.copiedDocument);
    EXPECT_EQ(after.get(), first);
    // The last stroke is decoded whole, old points included: 4 + 1 = 5.
    EXPECT_EQ(info.pointCount, 5u);
    expectEntryConsistent();
}

TEST_F(DocCacheTest, OneAppendedStrokeDecodesOnlyItButTwoDecodeFully) {
    auto strokes = makeStrokes(2, 3);
    auto before = load(writeMaskBinary(strokes));
    strokes.push_back(makeStroke(7, 40));
    DocumentLoadInfo info;
    auto after = load(writeMaskBinary(strokes), &info);
    EXPECT_TRUE(info.incremental);
    EXPECT_EQ(info.pointCount, 7u);
    // After an append the former last stroke is part of the unchanged prefix, so it is shared as
    // well.
    EXPECT_TRUE(after->strokes[1].points.sharesStorageWith(before->strokes[1].points));
    expectEntryConsistent();

    strokes.push_back(makeStroke(1, 41));
    strokes.push_back(makeStroke(2, 42));
    load(writeMaskBinary(strokes), &info);
    EXPECT_FALSE(info.incremental);
    // Two new strokes are more than the incremental path takes, so all strokes count again: 6 + 7
    // + 1 + 2 = 16.
    EXPECT_EQ(info.pointCount, 2u * 3 + 7 + 1 + 2);
    expectEntryConsistent();
}

TEST_F(DocCacheTest, AnOlderVersionIsDecodedFullyEvenWithTheSameStrokes) {
    const auto strokes = makeStrokes(3, 2);
    const Bytes v5 = writeMaskBinary(strokes);
    load(v5);
    DocumentLoadInfo info;
    // The strokes are equal but the bytes are not, so neither reuse nor the incremental path
    // applies. Writing the result out again yields the version 5 bytes.
    auto doc = load(store_testing::toVersion4(v5), &info);
    EXPECT_FALSE(info.reused);
    EXPECT_FALSE(info.incremental);
    EXPECT_EQ(writeMaskBinary(doc->strokes), v5);
    // Identical version-4 bytes are still reused.
    load(store_testing::toVersion4(v5), &info);
    EXPECT_TRUE(info.reused);
}

TEST_F(DocCacheTest, ABadLastStrokeFailsAndLeavesTheEntryAsItWas) {
    auto strokes = makeStrokes(3, 4);
    const Bytes good = writeMaskBinary(strokes);
    auto doc = load(good);
    Bytes bad = good;
    // The prefix still matches the cached blob, so the error turns up only while the tail is
    // decoded. The entry must not be touched before that succeeds, or the good bytes would no
    // longer find their Document.
    bad.push_back(0);  // trailing byte inside the last stroke's run
    EXPECT_THROW(load(bad), std::invalid_argument);
    DocumentLoadInfo info;
    EXPECT_EQ(load(good, &info).get(), doc.get());
    EXPECT_TRUE(info.reused);
}

TEST_F(DocCacheTest, ADocumentOverBudgetIsReturnedButNotCachedAndEmptiesTheEntry) {
    // Fill the entry first, so that finding it empty later proves that the oversized load cleared
    // it.
    load(writeMaskBinary(makeStrokes(2, 2)));
    // One stroke of P points: blob 84 + 12P, estimate 12P plus the small
    // fixed part, so blob + estimate crosses 32 MiB near P = 1,398,000.
    const std::size_t points = 1'400'000;
    const Bytes big = writeMaskBinary({makeStroke(points, 3)});
    DocumentLoadInfo info;
    // The blob takes 84 + 16,800,000 bytes and the points another 16,800,000, together 33,600,084
    // before the fixed part, against a budget of 33,554,432. The caller still gets its Document
    // and a generation.
    auto doc = load(big, &info);
    ASSERT_EQ(doc->strokes.size(), 1u);
    EXPECT_EQ(info.pointCount, points);
    EXPECT_NE(info.generation, 0u);
    ASSERT_GT(big.size() + documentMemoryEstimate(doc->strokes), RenderDocumentCache::kBudgetBytes);
    std::lock_guard lock(entry->mutex);
    EXPECT_FALSE(entry->document);
    EXPECT_TRUE(entry->bytes.empty());
    EXPECT_EQ(entry->totalBytes.load(), 0u);
}

TEST_F(DocCacheTest, ADocumentJustWithinBudgetIsCached) {
    // Here blob and points come to 33,360,084 bytes, which leaves about 194,000 for the fixed part
    // of the estimate.
    const std::size_t points = 1'390'000;
    const Bytes big = writeMaskBinary({makeStroke(points, 3)});
    auto doc = load(big);
    ASSERT_LE(big.size() + documentMemoryEstimate(doc->strokes), RenderDocumentCache::kBudgetBytes);
    std::lock_guard lock(entry->mutex);
    EXPECT_TRUE(entry->document);
    // A first store allocates exactly the blob's size; spare capacity could push an entry this
    // close to the limit over it.
    EXPECT_EQ(entry->bytes.capacity(), big.size());
}

TEST_F(DocCacheTest, TheByteBufferGrowsByHalfPlusARecord) {
    auto strokes = makeStrokes(2, 10);
    load(writeMaskBinary(strokes));
    const std::size_t c0 = [&] {
        std::lock_guard lock(entry->mutex);
        return entry->bytes.capacity();
    }();
    // One more point adds 12 bytes, which no longer fit the exact first allocation and force the
    // buffer to grow.
    strokes.back().points.pushBack(Point{});
    load(writeMaskBinary(strokes));
    std::lock_guard lock(entry->mutex);
    // With 2 strokes of 10 points c0 is 16 + 2 * 68 + 240 = 392, so the new capacity is 392 + 196
    // + 68 = 656 for a blob of 404 bytes.
    EXPECT_EQ(entry->bytes.capacity(), c0 + c0 / 2 + 68);
}

TEST_F(DocCacheTest, AnySequenceOfLoadsMatchesAFreshDecode) {
    // The fixed seed makes a failing step repeatable.
    std::mt19937 rng(1234);
    std::vector<Stroke> strokes = makeStrokes(5, 3);
    std::vector<std::shared_ptr<const Document>> held;
    for (int step = 0; step < 400; ++step) {
        switch (rng() % 7) {
            case 0:
                strokes.back().points.pushBack(Point{1.0f * step, 2.0f, 1.0f});
                break;
            case 1:
                strokes.push_back(makeStroke(rng() % 20, step));
                break;
            case 2:
                // The last remaining stroke is never removed, so the cases that use back() and
                // front() have one to work on.
                if (strokes.size() > 1) {
                    strokes.pop_back();
                }
                break;
            case 3:
                // Changing the first stroke breaks the prefix whenever others follow it, which
                // rules out the incremental path. The opacity is 0.25 or 0.75, so at times nothing
                // changes at all.
                strokes.front().opacity = 0.25f + 0.5f * static_cast<float>(rng() % 2);
                break;
            case 4:
                strokes.back() = makeStroke(rng() % 30, step);
                break;
            case 5:
                strokes.push_back(makeStroke(2, step));
                strokes.push_back(makeStroke(1, step));
                break;
            default:
                break;  // the same bytes again
        }
        if (strokes.empty()) {
            strokes.push_back(makeStroke(1, step));
        }
        const Bytes b = writeMaskBinary(strokes);
        const bool stored = rng() % 5 == 0;
        if (stored) {
            // An Effect Controls write handing its result to the cache.
            Bytes written = b;
            // The written Document is built from a copy of the strokes, so later edits in this
            // loop cannot reach into the cache.
            auto copy = std::make_shared<CachedDocument>(strokes);
            const std::uint64_t estimate = documentMemoryEstimate(copy->document.strokes);
            ASSERT_TRUE(cache.tryStoreWritten(*entry, written, copy, estimate));
        }
        DocumentLoadInfo info;
        auto doc = load(b, &info);
        ASSERT_EQ(writeMaskBinary(doc->strokes), b) << "step " << step;
        // A load straight after a store must be a reuse; without a store either result is fine.
        EXPECT_TRUE(!stored || info.reused);
        expectEntryConsistent();
        if (rng() % 3 == 0) {
            // Holding some Documents makes later loads switch between changing in place and
            // copying first. At most 4 are kept, so older ones are released along the way.
            held.push_back(doc);  // a render that still holds its Document
        }
        if (held.size() > 4) {
            held.erase(held.begin());
        }
    }
    for (const auto& d : held) {
        EXPECT_NO_THROW(writeMaskBinary(d->strokes));  // still whole and valid
    }
}

// Damaged bytes next to a cached blob (a flipped bit, a cut or extended
// tail, a count off by one) give what a full decode gives: the same strokes
// or the same kind of error, whichever path the cache takes. A failed load
// leaves the entry as it was.
TEST_F(DocCacheTest, DamagedBytesNextToTheCachedOnesDecodeAsAFullDecodeDoes) {
    std::mt19937 rng(77);
    int incremental = 0;
    int errors = 0;
    // Turns a decode into a code: 0 for success, 1 for invalid_argument, 2 for length_error. Any
    // other exception escapes and fails the test, and out is left alone when the decode throws.
    const auto outcome = [](const std::function<std::vector<Stroke>()>& decode,
                            std::vector<Stroke>& out) {
        try {
            out = decode();
            return 0;
        } catch (const std::invalid_argument&) {
            return 1;
        } catch (const std::length_error&) {
            return 2;
        }
    };
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE(round);
        // A new entry per round ensures that the cached blob is this round's good one, not a
        // leftover.
        entry = std::make_shared<RenderDocumentEntry>(fakeEffectRef(1));
        std::vector<Stroke> strokes = makeStrokes(1 + rng() % 4, 1 + rng() % 5, round);
        const Bytes good = writeMaskBinary(strokes);
        load(good);
        std::vector<Stroke> next = strokes;
        // Start from the two changes the incremental path accepts, a longer last stroke or one
        // appended stroke, so that the damage often lands on that path.
        if (rng() % 2 == 0) {
            next.back().points.pushBack(Point{1, 2, 0.5f});
        } else {
            next.push_back(makeStroke(rng() % 4, 99));
        }
        Bytes b = writeMaskBinary(next);
        switch (rng() % 5) {
            case 0:
                // Flips one bit at offset 16 or later, which leaves the header as it is.
                b[16 + rng() % (b.size() - 16)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 1:
                // Cuts 1 to 30 bytes. The bound of size - 17 keeps the whole header plus at least
                // one byte.
                b.resize(b.size() - 1 - rng() % std::min<std::size_t>(b.size() - 17, 30));
                break;
            case 2:
                // Appends 1 to 20 copies of a single random byte.
                b.insert(b.end(), 1 + rng() % 20, static_cast<std::uint8_t>(rng()));
                break;
            case 3:
                // The stroke count sits at offset 12; it ends up one too high or one too low while
                // the strokes themselves stay intact.
                store_testing::putU32(b, 12,
                                      store_testing::u32At(b, 12) + (rng() % 2 == 0 ? 1 : -1));
                break;
            default:
                // Damages one of the last 80 bytes, where the newest stroke lies.
                b[b.size() - 1 - rng() % std::min<std::size_t>(b.size() - 16, 80)] ^= 0x5a;
                break;
        }
        std::vector<Stroke> fresh;
        std::vector<Stroke> cached;
        DocumentLoadInfo info;
        // The plain decoder sets the expected outcome; the cache must agree on success as well as
        // on the kind of error.
        const int want = outcome([&] { return readMaskBinary(b.data(), b.size()); }, fresh);
        const int got = outcome([&] { return load(b, &info)->strokes; }, cached);
        ASSERT_EQ(got, want);
        incremental += info.incremental ? 1 : 0;
        if (want == 0) {
            EXPECT_EQ(writeMaskBinary(cached), writeMaskBinary(fresh));
            expectEntryConsistent();
        } else {
            ++errors;
            // Reloading the good bytes as a reuse shows that the failed load changed nothing in
            // the entry.
            load(good, &info);
            EXPECT_TRUE(info.reused);
        }
    }
    // These floors keep the test meaningful: without them it could pass even if the damage never
    // reached the incremental path or rarely caused an error.
    EXPECT_GT(incremental, 100);
    EXPECT_GT(errors, 500);
}

TEST_F(DocCacheTest, TheNinthInstanceEvictsTheLeastRecentlyUsedEntry) {
    for (std::uintptr_t i = 0; i < 8; ++i) {
        cache.acquire(fakeEffectRef(10 + i));
    }
    // Acquiring 10 again makes it the most recent of the eight, so the ninth reference, 99, pushes
    // out 11 instead.
    cache.acquire(fakeEffectRef(10));  // 11 is now the oldest
    cache.acquire(fakeEffectRef(99));
    EXPECT_FALSE(cache.find(fakeEffectRef(11)));
    EXPECT_TRUE(cache.find(fakeEffectRef(10)));
    EXPECT_TRUE(cache.find(fakeEffectRef(99)));
}

TEST_F(DocCacheTest, AnEvictedInstanceDecodesFullyOnItsNextLoad) {
    const Bytes b = writeMaskBinary(makeStrokes(2, 2));
    auto e = cache.acquire(fakeEffectRef(1));
    cache.decode(*e, b.data(), b.size(), nullptr);
    // Together with reference 1 these make nine entries, so the last acquire evicts it. The test's
    // own pointer e keeps the old entry alive, which makes the address comparison below sound.
    for (std::uintptr_t i = 0; i < 8; ++i) {
        cache.acquire(fakeEffectRef(20 + i));
    }
    EXPECT_FALSE(cache.find(fakeEffectRef(1)));
    auto fresh = cache.acquire(fakeEffectRef(1));
    EXPECT_NE(fresh.get(), e.get());
    DocumentLoadInfo info;
    cache.decode(*fresh, b.data(), b.size(), &info);
    EXPECT_FALSE(info.reused);
    // 2 strokes of 2 points are all decoded again, as the new entry knows nothing of the old one's
    // bytes.
    EXPECT_EQ(info.pointCount, 4u);
}

TEST_F(DocCacheTest, TrimmingEvictsOldestEntriesWhileOverBudget) {
    // Each entry holds a bit over 12 MiB: three do not fit into 32 MiB.
    const Bytes b = writeMaskBinary({makeStroke(550'000, 1)});
    for (std::uintptr_t i = 0; i < 3; ++i) {
        auto e = cache.acquire(fakeEffectRef(30 + i));
        cache.decode(*e, b.data(), b.size(), nullptr);
    }
    cache.trim();
    EXPECT_FALSE(cache.find(fakeEffectRef(30)));
    EXPECT_TRUE(cache.find(fakeEffectRef(31)));
    EXPECT_TRUE(cache.find(fakeEffectRef(32)));
}

TEST_F(DocCacheTest, ClearingEmptiesTheTableButLoadersKeepTheirEntry) {
    // Entries are shared, so clearing drops only the table's reference and a load already under
    // way can finish on its own.
    auto e = cache.acquire(fakeEffectRef(5));
    cache.clear();
    EXPECT_FALSE(cache.find(fakeEffectRef(5)));
    const Bytes b = writeMaskBinary(makeStrokes(1, 1));
    EXPECT_EQ(cache.decode(*e, b.data(), b.size(), nullptr)->strokes.size(), 1u);
}

TEST_F(DocCacheTest, AStoredWriteIsReusedByTheNextLoad) {
    const auto strokes = makeStrokes(3, 3);
    Bytes bytes = writeMaskBinary(strokes);
    const Bytes expected = bytes;
    auto copy = std::make_shared<CachedDocument>(strokes);
    const std::uint64_t estimate = documentMemoryEstimate(copy->document.strokes);
    // The address is noted before the store, which may take over copy. The later load must return
    // this very object, not an equal one.
    const Document* stored = &copy->document;
    ASSERT_TRUE(cache.tryStoreWritten(*entry, bytes, copy, estimate));
    DocumentLoadInfo info;
    auto doc = load(expected, &info);
    EXPECT_TRUE(info.reused);
    EXPECT_EQ(doc.get(), stored);
    expectEntryConsistent();
}

TEST_F(DocCacheTest, AStoreNeverWaitsForABusyEntry) {
    Bytes bytes = writeMaskBinary(makeStrokes(1, 1));
    auto copy = std::make_shared<CachedDocument>(makeStrokes(1, 1));
    // The test holds the mutex itself, so a store that waited for it would hang here. On refusal
    // the bytes and the Document stay with the caller.
    std::lock_guard lock(entry->mutex);
    EXPECT_FALSE(cache.tryStoreWritten(*entry, bytes, copy, 0));
    EXPECT_TRUE(copy);
    EXPECT_FALSE(bytes.empty());
}

TEST_F(DocCacheTest, GenerationsCountUpAndStopAtTheLargestValue) {
    // Starting at the largest value minus 1, one generation is left to hand out; after it the
    // counter yields 0 and does not wrap round to numbers already used. Decoding still works then,
    // only without a usable generation.
    RenderDocumentCache nearTheEnd(RenderDocumentCache::kBudgetBytes,
                                   std::numeric_limits<std::uint64_t>::max() - 1);
    EXPECT_EQ(nearTheEnd.nextGeneration(), std::numeric_limits<std::uint64_t>::max() - 1);
    EXPECT_EQ(nearTheEnd.nextGeneration(), 0u);
    DocumentLoadInfo info;
    const Bytes b = writeMaskBinary(makeStrokes(1, 1));
    nearTheEnd.decode(*entry, b.data(), b.size(), &info);
    EXPECT_EQ(info.generation, 0u);
    RenderDocumentCache from1000(RenderDocumentCache::kBudgetBytes, 1000);
    EXPECT_EQ(from1000.nextGeneration(), 1000u);
    EXPECT_EQ(from1000.nextGeneration(), 1001u);
}

TEST(DocCacheEstimateTest, CountsCapacitiesNotSizes) {
    std::vector<Stroke> strokes;
    // Capacity exceeds size on purpose: room for 4 strokes with 2 in use, and for 10 points with 3
    // in use. An estimate based on sizes would come out too low, and the empty stroke adds no
    // point storage.
    strokes.reserve(4);
    strokes.push_back(makeStroke(3, 1));
    strokes.back().points.reserve(10);
    strokes.emplace_back();  // no points
    const std::uint64_t expected =
        4 * sizeof(Stroke) + sizeof(std::vector<Stroke>) + 10 * sizeof(Point);
    EXPECT_EQ(documentMemoryEstimate(strokes), expected);
}

}  // namespace
}  // namespace brenvallis::ae
