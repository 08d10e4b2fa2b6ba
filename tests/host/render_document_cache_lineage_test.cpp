// The lineage the render document cache stamps on its Documents, and
// painting frames decoded through the cache and drawn by one raster cache,
// which trusts the lineage for the strokes it need not read. Between two
// frames each case changes the bytes, the entry or what the raster cache
// drew; every frame after it must equal a fresh render bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/mask_format.h"
#include "core/raster.h"
#include "failing_allocator.h"
#include "host/render_document_cache.h"
#include "mask_store_test_support.h"
#include "tests/case_name.h"

namespace brenvallis::ae {
namespace {

using store_testing::Bytes;
using store_testing::fakeEffectRef;
using store_testing::makeStroke;
using store_testing::makeStrokes;

// Decodes successive versions of a stroke list through one cache entry, so that each load is
// judged against the one before it.
class DocCacheLineageTest : public ::testing::Test {
  protected:
    std::shared_ptr<const Document> load(const std::vector<Stroke>& strokes,
                                         DocumentLoadInfo* info = nullptr) {
        // Every load encodes into a new buffer, so a repeat has to be recognised by its bytes and
        // not by their address.
        const Bytes b = writeMaskBinary(strokes);
        return cache.decode(*entry, b.data(), b.size(), info);
    }

