// Painting frames on a long-lived raster cache, which remembers per stroke
// what it checked (visibility at the frame's time, point counts, memory held)
// and trusts it for the strokes that are its own. Between two frames each
// case changes the time, a committed stroke or the cached tiles; every frame
// after it must equal a fresh render bit for bit, and what the cache
// remembers must match its strokes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "core/raster.h"
#include "tests/case_name.h"
#include "tests/core/raster_cache_facts.h"

namespace brenvallis {
namespace {

// 44 x 16 tiles: more than a cache holds, so a sweeping top stroke evicts.
constexpr int kWidth = 44 * 64;
constexpr int kHeight = 16 * 64;
constexpr std::size_t kCommitted = 40;
// Committed strokes with roles in the cases below.
constexpr std::size_t kSingleFrame = 5;  // visible at time 3 only
constexpr std::size_t kRanged = 9;       // visible at times 0 and 1
// An Erase stroke (17 % 3 is 2) at full opacity (17 % 5 is 2), so the case that sets its opacity
// to 0.25 really changes it.
constexpr std::size_t kMiddle = 17;
constexpr std::size_t kInvert = 20;
constexpr std::size_t kHeldMutable = 23;  // its painter keeps writable access

// Builds the same points in storage of its own. mutablePoints(false) gives write access without
// setting the mutable mark, so later copies of the result can still share its storage. The cases
// use it for points that are equal in value but not in address.
SharedPointBuffer<Point> copyOf(const SharedPointBuffer<Point>& points) {
    SharedPointBuffer<Point> copy;
    copy.mutablePoints(false) = points.points();
    return copy;
}

// A document of 40 committed strokes with the growing top stroke last, and the cache painted from
// it. frame() extends doc.back(), so a change to the list has to leave the top stroke at the end.
struct Painting {
    RasterGeometry g;
    std::vector<Stroke> doc;
    std::unique_ptr<RasterCache> cache;
    std::mt19937 rng{7};
    // Counts only the points that frame() adds. Points a case pushes onto the top stroke itself
    // leave it alone, so the next frame goes on from the old path.
    int topPoints = 0;

    Painting() {
        g.width = kWidth;
        g.height = kHeight;
        // At time 1 the ranged stroke shows and the single-frame one is hidden. Time 3 flips both,
        // time 2 hides the ranged one, and time 0 flips neither.
        g.timeValue = 1;
        std::uniform_real_distribution<float> x(0.0f, kWidth), y(0.0f, kHeight), unit(0, 1);
        for (std::size_t i = 0; i < kCommitted; ++i) {
            Stroke s;
            s.id = i + 1;
            if (i == kInvert) {
                s.mode = PaintMode::Invert;
                doc.push_back(s);
                continue;
            }
            s.mode = i % 3 == 0 ? PaintMode::Restore : PaintMode::Erase;
            s.size = 4.0f + 26.0f * unit(rng);
            s.hardness = i % 2 == 0 ? 1.0f : 0.3f;
            s.opacity = i % 5 == 0 ? 0.6f : 1.0f;
            float px = x(rng), py = y(rng);
            for (int k = 0; k < 12; ++k) {
                s.points.pushBack({px, py, 0.4f + 0.6f * unit(rng)});
                px += 9.0f * (unit(rng) - 0.3f);
                py += 9.0f * (unit(rng) - 0.5f);
            }
            doc.push_back(s);
        }
        doc[kSingleFrame].lifetime = StrokeLifetime::Single;
        doc[kSingleFrame].start = 3;
        doc[kRanged].lifetime = StrokeLifetime::Range;
        doc[kRanged].start = 0;
        doc[kRanged].length = 2;
        (void)doc[kHeldMutable].points.mutableData();
        Stroke top;
        top.mode = PaintMode::Erase;
        top.size = 24.0f;
        top.hardness = 0.6f;
        top.id = 1000;
        doc.push_back(top);
    }

    // Runs 7 px to the right per point and switches between y = 500 and y = 660 every 40 points.
    // Six frames draw 24 points, so a case stays on y = 500 and ends at x = 461.
    Point topPoint(int i) const {
        return {300.0f + 7.0f * float(i), 500.0f + 160.0f * float((i / 40) % 2), 1.0f};
    }

    // One painting frame: the top stroke grown by 4 points, rendered.
    void frame() {
        for (int k = 0; k < 4; ++k) {
            doc.back().points.pushBack(topPoint(topPoints++));
        }
        renderMaskRaster(cache, doc, g, AbortCheck());
    }

