// Random edit sequences: after every call the planes of one long-lived cache
// must equal, bit for bit, those of a fresh cache. BV_STRESS_ITERATIONS sets
// the number of edits per seed for a longer local run, BV_STRESS_SEED the
// first of the four seeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "core/raster.h"
#include "tests/core/raster_cache_facts.h"

namespace brenvallis {
namespace {

// An unset variable, text that is not a number (atoll gives 0), zero and negative values all give
// the fallback.
std::uint64_t iterationsPerSeed(std::uint64_t fallback) {
    if (const char* v = std::getenv("BV_STRESS_ITERATIONS")) {
        const long long n = std::atoll(v);
        if (n > 0) {
            return std::uint64_t(n);
        }
    }
    return fallback;
}

// The rasters the sequences move between: plain, downsampled and offset with
// cut edge tiles, and one wide enough (700 tiles) to overflow the tile limit.
std::vector<RasterGeometry> geometries() {
    std::vector<RasterGeometry> gs;
    RasterGeometry g;
    g.width = 200;
    g.height = 150;
    gs.push_back(g);
    // With tiles 64 pixels wide, 131 leaves a last column of 3 pixels.
    g.width = 131;
    g.height = 97;
    g.originX = -10.5;
    g.originY = 3.25;
    g.pixelWidth = 1.5;
    g.pixelHeight = 1.5;
    gs.push_back(g);
    g = RasterGeometry{};
    g.width = 700 * 64;
    g.height = 2;
    gs.push_back(g);
    g = RasterGeometry{};
    // No width means empty planes, which checkStep must compare without touching their data.
    g.width = 0;
    g.height = 40;
    gs.push_back(g);
    return gs;
}

// A random document, the geometry it is drawn at and the one cache that lives through all edits.
// Call step(), then checkStep(), then noteTiles(), which needs the cache that the first render
// creates. Every random choice comes from rng_, so a seed repeats its whole sequence with the same
// standard library.
class EditSequence {
  public:
    // geometry_ reads geoms_, so geoms_ must stay declared before it.
    explicit EditSequence(std::uint32_t seed)
        : rng_(seed), geoms_(geometries()), geometry_(geoms_[0]) {}

    void step() {
        // The thresholds are running percentages: op 30 to 37, for example, gives 8 % to
        // editLastPoints. Growing the top is the commonest edit.
        const int op = pick(0, 99);
        // An empty document always gets a stroke, whatever op is. The other edits rely on this
        // when they call back() or pick an index up to size - 1.
        if (op < 30 || doc_.empty()) {
            if (doc_.empty() || op < 4) {
                append();
            } else {
                grow();
            }
        } else if (op < 38) {
            editLastPoints();
        } else if (op < 44) {
            changeTopLook();
        } else if (op < 52) {
            append();
        } else if (op < 57) {
            erase();
        } else if (op < 62) {
            reorder();
        } else if (op < 68) {
            toggleEnabled();
        } else if (op < 76) {
            moveTime();
        } else if (op < 81) {
            toggleInvert();
        } else if (op < 84) {
            changeGeometry();
        } else if (op < 88) {
            markTop();
        } else if (op < 91) {
            shrinkTop();
        } else if (op < 94) {
            growOddly();
        } else if (op < 96) {
            switchPressures();
        } else {
            grow();
        }
        // An edit adds at most one stroke, so this removes at most one. It may be any stroke, and
        // lastEdit_ does not mention it.
        while (doc_.size() > 40) {
            doc_.erase(doc_.begin() + pick(0, int(doc_.size()) - 1));
        }
    }