    RenderDocumentCache cache;
    std::shared_ptr<RenderDocumentEntry> entry =
        std::make_shared<RenderDocumentEntry>(fakeEffectRef(1));
};

TEST_F(DocCacheLineageTest, AFullDecodeBeginsALineageAndEachChangeOfTheLastStrokeGoesOnWithIt) {
    auto strokes = makeStrokes(4, 5);
    // The returned pointer dies with this statement and the lineage is copied out. Nobody then
    // holds the Document, which lets a later load change it in place.
    const DocumentLineage first = load(strokes)->lineage.get();
    ASSERT_NE(first.lineage, 0u);
    EXPECT_EQ(first.sequence, 1u);
    EXPECT_EQ(first.keptStrokes, 0u);

    // Identical bytes: the same Document, the same place.
    const DocumentLineage again = load(strokes)->lineage.get();
    EXPECT_EQ(again.lineage, first.lineage);
    EXPECT_EQ(again.sequence, 1u);

    // Changed in place (nobody holds the Document): the strokes below the
    // last are kept.
    strokes.back().points.pushBack({3, 4, 1});
    DocumentLoadInfo info;
    auto grown = load(strokes, &info);
    ASSERT_FALSE(info.copiedDocument);
    const DocumentLineage g = grown->lineage.get();
    EXPECT_EQ(g.lineage, first.lineage);
    EXPECT_EQ(g.sequence, 2u);
    // keptSince names the place the kept strokes are counted from: of the 4 strokes at sequence 1,
    // the 3 below the changed last one are the same at sequence 2.
    EXPECT_EQ(g.keptSince, 1u);
    EXPECT_EQ(g.keptStrokes, 3u);

    // Copied (`grown` is still held): the held Document keeps its place.
    strokes.push_back(makeStroke(6, 40));
    auto appended = load(strokes, &info);
    ASSERT_TRUE(info.copiedDocument);
    const DocumentLineage a = appended->lineage.get();
    EXPECT_EQ(a.lineage, first.lineage);
    EXPECT_EQ(a.sequence, 3u);
    EXPECT_EQ(a.keptSince, 2u);
    EXPECT_EQ(a.keptStrokes, 4u);
    EXPECT_EQ(grown->lineage.get().sequence, 2u);

    // A change below the last stroke decodes in full: a lineage of its own.
    strokes[1].opacity = 0.5f;
    const DocumentLineage edited = load(strokes, &info)->lineage.get();
    ASSERT_FALSE(info.incremental);
    EXPECT_NE(edited.lineage, 0u);
    EXPECT_NE(edited.lineage, first.lineage);
    EXPECT_EQ(edited.sequence, 1u);
}

TEST_F(DocCacheLineageTest, ARefusedChangeLeavesTheDocumentAtItsPlace) {
    auto strokes = makeStrokes(3, 4);
    auto doc = load(strokes);
    const DocumentLineage before = doc->lineage.get();
    // With no holder left, the cache is free to change the Document in place, which is the case
    // where a failed load could leave it half changed.
    doc.reset();
    strokes.back().points.pushBack({1, 1, 1});
    Bytes bad = writeMaskBinary(strokes);
    // One byte after the last stroke makes the blob invalid.
    bad.push_back(0);
    EXPECT_THROW(cache.decode(*entry, bad.data(), bad.size(), nullptr), std::invalid_argument);
    {
        // Encoded before allocations start to fail, so the exception comes from the decode itself.
        const Bytes grown = writeMaskBinary(strokes);
        testing::FailingAllocations failing;
        EXPECT_THROW(cache.decode(*entry, grown.data(), grown.size(), nullptr), std::bad_alloc);
    }
    // Back to 4 points, which gives the original bytes again. The load must then be a plain reuse,
    // showing that neither failure touched the entry.
    strokes.back().points.resize(4);
    DocumentLoadInfo info;
    const DocumentLineage after = load(strokes, &info)->lineage.get();
    EXPECT_TRUE(info.reused);
    EXPECT_EQ(after.lineage, before.lineage);
    EXPECT_EQ(after.sequence, before.sequence);
}

TEST(DocCacheLineageOriginTest, StoredWritesBeginALineageAndUncachedDocumentsClaimNothing) {
    RenderDocumentCache cache;
    RenderDocumentCache other;  // its generations start at the same value
    auto entry = cache.acquire(fakeEffectRef(1));
    auto otherEntry = other.acquire(fakeEffectRef(1));
    const auto strokes = makeStrokes(3, 4);
    const Bytes b = writeMaskBinary(strokes);
    const DocumentLineage one = cache.decode(*entry, b.data(), b.size(), nullptr)->lineage.get();
    const DocumentLineage two =
        other.decode(*otherEntry, b.data(), b.size(), nullptr)->lineage.get();
    EXPECT_NE(one.lineage, 0u);
    EXPECT_NE(two.lineage, 0u);
    // Equal bytes in two caches must not share a lineage, since a raster cache may be shown
    // Documents of both.
    EXPECT_NE(one.lineage, two.lineage);

    // The store gets a copy of its own because `b` is decoded again below. Although the bytes are
    // equal, the stored Document begins a new lineage.
    Bytes written = b;
    auto document = std::make_shared<CachedDocument>(strokes);
    ASSERT_TRUE(cache.tryStoreWritten(*entry, written, document, documentMemoryEstimate(strokes)));
    DocumentLoadInfo info;
    const DocumentLineage stored = cache.decode(*entry, b.data(), b.size(), &info)->lineage.get();
    EXPECT_TRUE(info.reused);
    EXPECT_NE(stored.lineage, 0u);
    EXPECT_NE(stored.lineage, one.lineage);

    // A lineage of 0 makes no claim about earlier strokes, so a raster cache has nothing to rely
    // on and must read them all.
    EXPECT_EQ(cache.decodeUncached(b.data(), b.size(), info)->lineage.get().lineage, 0u);
    RenderDocumentCache small(64);  // nothing fits: returned, not cached
    auto smallEntry = small.acquire(fakeEffectRef(2));
    EXPECT_EQ(small.decode(*smallEntry, b.data(), b.size(), nullptr)->lineage.get().lineage, 0u);
}

// --- painting frames through the cache and one raster cache --------------

constexpr int kWidth = 10 * 64;
constexpr int kHeight = 6 * 64;
// Lies well inside the 20 committed strokes, so that the edits below hit a stroke the raster cache
// would like to skip, and kMiddle + 1 is valid too.
constexpr std::size_t kMiddle = 9;

// A painting session in miniature: it keeps the user's strokes, loads their bytes through one
// cache entry and draws them with one raster cache. The members are used in order, as `entry` is
// acquired from `cache` during construction.
struct Painting {
    RenderDocumentCache cache;
    std::shared_ptr<RenderDocumentEntry> entry = cache.acquire(fakeEffectRef(1));
    // Selects how the next load changes the Document: copied while `held` refers to it, in place
    // otherwise.
    bool holdPrevious = false;  // a render still holds the last Document
    std::shared_ptr<const Document> held;
    std::vector<Stroke> strokes;  // what the user has
    std::vector<Bytes> history;   // the bytes of every frame
    std::unique_ptr<RasterCache> raster;
    RasterGeometry g;
    int topPoints = 0;

