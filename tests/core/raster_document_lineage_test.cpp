// Painting frames of Documents that carry their lineage: the raster cache
// does not read the strokes the lineage says are those it drew last. Between
// two frames each case changes the Document, its lineage or what the cache
// drew; every frame after it must equal a fresh render bit for bit, and what
// the cache remembers must match its strokes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "core/raster.h"
#include "tests/case_name.h"
#include "tests/core/raster_cache_facts.h"
#include "tests/host/failing_allocator.h"

namespace brenvallis {
namespace {

constexpr int kWidth = 20 * 64;
constexpr int kHeight = 12 * 64;
constexpr std::size_t kCommitted = 30;
constexpr std::size_t kMiddle = 13;
constexpr std::size_t kRanged = 7;  // visible at times 0 and 1

SharedPointBuffer<Point> copyOf(const SharedPointBuffer<Point>& points) {
    SharedPointBuffer<Point> copy;
    copy.mutablePoints(false) = points.points();
    return copy;
}

::testing::AssertionResult samePlanes(const RasterCache& a, const RasterCache& b) {
    const std::size_t bytes = a.planeA.size() * sizeof(float);
    if (a.planeA.size() != b.planeA.size() || a.planeB.size() != b.planeB.size()) {
        return ::testing::AssertionFailure() << "plane sizes differ";
    }
    if (std::memcmp(a.planeA.data(), b.planeA.data(), bytes) != 0 ||
        std::memcmp(a.planeB.data(), b.planeB.data(), bytes) != 0) {
        return ::testing::AssertionFailure() << "planes differ";
    }
    return ::testing::AssertionSuccess();
}

// The cache's planes against a fresh render of `strokes`.
::testing::AssertionResult drawnAsFresh(const RasterCache& cache,
                                        const std::vector<Stroke>& strokes,
                                        const RasterGeometry& g) {
    std::unique_ptr<RasterCache> fresh;
    renderMaskRaster(fresh, strokes, g, AbortCheck());
    return samePlanes(cache, *fresh);
}

// A Document changed in place frame by frame, stamped as its maker (the
// render document cache) stamps it: each change is a new place of the
// lineage that keeps the strokes below the changed one.
struct Painting {
    RasterGeometry g;
    Document doc;
    std::unique_ptr<RasterCache> cache;
    std::mt19937 rng{11};
    int topPoints = 0;

    Painting() {
        g.width = kWidth;
        g.height = kHeight;
        g.timeValue = 1;
        std::uniform_real_distribution<float> x(0.0f, kWidth), y(0.0f, kHeight), unit(0, 1);
        for (std::size_t i = 0; i < kCommitted; ++i) {
            Stroke s;
            s.id = i + 1;
            s.mode = i % 3 == 0 ? PaintMode::Restore : PaintMode::Erase;
            s.size = 4.0f + 22.0f * unit(rng);
            s.hardness = i % 2 == 0 ? 1.0f : 0.4f;
            s.opacity = i % 4 == 0 ? 0.7f : 1.0f;
            float px = x(rng), py = y(rng);
            for (int k = 0; k < 10; ++k) {
                s.points.pushBack({px, py, 0.5f + 0.5f * unit(rng)});
                px += 9.0f * (unit(rng) - 0.3f);
                py += 9.0f * (unit(rng) - 0.5f);
            }
            doc.strokes.push_back(s);
        }
        doc.strokes[kRanged].lifetime = StrokeLifetime::Range;
        doc.strokes[kRanged].start = 0;
        doc.strokes[kRanged].length = 2;
        doc.lineage.set(DocumentLineage::start());
        renderDocumentRaster(cache, doc, g, AbortCheck());
        appendTop();
    }

    // A new place of the lineage whose strokes below `untouched` are kept.
    void derive(std::size_t untouched) { doc.lineage.set(doc.lineage.get().next(untouched)); }

    // What a full decode of changed bytes gives: a lineage of its own.
    void restart() { doc.lineage.set(DocumentLineage::start()); }

    void appendTop() {
        Stroke top;
        top.size = 20.0f;
        top.hardness = 0.6f;
        top.id = 1000 + doc.strokes.size();
        doc.strokes.push_back(top);
        derive(doc.strokes.size() - 1);
    }

