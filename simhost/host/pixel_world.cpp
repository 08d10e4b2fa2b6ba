/*
 * Builds image buffers in three channel depths, with marked padding after each row, and converts
 * between stored channels and 0..1 values. One byte vector holds the memory and the effect world
 * structure points into it, so the two live and die together. Pixel access goes through
 * pixelBytes(), which steps by the padded row size, while fills, raw copies and the padding check
 * separate pixel bytes from row ends. The world is registered with the world suite for as long as
 * the object exists.
 */
#include "simhost/host/pixel_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sdk/ae_flags.h"
#include "simhost/host/host_layout.h"
#include "simhost/host/world_suite.h"

namespace brenvallis::simhost {

int bytesPerPixel(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::k8:
            return 4;
        case PixelDepth::k16:
            return 8;
        case PixelDepth::k32:
            return 16;
    }
    return 4;
}

PF_PixelFormat pixelFormatOf(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::k8:
            return host_value::kPixelFormatARGB32;
        case PixelDepth::k16:
            return host_value::kPixelFormatARGB64;
        case PixelDepth::k32:
            return host_value::kPixelFormatARGB128;
    }
    return host_value::kPixelFormatINVALID;
}

const char* depthName(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::k8:
            return "8";
        case PixelDepth::k16:
            return "16";
        case PixelDepth::k32:
            return "32";
    }
    return "?";
}

PixelWorld::PixelWorld(std::int32_t width, std::int32_t height, PixelDepth depth,
                       std::int32_t padBytes)
    : depth_(depth) {
    // Widened to 64 bits before multiplying, so the product does not overflow an int. A 16-bit
    // world 10 pixels wide with 12 padding bytes has rows of 10 * 8 + 12 = 92 bytes.
    const std::int64_t rowBytes =
        static_cast<std::int64_t>(width) * bytesPerPixel(depth) + padBytes;
    // 32 spare bytes let the data start on a 16-byte boundary like host memory.
    storage_.assign(static_cast<std::size_t>(rowBytes * std::max(height, 1) + 32), kPaddingMarker);
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    // An address ending in 8 skips 8 bytes. The outer remainder turns 16 into 0 when the address
    // is already aligned, so at most 15 spare bytes are used.
    unsigned char* data = storage_.data() + (16 - address % 16) % 16;
    world_.world_flags =
        PF_WorldFlag_WRITEABLE | (depth == PixelDepth::k16 ? PF_WorldFlag_DEEP : 0);
    world_.data = reinterpret_cast<PF_PixelPtr>(data);
    world_.rowbytes = static_cast<A_long>(rowBytes);
    world_.width = width;
    world_.height = height;
    world_.extent_hint = PF_LRect{0, 0, width, height};
    world_.pix_aspect_ratio = PF_RationalScale{1, 1};
    fill(0);
    // Registration goes by the address of world_, so the object must stay where it is until the
    // destructor unregisters the same address.
    WorldSuiteHost::registerWorld(&world_, pixelFormatOf(depth));
}

PixelWorld::~PixelWorld() {
    WorldSuiteHost::unregisterWorld(&world_);
}

// Rows are rowbytes apart, padding included, so width times pixel size would drift from the second
// row on. The coordinates must lie inside the world.
unsigned char* PixelWorld::pixelBytes(std::int32_t x, std::int32_t y) {
    return reinterpret_cast<unsigned char*>(world_.data) +
           static_cast<std::int64_t>(y) * world_.rowbytes +
           static_cast<std::int64_t>(x) * bytesPerPixel(depth_);
}

const unsigned char* PixelWorld::pixelBytes(std::int32_t x, std::int32_t y) const {
    return const_cast<PixelWorld*>(this)->pixelBytes(x, y);
}

double PixelWorld::channel(std::int32_t x, std::int32_t y, int k) const {
    const unsigned char* p = pixelBytes(x, y);
    switch (depth_) {
        case PixelDepth::k8:
            return p[k];
        case PixelDepth::k16: {
            std::uint16_t v;
            // Copied bytewise because the pointer is to plain bytes; reading it as a wider type
            // would break the aliasing rules.
            std::memcpy(&v, p + 2 * k, 2);
            return v;
        }
        case PixelDepth::k32: {
            float v;
            std::memcpy(&v, p + 4 * k, 4);
            return v;
        }
    }
    return 0;
}