    // Renders on the long-lived cache (sometimes with an abort part-way) and
    // on a fresh one, and compares.
    void checkStep(std::uint64_t index) {
        // One step in twenty first tries a render that is told to stop at the first to fourth call
        // of check. If the render asks less often than that, it simply completes.
        if (pick(0, 19) == 0) {
            int calls = 0;
            const int stopAt = pick(1, 4);
            const AbortCheck check = [&] { return ++calls >= stopAt; };
            try {
                renderMaskRaster(live_, doc_, geometry_, check);
            } catch (const RenderAborted&) {
                // A stopped render must leave the cache marked invalid, so that the full render
                // below cannot build on half-drawn planes.
                ASSERT_FALSE(live_->valid);
            }
        }
        const RasterPlanes got = renderMaskRaster(live_, doc_, geometry_, AbortCheck());
        // Starting from a null holder, this render can take nothing over from earlier edits.
        std::unique_ptr<RasterCache> fresh;
        const RasterPlanes want = renderMaskRaster(fresh, doc_, geometry_, AbortCheck());
        // The sizes must agree first, because memcmp below uses the length of got for both.
        ASSERT_EQ(got.planeA.size(), want.planeA.size());
        ASSERT_EQ(got.planeB.size(), want.planeB.size());
        // Empty planes have null data, which memcmp must not see.
        const bool same =
            (got.planeA.empty() || std::memcmp(got.planeA.data(), want.planeA.data(),
                                               got.planeA.size() * sizeof(float)) == 0) &&
            (got.planeB.empty() || std::memcmp(got.planeB.data(), want.planeB.data(),
                                               got.planeB.size() * sizeof(float)) == 0);
        ASSERT_TRUE(same) << "planes differ after edit " << index << " (" << lastEdit_ << ")";
        ASSERT_TRUE(live_->valid);
        ASSERT_TRUE(cacheFactsHold(live_)) << "after edit " << index << " (" << lastEdit_ << ")";
        // The set pointers are counted here because the memory check takes cachedTileCount as
        // given.
        std::uint64_t held = 0;
        for (const auto& t : live_->tiles) {
            held += t ? 1 : 0;
        }
        ASSERT_EQ(held, live_->cachedTileCount);
        ASSERT_LE(held, kMaxCachedTiles);
    }

    std::uint64_t maxTilesSeen() const { return maxTiles_; }
    void noteTiles() { maxTiles_ = std::max(maxTiles_, live_->cachedTileCount); }

  private:
    // Both ends are included, so an index pick needs size - 1 and a container that is not empty.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    float unit() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_); }

    // An empty raster counts as one pixel here, so points can still be made for it.
    double layerWidth() const { return std::max(1, geometry_.width) * geometry_.pixelWidth; }
    double layerHeight() const { return std::max(1, geometry_.height) * geometry_.pixelHeight; }

    // Points fall up to 10 units outside each edge: at width 200 and origin 0, x runs from -10 to
    // 210. Strokes therefore also start off the raster.
    Point randomPoint() {
        const double w = layerWidth(), h = layerHeight();
        const float x = float(geometry_.originX - 10.0 + unit() * (w + 20.0));
        const float y = float(geometry_.originY - 10.0 + unit() * (h + 20.0));
        return Point{x, y, pressure()};
    }
    // Mode 0 gives full pressure throughout. Otherwise one point in ten has none and the rest lie
    // between 0.05 and 1.
    float pressure() {
        if (pressureMode_ == 0) {
            return 1.0f;
        }
        if (pick(0, 9) == 0) {
            return 0.0f;
        }
        return 0.05f + 0.95f * unit();
    }
    Point nearPoint(const Point& from) {
        // The x step follows the width: up to 5 either way at width 200, up to 1120 on the raster
        // of 44800. The y step stays within 4.
        const float step = float(std::max(1.0, layerWidth() / 40.0));
        return Point{from.x + (unit() - 0.5f) * 2.0f * step, from.y + (unit() - 0.5f) * 8.0f,
                     pick(0, 7) == 0 ? from.pressure : pressure()};
    }

    // Invert strokes get no points, which is why the edits that work on the top stroke's points
    // turn to another edit when they meet one.
    Stroke randomStroke() {
        Stroke s;
        if (pick(0, 11) == 0) {
            s.mode = PaintMode::Invert;
        } else {
            s.mode = pick(0, 1) ? PaintMode::Restore : PaintMode::Erase;
            // The mode outlives this stroke: later growth uses it too, until another stroke is
            // made or switchPressures flips it.
            pressureMode_ = pick(0, 2);
            // Nine strokes in ten are 1 to 15 wide, the tenth 30 to 230.
            s.size = pick(0, 9) ? 1.0f + unit() * 14.0f : 30.0f + unit() * 200.0f;
            const float hards[] = {0.0f, 0.3f, 0.8f, 1.0f};
            s.hardness = hards[pick(0, 3)];
            s.opacity = pick(0, 3) ? 1.0f : unit();
            s.flow = pick(0, 2) ? 1.0f : unit();
            const float aspects[] = {1.0f, 1.0f, 2.0f, 0.5f};
            s.pixelAspect = aspects[pick(0, 3)];
            s.pressureTarget = PressureTarget(pick(0, 3));
            if (pick(0, 5) == 0) {
                s.colour = unit();
            }
            const int n = pick(1, 12);
            Point p = randomPoint();
            s.points.pushBack(p);
            for (int i = 1; i < n; ++i) {
                p = nearPoint(p);
                s.points.pushBack(p);
            }
            if (geometry_.width > 10000 && pick(0, 1)) {
                // A stroke across the wide raster touches hundreds of tiles.
                s.points.pushBack(Point{float(geometry_.width) - 5.0f, p.y, 1.0f});
            }
        }
        // Values 0 to 3 keep the default lifetime. Starts of 0 to 4 and lengths of 1 to 3 sit
        // among the times moveTime picks, so moving the time can show and hide these strokes.
        const int life = pick(0, 5);
        if (life == 4) {
            s.lifetime = StrokeLifetime::Single;
            s.start = pick(0, 4);
            s.timeScale = 1;
        } else if (life == 5) {
            s.lifetime = StrokeLifetime::Range;
            s.start = pick(0, 3);
            s.length = std::uint32_t(pick(1, 3));
        }
        if (pick(0, 15) == 0) {
            s.enabled = false;
        }
        // Ids start at 1 and are not reused after a delete.
        s.id = ++nextId_;
        return s;
    }

