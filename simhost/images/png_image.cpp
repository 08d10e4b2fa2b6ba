#include "simhost/images/png_image.h"

#include <climits>
#include <cstring>
#include <memory>

// Built from their own folder as system headers, so their warnings stay out.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace brenvallis::simhost {
namespace {

// stb's reasons are terse and may be missing; say at least what failed.
std::string decodeFailure() {
    const char* reason = stbi_failure_reason();
    if (reason == nullptr || *reason == '\0') {
        return "not a decodable PNG";
    }
    if (std::strcmp(reason, "outofmem") == 0) {
        return "out of memory while decoding";
    }
    return std::string("not a decodable PNG (") + reason + ")";
}

template <class Channel>
bool takePixels(Channel* pixels, int w, int h, std::vector<Channel>& out, std::string& error) {
    if (pixels == nullptr) {
        error = decodeFailure();
        return false;
    }
    struct Free {
        void operator()(Channel* p) const { stbi_image_free(p); }
    };
    const std::unique_ptr<Channel, Free> owned(pixels);
    out.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    return true;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// What the chunk walk learns of the image: the header's fields and the
// image data, so that its inflated size can be checked before the decoder
// inflates it.
struct PngLayout {
    bool header = false;  // an IHDR chunk came first
    std::uint32_t width = 0, height = 0;
    std::uint8_t depth = 0, colorType = 0, interlace = 0;
    bool raw = false;                // a CgBI chunk: the data has no zlib header
    std::vector<std::uint8_t> data;  // every IDAT chunk's bytes, in order
};

// Walks the chunks before the decoder does. The decoder takes memory for a
// chunk's stated length before it reads the chunk, so a few bytes claiming a
// 2 GB chunk would cost 2 GB: a chunk that runs past the end of the file is
// refused here. Empty IDAT chunks carry no data, but the decoder copies a
// leading one into a buffer it has not made yet (a null pointer), so they
// are dropped into `cleaned`. Bytes after IEND, and a file without the PNG
// signature, are left to the decoder.
bool checkChunks(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& cleaned,
                 PngLayout& layout, std::string& error) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr std::size_t kFrame = 12;  // length, type, CRC
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) {
        return true;
    }
    std::vector<std::size_t> empty;
    bool first = true;
    for (std::size_t at = sizeof kSignature; at < size;) {
        const std::uint32_t length = size - at >= kFrame ? bigEndian32(data + at) : 0;
        if (size - at < kFrame || length > size - at - kFrame) {
            error = "not a decodable PNG (a chunk runs past the end of the file)";
            return false;
        }
        const std::uint8_t* type = data + at + 4;
        const std::uint8_t* body = data + at + 8;
        if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        if (std::memcmp(type, "CgBI", 4) == 0) {
            layout.raw = true;
        }
        if (std::memcmp(type, "IHDR", 4) == 0 && length == 13 && (first || layout.raw) &&
            !layout.header) {
            layout.header = true;
            layout.width = bigEndian32(body);
            layout.height = bigEndian32(body + 4);
            layout.depth = body[8];
            layout.colorType = body[9];
            layout.interlace = body[12];
        }
        if (std::memcmp(type, "IDAT", 4) == 0) {
            layout.data.insert(layout.data.end(), body, body + length);
        }
        if (length == 0 && std::memcmp(type, "IDAT", 4) == 0) {
            empty.push_back(at);
        }
        first = false;
        at += kFrame + length;
    }
    std::size_t from = 0;
    for (const std::size_t at : empty) {
        cleaned.insert(cleaned.end(), data + from, data + at);
        from = at + kFrame;
    }
    if (!empty.empty()) {
        cleaned.insert(cleaned.end(), data + from, data + size);
    }
    return true;
}

