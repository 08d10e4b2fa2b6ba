// Which tiles a call redraws: planes poisoned with NaN before the call keep
// the NaN wherever nothing was redrawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <set>
#include <utility>

#include "core/raster.h"

namespace brenvallis {
namespace {

using TileSet = std::set<std::pair<int, int>>;  // (column, row) of 64 x 64 tiles

Stroke line(PaintMode mode, float size, std::initializer_list<Point> pts) {
    Stroke s;
    s.mode = mode;
    s.size = size;
    for (const Point& p : pts) {
        s.points.pushBack(p);
    }
    return s;
}

RasterGeometry square(int side) {
    RasterGeometry g;
    g.width = side;
    g.height = side;
    return g;
}

class RasterIncrementalTest : public ::testing::Test {
  protected:
    RasterGeometry g = square(512);
    std::unique_ptr<RasterCache> cache;

    void render(const std::vector<Stroke>& strokes) {
        renderMaskRaster(cache, strokes, g, AbortCheck());
    }

    int tilesAcross() const { return (g.width + 63) / 64; }
    int tilesDown() const { return (g.height + 63) / 64; }

    template <typename F>
    void forTile(int tc, int tr, F f) {
        for (int r = tr * 64; r < std::min(g.height, tr * 64 + 64); ++r) {
            for (int c = tc * 64; c < std::min(g.width, tc * 64 + 64); ++c) {
                f(std::size_t(r) * std::size_t(g.width) + std::size_t(c));
            }
        }
    }

    // Poisons every tile except those in `spare`.
    void poisonAllBut(const TileSet& spare) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (int tr = 0; tr < tilesDown(); ++tr) {
            for (int tc = 0; tc < tilesAcross(); ++tc) {
                if (!spare.count({tc, tr})) {
                    forTile(tc, tr, [&](std::size_t i) {
                        cache->planeA[i] = nan;
                        cache->planeB[i] = nan;
                    });
                }
            }
        }
    }

    // Tiles with a NaN left in them.
    TileSet poisonedTiles() {
        TileSet out;
        for (int tr = 0; tr < tilesDown(); ++tr) {
            for (int tc = 0; tc < tilesAcross(); ++tc) {
                bool any = false;
                forTile(tc, tr, [&](std::size_t i) {
                    any = any || std::isnan(cache->planeA[i]) || std::isnan(cache->planeB[i]);
                });
                if (any) {
                    out.insert({tc, tr});
                }
            }
        }
        return out;
    }

    // Outside `poisoned` the planes equal a fresh render of `strokes`.
    void expectFreshOutside(const std::vector<Stroke>& strokes, const TileSet& poisoned) {
        std::unique_ptr<RasterCache> fresh;
        renderMaskRaster(fresh, strokes, g, AbortCheck());
        for (int tr = 0; tr < tilesDown(); ++tr) {
            for (int tc = 0; tc < tilesAcross(); ++tc) {
                if (poisoned.count({tc, tr})) {
                    continue;
                }
                bool same = true;
                forTile(tc, tr, [&](std::size_t i) {
                    same = same &&
                           std::memcmp(&cache->planeA[i], &fresh->planeA[i], sizeof(float)) == 0 &&
                           std::memcmp(&cache->planeB[i], &fresh->planeB[i], sizeof(float)) == 0;
                });
                EXPECT_TRUE(same) << "tile " << tc << "," << tr;
            }
        }
    }

