#pragma once

// Small padded pixel worlds for the compositor tests: every row carries a few
// bytes of padding filled with a marker, so that tests can see that the
// compositor writes only the pixels of the world.

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/compositor.h"

namespace brenvallis::ae::testing {

template <class C>
class PaddedWorld {
  public:
    static constexpr unsigned char kMarker = 0xA5;

    PaddedWorld(std::int32_t width, std::int32_t height, std::int32_t padPixels = 2)
        : width_(width),
          height_(height),
          rowBytes_(static_cast<std::int64_t>(width + padPixels) * 4 * sizeof(C) + 4 * sizeof(C)),
          bytes_(static_cast<std::size_t>(rowBytes_ * (height > 0 ? height : 1)) + 64, kMarker) {}

    C* pixel(std::int32_t x, std::int32_t y) {
        return reinterpret_cast<C*>(base() + y * rowBytes_ +
                                    static_cast<std::int64_t>(x) * 4 * sizeof(C));
    }
    const C* pixel(std::int32_t x, std::int32_t y) const {
        return const_cast<PaddedWorld*>(this)->pixel(x, y);
    }

    void set(std::int32_t x, std::int32_t y, C a, C r, C g, C b) {
        C* p = pixel(x, y);
        p[0] = a;
        p[1] = r;
        p[2] = g;
        p[3] = b;
    }

    CompositeWorld view() { return CompositeWorld{width_, height_, rowBytes_, base()}; }

    // True when no byte outside the pixels was written.
    bool paddingIntact() const {
        const unsigned char* b = base();
        const std::int64_t used = static_cast<std::int64_t>(width_) * 4 * sizeof(C);
        for (std::int32_t y = 0; y < height_; ++y) {
            for (std::int64_t k = used; k < rowBytes_; ++k) {
                if (b[y * rowBytes_ + k] != kMarker) {
                    return false;
                }
            }
        }
        return true;
    }

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

  private:
    // Keep the pixel data aligned for its channel type.
    unsigned char* base() {
        auto address = reinterpret_cast<std::uintptr_t>(bytes_.data());
        return bytes_.data() + ((16 - address % 16) % 16);
    }
    const unsigned char* base() const { return const_cast<PaddedWorld*>(this)->base(); }

    std::int32_t width_;
    std::int32_t height_;
    std::int64_t rowBytes_;
    std::vector<unsigned char> bytes_;
};

}  // namespace brenvallis::ae::testing
