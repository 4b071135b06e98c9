// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' one PNG reader: libpng decodes any PNG, apart from the program's own writer.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace scenario {

// A PNG decoded to 8-bit RGB, or RGBA when asked, whatever its own format.
struct Picture {
    int width = 0, height = 0;
    int channels = 3;          // 3: RGB, 4: RGBA
    std::vector<uint8_t> rgb;  // row by row from the top left, channels bytes a pixel
    std::string error;         // empty when the file was read
};

// libpng checks every chunk CRC and the zlib stream on the way.
inline Picture ReadPng(const std::string& path, bool withAlpha = false) {
    Picture picture;
    picture.channels = withAlpha ? 4 : 3;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        picture.error = path + ": " + image.message;
        return picture;
    }
    image.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        picture.error = path + ": " + image.message;
        picture.rgb.clear();
        png_image_free(&image);
        return picture;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

}  // namespace scenario
