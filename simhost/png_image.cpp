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
