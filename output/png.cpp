// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG writers: libpng encodes into memory, then the file is written in one go.
#include "output/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host.h"

namespace {

void AppendBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// libpng reports an error by a jump back to its set-up; nothing is printed.
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Warn(png_structp, png_const_charp) {}

// What lives across the jump is made before it or owned by the caller.
// A palette image in the 16 colours, or with palette false 8-bit RGB.
bool Encode(int width, int height, bool palette, png_bytep* rows, std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Warn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        png_color colours[16];
        for (int i = 0; i < 16; ++i) colours[i] = {kPalette[i][0], kPalette[i][1], kPalette[i][2]};
        png_set_PLTE(png, info, colours, 16);
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Encodes the rows (each bytesPerPixel * width bytes) and writes the file.
bool WritePng(const std::string& path, int width, int height, bool palette,
              const uint8_t* pixels, size_t bytesPerPixel, std::string* error) {
    const size_t stride = static_cast<size_t>(width) * bytesPerPixel;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(pixels) + static_cast<size_t>(y) * stride;
    std::vector<uint8_t> file;
    if (!Encode(width, height, palette, rows.data(), &file)) {
        if (error) *error = "cannot write " + path + ": the PNG could not be encoded";
        return false;
    }

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    int savedErrno = errno;
    const bool closed = std::fclose(f) == 0;
    if (written && !closed) savedErrno = errno;
    if (!written || !closed) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(savedErrno);
        return false;
    }
    return true;
}

}  // namespace

bool WritePalettePng(const std::string& path, int width, int height, const uint8_t* indices,
                     std::string* error) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = indices[i] & 15;
    return WritePng(path, width, height, true, pixels.data(), 1, error);
}

bool WriteRgbPng(const std::string& path, int width, int height, const uint8_t* rgb,
                 std::string* error) {
    return WritePng(path, width, height, false, rgb, 3, error);
}
