// PNG files for the simulated host's tools: 8-bit RGBA, straight alpha.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brenvallis::simhost {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width x height x 4, rows top first
};

// False with a reason in `error` when the file cannot be read.
bool readPng(const std::string& path, RgbaImage& image, std::string& error);
bool writePng(const std::string& path, const RgbaImage& image);

bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes);
bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace brenvallis::simhost
