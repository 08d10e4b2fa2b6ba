// The stamping loops' two forms against the per-pixel rule of
// core/dab_coverage.h, on randomised dabs and buffers and on the values where
// a rule's test flips (the rim, the edge of the hard core, a value at the
// level, a value one step below 1).
#include "core/dab_stamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/dab_pixel_box.h"
#include "core/dab_walk.h"

namespace brenvallis {
namespace {

// A random dab reaching into the tile at (64, 128), with the pixel span the
// engine takes (pixel centres inside the box, clipped to the tile).
bool randomPlacement(std::mt19937& rng, DabPlacement& d) {
    auto unit = [&] { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
    const double pixels[] = {1.0, 0.75, 1.5, 0.3 + unit() * 2.0};
    const double radii[] = {1e-3, 0.3, 0.5 + unit() * 40.0, 100.0 * unit() + 0.1};
    const double aspects[] = {1.0, 2.0, 0.5, 0.9};
    d.originX = unit() < 0.5 ? 0.0 : unit() * 100.0 - 50.0;
    d.originY = unit() < 0.5 ? 0.0 : unit() * 100.0 - 50.0;
    d.pixelWidth = pixels[rng() % 4];
    d.pixelHeight = pixels[rng() % 4];
    d.radius = radii[rng() % 4];
    d.aspect = aspects[rng() % 4];
    d.x0 = 64;
    d.y0 = 128;
    // The centre anywhere from a little left of the tile to a little right.
    d.x = d.originX + (d.x0 - 20.0 + unit() * 104.0) * d.pixelWidth;
    d.y = d.originY + (d.y0 - 20.0 + unit() * 104.0) * d.pixelHeight;
    if (unit() < 0.2) {  // on a pixel centre
        d.x = d.originX + (d.x0 + std::floor(unit() * 64.0) + 0.5) * d.pixelWidth;
    }
    const double rx = d.radius / d.aspect;
    const int width = 1024, height = 1024;
    d.c0 = std::max(d.x0, firstPixelIndex(d.x - rx, d.originX, d.pixelWidth, width)) - d.x0;
    d.c1 =
        std::min(d.x0 + kTileSize, endPixelIndex(d.x + rx, d.originX, d.pixelWidth, width)) - d.x0;
    d.r0 = std::max(d.y0, firstPixelIndex(d.y - d.radius, d.originY, d.pixelHeight, height)) - d.y0;
    d.r1 = std::min(d.y0 + kTileSize,
                    endPixelIndex(d.y + d.radius, d.originY, d.pixelHeight, height)) -
           d.y0;
    return d.c0 < d.c1 && d.r0 < d.r1;
}

DabStampRule randomRule(std::mt19937& rng) {
    auto unit = [&] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); };
    const float hards[] = {0.0f, 0.5f, 1.0f, 1.0f - 1.0f / 16777216.0f, unit()};
    const float flows[] = {1.0f, 0.1f, unit()};
    const float levels[] = {1.0f, 1.0f, 0.5f, unit() + 1e-6f};
    return {levels[rng() % 4], flows[rng() % 3], dabFalloffShape<float>(hards[rng() % 5])};
}

// A buffer as stamping leaves one: values in [0, 1], many of them at 1 or
// at the level, some one step below 1; full bits only on chunks all at 1.
struct Buffer {
    std::vector<float> values = std::vector<float>(kTilePixels);
    std::uint8_t full[kTileSize] = {};