    // Builds 20 committed strokes of 8 points each from a fixed seed, mixing modes, sizes and
    // hardness, then adds an empty top stroke and draws once. The history therefore starts with
    // one entry before the first frame.
    explicit Painting(bool hold) : holdPrevious(hold) {
        g.width = kWidth;
        g.height = kHeight;
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> x(0.0f, kWidth), y(0.0f, kHeight), unit(0, 1);
        for (std::size_t i = 0; i < 20; ++i) {
            Stroke s;
            s.id = i + 1;
            s.mode = i % 3 == 0 ? PaintMode::Restore : PaintMode::Erase;
            s.size = 4.0f + 14.0f * unit(rng);
            s.hardness = i % 2 == 0 ? 1.0f : 0.5f;
            float px = x(rng), py = y(rng);
            for (int k = 0; k < 8; ++k) {
                s.points.pushBack({px, py, 1.0f});
                px += 8.0f * (unit(rng) - 0.3f);
                py += 8.0f * (unit(rng) - 0.5f);
            }
            strokes.push_back(s);
        }
        appendTop();
        draw(writeMaskBinary(strokes));
    }

    void appendTop() {
        Stroke top;
        top.size = 12.0f;
        top.hardness = 0.7f;
        // Starts at 120 with 20 strokes below, clear of the ids 1 to 20 that the constructor gives
        // out.
        top.id = 100 + strokes.size();
        strokes.push_back(top);
    }

    // The bytes loaded through the cache and drawn.
    void draw(const Bytes& bytes) {
        std::shared_ptr<const Document> doc =
            cache.decode(*entry, bytes.data(), bytes.size(), nullptr);
        renderDocumentRaster(raster, *doc, g, AbortCheck());
        history.push_back(bytes);
        // Replaces the reference only after the decode, so with holdPrevious the previous Document
        // is still held while the new one is loaded.
        held = holdPrevious ? doc : nullptr;
    }

    void frame() {
        // Lays points 5 pixels apart in rows of 110, from x = 40 to 585 within the width of 640;
        // point 110 would start the next row at y = 150. topPoints runs on when a new top stroke
        // begins.
        for (int k = 0; k < 4; ++k, ++topPoints) {
            strokes.back().points.pushBack({40.0f + 5.0f * float(topPoints % 110),
                                            60.0f + 90.0f * float(topPoints / 110), 1.0f});
        }
        draw(writeMaskBinary(strokes));
    }

