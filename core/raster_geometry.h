#pragma once

#include <cstdint>

namespace brenvallis {

// The raster to render: its size, where it sits in the layer, how many layer
// pixels one raster pixel covers (the downsampling factor), and the time at
// which stroke visibility is judged.
struct RasterGeometry {
    std::int32_t width = 0;
    std::int32_t height = 0;
    double originX = 0.0;
    double originY = 0.0;
    double pixelWidth = 1.0;
    double pixelHeight = 1.0;
    std::int64_t timeValue = 0;
    std::uint32_t timeScale = 1;

    // Same pixels (the time is not compared).
    bool sameRaster(const RasterGeometry& other) const {
        return width == other.width && height == other.height && originX == other.originX &&
               originY == other.originY && pixelWidth == other.pixelWidth &&
               pixelHeight == other.pixelHeight;
    }
};

}  // namespace brenvallis