    Point topPoint(int i) const {
        return {200.0f + 6.0f * float(i % 150), 300.0f + 140.0f * float((i / 40) % 3), 1.0f};
    }

    // The top stroke grown by 4 points, as a new place, not drawn.
    void grow() {
        for (int k = 0; k < 4; ++k) {
            doc.strokes.back().points.pushBack(topPoint(topPoints++));
        }
        derive(doc.strokes.size() - 1);
    }

    void frame() {
        grow();
        renderDocumentRaster(cache, doc, g, AbortCheck());
    }

    ::testing::AssertionResult sameAsFresh() const { return drawnAsFresh(*cache, doc.strokes, g); }
};

struct Change {
    const char* name;
    std::function<void(Painting&)> apply;
};

const Change kChanges[] = {
    // Places of the lineage that were never drawn.
    {"places skipped while the top stroke grew",
     [](Painting& p) {
         for (int i = 0; i < 3; ++i) {
             p.grow();
         }
     }},
    {"a stroke appended and grown while frames were skipped",
     [](Painting& p) {
         p.appendTop();
         p.grow();
     }},
    {"two strokes appended while frames were skipped",
     [](Painting& p) {
         p.appendTop();
         p.grow();
         p.appendTop();
     }},
    {"a committed stroke edited at a skipped place, then the top grew",
     [](Painting& p) {
         p.doc.strokes[kMiddle].opacity = 0.3f;
         p.derive(kMiddle);
         p.grow();
     }},
    {"the top stroke shortened to older points",
     [](Painting& p) {
         p.doc.strokes.back().points.resize(p.doc.strokes.back().points.size() - 6);
         p.derive(p.doc.strokes.size() - 1);
     }},
    // A reader kept the earlier Document; its maker went on with a copy.
    {"an earlier place drawn after later ones",
     [](Painting& p) {
         Document earlier;
         earlier.strokes = p.doc.strokes;
         earlier.lineage.set(p.doc.lineage.get());
         p.frame();
         p.frame();
         renderDocumentRaster(p.cache, earlier, p.g, AbortCheck());
         EXPECT_TRUE(drawnAsFresh(*p.cache, earlier.strokes, p.g)) << "the earlier place";
         EXPECT_TRUE(cacheFactsHold(p.cache)) << "at the earlier place";
     }},
    {"an earlier place drawn after a stroke was appended",
     [](Painting& p) {
         Document earlier;
         earlier.strokes = p.doc.strokes;
         earlier.lineage.set(p.doc.lineage.get());
         p.frame();
         p.appendTop();
         p.frame();
         renderDocumentRaster(p.cache, earlier, p.g, AbortCheck());
         EXPECT_TRUE(drawnAsFresh(*p.cache, earlier.strokes, p.g)) << "the earlier place";
     }},
    // The Document made anew, or other strokes drawn in between.
    {"a committed stroke edited, in a lineage of its own",
     [](Painting& p) {
         p.doc.strokes[kMiddle].opacity = 0.3f;
         p.restart();
     }},
    {"a committed stroke removed, in a lineage of its own",
     [](Painting& p) {
         p.doc.strokes.erase(p.doc.strokes.begin() + std::ptrdiff_t(kMiddle));
         p.restart();
     }},
    {"two committed strokes swapped, in a lineage of its own",
     [](Painting& p) {
         std::swap(p.doc.strokes[kMiddle], p.doc.strokes[kMiddle + 1]);
         p.restart();
     }},
    {"the top stroke removed, in a lineage of its own",
     [](Painting& p) {
         p.doc.strokes.pop_back();
         p.restart();
         p.appendTop();
     }},
    {"a bare stroke list with an edited stroke drawn in between",
     [](Painting& p) {
         std::vector<Stroke> edited = p.doc.strokes;
         edited[kMiddle].points = copyOf(edited[kMiddle].points);
         edited[kMiddle].points.mutableAt(2).x += 30.0f;
         renderMaskRaster(p.cache, edited, p.g, AbortCheck());
         EXPECT_TRUE(drawnAsFresh(*p.cache, edited, p.g)) << "the edited list";
     }},
    {"a copy of the Document with an edited stroke drawn in between",
     [](Painting& p) {
         Document copy = p.doc;
         copy.strokes[kMiddle].enabled = false;
         renderDocumentRaster(p.cache, copy, p.g, AbortCheck());
         EXPECT_TRUE(drawnAsFresh(*p.cache, copy.strokes, p.g)) << "the copy";
     }},
    {"another lineage at the same place drawn in between",
     [](Painting& p) {
         Document other;
         other.strokes = p.doc.strokes;
         other.strokes[kMiddle].size += 5.0f;
         DocumentLineage claim = p.doc.lineage.get();
         claim.lineage = DocumentLineage::start().lineage;
         other.lineage.set(claim);
         renderDocumentRaster(p.cache, other, p.g, AbortCheck());
         EXPECT_TRUE(drawnAsFresh(*p.cache, other.strokes, p.g)) << "the other lineage";
     }},
    {"a frame of another stack aborted part-way",
     [](Painting& p) {
         std::vector<Stroke> other = p.doc.strokes;
         other.erase(other.begin() + 2);
         for (int stopAt = 1; stopAt <= 5; ++stopAt) {
             int calls = 0;
             const AbortCheck check = [&] { return ++calls >= stopAt; };
             try {
                 renderMaskRaster(p.cache, other, p.g, check);
             } catch (const RenderAborted&) {
             }
         }
     }},
    {"the Document's own next frames aborted part-way",
     [](Painting& p) {
         for (int stopAt = 1; stopAt <= 4; ++stopAt) {
             p.grow();
             int calls = 0;
             const AbortCheck check = [&] { return ++calls >= stopAt; };
             try {
                 renderDocumentRaster(p.cache, p.doc, p.g, check);
             } catch (const RenderAborted&) {
             }
         }
     }},
    // The time and the raster.
    {"the time hides a ranged stroke", [](Painting& p) { p.g.timeValue = 2; }},
    {"the time leaves and comes back",
     [](Painting& p) {
         p.g.timeValue = 5;
         p.frame();
         p.g.timeValue = 1;
     }},
    {"a frame at another raster",
     [](Painting& p) {
         RasterGeometry moved = p.g;
         moved.originY = -20.25;
         p.frame();
         renderDocumentRaster(p.cache, p.doc, moved, AbortCheck());
     }},
    {"an empty raster with an edited stroke, then back",
     [](Painting& p) {
         RasterGeometry empty = p.g;
         empty.height = 0;
         std::vector<Stroke> edited = p.doc.strokes;
         edited[kMiddle].opacity = 0.1f;
         renderMaskRaster(p.cache, edited, empty, AbortCheck());
     }},
};

void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

class RasterDocumentLineageTest : public ::testing::TestWithParam<Change> {};

TEST_P(RasterDocumentLineageTest, FramesAfterTheChangeMatchAFreshRender) {
    Painting p;
    for (int i = 0; i < 3; ++i) {
        p.frame();
    }
    ASSERT_TRUE(p.sameAsFresh());
    GetParam().apply(p);
    for (int i = 0; i < 3; ++i) {
        p.frame();
        ASSERT_TRUE(p.sameAsFresh()) << "frame " << i << " after the change";
        ASSERT_TRUE(cacheFactsHold(p.cache)) << "frame " << i << " after the change";
    }
}

std::string caseName(const ::testing::TestParamInfo<Change>& c) {
    return testing::caseNameOf(c.param.name);
}

INSTANTIATE_TEST_SUITE_P(Changes, RasterDocumentLineageTest, ::testing::ValuesIn(kChanges),
                         caseName);

// The strokes a lineage keeps are taken from the cache unread: a maker that
// changed one behind its claim would not be seen. (Only the render document
// cache stamps Documents, and it never does.)
TEST(RasterDocumentLineageTrustTest, KeptStrokesAreNotReadAgain) {
    Painting p;
    p.frame();
    std::unique_ptr<RasterCache> before;
    renderMaskRaster(before, p.doc.strokes, p.g, AbortCheck());

    p.doc.strokes[kMiddle].opacity = 0.05f;  // behind the claim below
    p.derive(p.doc.strokes.size());
    renderDocumentRaster(p.cache, p.doc, p.g, AbortCheck());
    EXPECT_TRUE(samePlanes(*p.cache, *before));

    // The same change at a place that keeps nothing is drawn.
    p.derive(0);
    renderDocumentRaster(p.cache, p.doc, p.g, AbortCheck());
    EXPECT_TRUE(p.sameAsFresh());
    EXPECT_FALSE(samePlanes(*p.cache, *before));
}

// One place is one stroke list: a claim of the drawn place for a list of
// another length is not trusted.
TEST(RasterDocumentLineageTrustTest, TheDrawnPlaceWithAnotherStrokeCountIsNotTrusted) {
    Painting p;
    p.frame();
    p.doc.strokes.insert(p.doc.strokes.begin(), p.doc.strokes[kMiddle]);
    renderDocumentRaster(p.cache, p.doc, p.g, AbortCheck());
    EXPECT_TRUE(p.sameAsFresh());
    EXPECT_TRUE(cacheFactsHold(p.cache));
}

// Every allocation of a painting frame refused in turn: the frame fails with
// bad_alloc, and the next frames of the lineage equal a fresh render.
TEST(RasterDocumentLineageTrustTest, AFrameThatRunsOutOfMemoryIsNotTrustedAfter) {
    for (std::uint64_t nth = 1;; ++nth) {
        Painting p;
        p.frame();
        p.appendTop();  // the frame that fails takes over records and tiles
        p.grow();
        bool failed = false;
        {
            const testing::FailingAllocationsFrom noMemory(nth);
            try {
                renderDocumentRaster(p.cache, p.doc, p.g, AbortCheck());
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        for (int i = 0; i < 2; ++i) {
            p.frame();
            ASSERT_TRUE(p.sameAsFresh()) << "allocation " << nth << ", frame " << i;
            ASSERT_TRUE(cacheFactsHold(p.cache)) << "allocation " << nth << ", frame " << i;
        }
        if (!failed) {
            break;
        }
    }
}

// How a Document made from another keeps the older one's strokes.
TEST(DocumentLineageTest, EachPlaceSaysWhichStrokesAreKeptSinceWhen) {
    const DocumentLineage first = DocumentLineage::start();
    ASSERT_NE(first.lineage, 0u);
    EXPECT_EQ(first.sequence, 1u);
    EXPECT_EQ(first.keptStrokes, 0u);
    EXPECT_NE(DocumentLineage::start().lineage, first.lineage);

    struct Step {
        std::uint64_t untouched;
        std::uint64_t keptSince;
        std::uint64_t keptStrokes;
    };
    // 10 strokes: the top one grows twice, one is appended and grows, an
    // edit reaches stroke 4, then the top grows again.
    const Step steps[] = {{9, 1, 9}, {9, 1, 9}, {10, 3, 10}, {10, 3, 10}, {4, 3, 4}, {10, 6, 10}};
    DocumentLineage at = first;
    for (const Step& s : steps) {
        const DocumentLineage next = at.next(s.untouched);
        EXPECT_EQ(next.lineage, first.lineage);
        EXPECT_EQ(next.sequence, at.sequence + 1);
        EXPECT_EQ(next.keptSince, s.keptSince) << "place " << next.sequence;
        EXPECT_EQ(next.keptStrokes, s.keptStrokes) << "place " << next.sequence;
        at = next;
    }

    const DocumentLineage none = DocumentLineage().next(5);
    EXPECT_EQ(none.lineage, 0u);
    const DocumentLineage last{first.lineage, std::numeric_limits<std::uint64_t>::max(), 1, 3};
    EXPECT_EQ(last.next(3).lineage, 0u);
}

TEST(DocumentLineageTest, ACopiedDocumentClaimsNothing) {
    Document doc;
    doc.strokes.resize(2);
    doc.lineage.set(DocumentLineage::start());
    const Document copy = doc;
    EXPECT_EQ(copy.lineage.get().lineage, 0u);
    Document assigned;
    assigned.lineage.set(DocumentLineage::start());
    assigned = doc;
    EXPECT_EQ(assigned.lineage.get().lineage, 0u);
    const Document moved = std::move(assigned);
    EXPECT_EQ(moved.lineage.get().lineage, 0u);
    EXPECT_NE(doc.lineage.get().lineage, 0u);
}

}  // namespace
}  // namespace brenvallis