// Takes values in the stored scale and truncates them for the integer depths, so 127.9 is stored
// as 127 at 8 bits. Callers round first, as setUnit() does, and keep within the channel's range.
void PixelWorld::setChannels(std::int32_t x, std::int32_t y, double a, double r, double g,
                             double b) {
    unsigned char* p = pixelBytes(x, y);
    const double c[4] = {a, r, g, b};
    for (int k = 0; k < 4; ++k) {
        switch (depth_) {
            case PixelDepth::k8:
                p[k] = static_cast<unsigned char>(c[k]);
                break;
            case PixelDepth::k16: {
                const auto v = static_cast<std::uint16_t>(c[k]);
                std::memcpy(p + 2 * k, &v, 2);
                break;
            }
            case PixelDepth::k32: {
                const auto v = static_cast<float>(c[k]);
                std::memcpy(p + 4 * k, &v, 4);
                break;
            }
        }
    }
}

void PixelWorld::setUnit(std::int32_t x, std::int32_t y, const UnitPixel& u, bool premultiply) {
    const double scale = premultiply ? u.a : 1.0;
    const double c[4] = {u.a, u.r * scale, u.g * scale, u.b * scale};
    double stored[4];
    for (int k = 0; k < 4; ++k) {
        // Clamping comes after premultiplying and applies to float worlds too, so this path stores
        // nothing above 1.
        const double v = std::clamp(c[k], 0.0, 1.0);
        switch (depth_) {
            case PixelDepth::k8:
                // Adding 0.5 before the floor rounds to nearest. Alpha 0.5 with red 1.0,
                // premultiplied, gives 0.5 * 255 + 0.5 = 128 for both.
                stored[k] = std::floor(v * 255.0 + 0.5);
                break;
            case PixelDepth::k16:
                stored[k] = std::floor(v * 32768.0 + 0.5);
                break;
            case PixelDepth::k32:
                stored[k] = static_cast<float>(v);
                break;
        }
    }
    setChannels(x, y, stored[0], stored[1], stored[2], stored[3]);
}

UnitPixel PixelWorld::unit(std::int32_t x, std::int32_t y, bool premultiplied) const {
    const double m = depth_ == PixelDepth::k8 ? 255.0 : depth_ == PixelDepth::k16 ? 32768.0 : 1.0;
    UnitPixel u{channel(x, y, 0) / m, channel(x, y, 1) / m, channel(x, y, 2) / m,
                channel(x, y, 3) / m};
    if (premultiplied) {
        // Zero alpha gives a factor of 0, so the colour becomes black instead of a division by
        // zero. With 8-bit alpha 128 and red 64, red comes back as 64 / 128 = 0.5.
        const double f = u.a > 0.0 ? 1.0 / u.a : 0.0;
        u.r *= f;
        u.g *= f;
        u.b *= f;
    }
    return u;
}

// Leaving out the row ends lets worlds with different padding compare equal when their pixels
// match.
std::vector<unsigned char> PixelWorld::rawPixels() const {
    const std::size_t rowPixels = static_cast<std::size_t>(world_.width) * bytesPerPixel(depth_);
    std::vector<unsigned char> out;
    out.reserve(rowPixels * static_cast<std::size_t>(std::max(world_.height, 0)));
    for (std::int32_t y = 0; y < world_.height; ++y) {
        const unsigned char* row = pixelBytes(0, y);
        out.insert(out.end(), row, row + rowPixels);
    }
    return out;
}

// Looks only at the bytes between the last pixel and the end of each row: 40 to 51 for an 8-bit
// world 10 pixels wide with 12 padding bytes. Without padding the answer is true.
bool PixelWorld::paddingIntact() const {
    const std::int64_t used = static_cast<std::int64_t>(world_.width) * bytesPerPixel(depth_);
    for (std::int32_t y = 0; y < world_.height; ++y) {
        const unsigned char* row = pixelBytes(0, y);
        for (std::int64_t k = used; k < world_.rowbytes; ++k) {
            if (row[k] != kPaddingMarker) {
                return false;
            }
        }
    }
    return true;
}

// Goes row by row because one memset over the buffer would also wipe the markers that
// paddingIntact() looks for.
void PixelWorld::fill(unsigned char byte) {
    const std::size_t rowPixels = static_cast<std::size_t>(world_.width) * bytesPerPixel(depth_);
    for (std::int32_t y = 0; y < world_.height; ++y) {
        std::memset(pixelBytes(0, y), byte, rowPixels);
    }
}

}  // namespace brenvallis::simhost