// The bytes the image data of this header inflates to: a filter byte and
// the packed pixels of every row, of each of the seven interlace passes
// when interlaced. 0 for a header the decoder will refuse anyway.
std::uint64_t inflatedSize(const PngLayout& layout) {
    int channels = 0;
    switch (layout.colorType) {
        case 0:
        case 3:
            channels = 1;
            break;
        case 2:
            channels = 3;
            break;
        case 4:
            channels = 2;
            break;
        case 6:
            channels = 4;
            break;
        default:
            return 0;
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(channels) * layout.depth;
    const auto rows = [bits](std::uint64_t w, std::uint64_t h) -> std::uint64_t {
        return w == 0 || h == 0 ? 0 : h * (1 + (w * bits + 7) / 8);
    };
    if (layout.interlace == 0) {
        return rows(layout.width, layout.height);
    }
    static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t total = 0;
    for (const auto& p : kPasses) {
        const std::uint64_t w = layout.width > static_cast<std::uint32_t>(p[0])
                                    ? (layout.width - p[0] + p[2] - 1) / p[2]
                                    : 0;
        const std::uint64_t h = layout.height > static_cast<std::uint32_t>(p[1])
                                    ? (layout.height - p[1] + p[3] - 1) / p[3]
                                    : 0;
        total += rows(w, h);
    }
    return total;
}

// The decoder grows its buffer for whatever the image data inflates to, so
// a small file declaring a 1 x 1 image could take gigabytes. The data is
// inflated here first into a buffer one byte larger than the header allows;
// data that fills it is refused. Data that does not inflate is left to the
// decoder, which says why.
bool checkInflatedSize(const PngLayout& layout, std::string& error) {
    const std::uint64_t declared = inflatedSize(layout);
    if (!layout.header || declared == 0 || layout.data.empty() ||
        declared >= static_cast<std::uint64_t>(INT_MAX) ||
        layout.data.size() > static_cast<std::size_t>(INT_MAX)) {
        return true;
    }
    std::vector<char> out(static_cast<std::size_t>(declared) + 1);
    const auto* in = reinterpret_cast<const char*>(layout.data.data());
    const int n = static_cast<int>(layout.data.size());
    const int got =
        layout.raw
            ? stbi_zlib_decode_noheader_buffer(out.data(), static_cast<int>(out.size()), in, n)
            : stbi_zlib_decode_buffer(out.data(), static_cast<int>(out.size()), in, n);
    const char* reason = stbi_failure_reason();
    if (got > static_cast<int>(declared) ||
        (got < 0 && reason != nullptr && std::strcmp(reason, "output buffer limit") == 0)) {
        error = "not a decodable PNG (its image data inflates past the " +
                std::to_string(declared) + " bytes of the " + std::to_string(layout.width) + " x " +
                std::to_string(layout.height) + " image its header declares)";
        return false;
    }
    return true;
}

void appendToVector(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

double RgbaImage::unit(int x, int y, int k) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                              4 +
                          static_cast<std::size_t>(k);
    return bitsPerChannel == 16 ? rgba16[i] / 65535.0 : rgba[i] / 255.0;
}

bool decodePng(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels, RgbaImage& image,
               std::string& error) {
    image = RgbaImage{};
    std::vector<std::uint8_t> cleaned;
    PngLayout layout;
    if (!checkChunks(data, size, cleaned, layout, error)) {
        return false;
    }
    if (!cleaned.empty()) {
        data = cleaned.data();
        size = cleaned.size();
    }
    if (size > static_cast<std::size_t>(INT_MAX)) {
        error = "file too large for a PNG";
        return false;
    }
    const int n = static_cast<int>(size);
    int w = 0, h = 0, channels = 0;
    if (stbi_info_from_memory(data, n, &w, &h, &channels) == 0 || w <= 0 || h <= 0) {
        error = decodeFailure();
        return false;
    }
    const std::int64_t pixels = static_cast<std::int64_t>(w) * h;
    if (maxPixels >= 0 && pixels > maxPixels) {
        image.width = w;
        image.height = h;
        error = std::to_string(w) + " x " + std::to_string(h) + " is " + std::to_string(pixels) +
                " pixels, more than " + std::to_string(maxPixels);
        return false;
    }
    if (!checkInflatedSize(layout, error)) {
        return false;
    }
    bool ok;
    if (stbi_is_16_bit_from_memory(data, n) != 0) {
        image.bitsPerChannel = 16;
        ok = takePixels(stbi_load_16_from_memory(data, n, &w, &h, &channels, 4), w, h, image.rgba16,
                        error);
    } else {
        ok = takePixels(stbi_load_from_memory(data, n, &w, &h, &channels, 4), w, h, image.rgba,
                        error);
    }
    if (!ok) {
        image = RgbaImage{};
        return false;
    }
    image.width = w;
    image.height = h;
    return true;
}

bool readPng(const std::string& path, RgbaImage& image, std::string& error,
             std::int64_t maxPixels) {
    std::vector<std::uint8_t> file;
    if (const FileStatus read = readFileBytes(path, file); !read) {
        error = read.error;
        return false;
    }
    if (!decodePng(file.data(), file.size(), maxPixels, image, error)) {
        error = "cannot use " + path + ": " + error;
        return false;
    }
    return true;
}

std::vector<std::uint8_t> encodePng(const RgbaImage& image) {
    std::vector<std::uint8_t> encoded;
    if (image.bitsPerChannel != 8 || image.width <= 0 || image.height <= 0 ||
        image.width > INT_MAX / 4 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return {};
    }
    if (stbi_write_png_to_func(&appendToVector, &encoded, image.width, image.height, 4,
                               image.rgba.data(), image.width * 4) == 0) {
        return {};
    }
    return encoded;
}

FileStatus writePng(const std::string& path, const RgbaImage& image) {
    const std::vector<std::uint8_t> encoded = encodePng(image);
    if (encoded.empty()) {
        return {"cannot encode " + path + " as PNG"};
    }
    return writeFileBytes(path, encoded);
}

}  // namespace brenvallis::simhost
