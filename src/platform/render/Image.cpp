/*
 * Writes an RgbImage as a PNG after checking that its buffer covers width * height * 3 bytes.
 */
#include "platform/render/Image.h"

#include <stb/stb_image_write.h>

namespace platform {

bool WritePng(const std::string& path, const RgbImage& image, std::string* error) {
    // A short buffer is refused here, since the encoder would read past its end.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * image.height * 3) {
        if (error) *error = "empty image";
        return false;
    }
    if (!stbi_write_png(path.c_str(), image.width, image.height, 3, image.pixels.data(), image.width * 3)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace platform
