#pragma once
// Pixel images on the CPU: read back from a render target, written as PNG.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // RGB, 8 bits per channel, rows top to bottom

    const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
};

// False with a message when the file cannot be written.
bool WritePng(const std::string& path, const RgbImage& image, std::string* error = nullptr);

}  // namespace platform