    Buffer(std::mt19937& rng, float level) {
        const float specials[] = {0.0f, 1.0f, level, std::nextafter(1.0f, 0.0f),
                                  std::nextafter(level, 0.0f)};
        for (int r = 0; r < kTileSize; ++r) {
            for (int chunk = 0; chunk < kStampChunks; ++chunk) {
                float* px = values.data() + r * kTileSize + chunk * kStampLanes;
                const unsigned kind = rng() % 4;
                for (int l = 0; l < kStampLanes; ++l) {
                    const unsigned pick = rng() % 8;
                    px[l] = kind == 0   ? 1.0f
                            : kind == 1 ? 0.0f
                            : pick < 5  ? specials[pick]
                                        : std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
                }
                if (kind == 0 && rng() % 2 == 0) {
                    full[r] = std::uint8_t(full[r] | (1u << chunk));
                }
            }
        }
    }
    StrokeBufferView view() { return {values.data(), full}; }
};

// The rule pixel by pixel: the shared falloff and rise at d2 = u2 + w2 over
// the dab's columns and rows.
void stampByThePixelRule(const DabFootprint& f, int c0, int c1, std::vector<float>& values) {
    for (int r = f.row0; r < f.row1; ++r) {
        for (int c = c0; c < c1; ++c) {
            const float d2 = f.u2[c] + f.w2[r];
            if (d2 > 1.0f) {
                continue;
            }
            float& b = values[std::size_t(r * kTileSize + c)];
            b = raiseStrokeValue(b, f.rule.level, dabFalloff(d2, f.rule.shape) * f.rule.flow);
        }
    }
}

void expectSoundFullBits(const Buffer& b, int trial) {
    for (int r = 0; r < kTileSize; ++r) {
        for (int chunk = 0; chunk < kStampChunks; ++chunk) {
            if (!(b.full[r] & (1u << chunk))) {
                continue;
            }
            for (int l = 0; l < kStampLanes; ++l) {
                ASSERT_EQ(b.values[std::size_t(r * kTileSize + chunk * kStampLanes + l)], 1.0f)
                    << "trial " << trial << " row " << r << " chunk " << chunk;
            }
        }
    }
}

TEST(DabStampTest, BothMeasuresGiveTheDistancesOfThePixelRule) {
    std::mt19937 rng(3);
    // Both forms where the processor runs the AVX2 one, else the portable form.
    const bool withAvx2 = avx2StampingAvailable();
    for (int trial = 0; trial < 3000; ++trial) {
        DabPlacement d;
        if (!randomPlacement(rng, d)) {
            continue;
        }
        DabFootprint portable, avx2;
        measureFootprintPortable(d, portable);
        for (int c = portable.chunk0; c < portable.chunk1; ++c) {
            const double cx = d.originX + (double(d.x0 + c) + 0.5) * d.pixelWidth;
            const double u = (cx - d.x) * d.aspect / d.radius;
            const float want = c >= d.c0 && c < d.c1 ? float(u * u) : kOutsideDab;
            ASSERT_EQ(portable.u2[c], want) << "trial " << trial << " column " << c;
        }
        for (int r = d.r0; r < d.r1; ++r) {
            const double w =
                (d.originY + (double(d.y0 + r) + 0.5) * d.pixelHeight - d.y) / d.radius;
            ASSERT_EQ(portable.w2[r], float(w * w)) << "trial " << trial << " row " << r;
        }
        ASSERT_EQ(portable.chunk0 % kStampLanes, 0);
        ASSERT_LE(portable.chunk0, d.c0);
        ASSERT_GE(portable.chunk1, d.c1);
        if (!withAvx2) {
            continue;
        }
        measureFootprintAvx2(d, avx2);
        ASSERT_EQ(avx2.chunk0, portable.chunk0);
        ASSERT_EQ(avx2.chunk1, portable.chunk1);
        ASSERT_EQ(avx2.row0, portable.row0);
        ASSERT_EQ(avx2.row1, portable.row1);
        const std::size_t columns = std::size_t(portable.chunk1 - portable.chunk0);
        ASSERT_EQ(std::memcmp(avx2.u2 + portable.chunk0, portable.u2 + portable.chunk0,
                              columns * sizeof(float)),
                  0)
            << "trial " << trial;
        ASSERT_EQ(std::memcmp(avx2.chunkMin, portable.chunkMin, sizeof avx2.chunkMin), 0);
        ASSERT_EQ(std::memcmp(avx2.chunkMax, portable.chunkMax, sizeof avx2.chunkMax), 0);
        ASSERT_EQ(std::memcmp(avx2.w2 + d.r0, portable.w2 + d.r0,
                              std::size_t(d.r1 - d.r0) * sizeof(float)),
                  0)
            << "trial " << trial;
    }
}

// A dab found by search whose distance at column 54 rounds to another float
// when the division by the radius is taken as a product with its reciprocal:
// 0.0737303495 by the rule, 0.0737303421 by the product.
TEST(DabStampTest, TheMeasureDividesByTheRadius) {
    DabPlacement d;
    d.x = 124.0121264687121;
    d.y = 150.0;
    d.radius = 20.3;
    d.x0 = 64;
    d.y0 = 128;
    d.c0 = 40;
    d.c1 = 64;
    d.r0 = 2;
    d.r1 = 42;
    const double u = (118.5 - d.x) / d.radius;
    ASSERT_NE(float(u * u),
              float((118.5 - d.x) * (1.0 / d.radius) * ((118.5 - d.x) * (1.0 / d.radius))));
    DabFootprint portable;
    measureFootprintPortable(d, portable);
    EXPECT_EQ(portable.u2[54], float(u * u));
    if (avx2StampingAvailable()) {
        DabFootprint avx2;
        measureFootprintAvx2(d, avx2);
        EXPECT_EQ(avx2.u2[54], float(u * u));
    }
}

TEST(DabStampTest, BothStampsGiveThePixelRuleBitForBit) {
    std::mt19937 rng(5);
    // Both forms where the processor runs the AVX2 one, else the portable form.
    const bool withAvx2 = avx2StampingAvailable();
    int placed = 0, stamped = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        DabPlacement d;
        if (!randomPlacement(rng, d)) {
            continue;
        }
        ++placed;
        DabFootprint f;
        f.rule = randomRule(rng);
        measureFootprintPortable(d, f);
        Buffer start(rng, f.rule.level);

        std::vector<float> want = start.values;
        stampByThePixelRule(f, d.c0, d.c1, want);
        Buffer portable = start;
        stampFootprintPortable(f, portable.view());
        ASSERT_EQ(std::memcmp(portable.values.data(), want.data(), sizeof(float) * kTilePixels), 0)
            << "trial " << trial;
        expectSoundFullBits(portable, trial);
        if (withAvx2) {
            Buffer avx2 = start;
            stampFootprintAvx2(f, avx2.view());
            ASSERT_EQ(std::memcmp(avx2.values.data(), want.data(), sizeof(float) * kTilePixels), 0)
                << "trial " << trial;
            expectSoundFullBits(avx2, trial);
        }
        stamped += std::memcmp(want.data(), start.values.data(), sizeof(float) * kTilePixels) != 0;
    }
    EXPECT_GT(stamped, placed / 2);  // most dabs changed something
}

