// The tools' PNG reader: 16-bit files at 16 bits, a reason for every
// refusal, and the size limit applied from the header before decoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/raster.h"
#include "simhost/host/plugin_limits.h"
#include "simhost/images/png_image.h"

namespace brenvallis::simhost {
namespace {

const std::string kFixtures = std::string(BV_SOURCE_DIR) + "/tests/simhost/fixtures/";

TEST(PngImageTest, SixteenBitPngKeepsEveryLevel) {
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(readPng(kFixtures + "rgba16_2x1.png", image, error)) << error;
    EXPECT_EQ(image.bitsPerChannel, 16);
    EXPECT_TRUE(image.rgba.empty());
    // Reds 0x8000 and 0x8080 differ only below the top byte.
    EXPECT_EQ(image.rgba16,
              (std::vector<std::uint16_t>{0x8000, 0, 0xFFFF, 0xFFFF, 0x8080, 0, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(image.unit(1, 0, 0), 0x8080 / 65535.0);
}

TEST(PngImageTest, EveryRefusalHasAReason) {
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> fixture;
    ASSERT_TRUE(readFileBytes(kFixtures + "gradient_8x8.png", fixture));
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {},
        {'B', 'V', 'M', '5', ':'},
        signature,
        std::vector<std::uint8_t>(fixture.begin(), fixture.begin() + 20),  // IHDR cut short
        std::vector<std::uint8_t>(fixture.begin(), fixture.end() - 40),    // IDAT cut short
    };
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        RgbaImage image;
        std::string error;
        EXPECT_FALSE(decodePng(inputs[k].data(), inputs[k].size(), kAnyPixelCount, image, error))
            << k;
        EXPECT_EQ(error.rfind("not a decodable PNG", 0), 0u) << k << ": " << error;
        EXPECT_TRUE(image.rgba.empty() && image.rgba16.empty()) << k;
    }
    RgbaImage image;
    std::string error;
    EXPECT_FALSE(readPng(kFixtures + "missing.png", image, error));
    EXPECT_EQ(error.rfind("cannot read " + kFixtures + "missing.png: ", 0), 0u) << error;
}

// The chunks are checked before decoding: one that claims more bytes than
// the file holds is refused (the decoder would take memory for its stated
// length first); an empty IDAT chunk holds nothing and changes nothing.
TEST(PngImageTest, ChunksAreCheckedBeforeDecoding) {
    std::vector<std::uint8_t> file;
    ASSERT_TRUE(readFileBytes(kFixtures + "gradient_8x8.png", file));
    RgbaImage plain;
    std::string error;
    ASSERT_TRUE(decodePng(file.data(), file.size(), kAnyPixelCount, plain, error)) << error;

    constexpr std::size_t kAfterHeader = 8 + 25;  // signature, IHDR chunk
    std::vector<std::uint8_t> withEmpty = file;
    const std::uint8_t emptyIdat[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    withEmpty.insert(withEmpty.begin() + kAfterHeader, std::begin(emptyIdat), std::end(emptyIdat));
    RgbaImage image;
    ASSERT_TRUE(decodePng(withEmpty.data(), withEmpty.size(), kAnyPixelCount, image, error))
        << error;
    EXPECT_EQ(image.rgba, plain.rgba);

    std::vector<std::uint8_t> claiming = file;
    ASSERT_EQ(std::string(claiming.begin() + kAfterHeader + 4, claiming.begin() + kAfterHeader + 8),
              "IDAT");
    claiming[kAfterHeader] = 0x7F;  // a 2 GB chunk in a 151-byte file
    EXPECT_FALSE(decodePng(claiming.data(), claiming.size(), kAnyPixelCount, image, error));
    EXPECT_EQ(error, "not a decodable PNG (a chunk runs past the end of the file)");
}

TEST(PngImageTest, PixelLimitIsCheckedFromTheHeader) {
    struct Case {
        std::int64_t limit;
        bool decodes;
        const char* error;
    };
    for (const Case& c : {Case{64, true, ""}, Case{kAnyPixelCount, true, ""},
                          Case{63, false, "8 x 8 is 64 pixels, more than 63"}}) {
        RgbaImage image;
        std::string error;
        EXPECT_EQ(readPng(kFixtures + "gradient_8x8.png", image, error, c.limit), c.decodes)
            << c.limit;
        EXPECT_EQ(image.width, 8);
        EXPECT_EQ(image.rgba.size(), c.decodes ? 8u * 8u * 4u : 0u);
        if (!c.decodes) {
            EXPECT_EQ(error,
                      std::string("cannot use ") + kFixtures + "gradient_8x8.png: " + c.error);
        }
    }
    // 1 GB of pixels behind a 31 KB file: refused without decoding them.
    RgbaImage huge;
    std::string error;
    EXPECT_FALSE(readPng(kFixtures + "zeros_16000x16000.png", huge, error, kMaxLayerPixels));
    EXPECT_EQ(huge.width, 16000);
    EXPECT_TRUE(huge.rgba.empty());
}

TEST(PngImageTest, LayerLimitIsTheRasterEnginesLimit) {
    EXPECT_EQ(kMaxLayerPixels, brenvallis::kMaxRasterPixels);
}

TEST(PngImageTest, EveryFuzzSeedDecodes) {
    const std::filesystem::path seeds =
        std::filesystem::path(BV_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_png_image";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        RgbaImage image;
        std::string error;
        EXPECT_TRUE(readPng(entry.path().string(), image, error)) << error;
        ++count;
    }
    EXPECT_GE(count, 5);
}

TEST(PngImageTest, EightBitImageRoundTrips) {
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(readPng(kFixtures + "gradient_8x8.png", image, error)) << error;
    const std::vector<std::uint8_t> encoded = encodePng(image);
    RgbaImage again;
    ASSERT_TRUE(decodePng(encoded.data(), encoded.size(), kAnyPixelCount, again, error)) << error;
    EXPECT_EQ(again.rgba, image.rgba);
    EXPECT_TRUE(encodePng(RgbaImage{}).empty());
}

namespace inflate_bound {

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) {
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
    }
    return ~c;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void chunk(std::vector<std::uint8_t>& png, const char* type,
           const std::vector<std::uint8_t>& body) {
    put32(png, static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32(png, crc32(typed.data(), typed.size()));
}

// A PNG whose image data is `raw` zero bytes in one stored (uncompressed)
// deflate block: zlib header 78 01, block header 01, LEN, NLEN, the bytes,
// Adler-32 of the bytes.
std::vector<std::uint8_t> storedPng(std::uint32_t w, std::uint32_t h, std::uint8_t depth,
                                    std::uint8_t colorType, std::uint8_t interlace,
                                    std::size_t raw) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, w);
    put32(header, h);
    header.insert(header.end(), {depth, colorType, 0, 0, interlace});
    chunk(png, "IHDR", header);
    std::vector<std::uint8_t> z = {0x78,
                                   0x01,
                                   0x01,
                                   static_cast<std::uint8_t>(raw & 0xFF),
                                   static_cast<std::uint8_t>(raw >> 8),
                                   static_cast<std::uint8_t>(~raw & 0xFF),
                                   static_cast<std::uint8_t>((~raw >> 8) & 0xFF)};
    z.insert(z.end(), raw, 0);
    put32(z, (static_cast<std::uint32_t>(raw % 65521) << 16) | 1u);  // Adler-32 of zeros
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

}  // namespace inflate_bound

// The image data may inflate to exactly what the header declares (a filter
// byte and the packed pixels of every row, of each interlace pass), never
// one byte more.
TEST(PngImageTest, ImageDataInflatesToNoMoreThanTheHeaderDeclares) {
    struct Case {
        const char* name;
        std::uint32_t w, h;
        std::uint8_t depth, colorType, interlace;
        std::size_t declared;  // worked out by hand from the PNG rules
    };
    const Case cases[] = {
        {"grey 8-bit 4x2: 2 rows of 1 + 4", 4, 2, 8, 0, 0, 10},
        {"grey 1-bit 4x2: 2 rows of 1 + 1", 4, 2, 1, 0, 0, 4},
        {"RGBA 8-bit 3x3 interlaced: passes of 5, 5, 9, 10, 13", 3, 3, 8, 6, 1, 42},
    };
    for (const Case& c : cases) {
        for (const std::size_t raw : {c.declared, c.declared + 1}) {
            const std::vector<std::uint8_t> png =
                inflate_bound::storedPng(c.w, c.h, c.depth, c.colorType, c.interlace, raw);
            RgbaImage image;
            std::string error;
            const bool decoded = decodePng(png.data(), png.size(), kAnyPixelCount, image, error);
            if (raw == c.declared) {
                EXPECT_TRUE(decoded) << c.name << ": " << error;
                EXPECT_EQ(image.width, static_cast<int>(c.w)) << c.name;
            } else {
                EXPECT_FALSE(decoded) << c.name;
                EXPECT_NE(error.find("inflates past the " + std::to_string(c.declared) + " bytes"),
                          std::string::npos)
                    << c.name << ": " << error;
            }
        }
    }
}

}  // namespace
}  // namespace brenvallis::simhost