    TileSet allTilesBut(const TileSet& except) {
        TileSet out;
        for (int tr = 0; tr < tilesDown(); ++tr) {
            for (int tc = 0; tc < tilesAcross(); ++tc) {
                if (!except.count({tc, tr})) {
                    out.insert({tc, tr});
                }
            }
        }
        return out;
    }
};

TEST_F(RasterIncrementalTest, UnchangedCallRedrawsNothing) {
    std::vector<Stroke> strokes{line(PaintMode::Erase, 20.0f, {{40, 40, 1}, {400, 300, 1}}),
                                line(PaintMode::Restore, 8.0f, {{100, 400, 1}, {120, 380, 0.5f}})};
    strokes[1].lifetime = StrokeLifetime::Range;
    strokes[1].start = 0;
    strokes[1].length = 10;
    render(strokes);
    poisonAllBut({});
    render(strokes);
    EXPECT_EQ(poisonedTiles().size(), std::size_t(tilesAcross() * tilesDown()));
    // Only the time changes, and no stroke appears or disappears.
    g.timeValue = 5;
    render(strokes);
    EXPECT_EQ(poisonedTiles().size(), std::size_t(tilesAcross() * tilesDown()));
    EXPECT_EQ(cache->geometry.timeValue, 5);
}

TEST_F(RasterIncrementalTest, GrownTopStrokeRedrawsOnlyTheTilesItsNewSegmentReaches) {
    std::vector<Stroke> strokes{line(PaintMode::Erase, 30.0f, {{0, 0, 1}, {511, 511, 1}}),
                                line(PaintMode::Erase, 10.0f, {{32, 32, 1}, {100, 32, 1}})};
    render(strokes);
    strokes[1].points.pushBack({100, 200, 1});
    // New segment's box: x 90..110, y 22..210 -> column 1, rows 0 to 3. Tile
    // (1, 0) holds saved planes, so it is restored rather than drawn over.
    const TileSet newlyReached{{1, 1}, {1, 2}, {1, 3}};
    poisonAllBut(newlyReached);
    render(strokes);
    EXPECT_EQ(poisonedTiles(), allTilesBut({{1, 0}, {1, 1}, {1, 2}, {1, 3}}));
    expectFreshOutside(strokes, allTilesBut({{1, 0}, {1, 1}, {1, 2}, {1, 3}}));
}

TEST_F(RasterIncrementalTest, WindingTopStrokeDrawsOnlyItselfWhereItNeverWas) {
    std::vector<Stroke> strokes{line(PaintMode::Erase, 30.0f, {{0, 0, 1}, {511, 511, 1}}),
                                line(PaintMode::Erase, 10.0f, {{30, 30, 1}, {480, 30, 1}})};
    render(strokes);
    strokes[1].points.pushBack({480, 480, 1});
    render(strokes);
    // The stroke's box now spans the raster, but it has covered only the top
    // row and the right column of tiles. Its new segment along the bottom
    // row reaches tiles it never covered: there the stack below is already
    // in the planes, and only the top is drawn (on the poison, which stays).
    strokes[1].points.pushBack({30, 480, 1});
    const TileSet neverCovered{{1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}};
    poisonAllBut(allTilesBut(neverCovered));
    render(strokes);
    EXPECT_EQ(poisonedTiles(), neverCovered);
    expectFreshOutside(strokes, neverCovered);
}

TEST_F(RasterIncrementalTest, AppendedStrokeDrawsOnlyItsTiles) {
    std::vector<Stroke> strokes{line(PaintMode::Erase, 30.0f, {{0, 0, 1}, {511, 511, 1}})};
    render(strokes);
    strokes.push_back(line(PaintMode::Restore, 5.0f, {{300, 20, 1}, {300, 100, 1}}));
    // Box x 295..305, y 15..105: column 4, rows 0 and 1.
    const TileSet reached{{4, 0}, {4, 1}};
    poisonAllBut(reached);
    render(strokes);
    EXPECT_EQ(poisonedTiles(), allTilesBut(reached));
    expectFreshOutside(strokes, allTilesBut(reached));
}

TEST_F(RasterIncrementalTest, TopOpacityChangeRestoresSavedPlanesUnderIt) {
    std::vector<Stroke> strokes{line(PaintMode::Erase, 30.0f, {{0, 0, 1}, {511, 511, 1}}),
                                line(PaintMode::Restore, 10.0f, {{70, 70, 1}, {180, 70, 1}})};
    render(strokes);
    strokes[1].opacity = 0.5f;
    // Box x 60..190, y 60..80: columns 0 to 2, rows 0 and 1; every one of
    // them has saved planes and is restored, poisoned or not.
    poisonAllBut({});
    render(strokes);
    const TileSet redrawn{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    EXPECT_EQ(poisonedTiles(), allTilesBut(redrawn));
    expectFreshOutside(strokes, allTilesBut(redrawn));
}

TEST_F(RasterIncrementalTest, SwitchedOffTopShowsTheSavedPlanesBelow) {
    std::vector<Stroke> strokes{line(PaintMode::Erase, 30.0f, {{0, 0, 1}, {511, 511, 1}}),
                                line(PaintMode::Restore, 10.0f, {{70, 70, 1}, {180, 70, 1}})};
    render(strokes);
    strokes[1].enabled = false;
    poisonAllBut({});
    render(strokes);
    const TileSet redrawn{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    EXPECT_EQ(poisonedTiles(), allTilesBut(redrawn));
    expectFreshOutside(strokes, allTilesBut(redrawn));
}

TEST_F(RasterIncrementalTest, DeletingAMiddleStrokeMarksOnlyItsTiles) {
    std::vector<Stroke> strokes{line(PaintMode::Erase, 10.0f, {{30, 30, 1}}),
                                line(PaintMode::Erase, 10.0f, {{230, 230, 1}}),
                                line(PaintMode::Erase, 10.0f, {{430, 430, 1}})};
    render(strokes);
    strokes.erase(strokes.begin() + 1);
    // Box 220..240: tile (3, 3) only. It has no saved planes, so it is redrawn
    // from scratch even though poisoned.
    poisonAllBut({});
    render(strokes);
    EXPECT_EQ(poisonedTiles(), allTilesBut({{3, 3}}));
    expectFreshOutside(strokes, allTilesBut({{3, 3}}));
}

TEST_F(RasterIncrementalTest, TimeThatShowsAStrokeMarksExactlyItsTiles) {
    std::vector<Stroke> strokes{line(PaintMode::Erase, 10.0f, {{30, 30, 1}}),
                                line(PaintMode::Erase, 10.0f, {{230, 230, 1}})};
    strokes[0].lifetime = StrokeLifetime::Single;
    strokes[0].start = 3;
    render(strokes);
    g.timeValue = 3;
    poisonAllBut({});
    render(strokes);
    EXPECT_EQ(poisonedTiles(), allTilesBut({{0, 0}}));
    expectFreshOutside(strokes, allTilesBut({{0, 0}}));
}

TEST_F(RasterIncrementalTest, InvertAmongTheChangedStrokesMarksEveryTile) {
    std::vector<Stroke> strokes{line(PaintMode::Erase, 10.0f, {{30, 30, 1}})};
    render(strokes);
    Stroke inv;
    inv.mode = PaintMode::Invert;
    strokes.insert(strokes.begin(), inv);
    poisonAllBut({});
    render(strokes);
    EXPECT_TRUE(poisonedTiles().empty());
    expectFreshOutside(strokes, {});
}

TEST_F(RasterIncrementalTest, GeometryChangeRedrawsEverything) {
    std::vector<Stroke> strokes{line(PaintMode::Erase, 10.0f, {{30, 30, 1}})};
    render(strokes);
    g.originX = 0.5;
    poisonAllBut({});
    render(strokes);
    EXPECT_TRUE(poisonedTiles().empty());
    expectFreshOutside(strokes, {});
}

TEST_F(RasterIncrementalTest, MarkedTopStrokeIsExtendedInPlace) {
    // The painter appends through access it keeps, so the cache must copy the
    // points; later calls append only the new ones to that copy, and extend
    // the stroke's sampling record instead of rebuilding it.
    std::vector<Stroke> strokes{line(PaintMode::Erase, 6.0f, {{10, 10, 1}})};
    strokes[0].points.mutablePoints(true).push_back({20, 12, 1});
    render(strokes);
    const auto* storage = cache->strokes[0].points.storage();
    const StrokeSampleCache* record = cache->sampleCaches[0].get();
    ASSERT_NE(storage, strokes[0].points.storage());
    cache->strokes[0].points.reserve(64);  // room, so in-place appends keep the vector
    storage = cache->strokes[0].points.storage();
    const Point* data = cache->strokes[0].points.data();
    for (int i = 0; i < 20; ++i) {
        strokes[0].points.mutablePoints(true).push_back(
            {30.0f + 10.0f * float(i), 14.0f + float(i), 1});
        strokes[0].id = 100 + std::uint64_t(i);
        render(strokes);
        EXPECT_EQ(cache->strokes[0].points.storage(), storage);
        EXPECT_EQ(cache->strokes[0].points.data(), data);
        EXPECT_EQ(cache->sampleCaches[0].get(), record);
        EXPECT_EQ(cache->strokes[0].points.size(), strokes[0].points.size());
        EXPECT_EQ(cache->strokes[0].id, strokes[0].id);
    }
    std::unique_ptr<RasterCache> fresh;
    renderMaskRaster(fresh, strokes, g, AbortCheck());
    EXPECT_EQ(std::memcmp(cache->planeB.data(), fresh->planeB.data(),
                          cache->planeB.size() * sizeof(float)),
              0);
    EXPECT_EQ(cache->sampleCaches[0]->cumulativeDistance,
              fresh->sampleCaches[0]->cumulativeDistance);
}

TEST_F(RasterIncrementalTest, TilesRememberTheWalkedTopStroke) {
    std::vector<Stroke> strokes{line(PaintMode::Erase, 6.0f, {{10, 10, 1}, {40, 10, 1}})};
    render(strokes);
    ASSERT_TRUE(cache->tiles[0]);
    EXPECT_EQ(cache->tiles[0]->stampedPoints, 2u);
    strokes[0].points.pushBack({50, 20, 1});
    render(strokes);
    EXPECT_EQ(cache->tiles[0]->stampedPoints, 3u);
    // A change that is not an append forgets the walk.
    strokes[0].hardness = 0.5f;
    render(strokes);
    EXPECT_EQ(cache->tiles[0]->stampedPoints, 3u);  // walked again from scratch
    EXPECT_EQ(cache->cachedTileCount, 1u);
}

TEST_F(RasterIncrementalTest, EmptyStackResetsMarkedTiles) {
    std::vector<Stroke> strokes{line(PaintMode::Erase, 10.0f, {{30, 30, 1}})};
    render(strokes);
    strokes.clear();
    render(strokes);
    for (std::size_t i = 0; i < cache->planeA.size(); ++i) {
        ASSERT_EQ(cache->planeA[i], 0.0f);
        ASSERT_EQ(cache->planeB[i], 1.0f);
    }
}

TEST_F(RasterIncrementalTest, AbortLeavesTheCacheInvalidAndTheNextCallRebuilds) {
    std::vector<Stroke> strokes{line(PaintMode::Erase, 30.0f, {{0, 0, 1}, {511, 511, 1}})};
    render(strokes);
    strokes.push_back(line(PaintMode::Restore, 40.0f, {{0, 500, 1}, {500, 0, 1}}));
    int calls = 0;
    EXPECT_THROW(renderMaskRaster(cache, strokes, g, [&] { return ++calls > 1; }), RenderAborted);
    EXPECT_FALSE(cache->valid);
    for (const auto& t : cache->tiles) {
        EXPECT_FALSE(t && t->busy);
    }
    render(strokes);
    expectFreshOutside(strokes, {});
}

TEST_F(RasterIncrementalTest, BeyondTheTileLimitTheLeastRecentlyUsedIdleTileGoes) {
    // 27 x 27 tiles; an Invert top stroke touches all 729 of them.
    g = square(27 * 64);
    Stroke inv;
    inv.mode = PaintMode::Invert;
    std::vector<Stroke> strokes{line(PaintMode::Erase, 10.0f, {{30, 30, 1}}), inv};
    render(strokes);
    EXPECT_EQ(cache->cachedTileCount, kMaxCachedTiles);
    std::uint64_t held = 0;
    for (const auto& t : cache->tiles) {
        held += t ? 1 : 0;
    }
    EXPECT_EQ(held, kMaxCachedTiles);
    // Switching the Invert off restores or redraws every tile all the same.
    strokes[1].enabled = false;
    render(strokes);
    expectFreshOutside(strokes, {});
}

TEST(RasterTileLimitTest, LeastRecentlyUsedIdleTileGoesAndPendingTilesAreSpared) {
    // Two rows of 704 tiles. A thin stroke along row 1 grows right by 5 tiles a
    // call (6 dirty tiles: serial, so the jobs run in marking order).
    RasterGeometry g;
    g.width = 704 * 64;
    g.height = 128;
    std::unique_ptr<RasterCache> cache;
    std::vector<Stroke> strokes{line(PaintMode::Erase, 2.0f, {{32, 100, 1}})};
    renderMaskRaster(cache, strokes, g, AbortCheck());
    const int calls = 140;
    for (int k = 1; k <= calls; ++k) {
        strokes[0].points.pushBack({32.0f + 320.0f * float(k), 100, 1});
        renderMaskRaster(cache, strokes, g, AbortCheck());
        ASSERT_LE(cache->cachedTileCount, kMaxCachedTiles);
    }
    // Tiles were last used in column order, so the ones kept are the 682
    // rightmost: columns 19 to 700 of row 1.
    const std::uint64_t across = 704;
    const int last = 5 * calls;  // the column of the last point
    EXPECT_EQ(cache->cachedTileCount, kMaxCachedTiles);
    for (int c = 0; c <= last; ++c) {
        EXPECT_EQ(bool(cache->tiles[across + std::uint64_t(c)]), c > last - 682) << "column " << c;
    }

    // Up and left into row 0: the old stroke marks tile (700, 1), then the new
    // segment marks row 0, columns 698 to 700 (new tiles, made in that order)
    // and row 1, columns 698 and 699 (held, still Pending while row 0 is
    // made). Tile (698, 1) gets the smallest stamp: the Pending pass spares it
    // (the same tile object is there afterwards) and the least recently used
    // idle tiles go instead.
    RasterTile* const spared = cache->tiles[across + 698].get();
    ASSERT_NE(spared, nullptr);
    spared->lruStamp = 0;
    strokes[0].points.pushBack({32.0f + 320.0f * float(calls) - 128.0f, 30, 1});
    renderMaskRaster(cache, strokes, g, AbortCheck());
    EXPECT_EQ(cache->tiles[across + 698].get(), spared);
    for (std::uint64_t c : {698u, 699u, 700u}) {
        EXPECT_TRUE(cache->tiles[c]) << "row 0, column " << c;
    }
    for (int c = last - 681; c < last - 678; ++c) {
        EXPECT_FALSE(cache->tiles[across + std::uint64_t(c)]) << c;
    }
    EXPECT_TRUE(cache->tiles[across + std::uint64_t(last - 678)]);
    EXPECT_EQ(cache->cachedTileCount, kMaxCachedTiles);
    for (const auto& t : cache->tiles) {
        EXPECT_FALSE(t && t->busy);
    }

    std::unique_ptr<RasterCache> fresh;
    renderMaskRaster(fresh, strokes, g, AbortCheck());
    EXPECT_EQ(std::memcmp(cache->planeB.data(), fresh->planeB.data(),
                          cache->planeB.size() * sizeof(float)),
              0);
}

}  // namespace
}  // namespace brenvallis
