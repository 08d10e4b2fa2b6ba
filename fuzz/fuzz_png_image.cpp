// Arbitrary bytes through the simhost tools' PNG reader under a pixel limit:
// it decodes, or refuses with a reason and no pixels, and never takes pixel
// memory beyond the limit. A decoded 8-bit image encodes and decodes to the
// same pixels, and a small one survives a straight 8-bit world unchanged.
// The limit is a megapixel rather than the tools' layer limit: the check is
// the same, and headers that claim tens of millions of pixels would otherwise
// spend most of a short run filling them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/mask_fuzz_support.h"
#include "simhost/host/pixel_world.h"
#include "simhost/images/png_image.h"
#include "simhost/images/world_images.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenvallis::simhost;
    using brenvallis::fuzz::require;
    constexpr std::int64_t kLimit = 1 << 20;
    RgbaImage image;
    std::string error;
    if (!decodePng(data, size, kLimit, image, error)) {
        require(!error.empty() && image.rgba.empty() && image.rgba16.empty());
        return 0;
    }
    require(image.width > 0 && image.height > 0);
    const std::int64_t pixels = static_cast<std::int64_t>(image.width) * image.height;
    require(pixels <= kLimit);
    const std::size_t channels = static_cast<std::size_t>(pixels) * 4;
    if (image.bitsPerChannel == 16) {
        require(image.rgba16.size() == channels && image.rgba.empty());
        return 0;
    }
    require(image.bitsPerChannel == 8 && image.rgba.size() == channels && image.rgba16.empty());
    if (pixels > 4096)
        return 0;

    const std::vector<std::uint8_t> encoded = encodePng(image);
    RgbaImage again;
    require(decodePng(encoded.data(), encoded.size(), kLimit, again, error));
    require(again.width == image.width && again.height == image.height && again.rgba == image.rgba);

    PixelWorld world(image.width, image.height, PixelDepth::k8);
    imageToWorld(image, world, false);
    require(worldToImage(world, false).rgba == image.rgba && world.paddingIntact());
    return 0;
}
