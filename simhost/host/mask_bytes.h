// Mask bytes written by the simulated host from the binary mask format's
// tables (magic "ALPHAMSK", version 5, 68-byte stroke records, 12-byte
// points, little-endian), the way a project file carries them. The host hands
// them to the plug-in only through its arbitrary-data callbacks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brenvallis::simhost {

struct MaskPoint {
    float x = 0.0f;
    float y = 0.0f;
    float pressure = 1.0f;
};

// One stroke record; the defaults are the format's.
struct MaskStrokeRecord {
    std::int32_t mode = 0;  // 0 Erase, 1 Restore, 2 Invert
    float size = 40.0f;     // dab radius in layer pixels
    float hardness = 1.0f;
    float opacity = 1.0f;
    float flow = 1.0f;
    float pixelAspect = 1.0f;
    std::int32_t lifetime = 0;  // 0 Constant, 1 Single, 2 Range
    std::int64_t start = 0;
    std::uint32_t timeScale = 1;
    std::uint32_t length = 1;
    bool enabled = true;
    std::uint64_t id = 0;
    float colour = -1.0f;             // target level, -1 by mode
    std::int32_t pressureTarget = 0;  // 0 Size, 1 Hardness, 2 Opacity, 3 Flow
    std::vector<MaskPoint> points;
};

// The version-5 blob of the strokes, bottom first.
std::vector<std::uint8_t> writeMaskBytes(const std::vector<MaskStrokeRecord>& strokes);

// The hex text form: "BVM5:" and two lower-case digits per byte.
std::string maskBytesAsText(const std::vector<std::uint8_t>& bytes);

}  // namespace brenvallis::simhost