    // The raster cache's planes against a fresh render of `expected`.
    ::testing::AssertionResult drawn(const std::vector<Stroke>& expected) const {
        // Starts from no raster cache and takes bare strokes instead of a Document, so no lineage
        // can influence the reference. memcmp makes the comparison exact to the bit.
        std::unique_ptr<RasterCache> fresh;
        renderMaskRaster(fresh, expected, g, AbortCheck());
        const std::size_t bytes = fresh->planeA.size() * sizeof(float);
        if (raster->planeA.size() != fresh->planeA.size() ||
            std::memcmp(raster->planeA.data(), fresh->planeA.data(), bytes) != 0 ||
            std::memcmp(raster->planeB.data(), fresh->planeB.data(), bytes) != 0) {
            return ::testing::AssertionFailure() << "planes differ from a fresh render";
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult sameAsFresh() const {
        // Reads the last drawn bytes without the document cache, so a wrong decode there shows up
        // as well as a wrong raster.
        return drawn(readMaskBinary(history.back().data(), history.back().size()));
    }
};

// Other strokes for another instance or cache: the painting's own, edited.
std::vector<Stroke> editedCopy(const std::vector<Stroke>& strokes) {
    // Keeps the number of strokes, so the result differs from the painting in content but not in
    // shape.
    std::vector<Stroke> other = strokes;
    other[kMiddle].size += 6.0f;
    other[2].enabled = false;
    return other;
}

// One disturbance between two frames. It may just edit the strokes and leave the drawing to the
// next frame, or load and draw by itself.
struct Change {
    const char* name;
    std::function<void(Painting&)> apply;
};

const Change kChanges[] = {
    {"a stroke appended", [](Painting& p) { p.appendTop(); }},
    {"a committed stroke edited", [](Painting& p) { p.strokes[kMiddle].opacity = 0.4f; }},
    {"a committed stroke's point moved",
     [](Painting& p) { p.strokes[kMiddle].points.mutableAt(3).y += 9.0f; }},
    {"two committed strokes reordered",
     [](Painting& p) { std::swap(p.strokes[kMiddle], p.strokes[kMiddle + 1]); }},
    {"a committed stroke removed",
     [](Painting& p) { p.strokes.erase(p.strokes.begin() + std::ptrdiff_t(kMiddle)); }},
    {"an undo to the bytes of three frames ago",
     [](Painting& p) {
         // Copied because draw appends to the history and may move its elements. After the first
         // draw and four frames there are 5 entries, so this is index 1, the state after the first
         // frame.
         const Bytes older = p.history[p.history.size() - 4];
         p.draw(older);
         EXPECT_TRUE(p.sameAsFresh()) << "at the older bytes";
         // The user's strokes follow the undo, so the next frames go on from the older state.
         p.strokes = readMaskBinary(older.data(), older.size());
     }},
    {"an undo of the top stroke, then a committed stroke edited",
     [](Painting& p) {
         p.strokes.pop_back();
         p.draw(writeMaskBinary(p.strokes));
         EXPECT_TRUE(p.sameAsFresh()) << "without the top stroke";
         p.strokes[kMiddle].hardness = 0.2f;
         p.draw(writeMaskBinary(p.strokes));
         EXPECT_TRUE(p.sameAsFresh()) << "with the edit";
         // The following frames extend the last stroke; without a new top they would grow a
         // committed one.
         p.appendTop();
     }},
    {"another instance's Document through the same raster cache",
     [](Painting& p) {
         auto other = p.cache.acquire(fakeEffectRef(2));
         const Bytes b = writeMaskBinary(editedCopy(p.strokes));
         auto doc = p.cache.decode(*other, b.data(), b.size(), nullptr);
         // Drawn past Painting::draw, so the history stays as it was while the raster cache now
         // holds another picture. The next frame must not take those planes for its own.
         renderDocumentRaster(p.raster, *doc, p.g, AbortCheck());
         EXPECT_TRUE(p.drawn(doc->strokes)) << "the other instance's Document";
     }},
    {"another cache's Document through the same raster cache",
     [](Painting& p) {
         // Its generations count as the painting cache's did, and its
         // Document of edited strokes reaches the very place that the
         // painting's lineage has reached.
         RenderDocumentCache second;
         auto other = second.acquire(fakeEffectRef(1));
         std::shared_ptr<const Document> doc;
         // One decode for each painted frame, so the second cache takes the same number of steps
         // as the painting did.
         for (const Bytes& b : p.history) {
             const Bytes edited = writeMaskBinary(editedCopy(readMaskBinary(b.data(), b.size())));
             doc = second.decode(*other, edited.data(), edited.size(), nullptr);
         }
         renderDocumentRaster(p.raster, *doc, p.g, AbortCheck());
         EXPECT_TRUE(p.drawn(doc->strokes)) << "the other cache's Document";
     }},
    {"the entry evicted and the strokes edited",
     [](Painting& p) {
         for (std::uintptr_t i = 2; i <= 9; ++i) {
             p.cache.acquire(fakeEffectRef(i));
         }
         // Acquired again because the old pointer would go on naming the evicted entry.
         p.entry = p.cache.acquire(fakeEffectRef(1));
         p.strokes[kMiddle].enabled = false;
     }},
    {"a stored write of edited strokes",
     [](Painting& p) {
         // The raster cache does not draw the stored Document. The next frame changes just the top
         // stroke relative to it, so trusting the kept strokes would miss this edit.
         p.strokes[kMiddle].mode = PaintMode::Invert;
         p.strokes[kMiddle].points.resize(0);
         Bytes b = writeMaskBinary(p.strokes);
         auto document = std::make_shared<CachedDocument>(p.strokes);
         ASSERT_TRUE(
             p.cache.tryStoreWritten(*p.entry, b, document, documentMemoryEstimate(p.strokes)));
     }},
    {"a load that runs out of memory",
     [](Painting& p) {
         // The point stays in the user's strokes although the load fails, so the next frame brings
         // it together with four more.
         p.strokes.back().points.pushBack({300, 200, 1});
         const Bytes b = writeMaskBinary(p.strokes);
         testing::FailingAllocations failing;
         EXPECT_THROW(p.cache.decode(*p.entry, b.data(), b.size(), nullptr), std::bad_alloc);
     }},
    {"a render that runs out of memory",
     [](Painting& p) {
         p.strokes.back().points.pushBack({300, 200, 1});
         const Bytes b = writeMaskBinary(p.strokes);
         // This load succeeds and moves the lineage on by a step that the raster cache then fails
         // to finish. The next frame's kept strokes count from that step, not from what was last
         // drawn in full.
         auto doc = p.cache.decode(*p.entry, b.data(), b.size(), nullptr);
         testing::FailingAllocations failing;
         EXPECT_THROW(renderDocumentRaster(p.raster, *doc, p.g, AbortCheck()), std::bad_alloc);
     }},
};

// GoogleTest finds this by its name and prints the case's text in failure messages instead of the
// raw bytes of the object.
void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

class DocCachePaintingTest : public ::testing::TestWithParam<std::tuple<Change, bool>> {};

TEST_P(DocCachePaintingTest, FramesAfterTheChangeMatchAFreshRender) {
    // Four frames come first, so the raster cache has something to reuse and the history is long
    // enough for the undo case.
    Painting p(std::get<1>(GetParam()));
    for (int i = 0; i < 4; ++i) {
        p.frame();
    }
    ASSERT_TRUE(p.sameAsFresh());
    std::get<0>(GetParam()).apply(p);
    // Three frames, because a wrong plane or lineage may show only once a later frame builds on
    // it.
    for (int i = 0; i < 3; ++i) {
        p.frame();
        ASSERT_TRUE(p.sameAsFresh()) << "frame " << i << " after the change";
    }
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Change, bool>>& c) {
    // The suffix tells the two runs of a change apart; test names within a suite must be unique.
    return testing::caseNameOf(std::get<0>(c.param).name) +
           (std::get<1>(c.param) ? "_copied" : "_in_place");
}

INSTANTIATE_TEST_SUITE_P(Changes, DocCachePaintingTest,
                         ::testing::Combine(::testing::ValuesIn(kChanges), ::testing::Bool()),
                         caseName);

}  // namespace
}  // namespace brenvallis::ae