    void append() {
        lastEdit_ = "append";
        doc_.push_back(randomStroke());
    }

    void grow() {
        Stroke& top = doc_.back();
        if (top.mode == PaintMode::Invert) {
            return append();
        }
        lastEdit_ = "grow";
        const int k = pick(1, 6);
        for (int i = 0; i < k; ++i) {
            const Point p = nearPoint(top.points.empty() ? randomPoint() : top.points.back());
            // Both ways of adding a point are exercised, depending on whether an earlier edit left
            // the buffer marked.
            if (top.points.mutableMarked()) {
                top.points.mutablePoints(true).push_back(p);  // the painter keeps writing in place
            } else {
                top.points.growForAppend();
                top.points.pushBack(p);
            }
        }
    }

    // The painter withdraws the top stroke's last points: a shorter top that
    // shares a first part with the cached one.
    void shrinkTop() {
        Stroke& top = doc_.back();
        if (top.mode == PaintMode::Invert || top.points.size() < 2) {
            return grow();
        }
        lastEdit_ = "shrink top";
        // At least one point goes and at least one stays: 5 points become 1 to 4.
        top.points.resize(top.points.size() - std::size_t(pick(1, int(top.points.size()) - 1)));
    }

    // Grows the top by points the random walk rarely makes: at the same place
    // (with the same or another pressure), with no pressure, or far away.
    void growOddly() {
        Stroke& top = doc_.back();
        if (top.mode == PaintMode::Invert || top.points.empty()) {
            return grow();
        }
        lastEdit_ = "grow oddly";
        Point p = top.points.back();
        // Kind 0 leaves p as it is, so the last point is simply repeated.
        const int kind = pick(0, 3);
        if (kind == 1) {
            p.pressure = pressure();
        } else if (kind == 2) {
            p.pressure = 0.0f;
        } else if (kind == 3) {
            p.x += float(pick(-300, 300));
            p.y += float(pick(-300, 300));
        }
        if (top.points.mutableMarked()) {
            top.points.mutablePoints(true).push_back(p);
        } else {
            top.points.growForAppend();
            top.points.pushBack(p);
        }
    }

    // Grows the top with pressures of the other kind (all 1, or varying), so
    // that an append can change the spacing kind of a Size-target stroke.
    void switchPressures() {
        // Any varying mode becomes 0 and 0 becomes 1. The label is set after grow(), which would
        // otherwise overwrite it.
        pressureMode_ = pressureMode_ ? 0 : 1;
        grow();
        lastEdit_ = "grow, pressures switched";
    }

    void markTop() {
        Stroke& top = doc_.back();
        if (top.mode == PaintMode::Invert || top.points.empty()) {
            return grow();
        }
        // Write access is requested but no point is changed, so the cache has to cope with the
        // request alone.
        lastEdit_ = "mark top";
        (void)top.points.mutableData();
    }

    void editLastPoints() {
        Stroke& top = doc_.back();
        if (top.mode == PaintMode::Invert || top.points.empty()) {
            return grow();
        }
        lastEdit_ = "edit last points";
        const std::size_t n = top.points.size();
        // A stroke of one point has only that one edited, which keeps n - k from wrapping below
        // zero.
        const std::size_t k = std::min<std::size_t>(n, std::size_t(pick(1, 2)));
        for (std::size_t i = n - k; i < n; ++i) {
            Point p = top.points[i];
            if (pick(0, 1)) {
                p.x += unit() * 3.0f;
            } else {
                p.pressure = pressure();
            }
            top.points.mutableAt(i) = p;
        }
        // Releasing only half the time lets the next render and the next growth meet the buffer in
        // either state.
        if (pick(0, 1)) {
            top.points.releaseMutableMark();
        }
    }