// Distances set by hand where each test of the rule flips: exactly on the
// rim (d2 = 1, inside), just beyond it, exactly on the edge of the hard core
// (falloff 1), just beyond that, the centre, and an overflowed distance.
TEST(DabStampTest, EdgesOfTheRimAndTheCoreMatchThePixelRule) {
    const float justAboveOne = std::nextafter(1.0f, 2.0f);
    const float u2Row[kStampLanes] = {0.75f, 1.0f,   justAboveOne,
                                      0.25f, 0.0f,   std::numeric_limits<float>::infinity(),
                                      0.5f,  0.9999f};
    const float w2Rows[] = {0.0f, 0.25f, std::nextafter(0.25f, 1.0f), 1.0f, 0.5f};
    const float hards[] = {0.5f, 0.0f, 1.0f, std::sqrt(0.75f)};
    const float levels[] = {1.0f, 0.5f};
    // Both forms where the processor runs the AVX2 one, else the portable form.
    const bool withAvx2 = avx2StampingAvailable();
    for (float hardness : hards) {
        for (float level : levels) {
            DabFootprint f;
            f.rule = {level, 0.4f, dabFalloffShape<float>(hardness)};
            f.chunk0 = 16;
            f.chunk1 = 24;
            for (float& v : f.u2) {
                v = kOutsideDab;
            }
            for (int l = 0; l < kStampLanes; ++l) {
                f.u2[16 + l] = u2Row[l];
            }
            for (int chunk = 0; chunk < kStampChunks; ++chunk) {
                f.chunkMin[chunk] = f.chunkMax[chunk] = kOutsideDab;
            }
            f.chunkMin[2] = 0.0f;
            f.chunkMax[2] = std::numeric_limits<float>::infinity();
            f.row0 = 10;
            f.row1 = 10 + int(std::size(w2Rows));
            for (int r = f.row0; r < f.row1; ++r) {
                f.w2[r] = w2Rows[r - f.row0];
            }

            std::vector<float> start(kTilePixels, 0.25f);
            start[10 * kTileSize + 20] = level;  // at the level: stays
            start[11 * kTileSize + 20] = 1.0f;
            std::vector<float> want = start;
            stampByThePixelRule(f, 16, 24, want);
            std::uint8_t full[kTileSize] = {};
            std::vector<float> portable = start;
            stampFootprintPortable(f, {portable.data(), full});
            EXPECT_EQ(std::memcmp(portable.data(), want.data(), sizeof(float) * kTilePixels), 0)
                << hardness << " " << level;
            if (withAvx2) {
                std::uint8_t fullAvx2[kTileSize] = {};
                std::vector<float> avx2 = start;
                stampFootprintAvx2(f, {avx2.data(), fullAvx2});
                EXPECT_EQ(std::memcmp(avx2.data(), want.data(), sizeof(float) * kTilePixels), 0)
                    << hardness << " " << level;
            }
            // Inside the rim values rise; on the rim the falloff is 0 unless
            // the dab is hard; beyond it nothing changes.
            EXPECT_NE(want[10 * kTileSize + 19], 0.25f);
            EXPECT_EQ(want[10 * kTileSize + 17] != 0.25f, hardness == 1.0f);
            EXPECT_EQ(want[10 * kTileSize + 18], 0.25f);
            EXPECT_EQ(want[10 * kTileSize + 21], 0.25f);
        }
    }
}

