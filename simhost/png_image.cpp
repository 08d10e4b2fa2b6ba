#include "simhost/png_image.h"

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
    if (reason == nullptr || *reason == '\0')
        return "not a decodable PNG";
    if (std::strcmp(reason, "outofmem") == 0)
        return "out of memory while decoding";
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

// Walks the chunks before the decoder does. The decoder takes memory for a
// chunk's stated length before it reads the chunk, so a few bytes claiming a
// 2 GB chunk would cost 2 GB: a chunk that runs past the end of the file is
// refused here. Empty IDAT chunks carry no data, but the decoder copies a
// leading one into a buffer it has not made yet (a null pointer), so they
// are dropped into `cleaned`. Bytes after IEND, and a file without the PNG
// signature, are left to the decoder.
bool checkChunks(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& cleaned,
                 std::string& error) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr std::size_t kFrame = 12;  // length, type, CRC
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return true;
    std::vector<std::size_t> empty;
    for (std::size_t at = sizeof kSignature; at < size;) {
        const std::uint32_t length = size - at >= kFrame ? bigEndian32(data + at) : 0;
        if (size - at < kFrame || length > size - at - kFrame) {
            error = "not a decodable PNG (a chunk runs past the end of the file)";
            return false;
        }
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            break;
        if (length == 0 && std::memcmp(data + at + 4, "IDAT", 4) == 0)
            empty.push_back(at);
        at += kFrame + length;
    }
    std::size_t from = 0;
    for (const std::size_t at : empty) {
        cleaned.insert(cleaned.end(), data + from, data + at);
        from = at + kFrame;
    }
    if (!empty.empty())
        cleaned.insert(cleaned.end(), data + from, data + size);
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
    if (!checkChunks(data, size, cleaned, error))
        return false;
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
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return {};
    if (stbi_write_png_to_func(&appendToVector, &encoded, image.width, image.height, 4,
                               image.rgba.data(), image.width * 4) == 0)
        return {};
    return encoded;
}

FileStatus writePng(const std::string& path, const RgbaImage& image) {
    const std::vector<std::uint8_t> encoded = encodePng(image);
    if (encoded.empty())
        return {"cannot encode " + path + " as PNG"};
    return writeFileBytes(path, encoded);
}

}  // namespace brenvallis::simhost