    void changeTopLook() {
        // No check for Invert here: look changes reach strokes of every mode.
        Stroke& top = doc_.back();
        lastEdit_ = "top opacity/colour";
        if (pick(0, 1)) {
            top.opacity = unit();
        } else {
            top.colour = pick(0, 2) ? unit() : -1.0f;
        }
    }

    void erase() {
        lastEdit_ = "delete";
        doc_.erase(doc_.begin() + pick(0, int(doc_.size()) - 1));
    }

    void reorder() {
        if (doc_.size() < 2) {
            return append();
        }
        lastEdit_ = "reorder";
        // a and b may be equal, which leaves the order as it was and tests a render with nothing
        // changed.
        const int a = pick(0, int(doc_.size()) - 1), b = pick(0, int(doc_.size()) - 1);
        std::swap(doc_[std::size_t(a)], doc_[std::size_t(b)]);
    }

    void toggleEnabled() {
        lastEdit_ = "toggle enabled";
        // Half the picks go straight to the top stroke, the other half to any stroke, the top
        // included.
        Stroke& s = pick(0, 1) ? doc_.back() : doc_[std::size_t(pick(0, int(doc_.size()) - 1))];
        s.enabled = !s.enabled;
    }

    void moveTime() {
        lastEdit_ = "move time";
        // -1 lies before every start that randomStroke gives.
        geometry_.timeValue = pick(-1, 6);
        geometry_.timeScale = pick(0, 3) ? 1u : 2u;
    }

    void toggleInvert() {
        lastEdit_ = "invert";
        for (std::size_t i = 0; i < doc_.size(); ++i) {
            // Each Invert stroke has an even chance of removal, and the first one chosen ends the
            // edit. If none is chosen a new one goes in, so several can pile up.
            if (doc_[i].mode == PaintMode::Invert && pick(0, 1)) {
                doc_.erase(doc_.begin() + std::ptrdiff_t(i));
                return;
            }
        }
        Stroke inv;
        inv.mode = PaintMode::Invert;
        inv.id = ++nextId_;
        // The upper bound is size, not size - 1, so the stroke can also land on top.
        doc_.insert(doc_.begin() + pick(0, int(doc_.size())), inv);
    }

    void changeGeometry() {
        lastEdit_ = "geometry";
        const RasterGeometry& g = geoms_[std::size_t(pick(0, int(geoms_.size()) - 1))];
        // The time is carried over, so that this edit changes the raster alone.
        const std::int64_t t = geometry_.timeValue;
        const std::uint32_t s = geometry_.timeScale;
        geometry_ = g;
        geometry_.timeValue = t;
        geometry_.timeScale = s;
    }

    std::mt19937 rng_;
    std::vector<RasterGeometry> geoms_;
    RasterGeometry geometry_;
    std::vector<Stroke> doc_;
    std::unique_ptr<RasterCache> live_;
    std::uint64_t nextId_ = 0;
    int pressureMode_ = 0;
    std::uint64_t maxTiles_ = 0;
    std::string lastEdit_;
};

// Runs on the worker pool (dirty sets of 8 tiles or more go parallel), so the
// suite is threaded.
TEST(RasterDifferentialThreadedTest, LongLivedCacheMatchesFreshCache) {
    const std::uint64_t steps = iterationsPerSeed(750);
    std::uint64_t maxTiles = 0;
    std::uint32_t firstSeed = 1;
    if (const char* v = std::getenv("BV_STRESS_SEED")) {
        // Text that is not a number gives seed 0.
        firstSeed = std::uint32_t(std::strtoul(v, nullptr, 10));
    }
    for (std::uint32_t seed = firstSeed; seed < firstSeed + 4; ++seed) {
        EditSequence seq(seed);
        for (std::uint64_t i = 0; i < steps; ++i) {
            seq.step();
            seq.checkStep(i);
            // A failed ASSERT inside checkStep only leaves checkStep, so the loop has to ask. The
            // seed printed here can be given as BV_STRESS_SEED to start with the failing sequence.
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << "seed " << seed;
                return;
            }
            seq.noteTiles();
        }
        // One seed reaching the limit is enough for the check below. A run with very few steps may
        // not get there.
        maxTiles = std::max(maxTiles, seq.maxTilesSeen());
    }
    // The sequences reached the tile limit, so eviction was exercised.
    EXPECT_EQ(maxTiles, kMaxCachedTiles);
}

}  // namespace
}  // namespace brenvallis