// A chunk whose full bit is set is left alone, and a dab that brings a whole
// chunk to 1 sets its bit, in both forms.
TEST(DabStampTest, FullChunksAreSkippedAndMarked) {
    // Both forms where the processor runs the AVX2 one, else the portable form.
    const bool withAvx2 = avx2StampingAvailable();
    DabFootprint f;
    f.rule = {1.0f, 1.0f, dabFalloffShape<float>(1.0f)};  // opaque, hard: every pixel to 1
    f.chunk0 = 0;
    f.chunk1 = 16;
    for (int c = 0; c < 16; ++c) {
        f.u2[c] = 0.0f;
    }
    for (int chunk = 0; chunk < kStampChunks; ++chunk) {
        f.chunkMin[chunk] = f.chunkMax[chunk] = chunk < 2 ? 0.0f : kOutsideDab;
    }
    f.row0 = 0;
    f.row1 = 2;
    f.w2[0] = f.w2[1] = 0.0f;
    for (bool avx2 : {false, true}) {
        if (avx2 && !withAvx2) {
            continue;
        }
        std::vector<float> values(kTilePixels, 0.5f);
        std::uint8_t full[kTileSize] = {};
        full[0] = 0x2;  // claims chunk 1 of row 0 is full: it is skipped
        (avx2 ? stampFootprintAvx2 : stampFootprintPortable)(f, {values.data(), full});
        EXPECT_EQ(values[0], 1.0f) << avx2;
        EXPECT_EQ(values[8], 0.5f) << avx2;
        EXPECT_EQ(values[kTileSize + 8], 1.0f) << avx2;
        EXPECT_EQ(full[0], 0x3) << avx2;
        EXPECT_EQ(full[1], 0x3) << avx2;
        EXPECT_EQ(full[2], 0x0) << avx2;
    }
}

}  // namespace
}  // namespace brenvallis