    ::testing::AssertionResult sameAsFresh() const {
        std::unique_ptr<RasterCache> fresh;
        renderMaskRaster(fresh, doc, g, AbortCheck());
        const std::size_t bytes = fresh->planeA.size() * sizeof(float);
        if (cache->planeA.size() != fresh->planeA.size() ||
            cache->planeB.size() != fresh->planeB.size()) {
            return ::testing::AssertionFailure() << "plane sizes differ";
        }
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different.
        if (std::memcmp(cache->planeA.data(), fresh->planeA.data(), bytes) != 0 ||
            std::memcmp(cache->planeB.data(), fresh->planeB.data(), bytes) != 0) {
            return ::testing::AssertionFailure() << "planes differ from a fresh render";
        }
        return ::testing::AssertionSuccess();
    }
};

struct Change {
    const char* name;
    std::function<void(Painting&)> apply;
};

const Change kChanges[] = {
    // The time of the frame.
    {"time shows a single-frame stroke and hides a ranged one",
     [](Painting& p) { p.g.timeValue = 3; }},
    {"time hides a ranged stroke", [](Painting& p) { p.g.timeValue = 2; }},
    {"time moves and shows and hides nothing", [](Painting& p) { p.g.timeValue = 0; }},
    {"the same time in another scale",
     [](Painting& p) {
         // 2 / 2 is the same moment as 1 / 1, so no stroke appears or vanishes. Read without its
         // scale, the value 2 would hide the ranged stroke.
         p.g.timeValue = 2;
         p.g.timeScale = 2;
     }},
    {"time leaves and comes back",
     [](Painting& p) {
         p.g.timeValue = 3;
         // This render makes the cache take in time 3. Without it the next frame would come at
         // time 1 again and nothing would have changed.
         renderMaskRaster(p.cache, p.doc, p.g, AbortCheck());
         p.g.timeValue = 1;
     }},
    // A committed stroke: its settings (its point storage still shared), its
    // points, or the list.
    {"a committed stroke's opacity", [](Painting& p) { p.doc[kMiddle].opacity = 0.25f; }},
    {"a committed stroke switched off", [](Painting& p) { p.doc[kMiddle].enabled = false; }},
    {"a committed stroke's frames moved off the time",
     [](Painting& p) {
         p.doc[kMiddle].lifetime = StrokeLifetime::Single;
         p.doc[kMiddle].start = 7;
     }},
    {"a committed stroke's grey level", [](Painting& p) { p.doc[kMiddle].colour = 0.5f; }},
    {"a committed stroke's level given as a colour",
     [](Painting& p) { p.doc[kMiddle].colour = 0.0f; }},  // an Erase stroke: the same level
    {"a committed stroke's id alone", [](Painting& p) { p.doc[kMiddle].id = 5000; }},
    {"a committed stroke's points copied",
     [](Painting& p) { p.doc[kMiddle].points = copyOf(p.doc[kMiddle].points); }},
    {"a committed stroke's points copied with one moved",
     [](Painting& p) {
         SharedPointBuffer<Point> moved = copyOf(p.doc[kMiddle].points);
         moved.mutableAt(3).x += 6.0f;
         // mutableAt marked moved, so this assignment makes a deep, unmarked copy: the stroke ends
         // with new storage, still 12 points, one of them shifted by 6 px.
         p.doc[kMiddle].points = moved;
     }},
    {"a committed stroke's shared points written",
     [](Painting& p) { p.doc[kMiddle].points.mutableAt(0).y += 5.0f; }},
    {"points written through access the painter kept",
     [](Painting& p) { p.doc[kHeldMutable].points.mutableAt(4).x -= 8.0f; }},
    {"points appended through access the painter kept",
     [](Painting& p) {
         // Grows the stroke from 12 points to 13, so a remembered point count no longer fits.
         p.doc[kHeldMutable].points.mutablePoints(true).push_back({40, 40, 1});
     }},
    {"a committed stroke deleted",
     [](Painting& p) { p.doc.erase(p.doc.begin() + std::ptrdiff_t(kMiddle)); }},
    {"a stroke inserted under the others",
     [](Painting& p) {
         // The copy keeps id 18, so two strokes in the list then share one id and differ in mode
         // and point storage.
         Stroke s = p.doc[kMiddle];
         s.points = copyOf(s.points);
         s.mode = PaintMode::Restore;
         p.doc.insert(p.doc.begin() + 2, s);
     }},
    {"the invert stroke removed",
     [](Painting& p) { p.doc.erase(p.doc.begin() + std::ptrdiff_t(kInvert)); }},
    {"every stroke decoded again",
     [](Painting& p) {
         for (Stroke& s : p.doc) {
             s.points = copyOf(s.points);
         }
     }},
    {"two committed strokes swapped",
     [](Painting& p) { std::swap(p.doc[kMiddle], p.doc[kMiddle + 1]); }},
    // The cached tiles and what the cache holds.
    {"the top stroke sweeps every tile (the cache evicts)",
     [](Painting& p) {
         // Row 0 ends at (2816, 32), row 1 at (0, 96) and so on down to (0, 992), so each segment
         // after the first crosses the full width. The next frame then jumps back to (384, 500),
         // as topPoints has not moved.
         for (int row = 0; row < 16; ++row) {
             p.doc.back().points.pushBack(
                 {row % 2 == 0 ? float(kWidth) : 0.0f, 64.0f * float(row) + 32.0f, 1.0f});
         }
     }},
    {"a frame at another raster, then back",
     [](Painting& p) {
         RasterGeometry moved = p.g;
         moved.originX = 10.5;
         renderMaskRaster(p.cache, p.doc, moved, AbortCheck());
     }},
    {"an empty raster, then back",
     [](Painting& p) {
         RasterGeometry empty = p.g;
         empty.width = 0;
         // Changed before the empty render, so the cache first meets the new opacity in a call
         // that has no pixels to draw. The frames after it must still show the change.
         p.doc[kMiddle].opacity = 0.5f;
         renderMaskRaster(p.cache, p.doc, empty, AbortCheck());
         EXPECT_TRUE(cacheFactsHold(p.cache)) << "at the empty raster";
     }},
    {"frames of another stack aborted part-way",
     [](Painting& p) {
         std::vector<Stroke> other = p.doc;
         other.erase(other.begin() + 3);
         other.back().points.pushBack({2000, 900, 1});
         // After the erase at 3 this index holds what is stroke 18 in p.doc. The stacks now differ
         // by a missing stroke, a disabled one and a longer top stroke.
         other[kMiddle].enabled = false;
         for (int stopAt = 1; stopAt <= 6; ++stopAt) {
             int calls = 0;
             // Says stop from call number stopAt onwards. Odd rounds render the other stack and
             // even rounds p.doc. A round that makes fewer checks simply finishes, and the loop
             // takes both outcomes.
             const AbortCheck check = [&] { return ++calls >= stopAt; };
             RasterGeometry later = p.g;
             later.timeValue = 3;
             try {
                 renderMaskRaster(p.cache, stopAt % 2 ? other : p.doc, later, check);
             } catch (const RenderAborted&) {
             }
         }
     }},
};

void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

class RasterRememberedStrokesTest : public ::testing::TestWithParam<Change> {};

TEST_P(RasterRememberedStrokesTest, FramesAfterTheChangeMatchAFreshRender) {
    Painting p;
    // The first frame builds the cache and the next two reuse it, so the change meets facts that
    // are already in use.
    for (int i = 0; i < 3; ++i) {
        p.frame();
    }
    ASSERT_TRUE(cacheFactsHold(p.cache));
    GetParam().apply(p);
    // The first frame meets the change; the other two rely on what the cache remembered while
    // taking it in.
    for (int i = 0; i < 3; ++i) {
        p.frame();
        ASSERT_TRUE(p.sameAsFresh()) << "frame " << i << " after the change";
        ASSERT_TRUE(cacheFactsHold(p.cache)) << "frame " << i << " after the change";
    }
}

std::string caseName(const ::testing::TestParamInfo<Change>& c) {
    return testing::caseNameOf(c.param.name);
}

INSTANTIATE_TEST_SUITE_P(Changes, RasterRememberedStrokesTest, ::testing::ValuesIn(kChanges),
                         caseName);

// A call that changes nothing keeps what was remembered, and a time that
// changes nothing visible keeps the planes: the stored time moves on.
TEST(RasterRememberedStrokesUnchangedTest, UnchangedCallsKeepTheFacts) {
    Painting p;
    p.frame();
    const std::uint64_t bytes = rasterCacheMemoryBytes(p.cache);
    renderMaskRaster(p.cache, p.doc, p.g, AbortCheck());
    EXPECT_EQ(rasterCacheMemoryBytes(p.cache), bytes);
    p.g.timeValue = 0;
    renderMaskRaster(p.cache, p.doc, p.g, AbortCheck());
    EXPECT_EQ(p.cache->geometry.timeValue, 0);
    EXPECT_TRUE(cacheFactsHold(p.cache));
    EXPECT_TRUE(p.sameAsFresh());
}

}  // namespace
}  // namespace brenvallis
